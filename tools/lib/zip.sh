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
