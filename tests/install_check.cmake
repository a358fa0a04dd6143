# Installs the build into a fresh prefix and checks what lands there: the
# program, which runs and shows its usage, the manual page and the README.
# Arguments: BUILD_DIR, PREFIX, BINDIR, MANDIR, DOCDIR.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(program ${PREFIX}/${BINDIR}/xaltep)
execute_process(COMMAND ${program} RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 1 OR NOT out MATCHES "^Xaltep v1.1 - .*\nUsage: ")
  message(FATAL_ERROR "installed ${program} gave ${status}: ${out}")
endif()

set(page ${PREFIX}/${MANDIR}/man1/xaltep.1)
if(NOT EXISTS ${page})
  message(FATAL_ERROR "no manual page at ${page}")
endif()
file(READ ${page} text)
foreach(section "NAME" "SYNOPSIS" "OPTIONS" "EXIT STATUS" "FILE FORMAT" "SECURITY")
  if(NOT text MATCHES "\n\\.SH \"?${section}\"?\n")
    message(FATAL_ERROR "the manual page lacks the section ${section}")
  endif()
endforeach()
if(NOT EXISTS ${PREFIX}/${DOCDIR}/README.md)
  message(FATAL_ERROR "no README at ${PREFIX}/${DOCDIR}")
endif()
file(REMOVE_RECURSE ${PREFIX})
