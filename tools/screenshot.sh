#!/usr/bin/env bash
# Takes the README's picture: runs the real program on a private Xvfb with
# the frame probe preloaded, captures one frame of its window and writes it
# as PNG. The fire is the same in every run, so the same frame gives the
# same picture.
#
#   tools/screenshot.sh [frame] [out.png]     (default 600 docs/flame.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frame=${1:-600}
out=${2:-$root/docs/flame.png}
build=$root/build-test
source "$root/tools/packages.sh"
ensure_packages "${build_packages[@]}" "${test_packages[@]}"

cmake -S "$root" -B "$build" -DVELMORA_TESTS=ON >/dev/null
cmake --build "$build" --target velmora velmora_probe ppm_to_png -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }

(cd "$root" && DISPLAY=":$(cat "$work/display")" LD_PRELOAD="$build/tests/libvelmora_probe.so" \
    VELMORA_PROBE_DIR="$work" VELMORA_PROBE_FRAMES="$frame" "$build/velmora")
mkdir -p "$(dirname "$out")"
"$build/tools/ppm_to_png" "$work/frame-$frame.ppm" "$out"
echo "wrote $out (frame $frame)"
