// The connection settings of one open: where to connect (a file path or a URL), the route
// and sign-in that lead there, and the limits of the connection. Made from a profile at connect
// time; only `Path` is ever saved (in its saved form, see Saved).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "dbclient/drivers/engines.h"
#include "dbclient/drivers/profile.h"
#include "dbclient/drivers/tunnel.h"

namespace vantel::db {

// A sign-in through AWS (IAM tokens or a Secrets Manager secret) instead of a password; made
// with the cloud access layer.
class AWSAuth {
 public:
  virtual ~AWSAuth() = default;

  // The user name (empty: keep the URL's) and the password or IAM token to sign in with now.
  struct Credentials {
    std::string User;
    std::string Password;
  };
  [[nodiscard]] virtual Result<Credentials> credentials(const Context& ctx) = 0;
  // True when the password is an RDS IAM token (made for each sign-in), false when it comes
  // from a Secrets Manager secret.
  [[nodiscard]] virtual bool usesIAMToken() const = 0;
  // Checks the settings before a connection opens.
  [[nodiscard]] virtual Status validate() const { return Ok(); }
  // An opening failure as the user reads it: a refused sign-in names what to check and drops
  // the cached credentials so that the next connection fetches fresh ones; any other error
  // comes back unchanged.
  [[nodiscard]] virtual Error explain(Error error) { return error; }
};

struct PoolSettings {
  int MaxConnections = 0;     // 0 = 4; otherwise 2..8
  Duration ConnectTimeout{};  // 0 = 5 s
};

// A parsed connection URL.
struct connectionURL {
  const db::Engine* Engine = nullptr;
  std::string Scheme;
  std::string User;  // decoded
  std::string Password;
  bool HasPassword = false;
  std::string Host;  // decoded, without IPv6 brackets
  std::string Port;
  std::string Database;  // the decoded path without its leading slash
  std::vector<std::pair<std::string, std::string>> Query;  // decoded, in order

  // The value of a query option, or none.
  [[nodiscard]] std::optional<std::string> Option(std::string_view key) const;
};

// Where a locator leads: a SQLite file (no URL) or a server URL, and its dialect.
struct Locator {
  std::optional<connectionURL> URL;
  std::string Dialect;
};

struct Config {
  std::string Path;                    // file path or connection URL
  std::shared_ptr<db::Tunnel> Tunnel;  // none: direct
  std::shared_ptr<db::AWSAuth> Auth;   // none: a password, if any, is in the URL
  Duration Timeout{};                  // query timeout; 0 = unset
  int RowLimit = 0;
  PoolSettings Pool;

  // The URL (or none for a SQLite file) and dialect of `Path`.
  [[nodiscard]] Result<Locator> locator() const;
  // A Config holding only `Path` in the form that may be saved: a URL keeps its user name and
  // loses password, query and fragment; a file path becomes absolute.
  [[nodiscard]] Result<Config> Saved() const;
};

// Saved of a Config of `locator`, as text: the function the workspace store takes.
[[nodiscard]] Result<std::string> SavedLocator(std::string_view locator);

// Parses a connection URL of any known scheme (syntax only: escapes, port, host).
[[nodiscard]] Result<connectionURL> parseConnectionURL(std::string_view text);

// A server port as a URL or the connection form gives it: decimal digits only, 1 to 65535.
// Anything else (empty, signed, spaced, trailing text, out of range) is kInvalidPort with a
// message quoting the text.
inline constexpr ErrorKind kInvalidPort{"invalid port"};
[[nodiscard]] Result<std::uint16_t> parsePort(std::string_view text);

// Percent-encodes `text` for a URL part (everything but unreserved characters).
[[nodiscard]] std::string urlEscape(std::string_view text);

}  // namespace vantel::db
