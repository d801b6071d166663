# The release's zips, the same bytes from any machine. Sourced by
# tools/release.sh (and by the reproducibility test, which packs a folder of
# its own with it).
#
#   pack_zip FOLDER ZIP
#
# packs FOLDER and its entries into ZIP, FOLDER as the zip's one top folder:
# in the byte order of their names (LC_ALL=C: a locale's collation would
# order them its own way), with SOURCE_DATE_EPOCH's date on every entry
# (set it first) and no extra fields such as the owner's ids.
pack_zip() {
    local folder=$1 zip=$2
    find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    rm -f "$zip"
    (cd "$(dirname "$folder")" && find "$(basename "$folder")" -print | LC_ALL=C sort |
        TZ=UTC zip -q -X -D "$zip" -@)
}

# The date of the web zip's files, as hosts tell browsers whether a copy is
# current by a file's date and size (nginx's and Caddy's ETags,
# Last-Modified, which python3 -m http.server sends alone):
#
#   web_date DATE EARLIER SUM NOW
#
# prints a date after EARLIER (the commit before the release's, or the
# release before it) and at most DATE (the release's commit), picked in
# that span by SUM (a hex digest of the files), so that two builds of one
# commit with other content (changes not yet committed, another toolchain)
# are dated apart (but when the commits are within a second), a release
# is never dated before the one made of an earlier commit, and the same
# files are dated the same from any machine; never after NOW, the build's
# time (a commit dated ahead of the machine's clock).
web_date() {
    local date=$1 earlier=$2 sum=$3 now=$4 span dated
    span=$((date - earlier))
    if [ "$span" -gt 1 ]; then
        dated=$((earlier + 1 + 0x${sum:0:8} % span))
    else
        dated=$date
    fi
    [ "$dated" -gt "$now" ] && dated=$now
    echo "$dated"
}

# The release's dates, from the clone at ROOT, unless given: its last
# commit's (SOURCE_DATE_EPOCH) and the one before it (VELMORA_EARLIER_DATE);
# without a history, the machine's time for both.
#
#   release_dates ROOT
release_dates() {
    local root=$1
    if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
        SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
        : "${VELMORA_EARLIER_DATE:=$(git -C "$root" log -1 --format=%ct HEAD~1 2>/dev/null || echo "$SOURCE_DATE_EPOCH")}"
    fi
    export SOURCE_DATE_EPOCH VELMORA_EARLIER_DATE
}
