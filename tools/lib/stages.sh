# The test command's stages, each a function that sets up what it needs,
# builds and runs its tests in build folders of its own. Sourced by
# tools/test.sh (and by the test command's own test, for run_tests); `root`
# is the checkout.
#
# Each stage builds and runs in build folders of its own, configured afresh
# (cmake --fresh: a new cache) from its own settings alone, so no stage
# depends on what another, or an earlier run, left in a cache: the optimised
# build in build-test/, the others in build-test-*/ and build-sanitize/,
# build-fuzz/. None writes into the folders the build scripts keep when run
# by hand (build-windows/, build-web/, build-release/).
source "$root/tools/lib/packages.sh"

# The stages, by the names --stage takes, in the order the test command runs them.
stages=(optimised sanitize fuzz windows web release)
jobs=$(nproc)

# The folders the Windows and web builds, and the release's, use in a test
# run (the build scripts take them from these).
test_folders=(VELMORA_WINDOWS_DIR="$root/build-test-windows" VELMORA_WEB_DIR="$root/build-test-web-site"
              VELMORA_RELEASE_BUILD_DIR="$root/build-test-release/build")

# The folders the build scripts keep when run by hand, as they are: each
# file's name, size and time of change. The test command compares them
# before and after its stages.
hand_folders=(build build-windows build-windows-tests build-web build-web-cmake build-web-emulation build-release dist)
hand_folders_state() {
    local folder
    for folder in "${hand_folders[@]}"; do
        [ -e "$root/$folder" ] && find "$root/$folder" -printf '%p %s %C@\n'
    done | LC_ALL=C sort
    return 0
}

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

# The Debian packages a stage needs.
stage_packages() {
    local all=("${build_packages[@]}" "${test_packages[@]}")
    case $1 in
        windows) all+=("${windows_packages[@]}" "${windows_test_build_packages[@]}") ;;
        web) all+=("${web_packages[@]}" "${web_test_build_packages[@]}" "${web_test_packages[@]}") ;;
        # The release's tests run its Windows program under Wine and its
        # page in Chromium.
        release) all+=("${windows_packages[@]}" "${web_packages[@]}" "${web_test_packages[@]}" "${release_packages[@]}"
                       "${release_test_packages[@]}") ;;
    esac
    echo "${all[@]}"
}

# What says a stage cannot be run on this machine: a build script's exit
# status 77, with its reason on a line "cannot-run=REASON" of what it printed.
cannot_run_status=77

# Names the stage that cannot be run here, and why. The test command runs
# every stage: that fails it, unless VELMORA_STAGES_MAY_NOT_RUN names the
# stage (tools/test-on.sh does, in a tree whose mirror lacks what it needs),
# and then the run goes on and ends by naming it again.
not_run=()
cannot_run() {
    local stage=$1 reason=$2
    if [[ " ${VELMORA_STAGES_MAY_NOT_RUN:-} " == *" $stage "* ]]; then
        echo "== stage $stage cannot run here, and is left out: $reason"
        not_run+=("$stage: $reason")
        return 0
    fi
    echo "The stage $stage cannot run here: $reason" >&2
    return 1
}

# Runs a build script with the arguments given, what it prints on standard
# output in `said`; at a status 77, `because` holds its reason.
build_script() {
    local status=0
    said=$("$@") || status=$?
    because=$(made cannot-run "$said" 2>/dev/null) || because="(no reason given)"
    return "$status"
}

# The Linux build and every test of its own, including the real program
# under a private Xvfb, with the benchmarks (the decoder's peers too) and
# the asset tools.
stage_optimised() {
    echo "== optimised build (stage optimised)"
    linux_build "$root/build-test" -DVELMORA_BENCH_PEERS=ON -DVELMORA_ASSET_TOOLS=ON
    run_tests "$root/build-test" -j "$jobs"
}

stage_sanitize() {
    echo "== sanitizer build (stage sanitize)"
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
}

stage_fuzz() {
    echo "== fuzzing the BMP decoder (stage fuzz)"
    configure "$root/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON \
              -DVELMORA_FUZZ=ON -DVELMORA_FUZZ_SECONDS="${VELMORA_FUZZ_SECONDS:-60}"
    cmake --build "$root/build-fuzz" --target bmp_fuzz -j "$jobs"
    run_tests "$root/build-fuzz"
}

# The cross-built .exe and the tests that run on every platform, built for
# Windows (warnings as errors here too), run under Wine by the tests of a
# Linux build of this stage's own; the run's recording compared with
# Linux's.
stage_windows() {
    local status=0 exe windows_tests
    echo "== Windows program under Wine (stage windows)"
    build_script env "${test_folders[@]}" VELMORA_WERROR=ON "$root/tools/build-windows.sh" --tests || status=$?
    [ "$status" -eq "$cannot_run_status" ] && { cannot_run windows "$because"; return; }
    [ "$status" -eq 0 ] || return "$status"
    exe=$(made velmora.exe "$said")
    windows_tests=$(made tests "$said")
    linux_build "$root/build-test-wine" -DVELMORA_BENCH=OFF -DVELMORA_WINDOWS_EXE="$exe" \
                -DVELMORA_WINDOWS_TESTS="$windows_tests"
    run_tests "$root/build-test-wine" -L wine
}

# The page, and the same sources on emscripten's own GL emulation as the
# reference its frames must equal; puppeteer-core as the lockfile pins it,
# with npm's cache in this stage's build folder. The tests that run on every
# platform, built with emscripten, run under Node.js; the run's recording is
# compared with Linux's (and so with Windows').
stage_web() {
    local site reference web_tests
    echo "== web page in Chromium and Firefox (stage web)"
    build_script env "${test_folders[@]}" VELMORA_WERROR=ON "$root/tools/build-web.sh" --tests
    site=$(made site "$said")
    reference=$(made emulation "$said")
    web_tests=$(made tests "$said")
    linux_build "$root/build-test-web" -DVELMORA_BENCH=OFF -DVELMORA_WEB_SITE="$site" -DVELMORA_WEB_REFERENCE="$reference" \
                -DVELMORA_WEB_TESTS="$web_tests"
    npm ci --prefix "$root/tests/kit" --cache "$root/build-test-web/npm-cache" --no-audit --no-fund --loglevel=error
    run_tests "$root/build-test-web" -j 2 -L web
}

# The release files go into a folder of this stage's build, not dist/, and
# are built in folders of the test run's (the Windows and web builds the
# stages above made, when they ran); they are unpacked there too, never
# installed.
stage_release() {
    local status=0 release_files="$root/build-test-release/release-files"
    echo "== release (stage release)"
    build_script env "${test_folders[@]}" VELMORA_WERROR=ON "$root/tools/release.sh" --out "$release_files" || status=$?
    [ "$status" -eq "$cannot_run_status" ] && { cannot_run release "its Windows zip cannot be made: $because"; return; }
    [ "$status" -eq 0 ] || return "$status"
    linux_build "$root/build-test-release" -DVELMORA_BENCH=OFF -DVELMORA_RELEASE_DIR="$release_files"
    run_tests "$root/build-test-release" -L release -j "$jobs"
}
