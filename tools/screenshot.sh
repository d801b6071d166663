#!/usr/bin/env bash
# Takes the README's pictures: runs the real program as it ships on a
# private Xvfb and captures its window through the frame probe, frame by
# frame (tools/assets/capture_frames). Writes docs/flame.png (one frame) and
# docs/flame.webp (the frames after it, as a looping animation at 30 frames
# a second), and from frame 600 the desktop icons in packaging/icons/ and
# the web page's (src/platform/web/icons/); the X11 window's icon,
# src/platform/window_icon_x11.h, is made of the desktop icons. The fire is
# the same in every run, so the same frames give the same pictures.
#
#   tools/screenshot.sh [first-frame] [frame-count]     (default 600 90)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
first=${1:-600}
count=${2:-90}
build=$root/build-test
source "$root/tools/lib/packages.sh"
ensure_packages "${build_packages[@]}" "${test_packages[@]}" pngquant zopfli

# What it is doing, on a terminal only (stderr); quiet otherwise.
say() { if [ -t 2 ]; then echo "$*" >&2; fi; }

say "building the program, the frame probe and the picture writers in $build"
cmake -S "$root" -B "$build" -DVELMORA_ASSET_TOOLS=ON >/dev/null
cmake --build "$build" --target velmora velmora_probe capture_frames ppm_to_png ppm_to_webp flame_icons window_icon \
      -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
last=$((first + count - 1))
icon_frame=600
probe_frames=$({ seq "$first" "$last"; echo "$icon_frame"; } | sort -nu | paste -sd,)
say "running the program on a private Xvfb, capturing frames $first to $last"
"$build/tools/assets/capture_frames" "$work" "$probe_frames"

say "writing docs/flame.png and docs/flame.webp"
mkdir -p "$root/docs"
"$build/tools/assets/ppm_to_png" "$work/frame-$first.ppm" "$root/docs/flame.png"
mapfile -t frames < <(seq -f "$work/frame-%g.ppm" "$first" "$last")
"$build/tools/assets/ppm_to_webp" "$root/docs/flame.webp" 33 "${frames[@]}"
mkdir -p "$root/packaging/icons"
"$build/tools/assets/flame_icons" "$work/frame-$icon_frame.ppm" "$root/packaging/icons" 16 24 32 48 64 128 256
"$build/tools/assets/window_icon" "$root/packaging/icons" "$root/src/platform/window_icon_x11.h" 16 24 32 48 64
# The web page's own: the favicon, the sizes its manifest names (144, the
# smallest a browser installs, is the one it fetches on a first visit) and
# the maskable one, in 64 colours (pngquant): a third of the bytes, for a
# visitor's first visit, with no difference to be seen at their sizes.
"$build/tools/assets/flame_icons" "$work/frame-$icon_frame.ppm" "$work" 32 144 192 512 maskable
# The favicon and the icon fetched on a first visit in fewer (their bytes
# count most; at their sizes the difference does not show).
colours() { case $1 in 32) echo 32 ;; 144) echo 40 ;; *) echo 64 ;; esac; }
# zopflipng then packs each a tenth smaller, the same pixels.
for icon in 32 144 192 512 maskable; do
    pngquant --force --strip --speed 1 --output "$work/quantised-$icon.png" "$(colours "$icon")" "$work/velmora-$icon.png"
    zopflipng -y --iterations=50 --filters=01234mepb "$work/quantised-$icon.png" \
              "$root/src/platform/web/icons/velmora-$icon.png" >/dev/null
done
echo "wrote docs/flame.png (frame $first), docs/flame.webp (frames $first to $last), packaging/icons/, the X11" \
     "window's icon made of them and the page's icons in src/platform/web/icons/ (frame $icon_frame)"
