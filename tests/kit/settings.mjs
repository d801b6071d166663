// The kit's settings, which the C++ kit reads too (through CMake), so the
// two cannot drift apart.

import fs from "node:fs";

export const settings = JSON.parse(fs.readFileSync(new URL("./settings.json", import.meta.url), "utf8"));
