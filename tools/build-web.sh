#!/usr/bin/env bash
# Builds Velmora as a web page in build-web/, ready for any static web
# server (python3 -m http.server -d build-web, then http://localhost:8000/):
# the page (index.html, with its script, style, manifest, icons and service
# worker, and the program's frame), the program's script and module (velmora.js,
# velmora.wasm) and Data/Particle.bmp, most of them named by their content,
# with their compressed copies; files.txt beside them lists them
# (cmake/web_site.cmake makes the folder). Uses Debian's emscripten as Debian ships it: its prebuilt,
# frozen cache needs no network and nothing is written into it. The build's
# own files stay in a folder beside it (build-web-cmake/), so the page's
# folder holds only what is served.
#
#   tools/build-web.sh [--tests]
#
# --tests also builds what the tests need: the page on emscripten's own GL
# emulation in build-web-emulation/, the reference the page's tests compare
# it with (not for shipping), and the tests that run on every platform
# (those tests/every_platform.txt lists) and the test of the page's file
# system, as programs for Node.js, in
# build-web-cmake/tests/. The build is configured afresh at every run
# (cmake --fresh): VELMORA_WERROR=ON makes warnings errors (OFF, the
# default, leaves them warnings). VELMORA_WEB_DIR names the page's folder
# instead of build-web/ (the others go beside it, in its name with -cmake and
# -emulation); the test command gives its own, so it never builds in a
# developer's. Last it says where what it made is, a line each on standard
# output: site=FOLDER, and with --tests emulation=FOLDER and tests=FOLDER.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/lib/packages.sh"

site=${VELMORA_WEB_DIR:-$root/build-web}
build=$site-cmake
emulation=$site-emulation
targets=(velmora_page)
options=()
needed=("${web_packages[@]}")
source "$root/tools/lib/options.sh"
tests=$(optional_flag --tests "tools/build-web.sh [--tests]" "$@") || exit 2
if $tests; then
    targets+=(velmora_emulation_page every_platform_tests web_files_test web_files_bigint_test)
    options+=(-DVELMORA_TESTS=ON -DVELMORA_WEB_REFERENCE_DIR="$emulation")
    needed+=("${web_test_build_packages[@]}")
fi
ensure_packages "${needed[@]}"
options+=(-DVELMORA_WERROR="${VELMORA_WERROR:-OFF}")
# emcc runs on the node first on PATH, and finds the JavaScript parser it
# needs (acorn) in Debian's node modules, which another node does not search.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

echo "== building the web page ($site)" >&2
# emscripten's own toolchain file, as emcmake passes it.
toolchain="$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake"
cmake --fresh -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DVELMORA_WEB_SITE_DIR="$site" "${options[@]}" >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"
echo "site=$site"
if $tests; then
    echo "emulation=$emulation"
    echo "tests=$build/tests"
fi
