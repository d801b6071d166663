// Every patience, time-out and stall bound of the page's tests, named once
// with why it is that size. None is a deadline: a wait fails when the page
// stops moving (no new frame, no new byte) for waitStallMs, or when the
// page went on for a patience's count of frames without what it waited for.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

// The page's own stall bound, read where the page sets it (index.html's
// data-stall-seconds in the page under test, VELMORA_WEB_SITE, or the
// clone's build-web/): a download that brings no byte for this long is
// given up and named by the page. The tests' one stall bound.
function readPageStallSeconds() {
  const site = process.env.VELMORA_WEB_SITE ||
               path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../build-web");
  const page = path.join(site, "index.html");
  if (!fs.existsSync(page)) throw new Error(`${page} is missing: VELMORA_WEB_SITE must name the built page`);
  const bound = /\sdata-stall-seconds="([0-9.]+)"/.exec(fs.readFileSync(page, "utf8"));
  if (!bound) throw new Error(`${page} names no stall bound (data-stall-seconds)`);
  return Number(bound[1]);
}
export const pageStallSeconds = readPageStallSeconds();

// A wait fails once the page has not moved for three of its own stall
// bounds: by the first, a page whose download stopped must have said so;
// the other two are room for a machine busy with other tests.
export const waitStallMs = 3 * pageStallSeconds * 1000;

// Frames the running program may draw while a wait looks for what a
// restart asked for: a new program comes within a few of the old one's
// frames; 120 (two seconds at 60 a second) leaves room for a busy machine
// while a request the page ignored still fails long before a stall would.
export const programPatience = 120;

// Frames the page may draw between a click or a key and what it brings
// (a picker opened, full screen taken, a notice shown): it follows within a
// frame or two; 300 is five seconds of them, for a busy machine.
export const reactionPatience = 300;

// Frames the page may draw while its service worker installs: the worker
// fetches every file the page keeps before it is active, which takes some
// seconds of frames on a slow machine (twenty at 60 a second).
export const workerPatience = 1200;

// Animation frames a test lets pass before it looks for what did not
// happen (no frame drawn behind the Error dialog, no log of a touch): half
// a second, many times the one or two frames that a wrongly started
// program takes to show.
export const quietTicks = 30;

// Frames the page may draw while a wait looks for what the page's own stall
// bound brings (a program started again when a lost context never comes
// back): three of its bounds at 60 frames a second, the most the browsers
// draw, so that a page whose timer never fires fails, and a slow machine,
// drawing fewer, only waits longer.
export const pastStallBoundPatience = 3 * 60 * pageStallSeconds;
