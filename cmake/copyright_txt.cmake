# COPYRIGHT.txt beside Xaltep.exe in the zip and the installer: the
# statements of doc/copyright, the same the Linux packages carry, followed by
# the full texts it names, which Windows has nowhere else, with CR LF line
# ends. The texts come from the build machine's Debian packages: base-files
# (GPL-3, LGPL-2.1), mingw-w64-x86-64-dev (the runtime linked in),
# libgcrypt-mingw-w64-dev and libgpg-error-mingw-w64-dev.
# Arguments: IN (the list of files, doc/copyright first), OUT.
set(text "")
foreach(file ${IN})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "no ${file}: the licence texts come from Debian's packages (cmake/copyright_txt.cmake)")
  endif()
  file(READ ${file} part)
  # Each text under its name: the licence's, or the package's whose
  # copyright file it is.
  get_filename_component(title ${file} NAME)
  if(title STREQUAL "copyright")
    get_filename_component(package ${file} DIRECTORY)
    get_filename_component(package ${package} NAME)
    set(title "${package}, Debian's copyright file")
  endif()
  if(text)
    string(APPEND text "\n\n======== ${title} ========\n\n")
  endif()
  string(APPEND text "${part}")
endforeach()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
