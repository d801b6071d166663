# Writes the desktop entry at install time, its Exec the command's full path
# as installed. Included by the install rules (cmake/install.cmake) with
#   VELMORA_COMMAND        the command's path, under the install's prefix
#   VELMORA_DESKTOP_IN     the entry's template (packaging/velmora.desktop.in)
#   VELMORA_DESKTOP_OUT    the entry to write, which the rules then install
#
# A path with a space or another character freedesktop.org's desktop entry
# format reserves is quoted, with ", `, $ and \ escaped inside the quotes; % is
# doubled (it starts a field code); and then, as for every string value,
# each \ is doubled again.
set(argument "${VELMORA_COMMAND}")
string(REPLACE "%" "%%" argument "${argument}")
if(argument MATCHES "[ \t\n\"'\\\\><~|&;$*?#`()]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" argument "${argument}")
  set(argument "\"${argument}\"")
endif()
string(REPLACE "\\" "\\\\" VELMORA_DESKTOP_EXEC "${argument}")
configure_file("${VELMORA_DESKTOP_IN}" "${VELMORA_DESKTOP_OUT}" @ONLY)
