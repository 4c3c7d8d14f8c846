// The check every HTTP request passes before anything is sent, for callers that word its
// failure themselves.
#pragma once

#include "base/error.h"
#include "base/http_client.h"

namespace vantel {

// Whether a request can be sent: a method of upper-case letters and "-", and no header whose
// name is empty or holds a colon, or whose name or value holds a line break or NUL byte (which
// would let a caller's data forge headers or a second request). HttpClient checks it first.
[[nodiscard]] Status CheckHttpRequest(const HttpRequest& req);

}  // namespace vantel
