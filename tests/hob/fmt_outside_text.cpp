// Compiled by the test "hob_fmt_rejects_outside_format", which expects the compiler to refuse it:
// text from outside must never be passed as a format.
#include "hob/core/hob.h"

char* FormatOutsideText(hob_ctx* ctx, const char* outside) { return hob_fmt(ctx, outside); }
