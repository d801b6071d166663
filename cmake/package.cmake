# The Debian package, made by CPack from the install rules: its name and
# version from the project, its dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VELMORA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories as Debian has them, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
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
