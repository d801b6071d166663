// Textures of the user's own: a BMP file picked ("Your own texture…") or
// dropped anywhere on the page starts the program again with it as its
// Data/Particle.bmp.

import { messageWindowOpen } from "./dialog.js";
import { startProgram } from "./program.js";

// A file given while the Error window is up is refused, as a desktop modal
// dialog refuses the rest of its program's window: nothing starts behind it.
function startWith(texture) {
  if (messageWindowOpen()) return;
  startProgram(() => texture);
}

// A file that cannot be read (gone since, or forbidden) is a missing file.
const bytesOf = file => file.arrayBuffer().then(buffer => new Uint8Array(buffer), () => null);

// "Your own texture…", the file picker and drops, from now on.
export function takeOwnTextures() {
  const textureInput = document.getElementById("texture-file");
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
    if (!messageWindowOpen()) document.body.classList.add("dragging");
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
}
