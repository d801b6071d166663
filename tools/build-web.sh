#!/usr/bin/env bash
# Builds Velmora as a web page: build-web/ holds index.html, velmora.js,
# velmora.wasm and Data/Particle.bmp, ready for any static web server
# (python3 -m http.server -d build-web, then http://localhost:8000/).
# Uses Debian's emscripten as Debian ships it: its prebuilt, frozen cache
# needs no network and nothing is written into it.
# VELMORA_WERROR=ON treats warnings as errors (the test command does).
# VELMORA_WEB_GL=emulation builds on emscripten's own GL emulation instead,
# into build-web-emulation/ (the tests' reference; not for shipping).
# The build's own files stay in a folder beside it (build-web-cmake/), so the
# page's folder holds only what is served.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
ensure_packages "${web_packages[@]}"

gl=${VELMORA_WEB_GL:-layer}
build="$root/build-web"
[ "$gl" = layer ] || build="$root/build-web-$gl"
# emcc runs on the node first on PATH, and finds the JavaScript parser it
# needs (acorn) in Debian's node modules, which another node does not search.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

echo "== building the web page ($build)" >&2
# emscripten's own toolchain file, as emcmake passes it.
toolchain="$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake"
cmake -S "$root" -B "$build-cmake" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}" -DVELMORA_WEB_GL="$gl" -DVELMORA_WEB_SITE_DIR="$build" >/dev/null
cmake --build "$build-cmake" --target velmora -j "$(nproc)"
echo "$build"
