// The AWS credentials of a Bedrock request: a caller's callback, the environment keys, a
// process-wide cache, or the aws CLI's credential export (the local AWS files when there is no
// CLI). The CLI's failures become sentences that say what to do next.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "sqlagent/providers/bedrock_sign.h"

namespace vantel::agent {

// How long the CLI may run, and how much of each of its output streams is kept.
inline constexpr Duration kAWSCLITimeLimit = std::chrono::seconds(30);
inline constexpr std::size_t kAWSCLIOutputLimit = 65'536;
// Credentials without an expiration are reused this long; others until this long before it.
inline constexpr Duration kBedrockCredLifetime = std::chrono::seconds(300);
inline constexpr Duration kBedrockCredMargin = std::chrono::seconds(60);

inline constexpr std::string_view kBedrockProfileInvalid =
    "enter an AWS profile name from your AWS configuration, or leave it empty";
inline constexpr std::string_view kBedrockCLIUnexpected =
    "the aws CLI returned unexpected credential output; update AWS CLI v2";

using CredentialsFunc = std::function<Result<AWSCredentials>(const Context&)>;

// The empty name passes; otherwise 1 to 127 characters of the AWS profile name pattern.
[[nodiscard]] Status validateAWSProfile(std::string_view profile);

// The credentials of one request for the profile, first that applies: the callback alone when
// given; the environment keys when there is no profile; the cache; the CLI's export, cached.
// The cache's clock is the context's.
[[nodiscard]] Result<AWSCredentials> resolveCredentials(const Context& ctx,
                                                        std::string_view profile,
                                                        const CredentialsFunc& callback);

// The process-wide cache, keyed by profile name (empty: no profile).
[[nodiscard]] std::optional<AWSCredentials> cachedBedrockCredentials(std::string_view profile,
                                                                     SystemTime now);
void storeBedrockCredentials(std::string_view profile, SystemTime now,
                             const AWSCredentials& credentials);
void invalidateBedrockCredCache(std::string_view profile);

// Runs "aws configure export-credentials --format process [--profile P]" for 30 s at most;
// without the CLI, reads the local AWS files and SSO cache.
[[nodiscard]] Result<AWSCredentials> exportAWSCredentials(const Context& ctx,
                                                          std::string_view profile);

// The user-facing error of a failed CLI run from its output (stdout then stderr).
[[nodiscard]] Error classifyAWSCLIError(std::string_view output, std::string_view profile);

// An AWS SSO sign-in the user must renew, recognised by an is-a test for the shared
// sign-in error.
[[nodiscard]] Error bedrockSSOError(std::string msg);

}  // namespace vantel::agent
