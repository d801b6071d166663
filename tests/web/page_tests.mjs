// The web page in one browser: the window, the textured flame, the same
// frames on every load and as emscripten's own GL emulation draws them, the
// Error dialog (modal, its text not selectable, and what follows it), the
// full-screen view (on a HiDPI screen and at 125 % and 150 % too), a narrow
// window, the controls at every window height and the picture sized by
// the dynamic viewport, a texture of the user's own through the file
// picker and a drop, restarts one after another, overlapping and while a
// program instantiates, the downloads (a texture replaced on a host that
// lets browsers keep it, a host that forbids caching, a texture sent
// without its size), what the page says when it cannot run the program,
// reduced motion, and the Error window's text on a page without the
// dialog.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { describe, test } from "node:test";

import { frameCount, openPage } from "../kit/in_page_probe.mjs";
import { programPatience, reactionPatience } from "../kit/patience.mjs";
import { differingPixels, flameStands, softEdgeShare, viewFlame } from "../kit/picture_checks.mjs";
import { makeSite, testFolder } from "../kit/test_folders.mjs";
import { afterTicks, frameOf, waitForFrames, waitInPage } from "../kit/waits.mjs";
import {
  barBitmap, browserSession, builtSite, canvasState, contextWarning, dialogState, dropFiles, dropFolder, earlyFrame, focusOnOK,
  headerOf124Bytes, keepContexts, noFullscreen, offlineReady, pageProblem, programComesTo, programsInPage, reference,
  refusedWithoutOrigin, servedName, shippedTexture, standingFrame, untexturedFrame, waitForDialog, wordsOrFrame,
} from "../kit/page_probes.mjs";

// Ways to close the Error dialog: what comes first (after which the focus
// must still be on OK), then the key or click that closes it.
const dismissals = {
  Enter: { close: page => page.keyboard.press("Enter") },
  Escape: { close: page => page.keyboard.press("Escape") },
  OK: { close: page => page.click("#message-ok") },
  Space: { close: page => page.keyboard.press(" ") },
  "Tab, then Enter": { first: page => page.keyboard.press("Tab"), close: page => page.keyboard.press("Enter") },
  "Tab, Tab, then Enter": {
    first: async page => {
      await page.keyboard.press("Tab");
      await page.keyboard.press("Tab");
    },
    close: page => page.keyboard.press("Enter"),
  },
  "Shift+Tab, then Space": {
    first: async page => {
      await page.keyboard.down("Shift");
      await page.keyboard.press("Tab");
      await page.keyboard.up("Shift");
    },
    close: page => page.keyboard.press(" "),
  },
  "a click beside it, then Enter": {
    first: page => page.mouse.click(5, 5),
    close: page => page.keyboard.press("Enter"),
  },
  "a click on its text, then Space": {
    first: page => page.click("#message-text"),
    close: page => page.keyboard.press(" "),
  },
  "a drag over its text, then Enter": {
    first: async page => {
      const box = await (await page.$("#message-text")).boundingBox();
      await page.mouse.move(box.x + 1, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width - 1, box.y + box.height / 2, { steps: 10 });
      await page.mouse.up();
    },
    close: page => page.keyboard.press("Enter"),
  },
};


export function pageTests(browserName) {
  describe(`the page in ${browserName}`, () => {
    const session = browserSession(browserName, `velmora-web-${browserName}-`);
    
    // The address of the page `built`, with `texture` as Data/Particle.bmp
    // (null: none), served with the server's `options` (startServer).
    const serve = async (texture, built = builtSite, options = {}) =>
      (await session.serve(texture, options, { built })).url;

    // The shipped page's first run, drawn to the standing flame, made once for
    // the tests that compare with it (and only when one of them runs).
    let shippedRun = null;
    const shippedPage = () => (shippedRun ??= (async () => {
      const page = await openPage(session.browser, await serve(shippedTexture),
                                  { captureFrames: [1, earlyFrame, untexturedFrame, standingFrame] });
      const frames = {};
      for (const n of [1, earlyFrame, untexturedFrame, standingFrame]) frames[n] = await frameOf(page, n);
      assert.deepEqual(page.problems, []);
      return { page, frames };
    })());
    const shippedFrame = async n => (await shippedPage()).frames[n];

    test("the page is titled Velmora, with a 640 × 480 canvas on black", async () => {
      const { page } = await shippedPage();
      assert.equal(await page.title(), "Velmora");
      const { width, height, shownWidth, shownHeight, background } = await canvasState(page);
      assert.deepEqual({ width, height, shownWidth, shownHeight, background },
                       { width: 640, height: 480, shownWidth: 640, shownHeight: 480, background: "rgb(0, 0, 0)" });
    });

    test("the first frame is the whole pool at the origin, one round spot", async () => {
      const frame = await shippedFrame(1);
      const spot = viewFlame(frame);
      assert.ok(spot.corePixels > 100, `a white core (${spot.corePixels})`);
      assert.ok(Math.abs(spot.coreX - 319.5) < 2 && Math.abs(spot.coreY - 239.5) < 2,
                `at the centre (${spot.coreX}, ${spot.coreY})`);
      const width = spot.right - spot.left + 1, height = spot.bottom - spot.top + 1;
      assert.ok(Math.abs(width - height) <= 2, `as wide as high: ${width} × ${height}`);
      const litCorners = [[spot.left, spot.top], [spot.right, spot.top], [spot.left, spot.bottom],
                          [spot.right, spot.bottom]].filter(([x, y]) => frame.lit(x, y));
      assert.deepEqual(litCorners, [], "round: the corners of its bounds are dark, as a square's are not");
    });

    // Every particle of the first frame is the same square, and 10,000 of
    // them turn any texel above black into white: what is lit is the bar.
    // Mirrored or upside down it would land in another quadrant; turned on its
    // side it would stand taller than wide.
    test("a texture with a bar in its top-left quadrant shows it there, upright and unmirrored", async () => {
      // bar.bmp: 16 × 16, the bar 5 × 3 texels at (2, 2) from the top left.
      const size = 16, bar = { left: 2, top: 2, width: 5, height: 3 };
      const page = await openPage(session.browser, await serve(barBitmap), { captureFrames: [1] });
      const lit = viewFlame(await frameOf(page, 1));
      await page.close();
      // The square is 240 × cot(10°) / 40 pixels wide, centred on (320, 240).
      const side = 240 / Math.tan(Math.PI / 18) / 40, texel = side / size;
      assert.ok(lit.litPixels > 40, "the bar shows");
      assert.ok(lit.right < 320 && lit.bottom < 240, `left of and above the centre: ${lit.right}, ${lit.bottom}`);
      const centreX = (lit.left + lit.right) / 2, centreY = (lit.top + lit.bottom) / 2;
      assert.ok(Math.abs(centreX - (320 - side / 2 + texel * (bar.left + bar.width / 2) - 0.5)) < 1.5, `x ${centreX}`);
      assert.ok(Math.abs(centreY - (240 - side / 2 + texel * (bar.top + bar.height / 2) - 0.5)) < 1.5, `y ${centreY}`);
      assert.ok(lit.right - lit.left > lit.bottom - lit.top + texel, "wider than high");
    });

    test("the textured flame stands over the emitter", async () => {
      const view = viewFlame(await shippedFrame(standingFrame));
      assert.ok(flameStands(view), `core ${view.corePixels} at ${view.coreX}, ${view.coreY}`);
      assert.ok(view.dimShare > softEdgeShare, `the particles' soft edges: ${view.dimShare}`);
    });

    test("a second load draws the same frame", async () => {
      const page = await openPage(session.browser, await serve(shippedTexture), { captureFrames: [standingFrame] });
      const again = await frameOf(page, standingFrame);
      await page.close();
      assert.equal(differingPixels(again, await shippedFrame(standingFrame)), 0);
    });

    test("the frame is the one emscripten's own GL emulation draws from the same sources", async t => {
      if (!reference) return t.skip("VELMORA_WEB_REFERENCE is not set");
      const page = await openPage(session.browser, await serve(shippedTexture, reference), { captureFrames: [earlyFrame] });
      // The emulation says what it is and what it leaves out, as errors on
      // the console from emscripten 3.1.69 on (Debian 13's): the reference's
      // own words, not the page's.
      page.expectConsoleErrors = [/^WARNING: using emscripten GL (emulation|immediate mode emulation)/,
                                  /^TODO: glShadeModel$/];
      const emulated = await frameOf(page, earlyFrame);
      await page.close();
      assert.equal(differingPixels(await shippedFrame(earlyFrame), emulated), 0,
                   "pixels that differ from the emulation's frame");
    });

    // A missing file is silent; a file that will not load shows the dialog,
    // and after it the program runs exactly as with no file at all. The
    // run without a texture, made once for the tests that compare with it.
    let untexturedRun = null;
    const untexturedPage = () => (untexturedRun ??= (async () => {
      const page = await openPage(session.browser, await serve(null), { captureFrames: [untexturedFrame] });
      const frame = await frameOf(page, untexturedFrame);
      const dialog = await dialogState(page);
      await page.close();
      return { frame, dialog };
    })());
    const untexturedFrameOf = async () => (await untexturedPage()).frame;
    test("without Data/Particle.bmp the flame runs untextured and nothing is shown", async () => {
      const { frame: untextured, dialog } = await untexturedPage();
      assert.equal(dialog.open, false);
      const view = viewFlame(untextured);
      assert.ok(view.corePixels > 500, "plain squares add up to a white core (not black ones)");
      assert.ok(differingPixels(untextured, await shippedFrame(untexturedFrame)) > 1000, "not the textured frame");
    });

    const emptyFileMessage = "Failed to open DIB file Data/Particle.bmp.\n";
    const refusals = [
      { file: "an empty file", bytes: Buffer.alloc(0), message: emptyFileMessage, dismiss: "Enter" },
      { file: "a file with a 124-byte header", bytes: headerOf124Bytes, message: "Unknown DIB file format.",
        dismiss: "Escape" },
      { file: "an empty file", bytes: Buffer.alloc(0), message: emptyFileMessage, dismiss: "OK" },
    ];
    for (const { file, bytes, message, dismiss } of refusals)
      test(`${file} brings up the Error dialog, held until ${dismiss}, then the untextured flame`, async () => {
        const page = await openPage(session.browser, await serve(bytes), { captureFrames: [untexturedFrame] });
        assert.deepEqual(await waitForDialog(page), { open: true, title: "Error", text: message });
        await afterTicks(page);
        assert.equal(await frameCount(page), 0, "no frame is drawn while the dialog is up");
        await dismissals[dismiss].close(page);
        const after = await frameOf(page, untexturedFrame);
        assert.equal((await dialogState(page)).open, false);
        await page.close();
        assert.equal(differingPixels(after, await untexturedFrameOf()), 0, "the frame of the run without a texture");
      });

    // Whatever the keys and the mouse did in the page, the focus never left
    // OK (not even for a moment: Chromium clears a selection when the focus
    // comes back), the mouse selected nothing of the text, as a desktop
    // message box's cannot be selected, and the keys still close the dialog.
    const focusWays = Object.entries(dismissals).filter(([name, way]) => way.first || name === "Space");
    for (const [way, { first, close }] of focusWays)
      test(`the Error dialog closes on ${way}, its focus on OK till then`, async () => {
        const page = await openPage(session.browser, await serve(Buffer.alloc(0)));
        await waitForDialog(page);
        await page.evaluate(() => {
          window.velmoraLeftOK = 0;
          document.getElementById("message-ok").addEventListener("blur", () => { window.velmoraLeftOK += 1; });
        });
        if (first) await first(page);
        assert.equal(await page.evaluate(() => getSelection().toString()), "", "nothing selected");
        assert.equal(await page.evaluate(() => window.velmoraLeftOK), 0, "times the focus left OK");
        assert.ok(await focusOnOK(page), "the focus is on OK");
        assert.equal((await dialogState(page)).open, true, "the dialog is still up");
        await close(page);
        await waitForFrames(page, 2);
        assert.equal((await dialogState(page)).open, false);
        await page.close();
      });

    // Modal: a file given while the dialog is up is refused; the program
    // that showed it goes on once it is closed.
    test("a texture dropped while the Error dialog is up starts nothing", async () => {
      const page = await openPage(session.browser, await serve(Buffer.alloc(0)), { captureFrames: [untexturedFrame] });
      await waitForDialog(page);
      assert.deepEqual(await dropFiles(page, [[barBitmap]]), [true], "the page took the drop");
      await afterTicks(page);
      assert.deepEqual(await programsInPage(page), { frames: 1, canvases: 0, started: 1, count: 0, stale: 0 });
      assert.deepEqual(await dialogState(page), { open: true, title: "Error", text: emptyFileMessage });
      await page.keyboard.press("Enter");
      const after = await frameOf(page, untexturedFrame);
      assert.equal((await programsInPage(page)).started, 1, "still the first program");
      await page.close();
      assert.equal(differingPixels(after, await untexturedFrameOf()), 0, "the frame of the run without a texture");
    });

    // The desktop program shows this message for a directory in the file's place.
    test("a folder dropped brings up the message the desktop shows for a directory", async () => {
      const page = await openPage(session.browser, await serve(shippedTexture));
      await waitForFrames(page, 2);
      await dropFolder(page);
      assert.deepEqual(await waitForDialog(page, 2), { open: true, title: "Error", text: emptyFileMessage });
      await page.keyboard.press("Enter");
      await waitForFrames(page, 5);
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    // The full view where the page may not have the browser's real full
    // screen (an embed without allow="fullscreen"): it fills the window.
    // (Real full screen takes the screen's size, which Firefox gives it.)
    // At 125 % and 150 % the window's CSS pixels are no whole number of the
    // screen's: the canvas has the nearest whole number, and the viewport
    // the GL layer sets covers exactly that (a canvas a pixel short would
    // be shown stretched by a fraction of a pixel, the flame blurred and
    // shifted).
    const fullWindows = [
      { screen: "a screen", deviceScaleFactor: 1, frame: standingFrame, size: [1280, 480] },
      { screen: "a HiDPI screen (pixel ratio 2)", deviceScaleFactor: 2, frame: earlyFrame, size: [1280, 480] },
      { screen: "a screen at 125 % (pixel ratio 1.25)", deviceScaleFactor: 1.25, frame: earlyFrame, size: [1282, 482] },
      { screen: "a screen at 150 % (pixel ratio 1.5)", deviceScaleFactor: 1.5, frame: earlyFrame, size: [1281, 481] },
    ];
    // The page is paused a few frames before the one read, taken to the full
    // view, and played on: each frame in the full view costs several in the
    // picture's own (the flame drawn over many more pixels).
    for (const { screen, deviceScaleFactor, frame, size: [width, height] } of fullWindows)
      test(`the full-screen view on ${screen} fills the window at its pixels and stretches the picture`, async () => {
        const viewport = { width, height, deviceScaleFactor };
        const pixels = [Math.round(width * deviceScaleFactor), Math.round(height * deviceScaleFactor)];
        const page = await openPage(session.browser, await serve(shippedTexture), { captureFrames: [frame], viewport,
                                                                            preparePage: noFullscreen,
                                                                            pauseAfterFrame: frame - 5 });
        await waitInPage(page, "the page paused", () => document.getElementById("pause-button").textContent === "Play",
                         null, { patience: frame + programPatience });
        await page.click("#full-screen-button");
        await waitInPage(page, "the canvas resized", () => {
          const canvas = window.velmoraProgramCanvas();
          return canvas.width !== 640 || canvas.height !== 480;
        }, null, { patience: reactionPatience });
        assert.ok((await frameCount(page)) < frame, `paused before frame ${frame}`);
        await page.evaluate(() => document.getElementById("pause-button").click());
        const wide = await frameOf(page, frame);
        const { viewportBox, reshapes, canvasPixels } = await page.evaluate(() => {
          const canvas = window.velmoraProgramCanvas(), gl = canvas.getContext("webgl2");
          return { viewportBox: [...gl.getParameter(gl.VIEWPORT)], reshapes: window.velmoraFrames.reshapes,
                   canvasPixels: [canvas.width, canvas.height] };
        });
        const { shownWidth, shownHeight } = await canvasState(page);
        await page.close();
        assert.deepEqual([shownWidth, shownHeight], [width, height], "the canvas covers the window");
        assert.deepEqual(canvasPixels, pixels, "a pixel of the canvas for each of the screen's, to the nearest");
        assert.deepEqual([wide.width, wide.height], pixels, "drawn at those pixels");
        assert.deepEqual(reshapes.at(-1).map(Math.round), [0, 0, width, height], "GLUT's window is the CSS size");
        assert.deepEqual(viewportBox, [0, 0, ...pixels], "the viewport covers the whole canvas");
        const narrow = viewFlame(await shippedFrame(frame)), stretched = viewFlame(wide);
        if (deviceScaleFactor === 1)
          assert.ok(flameStands(stretched, width),
                    `core ${stretched.corePixels} at ${stretched.coreX}, ${stretched.coreY}`);
        const wider = width / 640 * deviceScaleFactor, higher = height / 480 * deviceScaleFactor;
        const widthRatio = (stretched.right - stretched.left + 1) / (narrow.right - narrow.left + 1);
        const heightRatio = (stretched.bottom - stretched.top + 1) / (narrow.bottom - narrow.top + 1);
        assert.ok(Math.abs(widthRatio - wider) < 0.05 * wider, `${wider} times as wide (${widthRatio})`);
        assert.ok(Math.abs(heightRatio - higher) < 0.02 * higher, `${higher} times as high (${heightRatio})`);
      });

    test("in a window narrower than the canvas, all of the canvas can be seen", async () => {
      const page = await openPage(session.browser, await serve(shippedTexture), { captureFrames: [1],
                                                                          viewport: { width: 400, height: 600 } });
      const first = await frameOf(page, 1);
      const canvas = await canvasState(page);
      await page.close();
      assert.deepEqual([canvas.width, canvas.height, first.width, first.height], [640, 480, 640, 480],
                       "the canvas keeps its 640 × 480 pixels");
      assert.ok(canvas.left >= 0 && canvas.right <= canvas.pageWidth, `within the page: ${JSON.stringify(canvas)}`);
      assert.ok(Math.abs(canvas.shownWidth / canvas.shownHeight - 4 / 3) < 0.01, "its shape kept");
    });

    // The controls sit below the picture only where they end the page's
    // margin (6 px) above the window's bottom; in any window a little
    // higher or lower they are beside the picture, and never touch or cross
    // the window's edge. Heights one pixel apart, through those where the
    // controls move from beside the picture to below it.
    // (The flame is paused: the layout is the page's, and a window of each
    // height then costs no frame.)
    test("at every window height the controls stay the page's margin inside the window", async () => {
      const margin = 6, inside = 0.5; // Firefox lays out in fractions of a pixel
      const page = await openPage(session.browser, await serve(shippedTexture), { viewport: { width: 1280, height: 500 },
                                                                          pauseAfterFrame: 2 });
      await waitForFrames(page, 2);
      const outside = [];
      for (let height = 500; height <= 620; ++height) {
        await page.setViewport({ width: 1280, height });
        await waitInPage(page, `a window ${height} high`, height => innerHeight === height, height,
                         { patience: reactionPatience });
        const boxes = await page.evaluate(() => new Promise(resolve => requestAnimationFrame(() => resolve(
          [...document.querySelectorAll("#controls button")].filter(button => button.offsetParent).map(button => {
            const { left, top, right, bottom } = button.getBoundingClientRect();
            return { id: button.id, left, top, right, bottom };
          })))));
        const out = boxes.find(box => box.left < margin - inside || box.top < margin - inside ||
                                      box.right > 1280 - margin + inside || box.bottom > height - margin + inside);
        if (out) outside.push(`${out.id} in a window ${height} high: ${out.left}-${out.right} × ${out.top}-${out.bottom}`);
      }
      await page.close();
      assert.deepEqual(outside, [], "controls nearer the window's edge than the margin");
    });

    // On a phone the browser's bars come and go, and the picture is sized by
    // the viewport they leave (dvh, dvw), not by the largest one (vh, vw),
    // which runs under them. Headless Chromium and Firefox have no such bars
    // (nor can they emulate them: Chromium's mobile emulation has no
    // browser controls, and Firefox's toolbar height is Android's), so in
    // them the two are the same length and no layout tells them apart; the
    // sizes the browser takes from the style sheet do, in the picture's own
    // view and in full screen.
    test("the picture is sized by the viewport the browser's bars leave, where the browser knows it", async () => {
      const page = await openPage(session.browser, await serve(shippedTexture));
      const { dynamic, sizes } = await page.evaluate(() => {
        const sizes = {};
        const read = (rules, apply) => {
          for (const rule of rules) {
            if (rule instanceof CSSSupportsRule) read(rule.cssRules, apply && CSS.supports(rule.conditionText));
            else if (rule instanceof CSSMediaRule) read(rule.cssRules, apply && matchMedia(rule.conditionText).matches);
            else if (apply && /(^|\s)#screen$/.test(rule.selectorText ?? ""))
              for (const property of ["width", "height"])
                if (rule.style.getPropertyValue(property)) sizes[`${rule.selectorText} ${property}`] =
                  rule.style.getPropertyValue(property);
          }
        };
        for (const sheet of document.styleSheets) read(sheet.cssRules, true);
        return { dynamic: CSS.supports("height: 100dvh"), sizes };
      });
      await page.close();
      assert.ok(dynamic, "the browser knows the dynamic viewport");
      assert.deepEqual(Object.keys(sizes).sort(), ["#screen height", "#screen width", "body.full-screen #screen height",
                                                   "body.full-screen #screen width"]);
      const largest = Object.entries(sizes).filter(([, size]) => /\d(vh|vw)\b/.test(size));
      assert.deepEqual(largest, [], "sizes by the largest viewport, the bars' place included");
    });

    // The reader's own message proves the file went through it.
    const ownFiles = {
      "the file picker": (page, bytes) => page.$("#texture-file").then(input => input.uploadFile(session.pickedFile(bytes))),
      "a drop on the page": (page, bytes) => dropFiles(page, [[bytes]]),
      "a drop on the picture": (page, bytes) => dropFiles(page, [[bytes]], true),
    };
    // A file dragged from the desktop through the browser's own input, as a
    // user drags one: the browser drops it only where the page took the
    // drag over (Chromium's DevTools protocol can drag files; Firefox's
    // cannot).
    if (browserName === "chromium")
      ownFiles["a real drag from the desktop onto the picture"] = async (page, bytes) => {
        const { x, y } = await page.evaluate(() => {
          const box = document.getElementById("screen").getBoundingClientRect();
          return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
        });
        const data = { items: [], files: [session.pickedFile(bytes)], dragOperationsMask: 1 };
        const input = await page.createCDPSession();
        for (const type of ["dragEnter", "dragOver", "drop"]) await input.send("Input.dispatchDragEvent", { type, x, y, data });
      };
    for (const [way, give] of Object.entries(ownFiles))
      test(`a texture given through ${way} starts the program again with it`, async () => {
        const page = await openPage(session.browser, await serve(shippedTexture));
        await waitForFrames(page, 2);
        await give(page, headerOf124Bytes);
        assert.deepEqual(await waitForDialog(page, 2),
                         { open: true, title: "Error", text: "Unknown DIB file format." });
        await afterTicks(page);
        assert.deepEqual(await programsInPage(page), { frames: 1, canvases: 0, started: 2, count: 0, stale: 0 },
                         "the old program is gone, the new one waits for the dialog");
        await page.keyboard.press("Enter");
        await waitForFrames(page, 5);
        assert.deepEqual(page.problems, []);
        await page.close();
      });

    // The picker tells the page of a file only when it changes: the page
    // forgets each file it took, so the same one again is a new pick.
    test("the same file picked twice in a row starts the program twice", async () => {
      const page = await openPage(session.browser, await serve(shippedTexture));
      await waitForFrames(page, 2);
      const file = session.pickedFile(barBitmap);
      const input = await page.$("#texture-file");
      for (const program of [2, 3]) {
        await input.uploadFile(file);
        assert.equal(await programComesTo(page, program), "frame", `pick ${program - 1} starts program ${program}`);
      }
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    // The full view filling the window (as where real full screen is not
    // allowed) follows the window, and a program started in it starts in it.
    test("the full-screen view follows a resized window, and a texture dropped in it keeps its size", async () => {
      const page = await openPage(session.browser, await serve(shippedTexture), { preparePage: noFullscreen,
                                                                          viewport: { width: 1280, height: 480 } });
      await waitForFrames(page, 2);
      await page.click("#full-screen-button");
      const sized = size => waitInPage(page, `a canvas of ${size}`, size => {
        const canvas = window.velmoraProgramCanvas();
        const box = canvas.getBoundingClientRect();
        const reshaped = window.velmoraFrames.reshapes.at(-1);
        return [canvas.width, canvas.height, box.width, box.height, ...(reshaped ?? [])].join(" ") ===
               [...size, ...size, 0, 0, ...size].join(" ");
      }, size, { patience: programPatience });
      await sized([1280, 480]);
      await page.setViewport({ width: 1000, height: 600 });
      await sized([1000, 600]);
      await dropFiles(page, [[barBitmap]]);
      assert.equal(await programComesTo(page, 2), "frame");
      await waitForFrames(page, 3);
      await sized([1000, 600]);
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    // Each restart waits for the new program's frames, as a user waits for
    // the flame; more of them than a browser keeps WebGL contexts alive.
    test("restart after restart leaves one program, every older one gone with its WebGL context", async () => {
      const restarts = 18;
      const page = await openPage(session.browser, await serve(shippedTexture), { prepareProgram: keepContexts });
      await waitForFrames(page, 3);
      for (let restart = 1; restart <= restarts; ++restart) {
        await dropFiles(page, [[shippedTexture]]);
        assert.equal(await programComesTo(page, restart + 1), "frame");
        await waitForFrames(page, 3);
      }
      const programs = await programsInPage(page);
      const contexts = await page.evaluate(() => window.velmoraContexts.map(context => context.isContextLost()));
      const warnings = page.messages.filter(text => contextWarning.test(text));
      await page.close();
      const { frames, canvases, started, stale } = programs;
      assert.deepEqual({ frames, canvases, started, stale },
                       { frames: 1, canvases: 0, started: restarts + 1, stale: 0 });
      assert.deepEqual(contexts, [...Array(restarts).fill(true), false], "lost: every context but the last one's");
      assert.deepEqual(warnings, []);
    });

    // However quickly files come, one program runs: the last one asked for
    // (bar.bmp shows in the first frame's top-left quadrant), and none of
    // the files before it shows its message.
    // Each drop one task after the other, on a slow server, comes while the
    // program before it is still loading its script.
    const overlaps = [
      { what: "two drops in a row", drops: [[headerOf124Bytes], [barBitmap]] },
      { what: "three drops in a row", drops: [[headerOf124Bytes], [shippedTexture], [barBitmap]] },
      { what: "a drop of three files (the first is taken)", drops: [[barBitmap, headerOf124Bytes, shippedTexture]] },
      { what: "three drops one after the other while each script loads",
        drops: [[shippedTexture], [shippedTexture], [barBitmap]], apart: true, latencyMs: 150 },
    ];
    for (const { what, drops, apart, latencyMs = 0 } of overlaps)
      test(`${what} leave one program, the last one asked for, and no error`, async () => {
        const page = await openPage(session.browser, await serve(shippedTexture, builtSite, { latencyMs }),
                                    { captureFrames: [1] });
        await waitForFrames(page, 2);
        if (apart) for (const drop of drops) await dropFiles(page, [drop]);
        else await dropFiles(page, drops);
        // Programs made and ended within one task are never seen running:
        // the next one seen is the last.
        assert.equal(await programComesTo(page, 2), "frame");
        const lit = viewFlame(await frameOf(page, 1));
        await waitForFrames(page, 30); // the programs before it had time to go on, had they not stopped
        const { frames, canvases, stale } = await programsInPage(page);
        await page.close();
        assert.deepEqual({ frames, canvases, stale }, { frames: 1, canvases: 0, stale: 0 });
        assert.ok(lit.litPixels > 40 && lit.right < 320 && lit.bottom < 240, "the bar's frame");
        assert.deepEqual(page.problems, [], "no uncaught error");
      });

    // A program replaced while its instance of the module is being made:
    // the file is dropped as the first program asks for its instance (the
    // test's stand-in for a visitor quick enough), which Chromium goes on
    // making in the removed frame (Firefox gives it up). The old program
    // never takes it, so nothing of its start-up runs there, and the
    // texture it was given (one that brings up the Error dialog) is never
    // read. A program takes an instance as emscripten does, reading its
    // exports.
    const restartWhileInstantiating = target => {
      const frame = target.frameElement, taken = (window.velmoraInstancesTaken ??= []);
      const first = taken.length === 0 && !window.velmoraDropped;
      const instantiate = target.WebAssembly.instantiate;
      target.WebAssembly.instantiate = function (...args) {
        const instantiating = instantiate.apply(this, args);
        if (first) {
          window.velmoraDropped = true;
          const bytes = Uint8Array.from(atob(window.velmoraToDrop), letter => letter.charCodeAt(0));
          const transfer = new DataTransfer();
          transfer.items.add(new File([bytes], "bar.bmp", { type: "image/bmp" }));
          document.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
        }
        return instantiating.then(made => {
          const instance = made instanceof target.WebAssembly.Instance ? made : made.instance;
          const { exports } = instance;
          Object.defineProperty(instance, "exports", { get: () => {
            taken.push(frame.isConnected ? "a program in the page" : "a program whose frame is gone");
            return exports;
          } });
          return made;
        });
      };
    };
    test("a program replaced while it instantiates takes none of it, and its texture raises no Error dialog",
         async () => {
      const page = await openPage(session.browser, await serve(headerOf124Bytes), {
        captureFrames: [1], prepareProgram: restartWhileInstantiating,
        preparePage: bar => { window.velmoraToDrop = bar; }, preparePageArgument: barBitmap.toString("base64") });
      assert.equal(await programComesTo(page, 2), "frame");
      const lit = viewFlame(await frameOf(page, 1));
      await afterTicks(page);
      const taken = await page.evaluate(() => window.velmoraInstancesTaken);
      const { open } = await dialogState(page);
      await page.close();
      assert.deepEqual(taken, ["a program in the page"], "the instances taken");
      assert.equal(open, false, "no Error dialog");
      assert.ok(lit.litPixels > 40 && lit.right < 320 && lit.bottom < 240, "the bar's frame");
    });

    // --- The downloads --------------------------------------------------------

    // Try again reads the texture as the host has it now, though the host
    // lets browsers keep it: a texture replaced on the host since the page
    // opened (by the bar) shows.
    test("after Try again, a texture replaced on a host that lets browsers keep it is the new one", async () => {
      const module = servedName("velmora.wasm");
      const server = await session.serve(shippedTexture, { cacheControl: () => "max-age=600",
                                                           faults: { [module]: { cutAfter: 2000, times: 1 } } });
      const page = await openPage(session.browser, server.url, { captureFrames: [1] });
      assert.equal(await wordsOrFrame(page), "words");
      assert.match((await pageProblem(page)).text, /^velmora\.wasm could not be loaded/);
      await waitInPage(page, "the texture", () => performance.getEntriesByName(
        new URL("Data/Particle.bmp", location.href).href).some(entry => entry.responseEnd > 0), null,
                       { progress: () => window.velmoraFrames.ticks });
      fs.writeFileSync(path.join(server.root, "Data", "Particle.bmp"), barBitmap);
      const seen = await page.evaluate(() => window.velmoraFrames.programs);
      await page.click("#page-problem button");
      assert.equal(await programComesTo(page, seen + 1), "frame");
      const lit = viewFlame(await frameOf(page, 1));
      await page.close();
      assert.ok(lit.litPixels > 40 && lit.right < 320 && lit.bottom < 240,
                `the bar's frame, not the old texture's (lit ${lit.left}-${lit.right}, ${lit.top}-${lit.bottom})`);
    });

    // The page keeps its copy of velmora.wasm for the service worker, which
    // need not fetch it again: from a host that forbids keeping anything,
    // where the browser's own cache gives nothing, it still comes once.
    test("on a first visit to a host that forbids caching, velmora.wasm is downloaded once", async () => {
      const server = await session.serve(shippedTexture, { cacheControl: () => "no-store" });
      const page = await openPage(session.browser, server.url);
      await waitForFrames(page, 2);
      await offlineReady(page);
      await page.close();
      const module = servedName("velmora.wasm");
      assert.equal(server.answered(module), 1, JSON.stringify(server.requests.filter(logged => logged.name === module)));
    });

    // A texture sent without its size (a host that compresses as it sends)
    // counts what came of it, so the words end with all of it of all of it.
    test("a texture sent without a Content-Length is counted as it comes: the progress ends at its total", async () => {
      const server = await session.serve(shippedTexture, { faults: { "Data/Particle.bmp": { unsized: true } } });
      const page = await openPage(session.browser, server.url);
      await waitForFrames(page, 2);
      const words = await page.evaluate(() => document.getElementById("loading-words").textContent);
      await page.close();
      const count = /^Loading Velmora… (\d+) of (\d+) kB$/.exec(words);
      assert.ok(count, `the progress in kilobytes: ${words}`);
      assert.equal(Number(count[1]), Number(count[2]), words);
    });

    // In place of the canvas, what the page needs or what went wrong.
    const cannotRun = [
      { what: "without WebGL 2", says: /needs WebGL 2.*only WebGL 1/s,
        preparePage: () => {
          const getContext = HTMLCanvasElement.prototype.getContext;
          HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
            return kind === "webgl2" ? null : getContext.call(this, kind, ...rest);
          };
        } },
      { what: "without WebGL", says: /needs WebGL 2.*no WebGL/s,
        preparePage: () => {
          const getContext = HTMLCanvasElement.prototype.getContext;
          HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
            return kind.includes("webgl") ? null : getContext.call(this, kind, ...rest);
          };
        } },
      { what: "when start-up throws", says: /stopped with an error:\nno context today/,
        prepareProgram: target => {
          target.HTMLCanvasElement.prototype.getContext = () => { throw new Error("no context today"); };
        } },
    ];
    for (const { what, says, preparePage, prepareProgram } of cannotRun)
      test(`${what} the page says so in place of the canvas`, async () => {
        const page = await openPage(session.browser, await serve(shippedTexture), { preparePage, prepareProgram });
        assert.equal(await wordsOrFrame(page), "words");
        const shown = await pageProblem(page);
        const programs = await programsInPage(page);
        await page.close();
        assert.match(shown.text, says);
        assert.deepEqual([shown.width, shown.height], [640, 480], "where the canvas would be");
        assert.deepEqual({ frames: programs.frames, canvases: programs.canvases, count: programs.count },
                         { frames: 0, canvases: 0, count: 0 });
      });

    test("opened from the disk, the page says it must be served, and how", async () => {
      const site = makeSite(testFolder("file-", session.folder), builtSite, shippedTexture);
      const page = await openPage(session.browser, pathToFileURL(path.join(site, "index.html")).href);
      page.expectConsoleErrors = [refusedWithoutOrigin];
      assert.equal(await wordsOrFrame(page), "words");
      const shown = await pageProblem(page);
      const controls = await page.evaluate(() => [...document.querySelectorAll("#controls button")]
        .filter(button => button.offsetParent).map(button => button.textContent));
      await page.close();
      assert.match(shown.text, /must be served/);
      assert.match(shown.text, /python3 -m http\.server 8000/);
      assert.deepEqual(controls, [], "no control that cannot work from the disk");
    });

    // Held still on the frame a plain run draws at frame 400 (the program
    // draws the same frames, only later), with the control to set it going;
    // while the fire builds up, out of sight, there is nothing to pause.
    // The browser's own emulation of the media feature where it has one
    // (Chromium's); in Firefox the page's matchMedia answers for it.
    const reducedMotion = browserName === "chromium"
      ? { mediaFeatures: [{ name: "prefers-reduced-motion", value: "reduce" }] }
      : { preparePage: () => {
        const matchMedia = window.matchMedia.bind(window);
        window.matchMedia = query => (/prefers-reduced-motion:\s*reduce/.test(query) ? { matches: true, media: query }
                                                                                     : matchMedia(query));
      } };
    test("with reduced motion asked for, the flame is held still once it has built up, and Play sets it going",
         async () => {
      const page = await openPage(session.browser, await serve(shippedTexture),
                                  { captureFrames: [standingFrame, standingFrame + 1], ...reducedMotion });
      await waitForFrames(page, 2);
      const buildingUp = await page.evaluate(() => ({ buildingUp: window.velmoraFrames.count < 400,
                                                      pause: document.getElementById("pause-button").disabled }));
      assert.deepEqual(buildingUp, { buildingUp: true, pause: true }, "no Pause while the fire builds up");
      await waitInPage(page, "the flame held", () => {
        const button = document.getElementById("pause-button");
        return !button.disabled && button.textContent === "Play";
      }, null, { patience: standingFrame + programPatience });
      await afterTicks(page);
      const held = await page.evaluate(() => ({
        count: window.velmoraFrames.count,
        loading: getComputedStyle(document.getElementById("loading")).display,
        picture: getComputedStyle(document.getElementById("program")).opacity,
      }));
      const still = await frameOf(page, standingFrame);
      await page.click("#pause-button");
      await frameOf(page, standingFrame + 1);
      await page.close();
      assert.deepEqual(held, { count: standingFrame, loading: "none", picture: "1" });
      assert.equal(differingPixels(still, await shippedFrame(standingFrame)), 0, "the plain run's frame 400");
    });

    // The program's own script on a page of its own, with no dialog to show
    // its message in: the Error window's text goes to standard error, the
    // browser's console, and the program goes on.
    test("on a page without the dialog, the Error window's text goes to the console", async () => {
      const files = {
        "bare.html": "<!doctype html><title>bare</title><canvas id=\"canvas\" width=\"640\" height=\"480\"></canvas>" +
                     `<script src="${servedName("velmora.js")}"></script><script src="bare.js"></script>`,
        "bare.js": "createVelmora({ canvas: document.getElementById('canvas'), preRun: [module => {" +
                   " module.FS.mkdir('/Data'); module.FS.writeFile('/Data/Particle.bmp', new Uint8Array(0)); }] });",
      };
      const url = new URL("bare.html", await serve(null, builtSite, { files })).href;
      const page = await openPage(session.browser, url);
      page.expectConsoleErrors = [/Failed to open DIB file/];
      await waitForFrames(page, 5);
      const dialogs = await page.evaluate(() => document.querySelectorAll("dialog").length);
      await page.close();
      assert.equal(dialogs, 0);
      assert.ok(page.messages.some(text => text.includes("Failed to open DIB file Data/Particle.bmp.")),
                `the message is on the console: ${JSON.stringify(page.messages)}`);
      assert.deepEqual(page.problems, []);
    });
  });
}
