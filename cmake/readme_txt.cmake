# README.txt for the Windows zip, made from README.md at build time so that
# the two cannot drift: the introduction and the sections a Windows user needs,
# as plain text with CR LF line ends.
set(XALTEP_README_TXT ${CMAKE_BINARY_DIR}/README.txt)
add_custom_command(
  OUTPUT ${XALTEP_README_TXT}
  COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DOUTPUT=${XALTEP_README_TXT}
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/make_readme_txt.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/make_readme_txt.cmake
          ${PROJECT_SOURCE_DIR}/cmake/markdown_sections.cmake
  COMMENT "Making README.txt from README.md")
add_custom_target(readme_txt ALL DEPENDS ${XALTEP_README_TXT})
