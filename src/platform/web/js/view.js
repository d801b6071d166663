// What the page shows in the picture's place: the program's frame while it
// loads, with the bytes so far under "Loading Velmora…"; the program's
// picture, 640 × 480 or in full screen; or words for what keeps the
// program from running.

import { messageWindowOpen } from "./dialog.js";

// The page's parts, each looked up when it is first used (the module does
// nothing as it is loaded) and kept, as some leave the page and come back
// (the loading view, while a problem is shown).
const byId = id => {
  let part = null;
  return () => (part ??= document.getElementById(id));
};
const screen = byId("screen");
const programArea = byId("program-area");
const loading = byId("loading");
const loadingWords = byId("loading-words");
const loadingProgress = byId("loading-progress");
const controls = byId("controls");
const pauseButton = byId("pause-button");
const fullScreenButton = byId("full-screen-button");

let shown = null; // the program whose picture is shown, once it draws

// Loading, said as it goes: `received` of `size` bytes.
export function showProgress(received, size) {
  const kB = bytes => Math.ceil(bytes / 1000);
  loadingWords().textContent = size ? `Loading Velmora… ${kB(received)} of ${kB(size)} kB` : "Loading Velmora…";
  if (size) {
    loadingProgress().max = size;
    loadingProgress().value = received;
  } else {
    loadingProgress().removeAttribute("value");
  }
}

// The program's frame's style, given by the page (program.html's markup links no
// style sheet, so page.css is asked for once): the canvas fills the frame,
// and the frame's heading, for assistive technology, is not seen.
const programFrameStyle = `
  html, body, main { margin: 0; height: 100%; overflow: hidden; background: #000; }
  canvas { display: block; width: 100%; height: 100%; }
  h1 { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%); white-space: nowrap; }`;
export function styleProgramFrame(frameDocument) {
  const sheet = new frameDocument.defaultView.CSSStyleSheet();
  sheet.replaceSync(programFrameStyle);
  frameDocument.adoptedStyleSheets = [sheet];
}

// `frame` in the picture's place, with the loading view over it until its
// program draws; `pageFrame` is the one the page came with, already there.
export function showLoading(frame, pageFrame) {
  shown = null;
  screen().classList.remove("building-up");
  loading().hidden = false;
  if (!pageFrame) programArea().replaceChildren(frame, loading());
  screen().classList.add("loading");
}

// `program` ({ frame, module, buildingUp }) has drawn its first frame: its
// picture is sized from now on, and shown unless it is building up its
// fire, to be held still (showBuiltUp shows it then).
export function showProgram(program) {
  shown = program;
  if (program.buildingUp) {
    screen().classList.add("building-up");
  } else {
    loading().hidden = true;
    screen().classList.remove("loading");
  }
  sizeProgram();
}
export function showBuiltUp() {
  screen().classList.remove("building-up", "loading");
  loading().hidden = true;
}

// The pause control, for the running program: `toggle` is called on each
// press; `paused` says which way it goes now (null: no program to pause).
export function onPauseButton(toggle) {
  pauseButton().addEventListener("click", toggle);
}
export function showPaused(paused) {
  pauseButton().disabled = paused === null;
  pauseButton().textContent = paused ? "Play" : "Pause";
}

// Words over the picture, the program going on beneath (a lost context).
export function showNotice(id, text) {
  const notice = document.createElement("p");
  notice.id = id;
  notice.setAttribute("role", "status");
  notice.textContent = text;
  programArea().append(notice);
}

// Words in place of the program, for what stopped it (start.js says why
// it cannot run at all); `retry` adds a button that starts it again, which
// then has the focus.
export function showProblem(text, { retry = null } = {}) {
  shown = null;
  screen().classList.remove("building-up");
  const words = document.createElement("p");
  words.textContent = text;
  const problem = document.createElement("div");
  problem.id = "page-problem";
  problem.setAttribute("role", "alert");
  problem.append(words);
  if (retry) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = "Try again";
    button.addEventListener("click", retry);
    problem.append(button);
  }
  programArea().replaceChildren(problem);
  screen().classList.remove("loading");
  problem.querySelector("button")?.focus();
}

// --- Full screen: the program's window 640 × 480, or covering the screen ----

const inFullScreen = () => document.body.classList.contains("full-screen");

// The program's window: 640 × 480, or the browser's window in full screen,
// where the canvas has a pixel for each of the screen's.
function sizeProgram() {
  if (!shown) return; // the first frame sizes it
  const full = inFullScreen();
  const width = full ? window.innerWidth : 640, height = full ? window.innerHeight : 480;
  const ratio = full ? window.devicePixelRatio || 1 : 1;
  // GLUT measures its window in CSS pixels; the GL layer takes the viewport
  // the program sets to the canvas's own pixels by this ratio (and the frame
  // shows it, for whoever looks at the page).
  shown.module.pixelRatio = ratio;
  shown.frame.dataset.pixelRatio = String(ratio);
  shown.module.setCanvasSize(width, height); // GLUT's window and the program's onReshape
  const canvas = shown.frame.contentDocument.getElementById("canvas");
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
}

function setFullScreen(full) {
  document.body.classList.toggle("full-screen", full);
  fullScreenButton().textContent = full ? "Leave full screen" : "Full screen";
  sizeProgram();
  placeControls();
}

// The browser's real full screen where the page may have it (an embed
// needs allow="fullscreen"); elsewhere the picture fills the browser's
// window. Escape leaves either.
function enterFullScreen() {
  setFullScreen(true);
  if (document.fullscreenEnabled) document.documentElement.requestFullscreen().catch(() => {});
}
function leaveFullScreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  setFullScreen(false);
}

// --- The controls, never on the flame ------------------------------------------

// Full screen is offered where it can work: where the browser allows it, or
// where filling the window changes what is seen (the picture is smaller
// than the window); in full screen, to leave it.
function offerFullScreen() {
  const fills = Math.abs(window.innerWidth - screen().offsetWidth) < 1 &&
                Math.abs(window.innerHeight - screen().offsetHeight) < 1;
  fullScreenButton().hidden = !document.fullscreenEnabled && !inFullScreen() && fills;
}

// Below the picture where the window has room for them there, else beside
// it where it has room on both sides, else on the picture's strips beside
// the flame (page.css sizes them to fit those).
const controlsMargin = 6;
function placeControls() {
  offerFullScreen();
  controls().classList.remove("beside");
  controls().classList.add("below");
  if (controls().getBoundingClientRect().bottom + controlsMargin <= window.innerHeight) return;
  controls().classList.replace("below", "beside");
  const boxes = [...controls().querySelectorAll("#texture-button, #view-controls")].map(part => part.getBoundingClientRect());
  if (boxes.every(box => box.left >= controlsMargin && box.right <= window.innerWidth - controlsMargin &&
                         box.top >= controlsMargin)) return;
  controls().classList.remove("beside");
}

// Full screen's control and keys, and the controls placed as the window
// changes, from now on.
export function setUpView() {
  // Only the page itself goes full screen: when it comes out (Escape, or
  // the browser's own way out), full screen ends with it.
  document.addEventListener("fullscreenchange", () => {
    if (!document.fullscreenElement && inFullScreen()) setFullScreen(false);
  });
  fullScreenButton().addEventListener("click", () => (inFullScreen() ? leaveFullScreen() : enterFullScreen()));
  // (While the Error window is up, Escape is the dialog's.)
  window.addEventListener("keydown", event => {
    if (event.key === "Escape" && !messageWindowOpen() && inFullScreen()) leaveFullScreen();
  }, true);
  window.addEventListener("resize", () => {
    if (inFullScreen()) sizeProgram();
    placeControls();
  });
  placeControls();
}
