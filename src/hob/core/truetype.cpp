// stb_truetype's implementation, allocating through the context that owns each font (the
// font's userdata is its hob_ctx).
#include "hob/core/hob_internal.h"

#define STBTT_malloc(size, user) hob_mem_alloc(static_cast<hob_ctx*>(user), size)
#define STBTT_free(ptr, user) hob_mem_free(static_cast<hob_ctx*>(user), ptr)
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
