// The page, once start.js has found that it may run here: the program
// started in the frame the page comes with, its texture fetched from the
// server, the progress shown, and the user's own textures taken.

import { onProgress, serverTexture } from "./downloads.js";
import "./own-texture.js";
import { startProgram } from "./program.js";
import { showProgress } from "./view.js";

onProgress(showProgress);
startProgram(serverTexture, document.getElementById("program"));
