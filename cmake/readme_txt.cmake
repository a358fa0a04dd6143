# README.txt for the Windows zip: doc/README.txt, written for the person who
# receives the zip, with the version filled in and CR LF line ends, as
# Notepad and every Windows editor expect.
set(XALTEP_README_TXT ${CMAKE_BINARY_DIR}/README.txt)
configure_file(${PROJECT_SOURCE_DIR}/doc/README.txt ${XALTEP_README_TXT} @ONLY NEWLINE_STYLE CRLF)
