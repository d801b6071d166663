#!/usr/bin/env bash
# Takes the README's pictures: runs the real program on a private Xvfb with
# the frame probe preloaded and captures its window, frame by frame. Writes
# docs/flame.png (one frame) and docs/flame.webp (the frames after it, as a
# looping animation at 30 frames a second), and the desktop icons in
# packaging/icons/ from frame 600. The fire is the same in every run, so the
# same frames give the same pictures.
#
#   tools/screenshot.sh [first-frame] [frame-count]     (default 600 90)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
first=${1:-600}
count=${2:-90}
build=$root/build-test
source "$root/tools/packages.sh"
ensure_packages "${build_packages[@]}" "${test_packages[@]}"

# What it is doing, on a terminal only (stderr); quiet otherwise.
say() { if [ -t 2 ]; then echo "$*" >&2; fi; }

say "building the program, the frame probe and the picture writers in $build"
cmake -S "$root" -B "$build" -DVELMORA_TESTS=ON >/dev/null
cmake --build "$build" --target velmora velmora_probe ppm_to_png ppm_to_webp flame_icons -j "$(nproc)" >/dev/null

work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }

last=$((first + count - 1))
icon_frame=600
probe_frames=$({ seq "$first" "$last"; echo "$icon_frame"; } | sort -nu | paste -sd,)
say "running the program on a private Xvfb, capturing frames $first to $last"
(cd "$root" && DISPLAY=":$(cat "$work/display")" LD_PRELOAD="$build/tests/libvelmora_probe.so" \
    VELMORA_PROBE_DIR="$work" VELMORA_PROBE_FRAMES="$probe_frames" VELMORA_PROBE_PROGRESS=1 \
    exec "$build/velmora") &
program=$!
# The probe keeps the count of frames swapped in $work/swapped.
while kill -0 "$program" 2>/dev/null; do
    [ -t 2 ] && printf '\rdrawing frame %d of %d' "$(cat "$work/swapped" 2>/dev/null || echo 0)" "$last" >&2
    sleep 0.5
done
[ -t 2 ] && printf '\r\033[K' >&2
wait "$program"
say "writing docs/flame.png and docs/flame.webp"
mkdir -p "$root/docs"
"$build/tools/ppm_to_png" "$work/frame-$first.ppm" "$root/docs/flame.png"
mapfile -t frames < <(seq -f "$work/frame-%g.ppm" "$first" "$last")
"$build/tools/ppm_to_webp" "$root/docs/flame.webp" 33 "${frames[@]}"
mkdir -p "$root/packaging/icons"
"$build/tools/flame_icons" "$work/frame-$icon_frame.ppm" "$root/packaging/icons" 16 24 32 48 64 128 256
echo "wrote docs/flame.png (frame $first), docs/flame.webp (frames $first to $last) and packaging/icons/ (frame $icon_frame)"
