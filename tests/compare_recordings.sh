#!/bin/sh
# The recordings of one run of the program on each platform (made by
# cross_platform_recording) must be the same to the last bit: compares each
# with the first, and says where the first difference is.
#
#   compare_recordings.sh LINUX.txt OTHER.txt...
set -eu
first=$1
shift
status=0
for other in "$@"; do
    if cmp -s "$first" "$other"; then
        echo "$(basename "$other" .txt) is the same as $(basename "$first" .txt) ($(wc -l <"$first") lines)"
        continue
    fi
    status=1
    # "differ: byte B, line N", or where one ends first "EOF on F after
    # byte B, line N" (after N whole lines: they part at the next) or "...,
    # in line N".
    answer=$(cmp "$first" "$other" 2>&1 || true)
    line=$(printf '%s\n' "$answer" | sed -n 's/.*after byte [0-9]*, line \([0-9]*\)$/\1/p')
    if [ -n "$line" ]; then
        line=$((line + 1))
    else
        line=$(printf '%s\n' "$answer" | sed -n 's/.* line \([0-9]*\)$/\1/p')
    fi
    echo "$(basename "$other" .txt) differs from $(basename "$first" .txt) from line ${line:-?} on:"
    for file in "$first" "$other"; do
        shown=$(sed -n "${line:-1}p" "$file" 2>/dev/null)
        echo "  $(basename "$file" .txt): ${shown:-(no such line: the recording ends before it)}"
    done
    echo "(cross_platform_recording FILE --frame N writes frame N in full, to compare call by call)"
done
exit $status
