// KORUMI_API marks the C++ API that libkorumi.so exports (under the version KORUMI_0);
// everything else of the library is hidden. Windows builds link the C++ API statically
// (korumi.dll exports the C functions of korumi.h alone), so there it is empty.
#pragma once

#if defined(_WIN32)
#define KORUMI_API
#else
#define KORUMI_API [[gnu::visibility("default")]]
#endif
