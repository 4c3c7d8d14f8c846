// The one vocabulary of AWS failures: the text of an AWS failure (a service's error answer, or
// the aws program's output) becomes a fixed message that tells the user what to do.
#pragma once

#include <string_view>

#include "base/error.h"
#include "dbclient/drivers/session_errors.h"

namespace vantel::db {

// A connectionFailure with `phase` whose reason is the first row of the fixed table whose words
// occur in `output` (compared without case); `deniedMessage` for access denials,
// `fallbackMessage` when no row matches. Only the SSO row carries a cause (errSSOSignIn). The
// profile, when not empty, is named in the hints as " --profile NAME".
[[nodiscard]] Error awsFailure(std::string_view phase, std::string_view output,
                               std::string_view profile, std::string_view deniedMessage,
                               std::string_view fallbackMessage);

}  // namespace vantel::db
