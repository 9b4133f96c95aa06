# KORUMI_PYTHON_INSTALL_DIR: where the Python package goes below the prefix, the platform
# site directory that the interpreter searches for that prefix. Debian's interpreter keeps
# the system's packages in lib/python3/dist-packages (for the prefix /usr) and searches
# lib/python3.X/dist-packages below /usr/local; other interpreters use their own scheme's
# lib/python3.X/site-packages.
if(NOT DEFINED KORUMI_PYTHON_INSTALL_DIR)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -c [=[
import os.path, sys, sysconfig
prefix = sys.argv[1]
schemes = sysconfig.get_scheme_names()
if "deb_system" in schemes and os.path.normpath(prefix) == "/usr":
    path, base = sysconfig.get_path("platlib", "deb_system", {"platbase": "/usr"}), "/usr"
elif "posix_local" in schemes:
    # posix_local puts "local" below the base it is given: the /usr/local of Debian's site.
    path, base = sysconfig.get_path("platlib", "posix_local", {"platbase": "/usr"}), "/usr/local"
else:
    path, base = sysconfig.get_path("platlib", "posix_prefix", {"platbase": prefix}), prefix
print(os.path.relpath(path, base), end="")
]=] ${CMAKE_INSTALL_PREFIX}
    OUTPUT_VARIABLE korumi_python_site RESULT_VARIABLE korumi_python_site_result)
  if(NOT korumi_python_site_result EQUAL 0 OR korumi_python_site STREQUAL "")
    message(FATAL_ERROR "${Python3_EXECUTABLE} does not say where its packages go below "
                        "${CMAKE_INSTALL_PREFIX}: set KORUMI_PYTHON_INSTALL_DIR")
  endif()
  set(KORUMI_PYTHON_INSTALL_DIR ${korumi_python_site} CACHE STRING
      "Where the Python package korumi is installed (below the prefix)")
endif()
