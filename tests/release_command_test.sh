#!/usr/bin/env bash
# The release command's arguments: what it refuses, it refuses before doing
# anything, with exit status 2, the reason when there is one, and its usage.
# Prints "N passed, N failed".
#
#   release_command_test.sh RELEASE-COMMAND
set -u
command=$1
usage="usage: tools/release.sh [--out FOLDER] [deb] [windows] [web]"
passed=0 failed=0
# check NAME EXPECTED-OUTPUT ARGUMENT...: the command given the arguments
# exits with 2 and writes exactly EXPECTED-OUTPUT (on standard error).
check() {
    local name=$1 expected=$2 actual status
    shift 2
    actual=$("$command" "$@" 2>&1 </dev/null)
    status=$?
    if [ "$status" -eq 2 ] && [ "$actual" = "$expected" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAILED %s (status %s, expected 2)\n  expected:\n%s\n  actual:\n%s\n' "$name" "$status" "$expected" "$actual"
    fi
}

check out-without-a-folder "tools/release.sh: --out needs a folder
$usage" --out
check out-without-a-folder-after-a-part "tools/release.sh: --out needs a folder
$usage" deb --out
check out-with-an-empty-folder "tools/release.sh: --out needs a folder
$usage" --out ""
check an-unknown-option "$usage" --help
check an-unknown-part "$usage" --out somewhere mac

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
