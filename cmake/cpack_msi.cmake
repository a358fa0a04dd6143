# Run by cpack's External generator, after the install step put Xaltep.exe,
# README.txt and COPYRIGHT.txt in the staging folder: builds the Windows installer from
# them, the same files the zip holds, and hands it back to cpack, which moves
# it beside the zip and lists it in SHA256SUMS.
set(msi ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
set(WIXL ${CPACK_XALTEP_WIXL})
set(MSIBUILD ${CPACK_XALTEP_MSIBUILD})
set(SUMMARY ${CPACK_XALTEP_SUMMARY})
set(WXS ${CPACK_XALTEP_WXS})
set(PROGRAM ${CPACK_TEMPORARY_DIRECTORY}/Xaltep.exe)
set(README ${CPACK_TEMPORARY_DIRECTORY}/README.txt)
set(COPYRIGHT ${CPACK_TEMPORARY_DIRECTORY}/COPYRIGHT.txt)
set(ICON ${CPACK_XALTEP_ICON})
set(VERSION ${CPACK_PACKAGE_VERSION})
set(WORK ${CPACK_TOPLEVEL_DIRECTORY}/msi)
set(OUTPUT ${msi})
include(${CPACK_XALTEP_MSI_BUILD})
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
