#!/usr/bin/env bash
# The installed command, the launcher from the unpacked .deb, in a tree of
# its own (with a space in its path) whose program is a stand-in that prints
# the folder it runs in and each argument it gets: the arguments reach the
# program as they were given, the folder is the one with the texture, and
# with no X display (a Wayland desktop without Xwayland too) the launcher
# says so in one line on standard error instead of starting it.
# Prints "N passed, N failed".
#
#   launcher_test.sh UNPACKED-DEB
set -u
unpacked=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/a tree/usr"
mkdir -p "$tree/games" "$tree/libexec/velmora" "$tree/share/games/velmora/Data"
cp "$unpacked/usr/games/velmora" "$tree/games/velmora"
: >"$tree/share/games/velmora/Data/Particle.bmp"
cat >"$tree/libexec/velmora/velmora" <<'STUB'
#!/bin/sh
echo "in $PWD"
for argument in "$@"; do echo "argument [$argument]"; done
STUB
chmod +x "$tree/libexec/velmora/velmora"
data="$tree/share/games/velmora"

# A folder with a texture of its own, one without, one with a Data/ that
# holds no Particle.bmp, and a link to the command from elsewhere (as in a
# ~/bin).
own="$work/own texture"
mkdir -p "$own/Data" "$work/empty" "$work/empty data/Data" "$work/bin"
: >"$own/Data/Particle.bmp"
: >"$work/empty data/Data/Other.bmp"
ln -s "$tree/games/velmora" "$work/bin/velmora"

passed=0 failed=0
# check NAME FOLDER DISPLAY WAYLAND_DISPLAY EXPECTED-STATUS EXPECTED-OUTPUT EXPECTED-ERROR COMMAND...:
# runs COMMAND in FOLDER with only those display variables set (empty:
# unset) and compares its status, what it printed on standard output and
# what on standard error, each stream on its own.
check() {
    local name=$1 folder=$2 display=$3 wayland=$4 status=$5 expected=$6 expected_error=$7 actual actual_error actual_status
    shift 7
    local environment=(env -u DISPLAY -u WAYLAND_DISPLAY)
    [ -n "$display" ] && environment+=(DISPLAY="$display")
    [ -n "$wayland" ] && environment+=(WAYLAND_DISPLAY="$wayland")
    actual=$(cd "$folder" && "${environment[@]}" "$@" 2>"$work/stderr")
    actual_status=$?
    actual_error=$(cat "$work/stderr")
    if [ "$actual" = "$expected" ] && [ "$actual_error" = "$expected_error" ] && [ "$actual_status" -eq "$status" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAILED %s (status %s, expected %s)\n  expected output:\n%s\n  actual output:\n%s\n' \
            "$name" "$actual_status" "$status" "$expected" "$actual"
        printf '  expected standard error:\n%s\n  actual standard error:\n%s\n' "$expected_error" "$actual_error"
    fi
}

# Words with spaces, a pattern, an empty word and a variable's name stay as
# they are; the data folder has files a pattern would match.
check arguments-go-through-as-given "$work/empty" :9 "" 0 "in $data
argument [-geometry]
argument [+40+30]
argument [two words]
argument [*]
argument []
argument [\$HOME]" "" "$tree/games/velmora" -geometry +40+30 "two words" "*" "" '$HOME'
check own-texture-folder-is-kept "$own" :9 "" 0 "in $own" "" "$tree/games/velmora"
check a-data-folder-without-the-texture-is-not-its-own "$work/empty data" :9 "" 0 "in $data" "" "$tree/games/velmora"
check found-through-a-link "$work/empty" :9 "" 0 "in $data" "" "$work/bin/velmora"
check wayland-with-xwayland-is-a-display "$work/empty" :9 wayland-0 0 "in $data" "" "$tree/games/velmora"
check display-option-is-a-display "$work/empty" "" "" 0 "in $data
argument [-display]
argument [:5]" "" "$tree/games/velmora" -display :5
# Without a display the one line goes to standard error, where a terminal
# or a session's log shows it, and nothing to standard output.
check no-display-says-so-in-one-line "$work/empty" "" "" 1 "" \
    "velmora: Velmora needs an X display (DISPLAY is not set)" \
    "$tree/games/velmora" -geometry +40+30
check wayland-alone-needs-xwayland "$work/empty" "" wayland-0 1 "" \
    "velmora: Velmora needs an X display, which a Wayland desktop offers through Xwayland: it is not running here (DISPLAY is not set)" \
    "$tree/games/velmora"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
