// What the page's tests read from the page and give it: the built page
// and the files given to it, the programs in it, its Error dialog, its
// canvas and what it says in the canvas's place, and files dropped on it.
//
// VELMORA_WEB_SITE names the page's folder (tools/build-web.sh makes it),
// VELMORA_WEB_REFERENCE the same sources built on emscripten's GL emulation.

import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { after, afterEach, before, beforeEach } from "node:test";
import { fileURLToPath } from "node:url";

import { launchBrowser, startDisplay } from "./browsers.mjs";
import { openedPages } from "./in_page_probe.mjs";
import { programPatience, workerPatience } from "./patience.mjs";
import { startHost } from "./real_hosts.mjs";
import { hashedName, makeSite, removeTestFolder, testBitmap, testFolder, unhashedName } from "./test_folders.mjs";
import { startServer } from "./test_server.mjs";
import { programHeld, waitInPage } from "./waits.mjs";

export const builtSite = process.env.VELMORA_WEB_SITE;
export const reference = process.env.VELMORA_WEB_REFERENCE;
export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const shippedTexture = fs.readFileSync(path.join(sourceDir, "Data/Particle.bmp"));
export const headerOf124Bytes = testBitmap("header-of-124-bytes.bmp");
export const barBitmap = testBitmap("bar.bmp");

// By frame 400 the first generation has burnt out and the flame stands over
// the emitter; frame 30 is early enough for the slow emulation.
export const standingFrame = 400;
export const earlyFrame = 30;
export const untexturedFrame = 60;

// What the tests of one describe block share: `browserName`'s browser,
// launched before them (Firefox on a display of its own: it draws WebGL
// only on one) with its home in a folder of the block's own, named from
// `prefix`, and closed after them with every server started here.
//   serve(texture, options, { built })
//       a server (startServer's `options`) of a copy of the page `built`
//       (builtSite unless given), with `texture` as its Data/Particle.bmp
//       (the shipped one unless given; null: none)
//   host(files)        a server of another origin, of `files` alone
//   serveOnHost(name, texture, { doc })
//                      a real host (real_hosts.mjs: nginx, apache, caddy)
//                      of a copy of the page, with docs/web.md's lines (or
//                      those of `doc`, a text of its form);
//                      its `root` is the copy, `refuse()` stops it, and
//                      `requests` are its log's, as the test server's
//                      (nginx alone)
//   launch(profile)    another browser of the block's kind, keeping its
//                      profile in the folder `profile` (one launched again
//                      on it is the browser opened again)
//   pickedFile(bytes)  a file of the block's own, to give the file picker
// Each test ends with a quiet console: no uncaught error and no console
// error in any page it opened, but those the page was told to expect
// (page.expectConsoleErrors, a list of patterns, for either).
export function browserSession(browserName, prefix) {
  const session = { browser: null, folder: null };
  const servers = [];
  let display = null;
  const kept = server => {
    servers.push(server);
    return server;
  };
  session.serve = async (texture = shippedTexture, options = {}, { built = builtSite } = {}) =>
    kept(await startServer(makeSite(testFolder("site-", session.folder), built, texture), options));
  session.host = async files => kept(await startServer(testFolder("host-", session.folder), { files }));
  const realHosts = [], browsers = [];
  session.serveOnHost = async (name, texture = shippedTexture, { doc } = {}) => {
    const folder = testFolder(`${name}-`, session.folder);
    const root = makeSite(path.join(folder, "site"), builtSite, texture);
    const host = await startHost(name, path.join(folder, name), root, { doc });
    realHosts.push(host);
    return { ...host, refuse: host.stop, get requests() { return host.requests(); } };
  };
  session.launch = async profile => {
    const browser = await launchBrowser(browserName, { display: display?.display, home: session.folder, profile });
    browsers.push(browser);
    return browser;
  };
  session.pickedFile = bytes => {
    const file = path.join(testFolder("picked-", session.folder), "spark.bmp");
    fs.writeFileSync(file, bytes);
    return file;
  };

  before(async () => {
    assert.ok(builtSite && fs.existsSync(path.join(builtSite, "index.html")),
              "VELMORA_WEB_SITE must name the built page");
    session.folder = testFolder(prefix);
    if (browserName === "firefox") display = await startDisplay();
    session.browser = await launchBrowser(browserName, { display: display?.display, home: session.folder });
  });
  let firstPage = 0;
  beforeEach(() => { firstPage = openedPages.length; });
  afterEach(() => {
    for (const page of openedPages.slice(firstPage)) {
      const unexpected = texts => texts.filter(text => !(page.expectConsoleErrors ?? []).some(known => known.test(text)));
      assert.deepEqual(unexpected(page.problems), [], "no uncaught error");
      assert.deepEqual(unexpected(page.consoleErrors), [], "no console error");
    }
  });
  after(async () => {
    await session.browser?.close();
    for (const browser of browsers) if (browser.connected) await browser.close();
    for (const server of servers) server.close();
    for (const host of realHosts) await host.stop();
    display?.stop();
    if (session.folder) removeTestFolder(session.folder);
  });
  return session;
}

// The built page's files as its build lists them (files.txt): { role, name }.
export const pageFiles = builtSite && fs.existsSync(path.join(builtSite, "files.txt"))
  ? fs.readFileSync(path.join(builtSite, "files.txt"), "utf8").trim().split("\n").map(line => line.split(" "))
    .map(([role, name]) => ({ role, name }))
  : [];

// The name a file of the page is served by, from the one its sources give
// it: "velmora.wasm" -> "velmora.ABCD2345.wasm" (all but the few whose
// names stay are named by their content).
export function servedName(name) {
  const found = pageFiles.find(file => unhashedName(file.name) === name);
  if (!found) throw new Error(`the built page has no ${name} (files.txt)`);
  return found.name;
}

// Until the page's service worker is active: it has kept all it keeps, in
// one cache of its own named for the release, whose name it gives.
export const offlineReady = page => waitInPage(page, "the service worker", async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  const names = (await caches.keys()).filter(name => name.startsWith("velmora-"));
  return registration?.active && names.length === 1 && names[0];
}, null, { patience: workerPatience });

// Puts a new release of the page into `site` (a copy of the built page) as
// a release is put on a host: the program's script and module marked with
// `version` (the script sets velmoraRelease, the module has a custom
// section "velmora-release"), each under the name its content gives it,
// every file that names a changed one written anew (and named anew, if it
// is named by its content), the old ones gone, the page and its worker
// carrying `version`; all it writes is dated `minutes` from now, and a
// changed file's compressed copies go with it.
// Eight of A-Z and 2-7 of `bytes`' SHA-256, as esbuild names files.
const contentHash = bytes => [...crypto.createHash("sha256").update(bytes).digest().subarray(0, 8)]
  .map(byte => "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"[byte % 32]).join("");

export function publishRelease(site, version, minutes) {
  const dated = new Date(Date.now() + minutes * 60_000);
  const files = fs.readdirSync(site, { recursive: true })
    .filter(name => !/\.(gz|br)$/.test(name) && fs.statSync(path.join(site, name)).isFile());
  const write = (name, bytes) => {
    fs.writeFileSync(path.join(site, name), bytes);
    fs.utimesSync(path.join(site, name), dated, dated);
    for (const copy of [`${name}.gz`, `${name}.br`]) fs.rmSync(path.join(site, copy), { force: true });
  };
  // `name` with the content `bytes`, renamed by it if it is named by its
  // content, and then every file that names it.
  const change = (name, bytes) => {
    const hashed = hashedName.exec(name);
    const served = hashed ? `${hashed[1]}.${contentHash(bytes)}${hashed[3]}` : name;
    if (served !== name) {
      fs.rmSync(path.join(site, name));
      for (const copy of [`${name}.gz`, `${name}.br`]) fs.rmSync(path.join(site, copy), { force: true });
      files.splice(files.indexOf(name), 1, served);
    }
    write(served, bytes);
    if (served === name) return;
    const [from, to] = [path.basename(name), path.basename(served)];
    const text = file => fs.readFileSync(path.join(site, file), "utf8");
    for (let other; (other = files.find(file => /\.(html|js|css|webmanifest)$/.test(file) && text(file).includes(from)));)
      change(other, Buffer.from(text(other).replaceAll(from, to)));
  };
  const now = name => files.find(file => unhashedName(file) === name);
  change(now("velmora.js"), Buffer.from(fs.readFileSync(path.join(site, now("velmora.js")), "utf8")
    .replace(/\nvar velmoraRelease = .*$/s, "") + `\nvar velmoraRelease = "${version}";\n`));
  // A custom section at the module's end: id 0, its size, its name, the version.
  const sectionName = Buffer.from("velmora-release"), payload = Buffer.from(version);
  const section = Buffer.concat([Buffer.from([sectionName.length]), sectionName, payload]);
  change(now("velmora.wasm"), Buffer.concat([fs.readFileSync(path.join(builtSite, servedName("velmora.wasm"))),
                                             Buffer.from([0, section.length]), section]));
  const edit = (name, replace) => write(name, replace(fs.readFileSync(path.join(site, name), "utf8")));
  const current = /data-version="([^"]*)"/.exec(fs.readFileSync(path.join(site, "index.html"), "utf8"))[1];
  edit("index.html", text => text.replace(/data-version="[^"]*"/, `data-version="${version}"`));
  edit("service-worker.js", text => text.replaceAll(`"velmora-${current}"`, `"velmora-${version}"`));
}

export const dialogState = page => page.evaluate(() => {
  const dialog = document.getElementById("message-window");
  return { open: dialog.open, title: document.getElementById("message-title").textContent,
           text: document.getElementById("message-text").textContent };
});

// What the page's `program`th program (counted from 1 on each load) comes
// to first: its Error dialog ("dialog") or its first frame ("frame"). The
// wait fails once the program before it has drawn programPatience more
// frames without it, so that a request the page ignored fails the test
// instead of waiting on the old program's frames, and at once when the
// page says in the program's place what stopped it (programHeld: the
// dialog is what it may come to).
// `options` are waitInPage's.
export const programComesTo = (page, program, options = {}) => waitInPage(page, `program ${program}`, n => {
  const frames = window.velmoraFrames;
  if (document.getElementById("message-window").open) return "dialog";
  return frames.programs >= n && frames.count > 0 ? "frame" : null;
}, program, { patience: programPatience, hopeless: programHeld, ...options });

export async function waitForDialog(page, program = 1) {
  assert.equal(await programComesTo(page, program), "dialog", "the dialog comes before the program's first frame");
  return dialogState(page);
}

export const focusOnOK = page => page.evaluate(() => document.activeElement?.id === "message-ok");

// Drops on the page, in one go: each entry of `drops` is one drop, of the
// files given as base64; over the middle of the picture when `onPicture`
// (on whatever the browser finds there: the program's frame takes none).
export const dropFiles = (page, drops, onPicture = false) => page.evaluate((drops, onPicture) => {
  const box = document.getElementById("screen").getBoundingClientRect();
  const target = onPicture ? document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) : document;
  const taken = []; // each drop's default prevented: the page's handler took it
  for (const files of drops) {
    const transfer = new DataTransfer();
    for (const base64 of files)
      transfer.items.add(new File([Uint8Array.from(atob(base64), c => c.charCodeAt(0))], "spark.bmp",
                                  { type: "image/bmp" }));
    taken.push(!target.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true })));
  }
  return taken;
}, drops.map(files => files.map(bytes => bytes.toString("base64"))), onPicture);

// A folder dropped, as the browsers hand one over: an item whose entry is a
// directory, and a file that cannot be read.
export const dropFolder = page => page.evaluate(() => {
  const folder = new File([], "Data");
  folder.arrayBuffer = () => Promise.reject(new DOMException("A requested file or directory could not be found",
                                                             "NotFoundError"));
  const item = { kind: "file", type: "", getAsFile: () => folder,
                 webkitGetAsEntry: () => ({ isDirectory: true, isFile: false, name: "Data" }) };
  const event = new DragEvent("drop", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", { value: { items: [item], files: [folder], types: ["Files"] } });
  document.dispatchEvent(event);
});

// The programs in the page: frames and canvases in it, programs started
// and frames drawn by the one running, and by older ones after it came.
export const programsInPage = page => page.evaluate(() => ({
  frames: document.querySelectorAll("iframe").length, canvases: document.querySelectorAll("canvas").length,
  started: window.velmoraFrames.programs, count: window.velmoraFrames.count, stale: window.velmoraFrames.stale,
}));

// Keeps every WebGL context the page's programs make, in the page's
// window.velmoraContexts (a prepareProgram of openPage).
export function keepContexts(target) {
  const contexts = (window.velmoraContexts ??= []);
  const getContext = target.HTMLCanvasElement.prototype.getContext;
  target.HTMLCanvasElement.prototype.getContext = function (...args) {
    const context = getContext.apply(this, args);
    if (context && !contexts.includes(context)) contexts.push(context);
    return context;
  };
}

// The program's canvas: its pixels, and where it is shown in the page.
export const canvasState = page => page.evaluate(() => {
  const canvas = window.velmoraProgramCanvas();
  const frame = document.getElementById("program")?.getBoundingClientRect() ?? { left: 0, top: 0 };
  const box = canvas.getBoundingClientRect();
  return { width: canvas.width, height: canvas.height, shownWidth: box.width, shownHeight: box.height,
           left: frame.left + box.left + window.scrollX, right: frame.left + box.right + window.scrollX,
           pageWidth: document.documentElement.scrollWidth,
           background: getComputedStyle(document.body).backgroundColor };
});

// What the page comes to first: words in place of the program, or a frame
// drawn (the program runs).
export const wordsOrFrame = page => waitInPage(page, "words in the page", () =>
  document.getElementById("page-problem") ? "words" : window.velmoraFrames.total > 0 ? "a frame" : null);

// What the page says in place of the program, when it says something.
export const pageProblem = page => page.evaluate(() => {
  const problem = document.getElementById("page-problem");
  if (!problem) return null;
  const box = problem.getBoundingClientRect();
  return { text: problem.textContent, width: Math.round(box.width), height: Math.round(box.height) };
});

// A page that may not have the browser's real full screen.
export const noFullscreen = () => Object.defineProperty(Document.prototype, "fullscreenEnabled", { get: () => false });

export const contextWarning = /too many active webgl contexts|live webgl contexts/i;

// Where the page may not read its own files (opened from the disk, or in a
// sandbox without allow-same-origin) the browsers say that they refused
// the page's preloads and manifest, as they refuse every file there
// (Chromium on the console, Firefox as an error of the page); the page says
// it in words (a test's expectConsoleErrors).
export const refusedWithoutOrigin = new RegExp("^Access to .* from origin 'null' has been blocked by CORS policy|" +
                                               "^Cross-Origin Request Blocked: The Same Origin Policy disallows");
