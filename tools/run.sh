#!/usr/bin/env bash
# Installs what is missing, builds Velmora and opens its window. Any
# arguments go to GLUT (for example -display or -geometry +X+Y).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/lib/packages.sh"
ensure_packages "${build_packages[@]}"

# The build speaks only when it fails: an up-to-date build starts at once.
# It is the README's plain build in build/: the options there are the
# user's (nothing is set here), and only the program is built.
build=$root/build
log=$build/build.log
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" &&
       cmake --build "$build" --target velmora -j "$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "The build failed (log: $log)" >&2
    exit 1
fi
# Data/Particle.bmp is read relative to the working directory.
cd "$root"
echo "Starting $build/velmora" >&2
exec "$build/velmora" "$@"
