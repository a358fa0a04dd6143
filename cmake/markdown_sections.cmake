# Reading README.md by sections, for the script that makes README.txt and for
# the test that checks it.
#
# CMake lists split at ";" and keep "[...]" together, so the text is first
# made safe: semicolons and brackets become placeholders that
# markdown_restore() turns back.
function(markdown_lines text out)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(markdown_restore text out)
  string(REPLACE "<semicolon>" ";" text "${text}")
  string(REPLACE "<open>" "[" text "${text}")
  string(REPLACE "<close>" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Whether line is a code fence (```), in `fence_var`; `fenced_var` tells
# whether the lines after it are code, and is turned over by each fence.
function(markdown_fence line fenced_var fence_var)
  set(fenced ${${fenced_var}})
  set(fence FALSE)
  if(line MATCHES "^```")
    set(fence TRUE)
    if(fenced)
      set(fenced FALSE)
    else()
      set(fenced TRUE)
    endif()
  endif()
  set(${fenced_var} ${fenced} PARENT_SCOPE)
  set(${fence_var} ${fence} PARENT_SCOPE)
endfunction()

# The lines of the section headed `heading` (e.g. "## Security notes"), the
# heading included, up to the next heading of its level or above; lines in
# code blocks are never taken for headings. Fails when there is no such
# section, so that a renamed heading stops the build instead of leaving a
# part out.
function(markdown_section lines heading out)
  string(REGEX MATCH "^#+" level "${heading}")
  string(LENGTH "${level}" level)
  set(section "")
  set(inside FALSE)
  set(fenced FALSE)
  foreach(line IN LISTS lines)
    markdown_fence("${line}" fenced fence)
    if(NOT fence AND NOT fenced AND line MATCHES "^(#+) ")
      string(LENGTH "${CMAKE_MATCH_1}" found)
      if(inside AND found LESS_EQUAL level)
        break()
      endif()
      if(line STREQUAL heading)
        set(inside TRUE)
      endif()
    endif()
    if(inside)
      list(APPEND section "${line}")
    endif()
  endforeach()
  if(NOT inside)
    message(FATAL_ERROR "README.md has no section \"${heading}\"")
  endif()
  set(${out} "${section}" PARENT_SCOPE)
endfunction()
