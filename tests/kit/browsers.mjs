// The browsers: headless Chromium and Firefox driven through
// puppeteer-core, Firefox on a private Xvfb (it draws WebGL only on an X
// display), each with a home and caches of the test's own.

import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import puppeteer from "puppeteer-core";

import { settings } from "./settings.mjs";

// Xvfb on a display number it picks itself (-displayfd), with the kit's
// arguments. setpriv ends it with the test, however the test ends (a
// killed test's display would outlive it).
export async function startDisplay() {
  const server = spawn("setpriv", ["--pdeathsig", "TERM", "Xvfb", "-displayfd", "3",
                                   ...settings.privateDisplay.arguments],
                       { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  const number = await new Promise((resolve, reject) => {
    let text = "";
    server.stdio[3].on("data", chunk => {
      text += chunk;
      if (text.includes("\n")) resolve(text.trim());
    });
    server.on("error", reject);
    server.on("exit", code => reject(new Error(`Xvfb ended (${code}) before it took a display`)));
  });
  return { display: `:${number}`, stop: () => server.kill() };
}

function onPath(names) {
  for (const name of names) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {
      // try the next name
    }
  }
  return null;
}

export const browserNames = ["chromium", "firefox"];

// Run by anyone but root, Chromium needs a sandbox: user namespaces, which
// containers often forbid, or else its setuid helper, Debian's
// chromium-sandbox (which the test command installs, and which is only
// recommended by chromium).
function sandboxMissing(error) {
  if (!/No usable sandbox/i.test(error.message)) return null;
  const helper = "/usr/lib/chromium/chrome-sandbox";
  const state = fs.existsSync(helper) ? `${helper} is there but did not serve (it must be setuid root)`
                                      : `${helper} is missing`;
  return new Error("Chromium found no usable sandbox for this user: user namespaces are not allowed here, and " +
                   `${state}. Install it with: sudo apt-get install chromium-sandbox`, { cause: error });
}

// Why a blank page of `browser` gets no WebGL 2 context, or null when it
// gets one.
async function webGl2Missing(browser) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(() => {
      const canvas = document.createElement("canvas");
      let said = "";
      canvas.addEventListener("webglcontextcreationerror", event => { said = event.statusMessage; });
      return canvas.getContext("webgl2") ? null : said || "no reason given";
    });
  } finally {
    await page.close();
  }
}

// Chromium draws WebGL 2 through SwiftShader; it refuses to start as root
// without --no-sandbox, which is passed only then. The background-network
// flags keep it from reaching for Google's services on a closed network.
// Firefox needs the X display. Both get a home and caches of the test's own,
// and a temporary folder of their own, short-named in the system's: the
// path of Chromium's socket there must fit in 108 bytes. With `profile`, a
// folder, the browser keeps its profile there, so that one launched again
// on it is the same browser opened again (its caches, its service workers).
export async function launchBrowser(name, { display, home, profile }) {
  const temporary = fs.mkdtempSync(path.join(os.tmpdir(), "velmora-"));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, ".config"),
                XDG_CACHE_HOME: path.join(home, ".cache"), XDG_DATA_HOME: path.join(home, ".local/share"),
                TMPDIR: temporary };
  if (display) env.DISPLAY = display;
  let browser;
  if (name === "firefox") {
    const executablePath = process.env.VELMORA_FIREFOX || onPath(["firefox-esr", "firefox"]);
    if (!executablePath) throw new Error("no firefox-esr or firefox on PATH (Debian: firefox-esr)");
    // Firefox decides as it starts, from a probe of the GL driver it runs
    // then, whether it offers WebGL; on a busy machine one has now and then
    // started offering none to any page, until started again. Each test
    // needs it: Firefox is started again, up to three times, saying so.
    for (let start = 1; ; ++start) {
      browser = await puppeteer.launch({ browser: "firefox", executablePath, headless: true, env,
                                        ...(profile ? { userDataDir: profile } : {}) });
      const missing = await webGl2Missing(browser);
      if (!missing) break;
      await browser.close();
      if (start === 3) throw new Error(`Firefox offers no WebGL 2, started three times: ${missing}`);
      console.error(`Firefox started without WebGL 2 (${missing}); starting it again`);
    }
  } else {
    const executablePath = process.env.VELMORA_CHROMIUM || onPath(["chromium", "chromium-browser"]);
    if (!executablePath) throw new Error("no chromium on PATH (Debian: chromium)");
    const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--disable-quic", "--no-first-run"];
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    try {
      browser = await puppeteer.launch({ executablePath, headless: true, args, env,
                                        ...(profile ? { userDataDir: profile } : {}) });
    } catch (error) {
      throw sandboxMissing(error) ?? error;
    }
  }
  browser.on("disconnected", () => fs.rmSync(temporary, { recursive: true, force: true }));
  return browser;
}
