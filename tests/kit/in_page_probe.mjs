// The in-page probe: what the harness puts into every page it opens, before
// the page's own scripts, to count the frames its programs draw and read
// them back from the canvas inside the animation callback that drew them
// (the canvas keeps no picture once the browser has shown it), and the
// readers of what it counted.

import { Frame } from "./picture_checks.mjs";
import { waitStallMs } from "./patience.mjs";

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
function watchFrames(captureFrames, prepareProgram, pauseAfterFrame) {
  if (location.href === "about:blank" || location.href === "") return; // a frame's first, empty document
  // A program's own frame (program.html's markup) is watched by its page, from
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
      // Paused as a visitor pauses it, right after that frame (the one it
      // had asked for already is drawn, then no more).
      if (frames.count === pauseAfterFrame && program !== null) document.getElementById("pause-button").click();
    });
  };
  watch(window, null);
  // A frame the page may not read (opened from the disk, each file is an
  // origin of its own: its program cannot run there) is not watched.
  const readable = target => {
    try {
      return Boolean(target) && !target.velmoraWatched && target.location.href !== "about:blank";
    } catch {
      return false;
    }
  };
  window.velmoraWatchProgram = (target, frame) => {
    if (!readable(target)) return;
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
  // document has loaded, before the page starts the program in it.
  new MutationObserver(changes => {
    for (const change of changes)
      for (const node of change.addedNodes)
        if (node.id === "program" && node.tagName === "IFRAME")
          node.addEventListener("load", () => window.velmoraWatchProgram(node.contentWindow, node));
  }).observe(document, { childList: true, subtree: true });
}

// Frames drawn so far by all the page's programs.
export const framesDrawn = page => page.evaluate(() => window.velmoraFrames.total);

// Frames drawn by the page's program (the one now running).
export const frameCount = page => page.evaluate(() => window.velmoraFrames.count);

// Frame `number` of the page's program as the probe kept it, if it has
// been drawn, as RGB, top row first.
export async function capturedFrame(page, number) {
  const capture = await page.evaluate(n => window.velmoraFrames.captures[n] ?? null, number);
  if (!capture) return null;
  const { width, height, rgba } = capture;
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

// Every console message of the page and its frames, and its uncaught
// errors; the console's errors apart, but for the browser's own line for a
// request that failed (a missing texture, a download cut off), which the
// tests that make one read from the server's log.
function listen(page) {
  const problems = [], messages = [], consoleErrors = [];
  page.on("pageerror", error => problems.push(error.message));
  page.on("console", message => {
    messages.push(message.text());
    if (message.type() === "error" && !/^Failed to load resource/.test(message.text()))
      consoleErrors.push(message.text());
  });
  return { problems, messages, consoleErrors };
}

// Every page openPage opened, in order (the page tests check each for a
// quiet console).
export const openedPages = [];

// A new page at `url`, its frames watched from the first. `preparePage`
// runs in the page (and its frames) before its own scripts, given
// `preparePageArgument`; `prepareProgram`
// is given each program's window (watchFrames); `mediaFeatures` are the
// browser's media features emulated for it (puppeteer's
// emulateMediaFeatures); with `pauseAfterFrame`, a number, the page's Pause
// is pressed as its program draws that frame (it draws one more, the one
// it had asked for, and then none until Play: a test's way to change the
// window without paying for frames drawn in it). Loading the page has no
// frames to show progress: it may take waitStallMs.
export async function openPage(browser, url, { captureFrames = [], viewport = { width: 800, height: 640 },
                                               preparePage = null, preparePageArgument, prepareProgram = null,
                                               mediaFeatures = null, pauseAfterFrame = null } = {}) {
  const page = await browser.newPage();
  Object.assign(page, listen(page));
  openedPages.push(page);
  await page.setViewport(viewport);
  if (mediaFeatures) await page.emulateMediaFeatures(mediaFeatures);
  // None given, none passed: a preparePage may default its own.
  const preparePageArguments = preparePageArgument === undefined ? [] : [preparePageArgument];
  if (preparePage) await page.evaluateOnNewDocument(preparePage, ...preparePageArguments);
  await page.evaluateOnNewDocument(watchFrames, captureFrames, prepareProgram?.toString() ?? null, pauseAfterFrame);
  await page.goto(url, { timeout: waitStallMs });
  return page;
}
