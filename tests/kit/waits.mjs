// The waits: until something holds in the page, failing when the page
// stops moving (patience.mjs), never at a fixed deadline, so that a slow or
// busy machine passes and a page that stopped fails.

import { capturedFrame, framesDrawn } from "./in_page_probe.mjs";
import { quietTicks, waitStallMs } from "./patience.mjs";

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
// How often a wait looks: often enough for what it waits for to be seen
// within a few frames.
const lookEveryMs = 100;

// What the page shows when its program will draw no frame until someone
// acts, or never again (run in the page; null while the program may go
// on): the Error dialog up (start-up waits for it), words in the
// program's place, or no program's frame at all in a page made to hold one.
export function programHeld() {
  if (document.getElementById("message-window")?.open)
    return `the Error dialog is up: ${JSON.stringify(document.getElementById("message-text").textContent)}`;
  const problem = document.getElementById("page-problem");
  if (problem) return `the page says in the program's place: ${JSON.stringify(problem.textContent)}`;
  if (document.getElementById("program-area") && !document.getElementById("program")) return "the program's frame is gone";
  return null;
}

// Waits until `predicate` (run in the page, with `argument`) gives a true
// value, and gives that value back. It fails once no new frame has been
// drawn for waitStallMs (or `stallSeconds`). `progress` (run in the page)
// counts something else as progress. With `patience`, it also fails once
// that many frames (or that much progress) have come without the value:
// for what follows a frame or two after its cause, so that a page that goes
// on drawing without it fails the test. With `hopeless` (run in the page:
// programHeld, say), it fails at once, with what it gives, when that
// gives a reason the value will not come.
export async function waitInPage(page, what, predicate, argument, { stallSeconds, progress = null,
                                                                    patience = Infinity, hopeless = null } = {}) {
  const stallMs = stallSeconds !== undefined ? stallSeconds * 1000 : waitStallMs;
  let seen = -1, first = null, lastProgress = Date.now();
  for (;;) {
    const value = await page.evaluate(predicate, argument);
    if (value) return value;
    const reason = hopeless && await page.evaluate(hopeless);
    if (reason) {
      const late = await page.evaluate(predicate, argument); // it may have come in between
      if (late) return late;
      throw new Error(`waiting for ${what}: it will not come, ${reason}`);
    }
    // A stall is timed from the question that saw the last progress to the
    // one that sees none after the bound, each when it was asked: on a busy
    // machine an answer may come late, and the page may have moved on
    // while it came; only an answer to a question asked past the bound
    // decides.
    const askedAt = Date.now();
    const now = progress ? await page.evaluate(progress) : await framesDrawn(page);
    first ??= now;
    if (now - first > patience)
      throw new Error(`waiting for ${what}: ${now - first} ${progress ? "steps of progress" : "frames"} without it`);
    if (now !== seen) {
      seen = now;
      lastProgress = askedAt;
    } else if (askedAt - lastProgress > stallMs) {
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

// Until the page's program has drawn `count` frames; failing at once when
// the page shows that it will not (programHeld).
export const waitForFrames = (page, count, options) =>
  waitInPage(page, `${count} frames`, n => window.velmoraFrames.count >= n, count,
             { hopeless: programHeld, ...options });

// Frame `number` of the page's program, once drawn (failing at once as
// waitForFrames does).
export async function frameOf(page, number, options) {
  await waitInPage(page, `frame ${number}`, n => window.velmoraFrames.captures[n] !== undefined, number,
                   { hopeless: programHeld, ...options });
  return capturedFrame(page, number);
}
