// battlelog report --html, checked in a real browser: a clan's pooled
// folder (every human's copy of each battle, AI battles, a player whose
// name is markup) becomes a site, which headless Chromium opens page by
// page from file://.
//
//   node check-site.mjs --battlelog BIN --gen BIN --work DIR
//
// Exit status 0 when every check holds, 1 when one fails, 77 (a skip) when
// no Chromium is installed.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL, fileURLToPath } from "node:url";
import { Browser, findChromium } from "./cdp.mjs";

const HOSTILE_NAME = "<img src=x onerror=alert(1)>";
const HOSTILE_MAP = "</script><script>alert(2)</script>";
const WINDOW_SECONDS = 14 * 3600;

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    console.error(`usage: node check-site.mjs --battlelog BIN --gen BIN --work DIR (${name} missing)`);
    process.exit(2);
  }
  return path.resolve(process.argv[at + 1]);
}

const failures = [];
function check(condition, message) {
  if (!condition) {
    failures.push(message);
    console.error("FAILED: " + message);
  }
  return condition;
}

// ---------------------------------------------------------------------------
// The logs, and what the site must show, worked out here from the logs'
// records (battlelog json) and from `battlelog ladder`.

function makeLogs(gen, pool) {
  execFileSync(gen, ["-o", pool, "--clan", "5", "-n", "90", "-s", "11", "-p", "2-4", "-u", "2-5",
    "-m", "20-40", "-q"]);
  // A battle of a player whose name, and a map whose name, is markup: a
  // member's log of a battle between humans, with those names put in.
  const member = fs.readdirSync(pool).sort()[0];
  for (const name of fs.readdirSync(path.join(pool, member)).sort()) {
    let text = fs.readFileSync(path.join(pool, member, name), "latin1");
    if (/Player Type:: AI/.test(text) || !/Victory for:: (ATTACKERS|DEFENDERS)/.test(text)) {
      continue;
    }
    const player = /^Player Name:: (.*)\r$/m.exec(text)[1];
    text = text.split(`Player Name:: ${player}\r\n`).join(`Player Name:: ${HOSTILE_NAME}\r\n`);
    text = text.replace(/^(Attackers|Defenders|Host):: (.*)$/gm, (line, key, names) =>
      `${key}:: ` + names.replace(player, HOSTILE_NAME));
    text = text.replace(/^Map Name:: .*$/m, `Map Name:: ${HOSTILE_MAP}`);
    fs.mkdirSync(path.join(pool, "zz-hostile"));
    fs.writeFileSync(path.join(pool, "zz-hostile", "hostile.log"), text, "latin1");
    return;
  }
  throw new Error("no battle between humans in " + member);
}

function readDate(date, time) {
  const d = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(date);
  const t = /^(\d{2}):(\d{2}):(\d{2})$/.exec(time);
  if (!d || !t) {
    return null;
  }
  return Date.UTC(+d[3], +d[2] - 1, +d[1], +t[1], +t[2], +t[3]) / 1000;
}

// The battles that count, each once, oldest first: the rule the ladder
// keeps, worked out anew over the records (given in path order).
function uniqueBattles(records) {
  const counted = records.map((r, order) => ({ r, order, date: readDate(r.BattleDate, r.BattleTime) }))
    .filter(({ r, date }) => {
      const players = r.Players || [];
      return r.Valid && date !== null &&
        players.length > 0 && players.every((p) => p.PlayerType === "Human") &&
        players.every((p) => p.Stance === "Attacker" || p.Stance === "Defender") &&
        players.some((p) => p.Stance === "Attacker") && players.some((p) => p.Stance === "Defender") &&
        (r.VictoryFor === "ATTACKERS" || r.VictoryFor === "DEFENDERS") &&
        new Set(players.map((p) => p.PlayerName)).size === players.length;
    });
  const groups = new Map();
  for (const log of counted) {
    const r = log.r;
    const players = r.Players.map((p) =>
      [p.PlayerName, p.Stance, p.UnitCount, p.TotalEnemyKilled, p.TotalMenKilled].join("\u0001")).sort();
    const key = JSON.stringify([r.MapName, r.BattleType, r.GameStyle, r.Host, r.VictoryFor, r.GameTime,
      players]);
    if (!groups.has(key)) {
      groups.set(key, []);
    }
    groups.get(key).push(log);
  }
  const battles = [];
  for (const logs of groups.values()) {
    logs.sort((a, b) => a.date - b.date || a.order - b.order);
    const battleOf = [];
    logs.forEach((log, i) => {
      const first = logs.findIndex((other) => other.date >= log.date - WINDOW_SECONDS);
      if (first === i) {
        battleOf[i] = battles.length;
        battles.push([log]);
      } else {
        battleOf[i] = battleOf[first];
        battles[battleOf[i]].push(log);
      }
    });
  }
  // Each battle as its first copy in path order, with that copy's date.
  const firsts = battles.map((copies) => copies.reduce((a, b) => (b.order < a.order ? b : a)));
  firsts.sort((a, b) => a.date - b.date || a.order - b.order);
  return { battles: firsts, copies: counted.length - firsts.length, counted: counted.length };
}

// The ladder of `battles` (oldest first) by the Weng-Lin Bayesian
// approximation, Plackett-Luce model, with two teams: worked out here from
// the formulas, best first.
function rateLadder(battles) {
  const BETA = 25 / 6;
  const KAPPA = 0.0001;
  const TAU = 25 / 300;
  const players = new Map();
  const playerOf = (name) => {
    if (!players.has(name)) {
      players.set(name, { player: name, mu: 25, sigma: 25 / 3, battles: 0, wins: 0, losses: 0 });
    }
    return players.get(name);
  };
  for (const { r } of battles) {
    const winning = r.VictoryFor === "ATTACKERS" ? "Attacker" : "Defender";
    const sides = [r.Players.filter((p) => p.Stance === winning), r.Players.filter((p) => p.Stance !== winning)]
      .map((side) => side.map((p) => playerOf(p.PlayerName)));
    for (const side of sides) {
      for (const p of side) {
        p.sigma = Math.sqrt(p.sigma * p.sigma + TAU * TAU);
      }
    }
    const teams = sides.map((side) => ({
      mu: side.reduce((s, p) => s + p.mu, 0),
      sigma2: side.reduce((s, p) => s + p.sigma * p.sigma, 0),
    }));
    const c = Math.sqrt(teams.reduce((s, t) => s + t.sigma2 + BETA * BETA, 0));
    // Ranks: the winners 0, the losers 1. C_q sums exp(mu/c) over the teams
    // ranked at q or below.
    const e = teams.map((t) => Math.exp(t.mu / c));
    const C = [e[0] + e[1], e[1]];
    teams.forEach((t, i) => {
      let omega = 0;
      let delta = 0;
      for (let q = 0; q <= i; ++q) {
        const share = e[i] / C[q];
        omega += (t.sigma2 / c) * ((q === i ? 1 : 0) - share);
        delta += (Math.sqrt(t.sigma2) / c) * (t.sigma2 / (c * c)) * share * (1 - share);
      }
      for (const p of sides[i]) {
        const part = (p.sigma * p.sigma) / t.sigma2;
        p.mu += part * omega;
        p.sigma *= Math.sqrt(Math.max(1 - part * delta, KAPPA));
        p.battles += 1;
        if (i === 0) p.wins += 1;
        else p.losses += 1;
      }
    });
  }
  const bytes = (text) => Buffer.from(text, "utf8");
  const rows = [...players.values()].map((p) => ({ ...p, rating: p.mu - 3 * p.sigma }));
  rows.sort((a, b) => b.rating - a.rating || Buffer.compare(bytes(a.player), bytes(b.player)));
  rows.forEach((row, i) => {
    row.rank = i + 1;
  });
  return rows;
}

// ---------------------------------------------------------------------------
// What a page holds, read in the browser.

const READ_PAGE = `(() => {
  const texts = (nodes) => Array.from(nodes, (n) => n.textContent.trim());
  const table = (selector) => {
    const t = document.querySelector(selector);
    if (!t) return null;
    return {
      head: texts(t.tHead ? t.tHead.rows[0].cells : []),
      rows: Array.from(t.tBodies[0] ? t.tBodies[0].rows : [], (r) => texts(r.cells)),
    };
  };
  const all = Array.from(document.querySelectorAll("*"));
  const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
  return {
    lang: document.documentElement.lang,
    title: document.title,
    policy: policy ? policy.content : null,
    doctype: document.doctype ? document.doctype.name : null,
    thWithoutScope: Array.from(document.querySelectorAll("th")).filter((th) =>
      !["col", "row"].includes(th.getAttribute("scope"))).length,
    foreign: all.filter((e) => ["IMG", "IFRAME", "OBJECT", "EMBED", "FRAME", "BASE", "FORM", "AUDIO", "VIDEO"]
      .includes(e.tagName)).map((e) => e.tagName),
    scripts: Array.from(document.scripts, (s) => s.getAttribute("src")),
    handlers: all.filter((e) => Array.from(e.attributes).some((a) => a.name.startsWith("on"))).length,
    links: Array.from(document.querySelectorAll("a[href]"), (a) => a.href),
    stylesheets: Array.from(document.styleSheets, (s) => s.href),
    styled: getComputedStyle(document.body).marginTop === "0px",
    text: document.body.innerText,
    ladder: table("table#ladder"),
    ladderValues: Array.from(document.querySelectorAll("#ladder tbody tr"), (r) => Number(r.cells[2].dataset.v)),
    battles: table("table#battles"),
    history: table("table#history"),
    opponents: table("table#opponents"),
    partners: table("table#partners"),
    units: table("table#units"),
    detail: table("table#detail"),
    unitTables: Array.from(document.querySelectorAll("table.units"), (t) => ({
      head: texts(t.tHead.rows[0].cells),
      rows: Array.from(t.tBodies[0].rows, (r) => texts(r.cells)),
    })),
    chart: (() => {
      const svg = document.querySelector("#rating-chart svg");
      if (!svg) return null;
      const count = (selector) => {
        const e = svg.querySelector(selector);
        return e ? e.points.numberOfItems : -1;
      };
      return { band: count("polygon.chart-band"), mu: count("polyline.chart-mu"),
        rating: count("polyline.chart-rating"), title: svg.querySelector("title")?.textContent,
        width: svg.getBoundingClientRect().width };
    })(),
    findBoxes: document.querySelectorAll("label.find input[type=search]").length,
  };
})()`;

async function main() {
  const battlelog = option("--battlelog");
  const gen = option("--gen");
  const work = option("--work");
  const chromium = findChromium();
  if (!chromium) {
    console.log("SKIP: no Chromium found (install Debian's chromium, or set BATTLELOG_CHROMIUM)");
    process.exit(77);
  }
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  const pool = path.join(work, "pool");
  const site = path.join(work, "site");
  const env = { ...process.env, XDG_CACHE_HOME: path.join(work, "cache") };
  makeLogs(gen, pool);

  const logs = [];
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir).sort()) {
      const full = path.join(dir, name);
      if (fs.statSync(full).isDirectory()) walk(full);
      else if (name.endsWith(".log")) logs.push(full);
    }
  };
  walk(pool);
  const records = execFileSync(battlelog, ["json", ...logs], { env, maxBuffer: 1 << 28 })
    .toString("utf8").trim().split("\n").map((line) => JSON.parse(line));
  const expected = uniqueBattles(records);
  check(expected.copies > 0, "the generated pool holds copies of battles");
  const ladder = rateLadder(expected.battles);
  const battleCount = expected.battles.length;

  execFileSync(battlelog, ["report", "--html", site, "-r", "--title", "Test <clan> & co", pool],
    { env, stdio: ["ignore", "inherit", "inherit"] });
  // A second run replaces the first site whole, with the same page names.
  const before = fs.readdirSync(path.join(site, "players")).sort();
  execFileSync(battlelog, ["report", "--html", site, "-r", "--title", "Test <clan> & co", pool],
    { env, stdio: ["ignore", "inherit", "inherit"] });
  check(JSON.stringify(fs.readdirSync(path.join(site, "players")).sort()) === JSON.stringify(before),
    "a second run gives the players' pages the same names");

  const browser = await Browser.launch(chromium);
  try {
    const siteUrl = pathToFileURL(site + path.sep).href;
    const pages = new Map(); // url -> what it holds
    const queue = [new URL("index.html", siteUrl).href];
    while (queue.length > 0) {
      const url = queue.shift();
      if (pages.has(url)) continue;
      const file = fileURLToPath(url);
      if (!check(fs.existsSync(file), `a link leads to a missing page: ${url}`)) {
        pages.set(url, null);
        continue;
      }
      browser.problems = [];
      await browser.open(url);
      const page = await browser.evaluate(READ_PAGE);
      pages.set(url, page);
      const where = url.slice(siteUrl.length);
      check(browser.problems.length === 0, `${where}: ${browser.problems.join("; ")}`);
      check(page.doctype === "html" && page.lang === "en" && page.title.length > 0,
        `${where}: doctype, lang and title`);
      check(page.policy && /default-src 'none'/.test(page.policy) && /script-src 'self'/.test(page.policy) &&
        !/unsafe-inline/.test(page.policy), `${where}: the Content-Security-Policy`);
      check(page.thWithoutScope === 0, `${where}: ${page.thWithoutScope} table headers without scope`);
      check(page.foreign.length === 0, `${where}: elements made: ${page.foreign.join(", ")}`);
      check(page.handlers === 0, `${where}: ${page.handlers} elements with event handler attributes`);
      check(page.scripts.length === 1 && /site\.js$/.test(page.scripts[0]), `${where}: only site.js runs`);
      check(page.styled, `${where}: the style sheet applies`);
      for (const link of [...page.links, ...page.stylesheets]) {
        const target = new URL(link);
        target.hash = "";
        check(target.href.startsWith(siteUrl), `${where}: a link leaves the site: ${link}`);
        if (target.href.endsWith(".html")) queue.push(target.href);
        else check(fs.existsSync(fileURLToPath(target.href)), `${where}: ${link} is missing`);
      }
    }
    // Every page of the site is reached from the index.
    const onDisk = [];
    for (const folder of ["players", "battles"]) {
      for (const name of fs.readdirSync(path.join(site, folder))) {
        onDisk.push(new URL(`${folder}/${name}`, siteUrl).href);
      }
    }
    check(onDisk.every((url) => pages.has(url)), "every page is linked from the site");

    const index = pages.get(new URL("index.html", siteUrl).href);
    check(index.title === "Test <clan> & co", `the title is shown as text: ${index.title}`);
    // The ladder: the rows and the order of `battlelog ladder`.
    check(index.ladder.rows.length === ladder.length,
      `ladder rows: ${index.ladder.rows.length}, expected ${ladder.length}`);
    ladder.forEach((row, i) => {
      const shown = index.ladder.rows[i] || [];
      const value = index.ladderValues[i];
      const want = [String(row.rank), row.player, String(row.battles), String(row.wins), String(row.losses)];
      check(JSON.stringify([shown[0], shown[1], shown[3], shown[4], shown[5]]) === JSON.stringify(want) &&
        Math.abs(value - row.rating) < 1e-4 && Math.abs(Number(shown[2]) - row.rating) <= 0.05 + 1e-9,
        `ladder row ${i + 1}: ${JSON.stringify(shown)} (${value}), expected ${JSON.stringify(want)} at ${row.rating}`);
    });
    check(index.ladder.rows.some((r) => r[1] === HOSTILE_NAME), "the name written as markup shows as text");
    // The battles: each once, newest first.
    check(index.battles.rows.length === battleCount,
      `battles: ${index.battles.rows.length}, expected ${battleCount} (${expected.counted} counted logs, ${expected.copies} copies)`);
    const dates = index.battles.rows.map((r) => r[0]);
    check(dates.every((d, i) => i === 0 || dates[i - 1] >= d), "battles newest first");
    check(fs.readdirSync(path.join(site, "battles")).length === battleCount, "a page for each battle");
    check(index.battles.rows.some((r) => r[1] === HOSTILE_MAP), "the map written as markup shows as text");
    check(index.findBoxes === 2, "a Find box for each table");

    // Each player's page: the chart and the tables.
    for (const row of ladder) {
      const link = index.links.find((l) => l.includes("/players/") &&
        pages.get(l) && pages.get(l).title.startsWith(row.player + " \u2014"));
      if (!check(link, `a page for ${row.player}`)) continue;
      const page = pages.get(link);
      check(page.history && page.history.rows.length === row.battles,
        `${row.player}: ${page.history?.rows.length} history rows, expected ${row.battles}`);
      check(page.chart && page.chart.mu === row.battles + 1 && page.chart.band === 2 * (row.battles + 1) &&
        page.chart.rating === row.battles + 1 && page.chart.width > 200,
        `${row.player}: the rating chart ${JSON.stringify(page.chart)}`);
      check(page.chart && page.chart.title === `Rating of ${row.player} over time`, `${row.player}: the chart's title`);
      check(page.opponents && page.opponents.rows.length > 0, `${row.player}: opponents`);
      check(page.partners !== null, `${row.player}: partners`);
      check(page.units && page.units.rows.length > 0 &&
        page.units.rows.every((u) => Number(u[1]) > 0), `${row.player}: units`);
    }

    // Each battle's page: the header and a unit table for each player.
    for (const url of onDisk.filter((u) => u.includes("/battles/"))) {
      const page = pages.get(url);
      if (!page) continue;
      const where = url.slice(siteUrl.length);
      check(page.detail && page.detail.rows.length === 19 && page.detail.rows[0][0] === "Province",
        `${where}: the battle's header`);
      const players = page.detail.rows[3][1].split(", ").length + page.detail.rows[4][1].split(", ").length;
      check(page.unitTables.length === players, `${where}: ${page.unitTables.length} unit tables for ${players} players`);
      for (const t of page.unitTables) {
        check(t.rows.length === 13 && t.head[t.head.length - 1] === "Total", `${where}: a unit table's rows`);
        const men = t.rows.find((r) => r[0] === "Army Size");
        const sum = men.slice(1, -1).reduce((s, v) => s + Number(v), 0);
        check(Number(men[men.length - 1]) === sum, `${where}: Army Size totals ${men[men.length - 1]}, not ${sum}`);
      }
    }
    const hostilePage = [...pages.entries()].find(([, p]) => p && p.title.startsWith(HOSTILE_NAME));
    check(hostilePage, "the player named as markup has his page, titled with his name as text");

    // The script only hides and orders rows.
    await browser.open(new URL("index.html", siteUrl).href);
    const scripted = await browser.evaluate(`(() => {
      const input = document.querySelector("label.find input");
      input.value = ${JSON.stringify(ladder[0].player.slice(0, 4))};
      input.dispatchEvent(new Event("input"));
      const shown = Array.from(document.querySelectorAll("#ladder tbody tr")).filter((r) => !r.hidden).length;
      input.value = "";
      input.dispatchEvent(new Event("input"));
      const rating = document.querySelectorAll("#ladder thead th button")[2];
      rating.click();
      const ascending = Array.from(document.querySelectorAll("#ladder tbody tr"), (r) => parseFloat(r.cells[2].dataset.v));
      return { shown, ascending, sort: rating.parentElement.getAttribute("aria-sort"),
               images: document.images.length };
    })()`);
    check(scripted.shown >= 1 && scripted.shown < ladder.length, `Find hides rows: ${scripted.shown} shown`);
    check(scripted.sort === "ascending" && scripted.ascending.every((v, i, a) => i === 0 || a[i - 1] <= v),
      "a click on Rating orders the ladder");
    check(scripted.images === 0 && browser.problems.length === 0, "no image and no dialog after the script ran");

  } finally {
    await browser.close();
  }
  console.log(`site of ${ladder.length} players and ${battleCount} battles (${expected.counted} ` +
    `counted logs of ${logs.length}, ${expected.copies} copies) opened in ${path.basename(chromium)}`);
  if (failures.length > 0) {
    console.error(`${failures.length} checks failed`);
    process.exit(1);
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
