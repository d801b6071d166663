// Memory over a long run, the page's told apart from the browser's: the
// page and a control page (one WebGL draw a frame, nothing else) run side
// by side, each in a browser of its own, in headless Chromium and Firefox,
// for MINUTES; every SAMPLE seconds each browser's own memory (the PSS of
// all its processes, so shared pages are counted once) and, where the
// browser tells it (Chromium), the page's JavaScript heap are taken. The
// page is restarted with a texture RESTARTS times over the run, spread
// evenly, and the control page makes its canvas and context anew at the
// same moments. Reported: each sample, then per page the first and last
// figures, the growth per hour (a least-squares line through the samples
// of the second half, once start-up has settled) and what the page keeps
// over the control.
//
//   node bench/web_soak_bench.mjs [--site FOLDER] [--minutes 60] [--sample 60] [--restarts 20]
//                                 [--browsers chromium,firefox]

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { launchBrowser, startDisplay } from "../tests/kit/browsers.mjs";
import { openPage } from "../tests/kit/in_page_probe.mjs";
import { makeSite, removeTestFolder, testFolder } from "../tests/kit/test_folders.mjs";
import { startServer } from "../tests/kit/test_server.mjs";
import { waitForFrames } from "../tests/kit/waits.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const options = { site: path.join(root, "build-web"), minutes: 60, sample: 60, restarts: 20,
                  browsers: "chromium,firefox" };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, "");
  if (!(name in options) || process.argv[i + 1] === undefined) {
    console.error("usage: node bench/web_soak_bench.mjs [--site FOLDER] [--minutes N] [--sample SECONDS] " +
                  "[--restarts N] [--browsers chromium,firefox]");
    process.exit(2);
  }
  const value = process.argv[i + 1];
  options[name] = name === "site" ? path.resolve(value) : name === "browsers" ? value : Number(value);
}
if (!fs.existsSync(path.join(options.site, "index.html"))) {
  console.error(`web_soak_bench: no ${options.site}/index.html (tools/build-web.sh makes it)`);
  process.exit(1);
}

// The control: a canvas of the program's size, one triangle drawn a frame;
// window.restart() makes the canvas and its context anew, giving the old
// one back, as the page does with a program's frame.
const controlPage = `<!doctype html><meta charset="utf-8"><title>control</title>
<body style="margin:0;background:#000"><script>
let gl = null, canvas = null;
function start() {
  gl?.getExtension("WEBGL_lose_context")?.loseContext();
  canvas?.remove();
  canvas = document.createElement("canvas");
  canvas.width = 640;
  canvas.height = 480;
  document.body.append(canvas);
  gl = canvas.getContext("webgl2");
  const shader = (type, text) => {
    const made = gl.createShader(type);
    gl.shaderSource(made, "#version 300 es\\nprecision mediump float;\\n" + text);
    gl.compileShader(made);
    return made;
  };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, "in vec2 p; void main() { gl_Position = vec4(p, 0, 1); }"));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, "out vec4 c; void main() { c = vec4(1, 0.5, 0, 1); }"));
  gl.linkProgram(program);
  gl.useProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-0.5, -0.5, 0.5, -0.5, 0, 0.5]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
}
window.restart = start;
start();
const frame = () => {
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.drawArrays(gl.TRIANGLES, 0, 3);
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
</script>`;

// Every process of the browser whose main process is `pid`, and their PSS
// in bytes (Linux's /proc).
function browserMemory(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // gone since
    }
  }
  const tree = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [child, parent] of parents)
      if (tree.has(parent) && !tree.has(child)) {
        tree.add(child);
        grew = true;
      }
  }
  let bytes = 0;
  for (const process_ of tree) {
    try {
      const rollup = fs.readFileSync(`/proc/${process_}/smaps_rollup`, "utf8");
      bytes += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0) * 1024;
    } catch {
      // gone since
    }
  }
  return bytes;
}

// The page's JavaScript heap, its frames' included, where the browser says.
async function heapOf(page) {
  try {
    return (await page.metrics()).JSHeapUsedSize ?? null;
  } catch {
    return null;
  }
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const mb = bytes => (bytes === null ? "   n/a" : (bytes / 1e6).toFixed(1).padStart(6));
// Growth per hour of `values` over `minutes`, by least squares.
function slopePerHour(points) {
  const n = points.length;
  if (n < 2) return 0;
  const mx = points.reduce((s, p) => s + p[0], 0) / n, my = points.reduce((s, p) => s + p[1], 0) / n;
  const sxy = points.reduce((s, p) => s + (p[0] - mx) * (p[1] - my), 0);
  const sxx = points.reduce((s, p) => s + (p[0] - mx) ** 2, 0);
  return sxx ? sxy / sxx * 60 : 0;
}

const folder = testFolder("velmora-soak-bench-");
const texture = fs.readFileSync(path.join(root, "Data/Particle.bmp"));
const textureFile = path.join(folder, "Particle.bmp");
fs.writeFileSync(textureFile, texture);
let display = null;
const running = [];
try {
  display = await startDisplay();
  // Both browsers at once, each with the page and the control in browsers
  // of their own, so that one's memory is never the other's.
  const soaks = options.browsers.split(",").map(async name => {
    const pageServer = await startServer(makeSite(path.join(folder, `${name}-site`), options.site, texture));
    const controlServer = await startServer(folder, { files: { "index.html": controlPage } });
    const runs = {};
    for (const [role, url] of [["page", pageServer.url], ["control", controlServer.url]]) {
      const browser = await launchBrowser(name, { display: display.display, home: path.join(folder, `${name}-${role}`) });
      running.push(browser);
      const page = await openPage(browser, url);
      if (role === "page") await waitForFrames(page, 2);
      runs[role] = { browser, page, samples: [] };
    }
    const started = Date.now(), endAt = started + options.minutes * 60_000;
    const restartEvery = options.restarts ? options.minutes * 60_000 / (options.restarts + 1) : Infinity;
    let nextRestart = started + restartEvery, restarts = 0, nextSample = started;
    while (Date.now() < endAt) {
      if (Date.now() >= nextRestart && restarts < options.restarts) {
        const input = await runs.page.page.$("#texture-file");
        await input.uploadFile(textureFile);
        await runs.control.page.evaluate(() => window.restart());
        restarts += 1;
        nextRestart += restartEvery;
      }
      if (Date.now() >= nextSample) {
        const minute = (Date.now() - started) / 60_000;
        for (const role of ["page", "control"]) {
          const run = runs[role];
          run.samples.push({ minute, memory: browserMemory(run.browser.process().pid), heap: await heapOf(run.page),
                             restarts });
        }
        const [p, c] = [runs.page.samples.at(-1), runs.control.samples.at(-1)];
        console.log(`${name} ${minute.toFixed(1).padStart(5)} min, ${String(restarts).padStart(2)} restarts: ` +
                    `page ${mb(p.memory)} MB (heap ${mb(p.heap)}), control ${mb(c.memory)} MB (heap ${mb(c.heap)})`);
        nextSample += options.sample * 1000;
      }
      await sleep(1000);
    }
    const frames = await runs.page.page.evaluate(() => window.velmoraFrames.total);
    for (const role of ["page", "control"]) {
      const { samples } = runs[role];
      const late = samples.filter(sample => sample.minute >= options.minutes / 2);
      const first = samples[0], last = samples.at(-1);
      const heap = samples.every(sample => sample.heap !== null)
        ? `, heap ${mb(first.heap)} -> ${mb(last.heap)} MB (${(slopePerHour(late.map(s => [s.minute, s.heap])) / 1e6)
            .toFixed(1)} MB an hour)` : ", heap not told by this browser";
      console.log(`${name} ${role}: memory ${mb(first.memory)} -> ${mb(last.memory)} MB ` +
                  `(${(slopePerHour(late.map(s => [s.minute, s.memory])) / 1e6).toFixed(1)} MB an hour in the ` +
                  `second half)${heap}${role === "page" ? `; ${restarts} restarts, ${frames} frames drawn` : ""}`);
    }
    const kept = (runs.page.samples.at(-1).memory - runs.page.samples[0].memory) -
                 (runs.control.samples.at(-1).memory - runs.control.samples[0].memory);
    console.log(`${name}: the page grew ${mb(kept)} MB more than the control over ${options.minutes} min`);
    pageServer.close();
    controlServer.close();
  });
  await Promise.all(soaks);
} finally {
  await Promise.all(running.map(browser => browser.close().catch(() => {})));
  display?.stop();
  removeTestFolder(folder);
}
