// The page, once start.js has found that it may run here: the program
// started in the frame the page comes with, its texture fetched from the
// server, the progress shown, and the user's own textures taken. Each
// module does its work when asked; startPage asks them, in this order.

import { setUpMessageWindow } from "./dialog.js";
import { onProgress, serverTexture, setUpDownloads } from "./downloads.js";
import { takeOwnTextures } from "./own-texture.js";
import { setUpProgram, startProgram } from "./program.js";
import { setUpView, showProgress } from "./view.js";

export function startPage() {
  setUpDownloads();
  setUpMessageWindow();
  setUpView();
  setUpProgram();
  takeOwnTextures();
  onProgress(showProgress);
  startProgram(serverTexture, document.getElementById("program"));
}
