// The test server: a static host on 127.0.0.1 that can be as slow, broken
// or strict as real hosts are, and logs every request, so a test can say
// what the browser fetched.

import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import zlib from "node:zlib";

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".bmp": "image/bmp",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
};

// Serves the files under `root` (and `files`, a map of path to text, the
// test's own pages) on a free port of 127.0.0.1, as a static host does,
// under the path `base`; anything else is 404. It can be as slow, broken or
// strict as real hosts are:
// - `latencyMs`: each answer waits this long first, as over a network;
// - `bytesPerSecond`: every answer's body shares one line of this speed;
// - `types`: Content-Type by file name, over the usual one by extension;
// - `headers`: added to every answer (Content-Security-Policy, COOP/COEP);
// - `faults`: by file name, { stallAfter: n } sends n bytes of the body and
//   then nothing more (the connection stays open), { cutAfter: n } sends n
//   bytes and closes the connection, { bytesPerSecond: n } sends the file
//   on a slow line of its own, { unsized: true } sends it without a
//   Content-Length (in chunks, as a host that makes its answers as it sends
//   them); `times` limits a fault to the first answers (all of them without
//   it);
// - `compress`: as a host that compresses does: a file's .br copy beside it
//   to a browser that takes brotli, else its .gz copy, else, for a type
//   that compresses (not PNG), the file gzipped as it is sent; "gzip": as
//   a host that only gzips, the same without the .br copies;
// - `etags`: an ETag of the file's date and size, as nginx makes it, and
//   304 to an If-None-Match that names it (Last-Modified and 304 to an
//   If-Modified-Since of that date are always sent);
// - `cacheControl`: name => the Cache-Control header for it (none for
//   undefined).
// Every request is logged in `requests` ({ name, status, bytes,
// headerBytes, askedAt, answeredAt, dest }: the bytes of the body sent, as
// they left, those of the answer's head, when it came and when its answer
// began, in ms of performance.now(), and what the browser asked for it as,
// its Sec-Fetch-Dest: "script", "style", "empty" for a fetch...). All of these can be changed while it runs
// (`server.options`); `refuse()` closes it and every open connection, so
// the browser finds nothing there (offline); `close()` the same, at the end.
export async function startServer(root, options = {}) {
  const server = { options: { latencyMs: 0, bytesPerSecond: 0, base: "/", types: {}, headers: {}, faults: {},
                              files: {}, ...options },
                   root, requests: [] };
  const startedAt = new Date(Math.floor(Date.now() / 1000) * 1000);
  const sharedLine = { freeAt: 0 }; // when the throttled line has sent what it was given
  const send = (response, body, fault, logged) => {
    const bytesPerSecond = fault?.bytesPerSecond ?? server.options.bytesPerSecond;
    const line = fault?.bytesPerSecond ? { freeAt: 0 } : sharedLine;
    const stopAt = Math.min(body.length, fault?.stallAfter ?? fault?.cutAfter ?? body.length);
    const chunk = bytesPerSecond ? Math.max(512, Math.round(bytesPerSecond / 20)) : body.length || 1;
    let at = 0;
    const next = () => {
      if (response.destroyed) return;
      if (at >= stopAt) {
        if (fault?.stallAfter === undefined) response.end();
        return; // a stall sends nothing more and keeps the connection open
      }
      const piece = body.subarray(at, Math.min(stopAt, at + chunk));
      at += piece.length;
      logged.bytes += piece.length;
      if (at >= stopAt && fault?.cutAfter !== undefined) {
        // Closed once what was sent has left, so the browser gets the start
        // of the answer and then nothing (not a connection that never
        // answered, which it would ask again).
        response.write(piece, () => setTimeout(() => response.socket?.destroy(), 100));
        return;
      }
      response.write(piece);
      if (!bytesPerSecond) {
        next();
        return;
      }
      const now = Date.now();
      line.freeAt = Math.max(line.freeAt, now) + piece.length * 1000 / bytesPerSecond;
      setTimeout(next, line.freeAt - now);
    };
    next();
  };
  const answer = (request, response) => {
    const { base, types, faults, files, compress, etags, cacheControl } = server.options;
    let headers = server.options.headers;
    const pathname = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const logged = { name: pathname, status: 404, bytes: 0, headerBytes: 0, askedAt: request.askedAt,
                     answeredAt: performance.now(), dest: request.headers["sec-fetch-dest"] };
    server.requests.push(logged);
    const notFound = () => response.writeHead(404, headers).end();
    if (!pathname.startsWith(base)) {
      notFound();
      return;
    }
    let name = pathname.slice(base.length);
    if (name === "" || name.endsWith("/")) name += "index.html";
    logged.name = name;
    const file = path.join(server.root, path.normalize(name));
    const own = files[name];
    if (own === undefined && !file.startsWith(server.root + path.sep)) {
      notFound();
      return;
    }
    const reply = (bytes, modified, file = null) => {
      const lastModified = modified.toUTCString();
      const etag = `"${Math.floor(modified.getTime() / 1000).toString(16)}-${bytes.length.toString(16)}"`;
      const caching = cacheControl?.(name);
      headers = { ...(caching ? { "Cache-Control": caching } : {}), ...(etags ? { ETag: etag } : {}), ...headers };
      if (request.headers["if-modified-since"] === lastModified ||
          (etags && request.headers["if-none-match"] === etag)) {
        logged.status = 304;
        response.writeHead(304, headers);
        logged.headerBytes = response._header.length;
        response.end();
        return;
      }
      const type = types[name] ?? contentTypes[path.extname(name)] ?? "application/octet-stream";
      if (compress && type !== "image/png") {
        const accepted = request.headers["accept-encoding"] ?? "";
        const copy = encoding => file && fs.existsSync(`${file}.${encoding}`) && fs.readFileSync(`${file}.${encoding}`);
        let encoded = null;
        if (compress !== "gzip" && /\bbr\b/.test(accepted) && (encoded = copy("br"))) headers = { "Content-Encoding": "br", ...headers };
        else if (/\bgzip\b/.test(accepted)) {
          encoded = copy("gz") || zlib.gzipSync(bytes, { level: 9 });
          headers = { "Content-Encoding": "gzip", ...headers };
        }
        if (encoded) {
          bytes = encoded;
          headers = { Vary: "Accept-Encoding", ...headers };
        }
      }
      logged.status = 200;
      let fault = faults[name];
      if (fault?.times !== undefined && fault.times-- <= 0) fault = undefined;
      const length = fault?.unsized ? {} : { "Content-Length": bytes.length };
      response.writeHead(200, { "Content-Type": type, ...length, "Last-Modified": lastModified, ...headers });
      logged.headerBytes = response._header.length;
      if (request.method === "HEAD") response.end();
      else send(response, bytes, fault, logged);
    };
    if (own !== undefined) {
      reply(Buffer.from(own), startedAt);
      return;
    }
    fs.stat(file, (error, stat) => {
      if (error || !stat.isFile()) {
        notFound();
        return;
      }
      fs.readFile(file, (error, bytes) => {
        if (error) notFound();
        else reply(bytes, new Date(Math.floor(stat.mtimeMs / 1000) * 1000), file);
      });
    });
  };
  const http_ = http.createServer((request, response) => {
    request.askedAt = performance.now();
    setTimeout(() => answer(request, response), server.options.latencyMs);
  });
  await new Promise(resolve => http_.listen(0, "127.0.0.1", resolve));
  server.origin = `http://127.0.0.1:${http_.address().port}`;
  server.url = server.origin + server.options.base;
  server.refuse = () => {
    http_.close();
    http_.closeAllConnections();
  };
  server.close = server.refuse;
  // The bodies sent for `name` in full or in part, so far.
  server.answered = name => server.requests.filter(logged => logged.name === name && logged.status === 200).length;
  return server;
}
