# The targets of the Qt image format plugin for MAG files, for the Qt major version
# KORUMI_QT_MAJOR (6 or 5): plugins/qt/ builds them for Qt 6 and plugins/qt5/ for Qt 5,
# from the same sources. The handler is a static library of its own, which the plugin, its
# tests and the fuzz target share. The plugin links libkorumi.so (installed, it finds it as
# cmake/install_layout.cmake says) and holds the text module; it exports only Qt's plugin
# entry points (the symbols of the static libraries it holds stay hidden).
#
# Qt 6's targets are korumi_qt_mag and korumi_qt_mag_plugin, Qt 5's korumi_qt5_mag and
# korumi_qt5_mag_plugin; both plugins are libkorumi_mag.so, each in imageformats/ below its
# own build directory (KORUMI_QT_PLUGIN_BUILD_DIR, KORUMI_QT5_PLUGIN_BUILD_DIR) and
# installed into lib/qt6/plugins/imageformats or lib/qt5/plugins/imageformats below the
# prefix, where the Qt of the same version looks (on Debian under /usr:
# /usr/lib/x86_64-linux-gnu/qtN/plugins).
set(qt Qt${KORUMI_QT_MAJOR})
if(KORUMI_QT_MAJOR EQUAL 6)
  set(name korumi_qt)
else()
  set(name korumi_qt${KORUMI_QT_MAJOR})
endif()
find_package(${qt} REQUIRED COMPONENTS Gui)
set(sources ${CMAKE_CURRENT_LIST_DIR})

add_library(${name}_mag STATIC
  ${sources}/device_bytes.cpp
  ${sources}/header_keys.cpp
  ${sources}/image_picture.cpp
  ${sources}/mag_handler.cpp
)
target_include_directories(${name}_mag PUBLIC ${sources})
target_link_libraries(${name}_mag PUBLIC ${qt}::Gui korumi_programs
                                  PRIVATE korumi_text korumi_picture)
korumi_strict_warnings(${name}_mag)

# In the build tree the plugin stands in imageformats/ below this directory, as Qt lays
# plugins out, so that a program pointed at this directory (QT_PLUGIN_PATH or
# QCoreApplication::addLibraryPath) loads it.
string(TOUPPER ${name} upper)
set(${upper}_PLUGIN_BUILD_DIR ${CMAKE_CURRENT_BINARY_DIR} PARENT_SCOPE)
add_library(${name}_mag_plugin MODULE ${sources}/mag_plugin.cpp ${sources}/mag_plugin.hpp)
set_target_properties(${name}_mag_plugin PROPERTIES
  AUTOMOC ON
  OUTPUT_NAME korumi_mag
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/imageformats)
target_link_libraries(${name}_mag_plugin PRIVATE ${name}_mag)
target_link_options(${name}_mag_plugin PRIVATE "LINKER:--no-undefined"
  "LINKER:--version-script=${sources}/exports.map")
set_property(TARGET ${name}_mag_plugin APPEND PROPERTY LINK_DEPENDS ${sources}/exports.map)
korumi_strict_warnings(${name}_mag_plugin)

if(PROJECT_NAME STREQUAL "korumi")
  set(destination ${CMAKE_INSTALL_LIBDIR}/qt${KORUMI_QT_MAJOR}/plugins/imageformats)
  korumi_install_rpath(${name}_mag_plugin ${destination})
  install(TARGETS ${name}_mag_plugin LIBRARY DESTINATION ${destination} COMPONENT runtime)
endif()
