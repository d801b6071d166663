# Makes sure the Debian packages named in the arguments are installed:
# installs the missing ones when running as root, and otherwise names them
# in one line and stops. Sourced by run.sh and test.sh.

ensure_packages() {
    local missing=() package
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "This needs a Debian system (dpkg-query not found); the packages are: $*" >&2
        exit 1
    fi
    for package in "$@"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages; install them with: sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    # A fresh machine may have no package lists yet.
    apt-get install -y -q --no-install-recommends "${missing[@]}" >&2 ||
        { apt-get update -q >&2 && apt-get install -y -q --no-install-recommends "${missing[@]}" >&2; } ||
        { echo "Could not install: ${missing[*]}" >&2; exit 1; }
}

# What building and running the program needs.
build_packages=(cmake make g++ freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev)
# What the tests need on top: GoogleTest, a headless X server, xdotool, and
# clang with its libFuzzer runtime.
test_packages=(libgtest-dev xvfb xdotool clang libclang-rt-14-dev)
# What cross-building the Windows program and running it under Wine need:
# the mingw-w64 compilers, dpkg-dev for apt-get source, Wine, and what Wine
# only recommends but uses here (libxcursor1; make for the CMake builds).
windows_packages=(cmake make dpkg-dev g++-mingw-w64-x86-64-win32 wine wine64 libxcursor1)
