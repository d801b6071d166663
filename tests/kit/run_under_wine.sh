#!/bin/sh
# Runs a Windows test program under Wine, in a Wine prefix of the tests' own
# (made by `run_under_wine.sh --make PREFIX` first), with no display: the
# programs it runs are console programs. Wine's home and XDG folders are
# the prefix's own, so nothing goes into the user's.
#
#   run_under_wine.sh --make PREFIX
#   run_under_wine.sh --remove PREFIX
#   run_under_wine.sh PREFIX PROGRAM.exe [ARGUMENT...]
set -eu
wine_environment() {
    export WINEPREFIX="$1/prefix" WINEDEBUG=-all HOME="$1/home"
    export XDG_CONFIG_HOME="$1/home/.config" XDG_DATA_HOME="$1/home/.local/share" XDG_CACHE_HOME="$1/home/.cache"
    unset DISPLAY WAYLAND_DISPLAY
}
case $1 in
    --make)
        rm -rf "$2" && mkdir -p "$2/home"
        wine_environment "$2"
        # A first wineboot now and then fails on a busy machine: one retry.
        wineboot -i >/dev/null 2>&1 && wineserver -w || { wineboot -i >/dev/null 2>&1 && wineserver -w; }
        ;;
    --remove)
        wine_environment "$2"
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
        [ -n "${VELMORA_KEEP_TEST_FILES:-}" ] || rm -rf "$2"
        ;;
    *)
        wine_environment "$1"
        shift
        exec wine "$@"
        ;;
esac
