// KORUMI_PRIVATE marks what libkorumi.so exports for the project's own programs (the tool,
// the picture layer, the Qt plugin, the desktop converter) beyond the public API, under the
// version KORUMI_PRIVATE_0. No installed header declares it: it changes with the programs
// of the same version. Empty where the programs link the library statically (Windows).
#pragma once

#if defined(_WIN32)
#define KORUMI_PRIVATE
#else
#define KORUMI_PRIVATE [[gnu::visibility("default")]]
#endif
