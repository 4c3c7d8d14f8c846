// The user-facing errors of a failed Bedrock request or a stream exception.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vantel::agent {

struct bedrockFailure {
  Error error;
  // The service refused the credentials: the profile's cached credentials must be dropped so
  // the next request fetches new ones.
  bool credentialsRejected = false;
};

// The failure of a request answered with `status`, or of a stream exception mapped to one; the
// error type (the "X-Amzn-Errortype" header or the exception type) and the body are matched
// without case. The profile, when not empty, is named in the credentials hint.
[[nodiscard]] bedrockFailure bedrockHTTPError(int status, std::string_view errorType,
                                              std::string_view body, std::string_view profile);

}  // namespace vantel::agent
