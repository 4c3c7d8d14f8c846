// The fixed AWS failure vocabulary: which row a failure text lands on, in which order.
#include <gtest/gtest.h>

#include <cctype>

#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/aws_failure.h"

namespace vantel::db {
namespace {

// Each text goes through awsFailure once, and the expected sentence shows which row took it. Some
// texts hold the words of two rows, so the order of the rows is tested as well: a new row placed
// too early would take a text that now reaches a later one.
TEST(AwsFailure, TheFirstRowWhoseWordsOccurWins) {
  // A non-empty profile is worked into the advice where the row names a command, so "dev" turns
  // "run aws sso login" into "run aws sso login --profile dev". The last case also passes "dev",
  // yet its fallback sentence comes back unchanged.
  struct Case {
    const char* output;
    const char* profile;
    const char* reason;
  } cases[] = {
      {"Enter MFA code for arn:aws:iam::1:mfa/u:", "dev",
       "this AWS profile asks for an MFA code; run aws sts get-caller-identity --profile dev in a "
       "terminal to cache credentials, then retry"},
      {"Error when retrieving token from sso: Token has expired and refresh failed", "",
       "AWS SSO sign-in missing or expired; choose Sign in with AWS SSO in the connection dialog, "
       "or run aws sso login"},
      {"The SSO session associated with this profile has expired", "dev",
       "AWS SSO sign-in missing or expired; choose Sign in with AWS SSO in the connection dialog, "
       "or run aws sso login --profile dev"},
      {"The config profile (x) could not be found", "",
       "AWS profile not found; check the profile name in your AWS configuration"},
      // "config profile" alone goes on to the later rows.
      {"config profile x: You must specify a region.", "",
       "AWS region missing; choose a region or set one in the AWS profile"},
      {"NoRegion", "", "AWS region missing; choose a region or set one in the AWS profile"},
      {"SessionManagerPlugin is not found", "",
       "Session Manager plugin not found; install session-manager-plugin for the aws CLI, then "
       "retry"},
      {"An error occurred (TargetNotConnected)", "",
       "target is not connected to Session Manager; check the instance ID, region, SSM Agent and "
       "the instance's IAM role"},
      // A denial beats an expired token.
      {"<Code>AccessDenied</Code> ExpiredToken", "", "denied here"},
      {"User is not authorized to perform: rds:DescribeDBInstances", "", "denied here"},
      {"<Code>SignatureDoesNotMatch</Code>", "",
       "AWS credentials missing, expired or rejected; refresh this AWS profile's credentials, "
       "then retry"},
      {"Unable to locate credentials", "",
       "AWS credentials missing, expired or rejected; refresh this AWS profile's credentials, "
       "then retry"},
      {"InvalidDocument", "",
       "Session Manager document AWS-StartPortForwardingSessionToRemoteHost is unavailable in "
       "this account or region"},
      {"", "", "fell back"},
      {"ThrottlingException", "dev", "fell back"},
  };
  for (const Case& c : cases) {
    // The last two arguments are the caller's own sentences for a denial and for a text that no
    // row takes. Short made-up ones show that they are handed through word for word.
    const Error e =
        awsFailure("Listing RDS databases", c.output, c.profile, "denied here", "fell back");
    // The phase comes first, then a colon and a space, then the reason.
    EXPECT_EQ(e.message(), std::string("Listing RDS databases: ") + c.reason) << c.output;
    // The reason must also be recoverable from the error without its phase.
    EXPECT_EQ(connectionFailureReason(e), c.reason) << c.output;
    // The expected mark is derived from the wording, so the two rows that start with "AWS SSO"
    // must carry errSSOSignIn and the other rows must not.
    const bool sso = std::string(c.reason).starts_with("AWS SSO");
    EXPECT_EQ(e.Is(errSSOSignIn), sso) << c.output;
    // The fallback counts as a connection failure too, even for an empty text.
    EXPECT_TRUE(e.Is(errConnectionFailure)) << c.output;
  }
}

}  // namespace
}  // namespace vantel::db
