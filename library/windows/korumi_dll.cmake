# korumi.dll: the C exports under their undecorated names and fixed ordinals, and an import
# library for programs that link it instead of loading it.
#
# On 32-bit Windows CNV_TOMAG, CNV_TOBMP and WEP are __stdcall (KORUMI_CALL in korumi.h),
# whose symbols carry the bytes of their arguments (CNV_TOMAG@16). The .def the DLL is
# linked with exports each under the plain name alone ("CNV_TOMAG = CNV_TOMAG@16 @1"), as a
# program that asks GetProcAddress for "CNV_TOMAG" expects; the import library is made from
# the decorated names with dlltool -k, so that a program compiled against korumi.h links
# CNV_TOMAG@16 and imports "CNV_TOMAG". The functions of the memory face use the C
# convention and need no alias. On 64-bit Windows there is one convention and no decoration.
set(korumi_stdcall_exports "CNV_TOMAG 16 1" "CNV_TOBMP 8 2" "WEP 4 3")
set(korumi_c_exports korumi_last_error korumi_decode_mag korumi_encode_mag
    korumi_encode_mag_threads korumi_read_bmp
    korumi_write_bmp korumi_picture_free korumi_free korumi_error_text korumi_version)

set(link_def "LIBRARY korumi.dll\nEXPORTS\n")
set(import_def "${link_def}")
foreach(entry ${korumi_stdcall_exports})
  separate_arguments(entry)
  list(GET entry 0 name)
  list(GET entry 1 bytes)
  list(GET entry 2 ordinal)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    string(APPEND link_def "    ${name} = ${name}@${bytes} @${ordinal}\n")
    string(APPEND import_def "    ${name}@${bytes} @${ordinal}\n")
  else()
    string(APPEND link_def "    ${name} @${ordinal}\n")
    string(APPEND import_def "    ${name} @${ordinal}\n")
  endif()
endforeach()
set(ordinal 4)
foreach(name ${korumi_c_exports})
  string(APPEND link_def "    ${name} @${ordinal}\n")
  string(APPEND import_def "    ${name} @${ordinal}\n")
  math(EXPR ordinal "${ordinal} + 1")
endforeach()
set(KORUMI_LINK_DEF ${CMAKE_CURRENT_BINARY_DIR}/korumi.def)
set(KORUMI_IMPORT_DEF ${CMAKE_CURRENT_BINARY_DIR}/korumi_import.def)
file(CONFIGURE OUTPUT ${KORUMI_LINK_DEF} CONTENT "${link_def}" @ONLY)
file(CONFIGURE OUTPUT ${KORUMI_IMPORT_DEF} CONTENT "${import_def}" @ONLY)

target_sources(korumi PRIVATE ${KORUMI_LINK_DEF})
# korumi.dll, not libkorumi.dll; the import library that the linker would write from the
# aliases is not the one to give away (korumi.lib below is).
set_target_properties(korumi PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".link.a")

find_program(KORUMI_DLLTOOL NAMES ${CMAKE_DLLTOOL} dlltool REQUIRED)
add_custom_command(TARGET korumi POST_BUILD
  COMMAND ${KORUMI_DLLTOOL} -k -d ${KORUMI_IMPORT_DEF} -D korumi.dll
          -l $<TARGET_FILE_DIR:korumi>/korumi.lib
  COMMENT "Writing the import library korumi.lib"
  VERBATIM)
