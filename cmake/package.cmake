# The Debian package, made by CPack from the install rules: its name and
# version from the project, its dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VELMORA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# What the install rules give only the .deb (cmake/install.cmake): the
# program stripped, Debian's copyright and changelog.
set(CPACK_CUSTOM_INSTALL_VARIABLES VELMORA_DEBIAN_PACKAGE=ON)
# The same package from any clone and any working folder: the compiler
# writes the clone's and the build's folders into the debug information,
# which the GNU build ID covers before CPack strips it, so a release build
# (tools/release.sh) writes them as "." and "build" instead. (dpkg-buildflags'
# own map names the working folder, and there is none at all for a path with
# a space; CMake quotes these for the shell.) The build folder, often inside
# the clone, comes last: the last map that fits a path is the one used.
option(VELMORA_MAP_BUILD_PATHS "Write the source and build folders into the program as . and build" OFF)
if(VELMORA_MAP_BUILD_PATHS)
  target_compile_options(velmora_build_flags INTERFACE
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
endif()
# Directories as Debian has them, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The program's debug information goes into a package of its own,
# velmora-dbgsym, under the program's build ID
# (/usr/lib/debug/.build-id/xx/yyyy.debug), where gdb and debuginfod look for
# it; the program in the .deb is stripped. CPack names it .ddeb, as Ubuntu
# does; tools/release.sh gives it Debian's name.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# (CPack indents the lines after the summary and marks the blank one.)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "flame of ten thousand glowing particles
Velmora opens one 640 x 480 OpenGL window in which a flame of 10,000
additively blended, textured particles burns without end: they rise from
an emitter, turn white, blue, yellow, orange and red as their life runs
down, fade and are reborn.

The particle picture is read from Data/Particle.bmp in the folder the
program is started from, so anyone can give the flame a texture of their
own; elsewhere the installed one is used.")
include(CPack)
