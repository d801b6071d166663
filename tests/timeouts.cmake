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

# Gives the test `name` the time-out of `kind` (one of the above, without
# its velmora_timeout_ prefix); nothing where the build has no such test
# (a GoogleTest program built for Windows or the browser is run by the
# Linux build's tests, not its own).
function(velmora_timeout name kind)
  if(NOT DEFINED velmora_timeout_${kind})
    message(FATAL_ERROR "tests/timeouts.cmake has no time-out named ${kind} (for the test ${name})")
  endif()
  if(NOT TEST ${name})
    return()
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${velmora_timeout_${kind}})
endfunction()

# Every test of the folder that includes this file has a time-out from here,
# or configure stops, naming each test that has none or one of its own: a
# test without one would hang until ctest's default of 25 minutes, or for
# ever when run without it. Checked once the folder's CMakeLists.txt is done.
function(velmora_check_timeouts)
  get_property(tests DIRECTORY PROPERTY TESTS)
  set(kinds checks x_display one_long_run many_runs package_build)
  set(known "")
  foreach(kind IN LISTS kinds)
    list(APPEND known ${velmora_timeout_${kind}})
  endforeach()
  set(wrong "")
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT timeout)
    if(NOT timeout)
      list(APPEND wrong "${test} (none)")
    elseif(NOT timeout IN_LIST known)
      list(APPEND wrong "${test} (${timeout}, not one of tests/timeouts.cmake)")
    endif()
  endforeach()
  if(wrong)
    list(JOIN wrong "\n  " wrong)
    message(FATAL_ERROR "Tests without a time-out from tests/timeouts.cmake (velmora_timeout NAME KIND):\n  ${wrong}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL velmora_check_timeouts)
