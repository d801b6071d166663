#!/bin/sh
# Runs a test that needs programs which are not part of the build (a
# display server, a window manager, xdotool), or, when one of them is not
# installed, skips it with exit status 77 (the tests' SKIP_RETURN_CODE) and
# says why.
#
#   run_if_installed.sh TEST "PROGRAM:PACKAGE ..." COMMAND...
test=$1
needs=$2
shift 2
missing=
for need in $needs; do
    command -v "${need%%:*}" >/dev/null 2>&1 ||
        missing="${missing:+$missing, }${need%%:*} (Debian: ${need#*:})"
done
if [ -n "$missing" ]; then
    echo "velmora test skipped: $test needs $missing, not installed"
    exit 77
fi
exec "$@"
