// Every host's lines in docs/web.md, on the real host: Debian's nginx,
// Apache and Caddy, each started with the lines read out of docs/web.md,
// serving the built page under /velmora/ beside a header of the host's
// own. For every file of the page: its type; its .br copy to a browser that
// takes brotli and its .gz copy (or, for the texture, itself gzipped) to
// one that takes only gzip, each with Vary: Accept-Encoding, and itself to
// one that takes neither; a year and immutable for the names made of the
// content, no-cache for the rest; 304 when it is asked for again with the
// validators it came with; the host's own header kept. And /velmora sent
// on to /velmora/.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import zlib from "node:zlib";

import { builtSite, pageFiles } from "../kit/page_probes.mjs";
import { hostBase, hostNames, hostsOwnHeader, startHost } from "../kit/real_hosts.mjs";
import { makeSite, removeTestFolder, testFolder, unhashedName } from "../kit/test_folders.mjs";

// The types a browser must be given (the module's may be either: the page
// compiles its bytes itself).
const types = { ".html": ["text/html"], ".css": ["text/css"], ".js": ["text/javascript", "application/javascript"],
                ".wasm": ["application/wasm", "application/octet-stream"], ".png": ["image/png"],
                ".bmp": ["image/bmp"], ".webmanifest": ["application/manifest+json"], ".txt": ["text/plain"] };
const texture = "Data/Particle.bmp";

// One answer, as it came off the wire (not decoded): { status, headers, body }.
const ask = (url, headers = {}) => new Promise((resolve, reject) => {
  http.get(url, { headers, agent: false }, response => {
    const chunks = [];
    response.on("data", chunk => chunks.push(chunk));
    response.on("end", () => resolve({ status: response.statusCode, headers: response.headers,
                                       body: Buffer.concat(chunks) }));
    response.on("error", reject);
  }).on("error", reject);
});
const mediaType = answer => (answer.headers["content-type"] ?? "").split(";")[0].trim().toLowerCase();
const varies = answer => (answer.headers.vary ?? "").toLowerCase().split(/\s*,\s*/).includes("accept-encoding");

// The page's files as a host serves them: files.txt's and files.txt
// itself, the page's address ("") as index.html.
const served = [{ name: "", file: "index.html" }, { name: "files.txt", file: "files.txt" },
                ...pageFiles.map(({ name }) => ({ name, file: name }))];

for (const hostName of hostNames) {
  describe(`docs/web.md's lines on ${hostName}`, () => {
    let folder, host, site;
    before(async () => {
      assert.ok(builtSite && fs.existsSync(path.join(builtSite, "index.html")), "VELMORA_WEB_SITE must name the built page");
      folder = testFolder(`host-lines-${hostName}-`);
      site = makeSite(path.join(folder, "site"), builtSite, fs.readFileSync(path.join(builtSite, texture)));
      host = await startHost(hostName, path.join(folder, hostName), site);
    });
    after(async () => {
      await host?.stop();
      if (folder) removeTestFolder(folder);
    });

    test("every file: its type, its copies, its caching, a 304 when asked again, the host's own header", async () => {
      const problems = [];
      const expect = (what, holds) => { if (!holds) problems.push(what); };
      for (const { name, file } of served) {
        const bytes = fs.readFileSync(path.join(site, file));
        const url = host.url + name;
        const said = `${name || "the page's address"}`;
        const plain = await ask(url);
        expect(`${said}: 200 (${plain.status})`, plain.status === 200);
        expect(`${said}: its type, not ${plain.headers["content-type"]}`,
               types[path.extname(file)].includes(mediaType(plain)));
        expect(`${said}: itself to a browser that takes no encoding`,
               !plain.headers["content-encoding"] && plain.body.equals(bytes));
        expect(`${said}: the host's own ${hostsOwnHeader.name}`,
               plain.headers[hostsOwnHeader.name] === hostsOwnHeader.value);
        const caching = plain.headers["cache-control"] ?? "";
        if (unhashedName(file) === file)
          expect(`${said}: checked on every visit, not "${caching}"`, /\bno-cache\b/.test(caching));
        else
          expect(`${said}: kept a year and immutable, not "${caching}"`,
                 /\bmax-age=31536000\b/.test(caching) && /\bimmutable\b/.test(caching) && !/no-cache/.test(caching));
        const hasCopy = encoding => fs.existsSync(path.join(site, `${file}.${encoding}`));
        const encodings = [
          ...(hasCopy("br") && host.brotli ? [{ accept: "gzip, deflate, br", encoding: "br",
                                               decode: zlib.brotliDecompressSync }] : []),
          ...(hasCopy("gz") || file === texture ? [{ accept: "gzip, deflate", encoding: "gzip",
                                                     decode: zlib.gunzipSync }] : []),
        ];
        for (const { accept, encoding, decode } of encodings) {
          const answer = await ask(url, { "Accept-Encoding": accept });
          expect(`${said}: ${encoding} to "${accept}", not ${answer.headers["content-encoding"]}`,
                 answer.headers["content-encoding"] === encoding);
          expect(`${said}: ${encoding}, its type, not ${answer.headers["content-type"]}`,
                 types[path.extname(file)].includes(mediaType(answer)));
          let decoded = null;
          try { decoded = decode(answer.body); } catch { /* said below */ }
          expect(`${said}: its ${encoding} answer is the file`, decoded?.equals(bytes));
          expect(`${said}: ${encoding} with Vary: Accept-Encoding, not ${answer.headers.vary}`, varies(answer));
          // Compressed as it is sent: about as well as gzip -9 does (a
          // host's fastest level leaves it a quarter larger).
          if (file === texture && encoding === "gzip" && host.gzipsAsZlib) {
            // (Node's zlib makes a larger one at any level.)
            const best = execFileSync("gzip", ["-9", "-n", "-c"], { input: bytes }).length;
            expect(`${said}: gzipped about as well as gzip -9 (${best} B), not in ${answer.body.length} B`,
                   answer.body.length <= 1.1 * best);
          }
        }
        // Asked again as a browser asks, with what its copy came with.
        for (const accept of [undefined, "gzip, deflate", "gzip, deflate, br"]) {
          const first = await ask(url, accept ? { "Accept-Encoding": accept } : {});
          const again = await ask(url, {
            ...(accept ? { "Accept-Encoding": accept } : {}),
            ...(first.headers.etag ? { "If-None-Match": first.headers.etag } : {}),
            ...(first.headers["last-modified"] ? { "If-Modified-Since": first.headers["last-modified"] } : {}),
          });
          expect(`${said}: 304 when asked again (accepting ${accept ?? "nothing"}) with ETag ${first.headers.etag
                  } and Last-Modified ${first.headers["last-modified"]}, not ${again.status}`, again.status === 304);
        }
      }
      assert.deepEqual(problems, []);
    });

    test("/velmora is sent on to /velmora/", async () => {
      const answer = await ask(host.origin + hostBase.replace(/\/$/, ""));
      assert.ok([301, 302, 307, 308].includes(answer.status), `${answer.status}`);
      assert.equal(new URL(answer.headers.location, host.origin).href, host.url);
    });
  });
}
