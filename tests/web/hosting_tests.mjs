// The page where people meet it, in one browser: by the keyboard alone and
// through the accessibility tree; in any window, a portal's 640 × 480
// frame and a phone, held either way; in real full screen and without it;
// on a slow line, with downloads that stall or break off, from a server
// that names the module's type wrongly; under a strict Content-Security-
// Policy and cross-origin isolation; embedded in a sandbox; with its WebGL
// context lost; offline after one visit, under a sub-path; installable,
// with its manifest, icons and favicon; and touched by a finger.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";

import { accessibilityProblems } from "../kit/accessibility_audit.mjs";
import { frameCount, openPage } from "../kit/in_page_probe.mjs";
import {
  pageStallSeconds, pastStallBoundPatience, reactionPatience as patience, waitStallMs,
} from "../kit/patience.mjs";
import { viewFlame } from "../kit/picture_checks.mjs";
import { documentedPolicy } from "../kit/real_hosts.mjs";
import { afterTicks, frameOf, waitForFrames, waitInPage } from "../kit/waits.mjs";
import {
  barBitmap, browserSession, builtSite, dropFiles, keepContexts, offlineReady, pageProblem, programComesTo,
  refusedWithoutOrigin, servedName,
  shippedTexture, waitForDialog, wordsOrFrame,
} from "../kit/page_probes.mjs";

// Where the controls and the picture are, whether a finger is the pointer,
// and whether anything scrolls. Controls hidden (not offered) are left out.
const layoutOf = target => target.evaluate(() => {
  const box = element => {
    const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
    return { left, top, right, bottom, width, height };
  };
  const controls = [...document.querySelectorAll("#controls button")].filter(button => button.offsetParent)
    .map(button => {
      const at = box(button);
      const found = document.elementFromPoint((at.left + at.right) / 2, (at.top + at.bottom) / 2);
      return { id: button.id, ...at, onTop: found === button || button.contains(found) };
    });
  return { width: innerWidth, height: innerHeight, picture: box(document.getElementById("program")), controls,
           coarse: matchMedia("(pointer: coarse)").matches,
           scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight };
});

// Where the flame burns in a picture: from 20 % to 75 % of its width, in
// the top 93 % of its height.
const flameBox = picture => ({ left: picture.left + 0.2 * picture.width, right: picture.left + 0.75 * picture.width,
                               top: picture.top, bottom: picture.top + 0.93 * picture.height });
const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// A visible element's box, or null where it is not shown.
const shownBox = (target, selector) => target.evaluate(selector => {
  const element = document.querySelector(selector);
  if (!element?.offsetParent || getComputedStyle(element).visibility !== "visible") return null;
  const { width, height } = element.getBoundingClientRect();
  return width > 0 && height > 0 ? { width, height } : null;
}, selector);

// A host page of another origin that shows `url` in a frame.
const hostPage = (url, { width, height, sandbox = null, allow = "fullscreen" }) =>
  "<!doctype html><title>host</title><body style=\"margin:0\">" +
  `<iframe src="${url}" width="${width}" height="${height}" style="border:0;display:block"` +
  (allow ? ` allow="${allow}"` : "") + (sandbox !== null ? ` sandbox="${sandbox}"` : "") + "></iframe></body>";

// The embedded page's frame in the host's page.
const embedded = (page, url) => page.waitForFrame(frame => frame.url().startsWith(url),
                                                  { timeout: waitStallMs });

// What the page says while it loads, each time it changes, from the first
// time its words are in the document (a preparePage of openPage).
function recordLoading() {
  window.velmoraLoading = [];
  // What is shown, as the browser lays it out (not the attribute that asks
  // for it).
  const shown = element => {
    if (!element?.isConnected) return false;
    const style = getComputedStyle(element), box = element.getBoundingClientRect();
    return style.display !== "none" && style.visibility === "visible" && box.width > 0 && box.height > 0;
  };
  const record = () => {
    const text = shown(document.getElementById("loading")) ? document.getElementById("loading-words").textContent
                                                             : "(none)";
    if (window.velmoraLoading.at(-1) !== text) window.velmoraLoading.push(text);
  };
  document.addEventListener("DOMContentLoaded", () => {
    window.velmoraLoadingShown = shown(document.getElementById("loading"));
    record();
    new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true,
                                                          attributes: true });
  });
}

// Every violation of the page's Content-Security-Policy in `target`'s
// document, kept in the page's window: the page's own (a preparePage of
// openPage) and its programs' frames' (a prepareProgram).
function recordViolations(target = window) {
  const violations = (window.velmoraViolations ??= []);
  target.document.addEventListener("securitypolicyviolation",
                                   event => violations.push(`${event.violatedDirective} ${event.blockedURI}`));
}

// A PNG's width and height, from its header.
const pngSize = bytes => {
  assert.equal(bytes.subarray(1, 4).toString(), "PNG");
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
};

export function hostingTests(browserName) {
  describe(`the page where people meet it, in ${browserName}`, () => {
    // The page as built (its server given back), and hosts of another origin.
    const session = browserSession(browserName, `velmora-hosting-${browserName}-`);
    const { serve, host } = session;
    const chromium = browserName === "chromium";
    // The page in a frame of `embed` (hostPage's) on a host page of another
    // origin, in a window of `viewport`: the host's page and the page's frame.
    const openEmbedded = async (embed, viewport = { width: 800, height: 600 }) => {
      const server = await serve();
      const hosting = await host({ "index.html": hostPage(server.url, embed) });
      const page = await openPage(session.browser, hosting.url, { viewport });
      return { page, frame: await embedded(page, server.url) };
    };

    // --- The keyboard and the accessibility tree -----------------------------

    // The picker itself is the browser's: the test sees the page open it
    // (the file input's click, which opens it) and then gives the file, as
    // a headless browser's picker may not come up on every machine.
    const countPickers = () => {
      const click = HTMLInputElement.prototype.click;
      HTMLInputElement.prototype.click = function () {
        if (this.type !== "file") return click.call(this);
        window.velmoraPickers = (window.velmoraPickers ?? 0) + 1;
      };
    };
    // Where Tab goes from the first control, round the page and back: each
    // control in order, and nothing else of the page (never the program's
    // frame, which comes before the controls in it); the page itself, the
    // browser's own stop between rounds, is left out. The first round's
    // stops show a focus ring (Firefox shows none once the focus has been
    // to the browser's own stop and back).
    const tabStops = async page => {
      await page.focus("#texture-button");
      const stops = [];
      for (let i = 0; i < 6; ++i) {
        await page.keyboard.press("Tab");
        const stop = await page.evaluate(() => {
          const element = document.activeElement;
          const style = getComputedStyle(element);
          return { id: element.id || element.tagName, ring: `${style.outlineStyle} ${style.outlineWidth}` };
        });
        if (stop.id !== "BODY" && stop.id !== "HTML") stops.push(stops.length < 2 ? stop : stop.id);
      }
      return stops;
    };
    const controlStops = [{ id: "pause-button", ring: "solid 2px" }, { id: "full-screen-button", ring: "solid 2px" },
                          "texture-button", "pause-button", "full-screen-button"];
    test("the keyboard alone reaches every control, with a focus ring, and opens the file picker; after restarts " +
         "the Tab stops are the same", async () => {
      const page = await openPage(session.browser, (await serve()).url, { preparePage: countPickers });
      await waitForFrames(page, 2);
      await page.keyboard.press("Tab");
      assert.deepEqual(await page.evaluate(() => {
        const style = getComputedStyle(document.activeElement);
        return { id: document.activeElement.id, ring: `${style.outlineStyle} ${style.outlineWidth}` };
      }), { id: "texture-button", ring: "solid 2px" }, "the first Tab stop");
      const file = session.pickedFile(barBitmap);
      const input = await page.$("#texture-file");
      for (const [program, key] of [[2, "Enter"], [3, " "]]) {
        await page.keyboard.press(key);
        await waitInPage(page, `the picker on ${key}`, n => window.velmoraPickers === n, program - 1, { patience });
        await input.uploadFile(file);
        assert.equal(await programComesTo(page, program), "frame", `the file picked after ${key}`);
        await page.focus("#texture-button");
      }
      await waitForFrames(page, 2);
      assert.deepEqual(await tabStops(page), controlStops, "after two restarts, the program's frame is no tab stop");
      await page.close();
    });

    // The program has no clock: paused, it is given no frame, and it goes on
    // from where it stopped.
    const paused = page => page.evaluate(() => document.getElementById("pause-button").textContent === "Play");
    test("the flame pauses and plays again from the keyboard and with a click", async () => {
      const page = await openPage(session.browser, (await serve()).url);
      await waitForFrames(page, 2);
      await page.focus("#texture-button");
      await page.keyboard.press("Tab");
      const ways = [["Enter", () => page.keyboard.press("Enter")], ["Space", () => page.keyboard.press(" ")],
                    ["a click", () => page.click("#pause-button")], ["another click", () => page.click("#pause-button")]];
      for (const [way, press] of ways) {
        const pausing = !(await paused(page));
        await press();
        assert.equal(await paused(page), pausing, `${way} ${pausing ? "pauses" : "plays"}`);
        if (pausing) {
          await afterTicks(page); // the frame on its way when the key came may still be drawn
          const drawn = await frameCount(page);
          await afterTicks(page);
          assert.equal(await frameCount(page), drawn, `no frame drawn while paused (after ${way})`);
        } else {
          const drawn = await frameCount(page);
          await waitForFrames(page, drawn + 3);
        }
      }
      await page.close();
    });

    test("axe-core finds nothing wrong on the page or in the program's frame, drawing or with the Error dialog up",
         async () => {
      const drawing = await openPage(session.browser, (await serve()).url);
      await waitForFrames(drawing, 2);
      assert.deepEqual(await accessibilityProblems(drawing), [], "drawing");
      await drawing.close();
      const failed = await openPage(session.browser, (await serve(Buffer.alloc(0))).url);
      await waitForDialog(failed);
      assert.deepEqual(await accessibilityProblems(failed), [], "with the Error dialog up");
      await failed.close();
    });

    test("the canvas is named for what it shows, and the Error dialog is described by its message", async () => {
      const page = await openPage(session.browser, (await serve(Buffer.alloc(0))).url);
      await waitForDialog(page);
      const named = await page.evaluate(() => {
        const canvas = window.velmoraProgramCanvas();
        const dialog = document.getElementById("message-window");
        const describedBy = document.getElementById(dialog.getAttribute("aria-describedby"));
        return { role: canvas.getAttribute("role"), label: canvas.getAttribute("aria-label"),
                 dialogRole: dialog.getAttribute("role"), description: describedBy?.textContent };
      });
      assert.equal(named.role, "img");
      assert.match(named.label, /flame/);
      assert.deepEqual([named.dialogRole, named.description], ["alertdialog", "Failed to open DIB file Data/Particle.bmp.\n"]);
      // What a screen reader is given: the dialog (the page behind it is
      // inert), then, once it is closed, the picture.
      const tree = async () => {
        const nodes = [];
        const walk = node => {
          nodes.push(node);
          for (const child of node.children ?? []) walk(child);
        };
        walk(await page.accessibility.snapshot({ interestingOnly: false, includeIframes: true }));
        return nodes;
      };
      if (chromium) {
        const dialog = (await tree()).find(node => node.role === "alertdialog");
        assert.deepEqual({ name: dialog?.name, description: dialog?.description?.trim() },
                         { name: "Error", description: "Failed to open DIB file Data/Particle.bmp." });
      }
      await page.keyboard.press("Enter");
      await waitForFrames(page, 2);
      if (chromium) {
        const images = (await tree()).filter(node => node.role === "image" || node.role === "img");
        assert.ok(images.some(node => /flame/.test(node.name)), `the canvas is an image named for the flame in the tree: ${
                  JSON.stringify(images)}`);
      }
      await page.close();
    });

    // --- Any window -------------------------------------------------------------

    // A phone's screen, a finger its pointer (Chromium emulates touch;
    // Firefox only the pixel ratio). 400 % zoom of a 1280 × 1024 window is
    // a window of 320 × 256 CSS pixels at a pixel ratio of 4.
    const touch = chromium ? { isMobile: true, hasTouch: true } : {};
    const phone = { ...touch, deviceScaleFactor: 3 };
    const windows = [
      { where: "a desktop window", viewport: { width: 1280, height: 800 } },
      { where: "a portal's 640 × 480 frame of another origin", embed: { width: 640, height: 480 } },
      { where: "a portal's 640 × 480 frame on a touch screen", embed: { width: 640, height: 480 },
        viewport: { width: 800, height: 600, ...touch } },
      { where: "a phone held sideways", viewport: { width: 844, height: 390, ...phone } },
      { where: "a small phone held sideways", viewport: { width: 640, height: 360, ...phone } },
      { where: "a phone held upright", viewport: { width: 390, height: 844, ...phone } },
      { where: "a small phone held upright", viewport: { width: 360, height: 640, ...phone } },
      { where: "the smallest phone held upright", viewport: { width: 320, height: 568, ...phone } },
      { where: "a window at 400 % zoom", viewport: { width: 320, height: 256, deviceScaleFactor: 4 } },
      { where: "a wide window as high as the picture", viewport: { width: 1280, height: 480 } },
      { where: "a narrow window", viewport: { width: 400, height: 600 } },
    ];
    for (const { where, viewport, embed } of windows)
      test(`in ${where} the whole picture shows, 4 : 3, the controls off the flame, and nothing scrolls`,
           async () => {
        let page, target;
        if (embed) {
          ({ page, frame: target } = await openEmbedded(embed, viewport));
        } else {
          page = target = await openPage(session.browser, (await serve()).url, { viewport });
        }
        await waitForFrames(target, 2);
        const { width, height, picture, controls, coarse, scrollWidth, scrollHeight } = await layoutOf(target);
        await page.close();
        const side = Math.min(640, width, height * 4 / 3);
        assert.ok(Math.abs(picture.width - side) < 1 && Math.abs(picture.height - side * 3 / 4) < 1,
                  `as large as fits: ${picture.width} × ${picture.height} in ${width} × ${height}`);
        assert.ok(picture.left >= 0 && picture.top >= 0 && picture.right <= width && picture.bottom <= height,
                  `all of it within the window: ${JSON.stringify(picture)}`);
        assert.deepEqual(controls.map(control => control.id), ["texture-button", "pause-button", "full-screen-button"]);
        const flame = flameBox(picture);
        for (const control of controls) {
          assert.ok(!overlaps(control, flame), `${control.id} off the flame ${JSON.stringify(flame)}: ${
                    JSON.stringify(control)}`);
          const inside = 0.5; // Firefox lays out in fractions of a pixel
          assert.ok(control.left >= -inside && control.right <= width + inside && control.top >= -inside &&
                    control.bottom <= height + inside, `${control.id} within the window: ${JSON.stringify(control)}`);
          assert.ok(control.onTop, `${control.id} can be reached`);
        }
        if (viewport?.hasTouch) {
          assert.ok(coarse, "a finger is the pointer");
          for (const control of controls)
            assert.ok(control.width >= 44 && control.height >= 44, `${control.id} a finger's size: ${
                      control.width} × ${control.height}`);
        }
        assert.ok(scrollWidth <= width && scrollHeight <= height, `no scrolling: ${scrollWidth} × ${scrollHeight}`);
        if (embed) assert.deepEqual([picture.width, picture.height], [640, 480], "the frame is the picture");
      });

    // --- Full screen --------------------------------------------------------------

    test("Full screen takes the browser's real full screen, and leaving it brings back the 640 × 480 view",
         async () => {
      const page = await openPage(session.browser, (await serve()).url, { viewport: { width: 1024, height: 700 } });
      await waitForFrames(page, 2);
      await page.click("#full-screen-button");
      const full = await waitInPage(page, "full screen", () => {
        const canvas = window.velmoraProgramCanvas();
        return document.fullscreenElement === document.documentElement && canvas.width === innerWidth &&
               canvas.height === innerHeight && [canvas.width, canvas.height];
      }, null, { patience });
      const label = await page.evaluate(() => document.getElementById("full-screen-button").textContent);
      assert.equal(label, "Leave full screen", "the button's label in full screen");
      await page.evaluate(() => document.exitFullscreen());
      const back = await waitInPage(page, "the 640 × 480 view", () => {
        const canvas = window.velmoraProgramCanvas();
        return !document.fullscreenElement && canvas.width === 640 &&
               [canvas.width, canvas.height, document.getElementById("full-screen-button").textContent];
      }, null, { patience });
      await page.close();
      assert.ok(full[0] >= 1024 && full[1] >= 700, `the canvas covers the screen: ${full}`);
      assert.deepEqual(back, [640, 480, "Full screen"]);
    });

    test("in a frame without allow=\"fullscreen\", Full screen fills the frame and Escape leaves it", async () => {
      const { page, frame } = await openEmbedded({ width: 900, height: 500, allow: null }, { width: 1000, height: 600 });
      await waitForFrames(frame, 2);
      await frame.click("#full-screen-button");
      const size = () => {
        const canvas = window.velmoraProgramCanvas();
        return `${canvas.width} × ${canvas.height}, ${document.fullscreenEnabled ? "" : "no "}full screen allowed`;
      };
      await waitInPage(frame, "the filled frame", () => window.velmoraProgramCanvas().width === 900, null,
                       { patience });
      assert.equal(await frame.evaluate(size), "900 × 500, no full screen allowed");
      assert.equal(await frame.evaluate(() => document.getElementById("full-screen-button").textContent),
                   "Leave full screen", "the button's label in the filled frame");
      await page.keyboard.press("Escape");
      await waitInPage(frame, "the 640 × 480 view", () => window.velmoraProgramCanvas().width === 640, null,
                       { patience });
      assert.equal(await frame.evaluate(size), "640 × 480, no full screen allowed");
      await page.close();
    });

    // Neither allowed nor of use: the picture already fills the frame.
    test("in a 640 × 480 frame without allow=\"fullscreen\", Full screen is not offered", async () => {
      const { page, frame } = await openEmbedded({ width: 640, height: 480, allow: null });
      await waitForFrames(frame, 2);
      const shown = { fullScreen: await shownBox(frame, "#full-screen-button"),
                      texture: Boolean(await shownBox(frame, "#texture-button")) };
      await page.close();
      assert.deepEqual(shown, { fullScreen: null, texture: true });
    });

    // --- Loading, on a slow line and a broken one --------------------------------

    test("on a slow line the page says it is loading from its first paint, and counts the bytes", async () => {
      const server = await serve(shippedTexture, { latencyMs: 100, bytesPerSecond: 150_000 });
      const page = await openPage(session.browser, server.url, { preparePage: recordLoading });
      await waitForFrames(page, 2);
      const { shown, seen } = await page.evaluate(() => ({ shown: window.velmoraLoadingShown,
                                                           seen: window.velmoraLoading }));
      await page.close();
      assert.equal(shown, true, "shown as the document is read");
      assert.match(seen[0], /^Loading Velmora…/);
      const counts = seen.map(text => /^Loading Velmora… (\d+) of (\d+) kB$/.exec(text)).filter(Boolean);
      assert.ok(counts.some(([, received, size]) => Number(received) < Number(size)), `bytes counted: ${seen}`);
      assert.equal(seen.at(-1), "(none)", "gone once the flame is drawn");
    });

    // The page's stall bound as it ships (index.html's data-stall-seconds);
    // the server sends the file's first bytes and then nothing, once.
    for (const file of ["velmora.wasm", "Data/Particle.bmp", "velmora.js"])
      test(`${file} that stops coming is named, with the focus on Try again, which starts the program`, async () => {
        const server = await serve(shippedTexture, { faults: { [servedName(file)]: { stallAfter: 64, times: 1 } } });
        const page = await openPage(session.browser, server.url);
        assert.equal(await wordsOrFrame(page), "words");
        const { text } = await pageProblem(page);
        assert.equal(text, `${file} stopped loading: nothing of it came for ${pageStallSeconds} s.Try again`);
        assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Try again", "the focus");
        // (A program whose frame never loaded was never seen.)
        const seen = await page.evaluate(() => window.velmoraFrames.programs);
        await page.click("#page-problem button");
        assert.equal(await programComesTo(page, seen + 1), "frame");
        await page.close();
      });

    // The texture stops coming twice: the second stall, after Try again,
    // is named as the first was.
    test("a download that stops again after Try again is named again", async () => {
      const server = await serve(shippedTexture, { faults: { "Data/Particle.bmp": { stallAfter: 64, times: 2 } } });
      const page = await openPage(session.browser, server.url);
      for (const attempt of ["first", "second"]) {
        assert.equal(await wordsOrFrame(page), "words", `the ${attempt} stall`);
        assert.match((await pageProblem(page)).text, /^Data\/Particle\.bmp stopped loading/, `the ${attempt} stall`);
        await page.click("#page-problem button");
        await page.waitForFunction(() => !document.getElementById("page-problem"));
      }
      assert.equal(await programComesTo(page, 1), "frame");
      await page.close();
    });

    // velmora.js alone on a line so slow that it takes one and a half stall
    // bounds to come, its bytes coming all the while: slow, not stalled.
    test("velmora.js that keeps coming for longer than the stall bound is waited for, not called stalled",
         async () => {
      const size = fs.statSync(path.join(builtSite, servedName("velmora.js"))).size;
      const bytesPerSecond = Math.ceil(size / (1.5 * pageStallSeconds));
      const server = await serve(shippedTexture, { faults: { [servedName("velmora.js")]: { bytesPerSecond } } });
      const page = await openPage(session.browser, server.url);
      const comes = await wordsOrFrame(page);
      const shown = await pageProblem(page);
      await page.close();
      assert.equal(comes, "a frame", `not words: ${shown?.text}`);
    });

    // The server closes the connection part of the way through, once.
    const cuts = [
      { file: "velmora.js", says: /^velmora\.js could not be loaded/, then: "a drop" },
      { file: "velmora.wasm", says: /^velmora\.wasm could not be loaded/, then: "Try again" },
    ];
    for (const { file, says, then } of cuts)
      test(`${file} cut off is named, and ${then} fetches it again`, async () => {
        const server = await serve(shippedTexture, { faults: { [servedName(file)]: { cutAfter: 2000, times: 1 } } });
        const page = await openPage(session.browser, server.url);
        assert.equal(await wordsOrFrame(page), "words", JSON.stringify(server.requests));
        assert.match((await pageProblem(page)).text, says);
        // (A program whose frame had not loaded when the file broke off was never seen.)
        const seen = await page.evaluate(() => window.velmoraFrames.programs);
        if (then === "a drop") await dropFiles(page, [[shippedTexture]]);
        else await page.click("#page-problem button");
        assert.equal(await programComesTo(page, seen + 1), "frame");
        // Whole after the cut one (the program's frame may have asked for its
        // script beside the page, and have it in the browser's cache since).
        assert.ok(server.answered(servedName(file)) >= 2, "fetched again");
        assert.deepEqual(page.problems, []);
        await page.close();
      });

    for (const type of ["application/wasm", "application/octet-stream"])
      test(`velmora.wasm served as ${type} is fetched once, the service worker's copy included`, async () => {
        const server = await serve(shippedTexture, { types: { [servedName("velmora.wasm")]: type } });
        const page = await openPage(session.browser, server.url);
        await waitForFrames(page, 2);
        await offlineReady(page);
        await page.close();
        assert.equal(server.answered(servedName("velmora.wasm")), 1);
      });

    // --- Strict hosts --------------------------------------------------------------

    const strictHeaders = [
      { what: "a strict Content-Security-Policy",
        headers: { "Content-Security-Policy": documentedPolicy } },
      { what: "cross-origin isolation (COOP and COEP)",
        headers: { "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp" } },
    ];
    for (const { what, headers } of strictHeaders)
      test(`under ${what} the page is styled, draws and has nothing refused`, async () => {
        const server = await serve(shippedTexture, { headers });
        const page = await openPage(session.browser, server.url, { preparePage: recordViolations,
                                                                   prepareProgram: recordViolations });
        await waitForFrames(page, 2);
        await offlineReady(page);
        const { violations, styled } = await page.evaluate(() => ({
          violations: window.velmoraViolations,
          styled: getComputedStyle(document.getElementById("screen")).position === "absolute" &&
                  getComputedStyle(document.getElementById("full-screen-button")).borderRadius === "4px",
        }));
        await page.close();
        assert.deepEqual(violations, []);
        assert.equal(styled, true, "its style sheet applies");
        assert.deepEqual(page.messages.filter(text => /Content.Security.Policy|Refused|blocked/i.test(text)), []);
        assert.deepEqual(page.problems, []);
      });

    const sandboxes = [
      { sandbox: "allow-scripts", says: /Velmora cannot run in this frame.*allow-same-origin/s },
      { sandbox: "allow-scripts allow-same-origin", says: null },
    ];
    for (const { sandbox, says } of sandboxes)
      test(`embedded with sandbox="${sandbox}" the page ${says ? "says what it needs" : "draws"}`, async () => {
        const { page, frame } = await openEmbedded({ width: 640, height: 480, sandbox });
        if (says) page.expectConsoleErrors = [refusedWithoutOrigin];
        const comes = await wordsOrFrame(frame);
        const shown = await pageProblem(frame);
        await page.close();
        if (says) {
          assert.equal(comes, "words");
          assert.match(shown.text, says);
        } else {
          assert.equal(comes, "a frame");
        }
      });

    // --- A lost context --------------------------------------------------------------

    // Given back, the flame is back long before the stall bound would bring it.
    const losses = [
      { what: "given back", restore: true },
      { what: "never given back (the stall bound passes)", restore: false },
    ];
    for (const { what, restore } of losses)
      test(`a WebGL context lost and ${what} brings the flame back in a new program`, async () => {
        const server = await serve(shippedTexture);
        const page = await openPage(session.browser, server.url, { prepareProgram: keepContexts });
        await waitForFrames(page, 3);
        await page.evaluate(() => {
          window.velmoraLose = window.velmoraContexts.at(-1).getExtension("WEBGL_lose_context");
          window.velmoraLose.loseContext();
        });
        const notice = await waitInPage(page, "the words", () => document.getElementById("context-lost")?.textContent,
                                        null, { progress: () => window.velmoraFrames.ticks, patience });
        assert.match(notice, /took the graphics away/);
        if (restore) await page.evaluate(() => window.velmoraLose.restoreContext());
        assert.equal(await programComesTo(page, 2, restore ? {} : { patience: pastStallBoundPatience }), "frame");
        await waitForFrames(page, 3);
        assert.deepEqual(page.problems, []);
        await page.close();
      });

    // --- Installed, and offline ------------------------------------------------------

    test("the manifest names the app, its icons at 144, 192 and 512 pixels and a maskable one, and a favicon",
         async () => {
      const server = await serve(shippedTexture, { base: "/games/velmora/" });
      const page = await openPage(session.browser, server.url);
      await waitForFrames(page, 2);
      const { manifest, favicon } = await page.evaluate(async () => ({
        manifest: await (await fetch(document.querySelector("link[rel=manifest]").href)).json(),
        favicon: document.querySelector("link[rel=icon]").href,
      }));
      let errors = null;
      if (chromium) {
        const session = await page.createCDPSession();
        errors = (await session.send("Page.getInstallabilityErrors")).installabilityErrors;
      }
      await page.close();
      const site = server.root;
      assert.deepEqual([manifest.name, manifest.short_name, manifest.start_url, manifest.display,
                        manifest.background_color, manifest.theme_color],
                       ["Velmora", "Velmora", "./", "standalone", "#000000", "#000000"]);
      assert.ok([undefined, "any", "natural"].includes(manifest.orientation),
                `the app follows the device, either way up (orientation ${manifest.orientation})`);
      const icons = manifest.icons.map(icon => [icon.sizes, icon.purpose,
                                                pngSize(fs.readFileSync(path.join(site, icon.src))).join("x")]);
      assert.deepEqual(icons, [["144x144", "any", "144x144"], ["192x192", "any", "192x192"], ["512x512", "any", "512x512"],
                               ["512x512", "maskable", "512x512"]]);
      assert.ok(favicon.startsWith(server.url), favicon);
      assert.deepEqual(pngSize(fs.readFileSync(path.join(site, favicon.slice(server.url.length)))), [32, 32]);
      if (chromium) assert.deepEqual(errors, [], "Chromium finds it installable");
    });

    // What the page ships with, as the browser has it: the stall bound that
    // docs/web.md gives its reasons for, and a picker that offers BMP files.
    test("the page ships a stall bound of 20 s and a file picker for BMP files", async () => {
      const page = await openPage(session.browser, (await serve()).url);
      const shipped = await page.evaluate(() => ({
        stallSeconds: document.documentElement.dataset.stallSeconds,
        accept: document.getElementById("texture-file").accept,
      }));
      await page.close();
      assert.deepEqual(shipped, { stallSeconds: "20", accept: ".bmp,image/bmp" });
      assert.equal(pageStallSeconds, 20, "the tests' stall bound is the page's");
    });

    // Offline, the page is the page: styled, drawing its kept texture, at
    // its address, with a query too (a link that carries one), and as
    // index.html.
    test("after one visit, under a sub-path, the page opens styled and draws its texture with the server gone, " +
         "at an address with a query too, and as index.html", async () => {
      const server = await serve(barBitmap, { base: "/games/velmora/" });
      const page = await openPage(session.browser, server.url, { captureFrames: [1] });
      await waitForFrames(page, 2);
      await offlineReady(page);
      server.refuse();
      const styled = () => getComputedStyle(document.getElementById("screen")).position === "absolute" &&
                           getComputedStyle(document.getElementById("texture-button")).borderRadius === "4px";
      const visits = [];
      for (const url of [server.url, `${server.url}?x`, `${server.url}index.html`]) {
        await page.goto(url, { timeout: waitStallMs });
        const lit = viewFlame(await frameOf(page, 1));
        visits.push({ url, styled: await page.evaluate(styled),
                      bar: lit.litPixels > 40 && lit.right < 320 && lit.bottom < 240 });
      }
      await page.close();
      assert.deepEqual(visits, [{ url: server.url, styled: true, bar: true },
                                { url: `${server.url}?x`, styled: true, bar: true },
                                { url: `${server.url}index.html`, styled: true, bar: true }],
                       "the bar's frame: the kept texture");
    });

    // A texture taken off the host is gone offline too: the visit that
    // found it missing (404) drew plain squares, and so does the page with
    // the host down, not the texture the worker kept before.
    test("a texture removed from the host does not come back offline", async () => {
      const server = await serve(barBitmap);
      const page = await openPage(session.browser, server.url, { captureFrames: [1] });
      await waitForFrames(page, 2);
      await offlineReady(page);
      const drawsTheBar = async () => {
        const lit = viewFlame(await frameOf(page, 1));
        return lit.litPixels > 40 && lit.right < 320 && lit.bottom < 240;
      };
      const seen = { kept: await drawsTheBar() };
      fs.rmSync(path.join(server.root, "Data", "Particle.bmp"));
      await page.reload({ timeout: waitStallMs });
      seen.removed = await drawsTheBar();
      seen.removedAnswered = server.requests.some(request =>
        request.name === "Data/Particle.bmp" && request.status === 404);
      server.refuse();
      // Firefox says that the worker had no texture to give.
      page.expectConsoleErrors = [/Particle\.bmp.*ServiceWorker passed a promise to FetchEvent\.respondWith\(\) that rejected/];
      await page.goto(server.url, { timeout: waitStallMs });
      seen.offline = await drawsTheBar();
      await page.close();
      assert.deepEqual(seen, { kept: true, removed: false, removedAnswered: true, offline: false });
    });

    // --- Touch -------------------------------------------------------------------------

    if (chromium)
      test("a finger on the picture logs nothing", async () => {
        const page = await openPage(session.browser, (await serve()).url,
                                    { viewport: { width: 844, height: 390, isMobile: true, hasTouch: true } });
        await waitForFrames(page, 2);
        for (let i = 0; i < 3; ++i) {
          await page.touchscreen.touchStart(400, 200);
          await page.touchscreen.touchMove(420, 150);
          await page.touchscreen.touchMove(440, 100);
          await page.touchscreen.touchEnd();
        }
        await afterTicks(page);
        assert.deepEqual(page.messages, []);
        assert.deepEqual(page.problems, []);
        await page.close();
      });
  });
}
