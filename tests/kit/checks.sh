# What the shell tests share (bash; sourced): checks that say what failed
# and count it, so that a test goes on to its other checks and ends saying
# how many failed (tests/kit_checks_test.sh checks them).
#
#   fail MESSAGE                     says it, and counts a failure
#   same WHAT EXPECTED FOUND         fails, showing the lines that differ,
#                                    unless FOUND is EXPECTED
#   passes WHAT COMMAND...           runs COMMAND and shows what it said;
#                                    fails with that unless it succeeds
#   lintian_clean PACKAGE...         lintian (pedantic, informational tags
#                                    shown) finds no error and no warning
#   finish SUMMARY [WORK-FOLDER]     when nothing failed, says SUMMARY and
#                                    removes WORK-FOLDER (unless
#                                    VELMORA_KEEP_TEST_FILES=1); else says
#                                    how many checks failed, and keeps it;
#                                    the exit status of the test, 0 or 1

failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

same() {
    local what=$1 expected=$2 found=$3
    [ "$expected" = "$found" ] ||
        fail "$what differs (- expected, + found):"$'\n'"$(diff <(echo "$expected") <(echo "$found") | grep '^[<>]' | sed 's/^</-/; s/^>/+/')"
}

passes() {
    local what=$1 output
    shift
    if output=$("$@" 2>&1); then
        echo "$what: ${output:-(nothing to say)}"
    else
        fail "$what:"$'\n'"$output"
    fi
}

# Run as root, lintian says that it would rather not be: that line is no
# verdict on the packages.
lintian_clean() {
    local output status
    output=$(lintian --fail-on error,warning --pedantic --display-info --tag-display-limit 0 "$@" 2>&1)
    status=$?
    output=$(grep -vx 'running with root privileges is not recommended!' <<<"$output")
    [ "$status" -eq 0 ] || fail "lintian (status $status):"$'\n'"$output"
    echo "lintian: ${output:-(nothing to say)}"
}

finish() {
    local summary=$1 work=${2:-}
    if [ "$failures" -ne 0 ]; then
        echo "failed checks: $failures${work:+ (what they made is kept in $work)}"
        return 1
    fi
    [ -z "$work" ] || [ "${VELMORA_KEEP_TEST_FILES:-}" = 1 ] || rm -rf "$work"
    echo "$summary"
}
