# Writes the desktop entry at install time, with the absolute paths of the program and
# of the default package's folder, which the game needs as its working directory.
# Set before: TAVRINO_DESKTOP_IN, TAVRINO_GAMESDIR, TAVRINO_DATADIR.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(TAVRINO_PACKAGE_DIR "${prefix}/${TAVRINO_DATADIR}/tavrino")

# Exec is quoted: inside the quotes ", `, $ and \ take a backslash, which the entry's
# string syntax doubles; a percent sign would start a field code.
set(exec "${prefix}/${TAVRINO_GAMESDIR}/tavrino")
string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
foreach(special "\"" "`" "$")
  string(REPLACE "${special}" "\\\\${special}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
set(TAVRINO_EXEC "\"${exec}\"")

set(entry "$ENV{DESTDIR}${prefix}/${TAVRINO_DATADIR}/applications/org.tavrino.Tavrino.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${TAVRINO_DESKTOP_IN}" "${entry}" @ONLY)
