// The user's AWS credentials found without the aws program: from the environment, from the
// configuration and credentials files of ~/.aws, or from the token cache an AWS SSO sign-in
// left there, exchanged at the SSO portal for role credentials. Nothing is cached or written.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/net/aws_sigv4.h"

namespace vantel::db {

// Limits of what is read from the user's AWS files and the portal.
inline constexpr std::size_t kAWSFileLimit = 1'048'576;
inline constexpr std::size_t kAWSLineLimit = 65'536;  // a line this long ends the reading
inline constexpr std::size_t kAWSCacheFileLimit = 262'144;
inline constexpr std::size_t kAWSPortalLimit = 1'048'576;

struct awsConfigPathSet {
  std::string configFile;       // AWS_CONFIG_FILE, else ~/.aws/config
  std::string credentialsFile;  // AWS_SHARED_CREDENTIALS_FILE, else ~/.aws/credentials
  std::string ssoCacheFolder;   // always ~/.aws/sso/cache
};

// Computed afresh on every call. Without a home folder the ~/.aws paths stay empty, so no
// file of the working folder passes for the user's.
[[nodiscard]] awsConfigPathSet awsConfigPaths();

// One section: keys in lower case, keys and values trimmed.
struct awsConfigSection {
  std::map<std::string, std::string> values;
  // The value of key, or "" when missing.
  [[nodiscard]] std::string get(const std::string& key) const;
};

struct awsINIFile {
  std::map<std::string, awsConfigSection> profiles;
  std::map<std::string, awsConfigSection> ssoSessions;  // configuration file only
};

// Reads the first 1 MiB of the file; never fails (an unreadable file gives two empty maps).
// `configFile` selects the configuration file's headers ([default], [profile NAME],
// [sso-session NAME]) over the credentials file's ([NAME]).
[[nodiscard]] awsINIFile parseAWSINI(const std::string& path, bool configFile);
// The same over text already read.
[[nodiscard]] awsINIFile parseAWSINIText(std::string_view text, bool configFile);

// The credentials of the profile (empty: chosen from AWS_PROFILE, AWS_DEFAULT_PROFILE, else
// "default") and, in *region, the region from AWS_REGION, AWS_DEFAULT_REGION or the profile's
// configuration (may be empty). The region is left empty only when the profile name is refused.
[[nodiscard]] Result<awsCredentials> ResolveLocalAWSCredentials(const Context& ctx,
                                                                std::string_view profile,
                                                                std::string* region);

// Exchanges the best unexpired cached SSO token for the start URL at the SSO portal of the
// region for the account's role. `profileArg` only names the profile in the sign-in hint.
[[nodiscard]] Result<awsCredentials> resolveCachedSSOCredentials(
    const Context& ctx, const std::string& cacheFolder, std::string_view startURL,
    std::string_view ssoRegion, std::string_view accountID, std::string_view roleName,
    std::string_view profileArg);

// The expiry of a cached token: RFC 3339, or "2025-01-31T08:00:00UTC".
[[nodiscard]] Result<SystemTime> parseSSOExpiry(std::string_view text);

// One file of the SSO token cache; nullopt when it does not decode, has no access token or
// start URL, or an expiry in neither form.
struct ssoCachedToken {
  std::string startURL;
  std::string accessToken;
  SystemTime expiresAt{};
};
[[nodiscard]] std::optional<ssoCachedToken> parseSSOCachedToken(std::string_view text);

// The role credentials of a portal answer; nullopt without both keys.
[[nodiscard]] std::optional<awsCredentials> parsePortalCredentials(std::string_view body);

}  // namespace vantel::db
