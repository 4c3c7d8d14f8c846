/*
 * Maps a failed Bedrock call to one sentence for the user, from its status, error type and body.
 * The tests run from refused credentials through access, missing model, throttling and bad
 * requests to server trouble, and the first match returns, so a word in the text can outrank the
 * status. Only the credentials branch sets credentialsRejected.
 */
#include "sqlagent/providers/bedrock_errors.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>

namespace vantel::agent {
namespace {

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view w) { return text.contains(w); });
}

}  // namespace

bedrockFailure bedrockHTTPError(int status, std::string_view errorType, std::string_view body,
                                std::string_view profile) {
  std::string text;
  text.reserve(errorType.size() + 1 + body.size());
  text.append(errorType).append(" ").append(body);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes of UTF-8 text can have as plain char.
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  // Tested before the 403 branch, because expired keys can come with other statuses: a 403 with
  // "ExpiredTokenException" is a credentials failure, not a missing permission.
  if (status == 401 ||
      containsAny(text, {"expiredtoken", "security token included in the request is expired",
                         "unrecognizedclient", "invalidsignature", "signaturedoesnotmatch",
                         "invalidclienttokenid"})) {
    std::string message =
        profile.empty() ? std::string(
                              "AWS credentials are missing, expired, or invalid; refresh your AWS "
                              "credentials and retry")
                        : fmt::format(
                              "AWS credentials for profile {0} are expired or invalid; refresh "
                              "credentials or run aws sso login --profile {0}",
                              profile);
    return {Error(std::move(message)), true};
  }
  // The text test serves stream exceptions, which have no HTTP status: onFrame passes
  // "accessDeniedException" with 400, and it still ends here.
  if (status == 403 || text.contains("accessdenied")) {
    if (containsAny(text, {"don't have access to the model", "model access", "access to the model",
                           "aws-marketplace"})) {
      return {
          Error("AWS Bedrock denied access to this model; enable model access in the Bedrock "
                "console for this region and verify bedrock:InvokeModel IAM permissions")};
    }
    return {
        Error("AWS Bedrock denied access (bedrock:InvokeModel); check your IAM permissions "
              "and model access in this region")};
  }
  if (status == 404 || text.contains("resourcenotfound")) {
    return {
        Error("AWS Bedrock model was not found in this region; check the model ID and AWS "
              "region")};
  }
  if (status == 429 || text.contains("throttling")) {
    return {Error("AWS Bedrock rate limit reached; try again shortly")};
  }
  if (status == 400) {
    // Must come before the model ID test: a message such as "model ID x with on-demand throughput
    // isn't supported" matches both, and the inference profile is the more useful hint.
    if (containsAny(text, {"on-demand throughput", "inference profile"})) {
      return {
          Error("AWS Bedrock requires an inference profile ID (such as "
                "us.anthropic.claude-...) for this model in this region")};
    }
    if (containsAny(text, {"model identifier", "model id", "invalid model"})) {
      return {Error("AWS Bedrock rejected the model ID; check the model ID and AWS region")};
    }
    return {
        Error("AWS Bedrock rejected the request (400 Bad Request); check the model ID, "
              "region, and request size")};
  }
  if (status >= 500 && status <= 599) {
    return {Error("AWS Bedrock is temporarily unavailable; try again shortly")};
  }
  // Whatever is left keeps its number, so 418 gives "AWS Bedrock request failed (HTTP 418)".
  return {Error(fmt::format("AWS Bedrock request failed (HTTP {})", status))};
}

}  // namespace vantel::agent
