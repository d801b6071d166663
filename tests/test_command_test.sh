#!/usr/bin/env bash
# The test command's own verdicts (tools/lib/stages.sh and its options),
# where a fault lets the test command, and so CI, pass with tests that
# failed: run_tests on a small ctest project of three tests, one that
# passes, one that fails and one that skips itself (exit status 77), must
# pass the first alone and fail a stage with either of the others, a skip
# with what the test said; a stage that cannot be run here must fail the
# run unless it is one VELMORA_STAGES_MAY_NOT_RUN names; and --stage takes
# the stages' names alone.
#
#   test_command_test.sh SOURCE-FOLDER WORK-FOLDER
set -uo pipefail
source=$1 work=$2
source "$(dirname "$0")/kit/checks.sh"
rm -rf "$work" && mkdir -p "$work/project" || exit 1

cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(verdicts NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo all is well")
add_test(NAME fails COMMAND sh -c "echo the flame went out; exit 1")
add_test(NAME skips COMMAND sh -c "echo velmora test skipped: skips needs a frobnicator, not installed; exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
CMAKE
cmake -S "$work/project" -B "$work/build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }

# verdict TESTS: run_tests's status on the tests the pattern picks, what it
# said on standard error after it.
verdict() {
    (root=$source; source "$source/tools/lib/stages.sh" && run_tests "$work/build" -R "$1") >"$work/ctest.log" 2>"$work/said"
    echo "status $?"
    cat "$work/said"
}
same "run_tests on a passing test" "status 0" "$(verdict '^passes$')"
found=$(verdict '^(passes|fails)$')
[[ $found == "status 0"* ]] && fail "run_tests passed a failing test:"$'\n'"$(cat "$work/ctest.log")"
same "run_tests on a skipping test" "status 1
Tests were skipped, and the test command runs every test:
skips:
    velmora test skipped: skips needs a frobnicator, not installed" "$(verdict '^(passes|skips)$')"

# cannot_run STAGE REASON's status and what it said, with the stages that
# may not run given.
cannot() {
    (root=$source; source "$source/tools/lib/stages.sh" &&
     VELMORA_STAGES_MAY_NOT_RUN=$1 cannot_run windows "no mirror serves the sources" &&
     echo "left out: ${not_run[*]}") 2>&1
    echo "status $?"
}
same "a stage that cannot run, where every stage must" "The stage windows cannot run here: no mirror serves the sources
status 1" "$(cannot "")"
same "a stage that cannot run, where another may not" "The stage windows cannot run here: no mirror serves the sources
status 1" "$(cannot "release")"
same "a stage that cannot run, where it may not" "== stage windows cannot run here, and is left out: no mirror serves the sources
left out: windows: no mirror serves the sources
status 0" "$(cannot "web windows")"

# The test command's arguments: the stages by name, and nothing else.
for case in "--stage web --stage release|0" "--stage nope|2" "--stage|2" "--quick --stage web|2" "web|2"; do
    arguments=${case%|*}
    # shellcheck disable=SC2086 # the case's words are the arguments
    (root=$source; source "$source/tools/lib/stages.sh" && source "$source/tools/lib/options.sh" &&
     named_choices --stage "${stages[*]}" usage $arguments) >/dev/null 2>&1
    same "the status of the arguments $arguments" "${case#*|}" "$?"
done

finish "test command: its verdicts hold" "$work"
