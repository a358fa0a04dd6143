# Version information (Properties, Details) and the application manifest of
# Xaltep.exe, compiled by windres from the project version. The manifest asks
# for the rights of whoever starts the program and names Windows 7 to 11. It
# sets no activeCodePage, so that a key given as an argument keeps its ANSI
# bytes and files encrypted so far still decrypt, and no longPathAware, so that
# output names keep their limit of 259 characters.
enable_language(RC)
set(XALTEP_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0)
set(XALTEP_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
set(XALTEP_MANIFEST ${CMAKE_BINARY_DIR}/xaltep.manifest)
configure_file(${PROJECT_SOURCE_DIR}/res/xaltep.manifest ${XALTEP_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/res/xaltep.rc.in ${CMAKE_BINARY_DIR}/xaltep.rc @ONLY)
target_sources(xaltep PRIVATE ${CMAKE_BINARY_DIR}/xaltep.rc)
# windres does not see the manifest as an input of the script.
set_source_files_properties(${CMAKE_BINARY_DIR}/xaltep.rc PROPERTIES OBJECT_DEPENDS ${XALTEP_MANIFEST})
