#!/usr/bin/env bash
# The release files as tools/release.sh leaves them: every file of the .deb
# with its mode, the package's fields, lintian's verdict, the -dbgsym
# package's debug file for the program's build ID, appstreamcli's on
# the metainfo and mandoc's on the man page, the release's version and date
# in each, the files of the Windows zip and of the web zip, the texture, the
# icons and the texts inside them, and SHA256SUMS. Reads the files, installs
# nothing.
#
#   release_files_test.sh RELEASE-FOLDER VERSION SOURCE-FOLDER
set -uo pipefail
dist=$1 version=$2 source=$3
deb=$dist/velmora_${version}_amd64.deb
windows=velmora-$version-windows-x86_64
web=velmora-$version-web
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/kit/checks.sh"

# The .deb: its files (directories are all drwxr-xr-x root/root).
expected_files="-rwxr-xr-x root/root ./usr/games/velmora
-rwxr-xr-x root/root ./usr/libexec/velmora/velmora
-rw-r--r-- root/root ./usr/share/applications/velmora.desktop
-rw-r--r-- root/root ./usr/share/doc/velmora/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/velmora/copyright
-rw-r--r-- root/root ./usr/share/games/velmora/Data/Particle.bmp
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/velmora.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/velmora.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/24x24/apps/velmora.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/velmora.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/velmora.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/velmora.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/velmora.png
-rw-r--r-- root/root ./usr/share/man/man6/velmora.6.gz
-rw-r--r-- root/root ./usr/share/metainfo/example.c_seed_a4cad52e.velmora.metainfo.xml"
listing=$(dpkg-deb -c "$deb") || { echo "FAIL: dpkg-deb cannot read $deb"; exit 1; }
same "the package's files" "$expected_files" "$(awk '$1 !~ /^d/ { print $1, $2, $6 }' <<<"$listing" | LC_ALL=C sort -k3)"
odd_dirs=$(awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") { print }' <<<"$listing")
[ -z "$odd_dirs" ] || fail "directories not drwxr-xr-x root/root: $odd_dirs"

# Its fields; Depends is dpkg-shlibdeps' answer, so it names the libraries
# the program links.
while read -r field value; do
    same "the $field field" "$value" "$(dpkg-deb -f "$deb" "$field")"
done <<EOF_FIELDS
Package velmora
Version $version
Architecture amd64
Section games
EOF_FIELDS
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libglut3.12 libglu1-mesa libgl1 libx11-6 libxft2 libstdc++6; do
    [[ ", $depends" == *", $library "* || ", $depends" == *", $library,"* || ", $depends" == *"| $library"* ]] ||
        fail "Depends does not name $library: $depends"
done

# Lintian: no errors and no warnings on either package (its pedantic and
# informational tags are shown too).
dbgsym=$dist/velmora-dbgsym_${version}_amd64.deb
lintian_clean "$deb" "$dbgsym"

# The package unpacked here: the texture and the icons inside it are the
# clone's.
dpkg-deb -x "$deb" "$work/tree" || fail "dpkg-deb cannot unpack $deb"
usr=$work/tree/usr
cmp -s "$usr/share/games/velmora/Data/Particle.bmp" "$source/Data/Particle.bmp" ||
    fail "the package's Data/Particle.bmp is not the clone's"
for size in 16 24 32 48 64 128 256; do
    cmp -s "$usr/share/icons/hicolor/${size}x$size/apps/velmora.png" "$source/packaging/icons/velmora-$size.png" ||
        fail "the ${size}x$size icon is not packaging/icons/velmora-$size.png"
    [[ $(file -b "$source/packaging/icons/velmora-$size.png") == "PNG image data, $size x $size, 8-bit/color RGBA"* ]] ||
        fail "packaging/icons/velmora-$size.png is not a $size x $size RGBA PNG"
done

# The program, stripped in the release's own step: no symbols, no debug
# information, no compilers' names.
program=$usr/libexec/velmora/velmora
[[ $(file -b "$program") == *", stripped"* ]] || fail "the program is not stripped: $(file -b "$program")"
sections=$(objdump -h "$program" 2>&1)
[[ $sections == *" .text "* && $sections != *" .debug"* && $sections != *" .comment "* ]] ||
    fail "the program keeps debug or .comment sections:"$'\n'"$sections"

# The -dbgsym package holds the program's debug information, where gdb
# finds it by the program's build ID (which its fields name), and nothing
# else but the link to the package's documents.
id=$(readelf -n "$program" 2>/dev/null | sed -n 's/^ *Build ID: //p')
debug=./usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
[ -n "$id" ] || fail "the program has no build ID"
same "the -dbgsym package's files" "-rw-r--r-- root/root $debug
lrwxrwxrwx root/root ./usr/share/doc/velmora-dbgsym -> velmora" \
    "$(dpkg-deb -c "$dbgsym" | awk '$1 !~ /^d/ { $3 = $4 = $5 = ""; print }' | tr -s ' ')"
while read -r field value; do
    same "the -dbgsym package's $field field" "$value" "$(dpkg-deb -f "$dbgsym" "$field")"
done <<EOF_FIELDS
Package velmora-dbgsym
Version $version
Architecture amd64
Section debug
Depends velmora (= $version)
Auto-Built-Package debug-symbols
Build-Ids $id
EOF_FIELDS
dpkg-deb -x "$dbgsym" "$work/dbgsym" || fail "dpkg-deb cannot unpack $dbgsym"
debug=$work/dbgsym/$debug
if [ -f "$debug" ]; then
    same "the debug file's build ID" "$id" "$(readelf -n "$debug" 2>/dev/null | sed -n 's/^ *Build ID: //p')"
    # (Its program headers point into sections it has no bytes of: readelf
    # says so.)
    [[ $(readelf -S "$debug" 2>/dev/null) == *" .debug_info "* ]] || fail "the debug file has no .debug_info"
    [[ $'\n'$(nm "$debug" 2>&1)$'\n' == *" T main"$'\n'* ]] || fail "the debug file's symbols do not name main"
fi

# The desktop entry starts the command by its full path (a menu's PATH may
# lack /usr/games), names the windows' class, and is the one the metainfo
# launches.
entry=$usr/share/applications/velmora.desktop
same "the desktop entry's Exec" "Exec=/usr/games/velmora" "$(grep '^Exec=' "$entry")"
[ -x "$usr/games/velmora" ] || fail "the desktop entry's command is not in the package"
same "the desktop entry's StartupWMClass" "StartupWMClass=Velmora" "$(grep '^StartupWMClass=' "$entry")"

# The metainfo, as software centres read it, named after its ID: appstreamcli
# finds neither errors nor warnings in it (its pedantic notes are shown
# too), nor in the tree it is in (its file name, the desktop entry it
# launches, the icon). It fetches nothing: the screenshot's host is a
# placeholder in the .example domain.
metainfo=$(ls "$usr/share/metainfo/"*.metainfo.xml)
passes appstreamcli appstreamcli validate --no-net --pedantic "$metainfo"
passes "appstreamcli validate-tree" appstreamcli validate-tree --no-net --pedantic "$work/tree"
same "the metainfo's file name" "$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo").metainfo.xml" "$(basename "$metainfo")"
same "the desktop entry the metainfo launches" "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" \
    "$(grep -o '<launchable .*</launchable>' "$metainfo")"

# The man page: mandoc has nothing to say about it, at any level.
gunzip <"$usr/share/man/man6/velmora.6.gz" >"$work/velmora.6"
mandoc_output=$(mandoc -T lint "$work/velmora.6" 2>&1)
[ $? -eq 0 ] && [ -z "$mandoc_output" ] || fail "mandoc -T lint:"$'\n'"$mandoc_output"

# One release, one date: the changelog's, the man page's and the metainfo's.
gunzip <"$usr/share/doc/velmora/changelog.gz" >"$work/changelog"
changelog_day=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$work/changelog" | head -n 1)" +%Y-%m-%d) ||
    fail "the changelog's first entry has no date"
same "the changelog's version" "velmora ($version) stable; urgency=medium" "$(head -n 1 "$work/changelog")"
same "the man page's title line" ".TH VELMORA 6 \"$changelog_day\" \"Velmora $version\" \"Games\"" \
    "$(grep '^\.TH ' "$work/velmora.6")"
same "the metainfo's release" "<release version=\"$version\" date=\"$changelog_day\"/>" \
    "$(grep -o '<release .*/>' "$metainfo")"

# A zip's Data/Particle.bmp, in the zip's one folder, is the clone's.
expect_clone_texture() { # zip, its folder, what to call it
    cmp -s <(unzip -p "$1" "$2/Data/Particle.bmp") "$source/Data/Particle.bmp" ||
        fail "the $3's Data/Particle.bmp is not the clone's"
}

# The Windows zip: one folder with the program, its data, the licence and
# the read-me.
zip=$dist/$windows.zip
same "the Windows zip's files" "$windows/Data/Particle.bmp
$windows/LICENSE.txt
$windows/README.txt
$windows/velmora.exe" "$(unzip -Z1 "$zip" | LC_ALL=C sort)"
expect_clone_texture "$zip" "$windows" "Windows zip"
# The licence and the read-me are the clone's with Windows' line ends, the
# read-me with the version filled in.
cmp -s <(unzip -p "$zip" "$windows/LICENSE.txt") <(sed 's/$/\r/' "$source/LICENSE") ||
    fail "the Windows zip's LICENSE.txt is not LICENSE with CRLF line ends"
cmp -s <(unzip -p "$zip" "$windows/README.txt") \
       <(sed -e "s/@PROJECT_VERSION@/$version/g" -e 's/$/\r/' "$source/packaging/windows-readme.txt") ||
    fail "the Windows zip's README.txt is not packaging/windows-readme.txt for $version with CRLF line ends"
if unzip -p "$zip" "$windows/README.txt" | grep -q '@[A-Z_]*@'; then
    fail "the Windows zip's README.txt has a placeholder left in"
fi

# The web zip: the page as it is served, as the build lists it (files.txt,
# in the zip too), each compressible file with its .gz and .br copies, and
# nothing else; the copies hold the file's bytes; the service worker keeps
# the files the list says it keeps.
listed=$(unzip -p "$dist/$web.zip" "$web/files.txt") || fail "the web zip has no files.txt"
expected_web="$web/files.txt"
while read -r _ file; do
    expected_web+=$'\n'"$web/$file"
    if [[ $file =~ \.(html|js|css|wasm|webmanifest)$ ]]; then
        expected_web+=$'\n'"$web/$file.gz"$'\n'"$web/$file.br"
        cmp -s <(unzip -p "$dist/$web.zip" "$web/$file.gz" | gunzip) <(unzip -p "$dist/$web.zip" "$web/$file") ||
            fail "the web zip's $file.gz is not $file"
        cmp -s <(unzip -p "$dist/$web.zip" "$web/$file.br" | brotli -d 2>/dev/null) <(unzip -p "$dist/$web.zip" "$web/$file") ||
            fail "the web zip's $file.br is not $file"
    fi
done <<<"$listed"
same "the web zip's files" "$(LC_ALL=C sort <<<"$expected_web")" "$(unzip -Z1 "$dist/$web.zip" | grep -v '/$' | LC_ALL=C sort)"
for needed in page:index.html worker:service-worker.js data:Data/Particle.bmp kept:manifest.webmanifest; do
    grep -qx "${needed%%:*} ${needed#*:}" <<<"$listed" || fail "files.txt does not list ${needed#*:} as ${needed%%:*}"
done
kept=$(awk '$1 == "kept" { printf "\"%s\",", $2 }' <<<"$listed")
unzip -p "$dist/$web.zip" "$web/service-worker.js" | grep -qF "[\"./\",${kept%,}]" ||
    fail "the web zip's service-worker.js does not keep the files files.txt says it keeps: ${kept%,}"
# The service worker names its cache by the release, as the page does.
unzip -p "$dist/$web.zip" "$web/service-worker.js" | grep -q "\"velmora-$version\"" ||
    fail "the web zip's service-worker.js does not name its cache velmora-$version"
unzip -p "$dist/$web.zip" "$web/index.html" | grep -q "data-version=\"$version\"" ||
    fail "the web zip's index.html does not carry the version $version"
expect_clone_texture "$dist/$web.zip" "$web" "web zip"

# SHA256SUMS names every release file there and each one's sum holds.
same "the files SHA256SUMS names" \
    "$(cd "$dist" && ls ./*.deb ./*.zip | sed 's:^\./::' | LC_ALL=C sort)" \
    "$(awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort)"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "a file does not match its sum in SHA256SUMS"

finish "release files: all checks passed"
