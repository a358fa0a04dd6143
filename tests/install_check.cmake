# Installs the build into a fresh prefix and checks what lands there: the
# program, which runs and shows its usage, the manual page, compressed as
# Debian installs it, and the licences and the changelog in the package's
# documentation folder; nothing else, as the README is written for a clone.
# The page in the source tree, which man -l shows in a clone, and the
# program state the project's version, as the installed page does.
# Arguments: BUILD_DIR, PREFIX, BINDIR, MANDIR, DOCDIR, SOURCE_PAGE, VERSION.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(program ${PREFIX}/${BINDIR}/xaltep)
execute_process(COMMAND ${program} RESULT_VARIABLE status OUTPUT_VARIABLE out)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT status EQUAL 1 OR NOT out MATCHES "^Xaltep v${version_pattern} - .*\nUsage: ")
  message(FATAL_ERROR "installed ${program} gave ${status}: ${out}")
endif()

set(page ${PREFIX}/${MANDIR}/man1/xaltep.1.gz)
if(NOT EXISTS ${page})
  message(FATAL_ERROR "no compressed manual page at ${page}")
endif()
execute_process(COMMAND gzip -d -c ${page} OUTPUT_VARIABLE text RESULT_VARIABLE status)
file(READ ${SOURCE_PAGE} source)
foreach(line "\n\\.TH XALTEP 1 \"[^\"]*\" \"Xaltep ${version_pattern}\"" "\"xaltep ${version_pattern}\"" "\"Xaltep\\.exe ${version_pattern}\"")
  if(NOT "\n${source}" MATCHES "${line}")
    message(FATAL_ERROR "${SOURCE_PAGE} does not state version ${VERSION} as ${line}: "
                        "change its title line and the --version lines")
  endif()
endforeach()
if(NOT status EQUAL 0 OR NOT text STREQUAL source)
  message(FATAL_ERROR "${page} does not decompress into ${SOURCE_PAGE}: ${status}")
endif()
foreach(section "NAME" "SYNOPSIS" "DESCRIPTION" "OPTIONS" "EXIT STATUS" "FILES" "NOTES" "SECURITY"
        "EXAMPLES" "SEE ALSO")
  if(NOT text MATCHES "\n\\.SH \"?${section}\"?\n")
    message(FATAL_ERROR "the manual page lacks the section ${section}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
set(expected ${BINDIR}/xaltep ${DOCDIR}/changelog.gz ${DOCDIR}/copyright ${MANDIR}/man1/xaltep.1.gz)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed ${installed}, not ${expected}")
endif()
file(REMOVE_RECURSE ${PREFIX})
