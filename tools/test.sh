#!/usr/bin/env bash
# Installs what is missing, builds Velmora and runs every test headless, in
# stages (tools/lib/stages.sh): the optimised build with warnings as errors
# (including the tests that run the real program under a private Xvfb;
# stage optimised), a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (sanitize), and a short run of the BMP
# decoder's fuzzer (fuzz), then the Windows program, cross-built, under
# Wine (windows), the web page in headless Chromium and Firefox (web), and
# last the release files, made by tools/release.sh and tested as they are
# unpacked (release).
#
#   tools/test.sh [--quick | --stage NAME...]
#
# --quick, for development: the optimised build and its tests only, in a
# minute or two. --stage NAME runs that stage alone (given more than once,
# those stages, in the order given), with all it needs set up: its packages
# installed, and what it tests built by itself. VELMORA_FUZZ_SECONDS sets
# how long the fuzz run lasts (default 60).
#
# Every stage must run: one that cannot be run on this machine (the Windows
# build, where no apt mirror serves Debian's sources) fails the command
# there, saying why, unless VELMORA_STAGES_MAY_NOT_RUN names it
# (VELMORA_STAGES_MAY_NOT_RUN="windows release"), as tools/test-on.sh does
# in a tree whose mirror lacks what it needs; such a stage is named, with its
# reason, as the run goes and at its end. The run fails, too, if it changed
# any of the folders the build scripts keep when run by hand (build-windows/,
# build-web/, build-release/ and the rest): its own are build-test*/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/lib/stages.sh"
source "$root/tools/lib/options.sh"
usage="tools/test.sh [--quick | --stage NAME...]"
if [ "${1:-}" = --quick ]; then
    optional_flag --quick "$usage" "$@" >/dev/null || exit 2
    picked=(optimised)
else
    names=$(named_choices --stage "${stages[*]}" "$usage" "$@") || exit 2
    read -ra picked <<<"${names//$'\n'/ }"
    [ ${#picked[@]} -gt 0 ] || picked=("${stages[@]}")
fi

# Everything the stages picked need, installed at once; the fuzzer's runtime
# is named for the clang that this installs.
needed=()
for stage in "${picked[@]}"; do read -ra packages <<<"$(stage_packages "$stage")"; needed+=("${packages[@]}"); done
ensure_packages "${needed[@]}"
# shellcheck disable=SC2046 # fuzz_packages names one package or none
[[ " ${picked[*]} " == *" fuzz "* ]] && ensure_packages $(fuzz_packages)
before=$(hand_folders_state)
for stage in "${picked[@]}"; do "stage_$stage"; done
after=$(hand_folders_state)
if [ "$after" != "$before" ]; then
    changes=$(diff <(echo "$before") <(echo "$after")) || true
    echo "Folders that are built by hand (${hand_folders[*]}) changed during the run (a stage wrote into one," \
         "or a build by hand ran beside it); the first changes:" >&2
    head -n 20 <<<"$changes" >&2
    exit 1
fi

if [ "${1:-}" = --quick ]; then
    echo "== the Linux build's tests passed (the whole test command runs the rest)"
elif [ ${#not_run[@]} -gt 0 ]; then
    echo "== the tests of every stage run passed; not run here:"
    printf '   %s\n' "${not_run[@]}"
elif [ ${#picked[@]} -lt ${#stages[@]} ]; then
    echo "== the tests of these stages passed: ${picked[*]}"
else
    echo "== all tests passed"
fi
