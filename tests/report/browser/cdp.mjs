// A small client of the Chrome DevTools Protocol over the pipe that
// Chromium opens with --remote-debugging-pipe (file descriptors 3 and 4,
// messages ended by a NUL byte): enough to open pages, run a script in them
// and hear of dialogs, errors and policy violations. No packages needed.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

// The browser to use: $BATTLELOG_CHROMIUM, else chromium (or its other
// names) on PATH; null when there is none.
export function findChromium() {
  if (process.env.BATTLELOG_CHROMIUM) {
    return process.env.BATTLELOG_CHROMIUM;
  }
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser", "google-chrome", "google-chrome-stable"]) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

export class Browser {
  static async launch(executable) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "battlelog-chromium-"));
    const args = [
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-extensions",
      "--user-data-dir=" + profile,
      "--remote-debugging-pipe",
    ];
    // Chromium will not start as root with its sandbox; an ordinary user
    // keeps it.
    if (process.getuid && process.getuid() === 0) {
      args.push("--no-sandbox");
    }
    args.push("about:blank");
    const child = spawn(executable, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    const browser = new Browser(child, profile);
    child.stderr.on("data", (chunk) => {
      browser.stderr += chunk.toString();
    });
    const { targetInfos } = await browser.send("Target.getTargets");
    const page = targetInfos.find((t) => t.type === "page");
    const { sessionId } = await browser.send("Target.attachToTarget", {
      targetId: page.targetId,
      flatten: true,
    });
    browser.session = sessionId;
    await browser.send("Page.enable", {}, sessionId);
    await browser.send("Runtime.enable", {}, sessionId);
    await browser.send("Log.enable", {}, sessionId);
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.stderr = "";
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.problems = []; // dialogs, uncaught errors, console errors, policy violations
    let buffer = Buffer.alloc(0);
    child.stdio[4].on("data", (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString("utf8"));
        buffer = buffer.subarray(end + 1);
        this.receive(message);
      }
    });
    this.exited = new Promise((resolve) => child.on("exit", resolve));
    this.exited.then(() => {
      for (const { reject } of this.pending.values()) {
        reject(new Error("the browser ended: " + this.stderr.slice(-2000)));
      }
      this.pending.clear();
    });
  }

  receive(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!waiting) {
        return;
      }
      if (message.error) {
        waiting.reject(new Error(message.error.message));
      } else {
        waiting.resolve(message.result);
      }
      return;
    }
    const { method, params } = message;
    if (method === "Page.javascriptDialogOpening") {
      this.problems.push("a dialog opened: " + params.message);
      this.send("Page.handleJavaScriptDialog", { accept: false }, this.session).catch(() => {});
    } else if (method === "Runtime.exceptionThrown") {
      this.problems.push("a script failed: " + JSON.stringify(params.exceptionDetails).slice(0, 400));
    } else if (method === "Runtime.consoleAPICalled" && params.type === "error") {
      this.problems.push("console error: " + JSON.stringify(params.args).slice(0, 400));
    } else if (method === "Log.entryAdded" && params.entry.level === "error") {
      this.problems.push("browser error: " + params.entry.text);
    }
    for (const listener of this.listeners) {
      listener(method, params);
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) {
      message.sessionId = sessionId;
    }
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.child.stdio[3].write(JSON.stringify(message) + "\0");
    });
  }

  // Opens `url` and waits for its load event (and the deferred script).
  async open(url) {
    const loaded = new Promise((resolve) => {
      const listener = (method) => {
        if (method === "Page.loadEventFired") {
          this.listeners = this.listeners.filter((l) => l !== listener);
          resolve();
        }
      };
      this.listeners.push(listener);
    });
    const result = await this.send("Page.navigate", { url }, this.session);
    if (result.errorText) {
      throw new Error(url + ": " + result.errorText);
    }
    await loaded;
  }

  // The value of `expression` (a script run in the page), as JSON.
  async evaluate(expression) {
    const result = await this.send(
      "Runtime.evaluate",
      { expression, returnByValue: true, awaitPromise: true },
      this.session,
    );
    if (result.exceptionDetails) {
      throw new Error("evaluation failed: " + JSON.stringify(result.exceptionDetails).slice(0, 600));
    }
    return result.result.value;
  }

  async screenshot(file, width, height) {
    await this.send(
      "Emulation.setDeviceMetricsOverride",
      { width, height, deviceScaleFactor: 1, mobile: false },
      this.session,
    );
    const { data } = await this.send("Page.captureScreenshot", { format: "png" }, this.session);
    fs.writeFileSync(file, Buffer.from(data, "base64"));
  }

  async close() {
    try {
      await Promise.race([this.send("Browser.close"), this.exited]);
    } catch {
      // already gone
    }
    await Promise.race([this.exited, new Promise((r) => setTimeout(r, 5000))]);
    if (this.child.exitCode === null) {
      this.child.kill("SIGKILL");
    }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}
