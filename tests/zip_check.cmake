# Makes the Windows zip with cpack into a fresh folder and checks it: the
# listing is exactly Xaltep.exe and README.txt in one folder, Xaltep.exe is
# the program built, and README.txt has CR LF line ends, covers what a Windows
# user needs and nothing that is Linux's alone, and says what README.md says
# in the sections it takes from it.
# Arguments: CPACK, CONFIG, WORK, PROGRAM, README_MD, VERSION.
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/markdown_sections.cmake)

file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -G ZIP -B ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(zip ${WORK}/Xaltep-${VERSION}-win64.zip)
if(NOT status EQUAL 0 OR NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack made no ${zip}: ${status}\n${out}")
endif()

execute_process(COMMAND unzip -Z1 ${zip} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
set(expected "Xaltep-${VERSION}-win64/README.txt\nXaltep-${VERSION}-win64/Xaltep.exe\n")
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
file(READ ${unpacked}/README.txt txt)
# What a Windows user needs: Explorer, the console's pause, cmd and
# PowerShell, the key asked twice and its code pages, the overwrite, the exit
# codes, the security notes and the check of the download.
foreach(topic "Xaltep ${VERSION} for Windows" "Drop a file onto Xaltep.exe" "Open with"
        "\"Always\"" "shell:sendto" "Press any key to close this window." "In cmd:"
        "%ERRORLEVEL%" "In PowerShell" "$LASTEXITCODE" "Enter the key again: "
        "The keys differ." "Quote a key that has spaces" "byte-order mark" "ANSI code page"
        "console's code page" "overwritten without asking" "Exit statuses" "Key error."
        "Xaltep.exe: notes.txt: " "0xC000013A"
        "Security notes on Windows" "read the program's memory" "Get-FileHash" "certutil"
        "SHA256SUMS" "Strength of the cipher")
  string(FIND "${txt}" "${topic}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.txt does not mention \"${topic}\"")
  endif()
endforeach()
# Nothing that is Linux's alone, no function a user never calls, and no
# pointer to a part it may not hold.
foreach(pattern "prctl" "/proc" "(^|[^A-Za-z])ps([^A-Za-z]|$)" "[Ss]hell history" "Ctrl-Z"
        "SIG[A-Z]+" "O_TMPFILE" "umask" "wmain" "_wopen" "ReplaceFileW" "MoveFileExW"
        "GetCommandLine" "[Ss]ee above" "[Ss]ee below" "DEVELOPING")
  if(txt MATCHES "${pattern}")
    message(FATAL_ERROR "README.txt has \"${CMAKE_MATCH_0}\", which a Windows user never needs")
  endif()
endforeach()

# The words of a text, markup left out, sorted: README.txt must hold every
# word of each README.md section it takes, as often (it may add some, such as
# table headers repeated per row).
function(sorted_words text out)
  string(REGEX REPLACE "```[a-z]*|`|[*][*]|\"|<open>|<close>(\\([^)]*\\))?" "" text "${text}")
  string(REGEX REPLACE "[;|\r\n\t ]+|:( |$)" " " text "${text}")
  # rules, heading marks and bullets; twice, as neighbours share a space
  string(REGEX REPLACE "(^| )[-=#]+( |$)" " " text "${text}")
  string(REGEX REPLACE "(^| )[-=#]+( |$)" " " text "${text}")
  string(STRIP "${text}" text)
  string(REGEX REPLACE " +" ";" words "${text}")
  list(SORT words)
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

file(READ ${README_MD} md)
markdown_lines("${md}" md_lines)
markdown_lines("${txt}" txt_lines)
foreach(heading "Using Xaltep on Windows" "Exit statuses" "File format" "Strength of the cipher")
  markdown_section("${md_lines}" "## ${heading}" md_section)
  # In README.txt a section runs from its heading to the next one underlined
  # with "=", its subsections included.
  list(FIND txt_lines "${heading}" first)
  if(first EQUAL -1)
    message(FATAL_ERROR "README.txt has no section ${heading}")
  endif()
  list(SUBLIST txt_lines ${first} -1 rest)
  set(txt_section "")
  set(previous "")
  foreach(line IN LISTS rest)
    if(line MATCHES "^=+$" AND txt_section AND NOT previous STREQUAL "${heading}")
      list(POP_BACK txt_section)
      break()
    endif()
    list(APPEND txt_section "${line}")
    set(previous "${line}")
  endforeach()

  sorted_words("${md_section}" wanted)
  sorted_words("${txt_section}" found)
  # Walk the two sorted lists side by side.
  list(LENGTH found found_count)
  set(i 0)
  foreach(word IN LISTS wanted)
    set(match FALSE)
    while(i LESS found_count)
      list(GET found ${i} candidate)
      math(EXPR i "${i} + 1")
      if(candidate STREQUAL word)
        set(match TRUE)
        break()
      endif()
    endwhile()
    if(NOT match)
      markdown_restore("${word}" word)
      message(FATAL_ERROR "README.txt's section ${heading} lacks \"${word}\" of README.md")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK})
