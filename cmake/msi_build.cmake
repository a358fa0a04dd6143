# Builds the Windows installer with wixl from cmake/xaltep.wxs: the program,
# README.txt, COPYRIGHT.txt and the icon are copied beside the .wxs in WORK
# (wixl finds its files beside the .wxs), and the MSI is written to OUTPUT.
# msibuild (msitools) then adds what wixl cannot write: the Environment
# table's row that puts the program's folder on the user's PATH. Run by cpack
# for the package (cmake/cpack_msi.cmake) and by the installer's test, which
# builds a second version from the same sources. Variables: WIXL, MSIBUILD,
# WXS, PROGRAM, README, COPYRIGHT, ICON, VERSION, SUMMARY, WORK, OUTPUT.
#
# Two builds of one commit give the same bytes:
# - the files in the cabinet carry SOURCE_DATE_EPOCH (or 0), in UTC;
# - the product code follows from the version, so every version is a product
#   of its own that a newer one replaces;
# - wixl 0.101 gives every package a random package code and the time of the
#   build, and has no way to set either: both are written over in the
#   summary information afterwards, the package code derived from the
#   version and the bytes that went in, the times from SOURCE_DATE_EPOCH.
cmake_minimum_required(VERSION 3.16)

# Fixed: names under which this project derives its codes.
set(namespace 6A1E0F35-2C4B-4E7D-9A58-3B0C1D2E4F60)
set(epoch 0)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(inputs ${WXS} ${PROGRAM} ${README} ${COPYRIGHT} ${ICON})
set(names xaltep.wxs Xaltep.exe README.txt COPYRIGHT.txt xaltep.ico)
set(input_sums "")
foreach(i RANGE 4)
  list(GET inputs ${i} input)
  list(GET names ${i} name)
  configure_file(${input} ${WORK}/${name} COPYONLY)
  file(SHA256 ${WORK}/${name} sum)
  string(APPEND input_sums " ${sum}")
  execute_process(COMMAND touch -d @${epoch} ${WORK}/${name} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not date ${WORK}/${name}: ${status}")
  endif()
endforeach()

string(UUID product_code NAMESPACE ${namespace} NAME "Xaltep ${VERSION}" TYPE SHA1 UPPER)
string(UUID package_code NAMESPACE ${namespace} NAME "Xaltep ${VERSION} package${input_sums}" TYPE SHA1 UPPER)

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${WIXL} -a x64 -D Version=${VERSION} -D ProductCode=${product_code}
          -D PackageCode=${package_code} -D "Summary=${SUMMARY}" -o ${OUTPUT} ${WORK}/xaltep.wxs
  # wixl looks for the files in the current folder too, and cpack runs this
  # where it staged them, with the times of the build.
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT EXISTS ${OUTPUT})
  message(FATAL_ERROR "wixl made no ${OUTPUT}: ${status}\n${out}")
endif()

# The user's PATH, as WiX writes <Environment Part="last" Action="set"
# Permanent="no">: "=" sets it (creating it if missing), "-" takes the part
# out again at uninstall, "[~];" appends to what the user had.
execute_process(
  COMMAND ${MSIBUILD} ${OUTPUT} -q "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, \
`Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL \
PRIMARY KEY `Environment`)"
          -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) \
VALUES ('UserPath', '=-Path', '[~];[INSTALLDIR]', 'UserPath')"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild could not add the user's PATH to ${OUTPUT}: ${status}\n${out}")
endif()

# The summary information holds the package code as a string property
# (type 0x1e, 39 bytes with its zero, padded to 40), and right after it the
# two times, created and last saved (type 0x40, a FILETIME each). Nothing
# else in the file has this shape; if wixl ever writes it otherwise, the build
# stops here rather than ship a package that differs from build to build.
file(READ ${OUTPUT} hex HEX)
string(FIND "${hex}" "1e000000270000007b" at)
string(FIND "${hex}" "1e000000270000007b" last REVERSE)
if(at EQUAL -1 OR NOT at EQUAL last OR NOT at MATCHES "[02468]$")
  message(FATAL_ERROR "no one package code found in ${OUTPUT}")
endif()
math(EXPR guid "${at} / 2 + 8")
math(EXPR times_hex "${at} + 16 + 80")
string(SUBSTRING "${hex}" ${times_hex} 48 times)
if(NOT times MATCHES "^40000000................40000000................$")
  message(FATAL_ERROR "no times after the package code in ${OUTPUT}: ${times}")
endif()
math(EXPR created "${guid} + 40 + 4")
math(EXPR saved "${guid} + 40 + 16")

# A FILETIME counts 100 ns from 1601, little-endian; written as octal
# escapes for printf.
math(EXPR filetime "(${epoch} + 11644473600) * 10000000")
set(escapes "")
foreach(i RANGE 7)
  math(EXPR byte "(${filetime} >> (8 * ${i})) & 255")
  math(EXPR d2 "${byte} / 64")
  math(EXPR d1 "(${byte} / 8) % 8")
  math(EXPR d0 "${byte} % 8")
  string(APPEND escapes "\\${d2}${d1}${d0}")
endforeach()
foreach(patch "{${package_code}}@${guid}" "${escapes}@${created}" "${escapes}@${saved}")
  string(REGEX REPLACE "@[0-9]+$" "" bytes "${patch}")
  string(REGEX REPLACE "^.*@" "" offset "${patch}")
  execute_process(COMMAND sh -c "printf '${bytes}' | dd of='${OUTPUT}' bs=1 seek=${offset} conv=notrunc status=none"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not write the summary information of ${OUTPUT}: ${status}")
  endif()
endforeach()
