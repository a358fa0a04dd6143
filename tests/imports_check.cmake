# Xaltep.exe must run on a bare Windows: every DLL it imports is one that the
# system itself provides. Its header keeps what Windows needs to place it at
# a random address, high-entropy (64-bit) ASLR included, and to refuse to run
# data as code: DYNAMIC_BASE with its relocations kept, HIGH_ENTROPY_VA and
# NX_COMPAT (DEP). The unit tests, linked the same way but with threads
# and more of the C++ library, show that the link flags hold beyond what the
# program happens to use today. Arguments: OBJDUMP, PROGRAMS (a list).
cmake_minimum_required(VERSION 3.16)
# advapi32, bcrypt and ws2_32 come with libgcrypt and libgpg-error, linked in
# statically for the strong format: libgcrypt's random source reads the
# system's (advapi32, bcrypt), libgpg-error's error texts and estream know
# sockets (ws2_32); the program draws its own random bytes from bcrypt, and
# reads what the installer set up from the registry (advapi32). All are part
# of every Windows.
set(system_dlls kernel32.dll msvcrt.dll user32.dll advapi32.dll bcrypt.dll ws2_32.dll)
foreach(program ${PROGRAMS})
  execute_process(COMMAND ${OBJDUMP} -p ${program} RESULT_VARIABLE status OUTPUT_VARIABLE dump)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${program} failed: ${status}")
  endif()
  foreach(flag DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT)
    if(NOT dump MATCHES "\n[ \t]+${flag}\n")
      message(FATAL_ERROR "${program}'s header lacks ${flag}")
    endif()
  endforeach()
  if(dump MATCHES "relocations stripped")
    message(FATAL_ERROR "${program} has no relocations: Windows cannot move it (ASLR)")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
  if(NOT lines)
    message(FATAL_ERROR "no imported DLL found in ${program}")
  endif()
  foreach(line ${lines})
    string(REPLACE "DLL Name: " "" dll "${line}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "${program} imports ${dll}, which Windows does not provide")
    endif()
    message(STATUS "${program} imports ${dll}")
  endforeach()
endforeach()
