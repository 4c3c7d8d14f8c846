// GET requests for engine downloads: https only, redirects followed only to https addresses and
// at most until 10 requests were made for one call, the final status 200.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/http_client.h"

namespace vantel::rpc {

// Streams the body of `url` into on_chunk once the chain of redirects ends in a 200 answer.
// Failures: "refusing %s: engines are only downloaded over https", "engine download redirected
// away from https", "too many redirects", "%s answered %s" (host, status), the client's own
// errors and on_chunk's failure. `client` must not follow redirects itself.
[[nodiscard]] Status HttpsGet(const Context& ctx, const HttpClient& client, std::string_view url,
                              const std::function<Status(std::string_view)>& on_chunk);

// The host of an address ("" when it has none).
[[nodiscard]] std::string HostOf(std::string_view url);
// `location` resolved against `base` (absolute, scheme-relative, absolute-path or relative).
[[nodiscard]] std::string ResolveLocation(std::string_view base, std::string_view location);

}  // namespace vantel::rpc
