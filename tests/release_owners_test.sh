#!/usr/bin/env bash
# The release's Debian packages made by a plain user: every file in them is
# root's (owner and group 0), as in any Debian package, and they are the
# release's own, byte for byte. As root the files a build makes are root's
# anyway, and a package built without saying whose its files are would not
# show it: so, run as root, the test makes them as the user nobody (from a
# copy of the clone that nobody owns, in this test's folder: where nobody
# may not enter the folders above it, in a mount namespace of its own with
# the folder bound over /tmp). Where it cannot become another user (root in
# a user namespace, or no mount namespace to be had), it is skipped, with
# exit status 77 and the reason.
#
#   release_owners_test.sh SOURCE-FOLDER RELEASE-FOLDER VERSION WORK-FOLDER
set -uo pipefail
source=$1 dist=$2 version=$3 work=$4
source "$(dirname "$0")/kit/checks.sh"
source "$(dirname "$0")/kit/clone_copy.sh"

rm -rf "$work" && mkdir -p "$work/user/home" || exit 1
copy_clone "$source" "$work/user/clone" || exit 1
# The release's date, as tools/release.sh takes it in the clone: the copy
# has no history of its own.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct)}
release=(env -i PATH="$PATH" HOME=home TMPDIR=home SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH"
         bash clone/tools/release.sh --out made deb)

# as_user COMMAND...: COMMAND in the user's folder ($work/user), as the
# user nobody when run as root.
skip() { echo "velmora test skipped: release_owners: $*"; exit 77; }
if [ "$(id -u)" -ne 0 ]; then
    as_user() { (cd "$work/user" && "$@"); }
else
    id nobody >/dev/null 2>&1 || skip "there is no user nobody to make the packages as"
    group=$(id -gn nobody)
    become=(setpriv --reuid=nobody --regid="$group" --clear-groups --inh-caps=-all)
    "${become[@]}" true 2>/dev/null ||
        skip "root here cannot become the user nobody (root of a user namespace: setpriv failed)"
    chown -R "nobody:$group" "$work/user" || exit 1
    if "${become[@]}" test -x "$work/user" 2>/dev/null; then
        as_user() { (cd "$work/user" && "${become[@]}" "$@"); }
    else
        unshare --mount --propagation private true 2>/dev/null ||
            skip "nobody may not enter $work, and no mount namespace can be made to bind it elsewhere"
        as_user() {
            unshare --mount --propagation private sh -c 'mount --bind "$1" /tmp && cd /tmp && shift && exec "$@"' \
                sh "$work/user" "${become[@]}" "$@"
        }
    fi
fi

echo "== making the release's .deb files as $(as_user id -un)"
if ! as_user "${release[@]}" >"$work/release.log" 2>&1; then
    tail -n 40 "$work/release.log"
    fail "the release command failed as a plain user (log: $work/release.log)"
fi
for name in "velmora_${version}_amd64.deb" "velmora-dbgsym_${version}_amd64.deb"; do
    deb=$work/user/made/$name
    [ -f "$deb" ] || { fail "$name was not made"; continue; }
    [ "$(id -u)" -ne 0 ] || [ "$(stat -c %u "$deb")" -ne 0 ] || fail "$name was made by root, not the plain user"
    # Each entry as tar lists it: mode, owner/group, size, date, time, name.
    listing=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --numeric-owner -f -) || { fail "$name: not a package"; continue; }
    others=$(awk '$2 != "0/0"' <<<"$listing")
    [ -z "$others" ] || fail "$name has files that are not root's (owner/group):"$'\n'"$others"
    cmp -s "$deb" "$dist/$name" || fail "$name differs from the release's"
done

finish "release owners: every file root's, made by a plain user" "$work"
