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

# ctest in the build folder `folder` with the options given, its summary
# kept there (run-tests.log). A test skips itself when a program it needs is
# not installed (a distribution's package build may run the tests so); here
# everything is installed, so a skipped test fails the stage too, with the
# reason it gave.
run_tests() {
    local folder=$1
    shift
    ctest --test-dir "$folder" --output-on-failure "$@" | tee "$folder/run-tests.log"
    if grep -q '\*\*\*Skipped' "$folder/run-tests.log"; then
        echo "Tests were skipped, and the test command runs every test:" >&2
        grep -h '^velmora test skipped: ' "$folder/Testing/Temporary/LastTest.log" >&2
        return 1
    fi
}

# The Linux build with warnings as errors and every test of its own,
# including the real program under a private Xvfb, with the benchmarks (the
# decoder's peers too) and the asset tools. (The Windows program's and the
# web page's tests join this build in the later stages.)
optimised_build() {
    echo "== optimised build"
    cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON -DVELMORA_TESTS=ON \
          -DVELMORA_BENCH_PEERS=ON -DVELMORA_ASSET_TOOLS=ON \
          -DVELMORA_WINDOWS_EXE= -DVELMORA_WINDOWS_TESTS= -DVELMORA_WEB_SITE= -DVELMORA_WEB_REFERENCE= \
          -DVELMORA_WEB_TESTS= -DVELMORA_RELEASE_DIR= >/dev/null
    cmake --build "$root/build-test" -j "$jobs"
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
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON \
      -DVELMORA_SANITIZE=ON -DVELMORA_TESTS=ON -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$root/build-sanitize" -j "$jobs"
# The real program under a private display (label display) is left to the
# optimised build: Mesa and the preloaded probe do not sit well inside a
# sanitized process. The message window's own driver (label x11) runs here.
# So does everything the 2,000 frames of the recording (label recording) run
# through, in the call-stream tests' shorter runs.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_tests "$root/build-sanitize" -j "$jobs" -LE "display|recording"

echo "== fuzzing the BMP decoder"
cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVELMORA_WERROR=ON -DVELMORA_FUZZ=ON -DVELMORA_FUZZ_SECONDS="${VELMORA_FUZZ_SECONDS:-60}" >/dev/null
cmake --build "$root/build-fuzz" --target bmp_fuzz -j "$jobs"
run_tests "$root/build-fuzz"

echo "== Windows program under Wine"
# The cross-built .exe and the tests that run on every platform, built for
# Windows (warnings as errors here too), run under Wine by tests that join
# the optimised build; the run's recording compared with Linux's.
VELMORA_WERROR=ON "$root/tools/build-windows.sh" --tests >/dev/null
cmake -S "$root" -B "$root/build-test" -DVELMORA_WINDOWS_EXE="$root/build-windows/velmora.exe" \
      -DVELMORA_WINDOWS_TESTS="$root/build-windows-tests/tests" >/dev/null
cmake --build "$root/build-test" --target windows_program_test -j "$jobs"
run_tests "$root/build-test" -L wine

echo "== web page in Chromium and Firefox"
# The page, and the same sources on emscripten's own GL emulation as the
# reference its frames must equal; puppeteer-core as the lockfile pins it,
# with npm's cache in the build folder. The tests that run on every platform,
# built with emscripten, run under Node.js; the run's recording is compared
# with Linux's and Windows'.
VELMORA_WERROR=ON "$root/tools/build-web.sh" --tests >/dev/null
npm ci --prefix "$root/tests/kit" --cache "$root/build-test/npm-cache" --no-audit --no-fund --loglevel=error
cmake -S "$root" -B "$root/build-test" -DVELMORA_WEB_SITE="$root/build-web" \
      -DVELMORA_WEB_REFERENCE="$root/build-web-emulation" -DVELMORA_WEB_TESTS="$root/build-web-cmake/tests" >/dev/null
run_tests "$root/build-test" -j 2 -L web

echo "== release"
# The release files go into a folder of the test build, not dist/; they are
# unpacked there too, never installed.
VELMORA_WERROR=ON "$root/tools/release.sh" --out "$root/build-test/release-files" >/dev/null
cmake -S "$root" -B "$root/build-test" -DVELMORA_RELEASE_DIR="$root/build-test/release-files" >/dev/null
cmake --build "$root/build-test" --target installed_program_test windows_zip_test windows_exe_test -j "$jobs"
run_tests "$root/build-test" -L release -j "$jobs"

echo "== all tests passed"
