"use strict";
// Keeps the page and everything it needs, so that after one visit it opens
// and draws with no network at all, and lets a new release through at the
// next visit or reload.
//
// Every file but the page's address (index.html), the manifest and the
// texture is named by its content (the build puts a hash in its name), so
// a file once kept is right for ever, whichever release asks for it: those
// come from any of the page's caches first. The page itself comes from the
// server whenever it answers, and from the cache only without one: a new
// release on the server is the one the visitor gets, and it names only its
// own files. Whatever is served from the server is kept, so that what a
// visitor was last shown opens offline, a new release's page and files
// included. What is kept is one release's, in a cache named by it; a page
// that names files this release lacks is a new release's, and its worker
// is asked for at once; it fills its own cache and takes over at the next
// load (once no other page of the old release is open), deleting the old
// cache whole.

// The build writes worker-site.js (cmake/web_site.cmake) and bundles it in:
// cacheName, this release's cache; cachePrefix, every release's caches'
// names' start; release, the version and contents (a rebuild with other
// content is another worker, which the browser installs); texturePath;
// nameHash, the pattern of the hash in a named file's name; and kept, the
// build's list of the page's files (files.txt), the ones kept: the
// manifest's large icons are not, as the browser takes them when the page
// is installed, and the page itself never shows them.
import { cacheName, cachePrefix, kept, nameHash, texturePath as texture } from "./worker-site.js";

// The files whose names stay from release to release.
const fixed = ["./", "manifest.webmanifest"];
const address = name => new URL(name, self.registration.scope).href;

// The page has put the module it fetched here already. The named files may
// come from the browser's HTTP cache (a name is one content). The rest (the
// page, the manifest, the texture) is, at the first install, what the
// browser holds of them, which is what this visit was just shown (each
// asked for again would only cost a round trip to hear it is the same);
// a later release's worker fetches them from the server afresh, whatever
// this cache or the browser's holds of an older release. The texture is
// kept when there is one.
self.addEventListener("install", event => {
  const unnamed = { cache: self.registration.active ? "no-cache" : "force-cache" };
  event.waitUntil(caches.open(cacheName).then(cache => Promise.all([
    ...kept.map(name => (fixed.includes(name)
      ? cache.add(new Request(address(name), unnamed))
      : cache.match(address(name)).then(hit => hit ?? cache.add(address(name))))),
    fetch(address(texture), unnamed)
      .then(response => (response.ok ? cache.put(address(texture), response) : undefined), () => {}),
  ])));
});

// The old release's worker, at a load that no other page of its release
// shares, lets this one take over.
self.addEventListener("message", event => {
  if (event.data === "velmora: take over") self.skipWaiting();
});

// The old releases' caches go, and with a rebuild of the same version the
// files no release names any more.
self.addEventListener("activate", event => {
  const keep = new Set([...kept, texture].map(address));
  event.waitUntil(caches.keys().then(names => Promise.all([
    ...names.filter(name => name.startsWith(cachePrefix) && name !== cacheName).map(name => caches.delete(name)),
    caches.open(cacheName).then(cache => cache.keys().then(requests => Promise.all(
      requests.filter(request => !keep.has(request.url)).map(request => cache.delete(request))))),
  ])));
});

// A whole answer from the server, kept in this release's cache under `name`.
const keep = (name, response) => {
  if (response.status === 200) {
    const copy = response.clone();
    caches.open(cacheName).then(cache => cache.put(address(name), copy));
  }
  return response;
};

// The files a page names by their content (its links, its script, its
// frame).
const namedFile = new RegExp(`[\\w./-]+\\.${nameHash}\\.[a-z]+`, "g");
const namedIn = text => text.match(namedFile) ?? [];

// A page from the server that names a file this release does not keep is a
// newer release's: its worker is asked for now, so that it is ready (its
// files kept) by the next load; and a worker already waiting takes over
// at such a load when no other page of this release is open (the reload,
// or the one tab opened again). Not at a page from the cache: that is one
// of this release, whose files its cache has.
const newRelease = async page => {
  if (page.status !== 200) return;
  const names = namedIn(await page.text());
  if (!names.some(name => !kept.includes(name))) return;
  const registration = self.registration;
  if (registration.waiting) {
    // (A page's program frame is a window too.)
    const pages = (await self.clients.matchAll({ type: "window" })).filter(client => client.frameType === "top-level");
    if (pages.length <= 1) registration.waiting.postMessage("velmora: take over");
  } else if (!registration.installing) {
    await registration.update().catch(() => {});
  }
};

// The server's answer, kept when it is a success; without an answer, the
// kept copy. A texture the server no longer has (404) is not kept either.
// Gives the answer, and a copy of the server's (null without one).
const fromServer = (request, name) => {
  const fetched = fetch(request).then(response => {
    keep(name, response);
    if (response.status === 404 && name === texture) caches.open(cacheName).then(cache => cache.delete(address(name)));
    return { response, copy: name === "./" ? response.clone() : null };
  });
  return {
    answer: fetched.then(({ response }) => response, thrown =>
      caches.match(address(name), { cacheName }).then(hit => hit ?? Promise.reject(thrown))),
    copy: fetched.then(({ copy }) => copy, () => null),
  };
};

self.addEventListener("fetch", event => {
  const request = event.request;
  if (request.method !== "GET" || !request.url.startsWith(self.registration.scope)) return;
  const url = new URL(request.url);
  url.search = "";
  let name = url.href.slice(self.registration.scope.length);
  if (request.mode === "navigate" && (name === "" || name === "index.html")) name = "./";
  if (name === texture || fixed.includes(name)) {
    // Asked of the server itself, past the browser's HTTP cache (which may
    // hold an older release's page, or a texture since replaced).
    const current = name === "./" ? new Request(address(name), { cache: "no-cache" })
                                  : new Request(request, { cache: "no-cache" });
    const { answer, copy } = fromServer(current, name);
    event.respondWith(answer);
    if (name === "./") event.waitUntil(copy.then(page => page && newRelease(page)).catch(() => {}));
  } else {
    // A named file, this release's or a newer one's (a page of a new
    // release, opened while this worker still serves): kept, or fetched
    // and kept.
    event.respondWith(caches.match(address(name)).then(hit => hit ?? fetch(request).then(response => keep(name, response))));
  }
});
