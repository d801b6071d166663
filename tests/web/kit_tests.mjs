// The page harness's own checks, in one browser, each shown failing where
// it must: a wait holds while frames come slowly and fails once they stop;
// a wait for frames that the page shows will not come (the Error dialog
// up, words in the program's place, its frame gone) fails at once, saying
// why; a patience runs out (a request the page lost fails the wait, it
// does not hang); a program that never draws is not one that came; and
// frames an older program draws after a newer one came are counted as
// stale.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";

import { openPage } from "../kit/in_page_probe.mjs";
import { browserSession, programComesTo, servedName, shippedTexture } from "../kit/page_probes.mjs";
import { programPatience } from "../kit/patience.mjs";
import { frameOf, waitForFrames, waitInPage } from "../kit/waits.mjs";

export function kitTests(browserName) {
  describe(`the page harness in ${browserName}`, () => {
    const session = browserSession(browserName, `velmora-kit-${browserName}-`);

    // With a stall bound of 2 s: frames that come every 700 ms are waited
    // for past several bounds (each frame restarts the clock; the bound
    // leaves a busy machine more than a second to draw one), and once they
    // stop the wait fails after the bound it was given (not after the
    // kit's own).
    test("a wait holds while frames come slowly, past several stall bounds, and fails soon after they stop",
         async () => {
      const slowly = target => {
        const request = target.requestAnimationFrame.bind(target);
        target.requestAnimationFrame = callback =>
          setTimeout(() => { if (!window.velmoraStopFrames) request(callback); }, 700);
      };
      const page = await openPage(session.browser, (await session.serve()).url, { captureFrames: [12],
                                                                                   prepareProgram: slowly });
      await waitForFrames(page, 1);
      const start = Date.now();
      await frameOf(page, 12, { stallSeconds: 2 });
      assert.ok(Date.now() - start > 6000, `the wait lasted several bounds (${Date.now() - start} ms)`);
      await page.evaluate(() => { window.velmoraStopFrames = true; });
      const stopped = Date.now();
      await assert.rejects(frameOf(page, 1000, { stallSeconds: 2 }), /waiting for frame 1000: no new frame for 2 s/);
      const took = Date.now() - stopped;
      await page.close();
      assert.ok(took < 15000, `it failed within a few bounds, not the kit's own bound (${took} ms)`);
    });

    // Each page stops drawing for good, or until someone acts; the waits
    // for its frames and for a program to come fail at once, naming what
    // the page shows (a wait that only stalled would say so, after its
    // bound of 5 s).
    const stopped = [
      { what: "the Error dialog is up", texture: Buffer.alloc(0),
        says: /it will not come, the Error dialog is up: "Failed to open DIB file Data\/Particle\.bmp\.\\n"$/ },
      { what: "the page says what stopped the program", texture: shippedTexture, removed: "velmora.wasm",
        says: /it will not come, the page says in the program's place: "velmora\.wasm could not be loaded \(the server answered 404\)\.Try again"$/ },
      { what: "the program's frame is gone", texture: shippedTexture, frameRemoved: true,
        says: /it will not come, the program's frame is gone$/ },
    ];
    for (const { what, texture, removed, frameRemoved, says } of stopped)
      test(`a wait for frames fails at once, saying so, when ${what}`, async () => {
        const server = await session.serve(texture);
        if (removed) fs.rmSync(path.join(server.root, servedName(removed)));
        const page = await openPage(session.browser, server.url);
        await waitInPage(page, what, () => document.getElementById("message-window").open ||
                         document.getElementById("page-problem") !== null || window.velmoraFrames.count > 0, null,
                         { progress: () => window.velmoraFrames.ticks });
        if (frameRemoved) await page.evaluate(() => document.getElementById("program").remove());
        const outcomes = [];
        for (const wait of [waitForFrames(page, 1000, { stallSeconds: 5 }),
                            frameOf(page, 1000, { stallSeconds: 5 }),
                            programComesTo(page, 2, { stallSeconds: 5 })])
          outcomes.push(await wait.then(() => "it came", error => error.message));
        await page.close();
        for (const outcome of outcomes.slice(0, removed || frameRemoved ? 3 : 2)) assert.match(outcome, says);
      });

    // No restart is asked for: the wait for a second program must give up
    // once the first has drawn its patience of frames, while the page goes
    // on drawing (so no stall would ever end it). Ten patiences of frames
    // are the test's own guard against a wait that never gives up.
    test("a wait for a program never asked for fails once its patience of frames has passed", async () => {
      const page = await openPage(session.browser, (await session.serve()).url);
      await waitForFrames(page, 2);
      const from = await page.evaluate(() => window.velmoraFrames.total);
      const guard = waitInPage(page, "ten patiences of frames", n => window.velmoraFrames.total >= n,
                               from + 10 * programPatience).then(() => "the wait went on past ten patiences");
      const outcome = await Promise.race([programComesTo(page, 2).then(comes => `program 2 came: ${comes}`,
                                                                      error => error.message), guard]);
      await page.close();
      assert.match(outcome, /^waiting for program 2: \d+ frames without it$/);
    });

    // The program reaches GLUT's loop (it asks for animation frames) but
    // never draws: the wait for it must not take it for one that came.
    test("a program that never draws is not one that came", async () => {
      const neverDraws = target => {
        target.requestAnimationFrame = () => { window.velmoraAskedToDraw = true; };
      };
      const page = await openPage(session.browser, (await session.serve()).url, { prepareProgram: neverDraws });
      await waitInPage(page, "the program's first request for a frame", () => window.velmoraAskedToDraw === true,
                       null, { progress: () => window.velmoraFrames.ticks });
      const outcome = await programComesTo(page, 1, { stallSeconds: 1 }).then(comes => `it came: ${comes}`,
                                                                             error => error.message);
      const { programs, count } = await page.evaluate(() => window.velmoraFrames);
      await page.close();
      assert.deepEqual({ programs, count }, { programs: 1, count: 0 });
      assert.match(outcome, /^waiting for program 1: no new frame for 1 s/);
    });

    // A page of the test's own with two program frames, the first left
    // drawing after the second came: the first's frames are stale.
    test("frames an older program draws after a newer one came are counted as stale", async () => {
      const files = {
        "two.html": "<!doctype html><title>two</title><iframe id=\"program\" src=\"drawing.html\"></iframe>" +
                    "<script src=\"two.js\"></script>",
        "two.js": "document.getElementById('program').addEventListener('load', () => {" +
                  " const second = document.createElement('iframe'); second.id = 'program';" +
                  " second.src = 'drawing.html'; document.body.append(second); }, { once: true });",
        "drawing.html": "<!doctype html><title>drawing</title><script src=\"drawing.js\"></script>",
        "drawing.js": "const draw = () => requestAnimationFrame(draw); draw();",
      };
      const server = await session.serve(shippedTexture, { files });
      const page = await openPage(session.browser, new URL("two.html", server.url).href);
      const counted = await waitInPage(page, "stale frames", () => {
        const { programs, count, stale } = window.velmoraFrames;
        return programs === 2 && count > 10 && stale > 10 && { programs, stale: stale > 10 };
      }, null, { patience: programPatience });
      await page.close();
      assert.deepEqual(counted, { programs: 2, stale: true });
    });
  });
}
