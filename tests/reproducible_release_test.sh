#!/usr/bin/env bash
# The release files are the same whoever makes them, wherever and whenever:
# two copies of the clone (the files git has or would take, as they are in
# the working tree), one at a path with spaces and made from its own top,
# one made from another folder through a relative path, each make release
# files, later and elsewhere than the clone made the ones given, and every
# file they make is compared with those byte for byte. The first makes the
# .deb and the Windows zip in the C locale, the second the .deb and the web
# zip in en_US.UTF-8, which orders names otherwise; the zips' packing is
# tried in both on names the two order differently.
#
#   reproducible_release_test.sh SOURCE-FOLDER RELEASE-FOLDER WORK-FOLDER
#
# WORK-FOLDER is emptied first, and removed when every file is the same
# (VELMORA_KEEP_TEST_FILES=1 keeps it).
set -uo pipefail
source=$1 dist=$2 work=$3
source "$(dirname "$0")/kit/checks.sh"
source "$(dirname "$0")/kit/clone_copy.sh"

rm -rf "$work" && mkdir -p "$work" || exit 1
# The release's date, as tools/release.sh takes it in the clone: a copy has
# no history of its own.
source "$source/tools/lib/zip.sh"
release_dates "$source"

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

# A locale whose collation is not the C locale's byte order (it sorts
# case and punctuation its own way), made here from the locales package's
# sources: the release command runs once in each.
locales=$work/locales
mkdir -p "$locales"
localedef -i en_US -f UTF-8 "$locales/en_US.UTF-8" >"$work/localedef.log" 2>&1 ||
    { cat "$work/localedef.log"; fail "localedef could not make en_US.UTF-8 (Debian: locales)"; }
in_c() { env LC_ALL=C "$@"; }
in_en_us() { env LOCPATH="$locales" LC_ALL=en_US.UTF-8 "$@"; }
[ "$(printf 'a\nB\n' | in_en_us sort | head -n 1)" = a ] || fail "en_US.UTF-8 does not sort as en_US does"

# The zips' own packing (tools/lib/zip.sh) under both, on names the two
# order differently: the same bytes.
fixture=$work/zip-names/top
mkdir -p "$fixture/Data"
for name in Zebra.txt apple.txt b-c.txt bc.txt _d.txt data.txt Data/x.bmp; do echo "$name" >"$fixture/$name"; done
for locale in c en_us; do
    "in_$locale" bash -c 'source "$1/tools/lib/zip.sh" && pack_zip "$2" "$3"' sh "$source" "$fixture" "$work/zip-names/$locale.zip" ||
        fail "pack_zip failed in $locale"
done
cmp -s "$work/zip-names/c.zip" "$work/zip-names/en_us.zip" ||
    fail "a zip packed in en_US.UTF-8 differs from one packed in C:"$'\n'"$(diff <(unzip -Z1 "$work/zip-names/c.zip") \
        <(unzip -Z1 "$work/zip-names/en_us.zip"))"

spaced="$work/a clone with spaces/velmora"
other="$work/clone/velmora"
copy_clone "$source" "$spaced" || exit 1
copy_clone "$source" "$other" || exit 1
mkdir -p "$work/another folder"
release from-a-path-with-spaces-in-c "$spaced" in_c tools/release.sh --out "$work/made with spaces" deb windows
release from-another-folder-in-en_us "$work/another folder" in_en_us ../clone/velmora/tools/release.sh --out made deb web

finish "reproducible release: all files the same" "$work"
