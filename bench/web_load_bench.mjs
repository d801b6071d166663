// How soon the web page shows something, and its flame, on a slow line, in
// headless Chromium and Firefox: milliseconds from the start of the visit
// to the first paint with content (for this page, "Loading Velmora…") and
// to the program's first frame, over a line of RATE bytes a second shared
// by all the page's downloads, each answer LATENCY ms late; and what the
// visit fetched until its first frame, as sent and gzipped.
//
//   node bench/web_load_bench.mjs [--site FOLDER] [--runs N] [--rate BYTES] [--latency MS]
//
// FOLDER is the page (build-web/, which tools/build-web.sh makes; another
// folder compares another build of it); RATE defaults to 50,000 bytes a
// second (400 kbit/s) and LATENCY to 400 ms. Each run is a first visit, on
// a server of its own (a new origin, nothing cached); the median of N runs
// (3) is given.

import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";

import { browserNames, launchBrowser, startDisplay } from "../tests/kit/browsers.mjs";
import { openPage } from "../tests/kit/in_page_probe.mjs";
import { makeSite, removeTestFolder, testFolder } from "../tests/kit/test_folders.mjs";
import { startServer } from "../tests/kit/test_server.mjs";
import { waitForFrames } from "../tests/kit/waits.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const options = { site: path.join(root, "build-web"), runs: 3, rate: 50_000, latency: 400 };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, "");
  if (!(name in options) || process.argv[i + 1] === undefined) {
    console.error("usage: node bench/web_load_bench.mjs [--site FOLDER] [--runs N] [--rate BYTES] [--latency MS]");
    process.exit(2);
  }
  options[name] = name === "site" ? path.resolve(process.argv[i + 1]) : Number(process.argv[i + 1]);
}
if (!fs.existsSync(path.join(options.site, "index.html"))) {
  console.error(`web_load_bench: no ${options.site}/index.html (tools/build-web.sh makes it)`);
  process.exit(1);
}
const progress = message => { if (process.stderr.isTTY) console.error(message); };
const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const folder = testFolder("velmora-load-bench-");
const texture = fs.readFileSync(path.join(root, "Data/Particle.bmp"));
let display = null;
try {
  display = await startDisplay();
  for (const name of browserNames) {
    const browser = await launchBrowser(name, { display: display.display, home: path.join(folder, name) });
    const paints = [], frames = [];
    let fetched = null;
    try {
      for (let run = 1; run <= options.runs; ++run) {
        progress(`${name}: run ${run} of ${options.runs}`);
        const server = await startServer(makeSite(path.join(folder, `${name}-${run}`), options.site, texture),
                                         { latencyMs: options.latency, bytesPerSecond: options.rate });
        const page = await openPage(browser, server.url);
        await waitForFrames(page, 1);
        const times = await page.evaluate(() => ({
          paint: performance.getEntriesByType("paint").find(entry => entry.name === "first-contentful-paint")
            ?.startTime ?? null,
          frame: window.velmoraFrames.firstFrameAt,
        }));
        fetched ??= server.requests.filter(request => request.status === 200);
        await page.close();
        server.close();
        paints.push(times.paint);
        frames.push(times.frame);
      }
    } finally {
      await browser.close();
    }
    const sent = fetched.reduce((sum, request) => sum + request.bytes, 0);
    const gzipped = fetched.reduce((sum, request) =>
      sum + zlib.gzipSync(fs.readFileSync(path.join(options.site, request.name)), { level: 9 }).length, 0);
    console.log(`${name}: first paint ${Math.round(median(paints))} ms, first frame ${Math.round(median(frames))} ms ` +
                `(median of ${options.runs}; ${options.rate * 8 / 1000} kbit/s, ${options.latency} ms); ` +
                `fetched until then: ${fetched.length} files, ${sent} bytes, ${gzipped} gzipped ` +
                `(${fetched.map(request => request.name).join(", ")})`);
  }
} finally {
  display?.stop();
  removeTestFolder(folder);
}
