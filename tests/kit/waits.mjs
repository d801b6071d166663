// The waits: until something holds in the page, failing when the page
// stops moving (patience.mjs), never at a fixed deadline, so that a slow or
// busy machine passes and a page that stopped fails.

import { capturedFrame, framesDrawn } from "./in_page_probe.mjs";
import { quietTicks, waitStallMs } from "./patience.mjs";

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
// How often a wait looks: often enough for what it waits for to be seen
// within a few frames.
const lookEveryMs = 100;

// Waits until `predicate` (run in the page, with `argument`) gives a true
// value, and gives that value back. It fails once no new frame has been
// drawn for waitStallMs (or `stallSeconds`). `progress` (run in the page)
// counts something else as progress. With `patience`, it also fails once
// that many frames (or that much progress) have come without the value:
// for what follows a frame or two after its cause, so that a page that goes
// on drawing without it fails the test. With `never` (run in the page), it
// fails at once when that says why the value will never come.
export async function waitInPage(page, what, predicate, argument, { stallSeconds, progress = null,
                                                                    patience = Infinity, never = null } = {}) {
  const stallMs = stallSeconds !== undefined ? stallSeconds * 1000 : waitStallMs;
  let seen = -1, first = null, lastProgress = Date.now();
  for (;;) {
    const value = await page.evaluate(predicate, argument);
    if (value) return value;
    const hopeless = never && await page.evaluate(never);
    if (hopeless) throw new Error(`waiting for ${what}: ${hopeless}, so it never will`);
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
    await sleep(lookEveryMs);
  }
}

// Until the running program's frame has had `ticks` more animation frames
// (each a frame the program would have drawn, were it running): what
// proves that time passed for it before a test looks for what did not
// happen.
export async function afterTicks(page, ticks = quietTicks) {
  const from = await page.evaluate(() => window.velmoraFrames.ticks);
  await waitInPage(page, `${ticks} animation frames`, ({ from, ticks }) => window.velmoraFrames.ticks >= from + ticks,
                   { from, ticks }, { progress: () => window.velmoraFrames.ticks });
}

// Why the page's program will draw no frame: its Error window is up
// (start-up waits for it, and a test that waits for frames has none to
// close it).
export const framesNeverCome = () => {
  if (!document.getElementById("message-window")?.open) return null;
  return `the Error window is up ("${document.getElementById("message-text")?.textContent}")`;
};

// Until the page's program has drawn `count` frames.
export const waitForFrames = (page, count, options) =>
  waitInPage(page, `${count} frames`, n => window.velmoraFrames.count >= n, count, { never: framesNeverCome, ...options });

// Frame `number` of the page's program, once drawn.
export async function frameOf(page, number, options) {
  await waitInPage(page, `frame ${number}`, n => window.velmoraFrames.captures[n] !== undefined, number,
                   { never: framesNeverCome, ...options });
  return capturedFrame(page, number);
}
