// The hosts people serve the page from: Debian's nginx, Apache and Caddy,
// each started on 127.0.0.1 on a free port, with a configuration, pid file,
// logs and temporary folders of its own in a folder of the test's, and the
// lines docs/web.md gives for it read out of docs/web.md itself (its fenced
// blocks, marked with the host's name and where the lines go), so that what
// is tested is what the docs say. Each serves a copy of the page under
// /velmora/, with a security header of the host's own on every answer.

import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { waitStallMs } from "./patience.mjs";

const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const hostsDoc = path.join(sourceDir, "docs/web.md");
// Where docs/web.md's lines serve the page from, and at which path.
const docsFolder = "/var/www/velmora";
export const hostBase = "/velmora/";
// The strict Content-Security-Policy docs/web.md says the page works under
// (its line "    Content-Security-Policy: ..."): the host's own header in
// these tests, which the page's lines must leave on every answer, and the
// strict host of the hosting suite.
export const documentedPolicy = (() => {
  const line = /^ {4}Content-Security-Policy: (.+)$/m.exec(fs.readFileSync(hostsDoc, "utf8"));
  if (!line) throw new Error("docs/web.md gives no Content-Security-Policy line");
  return line[1];
})();
export const hostsOwnHeader = { name: "content-security-policy", value: documentedPolicy };

// The fenced blocks of `doc` whose info string is `marker` ("nginx server"),
// each as its text.
export function docsBlocks(marker, doc = fs.readFileSync(hostsDoc, "utf8")) {
  const blocks = [];
  const fence = /^```([^\n]*)\n([\s\S]*?)^```$/gm;
  for (let found; (found = fence.exec(doc));) if (found[1].trim() === marker) blocks.push(found[2]);
  return blocks;
}

function docsLines(marker, doc) {
  const blocks = docsBlocks(marker, doc);
  if (blocks.length !== 1) throw new Error(`docs/web.md has ${blocks.length} blocks marked "${marker}", not one`);
  return blocks[0];
}

// Whether a host's lines send brotli copies: nginx's only with its module's
// line in them.
const linesServeBrotli = lines => !/^\s*#\s*brotli_static/m.test(lines);

const freePort = () => new Promise((resolve, reject) => {
  const probe = net.createServer();
  probe.on("error", reject);
  probe.listen(0, "127.0.0.1", () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});

// The modules Debian's nginx loads (/etc/nginx/modules-enabled), by their
// full paths: the files name them relative to nginx's own prefix.
const enabledNginxModules = (enabled = "/etc/nginx/modules-enabled") =>
  (fs.existsSync(enabled) ? fs.readdirSync(enabled) : []).map(file => fs.readFileSync(path.join(enabled, file), "utf8"))
    .join("\n").replace(/(load_module\s+)(modules\/)/g, "$1/usr/share/nginx/$2");

const asRoot = process.getuid?.() === 0;
const apacheModules = "/usr/lib/apache2/modules";

// The configuration of each host, around the docs' lines: `folder` is the
// host's own (configuration, pid, logs, temporary files), `site` the page's
// copy it serves, `port` where it listens.
const hosts = {
  nginx: {
    program: "/usr/sbin/nginx",
    configure({ folder, site, port, doc }) {
      const lines = name => docsLines(`nginx ${name}`, doc).replaceAll(`${docsFolder}/`, `${site}/`);
      const temp = name => path.join(folder, name);
      for (const name of ["body", "proxy", "fastcgi", "uwsgi", "scgi"]) fs.mkdirSync(temp(name), { recursive: true });
      const server = lines("server");
      fs.writeFileSync(path.join(folder, "nginx.conf"), `
${asRoot ? "user root root;" : ""}
daemon off;
worker_processes 1;
pid ${temp("nginx.pid")};
error_log ${temp("error.log")};
${enabledNginxModules()}
events { worker_connections 64; }
http {
    sendfile on;
    tcp_nopush on;
    types_hash_max_size 2048;
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    # What left for each request: head and body, and the body alone.
    log_format velmora_wire '$status $bytes_sent $body_bytes_sent $request_uri';
    access_log ${temp("access.log")} velmora_wire;
    client_body_temp_path ${temp("body")};
    proxy_temp_path ${temp("proxy")};
    fastcgi_temp_path ${temp("fastcgi")};
    uwsgi_temp_path ${temp("uwsgi")};
    scgi_temp_path ${temp("scgi")};
    gzip on;
${lines("http")}
    server {
        listen 127.0.0.1:${port};
        server_name 127.0.0.1;
        root ${path.join(folder, "www")};
        add_header Content-Security-Policy "${hostsOwnHeader.value}";
${server}
    }
}
`);
      fs.mkdirSync(path.join(folder, "www"), { recursive: true });
      return { args: ["-p", folder, "-c", path.join(folder, "nginx.conf"), "-e", temp("error.log")],
               brotli: linesServeBrotli(server),
               requests: () => fs.readFileSync(temp("access.log"), "utf8").split("\n").filter(Boolean).map(line => {
                 const [status, sent, bytes, uri] = line.split(" ");
                 return { name: decodeURIComponent(uri.replace(/\?.*/, "")).slice(hostBase.length), status: Number(status),
                          bytes: Number(bytes), headerBytes: Number(sent) - Number(bytes) };
               }) };
    },
  },
  apache: {
    program: "/usr/sbin/apache2",
    configure({ folder, site, port, doc }) {
      const lines = docsLines("apache server", doc).replaceAll(docsFolder, site);
      const modules = ["mpm_event", "authz_core", "alias", "dir", "mime", "filter", "deflate", "env", "setenvif",
                       "headers", "rewrite"];
      fs.writeFileSync(path.join(folder, "apache2.conf"), `
ServerRoot ${folder}
ServerName 127.0.0.1
PidFile ${path.join(folder, "apache2.pid")}
Mutex file:${folder} default
DefaultRuntimeDir ${folder}
Listen 127.0.0.1:${port}
ErrorLog ${path.join(folder, "error.log")}
LogLevel warn
${modules.map(name => `LoadModule ${name}_module ${apacheModules}/mod_${name}.so`).join("\n")}
${asRoot ? "User nobody\nGroup nogroup" : ""}
DocumentRoot ${path.join(folder, "www")}
<Directory />
    AllowOverride None
    Require all denied
</Directory>
Include /etc/apache2/mods-available/mime.conf
Include /etc/apache2/mods-available/deflate.conf
Include /etc/apache2/mods-available/dir.conf
Header set Content-Security-Policy "${hostsOwnHeader.value}"
${lines}
`);
      fs.mkdirSync(path.join(folder, "www"), { recursive: true });
      return { args: ["-d", folder, "-f", path.join(folder, "apache2.conf"), "-DFOREGROUND"], brotli: true };
    },
  },
  caddy: {
    program: "/usr/bin/caddy",
    // Its own gzip (Go's), at any level, leaves the texture half as large
    // again as zlib's best; nginx and Apache gzip with zlib.
    gzipsAsZlib: false,
    configure({ folder, site, port, doc }) {
      const lines = docsLines("caddy", doc).replaceAll(docsFolder, site);
      fs.writeFileSync(path.join(folder, "Caddyfile"), `{
    admin off
    auto_https off
    storage file_system ${path.join(folder, "storage")}
}
http://127.0.0.1:${port} {
    bind 127.0.0.1
    header Content-Security-Policy "${hostsOwnHeader.value}"
${lines}
}
`);
      return { args: ["run", "--config", path.join(folder, "Caddyfile"), "--adapter", "caddyfile"], brotli: true };
    },
  },
};
export const hostNames = Object.keys(hosts);
export const hostPrograms = Object.fromEntries(Object.entries(hosts).map(([name, host]) => [name, host.program]));

// Run as root, Apache serves as the user nobody (it will not as root), who
// may not pass through the folders above the test's (a clone in a folder
// only its owner may enter): its own files and its copy of the page go into
// a folder of their own under /tmp, open to nobody, and removed when it
// stops or the test ends. Gives { folder, site, remove() }.
function folderForNobody(folder, site) {
  const own = fs.mkdtempSync(path.join("/tmp", `velmora-${path.basename(folder)}-`));
  const remove = () => fs.rmSync(own, { recursive: true, force: true });
  process.once("exit", remove);
  fs.chmodSync(own, 0o755);
  const moved = { folder: path.join(own, "host"), site: path.join(own, "site"), remove };
  fs.cpSync(site, moved.site, { recursive: true });
  fs.mkdirSync(moved.folder);
  fs.chownSync(moved.folder, 65534, 65534);
  return moved;
}

// Starts `name` (nginx, apache, caddy) serving `site` (a copy of the page)
// with docs/web.md's lines (or those of `doc`, a text of the docs' form),
// its own files in `folder`, once it answers. Gives { name, origin, url,
// root (the folder it serves: `site`, or its copy for Apache run as root),
// brotli (whether its lines send the .br copies), gzipsAsZlib (whether it
// compresses with zlib, as well as gzip -9 can), log(), requests() (nginx
// alone: what it sent, from its log, as the test server's requests:
// { name, status, bytes, headerBytes }; the others' logs have no such
// figure), stop() }. The host
// dies with the test (it is stopped when the process that started it
// ends), and stop() ends it and waits for it.
export async function startHost(name, folder, site, { doc } = {}) {
  const host = hosts[name];
  let moved = null;
  if (asRoot && name === "apache") ({ folder, site } = moved = folderForNobody(folder, site));
  fs.mkdirSync(folder, { recursive: true });
  const port = await freePort();
  const { args, brotli, requests } = host.configure({ folder, site, port, doc });
  const output = fs.openSync(path.join(folder, "output.log"), "a");
  // setpriv ends the host with the test, however the test ends.
  const child = spawn("setpriv", ["--pdeathsig", "TERM", host.program, ...args],
                      { stdio: ["ignore", output, output],
                        env: { ...process.env, HOME: folder, XDG_DATA_HOME: path.join(folder, "data"),
                               XDG_CONFIG_HOME: path.join(folder, "config"), APACHE_RUN_DIR: folder } });
  fs.closeSync(output);
  let exited = null;
  const ended = new Promise(resolve => child.on("exit", (code, signal) => resolve(exited = { code, signal })));
  const log = () => ["output.log", "error.log"].map(file => path.join(folder, file)).filter(fs.existsSync)
    .map(file => fs.readFileSync(file, "utf8")).join("");
  // Until it takes a connection: it fails at once when the host ends, and
  // once it has been starting for the kit's stall bound.
  const startedAt = Date.now();
  for (;;) {
    if (exited) throw new Error(`${name} ended (${JSON.stringify(exited)}) before it answered: ${log()}`);
    const answered = await new Promise(resolve => {
      const socket = net.connect(port, "127.0.0.1", () => { socket.destroy(); resolve(true); });
      socket.on("error", () => resolve(false));
    });
    if (answered) break;
    if (Date.now() - startedAt > waitStallMs) throw new Error(`${name} took no connection for ${waitStallMs / 1000} s: ${log()}`);
    await new Promise(resolve => setTimeout(resolve, 100));
  }
  const origin = `http://127.0.0.1:${port}`;
  return {
    name, origin, url: origin + hostBase, root: site, brotli, gzipsAsZlib: host.gzipsAsZlib ?? true, log,
    requests: requests ?? (() => { throw new Error(`${name}'s log here gives no bytes on the wire`); }),
    stop: async () => {
      if (!exited) child.kill("SIGTERM");
      await ended;
      moved?.remove();
    },
  };
}
