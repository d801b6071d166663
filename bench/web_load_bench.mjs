// How soon the web page shows something, and its flame, on a slow line, in
// headless Chromium and Firefox: milliseconds from the start of the visit
// to the first paint with content (for this page, "Loading Velmora…") and
// to the program's first frame, over a line of RATE bytes a second shared
// by all the page's downloads, each answer LATENCY ms late, from a host
// that compresses; the first frame against the line's floor (the bytes
// until then over the line's speed, and the two round trips no page can
// avoid); the requests and bytes on the wire until then (heads and bodies
// as sent); and how late each file is asked for after the document's
// answer.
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
import { fileURLToPath } from "node:url";

import { browserNames, launchBrowser, startDisplay } from "../tests/kit/browsers.mjs";
import { openPage } from "../tests/kit/in_page_probe.mjs";
import { makeSite, removeTestFolder, testFolder, unhashedName } from "../tests/kit/test_folders.mjs";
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
// A name without its content's hash, so that builds compare file by file.
const plain = unhashedName;
let display = null;
try {
  display = await startDisplay();
  for (const name of browserNames) {
    const browser = await launchBrowser(name, { display: display.display, home: path.join(folder, name) });
    const runs = [];
    try {
      for (let run = 1; run <= options.runs; ++run) {
        progress(`${name}: run ${run} of ${options.runs}`);
        // A host that compresses, as most do: the build's .br and .gz
        // copies where it has them, the rest gzipped as it is sent.
        const server = await startServer(makeSite(path.join(folder, `${name}-${run}`), options.site, texture),
                                         { latencyMs: options.latency, bytesPerSecond: options.rate, compress: true });
        const page = await openPage(browser, server.url);
        await waitForFrames(page, 1);
        const times = await page.evaluate(() => ({
          paint: performance.getEntriesByType("paint").find(entry => entry.name === "first-contentful-paint")
            ?.startTime ?? null,
          frame: window.velmoraFrames.firstFrameAt,
        }));
        await page.close();
        server.close();
        // What was asked for until the first frame (the server's clock
        // starts at the document's request; the page's at its navigation).
        const document = server.requests.find(request => request.name === "index.html");
        const until = server.requests.filter(request => request.askedAt <= document.askedAt + times.frame);
        const bytes = until.reduce((sum, request) => sum + request.bytes + request.headerBytes, 0);
        runs.push({ ...times, bytes, requests: until.length,
                    late: until.map(request => [plain(request.name), Math.round(request.askedAt - document.answeredAt)]),
                    // The bytes over the line, and two round trips no page
                    // avoids: the document's, and one for what it names.
                    floor: 2 * options.latency + bytes * 1000 / options.rate });
      }
    } finally {
      await browser.close();
    }
    const middle = [...runs].sort((a, b) => a.frame - b.frame)[Math.floor(runs.length / 2)];
    // Each file as it was first asked for (the program's frame asks again
    // for what the page has asked for already, from the browser's cache).
    const late = middle.late.filter(([file], i) => file !== "index.html" &&
                                    middle.late.findIndex(([other]) => other === file) === i);
    const latest = late.reduce((worst, entry) => (entry[1] > worst[1] ? entry : worst), ["", -Infinity]);
    console.log(`${name}: first paint ${Math.round(median(runs.map(run => run.paint)))} ms, first frame ` +
                `${Math.round(middle.frame)} ms against a floor of ${Math.round(middle.floor)} ms (the median run of ` +
                `${options.runs}; ${options.rate * 8 / 1000} kbit/s, ${options.latency} ms); until then ` +
                `${middle.requests} requests, ${middle.bytes} bytes on the wire; the latest asked for, ` +
                `${latest[0]}, ${latest[1]} ms after the document's answer`);
    console.log(`  asked for, ms after the document's answer: ${late.map(([file, ms]) => `${file} ${ms}`).join(", ")}`);
  }
} finally {
  display?.stop();
  removeTestFolder(folder);
}
