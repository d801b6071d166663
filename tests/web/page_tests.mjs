// The web page in one browser: the window, the textured flame, the same
// frames on every load and as emscripten's own GL emulation draws them, the
// Error dialog and what follows it, the full-window view, and a texture of
// the user's own through the file picker and a drop.
//
// VELMORA_WEB_SITE names the page's folder (tools/build-web.sh makes it),
// VELMORA_WEB_REFERENCE the same sources built on emscripten's GL emulation.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";

import {
  differingPixels, flameStands, frameCount, frameOf, launchBrowser, makeSite, openPage, removeTestFolder,
  softEdgeShare, startDisplay, startServer, testBitmap, testFolder, viewFlame,
} from "../kit/harness.mjs";

const site = process.env.VELMORA_WEB_SITE;
const reference = process.env.VELMORA_WEB_REFERENCE;
const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const shippedTexture = fs.readFileSync(path.join(sourceDir, "Data/Particle.bmp"));
const headerOf124Bytes = testBitmap("header-of-124-bytes.bmp");

// By frame 400 the first generation has burnt out and the flame stands over
// the emitter; frame 30 is early enough for the slow emulation.
const standingFrame = 400;
const earlyFrame = 30;
const untexturedFrame = 60;

const dialogState = page => page.evaluate(() => {
  const dialog = document.getElementById("message-window");
  return { open: dialog.open, title: document.getElementById("message-title").textContent,
           text: document.getElementById("message-text").textContent };
});

async function waitForDialog(page) {
  await page.waitForSelector("#message-window[open]", { timeout: 120000 });
  return dialogState(page);
}

const dismissals = {
  Enter: page => page.keyboard.press("Enter"),
  Escape: page => page.keyboard.press("Escape"),
  OK: page => page.click("#message-ok"),
};

export function pageTests(browserName) {
  describe(`the page in ${browserName}`, () => {
    let display, browser, folder, shipped;
    const servers = [];

    // The page as built, with `texture` as Data/Particle.bmp (null: none).
    async function serve(texture, built = site) {
      const server = await startServer(makeSite(testFolder("site-", folder), built, texture));
      servers.push(server);
      return server.url;
    }

    before(async () => {
      assert.ok(site && fs.existsSync(path.join(site, "index.html")), "VELMORA_WEB_SITE must name the built page");
      folder = testFolder(`velmora-web-${browserName}-`);
      if (browserName === "firefox") display = await startDisplay();
      browser = await launchBrowser(browserName, { display: display?.display, home: folder });
      const page = await openPage(browser, await serve(shippedTexture),
                                  { captureFrames: [1, earlyFrame, untexturedFrame, standingFrame] });
      shipped = { page, frames: {} };
      for (const n of [1, earlyFrame, untexturedFrame, standingFrame]) shipped.frames[n] = await frameOf(page, n);
      assert.deepEqual(page.problems, []);
    });

    after(async () => {
      await browser?.close();
      for (const server of servers) server.close();
      display?.stop();
      if (folder) removeTestFolder(folder);
    });

    test("the page is titled Velmora, with a 640 × 480 canvas on black", async () => {
      const page = shipped.page;
      assert.equal(await page.title(), "Velmora");
      const canvas = await page.evaluate(() => {
        const element = document.getElementById("canvas");
        const box = element.getBoundingClientRect();
        return { width: element.width, height: element.height, shownWidth: box.width, shownHeight: box.height,
                 background: getComputedStyle(document.body).backgroundColor };
      });
      assert.deepEqual(canvas, { width: 640, height: 480, shownWidth: 640, shownHeight: 480,
                                 background: "rgb(0, 0, 0)" });
    });

    test("the first frame is the whole pool at the origin, one round spot", () => {
      const spot = viewFlame(shipped.frames[1]);
      assert.ok(spot.corePixels > 100, `a white core (${spot.corePixels})`);
      assert.ok(Math.abs(spot.coreX - 319.5) < 2 && Math.abs(spot.coreY - 239.5) < 2,
                `at the centre (${spot.coreX}, ${spot.coreY})`);
      const width = spot.right - spot.left + 1, height = spot.bottom - spot.top + 1;
      assert.ok(Math.abs(width - height) <= 2, `as wide as high: ${width} × ${height}`);
      const frame = shipped.frames[1];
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
      const page = await openPage(browser, await serve(testBitmap("bar.bmp")), { captureFrames: [1] });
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

    test("the textured flame stands over the emitter", () => {
      const view = viewFlame(shipped.frames[standingFrame]);
      assert.ok(flameStands(view), `core ${view.corePixels} at ${view.coreX}, ${view.coreY}`);
      assert.ok(view.dimShare > softEdgeShare, `the particles' soft edges: ${view.dimShare}`);
    });

    test("a second load draws the same frame", async () => {
      const page = await openPage(browser, await serve(shippedTexture), { captureFrames: [standingFrame] });
      const again = await frameOf(page, standingFrame);
      await page.close();
      assert.equal(differingPixels(again, shipped.frames[standingFrame]), 0);
    });

    test("the frame is the one emscripten's own GL emulation draws from the same sources", async t => {
      if (!reference) return t.skip("VELMORA_WEB_REFERENCE is not set");
      const page = await openPage(browser, await serve(shippedTexture, reference), { captureFrames: [earlyFrame] });
      const emulated = await frameOf(page, earlyFrame);
      await page.close();
      assert.equal(differingPixels(shipped.frames[earlyFrame], emulated), 0,
                   "pixels that differ from the emulation's frame");
    });

    // A missing file is silent; a file that will not load shows the dialog,
    // and after it the program runs exactly as with no file at all.
    let untextured;
    test("without Data/Particle.bmp the flame runs untextured and nothing is shown", async () => {
      const page = await openPage(browser, await serve(null), { captureFrames: [untexturedFrame] });
      untextured = await frameOf(page, untexturedFrame);
      assert.equal((await dialogState(page)).open, false);
      await page.close();
      const view = viewFlame(untextured);
      assert.ok(view.corePixels > 500, "plain squares add up to a white core (not black ones)");
      assert.ok(differingPixels(untextured, shipped.frames[untexturedFrame]) > 1000, "not the textured frame");
    });

    const refusals = [
      { file: "an empty file", bytes: Buffer.alloc(0), message: "Failed to open DIB file Data/Particle.bmp.\n",
        dismiss: "Enter" },
      { file: "a file with a 124-byte header", bytes: headerOf124Bytes,
        message: "Unknown DIB file format.", dismiss: "Escape" },
      { file: "an empty file", bytes: Buffer.alloc(0), message: "Failed to open DIB file Data/Particle.bmp.\n",
        dismiss: "OK" },
    ];
    for (const { file, bytes, message, dismiss } of refusals)
      test(`${file} brings up the Error dialog, held until ${dismiss}, then the untextured flame`, async () => {
        assert.ok(untextured, "needs the untextured frame");
        const page = await openPage(browser, await serve(bytes), { captureFrames: [untexturedFrame] });
        assert.deepEqual(await waitForDialog(page), { open: true, title: "Error", text: message });
        await new Promise(resolve => setTimeout(resolve, 1000));
        assert.equal(await frameCount(page), 0, "no frame is drawn while the dialog is up");
        await dismissals[dismiss](page);
        const after = await frameOf(page, untexturedFrame);
        assert.equal((await dialogState(page)).open, false);
        await page.close();
        assert.equal(differingPixels(after, untextured), 0, "the frame of the run without a texture");
      });

    test("the full-window view resizes the canvas and stretches the picture", async () => {
      const viewport = { width: 1280, height: 480 };
      const page = await openPage(browser, await serve(shippedTexture), { captureFrames: [standingFrame], viewport });
      await page.click("#full-window");
      const wide = await frameOf(page, standingFrame);
      const viewportBox = await page.evaluate(() => {
        const canvas = document.getElementById("canvas");
        const gl = canvas.getContext("webgl2");
        return [...gl.getParameter(gl.VIEWPORT)];
      });
      await page.close();
      assert.deepEqual([wide.width, wide.height], [1280, 480]);
      assert.deepEqual(viewportBox, [0, 0, 1280, 480], "onReshape set the viewport to the whole canvas");
      const narrow = viewFlame(shipped.frames[standingFrame]), stretched = viewFlame(wide);
      assert.ok(flameStands(stretched, 1280), `core ${stretched.corePixels} at ${stretched.coreX}, ${stretched.coreY}`);
      const widthRatio = (stretched.right - stretched.left + 1) / (narrow.right - narrow.left + 1);
      assert.ok(Math.abs(widthRatio - 2) < 0.1, `twice as wide (${widthRatio})`);
      assert.ok(Math.abs(stretched.bottom - stretched.top - (narrow.bottom - narrow.top)) <= 2, "as high");
    });

    // The reader's own message proves the file went through it.
    const ownFiles = {
      "the file picker": (page, bytes) => page.$("#texture-file").then(async input => {
        const file = path.join(testFolder("picked-", folder), "spark.bmp");
        fs.writeFileSync(file, bytes);
        await input.uploadFile(file);
      }),
      "a drop on the page": (page, bytes) => page.evaluate(base64 => {
        const data = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([data], "spark.bmp", { type: "image/bmp" }));
        document.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }, bytes.toString("base64")),
    };
    for (const [way, give] of Object.entries(ownFiles))
      test(`a texture given through ${way} starts the program again with it`, async () => {
        const page = await openPage(browser, await serve(shippedTexture), { captureFrames: [2] });
        await frameOf(page, 2);
        await give(page, headerOf124Bytes);
        assert.deepEqual(await waitForDialog(page), { open: true, title: "Error", text: "Unknown DIB file format." });
        const frozen = await frameCount(page);
        await new Promise(resolve => setTimeout(resolve, 500));
        assert.equal(await frameCount(page), frozen, "the old program stopped, the new one waits for the dialog");
        await page.keyboard.press("Enter");
        await page.waitForFunction(n => window.velmoraFrames.count > n + 5, { timeout: 60000 }, frozen);
        assert.deepEqual(page.problems, []);
        await page.close();
      });
  });
}
