/*
 * Turns the text of a failed AWS call into one fixed message by looking for known words, row by
 * row, and returns at the first row that matches. The order of the rows therefore decides when a
 * text fits several. The output is searched but not copied into the message.
 */
#include "dbclient/net/aws_failure.h"

#include <initializer_list>
#include <string>

#include "dbclient/drivers/session_errors.h"
#include "dbclient/sql/ascii.h"

namespace vantel::db {

namespace {

bool anyOf(std::string_view text, std::initializer_list<std::string_view> words) {
  for (const std::string_view w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

Error awsFailure(std::string_view phase, std::string_view output, std::string_view profile,
                 std::string_view deniedMessage, std::string_view fallbackMessage) {
  // The table's words are in lower case, so the text must be too: "TargetNotConnected" is found by
  // "targetnotconnected".
  const std::string text = asciiLower(output);
  const std::string hint = profile.empty() ? "" : " --profile " + std::string(profile);
  if (anyOf(text, {"enter mfa code"})) {
    return connectionFailure(phase,
                             "this AWS profile asks for an MFA code; run aws sts "
                             "get-caller-identity" +
                                 hint + " in a terminal to cache credentials, then retry");
  }
  // Stands before the expired-credentials row, so a text that names both an SSO session and an
  // expired token asks for a new sign-in and carries errSSOSignIn.
  if (anyOf(text, {"sso token", "sso session", "error when retrieving token from sso",
                   "token has expired and refresh failed"})) {
    return connectionFailure(phase,
                             "AWS SSO sign-in missing or expired; choose Sign in with AWS SSO in "
                             "the connection dialog, or run aws sso login" +
                                 hint,
                             Error::Of(errSSOSignIn));
  }
  // Two separate searches, because the profile's name stands between the two phrases in the aws
  // program's message.
  if (anyOf(text, {"config profile"}) && anyOf(text, {"could not be found"})) {
    return connectionFailure(phase,
                             "AWS profile not found; check the profile name in your AWS "
                             "configuration");
  }
  if (anyOf(text, {"noregion", "must specify a region"})) {
    return connectionFailure(phase,
                             "AWS region missing; choose a region or set one in the AWS profile");
  }
  if (anyOf(text, {"sessionmanagerplugin is not found"})) {
    return connectionFailure(phase,
                             "Session Manager plugin not found; install session-manager-plugin "
                             "for the aws CLI, then retry");
  }
  if (anyOf(text, {"targetnotconnected"})) {
    return connectionFailure(phase,
                             "target is not connected to Session Manager; check the instance ID, "
                             "region, SSM Agent and the instance's IAM role");
  }
  // Comes before the credentials row: a text with both AccessDenied and ExpiredToken gives the
  // caller's deniedMessage.
  if (anyOf(text, {"accessdenied", "not authorized to perform", "unauthorizedoperation"})) {
    return connectionFailure(phase, deniedMessage);
  }
  // Searching for parts of words lets "expiredtoken" cover "ExpiredTokenException" as well.
  if (anyOf(text, {"expiredtoken", "security token included in the request is expired",
                   "unrecognizedclient", "authfailure", "invalidclienttokenid",
                   "unable to locate credentials", "server authentication failed",
                   "signaturedoesnotmatch"})) {
    return connectionFailure(phase,
                             "AWS credentials missing, expired or rejected; refresh this AWS "
                             "profile's credentials, then retry");
  }
  if (anyOf(text, {"invaliddocument"})) {
    return connectionFailure(phase,
                             "Session Manager document AWS-StartPortForwardingSessionToRemoteHost "
                             "is unavailable in this account or region");
  }
  // Unrecognised or empty output ends here, with the caller's own wording under the given phase.
  return connectionFailure(phase, fallbackMessage);
}

}  // namespace vantel::db
