/*
 * Looks for AWS credentials in a fixed order and takes the first complete key pair: the
 * environment when the caller named no profile, the credentials file, the config file, then a
 * cached SSO token exchanged at the portal. ResolveLocalAWSCredentials drives this: it picks the
 * profile name, parses both files afresh into section maps and settles the region before it looks
 * for keys. The SSO path reads the cache folder, picks one token and sends it to the portal.
 * Malformed lines in the user's files only shrink what is found.
 */
#include "dbclient/net/aws_credentials.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/home.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/text.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/aws_failure.h"
#include "dbclient/net/aws_names.h"
#include "dbclient/net/aws_request.h"
#include "dbclient/net/bounded_read.h"
#include "dbclient/sql/ascii.h"

namespace vantel::db {

namespace {

constexpr std::string_view kBadProfile =
    "enter an AWS profile name from your AWS configuration, or leave it empty";
constexpr std::string_view kNeedsCLI =
    "this AWS profile uses role assumption or credential_process; install AWS CLI v2 to use it";
constexpr std::string_view kNoCredentials =
    "aws CLI not found and no local AWS credentials were found; configure ~/.aws/credentials, "
    "set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY, or install AWS CLI v2";

std::string_view trimSpace(std::string_view s) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string envTrimmed(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : std::string(trimSpace(v));
}

std::string envRaw(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : std::string(v);
}

// A missing cache folder, no usable token and a token the portal refuses all end in this failure.
// Its cause errSSOSignIn lets a caller tell a needed sign-in from other credential errors.
Error ssoSignInFailure(std::string_view profileArg) {
  std::string reason =
      "AWS SSO sign-in missing or expired; install AWS CLI v2 and run aws sso login";
  if (!profileArg.empty()) reason += " --profile " + std::string(profileArg);
  return connectionFailure("Loading AWS credentials", reason, Error::Of(errSSOSignIn));
}

const awsConfigSection* find(const std::map<std::string, awsConfigSection>& m,
                             const std::string& name) {
  const auto it = m.find(name);
  return it == m.end() ? nullptr : &it->second;
}

std::string withoutTrailingSlashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

// A text member of a JSON object, "" when absent or not a text.
std::string textMember(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Leaves *out untouched unless the section holds both keys, so the caller can try one section
// after another with the same object. A null section counts as one without keys.
bool yields(const awsConfigSection* s, awsCredentials* out) {
  if (s == nullptr) return false;
  std::string id = s->get("aws_access_key_id");
  std::string secret = s->get("aws_secret_access_key");
  if (id.empty() || secret.empty()) return false;
  out->accessKeyID = std::move(id);
  out->secretAccessKey = std::move(secret);
  out->sessionToken = s->get("aws_session_token");
  return true;
}

}  // namespace

std::string awsConfigSection::get(const std::string& key) const {
  const auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

// A variable set to an empty text counts as unset. Its value is used untrimmed and works without a
// home folder; the SSO cache folder has no such variable.
awsConfigPathSet awsConfigPaths() {
  awsConfigPathSet p;
  const std::string home = homeDirectory();
  const std::filesystem::path aws =
      home.empty() ? std::filesystem::path() : std::filesystem::path(home) / ".aws";
  p.configFile = envRaw("AWS_CONFIG_FILE");
  if (p.configFile.empty() && !home.empty()) p.configFile = (aws / "config").string();
  p.credentialsFile = envRaw("AWS_SHARED_CREDENTIALS_FILE");
  if (p.credentialsFile.empty() && !home.empty())
    p.credentialsFile = (aws / "credentials").string();
  if (!home.empty()) p.ssoCacheFolder = (aws / "sso" / "cache").string();
  return p;
}

// Reads line by line, with current pointing at the section that receives keys. The pointer stays
// good while other sections are added because std::map does not move its elements. A section that
// appears twice is merged, and a repeated key keeps its last value.
awsINIFile parseAWSINIText(std::string_view text, bool configFile) {
  awsINIFile file;
  awsConfigSection* current = nullptr;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.size() >= kAWSLineLimit) break;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimSpace(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      const std::string_view name = trimSpace(line.substr(1, line.size() - 2));
      // Cleared before the header is judged, so keys under an unknown or refused header are
      // skipped instead of landing in the section above.
      current = nullptr;
      if (!configFile) {
        if (validProfileName(name)) current = &file.profiles[std::string(name)];
      } else if (name == "default") {
        current = &file.profiles["default"];
      } else if (name.starts_with("profile ")) {
        // The prefix "profile " is 8 characters, so "[profile dev]" gives "dev". "[profile
        // default]" ends up in the same section as "[default]".
        const std::string_view rest = trimSpace(name.substr(8));
        if (validProfileName(rest)) current = &file.profiles[std::string(rest)];
      } else if (name.starts_with("sso-session ")) {
        const std::string_view rest = trimSpace(name.substr(12));
        // An empty name is refused, so a later look-up for an absent sso_session key, which
        // searches for "", finds nothing.
        if (!rest.empty()) current = &file.ssoSessions[std::string(rest)];
      }
      continue;
    }
    // The first equals sign splits the line, so a value may contain more of them: "Key = ab=cd"
    // stores "ab=cd" under "key". Lines before the first accepted header have no section and are
    // skipped.
    const std::size_t eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos) continue;
    current->values[asciiLower(trimSpace(line.substr(0, eq)))] =
        std::string(trimSpace(line.substr(eq + 1)));
  }
  return file;
}

awsINIFile parseAWSINI(const std::string& path, bool configFile) {
  if (path.empty()) return {};
  std::string text;
  if (!readBounded(path, kAWSFileLimit, text)) return {};
  return parseAWSINIText(text, configFile);
}

Result<SystemTime> parseSSOExpiry(std::string_view text) {
  if (auto t = ParseRFC3339(text)) return *t;
  if (text.ends_with("UTC")) {
    // The UTC form has 22 characters and leaves 19 here; with an offset such as "+01:00" before
    // the suffix, 25 would be left and the text refused.
    std::string z(text.substr(0, text.size() - 3));
    // Only the plain UTC form: no offset of its own before the suffix.
    if (z.size() == 19) {
      z += 'Z';
      if (auto t = ParseRFC3339(z)) return *t;
    }
  }
  return Fail("unreadable SSO token expiry");
}

std::optional<ssoCachedToken> parseSSOCachedToken(std::string_view text) {
  const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  ssoCachedToken t;
  t.accessToken = textMember(doc, "accessToken");
  t.startURL = textMember(doc, "startUrl");
  if (t.accessToken.empty() || t.startURL.empty()) return std::nullopt;
  auto expiry = parseSSOExpiry(textMember(doc, "expiresAt"));
  if (!expiry) return std::nullopt;
  t.expiresAt = *expiry;
  return t;
}

std::optional<awsCredentials> parsePortalCredentials(std::string_view body) {
  const Json doc = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  const auto role = doc.find("roleCredentials");
  if (role == doc.end() || !role->is_object()) return std::nullopt;
  awsCredentials creds;
  creds.accessKeyID = textMember(*role, "accessKeyId");
  creds.secretAccessKey = textMember(*role, "secretAccessKey");
  creds.sessionToken = textMember(*role, "sessionToken");
  const auto exp = role->find("expiration");
  // The expiry is in milliseconds since the epoch, so 1500 means one and a half seconds after it.
  // An absent, non-integer, zero or negative value leaves the default expiry and does not fail the
  // answer.
  if (exp != role->end() && exp->is_number_integer()) {
    const auto ms = exp->get<std::int64_t>();
    // A time past what the clock can hold is taken as its last moment, never overflowed.
    const auto last =
        std::chrono::duration_cast<std::chrono::milliseconds>(SystemTime::max().time_since_epoch());
    if (ms > 0) {
      creds.expiry =
          ms >= last.count() ? SystemTime::max() : SystemTime(std::chrono::milliseconds(ms));
    }
  }
  if (creds.accessKeyID.empty() || creds.secretAccessKey.empty()) return std::nullopt;
  return creds;
}

Result<awsCredentials> resolveCachedSSOCredentials(
    const Context& ctx, const std::string& cacheFolder, std::string_view startURL,
    std::string_view ssoRegion, std::string_view accountID, std::string_view roleName,
    std::string_view profileArg) {
  // The region becomes part of the host name the token is sent to, so it is checked before any
  // file is read or request built.
  if (!validRegion(ssoRegion)) return Fail("AWS SSO region in profile config is invalid");
  if (cacheFolder.empty()) return Fail(ssoSignInFailure(profileArg));
  std::error_code ec;
  std::filesystem::directory_iterator it(cacheFolder, ec);
  if (ec) return Fail(ssoSignInFailure(profileArg));
  std::vector<std::filesystem::directory_entry> entries;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().string() < b.path().filename().string();
  });

  // One clock reading serves the whole scan. A token must have more than 30 seconds left: with 30
  // it is passed over, with 31 it is taken, which leaves time for the exchange.
  const SystemTime now = awsNow();
  const std::string wanted = asciiLower(withoutTrailingSlashes(startURL));
  std::string bestToken;
  SystemTime bestExpiry{};
  bool found = false;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    std::error_code dirEc;
    if (entry.is_directory(dirEc) || !name.ends_with(".json")) continue;
    std::string text;
    if (!readBounded(entry.path().string(), kAWSCacheFileLimit, text)) continue;
    const std::optional<ssoCachedToken> cached = parseSSOCachedToken(text);
    if (!cached || asciiLower(withoutTrailingSlashes(cached->startURL)) != wanted) continue;
    // Strictly later, so among equal expiries the first file by name stays.
    if (cached->expiresAt <= now + std::chrono::seconds(30)) continue;
    // With a.json expiring at 09:00 and both b.json and c.json at 10:00, b.json replaces a.json
    // and c.json does not replace b.json. The sort by name above makes this repeatable, since a
    // folder lists its files in no fixed order.
    if (found && cached->expiresAt <= bestExpiry) continue;
    found = true;
    bestExpiry = cached->expiresAt;
    bestToken = cached->accessToken;
  }
  if (!found) return Fail(ssoSignInFailure(profileArg));

  HttpRequest req;
  req.method = "GET";
  req.url = withoutTrailingSlashes(awsEndpoint("portal.sso", ssoRegion)) +
            "/federation/credentials?account_id=" + awsQueryEscape(accountID) +
            "&role_name=" + awsQueryEscape(roleName);
  req.headers = {{"x-amz-sso_bearer_token", bestToken}};
  awsAnswer got;
  if (!awsExchange(ctx, req, kAWSPortalLimit, &got)) {
    // A cancelled or expired context is reported as its own error first, so that it is not
    // mistaken for a network problem.
    if (auto err = ctx.Err(); !err) return Fail(std::move(err).error());
    // A read error after the head keeps what was read, and the status decides.
    if (!got.headSeen) {
      return Fail("could not reach AWS SSO portal; check network access to AWS, then retry");
    }
  }
  // These two statuses ask for a new sign-in whatever the body says. Other statuses outside 200 to
  // 299 are told apart by the words in the body.
  if (got.status == 401 || got.status == 403) return Fail(ssoSignInFailure(profileArg));
  if (got.status < 200 || got.status > 299) {
    return Fail(awsFailure("Loading AWS SSO credentials", got.body, profileArg,
                           "AWS SSO denied access to this role; check your SSO permissions",
                           "AWS SSO credentials could not be loaded; refresh your SSO sign-in, "
                           "then retry"));
  }
  std::optional<awsCredentials> creds = parsePortalCredentials(got.body);
  if (!creds) return Fail("AWS SSO portal returned unexpected credentials");
  return std::move(*creds);
}

// Region and credentials are settled separately: *region is filled before the search for keys, so
// it can be set even when an error is returned.
Result<awsCredentials> ResolveLocalAWSCredentials(const Context& ctx, std::string_view profile,
                                                  std::string* region) {
  region->clear();
  if (!profile.empty() && !validProfileName(profile)) return Fail(std::string(kBadProfile));
  std::string chosen(profile);
  if (chosen.empty()) {
    // A refused name in a variable is skipped, unlike one passed by the caller, which is an error.
    // An unset variable reads as empty text, which the pattern refuses too.
    for (const char* var : {"AWS_PROFILE", "AWS_DEFAULT_PROFILE"}) {
      std::string v = envTrimmed(var);
      if (validProfileName(v)) {
        chosen = std::move(v);
        break;
      }
    }
    if (chosen.empty()) chosen = "default";
  }

  const awsConfigPathSet paths = awsConfigPaths();
  const awsINIFile config = parseAWSINI(paths.configFile, true);
  const awsINIFile credentials = parseAWSINI(paths.credentialsFile, false);
  const awsConfigSection* configSection = find(config.profiles, chosen);

  for (const char* var : {"AWS_REGION", "AWS_DEFAULT_REGION"}) {
    std::string v = envTrimmed(var);
    if (validRegion(v)) {
      *region = std::move(v);
      break;
    }
  }
  if (region->empty() && configSection != nullptr && validRegion(configSection->get("region"))) {
    *region = configSection->get("region");
  }

  awsCredentials creds;
  // Keys in the environment would hide a profile the caller asked for, so they count only when
  // none was passed. A name taken from AWS_PROFILE does not switch them off.
  if (profile.empty()) {
    creds.accessKeyID = envTrimmed("AWS_ACCESS_KEY_ID");
    creds.secretAccessKey = envTrimmed("AWS_SECRET_ACCESS_KEY");
    if (!creds.accessKeyID.empty() && !creds.secretAccessKey.empty()) {
      creds.sessionToken = envTrimmed("AWS_SESSION_TOKEN");
      return creds;
    }
    creds = {};
  }
  if (yields(find(credentials.profiles, chosen), &creds)) return creds;
  if (yields(configSection, &creds)) return creds;

  if (configSection != nullptr) {
    std::string startURL = configSection->get("sso_start_url");
    std::string ssoRegion = configSection->get("sso_region");
    // The profile's own keys win over the shared session's, one by one: a profile that sets just
    // sso_region still takes its start URL from the session.
    if (const awsConfigSection* session =
            find(config.ssoSessions, configSection->get("sso_session"))) {
      if (startURL.empty()) startURL = session->get("sso_start_url");
      if (ssoRegion.empty()) ssoRegion = session->get("sso_region");
    }
    const std::string account = configSection->get("sso_account_id");
    const std::string role = configSection->get("sso_role_name");
    // Complete SSO settings decide the outcome: a failed exchange is returned, and role_arn or
    // credential_process is not looked at. If one of the four is missing, the search goes on
    // below.
    if (!startURL.empty() && !ssoRegion.empty() && !account.empty() && !role.empty()) {
      return resolveCachedSSOCredentials(ctx, paths.ssoCacheFolder, startURL, ssoRegion, account,
                                         role, profile);
    }
    if (!configSection->get("credential_process").empty() ||
        !configSection->get("role_arn").empty()) {
      return Fail(std::string(kNeedsCLI));
    }
  }
  return Fail(std::string(kNoCredentials));
}

}  // namespace vantel::db
