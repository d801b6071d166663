# The release files tools/release.sh made, tested as a person gets them, and
# the install and the sources as a distribution's packager takes them:
# the .deb checked by lintian, its metainfo and man page by their own
# checkers, and unpacked (never installed) into this build folder, its
# command started from there and its launcher run on a stand-in program;
# the Windows zip unpacked, its velmora.exe read back and run under Wine;
# the web zip unpacked and served, the page's tests run on it in Chromium;
# and the same files made again from copies of the clone elsewhere.
# -DVELMORA_RELEASE_DIR names their folder (the test command's release
# stage gives it).
set(VELMORA_RELEASE_DIR "" CACHE PATH "Folder holding the release files to test")
if(NOT VELMORA_RELEASE_DIR)
  return()
endif()
set(deb ${VELMORA_RELEASE_DIR}/velmora_${PROJECT_VERSION}_amd64.deb)
set(windows_name velmora-${PROJECT_VERSION}-windows-x86_64)
set(web_name velmora-${PROJECT_VERSION}-web)
set(unpacked ${CMAKE_CURRENT_BINARY_DIR}/release)

# Every file's name, mode and bytes, lintian, appstreamcli, mandoc, the sums.
add_test(NAME release_files
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/release_files_test.sh ${VELMORA_RELEASE_DIR} ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR})
set_tests_properties(release_files PROPERTIES LABELS release)
velmora_timeout(release_files checks)
velmora_test_home(release_files)

add_test(NAME release_unpack
  COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && dpkg-deb -x \"$2\" \"$1/deb\" && unzip -q \"$3\" -d \"$1/windows\" && unzip -q \"$4\" -d \"$1/web\"" sh
          ${unpacked} ${deb} ${VELMORA_RELEASE_DIR}/${windows_name}.zip ${VELMORA_RELEASE_DIR}/${web_name}.zip)
set_tests_properties(release_unpack PROPERTIES LABELS release FIXTURES_SETUP release_unpacked)
velmora_timeout(release_unpack checks)

velmora_gtest(installed_program SOURCES installed_program_test.cpp LIBRARIES kit_x_display GTest::gtest_main
              NEEDS xvfb xdotool)
target_compile_definitions(installed_program_test PRIVATE VELMORA_INSTALLED_ROOT="${unpacked}/deb")
set_property(TEST installed_program APPEND PROPERTY LABELS display release)
set_tests_properties(installed_program PROPERTIES FIXTURES_REQUIRED release_unpacked)
velmora_timeout(installed_program many_runs)

# The same release files from copies of the clone, one at a path with
# spaces, one made from another folder, some minutes later.
add_test(NAME reproducible_release
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/reproducible_release_test.sh
          ${PROJECT_SOURCE_DIR} ${VELMORA_RELEASE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/reproducible)
set_tests_properties(reproducible_release PROPERTIES LABELS release)
velmora_timeout(reproducible_release many_runs)
velmora_test_home(reproducible_release)

# The .deb files made by a plain user: every file in them root's, and the
# same as the release's.
add_test(NAME release_owners
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/release_owners_test.sh
          ${PROJECT_SOURCE_DIR} ${VELMORA_RELEASE_DIR} ${PROJECT_VERSION} ${CMAKE_CURRENT_BINARY_DIR}/release-owners)
set_tests_properties(release_owners PROPERTIES LABELS release SKIP_RETURN_CODE 77)
velmora_timeout(release_owners one_long_run)
velmora_test_home(release_owners)

# What cmake --install lays down, under a prefix with a space, for a
# distribution's packager.
add_test(NAME installed_tree
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/installed_tree_test.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
          ${PROJECT_VERSION} ${CMAKE_CURRENT_BINARY_DIR}/installed-tree)
set_tests_properties(installed_tree PROPERTIES LABELS release)
velmora_timeout(installed_tree checks)
velmora_test_home(installed_tree)

# A plain build with the tests off makes the program alone.
add_test(NAME plain_build
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/plain_build_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/plain-build)
set_tests_properties(plain_build PROPERTIES LABELS release)
velmora_timeout(plain_build one_long_run)
velmora_test_home(plain_build)

# A Debian packager's own build: debian/ of their own around the sources as
# git archive makes them, dh's CMake build, offline, the display tests
# skipped for want of Xvfb; it yields a -dbgsym package, and lintian is
# content with both.
add_test(NAME packager_build
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packager_build_test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION}
          ${CMAKE_CURRENT_BINARY_DIR}/packager-build)
set_tests_properties(packager_build PROPERTIES LABELS release)
velmora_timeout(packager_build package_build)
velmora_test_home(packager_build)

# The installed command's launcher, on a stand-in for the program.
add_test(NAME launcher COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/launcher_test.sh ${unpacked}/deb)
set_tests_properties(launcher PROPERTIES LABELS release FIXTURES_REQUIRED release_unpacked)
velmora_timeout(launcher checks)
velmora_test_home(launcher)

# The Windows program's own test, run on the velmora.exe out of the zip,
# and the .exe read back: stripped, its icon and its version.
set(zip_exe "${unpacked}/windows/${windows_name}/velmora.exe")
velmora_windows_program_test(windows_zip "${zip_exe}" "display;release")
set_tests_properties(windows_zip PROPERTIES FIXTURES_REQUIRED release_unpacked)
velmora_gtest(windows_exe SOURCES windows_exe_test.cpp LIBRARIES kit_programs GTest::gtest_main)
list(JOIN VELMORA_ICON_SIZES "," icon_sizes)
target_compile_definitions(windows_exe_test PRIVATE
  VELMORA_WINDOWS_EXE="${zip_exe}" VELMORA_VERSION="${PROJECT_VERSION}" VELMORA_ICON_SIZES=${icon_sizes}
  VELMORA_ICONS_DIR="${PROJECT_SOURCE_DIR}/packaging/icons")
set_tests_properties(windows_exe PROPERTIES LABELS release FIXTURES_REQUIRED release_unpacked)
velmora_timeout(windows_exe checks)

# The web page's own tests in Chromium, on the page unpacked from the zip
# (the comparison with the emulation build is the build's, left out here).
velmora_web_test(web_zip chromium page "${unpacked}/web/${web_name}" "" "display;release")
set_property(TEST web_zip APPEND PROPERTY FIXTURES_REQUIRED release_unpacked)
