// The README's picture of the web page: the page as Chromium shows it once
// it has drawn frame 600 (the flame goes on while the picture is taken, so
// it is a frame or two later), written to docs/web-page.png.
//
//   node tools/assets/web_screenshot.mjs [frame]
//
// Reads the page from build-web/ (tools/build-web.sh makes it); the test
// kit's harness drives Chromium, through puppeteer-core (npm ci --prefix
// tests/kit).

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { launchBrowser } from "../../tests/kit/browsers.mjs";
import { openPage } from "../../tests/kit/in_page_probe.mjs";
import { makeSite, removeTestFolder, testFolder } from "../../tests/kit/test_folders.mjs";
import { startServer } from "../../tests/kit/test_server.mjs";
import { waitForFrames } from "../../tests/kit/waits.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const frame = Number(process.argv[2] ?? 600);
const progress = message => { if (process.stderr.isTTY) console.error(message); };

const folder = testFolder("velmora-web-screenshot-");
const texture = fs.readFileSync(path.join(root, "Data/Particle.bmp"));
const server = await startServer(makeSite(path.join(folder, "site"), path.join(root, "build-web"), texture));
const browser = await launchBrowser("chromium", { home: folder });
try {
  const page = await openPage(browser, server.url, { viewport: { width: 720, height: 560 } });
  progress(`waiting for frame ${frame}`);
  await waitForFrames(page, frame);
  await page.screenshot({ path: path.join(root, "docs/web-page.png") });
  progress("wrote docs/web-page.png");
} finally {
  await browser.close();
  server.close();
  removeTestFolder(folder);
}
