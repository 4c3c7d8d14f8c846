/*
 * Holds the plumbing that model providers share: taking addresses apart, deciding which may be
 * used, sending a request and judging a failed one. The address helpers build on each other, from
 * authorityOf through hostPortOf to hostOf, whose result checkModelAddress passes to loopbackHost.
 * sendModelRequest routes a response body by the caller's verdict on the head, and httpFailure
 * turns such a head into a retry decision.
 */
#include "sqlagent/providers/provider.h"

#include <arpa/inet.h>

#include <cxxabi.h>

#include <charconv>
#include <cstdlib>
#include <typeinfo>

#include "base/limited_buffer.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

// Keeps the error and returns it from each turn, so callers can hold a Provider even when building
// one failed.
class failed final : public Provider {
 public:
  explicit failed(Error why) : why_(std::move(why)) {}
  Result<std::string> Turn(const Context&, std::string_view, const std::vector<Message>&, Toolbox*,
                           const UpdateFunc&) override {
    return Fail(why_);
  }

 private:
  Error why_;
};

bool equalFold(std::string_view a, std::string_view b) { return lowerText(a) == lowerText(b); }

// Everything after the scheme up to the path, query or fragment; empty without a scheme.
std::string_view authorityOf(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

std::string_view hostPortOf(std::string_view url) {
  std::string_view rest = authorityOf(url);
  // The last "@" ends the user part, so one inside a password does not shift the host:
  // "u:p@q@host:80" gives "host:80".
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return rest;
}

std::string_view hostOf(std::string_view url) {
  const std::string_view rest = hostPortOf(url);
  // An IPv6 address contains colons itself, so the brackets delimit it: "[::1]:8080" gives "::1".
  // Without the closing bracket there is no host.
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    return close == std::string_view::npos ? std::string_view{} : rest.substr(1, close - 1);
  }
  return rest.substr(0, rest.find(':'));
}

bool loopbackHost(std::string_view host) {
  if (equalFold(host, "localhost")) return true;
  const std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

const HttpClient& modelClient() {
  static const HttpClient client([] {
    HttpClientOptions o;
    o.timeout = std::chrono::milliseconds(0);
    o.follow_redirects = false;
    o.max_response_bytes = size_t{1} << 30;  // the readers stop at their own limits
    return o;
  }());
  return client;
}

modelExchange sendModelRequest(const Context& ctx, const HttpClient& client,
                               const HttpRequest& request,
                               const std::function<bool(const HttpResponseHead&)>& accept,
                               const std::function<Status(std::string_view)>& read) {
  modelExchange out;
  bool accepted = false;
  HttpStreamHandlers handlers;
  handlers.on_head = [&](const HttpResponseHead& head) {
    // The head is stored as soon as it arrives, so the status survives when the stream fails or is
    // stopped later.
    out.head = head;
    accepted = accept(out.head);
    return Ok();
  };
  handlers.on_chunk = [&](std::string_view chunk) -> Status {
    if (accepted) return read(chunk);
    // Filling the error buffer ends the transfer through kReadDone, which then shows up in `sent`;
    // callers must not take that for a transport failure.
    return AppendBounded(out.errorBody, kErrorBodyBytes, chunk) ? Status(Fail(kReadDone)) : Ok();
  };
  Result<HttpResponseHead> head = client.Stream(ctx, request, handlers);
  if (!head) out.sent = Fail(std::move(head).error());
  return out;
}

std::string Provider::providerName() const {
  // Applied to *this, typeid gives the most derived type, so a provider without an override still
  // reports its own name.
  const char* mangled = typeid(*this).name();
  int status = 0;
  // __cxa_demangle returns malloc'ed memory, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(mangled);
}

// The result is a view into the caller's text, which must outlive it.
std::string_view baseIdentity(std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return base;
}

const UpdateFunc& noUpdate() {
  static const UpdateFunc f = [](const Update&) { return Ok(); };
  return f;
}

std::unique_ptr<Provider> failedProvider(Error why) {
  return std::make_unique<failed>(std::move(why));
}

stepFailure httpFailure(const HttpResponseHead& head, Error err) {
  stepFailure out{std::move(err), false, Duration::zero()};
  switch (head.status) {
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
    case 529:
      out.retryable = true;
      break;
    default:
      // Final statuses leave here, so their Retry-After is not read.
      return out;
  }
  if (const std::string* wait = head.Header("Retry-After")) {
    long seconds = 0;
    const char* end = wait->data() + wait->size();
    const auto [ptr, ec] = std::from_chars(wait->data(), end, seconds);
    // The whole value must be a number: "120" waits 120 seconds, while "1.5", a date or an
    // overflowing number leaves the wait at zero.
    if (ec == std::errc() && ptr == end && seconds > 0) out.after = std::chrono::seconds(seconds);
  }
  return out;
}

Status checkModelAddress(std::string_view url) {
  const size_t scheme = url.find("://");
  const std::string_view name = scheme == std::string_view::npos ? url : url.substr(0, scheme);
  // The host test matters because text without "://" is taken whole as the scheme: a bare "https"
  // would match the name yet has no host.
  if (equalFold(name, "https") && !hostOf(url).empty()) return Ok();
  if (equalFold(name, "http") && loopbackHost(hostOf(url))) return Ok();
  return Fail(
      "use https:// for a model server on another machine; plain http:// is only for this "
      "computer (127.0.0.1 or localhost)");
}

}  // namespace vantel::agent
