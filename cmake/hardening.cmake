# Hardened as distributions build their packages: position-independent executables, the
# stack protector, fortified calls where the code is optimised, read-only relocations bound
# at start-up. Each family of flags is added only where the flags the build was configured
# with do not name it already: a distribution passes its own (dpkg-buildflags gives
# -D_FORTIFY_SOURCE=3 in CPPFLAGS, which debhelper appends to CFLAGS and CXXFLAGS, and
# -z relro without -z now unless asked), and its choice, for or against, is the one in
# force. The flags looked at are CMAKE_<LANG>_FLAGS (from CFLAGS and CXXFLAGS) and
# CMAKE_<LANG>_FLAGS_<CONFIG>, for compiling; CMAKE_<KIND>_LINKER_FLAGS (from LDFLAGS) and
# their _<CONFIG> forms, for linking. Cross builds take what their own toolchains give.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

include(CheckPIESupported)
check_pie_supported()

# Every configuration whose own flags may be in use.
set(korumi_hardening_configs Debug Release RelWithDebInfo MinSizeRel ${CMAKE_CONFIGURATION_TYPES})
if(CMAKE_BUILD_TYPE)
  list(APPEND korumi_hardening_configs ${CMAKE_BUILD_TYPE})
endif()
list(REMOVE_DUPLICATES korumi_hardening_configs)

# The configurations of `configs` whose flags `<prefix>_<CONFIG>` match `regex`, into `out`;
# `out` is "all" when `<prefix>` itself matches.
function(korumi_configs_naming out prefix regex)
  if(" ${${prefix}} " MATCHES "${regex}")
    set(${out} all PARENT_SCOPE)
    return()
  endif()
  set(named "")
  foreach(config ${korumi_hardening_configs})
    string(TOUPPER "${config}" upper)
    if(" ${${prefix}_${upper}} " MATCHES "${regex}")
      list(APPEND named ${config})
    endif()
  endforeach()
  set(${out} "${named}" PARENT_SCOPE)
endfunction()

# `condition` and then the configurations where a family is to be added: those of
# `only_configs` (all when empty) that `named` (from korumi_configs_naming) leaves.
function(korumi_hardening_condition out named only_configs)
  if(named STREQUAL "all")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  if(only_configs)
    set(remaining ${only_configs})
    if(named)
      list(REMOVE_ITEM remaining ${named})
    endif()
    if(NOT remaining)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    list(JOIN remaining "," remaining)
    set(${out} "$<CONFIG:${remaining}>" PARENT_SCOPE)
  elseif(named)
    list(JOIN named "," named)
    set(${out} "$<NOT:$<CONFIG:${named}>>" PARENT_SCOPE)
  else()
    set(${out} "1" PARENT_SCOPE)
  endif()
endfunction()

# Compile flags `flags` (a list) for C and C++ where neither language's flags match `regex`,
# in `only_configs` (every configuration when empty).
function(korumi_harden_compile regex only_configs flags)
  foreach(lang C CXX)
    korumi_configs_naming(named CMAKE_${lang}_FLAGS "${regex}")
    korumi_hardening_condition(condition "${named}" "${only_configs}")
    if(condition)
      add_compile_options("$<$<AND:$<COMPILE_LANGUAGE:${lang}>,${condition}>:${flags}>")
    endif()
  endforeach()
endfunction()

# A link option for executables, shared libraries and modules whose linker flags do not
# match `regex`.
function(korumi_harden_link regex option)
  foreach(kind EXE SHARED MODULE)
    if(kind STREQUAL "EXE")
      set(type EXECUTABLE)
    else()
      set(type ${kind}_LIBRARY)
    endif()
    korumi_configs_naming(named CMAKE_${kind}_LINKER_FLAGS "${regex}")
    korumi_hardening_condition(condition "${named}" "")
    if(condition)
      add_link_options(
        "$<$<AND:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,${type}>,${condition}>:${option}>")
    endif()
  endforeach()
endfunction()

korumi_harden_compile("_FORTIFY_SOURCE" "Release;RelWithDebInfo;MinSizeRel"
                      "-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2")
korumi_harden_compile("[ ]-f(no-)?stack-protector" "" "-fstack-protector-strong")
# -z relro and -z norelro, -z now and -z lazy, as -z X, -zX or -Wl,-z,X.
korumi_harden_link("[ ,]-z[ ,]*(no)?relro[ ,]" "LINKER:-z,relro")
korumi_harden_link("[ ,]-z[ ,]*(now|lazy)[ ,]" "LINKER:-z,now")
