# Finds libgcrypt for the strong format: Debian's libgcrypt20-dev on Linux,
# its libgcrypt-mingw-w64-dev and libgpg-error-mingw-w64-dev for Windows.
# Sets XALTEP_GCRYPT_INCLUDE_DIR and XALTEP_GCRYPT_LIBRARIES.
find_path(XALTEP_GCRYPT_INCLUDE_DIR gcrypt.h)
if(WIN32)
  # The static libraries, so that Xaltep.exe stays one file that imports
  # only the system's DLLs. libgcrypt's own random source and libgpg-error
  # call into the system's advapi32, bcrypt and ws2_32; the program draws its
  # random bytes from bcrypt.
  find_library(XALTEP_GCRYPT_LIBRARY NAMES libgcrypt.a)
  find_library(XALTEP_GPG_ERROR_LIBRARY NAMES libgpg-error.a)
  set(extra advapi32 bcrypt ws2_32)
else()
  find_library(XALTEP_GCRYPT_LIBRARY NAMES gcrypt)
  find_library(XALTEP_GPG_ERROR_LIBRARY NAMES gpg-error)
  set(extra)
endif()
if(NOT XALTEP_GCRYPT_INCLUDE_DIR OR NOT XALTEP_GCRYPT_LIBRARY OR NOT XALTEP_GPG_ERROR_LIBRARY)
  message(FATAL_ERROR "libgcrypt not found: install libgcrypt20-dev (for Windows "
                      "libgcrypt-mingw-w64-dev and libgpg-error-mingw-w64-dev)")
endif()
set(XALTEP_GCRYPT_LIBRARIES ${XALTEP_GCRYPT_LIBRARY} ${XALTEP_GPG_ERROR_LIBRARY} ${extra})
