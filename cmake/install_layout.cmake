# The installed layout: the GNU directories under the prefix, and where the desktop
# converter finds the installed library relative to itself. Both relative directories are
# fixed when the build is configured, so the path holds for any prefix given to
# `cmake --install --prefix`.
include(GNUInstallDirs)

file(RELATIVE_PATH KORUMI_BINDIR_TO_LIBDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
if(KORUMI_BINDIR_TO_LIBDIR STREQUAL "")
  set(KORUMI_BINDIR_TO_LIBDIR .)
endif()

# How installed programs and modules find libkorumi.so.0: through the system's loader when
# the library directory is one it searches anyway (a packager's /usr), otherwise through a
# run path relative to their own place ($ORIGIN), so that an installation under any prefix
# works. CMAKE_SKIP_INSTALL_RPATH leaves every run path out.
set(KORUMI_LIBDIR_IMPLICIT OFF)
foreach(dir IN LISTS CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES CMAKE_C_IMPLICIT_LINK_DIRECTORIES
            CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  get_filename_component(dir "${dir}" REALPATH)
  get_filename_component(libdir "${CMAKE_INSTALL_FULL_LIBDIR}" REALPATH)
  if(dir STREQUAL libdir)
    set(KORUMI_LIBDIR_IMPLICIT ON)
  endif()
endforeach()

# korumi_install_rpath(TARGET DIR): TARGET is installed into DIR (below the prefix, or
# absolute) and links libkorumi.so.
function(korumi_install_rpath target dir)
  if(KORUMI_LIBDIR_IMPLICIT OR CMAKE_SKIP_INSTALL_RPATH OR WIN32)
    return()
  endif()
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  file(RELATIVE_PATH to_libdir "${dir}" "${CMAKE_INSTALL_FULL_LIBDIR}")
  string(REGEX REPLACE "/$" "" to_libdir "${to_libdir}")
  if(to_libdir STREQUAL "")
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  else()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libdir}")
  endif()
endfunction()
