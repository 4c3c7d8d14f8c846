// Signed AWS requests: the one clock and the one HTTP client of all native AWS traffic, the
// endpoint addresses, one signed POST exchange, and its Query (form-encoded, XML answer) and
// JSON 1.1 forms.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/http_client.h"
#include "base/json.h"
#include "dbclient/net/aws_sigv4.h"

namespace vantel::db {

// The most answer bytes a signed request keeps; the rest is dropped without notice.
inline constexpr std::size_t kAWSAnswerLimit = 8'388'608;

// The current UTC time of all native AWS code.
[[nodiscard]] SystemTime awsNow();
// The HTTP client of all native AWS traffic: 30 s per exchange, answer included; TLS verified.
[[nodiscard]] std::shared_ptr<const HttpClient> awsHTTPClient();

// "https://SERVICE.REGION.amazonaws.com/" (".amazonaws.com.cn" for "cn-" regions); for the
// service "portal.sso" the same host with no path.
[[nodiscard]] std::string awsEndpoint(std::string_view service, std::string_view region);

// Test hooks only: every endpoint becomes baseURL ("https://127.0.0.1:PORT"), with caFile
// trusted; the clock replaces the real one. Empty / nullptr restores the real ones.
void setAWSEndpointForTest(std::string baseURL, std::string caFile);
void setAWSClockForTest(std::shared_ptr<Clock> clock);

// An answer as the AWS client reads it: the status and the first `cap` bytes of the body.
struct awsAnswer {
  int status = 0;
  bool headSeen = false;  // a failure after the head is a read error, not an unreachable peer
  std::string body;
};
// Sends `request` through awsHTTPClient into *answer, keeping at most `cap` bytes of the body
// and dropping the rest. A failure is the client's own (the caller words it); *answer keeps
// what arrived before it.
[[nodiscard]] Status awsExchange(const Context& ctx, const HttpRequest& request, std::size_t cap,
                                 awsAnswer* answer);

// One signed POST to the service's endpoint in the region.
struct awsSignedRequest {
  std::string_view phase;    // shown before a failure's reason
  std::string_view profile;  // only for hints in failure texts
  std::string_view service;
  std::string_view region;
  std::string_view contentType;
  std::string_view target;  // X-Amz-Target; may be empty
  std::string_view body;
  const awsCredentials* credentials = nullptr;
  std::string_view deniedMessage;    // empty: the default denial text
  std::string_view fallbackMessage;  // empty: the default failure text
};

// The answer body of a 2xx exchange; every failure is a connectionFailure with the phase,
// except a cancelled context, whose own error is returned.
[[nodiscard]] Result<std::string> doSignedAWSRequest(const Context& ctx,
                                                     const awsSignedRequest& request);

// Query parameters: name to values, sent in ascending byte order of the names.
using awsQueryParams = std::map<std::string, std::vector<std::string>>;

// The form-encoded body of a Query request ("Action=X&Version=Y").
[[nodiscard]] std::string awsQueryBody(const awsQueryParams& params);

// A Query request (form-encoded body); returns the XML answer. The request's contentType,
// target and body are set here.
[[nodiscard]] Result<std::string> doAWSQuery(const Context& ctx, awsSignedRequest request,
                                             const awsQueryParams& params);
// A JSON 1.1 request with the target; the payload's object keys are sent in ascending byte
// order. Returns the JSON answer.
[[nodiscard]] Result<std::string> doAWSJSON(const Context& ctx, awsSignedRequest request,
                                            const Json& payload);

// The compact JSON of `value` with every object's keys in ascending byte order.
[[nodiscard]] std::string awsJSONBody(const Json& value);

}  // namespace vantel::db
