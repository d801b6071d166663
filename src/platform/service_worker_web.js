"use strict";
// Keeps the page and everything it needs, so that after one visit it opens
// and draws with no network at all. What it keeps is one release's, in a
// cache named by the release's version: a new release's worker fills a
// cache of its own and, once no page of the old one is open, takes over and
// deletes the old cache whole, so a page never mixes an old script with a
// new module.

const cacheName = "velmora-@PROJECT_VERSION@";
const texture = "Data/Particle.bmp";
// The build's list of the page's files (files.txt), the ones kept: the
// manifest's large icons are not, as the browser takes them when the page
// is installed, and the page itself never shows them.
const kept = [@VELMORA_KEPT_FILES@];
const address = name => new URL(name, self.registration.scope).href;

// The page has put the module it fetched here already; the rest is fetched
// from the server afresh (not from the browser's HTTP cache, which may hold
// an older release's). The texture is kept when there is one.
self.addEventListener("install", event => {
  event.waitUntil(caches.open(cacheName).then(cache => Promise.all([
    ...kept.map(name => cache.match(address(name)).then(hit => hit ?? cache.add(new Request(address(name),
                                                                                            { cache: "no-cache" })))),
    fetch(address(texture), { cache: "no-cache" })
      .then(response => (response.ok ? cache.put(address(texture), response) : undefined), () => {}),
  ])));
});

self.addEventListener("activate", event => {
  event.waitUntil(caches.keys().then(names => Promise.all(
    names.filter(name => name.startsWith("velmora-") && name !== cacheName).map(name => caches.delete(name)))));
});

// The release's files come from the cache. The texture comes from the
// server as long as it answers (it may be replaced there at any time), and
// from the cache without one.
self.addEventListener("fetch", event => {
  const request = event.request;
  if (request.method !== "GET" || !request.url.startsWith(self.registration.scope)) return;
  const url = new URL(request.url);
  url.search = "";
  let name = url.href.slice(self.registration.scope.length);
  if (request.mode === "navigate" && (name === "" || name === "index.html")) name = "./";
  if (name === texture) {
    event.respondWith(fetch(request).then(response => {
      if (response.ok) {
        const copy = response.clone();
        caches.open(cacheName).then(cache => cache.put(address(texture), copy));
      } else if (response.status === 404) {
        caches.open(cacheName).then(cache => cache.delete(address(texture)));
      }
      return response;
    }, thrown => caches.match(address(texture), { cacheName }).then(hit => hit ?? Promise.reject(thrown))));
  } else if (kept.includes(name)) {
    event.respondWith(caches.match(address(name), { cacheName }).then(hit => hit ?? fetch(request)));
  }
});
