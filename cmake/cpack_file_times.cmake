# Run by cpack between installing into its staging folder and archiving it:
# every file and folder gets the time SOURCE_DATE_EPOCH, not the time of the
# build or of the checkout.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(WARNING "no SOURCE_DATE_EPOCH and no git history: the packages carry the build's times")
  return()
endif()
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${CPACK_TEMPORARY_INSTALL_DIRECTORY} ${entries}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not set the packaged files' times")
endif()
