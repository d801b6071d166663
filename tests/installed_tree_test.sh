#!/usr/bin/env bash
# What `cmake --install` lays down, as a distribution's packager takes it,
# under a prefix with a space, a % and quotes in it: every file, the
# program with its debug information and symbols kept (the distribution
# splits them off), the upstream README and changelog and neither of
# Debian's documents,
# appstreamcli's verdict on the tree, and the desktop entry's command, the
# launcher's full path as a menu reads it from Exec, started with a PATH
# that lacks the games folder.
# Installs into WORK-FOLDER only.
#
#   installed_tree_test.sh BUILD-FOLDER SOURCE-FOLDER VERSION WORK-FOLDER
set -uo pipefail
build=$1 source=$2 version=$3 work=$4
source "$(dirname "$0")/kit/checks.sh"

rm -rf "$work" && mkdir -p "$work" || exit 1
prefix="$work/a 100% \"prefix\"/usr"
install_output=$(cmake --install "$build" --prefix "$prefix" 2>&1) || { echo "$install_output"; fail "cmake --install failed"; }

same "the installed files" "games/velmora
libexec/velmora/velmora
share/applications/velmora.desktop
share/doc/velmora/CHANGELOG.md
share/doc/velmora/README.md
share/games/velmora/Data/Particle.bmp
share/icons/hicolor/128x128/apps/velmora.png
share/icons/hicolor/16x16/apps/velmora.png
share/icons/hicolor/24x24/apps/velmora.png
share/icons/hicolor/256x256/apps/velmora.png
share/icons/hicolor/32x32/apps/velmora.png
share/icons/hicolor/48x48/apps/velmora.png
share/icons/hicolor/64x64/apps/velmora.png
share/man/man6/velmora.6.gz
share/metainfo/example.c_seed_a4cad52e.velmora.metainfo.xml" "$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)"

# The program as it was built: its symbols are there (and its debug
# information, in a build that has any).
program=$prefix/libexec/velmora/velmora
[[ $(file -b "$program") == *", not stripped"* ]] || fail "cmake --install stripped the program: $(file -b "$program")"

# The documents are upstream's, and the changelog's newest release is this one.
cmp -s "$prefix/share/doc/velmora/README.md" "$source/README.md" || fail "the README is not the clone's"
cmp -s "$prefix/share/doc/velmora/CHANGELOG.md" "$source/CHANGELOG.md" || fail "the changelog is not the clone's"
same "the changelog's newest release" "## $version" "$(grep -m 1 '^## ' "$source/CHANGELOG.md")"

# AppStream's view of the tree: the metainfo's name, the desktop entry it
# launches, the icon. Nothing is fetched.
passes "appstreamcli validate-tree" appstreamcli validate-tree --no-net --pedantic "$prefix"

# The desktop entry's Exec, undone as the desktop entry format says, strictly
# (as a menu reads it): the string's escapes; then % (%% is one %; any
# other % is a field code, which a path must not turn into); then the one
# argument's quotes, the only escapes inside them being \" \` \$ and \\, and
# outside them no reserved character at all. Prints the argument, or says
# what is wrong and fails.
exec_argument() {
    local value=$1 text="" argument="" c next i
    for ((i = 0; i < ${#value}; i++)); do
        c=${value:i:1}
        if [ "$c" = '\' ]; then
            next=${value:i+1:1}
            case $next in s) c=' ' ;; n) c=$'\n' ;; t) c=$'\t' ;; r) c=$'\r' ;; '\') c='\' ;;
                *) echo "a string escape \\$next"; return 1 ;; esac
            i=$((i + 1))
        fi
        text+=$c
    done
    value=$text text=""
    for ((i = 0; i < ${#value}; i++)); do
        c=${value:i:1}
        if [ "$c" = % ]; then
            next=${value:i+1:1}
            [ "$next" = % ] || { echo "a field code %$next"; return 1; }
            i=$((i + 1))
        fi
        text+=$c
    done
    if [[ $text == \"*\" ]]; then
        for ((i = 1; i < ${#text} - 1; i++)); do
            c=${text:i:1}
            if [ "$c" = '\' ]; then
                next=${text:i+1:1}
                [[ $next == [\"\`\$\\] ]] || { echo "an escape \\$next inside the quotes"; return 1; }
                c=$next i=$((i + 1))
            elif [[ $c == [\"\`\$] ]]; then
                echo "an unescaped $c inside the quotes"
                return 1
            fi
            argument+=$c
        done
    elif [[ $text == *[[:space:]\"\'\\\>\<~\|\&\;\$\*\?\#\(\)\`]* ]]; then
        echo "a reserved character outside quotes: $text"
        return 1
    else
        argument=$text
    fi
    printf '%s\n' "$argument"
}
entry=$prefix/share/applications/velmora.desktop
if command=$(exec_argument "$(sed -n 's/^Exec=//p' "$entry")"); then
    same "the desktop entry's command" "$prefix/games/velmora" "$command"
    output=$(cd "$work" && env -i HOME="$work" PATH=/usr/bin:/bin "$command" 2>&1)
    status=$?
    same "the menu's start with no display" "1: velmora: Velmora needs an X display (DISPLAY is not set)" "$status: $output"
else
    fail "the desktop entry's Exec has $command"
fi

finish "installed tree: all checks passed" "$work"
