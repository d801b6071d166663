#!/usr/bin/env bash
# The package helpers of tools/lib/packages.sh against stand-ins for dpkg-query,
# apt-cache, apt-get, id and clang, so every case runs on any machine and
# installs nothing. Prints "N passed, N failed".
set -u
packages_sh=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The stand-ins and the few real tools the helpers use are all that is on
# PATH, so the machine's own clang or packages never answer.
stubs=$work/bin
mkdir -p "$stubs"
for tool in bash sh sed grep head cat seq; do
    real=$(command -v "$tool") && [ -x "$real" ] && ln -s "$real" "$stubs/$tool"
done

# INSTALLED and OFFERED are space-separated package names, USER_ID is what
# `id -u` says, DEFAULT_CLANG the clang Debian would install; the clang
# stand-in is version 14.
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for p in $INSTALLED; do [ "$p" = "$3" ] && { echo "install ok installed"; exit 0; }; done
exit 1
STUB
cat >"$stubs/apt-cache" <<'STUB'
#!/bin/sh
if [ "$1" = depends ]; then echo "clang"; echo "  Depends: clang-$DEFAULT_CLANG"; exit 0; fi
# Like the real one, it goes on well past the line the helpers look for.
for p in $OFFERED; do [ "$p" = "$2" ] && { echo "$p:"; echo "  Candidate: 1.0"; exec seq 100000; }; done
echo "$2:"; echo "  Candidate: (none)"
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$APT_LOG"
STUB
cat >"$stubs/id" <<'STUB'
#!/bin/sh
echo "$USER_ID"
STUB
cat >"$stubs/clang" <<'STUB'
#!/bin/sh
echo "Debian clang version 14.0.6"
STUB
chmod +x "$stubs"/*
export APT_LOG=$work/apt.log DEFAULT_CLANG=16

passed=0 failed=0
# check NAME EXPECTED COMMAND...: runs COMMAND in a shell that has sourced
# the helpers with the stand-ins first on PATH, compares what it printed.
check() {
    local name=$1 expected=$2 actual
    shift 2
    actual=$(PATH="$stubs" "$stubs/bash" -c "set -euo pipefail; source '$packages_sh'; $*" 2>&1)
    if [ "$actual" = "$expected" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAILED %s\n  expected: %s\n  actual:   %s\n' "$name" "$expected" "$actual"
    fi
}

export USER_ID=1000
# Renamed packages: the installed name wins, then the one the lists offer.
INSTALLED="freeglut3-dev" OFFERED="libglut-dev freeglut3-dev" \
    check installed-name-wins "freeglut3-dev" pick_package libglut-dev freeglut3-dev
INSTALLED="" OFFERED="freeglut3-dev" \
    check offered-name-when-none-installed "freeglut3-dev" pick_package libglut-dev freeglut3-dev
INSTALLED="" OFFERED="libglut-dev freeglut3-dev" \
    check first-name-when-both-offered "libglut-dev" pick_package libglut-dev freeglut3-dev
INSTALLED="" OFFERED="" \
    check first-name-when-nothing-is-known "libglut-dev" pick_package libglut-dev freeglut3-dev

# The fuzzer runtime follows the clang that is there, else the one Debian
# would install.
INSTALLED="" OFFERED="" check runtime-of-installed-clang "libclang-rt-14-dev" fuzz_packages
mv "$stubs/clang" "$work/clang"
INSTALLED="" OFFERED="" check runtime-of-default-clang "libclang-rt-16-dev" fuzz_packages
mv "$work/clang" "$stubs/clang"

# Not root: the missing packages are named in one line, each once and in
# order, nothing installed; without sudo the line says how to do it as root.
cat >"$stubs/sudo" <<'STUB'
#!/bin/sh
exit 1
STUB
chmod +x "$stubs/sudo"
INSTALLED="cmake" OFFERED="" \
    check user-is-told-one-line \
    "Missing Debian packages; install them with: sudo apt-get install -y --no-install-recommends make g++" \
    'ensure_packages cmake make g++ make cmake g++; echo "went on"'
rm "$stubs/sudo"
INSTALLED="cmake" OFFERED="" \
    check user-without-sudo-is-told-to-be-root \
    "Missing Debian packages, and sudo is not installed; as root (su -), run: apt-get install -y --no-install-recommends make g++" \
    'ensure_packages cmake make g++ make; echo "went on"'
INSTALLED="cmake make" OFFERED="" check nothing-missing-goes-on "went on" 'ensure_packages cmake make; echo "went on"'
# Root: installs exactly what is missing.
: >"$APT_LOG"
USER_ID=0 INSTALLED="cmake" OFFERED="" check root-installs-the-missing "Installing make g++" \
    'ensure_packages cmake make g++ cmake make 2>&1 | head -n 1'
if grep -q "install -y -q --no-install-recommends make g++$" "$APT_LOG"; then
    passed=$((passed + 1))
else
    failed=$((failed + 1)); echo "FAILED root-installs-the-missing: apt-get was called as: $(cat "$APT_LOG")"
fi

# The release command, as a user with nothing installed, names in its one
# line all that any of its steps needs, the web page's emscripten too.
ln -s "$(command -v dirname)" "$stubs/dirname"
printf '#!/bin/sh\nexit 1\n' >"$stubs/sudo" && chmod +x "$stubs/sudo"
every_step='ensure_packages "${build_packages[@]}" "${release_packages[@]}" "${windows_packages[@]}" "${web_packages[@]}"'
INSTALLED="" OFFERED="" check release-names-every-steps-packages \
    "$(INSTALLED="" OFFERED="" PATH="$stubs" "$stubs/bash" -c "source '$packages_sh'; $every_step" 2>&1)" \
    "bash '${packages_sh%/lib/packages.sh}/release.sh'"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
