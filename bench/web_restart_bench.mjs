// What restarting the web page's program costs, in headless Chromium and
// Firefox: the time from opening the page to its first frame, and the
// memory of the browser's processes (their proportional set size, shared
// pages shared out, summed over the browser and all its children) after 5
// and after 30 restarts, each restart a texture dropped on the page and
// waited for until its program has drawn 30 frames, as a user waits for the
// flame. Chromium's warnings that too many WebGL contexts are alive (and
// Firefox's that it lost one for that) are counted.
//
//   node bench/web_restart_bench.mjs [--site FOLDER]... [--restarts N] [--loads N] [--latency MS]
//
// FOLDER is a built page (build-web/, which tools/build-web.sh makes); given
// more than once, the pages are compared, their loads taken in turn so
// that the machine's load falls on each alike. N restarts (30) after the
// first load, the memory read after the 5th and the last (0: no restarts);
// the first frame timed over N loads (20), each a new tab. MS (0) delays
// every answer of the server, as a network would.

import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { browserNames, launchBrowser, startDisplay } from "../tests/kit/browsers.mjs";
import { framesDrawn, openPage } from "../tests/kit/in_page_probe.mjs";
import { makeSite, removeTestFolder, testFolder } from "../tests/kit/test_folders.mjs";
import { startServer } from "../tests/kit/test_server.mjs";
import { waitForFrames, waitInPage } from "../tests/kit/waits.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const options = { site: [], restarts: 30, loads: 20, latency: 0 };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, "");
  if (!(name in options) || process.argv[i + 1] === undefined) {
    console.error("usage: node bench/web_restart_bench.mjs [--site FOLDER]... [--restarts N] [--loads N] " +
                  "[--latency MS]");
    process.exit(2);
  }
  if (name === "site") options.site.push(path.resolve(process.argv[i + 1]));
  else options[name] = Number(process.argv[i + 1]);
}
if (!options.site.length) options.site.push(path.join(root, "build-web"));
for (const site of options.site)
  if (!fs.existsSync(path.join(site, "index.html"))) {
    console.error(`web_restart_bench: no ${site}/index.html (tools/build-web.sh makes it)`);
    process.exit(1);
  }
const progress = message => { if (process.stderr.isTTY) console.error(message); };
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const contextWarning = /too many active webgl contexts|live webgl contexts/i;

// The proportional set size of process `pid` and all its descendants, in MiB.
function treeMemory(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = Number(/^PPid:\s*(\d+)/m.exec(fs.readFileSync(`/proc/${entry}/status`, "utf8"))[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  let kib = 0;
  for (const queue = [pid]; queue.length;) {
    const next = queue.pop();
    try {
      kib += Number(/^Pss:\s*(\d+)/m.exec(fs.readFileSync(`/proc/${next}/smaps_rollup`, "utf8"))[1]);
    } catch {
      // gone meanwhile
    }
    queue.push(...(children.get(next) ?? []));
  }
  return kib / 1024;
}

// Drops the texture on the page and waits for the new program's 30th
// frame. The old canvas is marked first: the new program is the one whose
// canvas is not (whether the page runs it in a frame of its own or in the
// page itself).
async function restart(page, texture) {
  await page.evaluate(() => { window.velmoraProgramCanvas().velmoraOld = true; });
  await page.evaluate(base64 => {
    const data = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], "spark.bmp", { type: "image/bmp" }));
    document.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, texture.toString("base64"));
  await waitInPage(page, "the new program", () => {
    const canvas = window.velmoraProgramCanvas();
    return canvas && !canvas.velmoraOld;
  });
  const from = await framesDrawn(page);
  await waitInPage(page, "the new program's frames", n => window.velmoraFrames.total >= n, from + 30);
}

const folder = testFolder("velmora-web-restart-bench-");
const texture = fs.readFileSync(path.join(root, "Data/Particle.bmp"));
const display = await startDisplay();
const servers = [];
for (const [i, site] of options.site.entries())
  servers.push(await startServer(makeSite(path.join(folder, `site-${i}`), site, texture),
                                 { latencyMs: options.latency }));
const rows = [];
try {
  for (const browserName of browserNames) {
    const browser = await launchBrowser(browserName, { display: display.display, home: folder });
    try {
      progress(`${browserName}: first frame, ${options.loads} loads of each page`);
      const firstFrames = servers.map(() => []);
      for (let load = 0; load < options.loads; ++load)
        for (const [i, server] of servers.entries()) {
          const page = await openPage(browser, server.url);
          await waitForFrames(page, 1);
          firstFrames[i].push(await page.evaluate(() => window.velmoraFrames.firstFrameAt));
          await page.close();
        }
      for (const [i, site] of options.site.entries())
        rows.push({ site, browserName, firstFrameMs: median(firstFrames[i]), memory: {}, warnings: 0 });
    } finally {
      await browser.close();
    }
    if (!options.restarts) continue;
    for (const [i, server] of servers.entries()) {
      progress(`${browserName}, ${options.site[i]}: ${options.restarts} restarts`);
      const browser = await launchBrowser(browserName, { display: display.display, home: folder });
      try {
        const page = await openPage(browser, server.url);
        await waitForFrames(page, 30);
        const row = rows.find(row => row.site === options.site[i] && row.browserName === browserName);
        const settle = async () => { await sleep(2000); return treeMemory(browser.process().pid); };
        row.memory[0] = await settle();
        for (let restarts = 1; restarts <= options.restarts; ++restarts) {
          await restart(page, texture);
          if (restarts === 5 || restarts === options.restarts) row.memory[restarts] = await settle();
        }
        row.warnings = page.messages.filter(text => contextWarning.test(text)).length;
        await page.close();
      } finally {
        await browser.close();
      }
    }
  }
} finally {
  for (const server of servers) server.close();
  display.stop();
  removeTestFolder(folder);
}

const cpu = fs.readFileSync("/proc/cpuinfo", "utf8").match(/model name\s*:\s*(.*)/)?.[1] ?? "unknown processor";
console.log(`On ${cpu}, ${os.cpus().length} cores, the server answering after ${options.latency} ms:\n`);
const last = options.restarts;
const mib = value => value === undefined ? "" : value.toFixed(0);
console.log(`| page | browser | first frame, ms (median of ${options.loads}) | MiB at load | after 5 restarts | ` +
            `after ${last} | MiB a restart, 5 to ${last} | context warnings |`);
console.log("|---|---|---:|---:|---:|---:|---:|---:|");
for (const row of rows) {
  const slope = last > 5 ? ((row.memory[last] - row.memory[5]) / (last - 5)).toFixed(2) : "";
  console.log(`| ${row.site} | ${row.browserName} | ${row.firstFrameMs.toFixed(0)} | ${mib(row.memory[0])} | ` +
              `${mib(row.memory[5])} | ${mib(row.memory[last])} | ${slope} | ${row.warnings} |`);
}
