#!/usr/bin/env bash
# Installs what is missing, builds Velmora and runs every test headless:
# the optimised build with warnings as errors (including the tests that
# run the real program under a private Xvfb), a build with AddressSanitizer
# and UndefinedBehaviorSanitizer, and a short run of the BMP decoder's
# fuzzer, then the Windows program, cross-built, under Wine, the web page in
# headless Chromium and Firefox, and last the release files, made by
# tools/release.sh and tested as they are unpacked.
#
#   tools/test.sh [--quick]
#
# --quick, for development: the optimised build and its tests only, in a
# minute or two. VELMORA_FUZZ_SECONDS sets how long the fuzz run lasts
# (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/lib/packages.sh"
source "$root/tools/lib/options.sh"
quick=$(optional_flag --quick "tools/test.sh [--quick]" "$@") || exit 2
jobs=$(nproc)

# Each stage builds and runs in a build folder of its own, configured afresh
# (cmake --fresh: a new cache) from its own settings alone, so no stage
# depends on what another, or an earlier run, left in a cache: the
# optimised build in build-test/, the others beside it.
configure() {
    local folder=$1
    shift
    cmake --fresh -S "$root" -B "$folder" "$@" >/dev/null
}

# The Linux build with warnings as errors and the tests, in `folder`, with
# the options given.
linux_build() {
    local folder=$1
    shift
    configure "$folder" -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON -DVELMORA_TESTS=ON "$@"
    cmake --build "$folder" -j "$jobs"
}

# What a build script says it made: the path on its line "NAME=PATH" of
# `said` (what the script printed on standard output).
made() {
    local name=$1 said=$2 line
    while IFS= read -r line; do
        [ "${line%%=*}" = "$name" ] && { echo "${line#*=}"; return 0; }
    done <<<"$said"
    echo "the build printed no $name= line (it printed: $said)" >&2
    return 1
}

# ctest in the build folder `folder` with the options given, its summary
# kept there (run-tests.log, and run-tests.xml for what each test did). A
# test skips itself with exit status 77 (SKIP_RETURN_CODE) when a program it
# needs is not installed (a distribution's package build may run the tests
# so); here everything is installed, so a skipped test fails the stage too,
# with what it said.
run_tests() {
    local folder=$1 status=0 skipped
    shift
    ctest --test-dir "$folder" --output-on-failure --output-junit "$folder/run-tests.xml" "$@" |
        tee "$folder/run-tests.log" || status=$?
    [ -f "$folder/run-tests.xml" ] || { echo "ctest wrote no report in $folder" >&2; return 1; }
    skipped=$(skipped_tests "$folder/run-tests.xml")
    if [ -n "$skipped" ]; then
        echo "Tests were skipped, and the test command runs every test:"$'\n'"$skipped" >&2
        return 1
    fi
    return "$status"
}

# The tests ctest's report (JUnit XML) says ended with the skip status, 77,
# each with what it printed.
skipped_tests() {
    awk '/<testcase /    { match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7); skipped = 0 }
         /<skipped message="SKIP_RETURN_CODE=77"/ { skipped = 1; print name ":" }
         skipped && /<system-out>/, skipped && /<\/system-out>/ {
             line = $0; gsub(/<\/?system-out>/, "", line); sub(/^[ \t]+/, "", line)
             if (line != "") print "    " line }' "$1"
}

# The Linux build and every test of its own, including the real program
# under a private Xvfb, with the benchmarks (the decoder's peers too) and
# the asset tools.
optimised_build() {
    echo "== optimised build"
    linux_build "$root/build-test" -DVELMORA_BENCH_PEERS=ON -DVELMORA_ASSET_TOOLS=ON
    run_tests "$root/build-test" -j "$jobs"
}
if $quick; then
    ensure_packages "${build_packages[@]}" "${test_packages[@]}"
    optimised_build
    echo "== the Linux build's tests passed (the whole test command runs the rest)"
    exit 0
fi

# shellcheck disable=SC2046 # fuzz_packages names one package or none
ensure_packages "${build_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}" "${windows_test_build_packages[@]}" \
                "${web_packages[@]}" "${web_test_build_packages[@]}" "${web_test_packages[@]}" "${release_packages[@]}" \
                "${release_test_packages[@]}" $(fuzz_packages)
# shellcheck disable=SC2046 # the clang just installed tells which runtime
ensure_packages $(fuzz_packages)
optimised_build

echo "== sanitizer build"
configure "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON \
          -DVELMORA_TESTS=ON -DVELMORA_BENCH=OFF
cmake --build "$root/build-sanitize" -j "$jobs"
# The real program under a private display (label display) is left to the
# optimised build: Mesa and the preloaded probe do not sit well inside a
# sanitized process. The message window's own driver (label x11) runs here.
# So does everything the 2,000 frames of the recording (label recording) run
# through, in the call-stream tests' shorter runs.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_tests "$root/build-sanitize" -j "$jobs" -LE "display|recording"

echo "== fuzzing the BMP decoder"
configure "$root/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON \
          -DVELMORA_FUZZ=ON -DVELMORA_FUZZ_SECONDS="${VELMORA_FUZZ_SECONDS:-60}"
cmake --build "$root/build-fuzz" --target bmp_fuzz -j "$jobs"
run_tests "$root/build-fuzz"

echo "== Windows program under Wine"
# The cross-built .exe and the tests that run on every platform, built for
# Windows (warnings as errors here too), run under Wine by the tests of a
# Linux build of this stage's own; the run's recording compared with
# Linux's.
said=$(VELMORA_WERROR=ON "$root/tools/build-windows.sh" --tests)
exe=$(made velmora.exe "$said")
windows_tests=$(made tests "$said")
linux_build "$root/build-test-wine" -DVELMORA_BENCH=OFF -DVELMORA_WINDOWS_EXE="$exe" \
            -DVELMORA_WINDOWS_TESTS="$windows_tests"
run_tests "$root/build-test-wine" -L wine

echo "== web page in Chromium and Firefox"
# The page, and the same sources on emscripten's own GL emulation as the
# reference its frames must equal; puppeteer-core as the lockfile pins it,
# with npm's cache in this stage's build folder. The tests that run on every
# platform, built with emscripten, run under Node.js; the run's recording is
# compared with Linux's (and so with Windows').
said=$(VELMORA_WERROR=ON "$root/tools/build-web.sh" --tests)
site=$(made site "$said")
reference=$(made emulation "$said")
web_tests=$(made tests "$said")
linux_build "$root/build-test-web" -DVELMORA_BENCH=OFF -DVELMORA_WEB_SITE="$site" -DVELMORA_WEB_REFERENCE="$reference" \
            -DVELMORA_WEB_TESTS="$web_tests"
npm ci --prefix "$root/tests/kit" --cache "$root/build-test-web/npm-cache" --no-audit --no-fund --loglevel=error
run_tests "$root/build-test-web" -j 2 -L web

echo "== release"
# The release files go into a folder of this stage's build, not dist/; they
# are unpacked there too, never installed.
release_files="$root/build-test-release/release-files"
VELMORA_WERROR=ON "$root/tools/release.sh" --out "$release_files" >/dev/null
linux_build "$root/build-test-release" -DVELMORA_BENCH=OFF -DVELMORA_RELEASE_DIR="$release_files"
run_tests "$root/build-test-release" -L release -j "$jobs"

echo "== all tests passed"
