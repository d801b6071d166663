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
    line=$(cmp "$first" "$other" 2>&1 | sed -n 's/.* line \([0-9]*\).*/\1/p')
    echo "$(basename "$other" .txt) differs from $(basename "$first" .txt) from line ${line:-?} on:"
    sed -n "${line:-1}p" "$first" | sed "s|^|  $(basename "$first" .txt): |"
    sed -n "${line:-1}p" "$other" | sed "s|^|  $(basename "$other" .txt): |"
    echo "(cross_platform_recording FILE --frame N writes frame N in full, to compare call by call)"
done
exit $status
