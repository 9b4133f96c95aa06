// A libimagequant built without OpenMP (scripts/windows builds it so for korumi.exe) works
// on the calling thread alone: there is nothing to bound.
#include "openmp_threads.hpp"

namespace korumi::picture {

void limit_openmp_threads(unsigned /*threads*/) {}

}  // namespace korumi::picture
