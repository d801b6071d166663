# The program's debug information, as CPack splits it off, in the package
# Debian names velmora-dbgsym_VERSION_amd64.deb (CPack's .ddeb is Ubuntu's
# name). Sourced by tools/release.sh (and by the release's test that makes
# it as a plain user).
#
#   mend_dbgsym DDEB TREE DEB
#
# CMake 3.25's lists the file in its md5sums by the build's absolute path,
# keeps the program's mode 755 for it, and lacks the link to velmora's
# documentation (its copyright and changelog) that Debian's -dbgsym packages
# have: all three are mended in TREE (emptied first), with
# SOURCE_DATE_EPOCH's date on every file (set it first), and DEB is built
# from it, its files owned by root whoever builds it. A chain of steps,
# where set -e need not hold (tools/release.sh runs it through `logged`):
# each step stops it.
mend_dbgsym() {
    local ddeb=$1 tree=$2 deb=$3
    rm -rf "$tree" && dpkg-deb -R "$ddeb" "$tree" &&
        (cd "$tree" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$tree/DEBIAN/md5sums" &&
        find "$tree/usr/lib/debug" -type f -exec chmod 644 {} + &&
        install -d -m 755 "$tree/usr/share" "$tree/usr/share/doc" &&
        ln -s velmora "$tree/usr/share/doc/velmora-dbgsym" &&
        find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} + &&
        dpkg-deb --root-owner-group --build "$tree" "$deb"
}
