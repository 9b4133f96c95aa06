# The installed layout: the GNU directories under the prefix, and where the desktop
# converter finds the installed library relative to itself. Both relative directories are
# fixed when the build is configured, so the path holds for any prefix given to
# `cmake --install --prefix`.
include(GNUInstallDirs)

file(RELATIVE_PATH KORUMI_BINDIR_TO_LIBDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
if(KORUMI_BINDIR_TO_LIBDIR STREQUAL "")
  set(KORUMI_BINDIR_TO_LIBDIR .)
endif()
