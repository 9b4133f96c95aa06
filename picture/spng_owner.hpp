// An owner of a libspng context: destroyed on every path.
#pragma once

#include <spng.h>

#include <memory>

namespace korumi::picture {

struct SpngDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngDeleter>;

}  // namespace korumi::picture
