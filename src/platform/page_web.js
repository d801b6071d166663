"use strict";
// The page runs the program as it runs on the desktop: Data/Particle.bmp is
// read from beside the page when the program starts (a file that is not
// there is a missing file), the Error window is a modal dialog that holds
// start-up until it is dismissed, and GLUT draws into the canvas.
//
// Each program runs in a frame of its own (velmora.js, its canvas, its
// WebGL context, its listeners and its WebAssembly memory all live in that
// frame's window). A restart removes the frame whole, so the browser frees
// everything of the old program at once; the page keeps nothing of it. The
// frame takes no input (the program takes none): touches, clicks and drops
// over the picture go to the page.

const page = document.documentElement;
const texturePath = "Data/Particle.bmp";
// A download that brings no byte for this long has stopped (index.html sets it).
const stallMs = Number(page.dataset.stallSeconds) * 1000;
// What the service worker keeps is named by the release (index.html's version).
const cacheName = `velmora-${page.dataset.version}`;
const screen = document.getElementById("screen");
const programArea = document.getElementById("program-area");
const loading = document.getElementById("loading");
const loadingWords = document.getElementById("loading-words");
const loadingProgress = document.getElementById("loading-progress");
const dialog = document.getElementById("message-window");
const okButton = document.getElementById("message-ok");
const fullWindowButton = document.getElementById("full-window");
const textureInput = document.getElementById("texture-file");

let program = null; // the running program, one at a time: { frame, module, looping, texture, scriptPart }
let runsHere = false; // served, and allowed to read its own files

// A file that could not be had: its name is in the message. A stall is one
// that stopped coming.
class LoadError extends Error {}
class StallError extends LoadError {}

// Words in place of the program, for what keeps it from running here;
// `retry` adds a button that starts it again.
function showProblem(text, { command = null, retry = null } = {}) {
  stopProgram();
  const problem = document.createElement("div");
  problem.id = "page-problem";
  problem.setAttribute("role", "alert");
  const words = document.createElement("p");
  words.textContent = text;
  if (command) {
    const code = document.createElement("code");
    code.textContent = command.line;
    words.append("\n\n", code, "\n\n" + command.after);
  }
  problem.append(words);
  const button = retry ? document.createElement("button") : null;
  if (button) {
    button.type = "button";
    button.textContent = "Try again";
    button.addEventListener("click", retry);
    problem.append(button);
  }
  programArea.replaceChildren(problem);
  screen.classList.remove("loading");
  button?.focus();
}

// Whether the browser offers WebGL (1) at all. The probe's context is given
// back at once (a browser allows only so many).
function webglOffered() {
  try {
    const context = document.createElement("canvas").getContext("webgl");
    context?.getExtension("WEBGL_lose_context")?.loseContext();
    return Boolean(context);
  } catch {
    return false;
  }
}

// --- Loading, said as it goes -----------------------------------------------

// The files on their way, each { name, received, size, quietSince }, with
// their bytes so far shown under "Loading Velmora…"; a file that brings no
// byte for stallMs is given up, and named. The program's script is loaded
// by its frame, whose bytes the page cannot count: it has stopped when no
// file has brought a byte for stallMs while it is still on its way.
const onTheWay = new Set();
let lastBytesAt = 0;
let watchdog = null;

function showProgress() {
  let received = 0, size = 0;
  for (const part of onTheWay) {
    received += part.received;
    size += Math.max(part.size, part.received);
  }
  const kB = bytes => Math.ceil(bytes / 1000);
  loadingWords.textContent = size ? `Loading Velmora… ${kB(received)} of ${kB(size)} kB` : "Loading Velmora…";
  if (size) {
    loadingProgress.max = size;
    loadingProgress.value = received;
  } else {
    loadingProgress.removeAttribute("value");
  }
}

function arrived(part, bytes) {
  part.received += bytes;
  part.quietSince = lastBytesAt = performance.now();
  showProgress();
}

// Puts `part` on the way; `stopped` is called with a LoadError once it stalls.
function setOff(name, stopped, { size = 0, counted = true } = {}) {
  const part = { name, received: 0, size, counted, quietSince: performance.now(), stopped };
  onTheWay.add(part);
  watchdog ??= setInterval(() => {
    const now = performance.now();
    for (const waiting of onTheWay) {
      const quiet = now - (waiting.counted ? waiting.quietSince : Math.max(waiting.quietSince, lastBytesAt));
      if (quiet > stallMs) {
        onTheWay.delete(waiting);
        waiting.stopped(new StallError(`${waiting.name} stopped loading: nothing of it came for ${stallMs / 1000} s.`));
      }
    }
    if (!onTheWay.size) {
      clearInterval(watchdog);
      watchdog = null;
    }
  }, Math.min(1000, stallMs / 4));
  showProgress();
  return part;
}

function landed(part) {
  onTheWay.delete(part);
  showProgress();
}

// The bytes of `name`, counted as they come; { status } alone for an answer
// that is not a success. Throws a LoadError that names the file when the
// download breaks off or stalls.
async function download(name, options = {}) {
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
    // the progress only.
    part.size = Number(response.headers.get("Content-Length")) || 0;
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
    throw new LoadError(`${name} could not be loaded: ${thrown.message || thrown.name}.`, { cause: thrown });
  } finally {
    landed(part);
  }
}

// The WebAssembly module, fetched (once, whatever type the server gives
// it) and compiled once for every program; after a failure the next start
// fetches it again. A copy is kept for the service worker, which finds it
// there and need not fetch it again.
let compiledModule = null, moduleKept = Promise.resolve();
function programModule() {
  compiledModule ??= download("velmora.wasm").then(({ status, bytes }) => {
    if (!bytes) throw new LoadError(`velmora.wasm could not be loaded (the server answered ${status}).`);
    if (window.caches && !navigator.serviceWorker?.controller)
      moduleKept = caches.open(cacheName).then(cache => cache.put("velmora.wasm", new Response(bytes, {
        headers: { "Content-Type": "application/wasm" } }))).catch(() => {});
    return WebAssembly.compile(bytes);
  });
  compiledModule.catch(() => { compiledModule = null; });
  return compiledModule;
}

// The texture as the server has it now, or null when it has none (any
// answer but a success, no server, a download that broke off).
const serverTexture = () => download(texturePath, { cache: "no-store" })
  .then(({ bytes }) => bytes ?? null, thrown => (thrown instanceof StallError ? Promise.reject(thrown) : null));

// --- The Error window -------------------------------------------------------

// Modal: while it is up nothing else starts, Enter, Space and Escape close it
// wherever the focus went in the page, Tab keeps the focus on OK, and a
// click beside it leaves the focus there.
function showMessageWindow(title, text) {
  document.getElementById("message-title").textContent = title;
  document.getElementById("message-text").textContent = text;
  return new Promise(resolve => {
    dialog.addEventListener("close", () => resolve(), { once: true });
    dialog.showModal();
    okButton.focus();
  });
}

window.addEventListener("keydown", event => {
  if (!dialog.open) {
    if (event.key === "Escape" && fullView()) leaveFullView();
    return;
  }
  if (event.key === "Enter" || event.key === " ") {
    event.preventDefault();
    dialog.close();
  } else if (event.key === "Tab") {
    event.preventDefault();
    okButton.focus();
  }
}, true);
window.addEventListener("mousedown", event => {
  if (dialog.open && event.target !== okButton) event.preventDefault(); // the focus stays on OK
}, true);
window.addEventListener("focusin", event => {
  if (dialog.open && event.target !== okButton) okButton.focus();
}, true);

// --- Starting and stopping the program --------------------------------------

// Gives the old program's context back at once (the browser would otherwise
// wait for its collector to notice), then removes its frame and with it
// everything else the program had.
function stopProgram() {
  if (!program) return;
  const { frame, scriptPart } = program;
  program = null;
  onTheWay.delete(scriptPart);
  showProgress();
  try {
    const canvas = frame.contentDocument?.getElementById("canvas");
    const context = canvas?.getContext("webgl2") ?? canvas?.getContext("webgl");
    context?.getExtension("WEBGL_lose_context")?.loseContext();
  } catch {
    // a frame that never got so far has no context to give back
  }
  frame.remove();
}

// What the program stopped on at start-up or later, shown in its place. A
// file that could not be had is named, with a way to try again. A program
// whose canvas has no WebGL 2 stops at its first GL call: what the page
// needs is said instead.
function programFailed(started, thrown) {
  if (program !== started) return;
  if (thrown instanceof LoadError) {
    showProblem(thrown.message, { retry: () => startProgram(started.texture) });
    return;
  }
  let drawsHere = true;
  try {
    drawsHere = Boolean(started.frame.contentDocument.getElementById("canvas").getContext("webgl2"));
  } catch {
    // a canvas that throws tells nothing of WebGL: the error is what it threw
  }
  if (!drawsHere) {
    showProblem("Velmora needs WebGL 2, and this browser offers " +
                (webglOffered() ? "only WebGL 1 here: WebGL 2 is turned off or blocked"
                                : "no WebGL here: WebGL is turned off or blocked") +
                " (browsers block it on some graphics drivers). Try another browser, or turn WebGL 2 on " +
                "in this one's settings.");
    return;
  }
  const what = thrown instanceof Error ? thrown.message || thrown.name : String(thrown);
  showProblem(`Velmora stopped with an error:\n${what}`);
}

// Starts the program with what `texture()` promises as its
// Data/Particle.bmp, ending the one that runs now: the file's bytes, null
// for no file, or "folder" for a folder in its place. The new frame is made
// at once, so two requests never leave two programs: the last one asked for
// is the one left, and the ones before it stop where they are, quietly.
// The first program runs in the frame the page comes with (index.html
// has it, so that its script loads while the page's own does).
function startProgram(texture, pageFrame = null) {
  stopProgram();
  const frame = pageFrame ?? document.createElement("iframe");
  frame.id = "program";
  frame.title = "Velmora";
  frame.tabIndex = -1; // the program takes no input: no tab stop of its own
  const started = { frame, module: null, looping: false, texture, scriptPart: null };
  program = started;
  const failed = thrown => programFailed(started, thrown);

  // The frame's document (program.html) holds the canvas and loads the
  // program's script; once it has loaded, the program is made.
  started.scriptPart = setOff("velmora.js", failed, { counted: false });
  const loaded = () => {
    landed(started.scriptPart);
    if (program !== started) return;
    const frameWindow = frame.contentWindow;
    if (typeof frameWindow.createVelmora !== "function") {
      failed(new LoadError("velmora.js could not be loaded: the download failed or broke off."));
      return;
    }
    frameWindow.addEventListener("error", event => failed(event.error ?? event.message));
    frameWindow.addEventListener("unhandledrejection", event => failed(event.reason));
    config.canvas = frameWindow.document.getElementById("canvas");
    watchContext(started, config.canvas);
    // The module compiled once for every program, instantiated in the frame.
    config.instantiateWasm = (imports, receiveInstance) => {
      programModule().then(module => frameWindow.WebAssembly.instantiate(module, imports))
        .then(instance => { if (program === started) receiveInstance(instance); }, failed);
      return {};
    };
    frameWindow.createVelmora(config).catch(failed);
  };
  const frameDocument = frame.contentDocument;
  if (pageFrame && frameDocument?.readyState === "complete" && frameDocument.URL !== "about:blank") {
    queueMicrotask(loaded);
  } else {
    frame.addEventListener("load", loaded, { once: true });
    if (!pageFrame) frame.src = "program.html";
  }
  loading.hidden = false;
  if (!pageFrame) programArea.replaceChildren(frame, loading);
  screen.classList.add("loading");

  const textureBytes = texture();
  const config = {
    showMessageWindow,
    // The texture comes while the module loads: start-up waits for it only
    // once the module is ready.
    preRun: [() => {
      config.FS.mkdir("/Data");
      config.addRunDependency("texture");
      textureBytes.then(bytes => {
        if (program !== started) return;
        if (bytes === "folder") config.FS.mkdir("/" + texturePath);
        else if (bytes) config.FS.writeFile("/" + texturePath, bytes);
        config.removeRunDependency("texture");
      }, () => {}); // said below
    }],
    // The first frame is drawn once main has entered GLUT's loop, which took
    // the canvas's size as its window's: from then on the page sizes it.
    preMainLoop: () => {
      if (program !== started) return false;
      if (!started.looping) {
        started.looping = true;
        loading.hidden = true;
        screen.classList.remove("loading");
        sizeProgram();
        keepForOffline();
      }
      return true;
    },
    // Every error the program meets comes here, as does main's return when
    // the Error window suspends it (an ExitStatus, its runtime going on).
    onAbort: failed,
    quit: (status, thrown) => {
      if (thrown?.name !== "ExitStatus") failed(thrown);
      throw thrown;
    },
  };
  started.module = config; // emscripten makes the module of the object it is given
  programModule().catch(failed); // on its way while the script loads
  textureBytes.catch(failed);
}

// --- A lost WebGL context ----------------------------------------------------

// The browser may take the context away (a GPU reset, a driver update, a
// phone reclaiming memory). The page asks for it back and, once it is back,
// starts the program again in a new frame (the old one's GL objects are
// gone); if it has not come back within the stall bound, the program starts
// again anyway, and a new frame that gets no WebGL 2 says so.
function watchContext(started, canvas) {
  canvas.addEventListener("webglcontextlost", event => {
    event.preventDefault(); // without it the browser never gives the context back
    if (program !== started) return;
    const again = () => { if (program === started) startProgram(started.texture); };
    const notice = document.createElement("p");
    notice.id = "context-lost";
    notice.setAttribute("role", "status");
    notice.textContent = "The browser took the graphics away (the GPU was reset, or it needed the memory). " +
                         "Velmora starts again when they are back.";
    programArea.append(notice);
    const timer = setTimeout(again, stallMs);
    canvas.addEventListener("webglcontextrestored", () => {
      clearTimeout(timer);
      again();
    }, { once: true });
  });
}

// --- The program's size: 640 × 480, or the whole screen ----------------------

const fullView = () => document.body.classList.contains("full-window");

// The program's window: 640 × 480, or the browser's window in the
// full-window view, where the canvas has a pixel for each of the screen's.
function sizeProgram() {
  if (!program?.looping) return; // the first frame sizes it
  const full = fullView();
  const width = full ? window.innerWidth : 640, height = full ? window.innerHeight : 480;
  const ratio = full ? window.devicePixelRatio || 1 : 1;
  // GLUT measures its window in CSS pixels; the GL layer takes the viewport
  // the program sets to the canvas's own pixels by this ratio (and the frame
  // shows it, for whoever looks at the page).
  program.module.pixelRatio = ratio;
  program.frame.dataset.pixelRatio = String(ratio);
  program.module.setCanvasSize(width, height); // GLUT's window and the program's onReshape
  const canvas = program.frame.contentDocument.getElementById("canvas");
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
}

function setFullView(full) {
  document.body.classList.toggle("full-window", full);
  fullWindowButton.textContent = full ? "Leave full screen" : "Full screen";
  sizeProgram();
}

// The browser's real full screen where the page may have it (an embed
// needs allow="fullscreen"); elsewhere the view fills the browser's window.
// Escape leaves either.
function enterFullView() {
  setFullView(true);
  if (document.fullscreenEnabled) page.requestFullscreen().catch(() => {});
}
function leaveFullView() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  setFullView(false);
}
// Only the page itself goes full screen: when it comes out (Escape, or
// the browser's own way out), the full view ends with it.
document.addEventListener("fullscreenchange", () => {
  if (!document.fullscreenElement && fullView()) setFullView(false);
});
fullWindowButton.addEventListener("click", () => (fullView() ? leaveFullView() : enterFullView()));
window.addEventListener("resize", () => {
  if (fullView()) sizeProgram();
});

// --- Textures of the user's own ---------------------------------------------

// A file given while the Error window is up is refused, as a desktop modal
// dialog refuses the rest of its program's window: nothing starts behind it.
function startWith(texture) {
  if (dialog.open || !runsHere) return;
  startProgram(() => texture);
}

// A file that cannot be read (gone since, or forbidden) is a missing file.
const bytesOf = file => file.arrayBuffer().then(buffer => new Uint8Array(buffer), () => null);

document.getElementById("texture-button").addEventListener("click", () => textureInput.click());
textureInput.addEventListener("change", () => {
  const file = textureInput.files[0];
  textureInput.value = ""; // the same file again starts again
  if (file) startWith(bytesOf(file));
});
// Anywhere on the page, over the picture too (the program's frame takes no
// input). The first file of a drop is taken; a folder is what the desktop
// program meets when Data/Particle.bmp is a directory.
document.addEventListener("dragover", event => {
  event.preventDefault();
  if (!dialog.open) document.body.classList.add("dragging");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.addEventListener("drop", event => {
  event.preventDefault(); // the browser would open the file in place of the page
  document.body.classList.remove("dragging");
  const item = [...event.dataTransfer.items].find(candidate => candidate.kind === "file");
  if (!item) return;
  if (item.webkitGetAsEntry?.()?.isDirectory) startWith(Promise.resolve("folder"));
  else startWith(bytesOf(item.getAsFile()));
});

// --- Offline -------------------------------------------------------------------

// Once the flame is drawn, the service worker keeps the page and its files
// for the next visit, offline too (where the browser offers it: a served
// page of its own origin).
function keepForOffline() {
  if (!window.isSecureContext || !navigator.serviceWorker) return;
  moduleKept.then(() => navigator.serviceWorker.register("service-worker.js")).catch(() => {});
}

// --- Start-up ----------------------------------------------------------------

if (location.protocol === "file:") {
  showProblem("This page must be served, not opened from the disk: opened as a file, the browser will not " +
              "let it read its program (velmora.wasm) or its texture. In the folder that holds index.html, run",
              { command: { line: "python3 -m http.server 8000",
                           after: "and open http://localhost:8000/ in the browser." } });
} else if (window.origin === "null") {
  showProblem("Velmora cannot run in this frame: the page that shows it keeps it in a sandbox without " +
              "allow-same-origin, where it may not read its own files (velmora.wasm and its texture). " +
              "Embed it with sandbox=\"allow-scripts allow-same-origin\", or with no sandbox.");
} else {
  runsHere = true;
  startProgram(serverTexture, document.getElementById("program"));
}
