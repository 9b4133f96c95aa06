// libimagequant spreads its work over OpenMP threads when it was built with OpenMP, as
// Debian builds it. The OpenMP runtime keeps the thread count per calling thread, so
// setting it here bounds this worker's calls only. Looked up in the running process: the
// runtime is the one the library brought, and a build without OpenMP has none to bound.
#include <dlfcn.h>

#include "openmp_threads.hpp"

namespace korumi::picture {

void limit_openmp_threads(unsigned threads) {
    using SetThreads = void (*)(int);
    static const auto set_threads =
        reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set_threads) set_threads(static_cast<int>(threads < 1 ? 1 : threads));
}

}  // namespace korumi::picture
