/*
 * Finds the AWS keys for a request and turns a failed aws CLI run into a sentence the user can act
 * on. resolveCredentials goes through its sources in order and stores what exportAWSCredentials
 * brings back. The export runs the CLI and decodes its JSON, or asks the local resolver when no
 * CLI is found. The cache is the state shared between calls: a map behind a mutex that is held for
 * the map work alone, not while the CLI runs.
 */
#include "sqlagent/providers/bedrock_credentials.h"

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>

#include "base/json.h"
#include "base/process.h"
#include "base/text.h"
#include "dbclient/net/aws_cli.h"
#include "dbclient/net/aws_credentials.h"
#include "dbclient/net/aws_failure.h"
#include "dbclient/net/aws_names.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

inline constexpr ErrorKind kBedrockSSO{"AWS SSO sign-in"};

// expiresAt is when reuse ends, not the expiry of the keys themselves; storeBedrockCredentials
// works it out.
struct cachedBedrockCreds {
  AWSCredentials creds;
  SystemTime expiresAt;
};

struct credCache {
  std::mutex mu;
  // The transparent comparison lets find take a string_view without building a string. The empty
  // key is the entry for no profile.
  std::map<std::string, cachedBedrockCreds, std::less<>> entries;
};

credCache& cache() {
  static credCache* c = new credCache();  // lives as long as the process, never destroyed
  return *c;
}

// An unset variable and one set to nothing both give the empty string, so callers treat them alike
// as absent.
std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text.contains(w)) return true;
  }
  return false;
}

// A missing or null member gives "" and leaves the flag alone; another type sets it. The flag is
// not cleared here, so one flag can gather the verdict of several calls.
std::string stringMember(const Json& object, const char* key, bool* wrongType) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  if (!it->is_string()) {
    *wrongType = true;
    return "";
  }
  return it->get<std::string>();
}

Result<AWSCredentials> decodeExport(const std::string& out) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // tests.
  const Json answer = Json::parse(out, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) return Fail(std::string(kBedrockCLIUnexpected));
  bool wrongType = false;
  AWSCredentials creds;
  creds.accessKeyID = stringMember(answer, "AccessKeyId", &wrongType);
  creds.secretAccessKey = stringMember(answer, "SecretAccessKey", &wrongType);
  creds.sessionToken = stringMember(answer, "SessionToken", &wrongType);
  const std::string expiration = stringMember(answer, "Expiration", &wrongType);
  // Both keys are required. The session token and the expiration may be absent, but a wrong type
  // in either refuses the whole answer.
  if (wrongType || creds.accessKeyID.empty() || creds.secretAccessKey.empty()) {
    return Fail(std::string(kBedrockCLIUnexpected));
  }
  if (!expiration.empty()) {
    auto when = ParseRFC3339(expiration);
    if (!when) {
      return Fail(
          "the aws CLI returned an invalid credential expiration timestamp; update AWS CLI v2");
    }
    creds.expiry = *when;
  }
  return creds;
}

}  // namespace

// The shared sign-in error is handed over along with the message, because callers recognise this
// case by that error and not by the wording.
Error bedrockSSOError(std::string msg) {
  return Error::Of(kBedrockSSO, std::move(msg), Error::Of(db::errSSOSignIn));
}

Status validateAWSProfile(std::string_view profile) {
  if (profile.empty()) return Ok();
  // The name becomes an argument after --profile, so a leading dash is refused here: it could be
  // read as another option.
  if (profile.front() == '-' || !db::validProfileName(profile)) {
    return Fail(std::string(kBedrockProfileInvalid));
  }
  return Ok();
}

std::optional<AWSCredentials> cachedBedrockCredentials(std::string_view profile, SystemTime now) {
  credCache& c = cache();
  std::lock_guard lock(c.mu);
  auto it = c.entries.find(profile);
  if (it == c.entries.end()) return std::nullopt;
  // The comparison is strict, so an entry whose time equals now is already stale and is erased
  // under the same lock. The caller gets a copy, which stays valid after the lock is released.
  if (it->second.expiresAt > now) return it->second.creds;
  c.entries.erase(it);
  return std::nullopt;
}

void storeBedrockCredentials(std::string_view profile, SystemTime now,
                             const AWSCredentials& credentials) {
  // Keys that expire at 12:00:00 are reused until 11:59:00; keys without an expiry stored at
  // 12:00:00 are reused until 12:05:00.
  const SystemTime expiresAt = credentials.expiry != SystemTime{}
                                   ? credentials.expiry - kBedrockCredMargin
                                   : now + kBedrockCredLifetime;
  // Keys with 60 seconds or less left are not stored. With 45 seconds left, expiresAt is 15
  // seconds in the past; resolveCredentials still returns them for the current request.
  if (now >= expiresAt) return;
  credCache& c = cache();
  std::lock_guard lock(c.mu);
  c.entries.insert_or_assign(std::string(profile), cachedBedrockCreds{credentials, expiresAt});
}

void invalidateBedrockCredCache(std::string_view profile) {
  credCache& c = cache();
  std::lock_guard lock(c.mu);
  if (auto it = c.entries.find(profile); it != c.entries.end()) c.entries.erase(it);
}

// The first match wins, so the order of the tests counts: an expired SSO session must reach the
// SSO branch before the general tests for missing or expired keys. The output is lower-cased once,
// so new patterns must be written in lower case.
Error classifyAWSCLIError(std::string_view output, std::string_view profile) {
  const std::string text = lowerText(output);
  // Begins with a space so that it can be appended directly to the command named in a message.
  const std::string suffix = profile.empty() ? "" : " --profile " + std::string(profile);
  if (text.contains("enter mfa code")) {
    return Error("this AWS profile asks for an MFA code; run aws sts get-caller-identity" + suffix +
                 " in a terminal to cache credentials, then retry");
  }
  // The word "sso" alone proves nothing, since it may be part of a profile name or a path; it
  // counts only together with a word about expiry, login or refresh.
  if (containsAny(text, {"sso token", "sso session", "error when retrieving token from sso",
                         "token has expired and refresh failed", "unauthorizedexception"}) ||
      (text.contains("sso") && containsAny(text, {"expired", "login", "refresh"}))) {
    return bedrockSSOError(
        "AWS SSO sign-in missing or expired; sign in from the connection dialog, or run aws sso "
        "login" +
        suffix);
  }
  if (text.contains("config profile") && text.contains("could not be found")) {
    return Error("AWS profile not found; check the profile name in your AWS configuration");
  }
  // The command line is fixed, so any "invalid choice" answer means a CLI without the
  // subcommand: version 1 says "argument subcommand: Invalid choice, valid choices are:".
  if (text.contains("invalid choice")) {
    return Error(
        "AWS CLI v2 is required for credential export (aws configure export-credentials); "
        "update the aws CLI");
  }
  if (containsAny(text, {"unable to locate credentials", "no credentials",
                         "could not retrieve credentials", "partial credentials"})) {
    return Error(
        "AWS credentials not found; configure an AWS profile, sign in with AWS SSO, or set "
        "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY");
  }
  if (containsAny(text, {"expiredtoken", "security token included in the request is expired",
                         "unrecognizedclient", "invalidclienttokenid", "signaturedoesnotmatch"})) {
    return Error(
        "AWS credentials missing, expired, or rejected; refresh your AWS profile credentials and "
        "retry");
  }
  return Error(
      "failed to load AWS credentials from the aws CLI; run aws configure export-credentials" +
      suffix + " in a terminal for details");
}

Result<AWSCredentials> exportAWSCredentials(const Context& ctx, std::string_view profile) {
  const db::awsLocation aws = db::findAWS();
  if (aws.program.empty()) {
    // The resolver reports a region too, which is not needed here. A failure and an incomplete key
    // pair both end in the message below.
    std::string region;
    auto local = db::ResolveLocalAWSCredentials(ctx, profile, &region);
    if (local && !local->accessKeyID.empty() && !local->secretAccessKey.empty()) return *local;
    return Fail(
        "aws CLI not found; install AWS CLI v2 to use AWS Bedrock with AWS profiles, or set "
        "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY");
  }
  ProcessSpec spec;
  spec.argv = {aws.program, "configure", "export-credentials", "--format", "process"};
  if (!profile.empty()) {
    spec.argv.emplace_back("--profile");
    spec.argv.emplace_back(profile);
  }
  spec.env = db::awsEnvironment(aws.searchPath);
  spec.stdout_limit = kAWSCLIOutputLimit;
  spec.stderr_limit = kAWSCLIOutputLimit;

  auto [limited, cancel] = WithTimeout(ctx, kAWSCLITimeLimit);
  auto ran = Run(limited, spec);
  // Read before cancel(), so that ending the limited context here is not mistaken for a time-out.
  const bool timedOut = limited.IsDone();
  cancel();
  if (!ran || !ran->exit.success()) {
    // The caller's own cancellation is tested first; otherwise a cancelled request could be
    // reported as a slow CLI.
    if (ctx.IsDone()) return Fail(ctx.Err().error());
    if (timedOut) {
      return Fail(
          "the aws CLI did not finish in time while loading credentials; check network access "
          "to AWS, then retry");
    }
    // There is no output to classify, and the empty text matches no pattern, so this yields the
    // general sentence.
    if (!ran) return Fail(classifyAWSCLIError("", profile));
    return Fail(classifyAWSCLIError(ran->out + ran->err, profile));
  }
  // Output cut at the limit is not parsed, even though the CLI succeeded.
  if (ran->out_cut) return Fail(std::string(kBedrockCLIUnexpected));
  return decodeExport(ran->out);
}

Result<AWSCredentials> resolveCredentials(const Context& ctx, std::string_view profile,
                                          const CredentialsFunc& callback) {
  // A callback's answer bypasses the profile check and the cache, and its failure is final: no
  // other source is tried.
  if (callback) {
    auto got = callback(ctx);
    if (!got) return got;
    if (got->accessKeyID.empty() || got->secretAccessKey.empty()) {
      return Fail("AWS credentials are missing; refresh your AWS profile credentials and retry");
    }
    return got;
  }
  VANTEL_TRY_STATUS(validateAWSProfile(profile));
  if (profile.empty()) {
    AWSCredentials env{envValue("AWS_ACCESS_KEY_ID"), envValue("AWS_SECRET_ACCESS_KEY"),
                       envValue("AWS_SESSION_TOKEN"), SystemTime{}};
    // Half a key pair is ignored and the search goes on to the cache and the CLI. Environment keys
    // are not cached, so they are read again on each call.
    if (!env.accessKeyID.empty() && !env.secretAccessKey.empty()) return env;
  }
  // Taken before the export, so the time the CLI needs counts against the reuse time: after a 20
  // second export, keys without an expiry have 280 of their 300 seconds left.
  const SystemTime now = ctx.clock()->Now();
  if (auto hit = cachedBedrockCredentials(profile, now)) return *hit;
  auto exported = exportAWSCredentials(ctx, profile);
  // A failure is not cached, so the next request tries the export again.
  if (!exported) return exported;
  storeBedrockCredentials(profile, now, *exported);
  return exported;
}

}  // namespace vantel::agent
