# Run by cpack after each generator, before the new packages are moved beside
# the others: SHA256SUMS there gets the sums of the new ones and keeps those
# of the packages an earlier generator left, in the form that
# `sha256sum -c SHA256SUMS` checks.
set(sums_file "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
set(new_names "")
set(lines "")
foreach(package ${CPACK_PACKAGE_FILES})
  get_filename_component(name "${package}" NAME)
  # The External generator's description of the installer it was handed,
  # for other tools, is no package.
  if(name MATCHES "\\.json$")
    continue()
  endif()
  file(SHA256 "${package}" sum)
  list(APPEND new_names "${name}")
  list(APPEND lines "${sum}  ${name}")
endforeach()
if(EXISTS "${sums_file}")
  file(STRINGS "${sums_file}" old_lines)
  foreach(line ${old_lines})
    string(REGEX REPLACE "^[0-9a-f]+  " "" name "${line}")
    if(NOT name IN_LIST new_names AND EXISTS "${CPACK_PACKAGE_DIRECTORY}/${name}")
      list(APPEND lines "${line}")
    endif()
  endforeach()
endif()
list(SORT lines COMPARE STRING)
list(JOIN lines "\n" text)
file(WRITE "${sums_file}" "${text}\n")
