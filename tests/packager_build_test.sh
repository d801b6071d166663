#!/usr/bin/env bash
# Velmora as a Debian packager builds it: the sources as `git archive` makes
# them, a debian/ of the packager's own (written here; the project ships
# none), and dpkg-buildpackage running dh's CMake build (debhelper 13),
# offline (in a network namespace of its own, where the machine allows
# one), with the window managers out of its PATH, as on a build machine
# whose packager asked for Xvfb and xdotool (Build-Depends) but no window
# manager. The build runs the tests (dh_auto_test): those that need a
# window manager are skipped, with the reason, the rest pass (the window's
# identity among them, read back from the real program under Xvfb), and
# none writes into the HOME debhelper gives the build. It yields the package and a -dbgsym package
# with the program's debug information, and lintian (pedantic) has neither
# errors nor warnings on either.
#
#   packager_build_test.sh SOURCE-FOLDER VERSION WORK-FOLDER
#
# The sources are the last commit's, as git archive takes them. WORK-FOLDER
# is emptied first, and removed when every check passes
# (VELMORA_KEEP_TEST_FILES=1 keeps it).
set -uo pipefail
source=$1 version=$2 work=$3
source "$(dirname "$0")/kit/checks.sh"

rm -rf "$work" && mkdir -p "$work" || exit 1
[ -z "$(git -C "$source" status --porcelain --untracked-files=no)" ] ||
    echo "note: the working tree has changes the last commit has not; git archive leaves them out"
tarball=$work/velmora_$version.orig.tar.gz
git -C "$source" archive --format=tar --prefix="velmora-$version/" HEAD | gzip -n >"$tarball" ||
    { echo "FAIL: git archive"; exit 1; }
tar -xzf "$tarball" -C "$work"
tree=$work/velmora-$version
date=$(date -u -R -d "@${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct)}")

# The packager's debian/ (its changelog closes the bug a first upload
# closes, the intent to package).
mkdir -p "$tree/debian/source"
echo "3.0 (quilt)" >"$tree/debian/source/format"
cat >"$tree/debian/changelog" <<CHANGELOG
velmora ($version-1) unstable; urgency=medium

  * Initial release. (Closes: #1000000)

 -- A Packager <packager@example.org>  $date
CHANGELOG
cat >"$tree/debian/control" <<'CONTROL'
Source: velmora
Section: games
Priority: optional
Maintainer: A Packager <packager@example.org>
Build-Depends: debhelper-compat (= 13),
               cmake,
               libglu1-mesa-dev,
               libglut-dev,
               libx11-dev,
               libxft-dev,
               libgtest-dev <!nocheck>,
               libpng-dev <!nocheck>,
               xvfb <!nocheck>,
               xdotool <!nocheck>,
               libgl1-mesa-dri <!nocheck>,
               fonts-dejavu-core <!nocheck>
Standards-Version: 4.6.2
Homepage: https://c-seed-a4cad52e.example/velmora
Rules-Requires-Root: no

Package: velmora
Architecture: any
Depends: ${misc:Depends}, ${shlibs:Depends}
Description: flame of ten thousand glowing particles
 Velmora opens one 640 x 480 OpenGL window in which a flame of 10,000
 additively blended, textured particles burns without end: they rise from
 an emitter, turn white, blue, yellow, orange and red as their life runs
 down, fade and are reborn.
CONTROL
cat >"$tree/debian/rules" <<'RULES'
#!/usr/bin/make -f
export DEB_BUILD_MAINT_OPTIONS = hardening=+all

%:
	dh $@ --buildsystem=cmake

override_dh_auto_configure:
	dh_auto_configure -- -DVELMORA_TESTS=$(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),OFF,ON)
RULES
chmod +x "$tree/debian/rules"
{
    echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    echo "Upstream-Name: Velmora"
    echo
    echo "Files: *"
    echo "Copyright: $(sed -n 's/^Copyright (c) //p' "$tree/LICENSE")"
    echo "License: Expat"
    echo
    echo "Files: tests/data/bmpsuite/*"
    echo "Copyright: Jason Summers"
    echo "License: public-domain"
    echo " The BMP Suite's images are in the public domain."
    echo
    echo "License: Expat"
    sed -e '1,/^Copyright/d' -e '/./,$!d' -e 's/^$/./' -e 's/^/ /' "$tree/LICENSE"
} >"$tree/debian/copyright"

# What the build finds on its PATH: everything but the window managers.
mkdir -p "$work/path"
IFS=: read -ra folders <<<"$PATH"
for folder in "${folders[@]}"; do
    for program in "$folder"/*; do
        name=$(basename "$program")
        case $name in icewm | openbox | i3) continue ;; esac
        [ -x "$program" ] && [ ! -e "$work/path/$name" ] && ln -s "$program" "$work/path/$name"
    done
done

# Offline: a network namespace of its own (as root, or as a user mapped to
# root where user namespaces are allowed).
offline=()
if unshare --net true 2>/dev/null; then
    offline=(unshare --net)
elif unshare --net --map-root-user true 2>/dev/null; then
    offline=(unshare --net --map-root-user)
else
    echo "note: no network namespace can be made here; the build runs with the network"
fi
echo "== dpkg-buildpackage -b -us -uc (log: $work/build.log)"
(cd "$tree" && env PATH="$work/path" DEB_BUILD_OPTIONS="parallel=$(nproc)" "${offline[@]}" \
    dpkg-buildpackage -b -us -uc) >"$work/build.log" 2>&1 ||
    { tail -n 60 "$work/build.log"; fail "the package build failed"; }

deb=$work/velmora_${version}-1_amd64.deb
dbgsym=$work/velmora-dbgsym_${version}-1_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb")"
[ -f "$dbgsym" ] || fail "no $(basename "$dbgsym"): the installed program had no debug information"

# The tests ran: those that need a window manager were skipped, saying so,
# and every other one passed, the window's identity under Xvfb among them.
for skipped in "error_window needs icewm" "window_rules_icewm needs icewm" "window_rules_openbox needs openbox" \
               "window_rules_i3_assign needs i3" "window_rules_i3_for_window needs i3"; do
    grep -q "velmora test skipped: $skipped" "$work/build.log" ||
        fail "the build log does not say why ${skipped%% *} was skipped"
done
for test in window_identity render message_window; do
    grep -Eq "Test +#[0-9]+: $test \.+ +Passed" "$work/build.log" || fail "$test did not run and pass in the build"
done
grep -q "tests passed, 0 tests failed out of" "$work/build.log" || fail "the build's tests did not all pass"
# debhelper's HOME for the build: the tests have homes of their own.
home=$tree/debian/.debhelper/generated/_source/home
[ -z "$(find "$home" -mindepth 1 2>/dev/null)" ] || fail "the build wrote into its HOME: $(find "$home" -mindepth 1)"

if [ -f "$deb" ] && [ -f "$dbgsym" ]; then
    # The program's debug information is in the -dbgsym package, under the
    # program's build ID.
    dpkg-deb -x "$deb" "$work/deb"
    dpkg-deb -x "$dbgsym" "$work/dbgsym"
    program=$work/deb/usr/libexec/velmora/velmora
    id=$(readelf -n "$program" | sed -n 's/^ *Build ID: //p')
    debug=$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    [ -n "$id" ] && [ -f "$debug" ] || fail "no debug file for build ID '$id' in the -dbgsym package"
    [ -f "$debug" ] && { readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info' || fail "the debug file has no .debug_info"; }
    [[ $(file -b "$program") == *", stripped"* ]] || fail "the packaged program is not stripped"
    # Upstream's documents, as dh takes them, and the packager's own.
    docs=$(cd "$work/deb/usr/share/doc/velmora" && ls | LC_ALL=C sort | paste -sd' ')
    [ "$docs" = "README.md changelog.Debian.gz changelog.gz copyright" ] ||
        [ "$docs" = "README.md.gz changelog.Debian.gz changelog.gz copyright" ] ||
        fail "the package's documents are: $docs"

    lintian_clean "$deb" "$dbgsym"
fi

finish "packager's build: all checks passed" "$work"
