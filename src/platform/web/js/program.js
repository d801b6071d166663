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
  LoadError, download, moduleKept, newStart, programModule, programScript, shownName, stallMs, texturePath,
} from "./downloads.js";
import { programFrame } from "./site.js";
import {
  onPauseButton, showBuiltUp, showLoading, showNotice, showPaused, showProblem, showProgram, styleProgramFrame,
} from "./view.js";

// The running program, one at a time: { frame, module, looping, texture,
// steps, buildingUp, paused, resume }.
let program = null;

// For a visitor who asked for reduced motion, the flame is held still once
// the fire has built up: by its 400th frame the first generation of
// particles has burnt out and the flame stands over the emitter.
const builtUpSteps = 400;
const reducedMotion = () => window.matchMedia("(prefers-reduced-motion: reduce)").matches;

// Whether the browser offers `kind` ("webgl2", "webgl") here, asked once:
// the probe's context is given back at once (a browser allows only so
// many). A browser that throws when asked tells nothing of WebGL: it is
// taken to offer it, and the program says what it threw.
const offers = {};
function offered(kind) {
  offers[kind] ??= (() => {
    try {
      const context = document.createElement("canvas").getContext(kind);
      context?.getExtension("WEBGL_lose_context")?.loseContext();
      return Boolean(context);
    } catch {
      return true;
    }
  })();
  return offers[kind];
}

// Gives the old program's context back at once (the browser would otherwise
// wait for its collector to notice), then removes its frame and with it
// everything else the program had.
function stopProgram() {
  if (!program) return;
  const { frame } = program;
  program = null;
  showPaused(null);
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
        (offered("webgl") ? "only WebGL 1 here: WebGL 2 is turned off or blocked"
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
  newStart();
  const frame = pageFrame ?? document.createElement("iframe");
  frame.id = "program";
  frame.title = "Velmora";
  frame.tabIndex = -1; // the program takes no input: no tab stop of its own
  const started = { frame, module: null, looping: false, texture, steps: 0, buildingUp: reducedMotion(),
                    paused: false, resume: null };
  program = started;
  showPaused(null);
  const failed = thrown => programFailed(started, thrown);
  // Start-up goes on from the page's own callbacks (the module or the
  // texture come last): what main throws there is the program's, said in
  // its place, not left uncaught in the page (an ExitStatus is main
  // suspended by the Error window, its runtime going on).
  const goOn = step => {
    try {
      step();
    } catch (thrown) {
      if (thrown?.name !== "ExitStatus") failed(thrown);
    }
  };

  // The frame's document (program.html's markup, srcdoc) holds the canvas. The program's
  // script is fetched here, so that its bytes are counted and a stall is
  // seen as one; once both have come, the frame runs those very bytes (a
  // blob: URL of the frame's own, so the script is asked of the server
  // once) and the program is made.
  const made = () => {
    if (program !== started) return;
    const frameWindow = frame.contentWindow;
    // Without WebGL 2 the program would stop at its first GL call: said before it starts.
    if (!offered("webgl2")) {
      failed(new Error("no WebGL 2"));
      return;
    }
    if (typeof frameWindow.createVelmora !== "function") {
      failed(new LoadError(`${shownName(programScript)} could not be loaded: the download failed or broke off.`));
      return;
    }
    // What the program throws is said in its place: handled, not left to
    // the console as uncaught.
    frameWindow.addEventListener("error", event => {
      event.preventDefault();
      failed(event.error ?? event.message);
    });
    frameWindow.addEventListener("unhandledrejection", event => {
      event.preventDefault();
      failed(event.reason);
    });
    config.canvas = frameWindow.document.getElementById("canvas");
    watchContext(started, config.canvas);
    holdFrames(started, frameWindow);
    // The module compiled once for every program, instantiated in the frame.
    config.instantiateWasm = (imports, receiveInstance) => {
      programModule().then(module => frameWindow.WebAssembly.instantiate(module, imports))
        .then(instance => { if (program === started) goOn(() => receiveInstance(instance)); }, failed);
      return {};
    };
    frameWindow.createVelmora(config).catch(failed);
  };
  const script = download(programScript).then(({ status, bytes }) => {
    if (!bytes) throw new LoadError(`${shownName(programScript)} could not be loaded (the server answered ${status}).`);
    return bytes;
  });
  const frameLoaded = new Promise(resolve => {
    const frameDocument = frame.contentDocument;
    if (pageFrame && frameDocument?.readyState === "complete" && frameDocument.URL !== "about:blank") {
      resolve();
    } else {
      frame.addEventListener("load", () => resolve(), { once: true });
      if (!pageFrame) frame.srcdoc = programFrame;
    }
  });
  Promise.all([script, frameLoaded]).then(([bytes]) => {
    if (program !== started) return;
    const frameWindow = frame.contentWindow, frameDocument = frame.contentDocument;
    styleProgramFrame(frameDocument);
    const element = frameDocument.createElement("script");
    element.src = frameWindow.URL.createObjectURL(new frameWindow.Blob([bytes], { type: "text/javascript" }));
    const ran = () => {
      frameWindow.URL.revokeObjectURL(element.src);
      made();
    };
    element.addEventListener("load", ran, { once: true });
    element.addEventListener("error", ran, { once: true }); // made says what is missing
    frameDocument.body.append(element);
  }, failed);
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
        goOn(() => config.removeRunDependency("texture"));
      }, () => {}); // said below
    }],
    // The first frame is drawn once main has entered GLUT's loop, which took
    // the canvas's size as its window's: from then on the page sizes it.
    preMainLoop: () => {
      if (program !== started) return false;
      started.steps += 1;
      if (!started.looping) {
        started.looping = true;
        showProgram(started);
        if (!started.buildingUp) showPaused(false);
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

// The program has no clock: it draws a frame each time the browser gives
// it an animation frame, and asks for the next one as it draws. Paused, the
// page holds back the frame it asked for and gives it on resuming, so the
// program draws the very frames it would have drawn, later, and asks for
// nothing meanwhile. A program building up its fire is held, and shown,
// once it has drawn builtUpSteps frames.
function holdFrames(started, frameWindow) {
  const request = frameWindow.requestAnimationFrame.bind(frameWindow);
  let held = null;
  frameWindow.requestAnimationFrame = callback => {
    if (started.buildingUp && started.steps >= builtUpSteps) {
      started.buildingUp = false;
      started.paused = true;
      showBuiltUp();
      showPaused(true);
    }
    if (!started.paused) return request(callback);
    held = callback;
    return 0;
  };
  started.resume = () => {
    started.paused = false;
    const callback = held;
    held = null;
    if (callback) request(callback);
  };
}

// Pause and Play, for whichever program runs, from now on.
export function setUpProgram() {
  onPauseButton(() => {
    if (!program?.looping || program.buildingUp) return;
    if (program.paused) program.resume();
    else program.paused = true;
    showPaused(program.paused);
  });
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
