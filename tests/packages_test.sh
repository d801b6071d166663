#!/usr/bin/env bash
# The package helpers of tools/lib/packages.sh against stand-ins for dpkg-query,
# apt-cache, apt-get, id and clang, so every case runs on any machine and
# installs nothing; and the install's wait for another package manager
# against the real apt-get, on a dpkg folder of the test's own whose lock
# another process holds. Prints "N passed, N failed".
set -u
packages_sh=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The stand-ins and the few real tools the helpers use are all that is on
# PATH, so the machine's own clang or packages never answer.
stubs=$work/bin
mkdir -p "$stubs"
for tool in bash sh sed grep head cat seq awk; do
    real=$(command -v "$tool") && [ -x "$real" ] && ln -s "$real" "$stubs/$tool"
done

# INSTALLED and OFFERED are space-separated package names, PROVIDES
# "PACKAGE:NAME" pairs (PACKAGE provides NAME), USER_ID is what `id -u`
# says, DEFAULT_CLANG the clang Debian would install; the clang stand-in is
# version 14.
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for p in $INSTALLED; do [ "$p" = "$3" ] && { echo "install ok installed"; exit 0; }; done
exit 1
STUB
cat >"$stubs/apt-cache" <<'STUB'
#!/bin/sh
if [ "$1" = depends ]; then echo "clang"; echo "  Depends: clang-$DEFAULT_CLANG"; exit 0; fi
if [ "$1" = showpkg ]; then
    echo "Package: $2"; echo "Reverse Depends: "; echo "  someone,$2"; echo "Reverse Provides: "
    for pair in $PROVIDES; do [ "${pair#*:}" = "$2" ] && echo "${pair%%:*} 1.0 (= )"; done
    exit 0
fi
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
# A name is the package's own where a package has it; a renamed package is
# found by the old name it provides, an installed one first.
export PROVIDES="libsdl2-compat-dev:libsdl2-dev sdl-other:libsdl2-dev"
# name|installed|offered|the package taken
for case in "real-name-wins||libsdl2-dev libsdl2-compat-dev|libsdl2-dev" \
            "installed-name-wins|libsdl2-dev|libsdl2-compat-dev|libsdl2-dev" \
            "offered-provider-when-the-name-is-gone||sdl-other libsdl2-compat-dev|libsdl2-compat-dev" \
            "installed-provider-first|sdl-other|libsdl2-compat-dev|sdl-other" \
            "the-name-when-nothing-is-known|||libsdl2-dev"; do
    IFS='|' read -r name installed offered expected <<<"$case"
    INSTALLED="$installed" OFFERED="$offered" check "$name" "$expected" package_for libsdl2-dev
done
# And the install takes the provider, for a name no package has any longer.
: >"$APT_LOG"
USER_ID=0 INSTALLED="" OFFERED="libsdl2-compat-dev" check renamed-package-is-installed \
    "Installing cmake libsdl2-compat-dev" 'ensure_packages cmake libsdl2-dev 2>&1 | head -n 1'
unset PROVIDES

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

# Another package manager at work: a process holds the lock of a dpkg
# folder of the test's own (the real apt-get is pointed at it by APT_CONFIG)
# for a few seconds. The install says once what it waits for, waits, and
# goes on; apt's own line of every second is not shown.
dpkg=$work/dpkg
mkdir -p "$dpkg" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sources" "$work/apt/log"
: >"$dpkg/lock-frontend"
printf 'Package: velmora-stand-in\nStatus: install ok installed\nVersion: 1\nArchitecture: all\nMaintainer: nobody\nDescription: stand-in\n\n' \
    >"$dpkg/status"
cat >"$work/apt.conf" <<CONF
Dir::State::status "$dpkg/status";
Dir::State "$work/apt";
Dir::State::Lists "$work/apt/lists";
Dir::Cache "$work/apt/cache";
Dir::Log "$work/apt/log";
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$work/apt/sources";
CONF
real=$work/real-apt
mkdir -p "$real"
for tool in apt-get apt-config stat perl; do
    path=$(command -v "$tool") && [ -x "$path" ] && ln -s "$path" "$real/$tool"
done
for tool in "$stubs"/*; do [ -e "$real/$(basename "$tool")" ] || ln -s "$tool" "$real/"; done
# Holds an fcntl write lock on the file (as dpkg and apt take theirs) until
# told to let go, saying when it has it and when it let go. It is told once
# the install has said what it waits for (or has ended without a word), so
# a busy machine's slow start cannot find the lock gone already.
perl -e 'use Fcntl; open(my $f, "+<", $ARGV[0]) or die "open: $!";
         fcntl($f, F_SETLK, pack("s s x4 q q i x4", F_WRLCK, SEEK_SET, 0, 0, 0)) or die "lock: $!";
         open(my $s, ">", "$ARGV[1]/held"); close $s;
         select(undef, undef, undef, 0.1) until -e "$ARGV[1]/let-go-now"; sleep 1; close $f;
         open($s, ">", "$ARGV[1]/let-go"); close $s' "$dpkg/lock-frontend" "$work" &
holder=$!
while [ ! -e "$work/held" ] && kill -0 "$holder" 2>/dev/null; do sleep 0.1; done
if [ -e "$work/held" ]; then
    APT_CONFIG=$work/apt.conf USER_ID=0 INSTALLED="" PATH="$real" "$real/bash" -c \
        "set -euo pipefail; source '$packages_sh'; ensure_packages velmora-stand-in; echo went on" >"$work/said" 2>&1 &
    installer=$!
    while kill -0 "$installer" 2>/dev/null && ! grep -q "^Waiting for the package manager" "$work/said"; do sleep 0.1; done
    : >"$work/let-go-now"
    wait "$installer" || true
    said=$(cat "$work/said")
    expected="Waiting for the package manager at work, process $holder (perl), to let go of $dpkg/lock-frontend"
    if [ "$(head -n 1 <<<"$said")" = "$expected" ] && [ "$(tail -n 1 <<<"$said")" = "went on" ] &&
       [ -e "$work/let-go" ] && [ "$(grep -c "$dpkg/lock-frontend" <<<"$said")" -eq 1 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAILED waits-for-the-package-manager-at-work\n  expected first: %s, last: went on, once, after the lock was let go (%s)\n  said:\n%s\n' \
            "$expected" "$([ -e "$work/let-go" ] && echo "it was" || echo "it was not")" "$said"
    fi
else
    failed=$((failed + 1)); echo "FAILED waits-for-the-package-manager-at-work: the lock could not be taken"
fi
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
