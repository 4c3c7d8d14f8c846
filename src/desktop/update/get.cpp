/*
 * Performs a download as a loop of single requests, following redirects by hand so that each new
 * address is checked for https before it is contacted. updateClient supplies a client with
 * redirects switched off, which `get` relies on. In each round the head handler decides whether
 * body chunks reach the caller; afterwards the status ends the loop or ResolveLocation yields the
 * next address.
 */
#include "desktop/update/get.h"

#include <fmt/format.h>

#include <cctype>

#include "desktop/update/manifest.h"

namespace vantel::desktop::update {
namespace {

// Counts the first request too, so nine redirects are followed and a tenth fails.
constexpr int kMaxRequests = 10;
constexpr auto kRequestTime = std::chrono::seconds(600);

bool IsHttps(std::string_view url) {
  if (url.size() < 8) return false;
  std::string scheme(url.substr(0, 8));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "https://";
}

// A colon alone is not enough: "https:" has a scheme, while "/a:b" has none because '/' may not
// occur in one, and "1a:" has none because the first character must be a letter.
bool HasScheme(std::string_view s) {
  std::size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = s[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 &&
               (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

// "404 Not Found"; the bare code where the status has no reason phrase.
std::string StatusLine(int code) {
  const std::string_view text = StatusText(code);
  if (text.empty()) return std::to_string(code);
  return fmt::format("{} {}", code, text);
}

}  // namespace

std::string HostOf(std::string_view url) {
  std::size_t start = url.find("//");
  if (start == std::string_view::npos) return "";
  std::string_view rest = url.substr(start + 2);
  // The path is cut off before '@' is searched, so an '@' inside a path is not taken for the end
  // of a user part: "u@host:8443/x@y" gives "host:8443".
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return std::string(rest);
}

const HttpClient& updateClient() {
  static const HttpClient client([] {
    HttpClientOptions o;
    o.max_response_bytes = static_cast<std::size_t>(kMaxArchiveSize) + 1;
    o.timeout = kRequestTime;
    o.follow_redirects = false;  // followed by get, to https only
    return o;
  }());
  return client;
}

std::string ResolveLocation(std::string_view base, std::string_view location) {
  if (HasScheme(location)) return std::string(location);
  const std::size_t colon = base.find(':');
  const std::string_view scheme = base.substr(0, colon);
  if (location.starts_with("//")) return fmt::format("{}:{}", scheme, location);
  // Skips "://", so `base` must be an absolute address with an authority; `get` ensures this by
  // passing addresses that IsHttps accepted.
  const std::size_t host_start = colon + 3;
  const std::size_t path_start = base.find_first_of("/?#", host_start);
  const std::string_view origin = base.substr(0, path_start);
  if (location.starts_with('/')) return fmt::format("{}{}", origin, location);
  std::string_view path = path_start == std::string_view::npos ? "/" : base.substr(path_start);
  path = path.substr(0, path.find_first_of("?#"));
  // Keeps the folder of the base path: "/a/b?q=/z" was cut to "/a/b" and becomes "/a/", so
  // location "c" gives "/a/c". Without a slash, npos + 1 wraps to 0 and the path becomes empty,
  // which the next line turns into "/".
  path = path.substr(0, path.rfind('/') + 1);
  return fmt::format("{}{}{}", origin, path.empty() ? "/" : path, location);
}

Status get(const Context& ctx, const HttpClient& client, std::string_view url, const noun& what,
           const std::function<Status(std::string_view)>& on_chunk) {
  std::string current(url);
  if (!IsHttps(current)) {
    return Fail(
        fmt::format("refusing {}: {}s are only downloaded over https", current, what.thing));
  }
  for (int made = 0;; ++made) {
    bool ok = false;
    HttpStreamHandlers handlers;
    handlers.on_head = [&](const HttpResponseHead& head) {
      // Set before the chunks arrive, so the body of a redirect or error page is dropped instead
      // of reaching on_chunk.
      ok = head.status == 200;
      return Ok();
    };
    handlers.on_chunk = [&](std::string_view chunk) { return ok ? on_chunk(chunk) : Ok(); };
    HttpRequest req;
    req.url = current;
    Result<HttpResponseHead> got = client.Stream(ctx, req, handlers);
    if (!got) {
      if (!ok) return Fail(std::move(got).error());
      // The text is copied first because the next statement moves the error away.
      std::string text = got.error().message();
      return Fail(Error::Of(kBodyFailed, std::move(text), std::move(got).error()));
    }
    const HttpResponseHead& head = *got;
    if (head.status == 200) return Ok();
    const std::string* location = head.Header("Location");
    if (head.status >= 300 && head.status < 400 && location != nullptr) {
      if (made + 1 >= kMaxRequests) return Fail("too many redirects");
      current = ResolveLocation(current, *location);
      if (!IsHttps(current)) {
        return Fail(fmt::format("{} download redirected away from https", what.thing));
      }
      continue;
    }
    // Names the host of the address first asked for, even when a redirect target gave this answer.
    return Fail(fmt::format("{} answered {}", HostOf(url), StatusLine(head.status)));
  }
}

}  // namespace vantel::desktop::update
