// Pictures of a site for the README: its index and its best player's page,
// as headless Chromium shows them.
//
//   node screenshots.mjs SITE OUT    writes OUT/report-index.png and
//                                    OUT/report-player.png
import path from "node:path";
import { pathToFileURL } from "node:url";
import { Browser, findChromium } from "./cdp.mjs";

const [site, out] = process.argv.slice(2).map((p) => path.resolve(p));
const chromium = findChromium();
if (!chromium || !site || !out) {
  console.error(chromium ? "usage: node screenshots.mjs SITE OUT" : "no Chromium found");
  process.exit(2);
}
const browser = await Browser.launch(chromium);
try {
  const index = pathToFileURL(path.join(site, "index.html")).href;
  await browser.open(index);
  await browser.screenshot(path.join(out, "report-index.png"), 1100, 900);
  const best = await browser.evaluate(`document.querySelector("#ladder tbody a").href`);
  await browser.open(best);
  await browser.screenshot(path.join(out, "report-player.png"), 1100, 900);
} finally {
  await browser.close();
}
