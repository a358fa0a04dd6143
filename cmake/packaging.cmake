# What `cmake --install` puts where, and the packages that
# `cmake --build <dir> --target package` makes from it: on Linux a tarball
# and a .deb, for Windows a zip of Xaltep.exe, README.txt and COPYRIGHT.txt
# and an installer (.msi) of the same three files. A SHA256SUMS file is
# written beside them. Every package carries doc/copyright: Xaltep's own
# terms (no licence has been chosen) and the licences of the libraries the
# program links or carries; for Windows, with their full texts.
include(GNUInstallDirs)

# What the packages say the program does: the .deb's summary and description,
# the MSI's comments (the manual page's NAME line says the same).
set(XALTEP_SUMMARY "encrypt or decrypt files: .kmr (Vigenere), or strongly as age with a passphrase")
set(XALTEP_DESCRIPTION [[Xaltep encrypts files, and decrypts them back, one or several files per
run, in one of two formats. The .kmr format is a Vigenere cipher over
bytes: it keeps casual eyes off a file, not anyone determined. The strong
format (-s) is age v1 with a passphrase: it keeps a file secret and tells a
wrong passphrase for certain, and the age program reads and writes it too;
its cryptography is libgcrypt's. The key or passphrase is given on the
command line, read from a key file, or typed at a prompt that does not show
it.]])
set(XALTEP_MAINTAINER "Xaltep maintainers <maintainers@users.noreply.c-seed-e85dfbb1.example>"
    CACHE STRING "The packages' maintainer, name and mail address")

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/readme_txt.cmake)
  # COPYRIGHT.txt: doc/copyright and the full texts it names, with CR LF.
  set(XALTEP_COPYRIGHT_TXT ${CMAKE_BINARY_DIR}/COPYRIGHT.txt)
  # A library linked into Xaltep.exe adds its copyright file here.
  set(copyright_texts /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/LGPL-2.1
      /usr/share/doc/mingw-w64-x86-64-dev/copyright /usr/share/doc/libgcrypt-mingw-w64-dev/copyright
      /usr/share/doc/libgpg-error-mingw-w64-dev/copyright)
  add_custom_command(
    OUTPUT ${XALTEP_COPYRIGHT_TXT}
    COMMAND ${CMAKE_COMMAND} -DOUT=${XALTEP_COPYRIGHT_TXT}
            "-DIN=${PROJECT_SOURCE_DIR}/doc/copyright$<SEMICOLON>${copyright_texts}"
            -P ${PROJECT_SOURCE_DIR}/cmake/copyright_txt.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/copyright ${copyright_texts} ${PROJECT_SOURCE_DIR}/cmake/copyright_txt.cmake
    COMMENT "Gathering the licences"
    VERBATIM)
  add_custom_target(copyright_txt ALL DEPENDS ${XALTEP_COPYRIGHT_TXT})
  install(TARGETS xaltep RUNTIME DESTINATION .)
  install(FILES ${XALTEP_README_TXT} ${XALTEP_COPYRIGHT_TXT} DESTINATION .)
else()
  # The manual page compressed as Debian installs them: gzip -9, with no name
  # or time in the header, so that two builds give the same bytes. The
  # README, written for a clone, is not installed.
  # The page carries the project's version (cmake/man_page.cmake).
  set(XALTEP_MAN_GZ ${CMAKE_BINARY_DIR}/xaltep.1.gz)
  add_custom_command(
    OUTPUT ${XALTEP_MAN_GZ}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/doc/xaltep.1 -DOUT=${CMAKE_BINARY_DIR}/xaltep.1
            -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    COMMAND gzip -9 -n -f ${CMAKE_BINARY_DIR}/xaltep.1
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/xaltep.1 ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${XALTEP_MAN_GZ})
  install(TARGETS xaltep RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${XALTEP_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Debian's place for the licences and the changelog, which it asks of
  # every package; the tarball holds the same tree.
  include(${PROJECT_SOURCE_DIR}/cmake/changelog.cmake)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${XALTEP_CHANGELOG_GZ}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/xaltep)
endif()

set(CPACK_PACKAGE_NAME xaltep)
set(CPACK_PACKAGE_VENDOR Xaltep)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${XALTEP_SUMMARY})
set(CPACK_PACKAGE_DESCRIPTION ${XALTEP_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT ${XALTEP_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME Xaltep-${PROJECT_VERSION}-win64)
  # The installer, Xaltep-VERSION-win64.msi, built by wixl from the files
  # the zip holds (cmake/cpack_msi.cmake, cmake/xaltep.wxs). cpack hands
  # back packages made by a script from version 3.19.
  find_program(XALTEP_WIXL wixl)
  find_program(XALTEP_MSIBUILD msibuild)
  if(NOT XALTEP_WIXL OR NOT XALTEP_MSIBUILD)
    message(WARNING "no wixl or msibuild (apt-get install wixl msitools): the package target makes the zip alone")
  elseif(CMAKE_VERSION VERSION_LESS 3.19)
    message(WARNING "CMake ${CMAKE_VERSION} is older than 3.19: the package target makes the zip alone")
  else()
    set(XALTEP_MSI ON)
    list(APPEND CPACK_GENERATOR External)
    set(CPACK_EXTERNAL_ENABLE_STAGING ON)
    set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/cpack_msi.cmake)
    set(CPACK_XALTEP_WIXL ${XALTEP_WIXL})
    set(CPACK_XALTEP_MSIBUILD ${XALTEP_MSIBUILD})
    set(CPACK_XALTEP_SUMMARY "Encrypts or decrypts files, one or several at a time, in the .kmr format or the strong format, age v1 with a passphrase")
    set(CPACK_XALTEP_WXS ${PROJECT_SOURCE_DIR}/cmake/xaltep.wxs)
    set(CPACK_XALTEP_ICON ${XALTEP_ICON})
    set(CPACK_XALTEP_MSI_BUILD ${PROJECT_SOURCE_DIR}/cmake/msi_build.cmake)
  endif()
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
endif()

# Reproducible packages: cpack dates every archived file by SOURCE_DATE_EPOCH,
# and leaves the time out of gzip headers, when that is set; it is the time
# of the last commit unless given.
set(XALTEP_SOURCE_DIR ${PROJECT_SOURCE_DIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_epoch.cmake.in
               ${CMAKE_BINARY_DIR}/cpack_epoch.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack_epoch.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_sha256sums.cmake)
include(CPack)
