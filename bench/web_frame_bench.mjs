// How fast the web page draws the flame in headless Chromium and Firefox,
// next to the same sources on emscripten's own GL emulation and to the
// native program under Xvfb, all on this machine in one run: frames a
// second, and milliseconds spent in each frame's animation callback (the
// program's display callback, the GL layer's one draw included).
//
//   node bench/web_frame_bench.mjs [--seconds S] [--native PATH]
//
// Reads the page from build-web/ and the emulation build from
// build-web-emulation/ (tools/build-web.sh --tests makes both); PATH is
// the native frame_bench (build-test/bench/frame_bench).
// Each page is timed for S seconds (10) from frame 400, when the first
// generation has burnt out, as the native figure is; the emulation from
// frame 20, since it would take minutes to get to 400 and its cost is the
// 10,000 draws a frame whatever the picture.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { browserNames, launchBrowser, startDisplay } from "../tests/kit/browsers.mjs";
import { openPage } from "../tests/kit/in_page_probe.mjs";
import { makeSite, removeTestFolder, testFolder } from "../tests/kit/test_folders.mjs";
import { startServer } from "../tests/kit/test_server.mjs";
import { waitForFrames } from "../tests/kit/waits.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const options = { seconds: 10, native: path.join(root, "build-test/bench/frame_bench") };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, "");
  if (!(name in options) || process.argv[i + 1] === undefined) {
    console.error("usage: node bench/web_frame_bench.mjs [--seconds S] [--native PATH]");
    process.exit(2);
  }
  options[name] = name === "seconds" ? Number(process.argv[i + 1]) : process.argv[i + 1];
}
const progress = message => { if (process.stderr.isTTY) console.error(message); };

const builds = [
  { name: "page", folder: path.join(root, "build-web"), fromFrame: 400 },
  { name: "emulation", folder: path.join(root, "build-web-emulation"), fromFrame: 20 },
];
for (const build of builds)
  if (!fs.existsSync(path.join(build.folder, "index.html"))) {
    console.error(`web_frame_bench: no ${build.folder}/index.html (tools/build-web.sh --tests makes it)`);
    process.exit(1);
  }

// Frames drawn and time in their callbacks over `seconds` from `fromFrame`.
async function measure(browser, url, fromFrame, seconds) {
  const page = await openPage(browser, url, { viewport: { width: 800, height: 640 } });
  await waitForFrames(page, fromFrame);
  const start = await page.evaluate(() => ({ count: window.velmoraFrames.count, at: performance.now() }));
  await new Promise(resolve => setTimeout(resolve, seconds * 1000));
  const result = await page.evaluate(start => {
    const frames = window.velmoraFrames;
    const spent = frames.callbackMs.slice(start.count);
    const sorted = [...spent].sort((a, b) => a - b);
    return { fps: spent.length / ((performance.now() - start.at) / 1000),
             meanMs: spent.reduce((sum, ms) => sum + ms, 0) / spent.length,
             medianMs: sorted[Math.floor(sorted.length / 2)], frames: spent.length };
  }, start);
  await page.close();
  return result;
}

const folder = testFolder("velmora-web-bench-");
const texture = fs.readFileSync(path.join(root, "Data/Particle.bmp"));
const display = await startDisplay();
const rows = [];
try {
  for (const build of builds) {
    const server = await startServer(makeSite(path.join(folder, build.name), build.folder, texture));
    for (const browserName of browserNames) {
      progress(`${browserName}, ${build.name}: to frame ${build.fromFrame}, then ${options.seconds} s`);
      const browser = await launchBrowser(browserName, { display: display.display, home: folder });
      try {
        rows.push({ browserName, build: build.name, ...await measure(browser, server.url, build.fromFrame,
                                                                       options.seconds) });
      } finally {
        await browser.close();
      }
    }
    server.close();
  }
} finally {
  display.stop();
  removeTestFolder(folder);
}

let nativeMs = null;
if (fs.existsSync(options.native)) {
  progress("native program under Xvfb: frames 400 to 700");
  const line = execFileSync(options.native, { encoding: "utf8" });
  nativeMs = Number(/full frame: ([\d.]+) ms/.exec(line)?.[1]);
} else {
  console.error(`(no native figure: ${options.native} is not there; a build with the benchmarks makes it)`);
}

const cpu = fs.readFileSync("/proc/cpuinfo", "utf8").match(/model name\s*:\s*(.*)/)?.[1] ?? "unknown processor";
console.log(`On ${cpu}, ${os.cpus().length} cores:\n`);
console.log("| program | frames a second | ms in the frame callback (mean / median) |");
console.log("|---|---:|---:|");
if (nativeMs) console.log(`| native, Mesa llvmpipe under Xvfb | ${(1000 / nativeMs).toFixed(1)} | ${nativeMs.toFixed(1)} (whole frame) |`);
for (const row of rows)
  console.log(`| ${row.browserName}, ${row.build === "page" ? "the page" : "emscripten's GL emulation"} | ` +
              `${row.fps.toFixed(1)} | ${row.meanMs.toFixed(2)} / ${row.medianMs.toFixed(2)} |`);
console.log("");
for (const browserName of browserNames) {
  const page = rows.find(row => row.browserName === browserName && row.build === "page");
  const emulation = rows.find(row => row.browserName === browserName && row.build === "emulation");
  console.log(`${browserName}: the page draws ${(page.fps / emulation.fps).toFixed(1)} × the emulation's frames` +
              (nativeMs ? `, ${(page.fps * nativeMs / 1000).toFixed(2)} × the native program's` : "") +
              `; ${page.meanMs.toFixed(2)} ms in its frame callback`);
}
