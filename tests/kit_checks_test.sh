#!/usr/bin/env bash
# shellcheck disable=SC2016 # the cases' scripts expand $work in the shell each runs in
# The shell tests' checks (tests/kit/checks.sh) themselves, where a fault
# would let every shell test pass whatever it found: each case sources them
# in a shell of its own, runs a few checks and finish, and must end with the
# status and the lines given; finish must remove the work folder only when
# nothing failed. This test cannot lean on the checks it tests: it counts
# its own problems.
#
#   kit_checks_test.sh CHECKS_SH
set -u
checks=$1
problems=0

problem() {
    echo "PROBLEM: $*"
    problems=$((problems + 1))
}

# Runs `script` after sourcing the checks, with a work folder of its own in
# $work, and expects its exit status, what it printed (every line of
# `printed` must be among its lines) and whether the work folder is left.
# Extra words set the environment, as env takes them.
expect() {
    local name=$1 script=$2 status=$3 printed=$4 kept=$5 output found line
    shift 5
    local work
    work=$(mktemp -d "${TMPDIR:-/tmp}/kit-checks.XXXXXX")
    output=$(env "$@" work="$work" bash -c "source '$checks'; $script" 2>&1)
    found=$?
    [ "$found" -eq "$status" ] || problem "$name: exit status $found, not $status; it printed:"$'\n'"$output"
    while IFS= read -r line; do
        line=${line//WORK/$work}
        [ -z "$line" ] || grep -qxF -- "$line" <<<"$output" ||
            problem "$name: no line \"$line\" among what it printed:"$'\n'"$output"
    done <<<"$printed"
    if [ -d "$work" ] && [ "$kept" = removed ]; then
        problem "$name: the work folder is left"
    elif [ ! -d "$work" ] && [ "$kept" = kept ]; then
        problem "$name: the work folder is removed"
    fi
    rm -rf "$work"
}

# WORK in what it printed stands for the work folder.
#      name                          script                                                        status printed                                       work folder
expect "nothing failed"              'finish "all well" "$work"'                                   0 "all well"                                          removed
expect "nothing failed, files kept"  'finish "all well" "$work"'                                   0 "all well"                                          kept VELMORA_KEEP_TEST_FILES=1
expect "one failure"                 'fail "it broke"; finish "all well" "$work"'                  1 $'FAIL: it broke\nfailed checks: 1 (what they made is kept in WORK)' kept
expect "two failures, no folder"     'fail one; fail two; finish "all well"'                       1 $'FAIL: one\nFAIL: two\nfailed checks: 2'            none
expect "the same"                    'same "the line" "a b" "a b"; finish "all well" "$work"'      0 "all well"                                          removed
expect "not the same"                'same "the line" "a b" "a c"; finish "all well" "$work"'      1 $'FAIL: the line differs (- expected, + found):\n- a b\n+ a c\nfailed checks: 1 (what they made is kept in WORK)' kept
expect "a command that succeeds"     'passes "the command" echo fine; finish "all well" "$work"'  0 $'the command: fine\nall well'                      removed
expect "a command that fails"        'passes "the command" sh -c "echo broken; exit 3"; finish "all well" "$work"' \
                                                                                                  1 $'FAIL: the command:\nbroken\nfailed checks: 1 (what they made is kept in WORK)' kept

if [ "$problems" -ne 0 ]; then
    echo "the kit's checks: $problems problems"
    exit 1
fi
echo "the kit's checks: every case ended as it must"
