# Makes the Windows zip with cpack into a fresh folder and checks it: the
# listing is exactly Xaltep.exe, README.txt and COPYRIGHT.txt in one folder;
# COPYRIGHT.txt begins with the statements the Linux packages carry
# (doc/copyright) and holds the full licence texts they name; Xaltep.exe is
# the program built, stripped, and README.txt has CR LF line ends, fits a screen's
# width and a few pages, begins with the cipher's weakness, covers what the
# person who receives the zip needs and nothing that is Linux's alone, and
# quotes only what the program prints.
# Arguments: CPACK, CONFIG, WORK, PROGRAM, VERSION, OBJDUMP, COPYRIGHT (the
# source's doc/copyright), and EMULATOR to run Xaltep.exe where it is not
# native.
cmake_minimum_required(VERSION 3.16)

file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -G ZIP -B ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(zip ${WORK}/Xaltep-${VERSION}-win64.zip)
if(NOT status EQUAL 0 OR NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack made no ${zip}: ${status}\n${out}")
endif()

execute_process(COMMAND unzip -Z1 ${zip} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
set(expected "Xaltep-${VERSION}-win64/COPYRIGHT.txt\nXaltep-${VERSION}-win64/README.txt\nXaltep-${VERSION}-win64/Xaltep.exe\n")
if(NOT status EQUAL 0 OR NOT listing STREQUAL expected)
  message(FATAL_ERROR "the zip holds\n${listing}instead of\n${expected}")
endif()

execute_process(COMMAND unzip -q -d ${WORK}/unpacked ${zip} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "unzip failed: ${status}")
endif()
set(unpacked ${WORK}/unpacked/Xaltep-${VERSION}-win64)
file(SHA256 ${unpacked}/Xaltep.exe packed)
file(SHA256 ${PROGRAM} built)
if(NOT packed STREQUAL built)
  message(FATAL_ERROR "the zip's Xaltep.exe is not ${PROGRAM}")
endif()
# Stripped: the static runtime's debugging sections would be most of it.
execute_process(COMMAND ${OBJDUMP} -h ${unpacked}/Xaltep.exe RESULT_VARIABLE status OUTPUT_VARIABLE sections)
if(NOT status EQUAL 0 OR NOT sections MATCHES " \\.text ")
  message(FATAL_ERROR "${OBJDUMP} -h found no sections in the zip's Xaltep.exe: ${status}")
endif()
if(sections MATCHES " \\.debug_[a-z_]+")
  message(FATAL_ERROR "the zip's Xaltep.exe is not stripped: it holds ${CMAKE_MATCH_0}")
endif()

file(READ ${unpacked}/COPYRIGHT.txt packed_copyright)
file(READ ${COPYRIGHT} statements)
string(REPLACE "\r\n" "\n" packed_copyright "${packed_copyright}")
string(FIND "${packed_copyright}" "${statements}" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "COPYRIGHT.txt does not begin with ${COPYRIGHT}")
endif()
foreach(text "GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007"
        "GNU LESSER GENERAL PUBLIC LICENSE\n                       Version 2.1, February 1999"
        "GCC RUNTIME LIBRARY EXCEPTION" "Upstream-Name: mingw-w64"
        "======== libgcrypt-mingw-w64-dev, Debian's copyright file ========"
        "======== libgpg-error-mingw-w64-dev, Debian's copyright file ========")
  string(FIND "${packed_copyright}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "COPYRIGHT.txt lacks \"${text}\"")
  endif()
endforeach()

# Line ends are checked in the bytes: file(READ) as text drops carriage returns.
file(READ ${unpacked}/README.txt hex HEX)
string(REGEX REPLACE "(..)" " \\1" bytes "${hex}")
string(REPLACE " 0d 0a" "" bare "${bytes}")
if(bare MATCHES " 0[ad]")
  message(FATAL_ERROR "README.txt has a line end other than CR LF")
endif()
if(NOT bytes MATCHES " 0d 0a$")
  message(FATAL_ERROR "README.txt does not end with CR LF")
endif()
# At most about 175 lines (150, and 25 more for public keys) of at most 80
# columns, in plain ASCII, so that every Windows editor shows it as it is,
# with no byte order mark.
file(STRINGS ${unpacked}/README.txt lines)
list(LENGTH lines count)
if(count GREATER 175)
  message(FATAL_ERROR "README.txt has ${count} lines, more than 175")
endif()
foreach(line IN LISTS lines)
  string(LENGTH "${line}" length)
  if(length GREATER 80)
    message(FATAL_ERROR "README.txt has a line of ${length} columns: ${line}")
  endif()
endforeach()
if(bytes MATCHES " [89a-f].")
  message(FATAL_ERROR "README.txt holds a byte that is not ASCII:${CMAKE_MATCH_0}")
endif()
file(READ ${unpacked}/README.txt txt)

# The cipher's weakness comes first, before how to start the program.
# (Lines are matched with [\r\n]+ between them: file(READ) may drop the CRs.)
string(REGEX MATCH "^.*can guess its first few bytes can[\r\n]+compute the key" before "${txt}")
string(FIND "${txt}" "How to start it" start)
string(LENGTH "${before}" warning)
if(warning EQUAL 0 OR start EQUAL -1 OR NOT warning LESS start)
  message(FATAL_ERROR "README.txt does not begin with the cipher's weakness")
endif()

# What the person who receives the zip needs.
foreach(topic "Xaltep ${VERSION} for Windows" "password you use anywhere else" "Drop a file"
        "\"Open with\"" "\"Always\"" "shell:sendto" "Show more options" "In cmd" "In PowerShell"
        "\"More info\"" "\"Run anyway\"" "\"Unblock\"" "Get-FileHash Xaltep-${VERSION}-win64.zip"
        "SHA256SUMS" "certutil -hashfile Xaltep-${VERSION}-win64.zip SHA256" "not who made it"
        "UTF-8 with BOM" "Hidden items" "delete it" "%ERRORLEVEL%" "$LASTEXITCODE"
        "-1073741510" "To remove it, delete its" "Xaltep-${VERSION}-win64.msi"
        "%LOCALAPPDATA%\\Programs\\Xaltep" "Encrypt or decrypt with Xaltep" "\"Installed apps\""
        "\"Uninstall\"" "older one over a newer is")
  string(FIND "${txt}" "${topic}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.txt does not mention \"${topic}\"")
  endif()
endforeach()
# Nothing that is Linux's alone, no function a user never calls, and no
# pointer to a document the zip does not hold.
foreach(pattern "Linux" "prctl" "/proc" "(^|[^A-Za-z])ps([^A-Za-z]|$)" "Ctrl-Z" "SIG[A-Z]+"
        "O_TMPFILE" "umask" "wmain" "_wopen" "ReplaceFileW" "MoveFileExW" "GetCommandLine"
        "man xaltep" "README.md" "DEVELOPING" "tools/" "cmake" "[Ss]ee above" "[Ss]ee below")
  if(txt MATCHES "${pattern}")
    message(FATAL_ERROR "README.txt has \"${CMAKE_MATCH_0}\", which a Windows user never needs")
  endif()
endforeach()

# Every message README.txt quotes is one the program prints: it is in the
# program's bytes.
file(STRINGS ${unpacked}/Xaltep.exe program_strings)
foreach(message "Enter the key: " "Enter the key again: " "The keys differ." "Key error."
        "Read error in the file." "Error writing the file." "Press any key to close this window."
        "Encrypting ..." "Decrypting ...")
  string(REPLACE " " "[ \r\n]+" spread "${message}")
  if(NOT txt MATCHES "\"${spread}\"")
    message(FATAL_ERROR "README.txt does not quote \"${message}\"")
  endif()
  string(FIND "${program_strings}" "${message}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.txt quotes \"${message}\", which Xaltep.exe does not print")
  endif()
endforeach()

# The version line it shows is the program's own.
if(EMULATOR)
  execute_process(COMMAND ${EMULATOR} ${unpacked}/Xaltep.exe --version
                  OUTPUT_VARIABLE version_line RESULT_VARIABLE status)
  string(REPLACE "\r\n" "" version_line "${version_line}")
  if(NOT status EQUAL 0 OR NOT txt MATCHES "[\r\n]+ +${version_line}[\r\n]+")
    message(FATAL_ERROR "README.txt does not show the version line \"${version_line}\" (${status})")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})
