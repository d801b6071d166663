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

import { openPage } from "../kit/in_page_probe.mjs";
import {
  pageStallSeconds, pastStallBoundPatience, reactionPatience as patience, waitStallMs,
} from "../kit/patience.mjs";
import { viewFlame } from "../kit/picture_checks.mjs";
import { afterTicks, frameOf, waitForFrames, waitInPage } from "../kit/waits.mjs";
import {
  barBitmap, browserSession, dropFiles, keepContexts, offlineReady, pageProblem, programComesTo, servedName,
  shippedTexture, waitForDialog, wordsOrFrame,
} from "../kit/page_probes.mjs";

// Where the controls and the picture are, and whether anything scrolls.
const layoutOf = target => target.evaluate(() => {
  const box = element => {
    const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
    return { left, top, right, bottom, width, height };
  };
  const controls = [...document.querySelectorAll("#controls button")].map(button => {
    const at = box(button);
    const found = document.elementFromPoint((at.left + at.right) / 2, (at.top + at.bottom) / 2);
    return { id: button.id, ...at, onTop: found === button || button.contains(found) };
  });
  return { width: innerWidth, height: innerHeight, picture: box(document.getElementById("program")), controls,
           scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight };
});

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
  const record = () => {
    const words = document.getElementById("loading-words");
    const loading = document.getElementById("loading");
    const text = loading && !loading.hidden && loading.isConnected ? words.textContent : "(none)";
    if (window.velmoraLoading.at(-1) !== text) window.velmoraLoading.push(text);
  };
  document.addEventListener("DOMContentLoaded", () => {
    const loading = document.getElementById("loading");
    const box = loading?.getBoundingClientRect();
    window.velmoraLoadingShown = Boolean(box && box.width > 0 && getComputedStyle(loading).display === "flex");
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
    test("the keyboard alone reaches both controls, with a focus ring, and opens the file picker", async () => {
      const page = await openPage(session.browser, (await serve()).url, { preparePage: countPickers });
      await waitForFrames(page, 2);
      const stops = [];
      for (let i = 0; i < 2; ++i) {
        await page.keyboard.press("Tab");
        stops.push(await page.evaluate(() => {
          const focused = document.activeElement;
          const style = getComputedStyle(focused);
          return { id: focused.id || focused.tagName, ring: `${style.outlineStyle} ${style.outlineWidth}` };
        }));
      }
      assert.deepEqual(stops, [{ id: "texture-button", ring: "solid 2px" }, { id: "full-screen-button", ring: "solid 2px" }]);
      const frameFocusable = await page.evaluate(() => document.getElementById("program").tabIndex);
      assert.equal(frameFocusable, -1, "the program's frame is no tab stop");
      const file = session.pickedFile(barBitmap);
      await page.keyboard.down("Shift");
      await page.keyboard.press("Tab");
      await page.keyboard.up("Shift");
      const input = await page.$("#texture-file");
      for (const [program, key] of [[2, "Enter"], [3, " "]]) {
        await page.keyboard.press(key);
        await waitInPage(page, `the picker on ${key}`, n => window.velmoraPickers === n, program - 1, { patience });
        await input.uploadFile(file);
        assert.equal(await programComesTo(page, program), "frame", `the file picked after ${key}`);
        await page.focus("#texture-button");
      }
      assert.deepEqual(page.problems, []);
      await page.close();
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

    const phone = chromium ? { isMobile: true, hasTouch: true, deviceScaleFactor: 3 } : { deviceScaleFactor: 3 };
    const windows = [
      { where: "a desktop window", viewport: { width: 1280, height: 800 } },
      { where: "a portal's 640 × 480 frame of another origin", embed: { width: 640, height: 480 } },
      { where: "a phone held sideways", viewport: { width: 844, height: 390, ...phone } },
      { where: "a phone held upright", viewport: { width: 390, height: 844, ...phone } },
      { where: "a narrow window", viewport: { width: 400, height: 600 } },
    ];
    for (const { where, viewport, embed } of windows)
      test(`in ${where} the whole picture shows, 4 : 3, the controls on it, and nothing scrolls`, async () => {
        const server = await serve();
        let page, target;
        if (embed) {
          const hosting = await host({ "index.html": hostPage(server.url, embed) });
          page = await openPage(session.browser, hosting.url, { viewport: { width: 800, height: 600 } });
          target = await embedded(page, server.url);
        } else {
          page = await openPage(session.browser, server.url, { viewport });
          target = page;
        }
        await waitForFrames(target, 2);
        const { width, height, picture, controls, scrollWidth, scrollHeight } = await layoutOf(target);
        await page.close();
        const side = Math.min(640, width, height * 4 / 3);
        assert.ok(Math.abs(picture.width - side) < 1 && Math.abs(picture.height - side * 3 / 4) < 1,
                  `as large as fits: ${picture.width} × ${picture.height} in ${width} × ${height}`);
        assert.ok(picture.left >= 0 && picture.top >= 0 && picture.right <= width && picture.bottom <= height,
                  `all of it within the window: ${JSON.stringify(picture)}`);
        for (const control of controls) {
          assert.ok(control.left >= picture.left && control.right <= picture.right && control.top >= picture.top &&
                    control.bottom <= picture.bottom, `${control.id} on the picture: ${JSON.stringify(control)}`);
          assert.ok(control.onTop, `${control.id} can be reached`);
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
      const server = await serve();
      const hosting = await host({ "index.html": hostPage(server.url, { width: 900, height: 500, allow: null }) });
      const page = await openPage(session.browser, hosting.url, { viewport: { width: 1000, height: 600 } });
      const frame = await embedded(page, server.url);
      await waitForFrames(frame, 2);
      await frame.click("#full-screen-button");
      const size = () => {
        const canvas = window.velmoraProgramCanvas();
        return `${canvas.width} × ${canvas.height}, ${document.fullscreenEnabled ? "" : "no "}full screen allowed`;
      };
      await waitInPage(frame, "the filled frame", () => window.velmoraProgramCanvas().width === 900, null,
                       { patience });
      assert.equal(await frame.evaluate(size), "900 × 500, no full screen allowed");
      await page.keyboard.press("Escape");
      await waitInPage(frame, "the 640 × 480 view", () => window.velmoraProgramCanvas().width === 640, null,
                       { patience });
      assert.equal(await frame.evaluate(size), "640 × 480, no full screen allowed");
      await page.close();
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
      test(`${file} that stops coming is named, and Try again starts the program`, async () => {
        const server = await serve(shippedTexture, { faults: { [servedName(file)]: { stallAfter: 64, times: 1 } } });
        const page = await openPage(session.browser, server.url);
        assert.equal(await wordsOrFrame(page), "words");
        const { text } = await pageProblem(page);
        assert.equal(text, `${file} stopped loading: nothing of it came for ${pageStallSeconds} s.Try again`);
        // (A program whose frame never loaded was never seen.)
        const seen = await page.evaluate(() => window.velmoraFrames.programs);
        await page.click("#page-problem button");
        assert.equal(await programComesTo(page, seen + 1), "frame");
        assert.deepEqual(page.problems, []);
        await page.close();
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
        headers: { "Content-Security-Policy":
                   "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'" } },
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
        const server = await serve();
        const hosting = await host({ "index.html": hostPage(server.url, { width: 640, height: 480, sandbox }) });
        const page = await openPage(session.browser, hosting.url);
        const frame = await embedded(page, server.url);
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
      const icons = manifest.icons.map(icon => [icon.sizes, icon.purpose,
                                                pngSize(fs.readFileSync(path.join(site, icon.src))).join("x")]);
      assert.deepEqual(icons, [["144x144", "any", "144x144"], ["192x192", "any", "192x192"], ["512x512", "any", "512x512"],
                               ["512x512", "maskable", "512x512"]]);
      assert.ok(favicon.startsWith(server.url), favicon);
      assert.deepEqual(pngSize(fs.readFileSync(path.join(site, favicon.slice(server.url.length)))), [32, 32]);
      if (chromium) assert.deepEqual(errors, [], "Chromium finds it installable");
    });

    test("after one visit, under a sub-path, the page opens and draws its texture with the server gone", async () => {
      const server = await serve(barBitmap, { base: "/games/velmora/" });
      const page = await openPage(session.browser, server.url, { captureFrames: [1] });
      await waitForFrames(page, 2);
      await offlineReady(page);
      server.refuse();
      await page.reload({ timeout: waitStallMs });
      const lit = viewFlame(await frameOf(page, 1));
      assert.deepEqual(page.problems, []);
      await page.close();
      assert.ok(lit.litPixels > 40 && lit.right < 320 && lit.bottom < 240, "the bar's frame: the kept texture");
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
