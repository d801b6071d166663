// The program's life: started in a frame of its own, stopped with it, and
// what it stopped on said in its place.
//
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

import { showMessageWindow } from "./dialog.js";
import {
  LoadError, came, forgotten, moduleKept, newStart, programModule, programScript, scriptBytes, setOff, stallMs, texturePath,
} from "./downloads.js";
import { showLoading, showNotice, showProblem, showProgram } from "./view.js";

let program = null; // the running program, one at a time: { frame, module, looping, texture, scriptPart }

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

// Gives the old program's context back at once (the browser would otherwise
// wait for its collector to notice), then removes its frame and with it
// everything else the program had.
function stopProgram() {
  if (!program) return;
  const { frame, scriptPart } = program;
  program = null;
  forgotten(scriptPart);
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
  // The words replace the program, which is stopped as they are shown.
  const say = (text, options) => {
    stopProgram();
    showProblem(text, options);
  };
  if (thrown instanceof LoadError) {
    say(thrown.message, { retry: () => startProgram(started.texture) });
    return;
  }
  let drawsHere = true;
  try {
    drawsHere = Boolean(started.frame.contentDocument.getElementById("canvas").getContext("webgl2"));
  } catch {
    // a canvas that throws tells nothing of WebGL: the error is what it threw
  }
  if (!drawsHere) {
    say("Velmora needs WebGL 2, and this browser offers " +
        (webglOffered() ? "only WebGL 1 here: WebGL 2 is turned off or blocked"
                        : "no WebGL here: WebGL is turned off or blocked") +
        " (browsers block it on some graphics drivers). Try another browser, or turn WebGL 2 on " +
        "in this one's settings.");
    return;
  }
  const what = thrown instanceof Error ? thrown.message || thrown.name : String(thrown);
  say(`Velmora stopped with an error:\n${what}`);
}

// Starts the program with what `texture()` promises as its
// Data/Particle.bmp, ending the one that runs now: the file's bytes, null
// for no file, or "folder" for a folder in its place. The new frame is made
// at once, so two requests never leave two programs: the last one asked for
// is the one left, and the ones before it stop where they are, quietly.
// The first program runs in the frame the page comes with (index.html
// has it, so that its script loads while the page's own does).
export function startProgram(texture, pageFrame = null) {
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
  // The first program's script is counted as the page fetches it (index.html
  // asked for it at once); a later one's, from the cache, once it is there.
  newStart();
  started.scriptPart = setOff("velmora.js", failed, { counted: false, size: pageFrame ? 0 : scriptBytes });
  if (pageFrame) programScript().catch(failed);
  const loaded = () => {
    came(started.scriptPart);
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
  showLoading(frame, pageFrame);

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
        showProgram(started);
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
    showNotice("context-lost", "The browser took the graphics away (the GPU was reset, or it needed the memory). " +
                               "Velmora starts again when they are back.");
    const timer = setTimeout(again, stallMs);
    canvas.addEventListener("webglcontextrestored", () => {
      clearTimeout(timer);
      again();
    }, { once: true });
  });
}

// Once the flame is drawn, the service worker keeps the page and its files
// for the next visit, offline too (where the browser offers it: a served
// page of its own origin).
function keepForOffline() {
  if (!window.isSecureContext || !navigator.serviceWorker) return;
  moduleKept.then(() => navigator.serviceWorker.register("service-worker.js")).catch(() => {});
}
