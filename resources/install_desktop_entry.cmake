# Writes the desktop entry at install time, with the absolute paths of the program and
# of the default package's folder, which the game needs as its working directory.
# Each installed package gets an action of its own, which starts the game in its folder.
# Set before: TAVRINO_DESKTOP_IN, TAVRINO_MAKER_DESKTOP_IN, TAVRINO_GAMESDIR, TAVRINO_DATADIR, TAVRINO_PACKAGES (a list
# of id|folder under share/tavrino|name|German name).
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(TAVRINO_PACKAGE_DIR "${prefix}/${TAVRINO_DATADIR}/tavrino")

# An argument of an entry's Exec as it is, or quoted when it holds a character the entry
# reserves: inside the quotes ", `, $ and \ take a backslash, which the entry's string syntax
# doubles; a percent sign would start a field code.
function(quoted_argument value out)
  if(value MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
    set(${out} "${value}" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "\\" "\\\\\\\\" value "${value}")
  foreach(special "\"" "`" "$")
    string(REPLACE "${special}" "\\\\${special}" value "${value}")
  endforeach()
  string(REPLACE "%" "%%" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# Exec names the program alone where it lies on the PATH a session gets (Debian's
# /usr/games and /usr/local/games): xdg-open without a desktop keeps quotes in the
# program's name. Elsewhere its absolute path, quoted only where it must be.
function(quoted_exec program out)
  if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
    set(${out} "${program}" PARENT_SCOPE)
    return()
  endif()
  quoted_argument("${prefix}/${TAVRINO_GAMESDIR}/${program}" exec)
  set(${out} "${exec}" PARENT_SCOPE)
endfunction()
quoted_exec(tavrino TAVRINO_EXEC)
quoted_exec(tavrino-maker TAVRINO_MAKER_EXEC)
quoted_exec(tavrino-thumbnailer TAVRINO_THUMBNAILER_EXEC)
# TryExec is a path or a name as it is, never quoted.
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
  set(TAVRINO_THUMBNAILER_TRYEXEC tavrino-thumbnailer)
else()
  set(TAVRINO_THUMBNAILER_TRYEXEC "${prefix}/${TAVRINO_GAMESDIR}/tavrino-thumbnailer")
endif()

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
  quoted_argument("--chdir=${dir}" chdir)
  string(APPEND TAVRINO_ACTION_IDS "${id};")
  string(APPEND TAVRINO_ACTION_GROUPS
    "\n[Desktop Action ${id}]\nName=${name}\nName[de]=${german}\nExec=env ${chdir} ${TAVRINO_EXEC}\n")
endforeach()

# The entry's modes set, not the source's or the builder's umask: a folder made here too.
function(write_entry in name)
  set(folder "$ENV{DESTDIR}${prefix}/${TAVRINO_DATADIR}/applications")
  if(ARGC GREATER 2)
    set(folder "$ENV{DESTDIR}${prefix}/${TAVRINO_DATADIR}/${ARGV2}")
  endif()
  if(NOT EXISTS "${folder}")
    file(MAKE_DIRECTORY "${folder}")
    file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                       WORLD_READ WORLD_EXECUTE)
  endif()
  message(STATUS "Installing: ${folder}/${name}")
  configure_file("${in}" "${folder}/${name}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

if(TAVRINO_DESKTOP_IN)
  write_entry("${TAVRINO_DESKTOP_IN}" org.tavrino.Tavrino.desktop)
endif()
# The maker's entry: a shared game opened with it, or a folder dropped on its icon, is
# made into a game. Not the folder opener: it names no inode/directory.
if(TAVRINO_MAKER_DESKTOP_IN)
  write_entry("${TAVRINO_MAKER_DESKTOP_IN}" org.tavrino.Maker.desktop)
endif()
# The shared game's thumbnailer, found by file managers off the PATH too.
if(TAVRINO_THUMBNAILER_IN)
  write_entry("${TAVRINO_THUMBNAILER_IN}" org.tavrino.Tavrino.thumbnailer thumbnailers)
endif()
