#!/usr/bin/env bash
# A plain build with the tests off, as a packager who wants the program alone
# configures it: it makes the one executable, velmora, and looks for none
# of the libraries only the benchmarks and the picture tools use (SDL2,
# stb_image, libpng, libwebp), whether or not they are installed here (the
# test command installs them all). Builds in WORK-FOLDER only.
#
#   plain_build_test.sh SOURCE-FOLDER WORK-FOLDER
set -uo pipefail
source=$1 work=$2
source "$(dirname "$0")/kit/checks.sh"

rm -rf "$work" && mkdir -p "$work" || exit 1
if ! cmake -S "$source" -B "$work/build" -DVELMORA_TESTS=OFF >"$work/configure.log" 2>&1 ||
   ! cmake --build "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1; then
    tail -n 40 "$work/configure.log" "$work/build.log"
    echo "FAIL: the plain build failed"
    exit 1
fi

executables=$(cd "$work/build" && find . -path ./CMakeFiles -prune -o -type f -perm -u+x -printf '%P\n' |
              grep -v '/CMakeFiles/' | LC_ALL=C sort)
[ "$executables" = velmora ] || fail "the build made more than the program:"$'\n'"$executables"

# Nothing in the cache says any of them was looked for, and the program
# links none of them.
looked_for=$(grep -E '^(SDL2_DIR|PNG_LIBRARY[A-Z_]*|PNG_PNG_INCLUDE_DIR|WEBPMUX_[A-Z_]*|VELMORA_STB_INCLUDE_DIR)[:=]' \
             "$work/build/CMakeCache.txt")
[ -z "$looked_for" ] || fail "the configure looked for libraries it was not asked to use:"$'\n'"$looked_for"
needed=$(readelf -d "$work/build/velmora" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -qE 'SDL|png|webp' <<<"$needed" && fail "the program links:"$'\n'"$needed"

finish "plain build: the program alone" "$work"
