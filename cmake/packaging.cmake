# What `cmake --install` puts where, and the packages that
# `cmake --build <dir> --target package` makes from it: on Linux a tarball
# and a .deb, for Windows a zip of Xaltep.exe and a README.txt and an
# installer (.msi) of the same two files. A SHA256SUMS
# file is written beside them. No licence goes into any package: none has
# been chosen.
include(GNUInstallDirs)
if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/readme_txt.cmake)
  install(TARGETS xaltep RUNTIME DESTINATION .)
  install(FILES ${XALTEP_README_TXT} DESTINATION .)
else()
  # The manual page compressed as Debian installs them: gzip -9, with no name
  # or time in the header, so that two builds give the same bytes. The
  # README, written for a clone, is not installed.
  set(XALTEP_MAN_GZ ${CMAKE_BINARY_DIR}/xaltep.1.gz)
  add_custom_command(
    OUTPUT ${XALTEP_MAN_GZ}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/xaltep.1 ${CMAKE_BINARY_DIR}/xaltep.1
    COMMAND gzip -9 -n -f ${CMAKE_BINARY_DIR}/xaltep.1
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/xaltep.1
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${XALTEP_MAN_GZ})
  install(TARGETS xaltep RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${XALTEP_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME xaltep)
set(CPACK_PACKAGE_VENDOR Xaltep)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypt or decrypt a file with a Vigenere cipher over bytes")
set(CPACK_PACKAGE_DESCRIPTION [[Xaltep encrypts or decrypts one file per run with a Vigenere cipher over
bytes. The key is given on the command line or typed at a prompt that does
not show it. A classic cipher: it keeps casual eyes off a file, not anyone
determined.]])
set(XALTEP_MAINTAINER "Xaltep maintainers <maintainers@users.noreply.c-seed-e85dfbb1.example>"
    CACHE STRING "The packages' maintainer, name and mail address")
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
  if(NOT XALTEP_WIXL)
    message(WARNING "no wixl (apt-get install wixl): the package target makes the zip alone")
  elseif(CMAKE_VERSION VERSION_LESS 3.19)
    message(WARNING "CMake ${CMAKE_VERSION} is older than 3.19: the package target makes the zip alone")
  else()
    set(XALTEP_MSI ON)
    list(APPEND CPACK_GENERATOR External)
    set(CPACK_EXTERNAL_ENABLE_STAGING ON)
    set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/cpack_msi.cmake)
    set(CPACK_XALTEP_WIXL ${XALTEP_WIXL})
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
