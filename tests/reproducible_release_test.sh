#!/usr/bin/env bash
# The release files are the same whoever makes them, wherever and whenever:
# two copies of the clone (the files git has or would take, as they are in
# the working tree), one at a path with spaces and made from its own top,
# one made from another folder through a relative path, each make release
# files, later and elsewhere than the clone made the ones given, and every
# file they make is compared with those byte for byte. The first makes the
# .deb and the Windows zip, the second the .deb and the web zip.
#
#   reproducible_release_test.sh SOURCE-FOLDER RELEASE-FOLDER WORK-FOLDER
#
# WORK-FOLDER is emptied first, and removed when every file is the same
# (VELMORA_KEEP_TEST_FILES=1 keeps it).
set -uo pipefail
source=$1 dist=$2 work=$3
source "$(dirname "$0")/kit/checks.sh"

rm -rf "$work" && mkdir -p "$work" || exit 1
files=$(git -C "$source" ls-files -z --cached --others --exclude-standard | tr '\0' '\n') ||
    { echo "FAIL: $source is not a git clone, and the copies are made of the files git has"; exit 1; }
# The release's date, as tools/release.sh takes it in the clone: a copy has
# no history of its own.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

# copy FOLDER: the clone's files into FOLDER (a file deleted in the working
# tree is left out, as a commit would leave it).
copy() {
    mkdir -p "$1"
    (cd "$source" && while IFS= read -r file; do [ -e "$file" ] && printf '%s\0' "$file"; done <<<"$files" |
        xargs -0 cp -a --parents -t "$1")
}

# release NAME FOLDER COMMAND...: runs the release command in FOLDER, its
# output in NAME.log, then compares each file it lists in its SHA256SUMS
# with the given release's.
release() {
    local name=$1 folder=$2 out file
    shift 2
    echo "== $name"
    if ! (cd "$folder" && "$@") >"$work/$name.log" 2>&1; then
        tail -n 40 "$work/$name.log"
        fail "$name: the release command failed (log: $work/$name.log)"
        return
    fi
    out=$(dirname "$(tail -n 1 "$work/$name.log")")
    while read -r _ file; do
        if cmp -s "$out/$file" "$dist/$file"; then
            echo "same: $file"
        else
            fail "$name: $file differs from the clone's"
            [[ $file == *.zip ]] && diff <(unzip -Zl "$dist/$file" | tail -n +2) <(unzip -Zl "$out/$file" | tail -n +2) | head -n 20
        fi
    done <"$out/SHA256SUMS"
}

spaced="$work/a clone with spaces/velmora"
other="$work/clone/velmora"
copy "$spaced"
copy "$other"
mkdir -p "$work/another folder"
release from-a-path-with-spaces "$spaced" tools/release.sh --out "$work/made with spaces" deb windows
release from-another-folder "$work/another folder" ../clone/velmora/tools/release.sh --out made deb web

finish "reproducible release: all files the same" "$work"
