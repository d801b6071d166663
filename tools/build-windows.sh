#!/usr/bin/env bash
# Cross-builds Velmora for 64-bit Windows: build-windows/velmora.exe, with
# freeglut, libgcc and libstdc++ linked in, and Data/ beside it.
# freeglut is built from Debian's own source package, fetched with
# apt-get source through a sources list made here from the machine's own
# apt sources (the same entries as deb-src), so the system's apt set-up is
# left as it is; it is fetched and built once, and kept in the build
# folder's freeglut/. Velmora's own build is configured afresh at every run
# (cmake --fresh), from what this run says alone.
#
#   tools/build-windows.sh [--tests]
#
# --tests also builds the tests that run on every platform (those
# tests/every_platform.txt lists) and the test of the Windows Error box's
# fallback, as Windows programs, into build-windows-tests/tests/ (with
# MinGW's posix thread model, which GoogleTest needs), for the test command
# to run under Wine. Last it says where what it made is, a line each on
# standard output: velmora.exe=PATH, and with --tests tests=FOLDER. Where
# freeglut's source package cannot be fetched, it says why on standard error
# and on a line cannot-run=REASON, and exits with status 77.
# VELMORA_WERROR=ON makes warnings errors (OFF, the default, leaves them
# warnings). VELMORA_WINDOWS_DIR names the build folder instead of
# build-windows/ (the tests' go beside it, in its name with -tests); the
# test command gives its own, so it never builds in a developer's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/lib/packages.sh"
source "$root/tools/lib/options.sh"
tests=$(optional_flag --tests "tools/build-windows.sh [--tests]" "$@") || exit 2
if $tests; then
    ensure_packages "${windows_packages[@]}" "${windows_test_build_packages[@]}"
else
    ensure_packages "${windows_packages[@]}"
fi

build=${VELMORA_WINDOWS_DIR:-$root/build-windows}
tests_build=$build-tests
freeglut="$build/freeglut"
apt_dir="$freeglut/apt"
install="$freeglut/install"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
mkdir -p "$freeglut"

# The machine's apt sources as deb-src entries, each form in its own file:
# one-line entries from the .list files, deb822 stanzas from .sources.
write_one_line_entries() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file"
    done
    return 0
}
write_deb822_entries() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        # Stanzas are separated by blank lines; keep those that name "deb".
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             {
               out = ""; isDeb = 0
               n = split($0, lines, "\n")
               for (i = 1; i <= n; i++) {
                 if (lines[i] ~ /^#/) continue
                 if (lines[i] ~ /^Types:/) {
                   if (lines[i] ~ /[: ]deb( |$)/) isDeb = 1
                   lines[i] = "Types: deb-src"
                 }
                 out = out lines[i] "\n"
               }
               if (isDeb) printf "%s\n", out
             }' "$file"
    done
}

apt_options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
             -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -q)
unpacked_source() { find "$freeglut" -maxdepth 1 -type d -name 'freeglut-*' -print -quit; }
source_dir=$(unpacked_source)
if [ -z "$source_dir" ] || [ ! -f "$source_dir/CMakeLists.txt" ]; then
    echo "== fetching freeglut's Debian source package" >&2
    # What a broken earlier fetch left would stop dpkg-source unpacking.
    [ -n "$source_dir" ] && rm -rf "$source_dir"
    rm -f "$freeglut"/freeglut_*
    rm -rf "$apt_dir/sources.list.d"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    write_one_line_entries > "$apt_dir/sources.list.d/deb-src.list"
    write_deb822_entries > "$apt_dir/sources.list.d/deb-src.sources"
    # Entries of other repositories may have no sources; the Debian ones do.
    apt-get "${apt_options[@]}" update >"$apt_dir/fetch.log" 2>&1 ||
        echo "(some source lists could not be fetched; see $apt_dir/fetch.log)" >&2
    if ! (cd "$freeglut" && apt-get "${apt_options[@]}" source freeglut >>"$apt_dir/fetch.log" 2>&1); then
        tail -n 20 "$apt_dir/fetch.log" >&2
        echo "Could not fetch freeglut's source package: apt-get source needs a mirror that serves" \
             "Debian's sources (deb-src), and none of this machine's apt sources did" \
             "(tried as deb-src: $apt_dir/sources.list.d; log: $apt_dir/fetch.log)." \
             "The Windows program is not built." >&2
        echo "cannot-run=the Windows program needs freeglut's source package (apt-get source freeglut)," \
             "which this machine's apt mirror does not serve"
        exit 77
    fi
    source_dir=$(unpacked_source)
    [ -n "$source_dir" ] || { echo "apt-get source freeglut unpacked nothing" >&2; exit 1; }
fi

if [ ! -f "$install/lib/libglut.a" ]; then
    echo "== building freeglut (static, x86_64-w64-mingw32)" >&2
    # As on Linux it installs GL/glut.h and is called glut (libglut.a).
    cmake -S "$source_dir" -B "$freeglut/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$install" \
          -DFREEGLUT_BUILD_STATIC_LIBS=ON -DFREEGLUT_BUILD_SHARED_LIBS=OFF \
          -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_REPLACE_GLUT=ON >/dev/null
    # Its own warnings are its own business; the log is shown if it fails.
    cmake --build "$freeglut/build" -j "$jobs" >"$freeglut/build.log" 2>&1 ||
        { tail -n 40 "$freeglut/build.log" >&2; exit 1; }
    cmake --install "$freeglut/build" >/dev/null
fi

echo "== building velmora.exe" >&2
werror=(-DVELMORA_WERROR="${VELMORA_WERROR:-OFF}")
# Configures a build for Windows in `folder` with the options given. Linked
# stripped (-s): the debug information libstdc++ and the rest bring in is of
# no use to anyone running it, and more than half its size. With no time
# stamp in its header (the linker's is the time it ran, or
# SOURCE_DATE_EPOCH), the .exe is the same whenever and by whom it was built.
configure() {
    local folder=$1
    shift
    cmake --fresh -S "$root" -B "$folder" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
          "${werror[@]}" -DVELMORA_FREEGLUT_STATIC=ON -DCMAKE_EXE_LINKER_FLAGS="-s -Wl,--no-insert-timestamp" \
          -DGLUT_INCLUDE_DIR="$install/include" -DGLUT_glut_LIBRARY_RELEASE="$install/lib/libglut.a" "$@" >/dev/null
}
configure "$build"
# The build itself puts Data/ beside the program.
cmake --build "$build" --target velmora -j "$jobs"
if $tests; then
    echo "== building the tests for Windows" >&2
    configure "$tests_build" -DVELMORA_MINGW_THREADS=posix -DVELMORA_TESTS=ON
    cmake --build "$tests_build" --target every_platform_tests message_window_win32_test -j "$jobs"
    echo "tests=$tests_build/tests"
fi
echo "velmora.exe=$build/velmora.exe"
