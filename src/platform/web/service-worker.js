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
// own files. What is kept is one release's, in a cache named by it; a new
// release's worker fills its own and, once no page of the old one is open,
// takes over and deletes the old cache whole.

// The build writes worker-site.js (cmake/web_site.cmake) and bundles it in:
// cacheName, this release's cache; cachePrefix, every release's caches'
// names' start; release, the version and contents (a rebuild with other
// content is another worker, which the browser installs); texturePath; and
// kept, the build's list of the page's files (files.txt), the ones kept:
// the manifest's large icons are not, as the browser takes them when the
// page is installed, and the page itself never shows them.
import { cacheName, cachePrefix, kept, texturePath as texture } from "./worker-site.js";

// The files whose names stay from release to release.
const fixed = ["./", "manifest.webmanifest"];
const address = name => new URL(name, self.registration.scope).href;

// The page has put the module it fetched here already. The named files may
// come from the browser's HTTP cache (a name is one content); the rest is
// fetched from the server afresh. The texture is kept when there is one.
self.addEventListener("install", event => {
  event.waitUntil(caches.open(cacheName).then(cache => Promise.all([
    ...kept.map(name => cache.match(address(name)).then(hit => hit ?? cache.add(new Request(address(name),
      { cache: fixed.includes(name) ? "no-cache" : "default" })))),
    fetch(address(texture), { cache: "no-cache" })
      .then(response => (response.ok ? cache.put(address(texture), response) : undefined), () => {}),
  ])));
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

// The server's answer, kept in this release's cache when it is a success;
// without an answer, the kept copy.
const fromServer = (request, name) => fetch(request).then(response => {
  if (response.ok) {
    const copy = response.clone();
    caches.open(cacheName).then(cache => cache.put(address(name), copy));
  } else if (response.status === 404 && name === texture) {
    caches.open(cacheName).then(cache => cache.delete(address(name)));
  }
  return response;
}, thrown => caches.match(address(name), { cacheName }).then(hit => hit ?? Promise.reject(thrown)));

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
    event.respondWith(fromServer(current, name));
  } else {
    // A named file, this release's or a newer one's (a page of a new
    // release, opened while this worker still serves): kept, or fetched.
    event.respondWith(caches.match(address(name)).then(hit => hit ?? fetch(request)));
  }
});
