# ctest's time-outs, by what a test does: the last resort against a test
# hung where none of its own waits looks (those fail once nothing has
# progressed for the kit's stall bound, progress.stallSeconds in
# tests/kit/settings.json). Each is ten times or more what its tests take on
# a quiet machine, so a slow or busy one never meets it, and a hang still
# ends within the hour.

# Checks of files and commands: seconds each.
set(velmora_timeout_checks 300)
# A few short programs on a private Xvfb: well under a minute in all.
set(velmora_timeout_x_display 600)
# One run that lasts: a program under Wine (whose first start in a new
# prefix takes a minute on a busy machine), the 2,000 frames of the
# recording, the fuzz run (a minute), the Error window's cases under a
# window manager, or a plain build of the program.
set(velmora_timeout_one_long_run 900)
# The real program or the page started many times, each drawn to hundreds of
# frames in software: a minute or two for the program's, several minutes for
# the page's suites.
set(velmora_timeout_many_runs 1800)
# The Debian package built from the sources, its tests included.
set(velmora_timeout_package_build 3600)
