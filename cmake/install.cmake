# How `cmake --install` lays Velmora out, the way Debian lays out games: the
# command in games/ (a launcher that finds the texture), the program itself
# in libexec/velmora/ (FHS 3.0, which Debian's policy follows), the data in
# share/games/velmora/, with a desktop entry, AppStream metainfo, hicolor
# icons, a man page and the upstream documents (the README and the
# changelog). The program keeps its debug information, for a distribution's
# own tools to split off. CPack makes the release's .deb from the same rules
# (cmake/package.cmake), which then split the program's debug information
# off into a -dbgsym package and put Debian's copyright and changelog in
# place of the upstream documents.
set(VELMORA_INSTALL_BINDIR games)
set(VELMORA_INSTALL_PROGRAMDIR libexec/velmora)
set(VELMORA_INSTALL_DATADIR share/games/velmora)
set(VELMORA_INSTALL_DOCDIR share/doc/velmora)
set(VELMORA_ICON_SIZES 16 24 32 48 64 128 256)
# Velmora has no public host name yet: its addresses are in the reserved
# .example domain until it has one (the maintainer's; the AppStream ID, its
# reverse; the repository's, which the metainfo's screenshot points into).
set(VELMORA_MAINTAINER "The Velmora developers <maintainers@users.noreply.c-seed-a4cad52e.example>")
set(VELMORA_APPSTREAM_ID example.c_seed_a4cad52e.velmora)
set(VELMORA_HOMEPAGE https://c-seed-a4cad52e.example/velmora)
set(VELMORA_SCREENSHOT_URL ${VELMORA_HOMEPAGE}/raw/main/docs/flame.png)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS velmora RUNTIME DESTINATION ${VELMORA_INSTALL_PROGRAMDIR})
# The release's .deb: the program without the compilers' names (as dh_strip
# leaves a Debian package's); CPack then splits its debug information off
# into the -dbgsym package and strips it (cmake/package.cmake).
# VELMORA_DEBIAN_PACKAGE is set only while CPack installs.
install(CODE "if(VELMORA_DEBIAN_PACKAGE)
  if(\"${CMAKE_OBJCOPY}\" STREQUAL \"\")
    message(FATAL_ERROR \"No objcopy was found to make the .deb's program with (Debian: binutils)\")
  endif()
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VELMORA_INSTALL_PROGRAMDIR}/velmora\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(FILES ${PROJECT_SOURCE_DIR}/Data/Particle.bmp DESTINATION ${VELMORA_INSTALL_DATADIR}/Data)

# The launcher finds the prefix from its own place in the tree.
configure_file(${packaging}/velmora.in ${generated}/velmora @ONLY)
install(PROGRAMS ${generated}/velmora DESTINATION ${VELMORA_INSTALL_BINDIR})

# The desktop entry names the command by its full path, where it is
# installed (known only then: cmake --install --prefix, CPack's /usr), since
# a menu's PATH need not hold games/ (root's and some session managers' lack
# /usr/games).
install(CODE "set(VELMORA_COMMAND \"\${CMAKE_INSTALL_PREFIX}/${VELMORA_INSTALL_BINDIR}/velmora\")
  set(VELMORA_DESKTOP_IN \"${packaging}/velmora.desktop.in\")
  set(VELMORA_DESKTOP_OUT \"${generated}/velmora.desktop\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/desktop_entry.cmake\")")
install(FILES ${generated}/velmora.desktop DESTINATION share/applications)
# The metainfo is named after its ID, as AppStream asks.
install(FILES ${generated}/velmora.metainfo.xml DESTINATION share/metainfo
        RENAME ${VELMORA_APPSTREAM_ID}.metainfo.xml)
foreach(size IN LISTS VELMORA_ICON_SIZES)
  install(FILES ${packaging}/icons/velmora-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME velmora.png)
endforeach()

# The man page goes in compressed, as Debian keeps it, and so does the .deb's
# changelog (gzip -n: no name or time inside, so the same sources give the
# same bytes). Their dates and the metainfo's are the release's:
# SOURCE_DATE_EPOCH when set (tools/release.sh sets it to the last commit's).
string(TIMESTAMP VELMORA_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP VELMORA_RELEASE_DAY "%Y-%m-%d" UTC)
configure_file(${packaging}/velmora.metainfo.xml.in ${generated}/velmora.metainfo.xml @ONLY)
configure_file(${packaging}/velmora.6 ${generated}/velmora.6 @ONLY)
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
foreach(page velmora.6 changelog)
  add_custom_command(OUTPUT ${generated}/${page}.gz
    COMMAND gzip -9 -n -c ${generated}/${page} > ${generated}/${page}.gz
    DEPENDS ${generated}/${page} VERBATIM)
endforeach()
add_custom_target(velmora_documents ALL DEPENDS ${generated}/velmora.6.gz ${generated}/changelog.gz)
install(FILES ${generated}/velmora.6.gz DESTINATION share/man/man6)

# Debian's machine-readable copyright file, around the licence's own text.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(VELMORA_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n$" "" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")
file(WRITE ${generated}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Velmora

Files: *
Copyright: ${VELMORA_COPYRIGHT}
License: Expat
${licence}
")

# The documents: upstream's for an install, Debian's for the release's .deb.
install(CODE "if(VELMORA_DEBIAN_PACKAGE)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${VELMORA_INSTALL_DOCDIR}\" TYPE FILE
       FILES \"${generated}/copyright\" \"${generated}/changelog.gz\")
else()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${VELMORA_INSTALL_DOCDIR}\" TYPE FILE
       FILES \"${PROJECT_SOURCE_DIR}/README.md\" \"${PROJECT_SOURCE_DIR}/CHANGELOG.md\")
endif()")

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
