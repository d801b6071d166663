# Makes sure the Debian packages named in the arguments are installed:
# installs the missing ones when running as root, and otherwise names them
# in one line and stops. Sourced by the run, test, screenshot and Windows
# build scripts.
#
# The answers of dpkg and apt are read whole before they are looked at: a
# `... | grep -q` in a pipefail shell fails whenever grep stops reading early.

is_installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

# A fresh machine may have no package lists yet: as root they are fetched
# once; as anyone else nothing is known until the user updates them.
ensure_package_lists() {
    if [ "$(id -u)" -eq 0 ] && ! compgen -G '/var/lib/apt/lists/*Packages*' >/dev/null; then
        apt_get update -q || true
    fi
}

# True when the package lists offer the package.
is_offered() {
    ensure_package_lists
    local policy
    policy=$(apt-cache policy "$1" 2>/dev/null) || return 1
    [[ $policy == *"Candidate: "[!\(]* ]]
}

# The packages that provide the name (apt-cache showpkg's "Reverse
# Provides"), one a line.
providers_of() {
    local answer
    answer=$(apt-cache showpkg "$1" 2>/dev/null) || return 0
    awk 'found && NF { print $1 } /^Reverse Provides:/ { found = 1 }' <<<"$answer"
}

# The package to install for the name: the name itself where it is installed
# or the package lists offer it, else a package that provides it, installed
# or else offered. A package renamed from one Debian release to the next
# provides its old name, so every list here names each package once, by
# any release's name, and is right on each.
package_for() {
    local name=$1 provider providers
    if is_installed "$name" || is_offered "$name"; then echo "$name"; return; fi
    providers=$(providers_of "$name")
    for provider in $providers; do is_installed "$provider" && { echo "$provider"; return; }; done
    for provider in $providers; do is_offered "$provider" && { echo "$provider"; return; }; done
    echo "$name"
}

ensure_packages() {
    local missing=() package
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "This needs a Debian system (dpkg-query not found); the packages are: $*" >&2
        exit 1
    fi
    # The lists callers join name some packages twice: each once, in order;
    # a name no package has any longer, by the package that provides it.
    for package in "$@"; do
        is_installed "$package" && continue
        package=$(package_for "$package")
        [[ " ${missing[*]} " == *" $package "* ]] && continue
        is_installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    # The same install root makes below, recommended packages left out.
    local install="apt-get install -y --no-install-recommends ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            echo "Missing Debian packages; install them with: sudo $install" >&2
        else
            echo "Missing Debian packages, and sudo is not installed; as root (su -), run: $install" >&2
        fi
        exit 1
    fi
    wait_for_package_manager
    echo "Installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    # A fresh machine may have no package lists yet, or old ones.
    apt_get install -y -q --no-install-recommends "${missing[@]}" ||
        { apt_get update -q && apt_get install -y -q --no-install-recommends "${missing[@]}"; } ||
        { echo "Could not install: ${missing[*]}" >&2; exit 1; }
}

# apt-get with the arguments given, its output on standard error. Another
# package manager at work (the unattended upgrades of a machine just
# booted, say) holds dpkg's lock: apt waits for it to let go, for up to a
# day, and its own line of every second while it waits is left out, as
# wait_for_package_manager has said what it waits for.
apt_get() {
    local status
    apt-get -o DPkg::Lock::Timeout=86400 "$@" 2>&1 | { grep --line-buffered -v '^Waiting for cache lock' || true; } >&2
    status=${PIPESTATUS[0]}
    return "$status"
}

# dpkg's front-end lock, beside its status file (where apt's configuration
# puts it: Dir::State::status).
dpkg_lock_file() {
    local status=/var/lib/dpkg/status answer
    answer=$(apt-config shell status Dir::State::status/f 2>/dev/null) || true
    [[ $answer =~ status=\'(.*)\' ]] && status=${BASH_REMATCH[1]}
    echo "${status%/*}/lock-frontend"
}

# The process holding an fcntl lock on the file, as /proc/locks names it by
# its device and inode: "PID (COMMAND)", or nothing when none holds it.
lock_holder() {
    local file=$1 id major minor inode locks pid
    [ -e "$file" ] || return 0
    id=$(stat -L -c '%Hd %Ld %i' "$file" 2>/dev/null) || return 0
    read -r major minor inode <<<"$id"
    id=$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")
    locks=$(cat /proc/locks 2>/dev/null) || return 0
    pid=$(awk -v id="$id" '$2 == "POSIX" && $6 == id { print $5; exit }' <<<"$locks")
    [ -n "$pid" ] && echo "$pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo "gone"))"
    return 0
}

# Says once, in a line, what the install waits for when another package
# manager holds dpkg's lock; apt itself then waits for it.
wait_for_package_manager() {
    local lock holder
    lock=$(dpkg_lock_file)
    holder=$(lock_holder "$lock")
    [ -n "$holder" ] && echo "Waiting for the package manager at work, process $holder, to let go of $lock" >&2
    return 0
}

# The clang that is installed, or the one the package lists would install:
# its libFuzzer runtime comes in a package named for its major version.
clang_major() {
    local answer
    if command -v clang >/dev/null 2>&1; then
        answer=$(clang --version 2>/dev/null) || true
        [[ $answer =~ clang\ version\ ([0-9]+) ]] && echo "${BASH_REMATCH[1]}"
    else
        ensure_package_lists
        answer=$(apt-cache depends clang 2>/dev/null) || true
        [[ $answer =~ Depends:\ clang-([0-9]+) ]] && echo "${BASH_REMATCH[1]}"
    fi
    return 0
}

# What building and running the program needs (freeglut's headers are
# libglut-dev's from Debian 12 on; Debian 11 called it freeglut3-dev).
build_packages=(cmake make g++ libglut-dev libglu1-mesa-dev libgl1-mesa-dri
                libx11-dev libxft-dev)
# What the tests need on top: GoogleTest, a headless X server with a font,
# window managers (icewm, and openbox and i3 for the rules by class) and
# xdotool, clang with its libFuzzer runtime, and the
# libraries the screenshot tools and the decoder's benchmark peers use.
test_packages=(libgtest-dev xvfb xauth xdotool icewm openbox i3-wm fonts-dejavu-core clang
               libpng-dev libwebp-dev libstb-dev libsdl2-dev)
# Nothing while the clang version cannot be told (no clang, no lists yet).
fuzz_packages() {
    local major
    major=$(clang_major)
    [ -n "$major" ] && echo "libclang-rt-$major-dev"
    return 0
}
# What cross-building the Windows program and running it under Wine need:
# the mingw-w64 compilers, dpkg-dev for apt-get source, Wine, and what Wine
# only recommends but uses here (libxcursor1; make for the CMake builds).
windows_packages=(cmake make dpkg-dev g++-mingw-w64-x86-64-win32 wine wine64 libxcursor1)
# What building the tests for Windows needs on top: GoogleTest's sources and
# the compilers of MinGW's posix thread model, which GoogleTest's threading
# needs.
windows_test_build_packages=(googletest g++-mingw-w64-x86-64-posix)
# What building the web page needs: Debian's emscripten (with its own clang,
# binaryen and node), and cmake and make for the build.
web_packages=(cmake make emscripten esbuild brotli zopfli)
# What building the tests for the browser needs on top: GoogleTest's sources.
web_test_build_packages=(googletest)
# What the web tests need on top: the two browsers, run headless, and npm
# for the pinned puppeteer-core that drives them (Firefox draws WebGL only
# with an X display: the test's own Xvfb, from the test packages), and
# chromium-sandbox, which chromium only recommends, though run by anyone but
# root where user namespaces are not allowed (many containers) Chromium
# starts with nothing else. A Node.js from elsewhere brings its own npm,
# and Debian's would clash with it. The hosts docs/web.md gives lines for,
# which the tests start on 127.0.0.1 with configurations of their own
# (nginx's brotli module for the .br copies); installing them starts each
# one's own service with the package's configuration, as Debian does.
web_test_packages=(chromium chromium-sandbox firefox-esr nginx libnginx-mod-http-brotli-static apache2 caddy)
command -v npm >/dev/null 2>&1 || web_test_packages+=(npm)
# What making the release files and testing them need on top: CPack's DEB
# generator runs dpkg-shlibdeps (dpkg-dev), zip packs the Windows and web
# files; the release tests unpack with unzip and check the .deb with lintian,
# its metainfo with appstreamcli (appstream) and its man page with mandoc.
release_packages=(dpkg-dev zip unzip lintian appstream mandoc)
# What the release stage's tests need on top: a packager's own build of the
# sources, with dh (debhelper) and the build-essential that
# dpkg-buildpackage checks for, and the locales' sources, from which the
# reproducibility test makes a locale that sorts otherwise than C.
release_test_packages=(debhelper build-essential locales)
