# korumi.dll: every C function of korumi.h under its undecorated name and a fixed ordinal,
# and an import library for programs that link it instead of loading it.
#
# The two .def files are made from korumi.h when it changes (def_from_header.cmake tells
# how): korumi.def, which the DLL is linked with, exports each function under its plain
# name, CNV_TOMAG, CNV_TOBMP and WEP at the ordinals 1 to 3; korumi_import.def names the
# symbols a program compiled against korumi.h links. On 32-bit Windows CNV_TOMAG, CNV_TOBMP
# and WEP are __stdcall (KORUMI_CALL in korumi.h), whose symbols carry the bytes of their
# arguments (CNV_TOMAG@16): korumi.def aliases the plain name to that symbol, and the
# import library is made from the decorated names with dlltool -k, so that a program links
# CNV_TOMAG@16 and imports "CNV_TOMAG". The other functions use the C convention and need
# no alias. On 64-bit Windows there is one convention and no decoration.
set(KORUMI_HEADER ${CMAKE_CURRENT_SOURCE_DIR}/include/korumi.h)
set(KORUMI_LINK_DEF ${CMAKE_CURRENT_BINARY_DIR}/korumi.def)
set(KORUMI_IMPORT_DEF ${CMAKE_CURRENT_BINARY_DIR}/korumi_import.def)
set(def_script ${CMAKE_CURRENT_SOURCE_DIR}/windows/def_from_header.cmake)
add_custom_command(
  OUTPUT ${KORUMI_LINK_DEF} ${KORUMI_IMPORT_DEF}
  COMMAND ${CMAKE_COMMAND} -DHEADER=${KORUMI_HEADER} -DLINK_DEF=${KORUMI_LINK_DEF}
          -DIMPORT_DEF=${KORUMI_IMPORT_DEF} -DPOINTER_SIZE=${CMAKE_SIZEOF_VOID_P} -P ${def_script}
  DEPENDS ${KORUMI_HEADER} ${def_script}
  COMMENT "Making korumi.def from korumi.h"
  VERBATIM)
add_custom_target(korumi_def DEPENDS ${KORUMI_LINK_DEF} ${KORUMI_IMPORT_DEF})
add_dependencies(korumi korumi_def)

target_sources(korumi PRIVATE ${KORUMI_LINK_DEF})
set_property(TARGET korumi APPEND PROPERTY LINK_DEPENDS ${KORUMI_LINK_DEF})
# korumi.dll, not libkorumi.dll; the import library that the linker would write from the
# aliases is not the one to give away (korumi.lib below is).
set_target_properties(korumi PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".link.a")

find_program(KORUMI_DLLTOOL NAMES ${CMAKE_DLLTOOL} dlltool REQUIRED)
add_custom_command(TARGET korumi POST_BUILD
  COMMAND ${KORUMI_DLLTOOL} -k -d ${KORUMI_IMPORT_DEF} -D korumi.dll
          -l $<TARGET_FILE_DIR:korumi>/korumi.lib
  COMMENT "Writing the import library korumi.lib"
  VERBATIM)
