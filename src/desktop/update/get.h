// GET requests for everything the program downloads from its publisher (update manifest and
// archive, engines manifest and archive): https only, redirects followed here and only to https
// addresses, at most 10 requests for one call, and the final status 200.
//
// The texts name what is downloaded through a `noun`, so that update and engine downloads share
// one function and differ only in their words.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/http_client.h"

namespace vantel::desktop::update {

// The words of one kind of download.
struct noun {
  std::string_view thing;     // "update": "refusing %s: updates are only downloaded over https"
  std::string_view manifest;  // "manifest": "... larger than the signed manifest says"
};
inline constexpr noun kUpdateNoun{"update", "manifest"};
inline constexpr noun kEngineNoun{"engine", "engines manifest"};

// A failure while the body of the 200 answer was being read (the cause is kept for Is).
inline constexpr ErrorKind kBodyFailed{"reading the answer failed"};

// The update HTTP client, one per process: the system's trusted CAs, 600 s for each request
// with its whole body, redirects left to `get`, bodies up to the largest archive and one byte.
[[nodiscard]] const HttpClient& updateClient();

// Streams the body of `url` into on_chunk once the chain of redirects ends in a 200 answer.
// Failures: "refusing %s: <thing>s are only downloaded over https" (the address), "<thing>
// download redirected away from https", "too many redirects", "%s answered %s" (host:port of
// the address, the status with its reason phrase), the client's own errors and on_chunk's
// failure. A failure once the body began carries kBodyFailed (on_chunk's own failures too, which
// stay reachable through Is). `client` must not follow redirects itself.
[[nodiscard]] Status get(const Context& ctx, const HttpClient& client, std::string_view url,
                         const noun& what, const std::function<Status(std::string_view)>& on_chunk);

// The host and port of an address as written ("" when it has none), without any user part.
[[nodiscard]] std::string HostOf(std::string_view url);
// `location` resolved against `base` (absolute, scheme-relative, absolute-path or relative).
[[nodiscard]] std::string ResolveLocation(std::string_view base, std::string_view location);

}  // namespace vantel::desktop::update
