# Version information (Properties, Details), the icon and the application
# manifest of Xaltep.exe, compiled by windres from the project version. The
# manifest asks for the rights of whoever starts the program and names
# Windows 7 to 11. It sets no activeCodePage, so that a key given as an
# argument keeps its ANSI bytes and files encrypted so far still decrypt, and
# no longPathAware, so that output names keep their limit of 259 characters.
enable_language(RC)
set(XALTEP_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0)
set(XALTEP_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
set(XALTEP_MANIFEST ${CMAKE_BINARY_DIR}/xaltep.manifest)
configure_file(${PROJECT_SOURCE_DIR}/res/xaltep.manifest ${XALTEP_MANIFEST} @ONLY)

# The icon, a padlock drawn by res/icon/draw_icon.py at each size Windows
# shows (16, 32 and 48 pixels, and 256 kept as a PNG inside the .ico, as
# Windows keeps its large icons), made into one .ico by icotool (icoutils).
find_program(XALTEP_ICOTOOL icotool)
if(NOT XALTEP_ICOTOOL)
  message(FATAL_ERROR "icotool makes Xaltep.exe's icon: apt-get install icoutils")
endif()
set(icon_pngs ${PROJECT_SOURCE_DIR}/res/icon/xaltep-16.png ${PROJECT_SOURCE_DIR}/res/icon/xaltep-32.png
    ${PROJECT_SOURCE_DIR}/res/icon/xaltep-48.png)
set(icon_large ${PROJECT_SOURCE_DIR}/res/icon/xaltep-256.png)
set(XALTEP_ICON ${CMAKE_BINARY_DIR}/xaltep.ico)
add_custom_command(
  OUTPUT ${XALTEP_ICON}
  COMMAND ${XALTEP_ICOTOOL} -c -o ${XALTEP_ICON} ${icon_pngs} -r ${icon_large}
  DEPENDS ${icon_pngs} ${icon_large}
  COMMENT "Making the icon"
  VERBATIM)
add_custom_target(xaltep_icon DEPENDS ${XALTEP_ICON})
add_dependencies(xaltep xaltep_icon)

configure_file(${PROJECT_SOURCE_DIR}/res/xaltep.rc.in ${CMAKE_BINARY_DIR}/xaltep.rc @ONLY)
target_sources(xaltep PRIVATE ${CMAKE_BINARY_DIR}/xaltep.rc)
# windres does not see the manifest or the icon as inputs of the script.
set_source_files_properties(${CMAKE_BINARY_DIR}/xaltep.rc PROPERTIES
                            OBJECT_DEPENDS "${XALTEP_MANIFEST};${XALTEP_ICON}")
