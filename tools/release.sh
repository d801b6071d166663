#!/usr/bin/env bash
# Makes Velmora's release files, each named with the project's version (set
# once, in CMakeLists.txt):
#   velmora_VERSION_amd64.deb           the Debian package, by CPack
#   velmora-dbgsym_VERSION_amd64.deb    its program's debug information
#   velmora-VERSION-windows-x86_64.zip  velmora.exe, Data/, the licence, a read-me
#   velmora-VERSION-web.zip             the web page as it is served
#   SHA256SUMS                          of the files made
#
#   tools/release.sh [--out FOLDER] [deb] [windows] [web]
#
# into dist/ unless told otherwise; naming some files makes only those. Run
# as root it installs the Debian packages it misses; run as anyone else it
# names them in one line and stops. One line per step on a terminal; the
# builds' output goes to logs in build-release/, shown when a build fails.
# It builds in build-release/ (VELMORA_RELEASE_BUILD_DIR names another), and
# the Windows program and the web page with tools/build-windows.sh and
# tools/build-web.sh, in their folders (VELMORA_WINDOWS_DIR and
# VELMORA_WEB_DIR, which those take, name others). Where the Windows
# program cannot be built here (no mirror serves freeglut's sources), it
# says why on standard error and on a line cannot-run=REASON, and exits with
# status 77.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/lib/packages.sh"
source "$root/tools/lib/zip.sh"
source "$root/tools/lib/dbgsym.sh"

usage() { echo "usage: tools/release.sh [--out FOLDER] [deb] [windows] [web]" >&2; exit 2; }
out=$root/dist
parts=()
while [ $# -gt 0 ]; do
    case $1 in
        --out)
            [ $# -ge 2 ] && [ -n "$2" ] || { echo "tools/release.sh: --out needs a folder" >&2; usage; }
            out=$2
            shift 2 ;;
        deb|windows|web) parts+=("$1"); shift ;;
        *) usage ;;
    esac
done
[ ${#parts[@]} -gt 0 ] || parts=(deb windows web)
wants() { [[ " ${parts[*]} " == *" $1 "* ]]; }

# Everything every step asks for, so a user is told it all at once.
needed=("${build_packages[@]}" "${release_packages[@]}")
wants windows && needed+=("${windows_packages[@]}")
wants web && needed+=("${web_packages[@]}")
ensure_packages "${needed[@]}"

step() { [ -t 2 ] && echo "== $*" >&2; return 0; }
build=${VELMORA_RELEASE_BUILD_DIR:-$root/build-release}
windows_build=${VELMORA_WINDOWS_DIR:-$root/build-windows}
site=${VELMORA_WEB_DIR:-$root/build-web}
mkdir -p "$build" "$out"
out=$(cd "$out" && pwd)
# Runs a build step with its output in a log, shown if it fails; a step that
# cannot run here (status 77) passes on its reason and its status.
logged() {
    local log=$build/$1.log status=0 line
    shift
    "$@" >"$log" 2>&1 || status=$?
    [ "$status" -eq 0 ] && return 0
    tail -n 40 "$log" >&2
    echo "failed: $* (log: $log)" >&2
    if [ "$status" -eq 77 ]; then
        while IFS= read -r line; do [[ $line == cannot-run=* ]] && echo "$line"; done <"$log"
        exit 77
    fi
    exit 1
}

# The release's date, for the changelog and the files in the zips: the last
# commit's, so the same sources give the same files. The web zip's files
# are dated after the commit before it (VELMORA_EARLIER_DATE, which a copy
# without history is given with SOURCE_DATE_EPOCH; without either, the
# release's date itself).
release_dates "$root"
earlier_date=${VELMORA_EARLIER_DATE:-$SOURCE_DATE_EPOCH}

step "configuring ($build)"
# Debian's own build flags, hardening included, as a Debian package has them;
# the build's paths are mapped by the build itself (cmake/package.cmake),
# whatever the working folder and whatever the clone's path holds.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
logged configure cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
    -DVELMORA_MAP_BUILD_PATHS=ON \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || { echo "no version in $build/CPackConfig.cmake" >&2; exit 1; }
made=()

if wants deb; then
    step "building the program"
    logged build cmake --build "$build" -j "$(nproc)"
    step "making velmora_${version}_amd64.deb"
    logged cpack cpack --config "$build/CPackConfig.cmake" -B "$build/package"
    cp "$build/package/velmora_${version}_amd64.deb" "$out/"
    step "making velmora-dbgsym_${version}_amd64.deb"
    logged dbgsym mend_dbgsym "$build/package/velmora-dbgsym_${version}_amd64.ddeb" "$build/dbgsym" \
        "$out/velmora-dbgsym_${version}_amd64.deb"
    made+=("velmora_${version}_amd64.deb" "velmora-dbgsym_${version}_amd64.deb")
fi

# Text files on Windows: CRLF line ends, .txt names.
windows_text() { sed -e "s/@PROJECT_VERSION@/$version/g" -e 's/$/\r/' "$1" >"$2"; }

if wants windows; then
    step "cross-building velmora.exe ($windows_build)"
    logged windows "$root/tools/build-windows.sh"
    name=velmora-$version-windows-x86_64
    step "making $name.zip"
    stage=$build/stage/$name
    rm -rf "$stage" && mkdir -p "$stage"
    cp "$windows_build/velmora.exe" "$stage/"
    cp -r "$root/Data" "$stage/Data"
    windows_text "$root/LICENSE" "$stage/LICENSE.txt"
    windows_text "$root/packaging/windows-readme.txt" "$stage/README.txt"
    pack_zip "$stage" "$out/$name.zip"
    made+=("$name.zip")
fi

if wants web; then
    step "building the web page ($site)"
    logged web "$root/tools/build-web.sh"
    name=velmora-$version-web
    step "making $name.zip"
    stage=$build/stage/$name
    rm -rf "$stage" && mkdir -p "$stage"
    # What a static host serves: the files the build lists (files.txt), the
    # list itself, and the compressed copies beside them.
    [ -f "$site/files.txt" ] || { echo "$site/files.txt is missing" >&2; exit 1; }
    while read -r _ file; do
        [ -f "$site/$file" ] || { echo "$site/$file is missing" >&2; exit 1; }
        for copy in "$file" "$file.gz" "$file.br"; do
            [ -f "$site/$copy" ] || continue
            mkdir -p "$stage/$(dirname "$copy")"
            cp "$site/$copy" "$stage/$copy"
        done
    done <"$site/files.txt"
    cp "$site/files.txt" "$stage/files.txt"
    # A host tells a browser whether its copy is current by a file's date
    # and size, so the files are dated as their content picks, between the
    # commit before this one and this one's (web_date, tools/lib/zip.sh).
    sums=$(cd "$stage" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum)
    SOURCE_DATE_EPOCH=$(web_date "$SOURCE_DATE_EPOCH" "$earlier_date" "$sums" "$(date +%s)") \
        pack_zip "$stage" "$out/$name.zip"
    made+=("$name.zip")
fi

step "writing SHA256SUMS"
(cd "$out" && sha256sum "${made[@]}" >SHA256SUMS)
for file in "${made[@]}" SHA256SUMS; do echo "$out/$file"; done
