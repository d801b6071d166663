#!/usr/bin/env bash
# The comparison of the platforms' recordings, shown recordings it must tell
# apart: each one a short run that differs from the plain one in a single
# bit of what one frame records (one particle field, one call argument), or
# cut short. It must fail on each and name the line where they part; two
# plain runs it must find the same.
#
#   compare_recordings_test.sh CROSS_PLATFORM_RECORDING COMPARE_RECORDINGS_SH
set -eu
record=$1
compare=$2
frames=3 # lines: start-up, then frames 1 to 3, then the next random value
source "$(dirname "$0")/kit/checks.sh"

"$record" plain.txt --frames $frames
"$record" again.txt --frames $frames
passes "two plain runs compared" sh "$compare" plain.txt again.txt

# Expects the comparison of plain.txt with `name`.txt to fail from `line` on.
expect_differs() {
    name=$1 line=$2
    if output=$(sh "$compare" plain.txt "$name.txt"); then
        fail "$name: the comparison finds it the same as the plain run: $output"
    elif ! printf '%s\n' "$output" | grep -q "differs from plain from line $line on"; then
        fail "$name: the comparison does not name line $line: $output"
    fi
}

# One bit of one particle, every field of the record in turn, in frame 2
# (line 3), and at start-up (line 1).
for field in alive life decay red green blue x y z vx vy vz ax ay az; do
    "$record" "particle-$field.txt" --frames $frames --flip particle 2 40 "$field"
    expect_differs "particle-$field" 3
done
"$record" particle-at-start-up.txt --frames $frames --flip particle 0 9999 vy
expect_differs particle-at-start-up 1

# One bit of one argument: frame 1's first glColor4f (call 2, after glClear
# and glLoadIdentity), each of its four; and gluPerspective's aspect at
# start-up.
for argument in 0 1 2 3; do
    "$record" "call-argument-$argument.txt" --frames $frames --flip call 1 2 "$argument"
    expect_differs "call-argument-$argument" 2
done
"$record" full-start-up.txt --frames 0 --frame 0
aspect_call=$(grep -n '^gluPerspective ' full-start-up.txt | cut -d: -f1)
[ -n "$aspect_call" ] || fail "no gluPerspective at start-up"
"$record" call-at-start-up.txt --frames $frames --flip call 0 "$((aspect_call - 1))" 1
expect_differs call-at-start-up 1

# A recording that stops early, and one that is missing.
head -n 3 plain.txt >cut-short.txt
expect_differs cut-short 4
if sh "$compare" plain.txt missing.txt >/dev/null 2>&1; then
    fail "a missing recording is found the same"
fi

finish "every recording that differs was told apart"
