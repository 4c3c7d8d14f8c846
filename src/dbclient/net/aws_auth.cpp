/*
 * Obtains the user and password for a database sign-in through AWS, either an IAM token made for
 * the host or a decoded database secret, and keeps the pair for a limited time. credentials()
 * answers from that cache or makes one runAWS call, with the region taken from the settings or
 * else read out of the host name. The cached pair and its time are shared between threads under
 * mu_. When the server refuses the sign-in, explain() empties the cache, so the next credentials()
 * call asks AWS again.
 */
#include "dbclient/net/aws_auth.h"

#include <sodium.h>

#include <vector>

#include "base/json.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/aws_cli.h"
#include "dbclient/net/aws_names.h"
#include "dbclient/sql/ascii.h"

namespace vantel::db {

namespace {

constexpr std::string_view kAWSDomain = "amazonaws.com";
constexpr std::string_view kSecretPhase = "Reading AWS secret";
constexpr std::string_view kTokenPhase = "Creating RDS IAM token";

void wipe(std::string& s) {
  // clear() alone would leave the characters in the buffer. sodium_memzero is a write the
  // optimizer may not drop, and it goes first, while size() still covers the text.
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A host name or user the aws program receives as one argument: it must not read as an option
// and holds no blank or control character.
bool plainArgument(std::string_view s) {
  if (s.empty() || s.front() == '-') return false;
  // Unsigned, so the bytes of a non-ASCII letter count as above 0x7f and pass; as negative signed
  // chars they would fail the comparison with the blank.
  for (unsigned char c : s) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

// Counts labels from the right, so any number of them may stand before the region, but at least
// one must. Of db, abc, us-east-1, rds, amazonaws, com (n = 6), label 3 must be rds and label 4
// amazonaws, and label 2 is the region once validRegion accepts it.
std::string rdsRegion(std::string_view host) {
  std::string h = asciiLower(host);
  if (endsWith(h, ".cn")) h.resize(h.size() - 3);
  if (!h.empty() && h.back() == '.') h.pop_back();
  std::vector<std::string_view> labels;
  std::string_view rest = h;
  for (;;) {
    const size_t dot = rest.find('.');
    labels.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  const size_t n = labels.size();
  if (n < 5) return {};
  const std::string_view domainHead = kAWSDomain.substr(0, kAWSDomain.find('.'));
  if (labels[n - 3] != "rds" || labels[n - 2] != domainHead) return {};
  if (!validRegion(labels[n - 4])) return {};
  return std::string(labels[n - 4]);
}

// The two outputs are written only on success. A secret without a username succeeds with an empty
// user, while a username or password that is not a string refuses the whole secret.
bool decodeDBSecret(std::string_view text, std::string* user, std::string* password) {
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return false;
  std::string u;
  std::string p;
  bool ok = true;
  for (auto& [key, value] : doc.items()) {
    const std::string k = asciiLower(key);
    if (k != "username" && k != "password") continue;
    if (!value.is_string()) {
      ok = false;
      break;
    }
    (k == "username" ? u : p) = value.get<std::string>();
  }
  // The parsed document holds the password too: wipe its strings before it goes.
  for (auto& [key, value] : doc.items()) {
    if (value.is_string()) wipe(value.get_ref<std::string&>());
  }
  if (!ok || p.empty()) {
    wipe(p);
    return false;
  }
  *user = std::move(u);
  *password = std::move(p);
  return true;
}

AWSSignIn::AWSSignIn(Settings settings, std::shared_ptr<Clock> clock)
    : settings_(std::move(settings)), clock_(std::move(clock)) {}

AWSSignIn::~AWSSignIn() {
  wipe(user_);
  wipe(password_);
}

Status AWSSignIn::validate() const {
  const Settings& s = settings_;
  if (!s.Profile.empty() && !validProfileName(s.Profile)) {
    return Fail("enter an AWS profile name from your AWS configuration, or leave it empty");
  }
  if (!s.Region.empty() && !validRegion(s.Region)) {
    return Fail("enter an AWS region such as us-east-1, or leave it empty to use the profile's");
  }
  if (s.Secret.empty()) {
    // Host, port and user reach the aws program as arguments of their own.
    if (!plainArgument(s.Host)) return Fail("enter the database host name or address");
    if (!parsePort(s.Port)) return Fail("port must be a number from 1 to 65535");
    if (!plainArgument(s.User)) {
      return Fail("enter the database user that IAM authentication signs in as");
    }
    return Ok();
  }
  // The length 5 is given so that the NUL counts among the refused characters; a plain literal
  // would end before it.
  if (s.Secret.front() == '-' ||
      s.Secret.find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string::npos) {
    return Fail("enter the secret's ARN or name");
  }
  return Ok();
}

Result<AWSAuth::Credentials> AWSSignIn::credentials(const Context& ctx) {
  // Held across the AWS call, so connections that ask at the same time wait and then find the
  // first one's result in the cache rather than each starting a call.
  std::lock_guard lock(mu_);
  const Duration lifetime = usesIAMToken() ? kTokenCacheLifetime : kSecretCacheLifetime;
  // Read before the AWS call and stored as fetched_, so the time the call takes counts towards the
  // lifetime.
  const SystemTime now = clock_->Now();
  if (!password_.empty() && now - fetched_ < lifetime) return Credentials{user_, password_};

  const std::string region =
      settings_.Region.empty() ? rdsRegion(settings_.Host) : settings_.Region;
  std::string user = settings_.User;
  std::string password;
  if (!settings_.Secret.empty()) {
    std::string secretText;
    awsNativeCall call{
        .phase = kSecretPhase,
        .profile = settings_.Profile,
        .region = region,
        .destination = {.decode = [&](const Json& document) -> Status {
          if (document.is_object() && document.contains("SecretString") &&
              document["SecretString"].is_string()) {
            secretText = document["SecretString"].get<std::string>();
          }
          // A document without SecretString still returns Ok and leaves secretText empty.
          // decodeDBSecret then refuses it, which gives the password-field message rather than
          // runAWS's one for unexpected output.
          return Ok();
        }},
        .deniedMessage =
            "AWS denied reading the secret (secretsmanager:GetSecretValue, and kms:Decrypt for "
            "its key)",
        .fallbackMessage = "the secret could not be read; check its ARN or name and region",
        .args = {"secretsmanager", "get-secret-value", "--secret-id", settings_.Secret},
    };
    const Status ran = runAWS(ctx, call);
    if (!ran) {
      wipe(secretText);
      return Fail(ran.error());
    }
    std::string secretUser;
    const bool decoded = decodeDBSecret(secretText, &secretUser, &password);
    wipe(secretText);
    if (!decoded) {
      return Fail(connectionFailure(
          kSecretPhase,
          "the secret has no password field; use an RDS database secret (JSON with username and "
          "password)"));
    }
    if (!secretUser.empty()) user = std::move(secretUser);
  } else {
    std::string token;
    awsNativeCall call{
        .phase = kTokenPhase,
        .profile = settings_.Profile,
        .region = region,
        .destination = {.text = &token, .decode = {}},
        .deniedMessage = "AWS denied creating the IAM token; check this AWS profile's credentials",
        .fallbackMessage = {},
        .args = {"rds", "generate-db-auth-token", "--hostname", settings_.Host, "--port",
                 settings_.Port, "--username", settings_.User},
    };
    const Status ran = runAWS(ctx, call);
    if (!ran) {
      wipe(token);
      return Fail(ran.error());
    }
    password = std::string(asciiTrim(token));
    wipe(token);
  }
  // Only the token branch can arrive here empty, as decodeDBSecret refuses an empty password;
  // hence kTokenPhase.
  if (password.empty()) {
    return Fail(connectionFailure(kTokenPhase, "the aws CLI returned no token; update AWS CLI v2"));
  }
  wipe(user_);
  wipe(password_);
  user_ = std::move(user);
  password_ = std::move(password);
  fetched_ = now;
  return Credentials{user_, password_};
}

// The caller holds mu_. Emptying password_ is enough, since credentials() tests it before it uses
// user_ or fetched_.
void AWSSignIn::forgetLocked() { wipe(password_); }

Error AWSSignIn::explain(Error error) {
  // Other errors do not show the credentials to be wrong, so they pass through and the cache
  // stays.
  if (!error.Is(errAuthFailed)) return error;
  {
    std::lock_guard lock(mu_);
    forgetLocked();
  }
  const std::string_view reason =
      usesIAMToken()
          ? "IAM sign-in refused; the database user needs IAM login (rds_iam role, or "
            "AWSAuthenticationPlugin on MySQL) and this AWS identity rds-db:connect"
          : "the secret's username or password was refused; check the secret matches the "
            "database (it may be mid-rotation)";
  return connectionFailure("Signing in", reason, std::move(error));
}

}  // namespace vantel::db
