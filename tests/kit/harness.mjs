// What the web tests and the web benchmark share: a static server on
// 127.0.0.1, a private Xvfb (Firefox draws WebGL only on an X display), the
// two browsers driven headless through puppeteer-core, and frames read back
// from the canvas inside the animation callback that drew them (the canvas
// keeps no picture once the browser has shown it).

import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

import puppeteer from "puppeteer-core";

// The kit's settings, which the C++ kit reads too (through CMake).
export const settings = JSON.parse(fs.readFileSync(new URL("./settings.json", import.meta.url), "utf8"));

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".bmp": "image/bmp",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
};

// Serves the files under `root` (and `files`, a map of path to text, the
// test's own pages) on a free port of 127.0.0.1, as a static host does,
// under the path `base`; anything else is 404. It can be as slow, broken or
// strict as real hosts are:
// - `latencyMs`: each answer waits this long first, as over a network;
// - `bytesPerSecond`: every answer's body shares one line of this speed;
// - `types`: Content-Type by file name, over the usual one by extension;
// - `headers`: added to every answer (Content-Security-Policy, COOP/COEP);
// - `faults`: by file name, { stallAfter: n } sends n bytes of the body and
//   then nothing more (the connection stays open), { cutAfter: n } sends n
//   bytes and closes the connection; `times` limits a fault to the first
//   answers (all of them without it).
// Every request is logged in `requests` ({ name, status, bytes }: the
// bytes of the body sent). All of these can be changed while it runs
// (`server.options`); `refuse()` closes it and every open connection, so
// the browser finds nothing there (offline); `close()` the same, at the end.
export async function startServer(root, options = {}) {
  const server = { options: { latencyMs: 0, bytesPerSecond: 0, base: "/", types: {}, headers: {}, faults: {},
                              files: {}, ...options },
                   root, requests: [] };
  const startedAt = new Date(Math.floor(Date.now() / 1000) * 1000);
  let lineFreeAt = 0; // when the throttled line has sent what it was given
  const send = (response, body, fault, logged) => {
    const { bytesPerSecond } = server.options;
    const stopAt = Math.min(body.length, fault?.stallAfter ?? fault?.cutAfter ?? body.length);
    const chunk = bytesPerSecond ? Math.max(512, Math.round(bytesPerSecond / 20)) : body.length || 1;
    let at = 0;
    const next = () => {
      if (response.destroyed) return;
      if (at >= stopAt) {
        if (fault?.stallAfter === undefined) response.end();
        return; // a stall sends nothing more and keeps the connection open
      }
      const piece = body.subarray(at, Math.min(stopAt, at + chunk));
      at += piece.length;
      logged.bytes += piece.length;
      if (at >= stopAt && fault?.cutAfter !== undefined) {
        // Closed once what was sent has left, so the browser gets the start
        // of the answer and then nothing (not a connection that never
        // answered, which it would ask again).
        response.write(piece, () => setTimeout(() => response.socket?.destroy(), 100));
        return;
      }
      response.write(piece);
      if (!bytesPerSecond) {
        next();
        return;
      }
      const now = Date.now();
      lineFreeAt = Math.max(lineFreeAt, now) + piece.length * 1000 / bytesPerSecond;
      setTimeout(next, lineFreeAt - now);
    };
    next();
  };
  const answer = (request, response) => {
    const { base, types, headers, faults, files } = server.options;
    const pathname = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const logged = { name: pathname, status: 404, bytes: 0 };
    server.requests.push(logged);
    const notFound = () => response.writeHead(404, headers).end();
    if (!pathname.startsWith(base)) {
      notFound();
      return;
    }
    let name = pathname.slice(base.length);
    if (name === "" || name.endsWith("/")) name += "index.html";
    logged.name = name;
    const file = path.join(server.root, path.normalize(name));
    const own = files[name];
    if (own === undefined && !file.startsWith(server.root + path.sep)) {
      notFound();
      return;
    }
    const reply = (bytes, modified) => {
      const lastModified = modified.toUTCString();
      if (request.headers["if-modified-since"] === lastModified) {
        logged.status = 304;
        response.writeHead(304, headers).end();
        return;
      }
      logged.status = 200;
      let fault = faults[name];
      if (fault?.times !== undefined && fault.times-- <= 0) fault = undefined;
      response.writeHead(200, { "Content-Type": types[name] ?? contentTypes[path.extname(name)] ??
                                                "application/octet-stream",
                                "Content-Length": bytes.length, "Last-Modified": lastModified, ...headers });
      if (request.method === "HEAD") response.end();
      else send(response, bytes, fault, logged);
    };
    if (own !== undefined) {
      reply(Buffer.from(own), startedAt);
      return;
    }
    fs.stat(file, (error, stat) => {
      if (error || !stat.isFile()) {
        notFound();
        return;
      }
      fs.readFile(file, (error, bytes) => {
        if (error) notFound();
        else reply(bytes, new Date(Math.floor(stat.mtimeMs / 1000) * 1000));
      });
    });
  };
  const http_ = http.createServer((request, response) =>
    setTimeout(() => answer(request, response), server.options.latencyMs));
  await new Promise(resolve => http_.listen(0, "127.0.0.1", resolve));
  server.origin = `http://127.0.0.1:${http_.address().port}`;
  server.url = server.origin + server.options.base;
  server.refuse = () => {
    http_.close();
    http_.closeAllConnections();
  };
  server.close = server.refuse;
  // The bodies sent for `name` in full or in part, so far.
  server.answered = name => server.requests.filter(logged => logged.name === name && logged.status === 200).length;
  return server;
}

// A folder of the test's own, in `base` (VELMORA_TEST_DIR, or the system's
// temporary folder).
export function testFolder(prefix, base = process.env.VELMORA_TEST_DIR || os.tmpdir()) {
  fs.mkdirSync(base, { recursive: true });
  return fs.mkdtempSync(path.join(base, prefix));
}

export function removeTestFolder(folder) {
  if (!process.env.VELMORA_KEEP_TEST_FILES) fs.rmSync(folder, { recursive: true, force: true });
}

// A copy of the page in `folder`: every file of the built page, with
// `texture` (bytes) as its Data/Particle.bmp, or none when `texture` is
// null; `stallSeconds` sets the page's stall bound (its index.html says it).
export function makeSite(folder, built, texture, { stallSeconds } = {}) {
  const shippedTexture = path.join(built, "Data", "Particle.bmp");
  fs.cpSync(built, folder, { recursive: true, filter: source => source !== shippedTexture });
  fs.mkdirSync(path.join(folder, "Data"), { recursive: true });
  if (texture) fs.writeFileSync(path.join(folder, "Data", "Particle.bmp"), texture);
  if (stallSeconds !== undefined) {
    const page = path.join(folder, "index.html");
    const text = fs.readFileSync(page, "utf8");
    const changed = text.replace(/data-stall-seconds="[^"]*"/, `data-stall-seconds="${stallSeconds}"`);
    if (changed === text) throw new Error(`${page} names no stall bound (data-stall-seconds)`);
    fs.writeFileSync(page, changed);
  }
  return folder;
}

// Xvfb on a display number it picks itself (-displayfd), with the kit's
// arguments.
export async function startDisplay() {
  const server = spawn("Xvfb", ["-displayfd", "3", ...settings.privateDisplay.arguments],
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

// Chromium draws WebGL 2 through SwiftShader; it refuses to start as root
// without --no-sandbox, which is passed only then. The background-network
// flags keep it from reaching for Google's services on a closed network.
// Firefox needs the X display. Both get a home and caches of the test's own,
// and a temporary folder of their own, short-named in the system's: the
// path of Chromium's socket there must fit in 108 bytes.
export async function launchBrowser(name, { display, home }) {
  const temporary = fs.mkdtempSync(path.join(os.tmpdir(), "velmora-"));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, ".config"),
                XDG_CACHE_HOME: path.join(home, ".cache"), XDG_DATA_HOME: path.join(home, ".local/share"),
                TMPDIR: temporary };
  if (display) env.DISPLAY = display;
  let browser;
  if (name === "firefox") {
    const executablePath = process.env.VELMORA_FIREFOX || onPath(["firefox-esr", "firefox"]);
    if (!executablePath) throw new Error("no firefox-esr or firefox on PATH (Debian: firefox-esr)");
    browser = await puppeteer.launch({ browser: "firefox", executablePath, headless: true, env });
  } else {
    const executablePath = process.env.VELMORA_CHROMIUM || onPath(["chromium", "chromium-browser"]);
    if (!executablePath) throw new Error("no chromium on PATH (Debian: chromium)");
    const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--disable-quic", "--no-first-run"];
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    try {
      browser = await puppeteer.launch({ executablePath, headless: true, args, env });
    } catch (error) {
      throw sandboxMissing(error) ?? error;
    }
  }
  browser.on("disconnected", () => fs.rmSync(temporary, { recursive: true, force: true }));
  return browser;
}

// Counts the frames the page draws (each animation callback is one display
// callback of GLUT), times each callback, and keeps a copy of the frames
// numbered in `captureFrames`, read from the canvas right after the
// callback drew them. The page runs each program in a frame of its own (an
// iframe #program); each new one is watched from before its script runs,
// and its frames are counted from 1 again, as its program's. A frame drawn
// by a program after a newer one came is counted as stale. The page's own
// window is watched too, for a page that runs the program in it.
// `prepareProgram`, the source of a function, is called with each program's
// window first (a test's way to give it a browser that behaves otherwise).
function watchFrames(captureFrames, prepareProgram) {
  if (location.href === "about:blank" || location.href === "") return; // a frame's first, empty document
  // A program's own frame (program.html) is watched by its page, from
  // before the program's script runs; a page embedded in another watches
  // its programs itself.
  if (window.frameElement?.id === "program") {
    window.parent.velmoraWatchProgram?.(window, window.frameElement);
    return;
  }
  const frames = { count: 0, total: 0, stale: 0, programs: 0, callbackMs: [], captures: {}, firstFrameAt: null,
                   reshapes: [], ticks: 0 };
  window.velmoraFrames = frames;
  const prepare = prepareProgram ? (0, eval)(`(${prepareProgram})`) : null;
  const programCanvas = () => {
    const frame = document.getElementById("program");
    return (frame ? frame.contentDocument : document).getElementById("canvas");
  };
  window.velmoraProgramCanvas = programCanvas;
  const readCanvas = () => {
    const canvas = programCanvas();
    const gl = canvas.getContext("webgl2") || canvas.getContext("webgl");
    const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
    const pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    let text = "";
    for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
    return { width, height, rgba: btoa(text) };
  };
  const watch = (target, program) => {
    const request = target.requestAnimationFrame.bind(target);
    target.requestAnimationFrame = callback => request(time => {
      if (program !== null && program !== frames.programs) {
        frames.stale += 1;
        callback(time);
        return;
      }
      const start = performance.now();
      callback(time);
      frames.callbackMs.push(performance.now() - start);
      frames.count += 1;
      frames.total += 1;
      if (frames.count === 1) frames.firstFrameAt = performance.now();
      if (captureFrames.includes(frames.count)) frames.captures[frames.count] = readCanvas();
    });
  };
  watch(window, null);
  window.velmoraWatchProgram = (target, frame) => {
    if (!target || target.velmoraWatched || target.location.href === "about:blank") return;
    target.velmoraWatched = true;
    frames.programs += 1;
    Object.assign(frames, { count: 0, callbackMs: [], captures: {}, firstFrameAt: null, reshapes: [], ticks: 0 });
    // The frame's own animation frames, counted apart from the program's:
    // proof that time passes for the program, whether it draws or not.
    const request = target.requestAnimationFrame.bind(target), program = frames.programs;
    const tick = () => {
      if (program === frames.programs) frames.ticks += 1;
      request(tick);
    };
    request(tick);
    watch(target, frames.programs);
    // The viewports the program asks for, as GLUT's window measures them:
    // the GL layer takes them to the canvas's pixels by the ratio the page
    // gives it, which the frame shows.
    const context = target.WebGL2RenderingContext?.prototype;
    if (context) {
      const viewport = context.viewport;
      context.viewport = function (...box) {
        const ratio = Number(frame.dataset.pixelRatio || 1);
        frames.reshapes.push(box.map(value => value / ratio));
        return viewport.apply(this, box);
      };
    }
    prepare?.(target);
  };
  // A program's frame whose document the browser did not give this script
  // (the frame that comes in the page's own HTML) is watched once its
  // document has loaded, before the page starts the program in it; one
  // with no document of its own to load (older builds of this page, which
  // the benchmarks compare) as it is added.
  new MutationObserver(changes => {
    for (const change of changes)
      for (const node of change.addedNodes) {
        if (node.id !== "program" || node.tagName !== "IFRAME") continue;
        if (node.hasAttribute("src")) node.addEventListener("load", () => window.velmoraWatchProgram(node.contentWindow, node));
        else window.velmoraWatchProgram(node.contentWindow, node);
      }
  }).observe(document, { childList: true, subtree: true });
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// Frames drawn so far by all the page's programs.
export const framesDrawn = page => page.evaluate(() => window.velmoraFrames.total);

// Waits until `predicate` (run in the page, with `argument`) gives a true
// value, and gives that value back. It fails once no new frame has been
// drawn for settings.progress.stallSeconds (or `stallSeconds`), never at a
// fixed deadline: a slow or busy machine passes, a page that stopped fails.
// `progress` (run in the page) counts something else as progress. With
// `patience`, it also fails once that many frames (or that much progress)
// have come without the value: for what follows a frame or two after its
// cause, so that a page that goes on drawing without it fails the test.
export async function waitInPage(page, what, predicate, argument, { stallSeconds, progress = null,
                                                                    patience = Infinity } = {}) {
  const stallMs = (stallSeconds ?? settings.progress.stallSeconds) * 1000;
  let seen = -1, first = null, lastProgress = Date.now();
  for (;;) {
    const value = await page.evaluate(predicate, argument);
    if (value) return value;
    const now = progress ? await page.evaluate(progress) : await framesDrawn(page);
    first ??= now;
    if (now - first > patience)
      throw new Error(`waiting for ${what}: ${now - first} ${progress ? "steps of progress" : "frames"} without it`);
    if (now !== seen) {
      seen = now;
      lastProgress = Date.now();
    } else if (Date.now() - lastProgress > stallMs) {
      throw new Error(`waiting for ${what}: no ${progress ? "progress" : "new frame"} for ${stallMs / 1000} s ` +
                      `(${now} ${progress ? "so far" : "drawn"})`);
    }
    await sleep(100);
  }
}

// Until the running program's frame has had `ticks` more animation frames
// (each a frame the program would have drawn, were it running): what
// proves that time passed for it before a test looks for what did not
// happen.
export async function afterTicks(page, ticks = 30) {
  const from = await page.evaluate(() => window.velmoraFrames.ticks);
  await waitInPage(page, `${ticks} animation frames`, ({ from, ticks }) => window.velmoraFrames.ticks >= from + ticks,
                   { from, ticks }, { progress: () => window.velmoraFrames.ticks });
}

// Every console message of the page and its frames, and its uncaught errors.
function listen(page) {
  const problems = [], messages = [];
  page.on("pageerror", error => problems.push(error.message));
  page.on("console", message => messages.push(message.text()));
  return { problems, messages };
}

// A new page at `url`, its frames watched from the first. `preparePage`
// runs in the page (and its frames) before its own scripts; `prepareProgram`
// is given each program's window (watchFrames). Loading the page has no
// frames to show progress: it may take settings.progress.stallSeconds.
export async function openPage(browser, url, { captureFrames = [], viewport = { width: 800, height: 640 },
                                               preparePage = null, prepareProgram = null } = {}) {
  const page = await browser.newPage();
  Object.assign(page, listen(page));
  await page.setViewport(viewport);
  if (preparePage) await page.evaluateOnNewDocument(preparePage);
  await page.evaluateOnNewDocument(watchFrames, captureFrames, prepareProgram?.toString() ?? null);
  await page.goto(url, { timeout: settings.progress.stallSeconds * 1000 });
  return page;
}

// A frame as RGB, top row first.
export class Frame {
  constructor(width, height, rgb) {
    Object.assign(this, { width, height, rgb });
  }
  at(x, y) {
    const i = (y * this.width + x) * 3;
    return [this.rgb[i], this.rgb[i + 1], this.rgb[i + 2]];
  }
  lit(x, y) {
    const i = (y * this.width + x) * 3;
    return this.rgb[i] || this.rgb[i + 1] || this.rgb[i + 2];
  }
}

// Frame `number` of the page's program, once drawn.
export async function frameOf(page, number, options) {
  await waitInPage(page, `frame ${number}`, n => window.velmoraFrames.captures[n] !== undefined, number, options);
  const { width, height, rgba } = await page.evaluate(n => window.velmoraFrames.captures[n], number);
  const bytes = Buffer.from(rgba, "base64");
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) // GL's rows are bottom first
    for (let x = 0; x < width; ++x) {
      const from = ((height - 1 - y) * width + x) * 4, to = (y * width + x) * 3;
      rgb[to] = bytes[from];
      rgb[to + 1] = bytes[from + 1];
      rgb[to + 2] = bytes[from + 2];
    }
  return new Frame(width, height, rgb);
}

// Frames drawn by the page's program (the one now running).
export const frameCount = page => page.evaluate(() => window.velmoraFrames.count);

// Until the page's program has drawn `count` frames.
export const waitForFrames = (page, count, options) =>
  waitInPage(page, `${count} frames`, n => window.velmoraFrames.count >= n, count, options);

// What a frame of the flame shows, by the kit's settings: its white-hot
// core, how much of what is lit is dim (the soft edge the texture gives every
// particle; plain squares add up to flat, bright areas), the lit area's
// bounds, and dark corners.
export function viewFlame(frame) {
  const { coreBlue, dimBelow, cornerSize } = settings.flameView;
  const view = { corePixels: 0, coreX: 0, coreY: 0, litPixels: 0, dimPixels: 0,
                 left: frame.width, right: -1, top: frame.height, bottom: -1 };
  for (let y = 0; y < frame.height; ++y)
    for (let x = 0; x < frame.width; ++x) {
      if (!frame.lit(x, y)) continue;
      const [r, g, b] = frame.at(x, y);
      ++view.litPixels;
      if (r < dimBelow && g < dimBelow && b < dimBelow) ++view.dimPixels;
      if (r === 255 && g === 255 && b >= coreBlue) {
        ++view.corePixels;
        view.coreX += x;
        view.coreY += y;
      }
      view.left = Math.min(view.left, x);
      view.right = Math.max(view.right, x);
      view.top = Math.min(view.top, y);
      view.bottom = Math.max(view.bottom, y);
    }
  if (view.corePixels) {
    view.coreX /= view.corePixels;
    view.coreY /= view.corePixels;
  }
  view.dimShare = view.litPixels ? view.dimPixels / view.litPixels : 0;
  view.cornersDark = true;
  for (let y = 0; y < cornerSize; ++y)
    for (let x = 0; x < cornerSize; ++x)
      for (const [cx, cy] of [[x, y], [frame.width - 1 - x, y], [x, frame.height - 1 - y],
                              [frame.width - 1 - x, frame.height - 1 - y]])
        if (frame.lit(cx, cy)) view.cornersDark = false;
  return view;
}

// Of the lit pixels, more than this share are dim with the texture on.
export const softEdgeShare = settings.flameView.softEdgeShare;

// The flame stands over the emitter once the first generation has burnt
// out: its core below the middle of a canvas `width` wide, the corners dark.
export function flameStands(view, width = 640) {
  const { standingCorePixels, standingCoreBelowY, standingCoreOffCentre } = settings.flameView;
  return view.cornersDark && view.corePixels > standingCorePixels && view.coreY > standingCoreBelowY &&
         Math.abs(view.coreX - (width - 1) / 2) < standingCoreOffCentre;
}

// The BMP files the C++ kit's writer made for these tests (test_bitmaps):
// header-of-124-bytes.bmp and bar.bmp; VELMORA_TEST_BITMAPS names
// their folder.
export function testBitmap(name) {
  const folder = process.env.VELMORA_TEST_BITMAPS;
  if (!folder) throw new Error("VELMORA_TEST_BITMAPS must name the folder test_bitmaps wrote");
  return fs.readFileSync(path.join(folder, name));
}

// How many pixels of two frames of one size differ.
export function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < a.rgb.length; i += 3)
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) ++count;
  return count;
}
