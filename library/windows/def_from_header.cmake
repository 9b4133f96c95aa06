# Writes the two .def files of korumi.dll from korumi.h, so that every function the header
# declares is exported and a function added to it follows by itself:
#
#   cmake -DHEADER=korumi.h -DLINK_DEF=korumi.def -DIMPORT_DEF=korumi_import.def
#         -DPOINTER_SIZE=4|8 -P def_from_header.cmake
#
# A function is a declaration that begins with KORUMI_EXPORT. CNV_TOMAG, CNV_TOBMP and WEP
# keep the ordinals 1, 2 and 3; the others follow in the order the header declares them
# (so a new function is declared after the last one, and no ordinal moves).
#
# On 32-bit Windows a KORUMI_CALL (__stdcall) function's symbol carries the bytes of its
# arguments (CNV_TOMAG@16). LINK_DEF exports it under the plain name alone
# ("CNV_TOMAG = CNV_TOMAG@16 @1"), as a program that asks GetProcAddress for "CNV_TOMAG"
# expects; IMPORT_DEF names the decorated symbol, from which dlltool -k makes an import
# library that links CNV_TOMAG@16 and imports "CNV_TOMAG". The bytes are counted from the
# parameters: each one a pointer or an integer of at most 32 bits takes 4; any other kind
# stops the build, since its size is not known here.
cmake_minimum_required(VERSION 3.25)

foreach(variable HEADER LINK_DEF IMPORT_DEF POINTER_SIZE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "def_from_header.cmake: ${variable} is not set")
  endif()
endforeach()

set(fixed_ordinals CNV_TOMAG 1 CNV_TOBMP 2 WEP 3)
set(next_ordinal 4)

file(READ "${HEADER}" text)
# Comments out; ";" is CMake's list separator, so declarations are split at a mark of
# their own (the byte 0x01, which no header holds).
string(ASCII 1 mark)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
string(REGEX REPLACE "//[^\n]*" " " text "${text}")
# Preprocessor lines out, with their continuations (the macros that define KORUMI_EXPORT).
string(REGEX REPLACE "\\\\\n" " " text "${text}")
string(REGEX REPLACE "(^|\n)[ \t]*#[^\n]*" "\\1" text "${text}")
string(REPLACE ";" "${mark}" text "${text}")
string(REGEX MATCHALL "KORUMI_EXPORT[^${mark}]*" declarations "${text}")

# Parameters that take one 4-byte slot on the 32-bit stack.
set(four_byte_types char signed unsigned short int long int8_t uint8_t int16_t uint16_t int32_t
    uint32_t size_t const)

set(link_def "LIBRARY korumi.dll\nEXPORTS\n")
set(import_def "${link_def}")
set(seen "")
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE "[ \t\r\n]+" " " declaration "${declaration}")
  # Not a function (a variable would need DATA): refused rather than exported wrongly.
  if(NOT declaration MATCHES "^KORUMI_EXPORT ([^(]*[ *])([A-Za-z_][A-Za-z0-9_]*) ?\\((.*)\\) ?$")
    message(FATAL_ERROR "korumi.h: not a function declaration: ${declaration}")
  endif()
  set(before "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  set(parameters "${CMAKE_MATCH_3}")
  if(name IN_LIST seen)
    message(FATAL_ERROR "korumi.h declares ${name} twice")
  endif()
  list(APPEND seen "${name}")

  list(FIND fixed_ordinals "${name}" at)
  if(at GREATER_EQUAL 0)
    math(EXPR at "${at} + 1")
    list(GET fixed_ordinals ${at} ordinal)
  else()
    set(ordinal ${next_ordinal})
    math(EXPR next_ordinal "${next_ordinal} + 1")
  endif()

  set(symbol "${name}")
  if(before MATCHES "KORUMI_CALL" AND POINTER_SIZE EQUAL 4)
    set(bytes 0)
    string(STRIP "${parameters}" parameters)
    if(NOT parameters STREQUAL "void" AND NOT parameters STREQUAL "")
      string(REPLACE "," "${mark}" parameters "${parameters}")
      string(REPLACE "${mark}" ";" parameters "${parameters}")
      foreach(parameter IN LISTS parameters)
        if(parameter MATCHES "\\(")
          message(FATAL_ERROR "korumi.h: ${name}: a function pointer parameter is not counted "
                              "by def_from_header.cmake")
        elseif(NOT parameter MATCHES "\\*")
          string(REGEX REPLACE "[A-Za-z_][A-Za-z0-9_]* *$" "" type "${parameter}")
          string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" words "${type}")
          foreach(word IN LISTS words)
            if(NOT word IN_LIST four_byte_types)
              message(FATAL_ERROR "korumi.h: ${name}: the stack size of \"${parameter}\" "
                                  "is not known to def_from_header.cmake")
            endif()
          endforeach()
        endif()
        math(EXPR bytes "${bytes} + 4")
      endforeach()
    endif()
    set(symbol "${name}@${bytes}")
  endif()

  if(symbol STREQUAL name)
    list(APPEND link_lines "${ordinal}|    ${name} @${ordinal}\n")
  else()
    list(APPEND link_lines "${ordinal}|    ${name} = ${symbol} @${ordinal}\n")
  endif()
  list(APPEND import_lines "${ordinal}|    ${symbol} @${ordinal}\n")
endforeach()

foreach(fixed CNV_TOMAG CNV_TOBMP WEP)
  if(NOT fixed IN_LIST seen)
    message(FATAL_ERROR "korumi.h does not declare ${fixed}")
  endif()
endforeach()

# In the order of the ordinals, which the .def files then read as a table.
list(SORT link_lines COMPARE NATURAL)
list(SORT import_lines COMPARE NATURAL)
foreach(line IN LISTS link_lines)
  string(REGEX REPLACE "^[0-9]+\\|" "" line "${line}")
  string(APPEND link_def "${line}")
endforeach()
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "^[0-9]+\\|" "" line "${line}")
  string(APPEND import_def "${line}")
endforeach()
file(WRITE "${LINK_DEF}" "${link_def}")
file(WRITE "${IMPORT_DEF}" "${import_def}")
