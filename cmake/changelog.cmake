# The Debian changelog of the .deb (usr/share/doc/xaltep/changelog.gz): one
# entry, of the project's version, dated by the last commit (or
# SOURCE_DATE_EPOCH), compressed with no name or time in the header so that
# two builds give the same bytes.
set(changelog_date "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND date -u -R -d @$ENV{SOURCE_DATE_EPOCH} OUTPUT_VARIABLE changelog_date
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%cD OUTPUT_VARIABLE changelog_date
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT changelog_date)
  set(changelog_date "Thu, 01 Jan 1970 00:00:00 +0000")
endif()
set(XALTEP_CHANGELOG ${CMAKE_BINARY_DIR}/changelog)
file(WRITE ${XALTEP_CHANGELOG}
     "xaltep (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Xaltep ${PROJECT_VERSION}.\n\n"
     " -- ${XALTEP_MAINTAINER}  ${changelog_date}\n")
set(XALTEP_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${XALTEP_CHANGELOG_GZ}
  COMMAND gzip -9 -n -c ${XALTEP_CHANGELOG} > ${XALTEP_CHANGELOG_GZ}
  DEPENDS ${XALTEP_CHANGELOG}
  COMMENT "Compressing the changelog")
add_custom_target(changelog ALL DEPENDS ${XALTEP_CHANGELOG_GZ})
