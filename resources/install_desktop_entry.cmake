# Writes the desktop entry at install time, with the absolute paths of the program and
# of the default package's folder, which the game needs as its working directory.
# Each installed package gets an action of its own, which starts the game in its folder.
# Set before: TAVRINO_DESKTOP_IN, TAVRINO_MAKER_DESKTOP_IN, TAVRINO_GAMESDIR, TAVRINO_DATADIR, TAVRINO_PACKAGES (a list
# of id|folder under share/tavrino|name|German name).
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(TAVRINO_PACKAGE_DIR "${prefix}/${TAVRINO_DATADIR}/tavrino")

# Exec is quoted: inside the quotes ", `, $ and \ take a backslash, which the entry's
# string syntax doubles; a percent sign would start a field code.
function(quoted_exec program out)
  set(exec "${prefix}/${TAVRINO_GAMESDIR}/${program}")
  string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
  foreach(special "\"" "`" "$")
    string(REPLACE "${special}" "\\\\${special}" exec "${exec}")
  endforeach()
  string(REPLACE "%" "%%" exec "${exec}")
  set(${out} "\"${exec}\"" PARENT_SCOPE)
endfunction()
quoted_exec(tavrino TAVRINO_EXEC)
quoted_exec(tavrino-maker TAVRINO_MAKER_EXEC)

# Actions have no Path key: env(1) from coreutils starts the command in the folder.
set(TAVRINO_ACTION_IDS "")
set(TAVRINO_ACTION_GROUPS "")
foreach(package IN LISTS TAVRINO_PACKAGES)
  string(REPLACE "|" ";" fields "${package}")
  list(GET fields 0 id)
  list(GET fields 1 folder)
  list(GET fields 2 name)
  list(GET fields 3 german)
  set(dir "${TAVRINO_PACKAGE_DIR}")
  if(NOT folder STREQUAL ".")
    string(APPEND dir "/${folder}")
  endif()
  string(REPLACE "\\" "\\\\\\\\" dir "${dir}")
  foreach(special "\"" "`" "$")
    string(REPLACE "${special}" "\\\\${special}" dir "${dir}")
  endforeach()
  string(REPLACE "%" "%%" dir "${dir}")
  string(APPEND TAVRINO_ACTION_IDS "${id};")
  string(APPEND TAVRINO_ACTION_GROUPS
    "\n[Desktop Action ${id}]\nName=${name}\nName[de]=${german}\nExec=env \"--chdir=${dir}\" ${TAVRINO_EXEC}\n")
endforeach()

set(entry "$ENV{DESTDIR}${prefix}/${TAVRINO_DATADIR}/applications/org.tavrino.Tavrino.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${TAVRINO_DESKTOP_IN}" "${entry}" @ONLY)

# The maker's entry: a folder opened with it, or dropped on its icon, is made into a game.
set(entry "$ENV{DESTDIR}${prefix}/${TAVRINO_DATADIR}/applications/org.tavrino.Maker.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${TAVRINO_MAKER_DESKTOP_IN}" "${entry}" @ONLY)
