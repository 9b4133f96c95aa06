# The product code (library, tool, desktop converter) is held to stricter warnings than
# the tests and benchmarks, which convert freely between sizes and counts.
function(korumi_strict_warnings)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -Wshadow -Wconversion -Wsign-conversion)
  endforeach()
endfunction()
