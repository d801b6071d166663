// Folders of a test's own, in its build folder, and the copies of the page
// served from them.

import fs from "node:fs";
import os from "node:os";
import path from "node:path";

// A folder of the test's own, in `base` (VELMORA_TEST_DIR, or the system's
// temporary folder).
export function testFolder(prefix, base = process.env.VELMORA_TEST_DIR || os.tmpdir()) {
  fs.mkdirSync(base, { recursive: true });
  return fs.mkdtempSync(path.join(base, prefix));
}

export function removeTestFolder(folder) {
  if (!process.env.VELMORA_KEEP_TEST_FILES) fs.rmSync(folder, { recursive: true, force: true });
}

// A named file's name: its own, its content's hash, as esbuild writes it
// (eight of A-Z and 2-7; the build's name_hash, cmake/web_site.cmake), its
// extension.
export const hashedName = /^(.*)\.([A-Z2-7]{8})(\.[a-z]+)$/;
// A file's name without its content's hash: velmora.ABCD2345.js -> velmora.js.
export const unhashedName = name => name.replace(hashedName, "$1$3");

// A copy of the page in `folder`: every file of the built page, with
// `texture` (bytes) as its Data/Particle.bmp, or none when `texture` is
// null.
export function makeSite(folder, built, texture) {
  const shippedTexture = path.join(built, "Data", "Particle.bmp");
  fs.cpSync(built, folder, { recursive: true, filter: source => source !== shippedTexture });
  fs.mkdirSync(path.join(folder, "Data"), { recursive: true });
  if (texture) fs.writeFileSync(path.join(folder, "Data", "Particle.bmp"), texture);
  return folder;
}

// The BMP files the C++ kit's writer made for these tests (test_bitmaps):
// header-of-124-bytes.bmp and bar.bmp; VELMORA_TEST_BITMAPS names
// their folder.
export function testBitmap(name) {
  const folder = process.env.VELMORA_TEST_BITMAPS;
  if (!folder) throw new Error("VELMORA_TEST_BITMAPS must name the folder test_bitmaps wrote");
  return fs.readFileSync(path.join(folder, name));
}
