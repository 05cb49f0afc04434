# After cpack: each member of a .deb (debian-binary, control.tar.gz, data.tar.gz) carries
# mode 0644 in its ar header, as dpkg-deb writes it, not the one the builder's umask gave
# the file cpack made it from. The header is text; its mode is 8 bytes at offset 40.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${deb}" size)
  set(at 8)
  while(at LESS size)
    math(EXPR field "${at} + 48")
    file(READ "${deb}" length OFFSET ${field} LIMIT 10)
    string(STRIP "${length}" length)
    math(EXPR mode "${at} + 40")
    execute_process(COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=$2 conv=notrunc status=none"
                            sh "${deb}" ${mode} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${deb}: cannot set the mode of its members")
    endif()
    math(EXPR at "${at} + 60 + ${length} + ${length} % 2")
  endwhile()
endforeach()
