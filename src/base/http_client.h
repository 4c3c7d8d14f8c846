// HTTP(S) requests on libcurl: the body streamed to the caller as it arrives, cancellation
// through Context, TLS peer and host verification always on, and a response size limit.
//
// - Only http:// and https:// addresses are fetched (redirects included).
// - TLS trusts HttpClientOptions::ca_file when given; otherwise the system store: the bundle
//   that SSL_CERT_FILE names, else the certificates of /etc/ssl/certs.
// - Redirects are not followed unless follow_redirects is set; a 3xx is then a response like
//   any other.
// - A non-2xx status is a response, not an error: errors are failures to get a response, a
//   refused body, a handler's own failure, or the context ending (its error is returned).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace vantel {

// The response announced or sent more than max_response_bytes.
inline constexpr ErrorKind kHttpResponseTooLarge{"http response too large"};
// The server's certificate did not verify against the trusted CAs or does not name the host.
inline constexpr ErrorKind kHttpCertificate{"http server certificate not trusted"};
// A connect or request timeout of the options ran out.
inline constexpr ErrorKind kHttpTimeout{"http request timed out"};

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;  // sent as given, after curl's own (Host, Accept)
  std::string body;                 // sent when not empty, or always for POST, PUT and PATCH
};

// The status line and headers of the final response (after any followed redirects).
struct HttpResponseHead {
  int status = 0;
  std::vector<HttpHeader> headers;  // in the order received
  // The value of the first header of that name (compared without case), or nullptr.
  [[nodiscard]] const std::string* Header(std::string_view name) const;
};

struct HttpResponse {
  HttpResponseHead head;
  std::string body;
};

struct HttpClientOptions {
  std::string ca_file;  // PEM file of the CAs to trust; empty: the system store (see above)
  std::size_t max_response_bytes = std::size_t{16} << 20;  // the body's limit
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds timeout{0};  // the whole request; zero: bounded by the context only
  bool follow_redirects = false;
  int max_redirects = 5;
  std::string user_agent = "vantel";
};

// Callbacks of a streamed request, run on the calling thread. on_head runs once before the first
// chunk (or, for an empty body, before the call returns); on_chunk for every piece of body as it
// arrives. A failure either returns ends the request and is what Stream returns. Either may be
// empty; neither may throw (they run inside libcurl).
struct HttpStreamHandlers {
  std::function<Status(const HttpResponseHead&)> on_head;
  std::function<Status(std::string_view chunk)> on_chunk;
};

// Options plus the calls; it keeps no connection between calls, and is safe to use from many
// threads at once.
class HttpClient {
 public:
  HttpClient() = default;
  explicit HttpClient(HttpClientOptions options) : options_(std::move(options)) {}

  [[nodiscard]] const HttpClientOptions& options() const { return options_; }

  // The whole response, its body held in memory (up to max_response_bytes).
  [[nodiscard]] Result<HttpResponse> Do(const Context& ctx, const HttpRequest& request) const;
  // The response streamed to handlers; returns the head once the body has ended.
  [[nodiscard]] Result<HttpResponseHead> Stream(const Context& ctx, const HttpRequest& request,
                                                const HttpStreamHandlers& handlers) const;

 private:
  HttpClientOptions options_;
};

// The reason phrase of an HTTP status as Go's net/http gives it ("Bad Request"); empty for a
// status it has no phrase for.
[[nodiscard]] std::string_view StatusText(int status);

}  // namespace vantel
