// The built service worker on its own, in a Node.js context that stands in
// for a browser's worker scope: what it does with a page it fetches from
// the server. A page that names a file its release does not keep is a new
// release's: the worker asks for the new worker at once (the browser's own
// check may come a minute later), or lets a waiting one take over when no
// other page of its release is open. The browsers' own checks hide a
// missing call in the delivery suite, which sees only that a new worker
// came.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import vm from "node:vm";

import { builtSite } from "../kit/page_probes.mjs";
import { hashedName } from "../kit/test_folders.mjs";

const scope = "http://127.0.0.1:8000/velmora/";
const workerScript = () => fs.readFileSync(path.join(builtSite, "service-worker.js"), "utf8");
const builtPage = () => fs.readFileSync(path.join(builtSite, "index.html"), "utf8");
// The built page with its style sheet's name another release's.
const newReleasePage = () => {
  const page = builtPage();
  const renamed = page.replace(/page\.[^".]+\.css/, name => name.replace(hashedName, "$1.AAAAAAAA$3"));
  assert.notEqual(renamed, page, "index.html names no page.HASH.css");
  return renamed;
};

// The worker, run in a scope of its own: `server` gives the answer to a
// fetch, `waiting` and `installing` say whether the
// registration has such a worker, `pages` how many top-level pages of the
// scope are open. Gives { navigate(), updates, messages }.
function startWorker({ server, waiting = false, installing = false, pages = 1 }) {
  const listeners = {};
  const seen = { updates: 0, messages: [] };
  const emptyCache = { put: async () => {}, match: async () => undefined, delete: async () => true, keys: async () => [] };
  const registration = {
    scope, active: {}, installing: installing ? {} : null,
    waiting: waiting ? { postMessage: message => seen.messages.push(message) } : null,
    update: async () => { seen.updates += 1; },
  };
  const self = {
    registration,
    addEventListener: (type, listener) => { listeners[type] = listener; },
    clients: { matchAll: async () => Array.from({ length: pages }, () => ({ frameType: "top-level" })) },
    skipWaiting: () => {},
  };
  const caches = { open: async () => emptyCache, match: async () => undefined, keys: async () => [], delete: async () => true };
  vm.runInContext(workerScript(), vm.createContext({ self, caches, fetch: async () => server(), Request, Response, URL }));
  // A visit to the page: the browser's navigation, answered, and whatever
  // the worker does after it done.
  const navigate = async () => {
    const waits = [];
    let answer = null;
    listeners.fetch({
      request: { method: "GET", url: scope, mode: "navigate" },
      respondWith: given => { answer = given; },
      waitUntil: given => waits.push(given),
    });
    assert.ok(answer, "the worker answered the page");
    await answer;
    await Promise.all(waits);
  };
  return { navigate, seen };
}

const page = text => () => new Response(text, { status: 200, headers: { "Content-Type": "text/html" } });
const cases = [
  { what: "a new release's page asks for its worker", server: () => page(newReleasePage())(),
    expected: { updates: 1, messages: [] } },
  { what: "this release's own page asks for nothing", server: () => page(builtPage())(),
    expected: { updates: 0, messages: [] } },
  { what: "a new release's page, its worker already installing, asks for nothing", installing: true,
    server: () => page(newReleasePage())(), expected: { updates: 0, messages: [] } },
  { what: "a new release's page, its worker waiting, the only page: it takes over", waiting: true,
    server: () => page(newReleasePage())(), expected: { updates: 0, messages: ["velmora: take over"] } },
  { what: "a new release's page, its worker waiting, another page open: it waits", waiting: true, pages: 2,
    server: () => page(newReleasePage())(), expected: { updates: 0, messages: [] } },
];

for (const { what, expected, ...given } of cases)
  test(what, async () => {
    const worker = startWorker(given);
    await worker.navigate();
    assert.deepEqual(worker.seen, expected);
  });
