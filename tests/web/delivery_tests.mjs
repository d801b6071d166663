// How the page is delivered, in one browser: the bytes of a first visit
// from a host that compresses, what is kept for offline visits, a new
// release reaching a returning visitor through hosts that cache as real
// ones do, a new release offline and its worker taking over, from the test
// server and from Debian's nginx, Apache and Caddy with docs/web.md's
// lines, how soon the files of the first frame are asked for on a slow
// line, and the loading progress counting every byte of the program.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";

import { openPage } from "../kit/in_page_probe.mjs";
import { waitStallMs, workerPatience } from "../kit/patience.mjs";
import {
  browserSession, builtSite, offlineReady, publishRelease, servedName, shippedTexture,
} from "../kit/page_probes.mjs";
import { hostNames, hostsDoc } from "../kit/real_hosts.mjs";
import { testFolder, unhashedName } from "../kit/test_folders.mjs";
import { afterTicks, waitForFrames, waitInPage } from "../kit/waits.mjs";

// The first visit's budget: everything the browser fetches, heads and
// bodies, as they leave a host that compresses.
const firstVisitBytes = 50_000;
// The line of the slow-line test and how soon after the document's answer
// each file of the first frame is asked for on it.
const slowLine = { latencyMs: 400, bytesPerSecond: 50_000 };
const askedWithinMs = 600;

// What a host is told to send in docs/web.md: the files named by their
// content kept for a year, the others checked on every visit.
const hostCaching = name => (unhashedName(name) === name ? "no-cache" : "public, max-age=31536000, immutable");

export function deliveryTests(browserName) {
  describe(`the page as it is delivered, in ${browserName}`, () => {
    const session = browserSession(browserName, `velmora-delivery-${browserName}-`);
    const { serve } = session;

    // The hosts a first visit comes from: the test server, with brotli and
    // as a host that only gzips, and nginx with docs/web.md's lines as they
    // stand and without the brotli line (as the docs say to leave it out
    // when nginx has no brotli module): every file then its .gz copy.
    const withoutBrotli = fs.readFileSync(hostsDoc, "utf8").replace(/^\s*brotli_static on;.*\n/m, "");
    const firstVisitHosts = [
      { what: "the test server, with brotli", serveIt: () => serve(shippedTexture, { compress: true, cacheControl: hostCaching }) },
      { what: "the test server, gzip alone",
        serveIt: () => serve(shippedTexture, { compress: "gzip", cacheControl: hostCaching }) },
      { what: "nginx with docs/web.md's lines", serveIt: () => session.serveOnHost("nginx") },
      { what: "nginx with docs/web.md's lines, gzip alone",
        serveIt: () => session.serveOnHost("nginx", shippedTexture, { doc: withoutBrotli }) },
    ];
    for (const { what, serveIt } of firstVisitHosts)
      test(`a first visit from ${what} is at most ${firstVisitBytes} bytes on the wire`, async () => {
        const server = await serveIt();
        // (Paused once it draws: the frames waited for below then cost
        // nothing to draw.)
        const page = await openPage(session.browser, server.url, { pauseAfterFrame: 2 });
        await waitForFrames(page, 2);
        await offlineReady(page);
        // The browser's own late fetches (a manifest's icon) come within a
        // few frames of the page's.
        await afterTicks(page, 60);
        await page.close();
        const sent = server.requests.map(({ name, status, bytes, headerBytes }) =>
          ({ name, status, bytes: bytes + headerBytes }));
        const total = sent.reduce((sum, request) => sum + request.bytes, 0);
        assert.ok(total <= firstVisitBytes, `${total} bytes: ${JSON.stringify(sent)}`);
      });

    // From a host that has browsers check every file with it, a file taken
    // twice is asked for twice: the program's frame runs the script the
    // page fetched (never asked for as a script) and has no style sheet of
    // its own (the page's is asked for once, as a style). The worker's
    // fetches are neither.
    test("the program's script and the page's style are asked for once", async () => {
      const server = await serve(shippedTexture, { cacheControl: () => "no-cache" });
      const page = await openPage(session.browser, server.url);
      await waitForFrames(page, 2);
      await page.close();
      const asked = (name, dest) => server.requests.filter(request => request.name === servedName(name) &&
                                                                         request.dest === dest).length;
      const seen = server.requests.map(({ name, dest }) => `${name} (${dest})`).join(", ");
      assert.deepEqual({ script: asked("velmora.js", "script"), style: asked("page.css", "style") },
                       { script: 0, style: 1 }, seen);
    });

    test("every file the page fetched is kept for offline visits", async () => {
      const server = await serve();
      const page = await openPage(session.browser, server.url);
      await waitForFrames(page, 2);
      const cache = await offlineReady(page);
      const kept = await page.evaluate(async name => (await (await caches.open(name)).keys()).map(request =>
        request.url.slice(location.href.replace(/[^/]*$/, "").length) || "index.html"), cache);
      await page.close();
      // What need not be kept is read from the files as they are served,
      // not from the build's list (which a build that lists a file wrongly
      // would follow): the manifest's icons, which a browser fetches to
      // install the page, and the worker itself.
      const manifest = JSON.parse(fs.readFileSync(path.join(builtSite, "manifest.webmanifest"), "utf8"));
      const notKept = new Set([...manifest.icons.map(icon => icon.src), "service-worker.js"]);
      const fetched = [...new Set(server.requests.filter(request => request.status === 200 && !notKept.has(request.name))
        .map(request => request.name))];
      assert.deepEqual(fetched.filter(name => !kept.includes(name)), [], `kept: ${kept.join(", ")}`);
      // Every file index.html names is wanted at its first load (its icon,
      // style, manifest, scripts, preloads and frame), fetched by then or
      // not (a browser may ask for the favicon late): all are kept.
      const named = [...fs.readFileSync(path.join(builtSite, "index.html"), "utf8").matchAll(/\b(?:href|src)="([^"]+)"/g)]
        .map(match => match[1]);
      assert.ok(named.length >= 8, `index.html names ${named.join(", ")}`);
      assert.deepEqual(named.filter(name => !kept.includes(name)), [], `kept: ${kept.join(", ")}`);
    });

    // Release 1 served and visited; release 2 put in its place: another
    // script and module (marked with their release, so the test sees which
    // ran) and style, under their own names, and the names that stay
    // written anew, dated a minute later (hosts date files in whole
    // seconds). The visitor's next reload runs release 2, script and module
    // alike.
    const markModules = target => {
      const instantiate = target.WebAssembly.instantiate;
      target.WebAssembly.instantiate = function (module, ...rest) {
        const [mark] = WebAssembly.Module.customSections(module, "velmora-release");
        window.velmoraModule = mark ? new TextDecoder().decode(mark) : null;
        return instantiate.call(this, module, ...rest);
      };
    };
    const ran = page => page.evaluate(() => ({
      version: document.documentElement.dataset.version,
      script: document.getElementById("program").contentWindow.velmoraRelease ?? null,
      module: window.velmoraModule,
    }));
    const hosts = [
      { what: "a host that sends validators as nginx does (ETag of date and size, Last-Modified, 304)",
        options: { etags: true } },
      { what: "a host that lets browsers keep every file for ten minutes, the named ones for a year",
        options: { cacheControl: name => (unhashedName(name) === name ? "max-age=600" : "max-age=31536000, immutable") } },
    ];
    for (const { what, options } of hosts)
      test(`a new release reaches a returning visitor at the next reload, from ${what}`, async () => {
        const server = await serve(shippedTexture, options);
        publishRelease(server.root, "1.0.0-first", 1);
        const page = await openPage(session.browser, server.url, { prepareProgram: markModules });
        await waitForFrames(page, 2);
        await offlineReady(page);
        assert.deepEqual(await ran(page), { version: "1.0.0-first", script: "1.0.0-first", module: "1.0.0-first" });
        publishRelease(server.root, "1.0.0-second", 2);
        await page.reload({ timeout: waitStallMs });
        await waitForFrames(page, 2);
        const second = await ran(page);
        const asked = server.requests.slice(-20).map(request => `${request.name} ${request.status}`);
        await page.close();
        assert.deepEqual(second, { version: "1.0.0-second", script: "1.0.0-second", module: "1.0.0-second" },
                         `the last requests: ${asked.join(", ")}`);
      });

    // The page that runs is always one release's, script and module alike,
    // and once the new release's worker takes over (no page of the old one
    // open), the old release's cache is gone, and the cache of another app
    // on the same origin is still there.
    test("a new release never gives the page an old script with a new module, and replaces its cache alone, whole",
         async () => {
      const server = await serve(shippedTexture, { base: "/velmora/" });
      const visit = async () => {
        const page = await openPage(session.browser, server.url, { prepareProgram: markModules });
        await waitForFrames(page, 2);
        const seen = await ran(page);
        assert.equal(seen.script, seen.module, "the script and the module of one release");
        return { page, seen };
      };
      publishRelease(server.root, "1.0.0-first", 1);
      let { page, seen } = await visit();
      assert.equal(await offlineReady(page), "velmora-1.0.0-first");
      await page.evaluate(async () => (await caches.open("another-app")).put("/another-app/data", new Response("its")));
      await page.close();
      assert.equal(seen.script, "1.0.0-first");
      publishRelease(server.root, "1.0.0-second", 2);
      ({ page, seen } = await visit());
      assert.equal(seen.script, "1.0.0-second", "the new release, though the first one's worker serves it");
      await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
      await waitInPage(page, "the second release's worker, waiting", async () =>
        Boolean((await navigator.serviceWorker.getRegistration()).waiting), null, { patience: workerPatience });
      await page.close();
      // It takes over once no page of the first release is open: a visit
      // that came before the browser saw the last one go is still the first
      // worker's, so a few may pass.
      for (let visits = 1; ; ++visits) {
        ({ page, seen } = await visit());
        const state = await page.evaluate(async () => ({
          waiting: Boolean((await navigator.serviceWorker.getRegistration()).waiting),
          caches: (await caches.keys()).filter(name => name !== "another-app"),
          anotherApp: await (await caches.match("/another-app/data"))?.text(),
        }));
        await page.close();
        assert.equal(seen.script, "1.0.0-second");
        assert.equal(state.anotherApp, "its", "another app's cache is left alone");
        if (!state.waiting && state.caches.join() === "velmora-1.0.0-second") break;
        assert.ok(visits < 5, `the second release's worker takes over, and the first one's cache goes: ${
          JSON.stringify(state)}`);
      }
    });

    // Where the page is served from in the tests that follow: the kit's
    // test server, and Debian's nginx, Apache and Caddy with docs/web.md's
    // lines. Each gives { url, root, refuse() }.
    const places = [
      { what: "the test server", serveIt: options => serve(shippedTexture, options) },
      ...hostNames.map(name => ({ what: name, serveIt: () => session.serveOnHost(name) })),
    ];
    const visit = async (browser, server, frames = 2) => {
      const page = await openPage(browser, server.url, { prepareProgram: markModules });
      await waitForFrames(page, frames);
      return page;
    };
    const releaseCache = version => `velmora-${version}`;
    // Until the worker of the release `version` has installed: its cache
    // is there, and no worker is installing.
    const waitForWorker = (page, version) => waitInPage(page, `the worker of ${version}`, async name =>
      (await caches.keys()).includes(name) && !(await navigator.serviceWorker.getRegistration()).installing,
    releaseCache(version), { patience: workerPatience });
    const cachesNow = page => page.evaluate(async () => (await caches.keys()).filter(name => name.startsWith("velmora-")));

    // Whatever a visitor was last shown online opens offline: a new release
    // (which renames its files) shown by the old release's worker, the
    // browser closed at once, the host down, the browser opened again.
    // From the test server the new worker is never had (its script stalls),
    // so the page opened offline is what the old worker kept of what it
    // served.
    for (const { what, serveIt } of places)
      test(`a new release shown online opens offline once the browser is opened again, from ${what}`, async () => {
        const profile = testFolder("profile-", session.folder);
        let browser = await session.launch(profile);
        const server = await serveIt();
        publishRelease(server.root, "1.0.0-first", 1);
        let page = await visit(browser, server);
        await offlineReady(page);
        await page.close();
        publishRelease(server.root, "1.0.0-second", 2);
        if (server.options) server.options.faults = { "service-worker.js": { stallAfter: 0 } };
        page = await visit(browser, server);
        const online = await ran(page);
        await browser.close();
        await server.refuse();
        browser = await session.launch(profile);
        page = await visit(browser, server);
        const offline = await ran(page);
        await page.close();
        await browser.close();
        const second = { version: "1.0.0-second", script: "1.0.0-second", module: "1.0.0-second" };
        assert.deepEqual({ online, offline }, { online: second, offline: second });
      });

    // The visit that finds a new release asks for its worker (no waiting
    // for the browser's own check), and the next load is the new worker's:
    // the old release's cache gone, nothing waiting.
    for (const { what, serveIt } of places)
      test(`the visit that finds a new release asks for its worker, which takes over at the next load, from ${what}`,
           async () => {
        const server = await serveIt();
        publishRelease(server.root, "1.0.0-first", 1);
        const page = await visit(session.browser, server);
        assert.equal(await offlineReady(page), releaseCache("1.0.0-first"));
        publishRelease(server.root, "1.0.0-second", 2);
        await page.reload({ timeout: waitStallMs });
        await waitForFrames(page, 2);
        await waitForWorker(page, "1.0.0-second");
        await page.reload({ timeout: waitStallMs });
        await waitForFrames(page, 2);
        const tookOver = await waitInPage(page, "the second release's worker taking over", async name => {
          const registration = await navigator.serviceWorker.getRegistration();
          const names = (await caches.keys()).filter(cache => cache.startsWith("velmora-"));
          return !registration.waiting && registration.active && navigator.serviceWorker.controller &&
                 names.join() === name;
        }, releaseCache("1.0.0-second"), { patience: workerPatience }).catch(async error => ({
          error: error.message, caches: await cachesNow(page),
          waiting: await page.evaluate(async () => Boolean((await navigator.serviceWorker.getRegistration()).waiting)),
        }));
        const seen = await ran(page);
        await page.close();
        assert.deepEqual({ tookOver, ran: seen },
                         { tookOver: true, ran: { version: "1.0.0-second", script: "1.0.0-second", module: "1.0.0-second" } });
      });

    // A host that lets browsers keep index.html: the new worker, installed
    // at the browser's own check while the old page is open (its first
    // visit, which no worker controls: the new one takes over at once),
    // keeps the page
    // from the host, not the old one from the browser's HTTP cache (which
    // names files the new cache has not; the host lets the browser keep
    // nothing else, so nothing else has them either).
    test("a new worker keeps the new page, though the browser's HTTP cache holds the old one", async () => {
      const server = await serve(shippedTexture, {
        cacheControl: name => (unhashedName(name) === name ? "max-age=600" : "no-store") });
      publishRelease(server.root, "1.0.0-first", 1);
      let page = await visit(session.browser, server);
      await offlineReady(page);
      publishRelease(server.root, "1.0.0-second", 2);
      await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
      await waitForWorker(page, "1.0.0-second");
      await page.close();
      server.refuse();
      page = await visit(session.browser, server);
      const offline = await ran(page);
      await page.close();
      assert.deepEqual(offline, { version: "1.0.0-second", script: "1.0.0-second", module: "1.0.0-second" });
    });

    test(`every file of the first frame is asked for within ${askedWithinMs} ms of the document's answer, on a ` +
         `${slowLine.bytesPerSecond * 8 / 1000} kbit/s line ${slowLine.latencyMs} ms away`, async () => {
      const server = await serve(shippedTexture, slowLine);
      const page = await openPage(session.browser, server.url);
      await waitForFrames(page, 1);
      await page.close();
      const documentAt = server.requests.find(request => request.name === "index.html").answeredAt;
      const firstFrame = ["velmora.js", "velmora.wasm", "Data/Particle.bmp", "page.css", "js/page.js"].map(servedName);
      const late = firstFrame.map(name => {
        const asked = server.requests.find(request => request.name === name);
        return { name, after: asked ? Math.round(asked.askedAt - documentAt) : null };
      }).filter(({ after }) => after === null || after > askedWithinMs);
      assert.deepEqual(late, [], "asked for late, or never");
    });

    test("the loading progress counts every byte of the program: script, module and texture", async () => {
      const server = await serve(shippedTexture, slowLine);
      const page = await openPage(session.browser, server.url, { preparePage: () => {
        window.velmoraLoading = [];
        document.addEventListener("DOMContentLoaded", () => {
          const words = document.getElementById("loading-words"); // the page's, not its frames'
          if (words) new MutationObserver(() => window.velmoraLoading.push(words.textContent))
            .observe(words, { childList: true, characterData: true, subtree: true });
        });
      } });
      await waitForFrames(page, 1);
      const said = await page.evaluate(() => window.velmoraLoading);
      await page.close();
      const size = name => fs.statSync(path.join(builtSite, servedName(name))).size;
      const total = Math.ceil((size("velmora.js") + size("velmora.wasm") + shippedTexture.length) / 1000);
      // The texture's size comes with its answer (it may be replaced on the
      // host): the total grows to it, and never past the program's.
      const totals = [...new Set(said.map(words => /of (\d+) kB/.exec(words)?.[1]).filter(Boolean))].map(Number);
      assert.deepEqual([totals.at(-1), totals.every((value, i) => i === 0 || value > totals[i - 1])], [total, true],
                       `said: ${[...new Set(said)].join(" | ")}`);
      assert.ok(said.includes(`Loading Velmora… ${total} of ${total} kB`), `said: ${[...new Set(said)].join(" | ")}`);
    });
  });
}
