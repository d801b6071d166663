# The release files tools/release.sh made, tested as a person gets them:
# the .deb checked by lintian and unpacked (never installed) into this build
# folder, its command started from there; the Windows zip unpacked and its
# velmora.exe run under Wine; the web zip unpacked and served, the page's
# tests run on it in Chromium. -DVELMORA_RELEASE_DIR names their folder (the
# test command's release stage gives it).
set(VELMORA_RELEASE_DIR "" CACHE PATH "Folder holding the release files to test")
if(NOT VELMORA_RELEASE_DIR)
  return()
endif()
set(deb ${VELMORA_RELEASE_DIR}/velmora_${PROJECT_VERSION}_amd64.deb)
set(windows_name velmora-${PROJECT_VERSION}-windows-x86_64)
set(web_name velmora-${PROJECT_VERSION}-web)
set(unpacked ${CMAKE_CURRENT_BINARY_DIR}/release)

# Every file's name, mode and bytes, lintian, the sums.
add_test(NAME release_files
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/release_files_test.sh ${VELMORA_RELEASE_DIR} ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR})
set_tests_properties(release_files PROPERTIES LABELS release TIMEOUT 300)

add_test(NAME release_unpack
  COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && dpkg-deb -x \"$2\" \"$1/deb\" && unzip -q \"$3\" -d \"$1/windows\" && unzip -q \"$4\" -d \"$1/web\"" sh
          ${unpacked} ${deb} ${VELMORA_RELEASE_DIR}/${windows_name}.zip ${VELMORA_RELEASE_DIR}/${web_name}.zip)
set_tests_properties(release_unpack PROPERTIES LABELS release FIXTURES_SETUP release_unpacked)

add_executable(installed_program_test installed_program_test.cpp)
target_include_directories(installed_program_test PRIVATE ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(installed_program_test PRIVATE headless GTest::gtest_main)
target_compile_definitions(installed_program_test PRIVATE VELMORA_INSTALLED_ROOT="${unpacked}/deb")
add_test(NAME installed_program COMMAND installed_program_test)
set_tests_properties(installed_program PROPERTIES LABELS "display;release" TIMEOUT 900
  FIXTURES_REQUIRED release_unpacked)

# The Windows program's own test, run on the velmora.exe out of the zip.
velmora_windows_program_test(windows_zip "${unpacked}/windows/${windows_name}/velmora.exe" "display;release")
set_tests_properties(windows_zip PROPERTIES FIXTURES_REQUIRED release_unpacked)

# The web page's own tests in Chromium, on the page unpacked from the zip
# (the comparison with the emulation build is the build's, left out here).
add_test(NAME web_zip COMMAND node --test ${CMAKE_CURRENT_SOURCE_DIR}/web/chromium.test.mjs)
set_tests_properties(web_zip PROPERTIES LABELS "display;release" TIMEOUT 900 FIXTURES_REQUIRED release_unpacked
  ENVIRONMENT "VELMORA_WEB_SITE=${unpacked}/web/${web_name};VELMORA_TEST_DIR=${CMAKE_CURRENT_BINARY_DIR}/web-zip")
