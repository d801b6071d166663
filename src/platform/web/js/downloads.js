// The page's downloads: each file counted as it comes, for the progress
// under "Loading Velmora…", and given up once it stops coming (a stall),
// named in the error. The WebAssembly module is fetched and compiled once
// for every program; the texture and the program's script are fetched for
// each (the script from the browser's cache, after the first).

// The program's files by their served names, and what the page shares
// with its worker: the build writes site.js (cmake/web_site.cmake).
import { cachePrefix, nameHash, programModule as moduleName, programScript, texturePath } from "./site.js";

export { programScript, texturePath };
// A download that brings no byte for this long has stopped (index.html sets it).
export let stallMs = 20_000;
// What the service worker keeps is named by the release (index.html's version).
let cacheName = cachePrefix;
// The sizes of the program's script and module, which the build writes into
// index.html: the progress counts them whole from the start, compressed on
// the way or not.
let programBytes = {};

// Takes the page's settings (index.html's data- attributes of `page`).
export function setUpDownloads(page = document.documentElement) {
  stallMs = Number(page.dataset.stallSeconds) * 1000;
  cacheName = `${cachePrefix}${page.dataset.version}`;
  programBytes = { [programScript]: Number(page.dataset.scriptBytes) || 0,
                   [moduleName]: Number(page.dataset.moduleBytes) || 0 };
}
// A file by the name a visitor knows it by: served, the page's files carry
// their content's hash in their names (./velmora.ABCD2345.js).
const hashInName = new RegExp(`\\.${nameHash}(?=\\.[a-z]+$)`);
export const shownName = name => name.replace(/^\.\//, "").replace(hashInName, "");

// A file that could not be had: its name is in the message. A stall is one
// that stopped coming.
export class LoadError extends Error {}
export class StallError extends LoadError {}

// The files on their way, each { name, received, size, quietSince,
// stopped }; a file that brings no byte for stallMs is given up, and named.
const onTheWay = new Set();
// Every file of this start, come or not: the progress is theirs.
const thisStart = new Set();
let watchdog = null;
let progressShown = () => {};

// `show(received, size)` is told of every change in the bytes on their way.
export function onProgress(show) {
  progressShown = show;
  progressChanged();
}

function progressChanged() {
  let received = 0, size = 0;
  for (const part of thisStart) {
    received += part.received;
    size += Math.max(part.size, part.received);
  }
  progressShown(received, size);
}

function arrived(part, bytes) {
  part.received += bytes;
  part.quietSince = performance.now();
  progressChanged();
}

// Puts `name` on the way; `stopped` is called with a StallError once it stalls.
function setOff(name, stopped) {
  const part = { name, received: 0, size: programBytes[name] ?? 0, quietSince: performance.now(), stopped };
  onTheWay.add(part);
  thisStart.add(part);
  watchdog ??= setInterval(() => {
    const now = performance.now();
    for (const waiting of onTheWay) {
      if (now - waiting.quietSince > stallMs) {
        onTheWay.delete(waiting);
        waiting.stopped(new StallError(`${shownName(waiting.name)} stopped loading: nothing of it came for ${
          stallMs / 1000} s.`));
      }
    }
    if (!onTheWay.size) {
      clearInterval(watchdog);
      watchdog = null;
    }
  }, Math.min(1000, stallMs / 4));
  progressChanged();
  return part;
}

// Takes `part` off the way, come or not; what came of it stays counted
// until the next start.
function landed(part) {
  onTheWay.delete(part);
  progressChanged();
}

// The bytes of `name`, counted as they come; { status } alone for an answer
// that is not a success. Throws a LoadError that names the file when the
// download breaks off or stalls.
export async function download(name, options = {}) {
  const controller = new AbortController();
  let stall = null;
  const part = setOff(name, error => {
    stall = error;
    controller.abort();
  });
  try {
    const response = await fetch(name, { ...options, signal: controller.signal });
    if (!response.ok) return { status: response.status };
    // Content-Length counts what was sent, compressed or not: a size for
    // the progress only, where the build gave none.
    part.size ||= Number(response.headers.get("Content-Length")) || 0;
    arrived(part, 0);
    const reader = response.body.getReader();
    const chunks = [];
    for (let read = await reader.read(); !read.done; read = await reader.read()) {
      chunks.push(read.value);
      arrived(part, read.value.length);
    }
    const bytes = new Uint8Array(part.received);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return { status: response.status, bytes };
  } catch (thrown) {
    if (stall) throw stall;
    throw new LoadError(`${shownName(name)} could not be loaded: ${thrown.message || thrown.name}.`, { cause: thrown });
  } finally {
    landed(part);
  }
}

// The WebAssembly module, fetched (once, whatever type the server gives
// it) and compiled once for every program; after a failure the next start
// fetches it again. A copy is kept for the service worker, which finds it
// there and need not fetch it again; `moduleKept` settles once it is there.
let compiledModule = null;
export let moduleKept = Promise.resolve();
export function programModule() {
  compiledModule ??= download(moduleName).then(({ status, bytes }) => {
    if (!bytes) throw new LoadError(`${shownName(moduleName)} could not be loaded (the server answered ${status}).`);
    if (window.caches && !navigator.serviceWorker?.controller)
      moduleKept = caches.open(cacheName).then(cache => cache.put(moduleName, new Response(bytes, {
        headers: { "Content-Type": "application/wasm" } }))).catch(() => {});
    return WebAssembly.compile(bytes);
  });
  compiledModule.catch(() => { compiledModule = null; });
  return compiledModule;
}

// The texture as the server has it now, or null when it has none (any
// answer but a success, no server, a download that broke off).
// The first is the one index.html asked for as it was read (its preload,
// which the service worker, or a host's no-cache, keeps current); every
// later one is fetched afresh.
let texturePreloaded = true;
export const serverTexture = () => {
  const options = texturePreloaded ? {} : { cache: "no-store" };
  texturePreloaded = false;
  return download(texturePath, options)
    .then(({ bytes }) => bytes ?? null, thrown => (thrown instanceof StallError ? Promise.reject(thrown) : null));
};

// A new start: the progress counts its files from nothing (but those still
// on their way).
export function newStart() {
  for (const part of thisStart) if (!onTheWay.has(part)) thisStart.delete(part);
  progressChanged();
}
