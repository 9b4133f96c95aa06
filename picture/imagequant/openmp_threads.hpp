// The OpenMP threads that libimagequant may use for the calls of the calling thread.
#pragma once

namespace korumi::picture {

// At most `threads` (at least 1). Nothing where the library was built without OpenMP.
void limit_openmp_threads(unsigned threads);

}  // namespace korumi::picture
