# What `cmake --install build --prefix P` puts where (directories from install_layout.cmake).
#
#   component    files
#   runtime      lib/libkorumi.so.0 (the codec every program below links), bin/korumi and
#                its manual page,
#                bin/wkaprone with its manual page, desktop entry, metainfo, icons and
#                English catalogue (share/wkaprone/translations), the
#                MIME type of MAG files and the thumbnailer entry,
#                lib/qt6/plugins/imageformats/libkorumi_mag.so (plugins/qt/), the
#                gdk-pixbuf loader (its rule is in plugins/gdk-pixbuf)
#   python       the package korumi (the extension _korumi, korumi.pillow) in the
#                interpreter's site directory below the prefix (python/CMakeLists.txt)
#   development  include/korumi.h, include/korumi/*.hpp (the public C++ API), lib/libkorumi.so,
#                korumi.pc, korumi-cxx.pc, the CMake package "korumi"
include(CMakePackageConfigHelpers)

set(KORUMI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/korumi)
set(KORUMI_STAGE_DIR ${CMAKE_BINARY_DIR}/install_stage)

# The library, and korumi_cxx for users of its C++ API: the same libkorumi.so, with the
# C++17 that the API headers need (the library itself is built as C++20).
add_library(korumi_cxx INTERFACE)
target_link_libraries(korumi_cxx INTERFACE korumi)
target_compile_features(korumi_cxx INTERFACE cxx_std_17)
install(TARGETS korumi korumi_cxx EXPORT korumiTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The public headers only: library/private/ stays in the source tree.
install(FILES library/include/korumi.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)
install(DIRECTORY library/include/korumi DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development FILES_MATCHING PATTERN "*.hpp")

install(EXPORT korumiTargets NAMESPACE korumi:: DESTINATION ${KORUMI_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(cmake/korumiConfig.cmake.in
  ${KORUMI_STAGE_DIR}/korumiConfig.cmake INSTALL_DESTINATION ${KORUMI_CMAKE_DIR})
# Before 1.0 a minor version may change the C++ API: only the same minor version matches.
write_basic_package_version_file(${KORUMI_STAGE_DIR}/korumiConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${KORUMI_STAGE_DIR}/korumiConfig.cmake ${KORUMI_STAGE_DIR}/korumiConfigVersion.cmake
  DESTINATION ${KORUMI_CMAKE_DIR} COMPONENT development)

# The pkg-config files name the prefix that is given when installing, not the configured
# one: the templates are filled at configure time except for @CMAKE_INSTALL_PREFIX@, which
# the install step fills.
set(KORUMI_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(KORUMI_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(KORUMI_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# Each install fills them in a directory of its own, so that installs from one build tree
# into several prefixes at once (the tests do) never copy another's file.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(korumi_pc_destination "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
else()
  set(korumi_pc_destination "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()
foreach(pc korumi korumi-cxx)
  configure_file(cmake/${pc}.pc.in ${KORUMI_STAGE_DIR}/${pc}.pc.in @ONLY)
  install(CODE "
    string(RANDOM LENGTH 12 korumi_pc_run)
    set(korumi_pc_dir \"${KORUMI_STAGE_DIR}/pc-\${korumi_pc_run}\")
    configure_file(\"${KORUMI_STAGE_DIR}/${pc}.pc.in\" \"\${korumi_pc_dir}/${pc}.pc\" @ONLY)
    file(INSTALL DESTINATION \"${korumi_pc_destination}\" TYPE FILE
      FILES \"\${korumi_pc_dir}/${pc}.pc\")
    file(REMOVE_RECURSE \"\${korumi_pc_dir}\")"
    COMPONENT development)
endforeach()

# The command-line tool and its manual page.
korumi_install_rpath(korumi_cli ${CMAKE_INSTALL_BINDIR})
install(TARGETS korumi_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES cli/korumi.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
# The README links into docs/, so the pages go with it.
install(FILES LICENSE README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT runtime)
file(GLOB korumi_doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${korumi_doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT runtime)
# The screenshots the pages show.
file(GLOB korumi_doc_images CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/images/*.png)
install(FILES ${korumi_doc_images} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/images
  COMPONENT runtime)

# File managers recognise MAG files by this type whether or not the desktop converter is
# built.
install(FILES packaging/korumi-mag.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  COMPONENT runtime)
# File managers show MAG files by the thumbnails of `korumi thumbnail`, which writes PNG
# files: a tool made without them has no thumbnailer entry.
if(KORUMI_WITH_PNG)
  install(FILES packaging/korumi-thumbnailer.thumbnailer
    DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers COMPONENT runtime)
endif()

# The desktop converter, its menu entry and its icon.
if(TARGET wkaprone)
  korumi_install_rpath(wkaprone ${CMAKE_INSTALL_BINDIR})
  install(TARGETS wkaprone RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(FILES packaging/wkaprone.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT runtime)
  install(FILES packaging/wkaprone.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
  # Software centres list the program by its metainfo, whose release is the programs'
  # version.
  configure_file(packaging/org.korumi.wkaprone.metainfo.xml.in
    ${KORUMI_STAGE_DIR}/org.korumi.wkaprone.metainfo.xml @ONLY)
  install(FILES ${KORUMI_STAGE_DIR}/org.korumi.wkaprone.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT runtime)
  install(FILES packaging/wkaprone.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT runtime)
  install(FILES packaging/wkaprone-48.png RENAME wkaprone.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps COMPONENT runtime)
  # The English texts, found by the program from its own directory.
  get_property(wkaprone_catalogues GLOBAL PROPERTY WKAPRONE_CATALOGUES)
  install(FILES ${wkaprone_catalogues}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/wkaprone/translations COMPONENT runtime)
endif()
