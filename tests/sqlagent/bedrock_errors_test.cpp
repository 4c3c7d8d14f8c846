// The errors of failed Bedrock requests: which status or service text gives which advice, and
// which of them drop the profile's cached credentials.
#include "sqlagent/providers/bedrock_errors.h"

#include <gtest/gtest.h>

namespace vantel::agent {
namespace {

// Runs bedrockHTTPError() over a table of status, error type, body and profile, and checks the
// advice together with the flag that tells the caller to drop cached credentials.
TEST(BedrockErrors, StatusAndTextTable) {
  // With a profile the advice names it and gives the login command; with an empty profile the
  // general text below is expected.
  const std::string expiredDev =
      "AWS credentials for profile dev are expired or invalid; refresh credentials or run aws "
      "sso login --profile dev";
  const std::string expired =
      "AWS credentials are missing, expired, or invalid; refresh your AWS credentials and retry";
  const std::string modelAccess =
      "AWS Bedrock denied access to this model; enable model access in the Bedrock console for "
      "this region and verify bedrock:InvokeModel IAM permissions";
  const std::string denied =
      "AWS Bedrock denied access (bedrock:InvokeModel); check your IAM permissions and model "
      "access in this region";
  const std::string rate = "AWS Bedrock rate limit reached; try again shortly";
  struct Case {
    int status;
    const char* type;
    const char* body;
    const char* profile;
    std::string want;
    // True for the rows about expired or invalid credentials. A denied permission leaves it false,
    // since fresh keys for the same identity wouldn't change the answer.
    bool dropped;
  };
  // The type and body can outweigh the status: a 400 with ExpiredTokenException reads as expired
  // credentials, and a 400 with throttlingException as a rate limit. A 403 is split by its body,
  // matched regardless of case: an expired token drops the credentials, missing model access
  // doesn't. ValidationException has three outcomes by text, the last for wording that matches
  // nothing more specific. Status 418 shows the fallback, which just states the number.
  const Case cases[] = {
      {401, "", "", "dev", expiredDev, true},
      {400, "ExpiredTokenException", "", "", expired, true},
      {403, "", "The Security Token Included In The Request Is Expired", "", expired, true},
      {403, "", "{\"message\":\"You don't have access to the model\"}", "", modelAccess, false},
      {400, "AccessDeniedException", "", "", denied, false},
      {404, "", "", "",
       "AWS Bedrock model was not found in this region; check the model ID and "
       "AWS region",
       false},
      {429, "", "", "", rate, false},
      {400, "throttlingException", "", "", rate, false},
      {400, "ValidationException", "Invocation with on-demand throughput isn't supported", "",
       "AWS Bedrock requires an inference profile ID (such as us.anthropic.claude-...) for this "
       "model in this region",
       false},
      {400, "ValidationException", "The provided model identifier is invalid.", "",
       "AWS Bedrock rejected the model ID; check the model ID and AWS region", false},
      {400, "ValidationException", "too long", "",
       "AWS Bedrock rejected the request (400 Bad Request); check the model ID, region, and "
       "request size",
       false},
      {503, "", "", "", "AWS Bedrock is temporarily unavailable; try again shortly", false},
      {418, "", "", "", "AWS Bedrock request failed (HTTP 418)", false},
  };
  for (const auto& c : cases) {
    // The rows have no name, so a failure is identified by its status, type and body.
    SCOPED_TRACE(std::to_string(c.status) + " " + c.type + " " + c.body);
    auto got = bedrockHTTPError(c.status, c.type, c.body, c.profile);
    EXPECT_EQ(got.error.message(), c.want);
    EXPECT_EQ(got.credentialsRejected, c.dropped);
  }
}

}  // namespace
}  // namespace vantel::agent
