#!/usr/bin/env bash
# Installs what is missing, builds Velmora and opens its window. Any
# arguments go to GLUT (for example -display or -geometry +X+Y).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
ensure_packages "${build_packages[@]}"

cmake -S "$root" -B "$root/build" -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$root/build" --target velmora -j "$(nproc)"
# Data/Particle.bmp is read relative to the working directory.
cd "$root"
exec "$root/build/velmora" "$@"
