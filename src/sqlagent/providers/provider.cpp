#include "sqlagent/providers/provider.h"

#include <arpa/inet.h>

#include <charconv>

#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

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

// The host of an absolute URL without user, port or brackets; empty when there is none.
std::string_view hostOf(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    return close == std::string_view::npos ? std::string_view{} : rest.substr(1, close - 1);
  }
  return rest.substr(0, rest.find(':'));
}

bool loopback(std::string_view host) {
  if (equalFold(host, "localhost")) return true;
  const std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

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
      return out;
  }
  if (const std::string* wait = head.Header("Retry-After")) {
    long seconds = 0;
    const char* end = wait->data() + wait->size();
    const auto [ptr, ec] = std::from_chars(wait->data(), end, seconds);
    if (ec == std::errc() && ptr == end && seconds > 0) out.after = std::chrono::seconds(seconds);
  }
  return out;
}

Result<std::string> runTurn(const Context& ctx, stepper& s, Toolbox*, size_t,
                            const UpdateFunc& update) {
  auto reply = s.step(ctx, true, update);
  if (!reply) return Fail(std::move(reply.error().err));
  return std::string(trimSpace(reply->text));
}

Status checkModelAddress(std::string_view url) {
  const size_t scheme = url.find("://");
  const std::string_view name = scheme == std::string_view::npos ? url : url.substr(0, scheme);
  if (equalFold(name, "https") && !hostOf(url).empty()) return Ok();
  if (equalFold(name, "http") && loopback(hostOf(url))) return Ok();
  return Fail(
      "use https:// for a model server on another machine; plain http:// is only for this "
      "computer (127.0.0.1 or localhost)");
}

}  // namespace vantel::agent
