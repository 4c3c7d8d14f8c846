// What a profile's fields may hold (limits, target, engine options) and the import of a
// connection URL into a profile. Apart from the JSON form, which checks types only.

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "dbclient/drivers/config.h"
#include "dbclient/drivers/profile.h"

namespace vantel::db {

namespace {

// One message serves every field in the capacity table, so it doesn't tell which one was too long.
constexpr const char* kCapacity =
    "profile field exceeds the connection form's capacity; use advanced mode";

// The connection form's capacity of each text field (its size less the terminating NUL).
struct capacity {
  std::string Profile::*field;
  size_t max;
};
// Sizes count bytes, not characters, so a name of 64 two-byte letters (128 bytes) is already too
// long. TLS, Tunnel and Auth have no entry; validateTarget compares them with fixed words for
// network engines.
const capacity kCapacities[] = {
    {&Profile::ID, 63},          {&Profile::Name, 127},        {&Profile::Path, 1023},
    {&Profile::Host, 255},       {&Profile::Port, 15},         {&Profile::Database, 255},
    {&Profile::Username, 255},   {&Profile::CA, 1023},         {&Profile::ClientCert, 1023},
    {&Profile::ClientKey, 1023}, {&Profile::AWSProfile, 127},  {&Profile::AWSRegion, 31},
    {&Profile::SSMTarget, 31},   {&Profile::SSHHost, 255},     {&Profile::SSHPort, 15},
    {&Profile::SSHUser, 127},    {&Profile::SSHKeyFile, 1023}, {&Profile::SSHJump, 511},
    {&Profile::AWSSecret, 511},
};

// Zero passes every check here because it stands for the default. The form's -1 for an unreadable
// query timeout is caught by the first one.
Status validateLimits(const Profile& p) {
  if (p.QueryTimeout < 0 || p.QueryTimeout > 3600) {
    return Fail(
        "query timeout must be between 1 and 3600 seconds (empty for the 15-second "
        "default)");
  }
  if (p.RowLimit < 0 || p.RowLimit > 100'000) {
    return Fail("row limit must be between 1 and 100000 (empty for the 1,000-row default)");
  }
  // A single connection is refused: 0 and 2 to 8 pass, 1 does not.
  if (p.MaxConnections != 0 && (p.MaxConnections < 2 || p.MaxConnections > 8)) {
    return Fail("max database connections must be between 2 and 8");
  }
  if (p.ConnectTimeout != 0 && (p.ConnectTimeout < 1 || p.ConnectTimeout > 60)) {
    return Fail("connect timeout must be between 1 and 60 seconds");
  }
  // There is no lower bound, since a negative value means never close. 1440 minutes passes, 1441
  // fails.
  if (p.IdleClose > 24 * 60) return Fail("close after idle must be at most 24 hours");
  return Ok();
}

// The same rule as a URL's port (parsePort), with the form's own message.
bool validPort(std::string_view port) { return parsePort(port).has_value(); }

// What the connection form itself checks of the target.
Status validateTarget(const Profile& p, const Engine& e) {
  // A file engine needs nothing but its path. Returning here means that leftover host, TLS, tunnel
  // or sign-in fields of such a profile are not checked.
  if (e.File()) {
    if (p.Path.empty()) return Fail("enter the SQLite file path");
    return Ok();
  }
  if (p.Host.empty()) return Fail("enter the database host");
  if (!p.Port.empty() && !validPort(p.Port)) return Fail("port must be a number from 1 to 65535");
  if (!e.CertFiles && (!p.CA.empty() || !p.ClientCert.empty() || !p.ClientKey.empty())) {
    return Fail(fmt::format("certificate files are not used by {}", e.Name));
  }
  // An empty mode is accepted; any other text must match one of the engine's words exactly.
  if (!p.TLS.empty() &&
      std::find(e.TLSModes.begin(), e.TLSModes.end(), p.TLS) == e.TLSModes.end()) {
    return Fail("choose a TLS mode of this engine");
  }
  if (p.Tunnel != "" && p.Tunnel != "ssh" && p.Tunnel != "aws-ssm") {
    return Fail("choose a direct, SSH or AWS SSM connection");
  }
  // The two known sign-in words are first checked against what the engine offers; the test after
  // them catches unknown words.
  if (p.Auth == "aws-iam" && !e.AWSIAM) {
    return Fail(fmt::format("{} does not offer AWS IAM sign-in", e.Name));
  }
  if (p.Auth == "aws-secret" && !e.AWSSecret) {
    return Fail(fmt::format("{} does not offer AWS Secrets Manager sign-in", e.Name));
  }
  if (p.Auth != "" && p.Auth != "aws-iam" && p.Auth != "aws-secret") {
    return Fail("choose a password, AWS IAM or AWS Secrets Manager sign-in");
  }
  return Ok();
}

}  // namespace

// Reports the first fault only. Sizes come first and apply to every engine; the engine must be
// found before validateTarget can use its capabilities.
Status Validate(const Profile& p) {
  for (const capacity& c : kCapacities) {
    if ((p.*c.field).size() > c.max) return Fail(kCapacity);
  }
  const Engine* e = EngineByID(p.Engine);
  if (e == nullptr) return Fail("choose " + EngineNames());
  if (p.Environment != "development" && p.Environment != "staging" &&
      p.Environment != "production") {
    return Fail("choose a development, staging or production label");
  }
  VANTEL_TRY_STATUS(validateLimits(p));
  return validateTarget(p, *e);
}

// The text goes in as a Config path, and the locator decides whether it is a URL or a file.
// Validate is not run here, and Environment stays empty, so the result can't pass Validate until a
// label is chosen.
Result<ImportedProfile> ImportProfile(std::string_view text) {
  Config c;
  c.Path.assign(text);
  VANTEL_TRY(Locator loc, c.locator());
  ImportedProfile out;
  Profile& p = out.Profile;
  if (!loc.URL) {
    VANTEL_TRY(Config saved, c.Saved());
    p.Engine = "sqlite";
    p.Path = saved.Path;
    // "/data/shop.db" gets the name "shop.db".
    p.Name = std::filesystem::path(saved.Path).filename().string();
    return out;
  }
  const connectionURL& url = *loc.URL;
  p.Engine = std::string(url.Engine->ID);
  p.Host = url.Host;
  p.Port = url.Port;
  p.Username = url.User;
  p.Database = url.Database;
  out.Password = url.Password;
  // An option the URL doesn't carry becomes an empty string, which ProfileJSON then leaves out.
  auto option = [&](const char* key) { return url.Option(key).value_or(""); };
  if (url.Engine->Dialect == "postgres") {
    p.TLS = option("sslmode");
    p.CA = option("sslrootcert");
    p.ClientCert = option("sslcert");
    p.ClientKey = option("sslkey");
  } else if (url.Engine->Dialect == "mysql") {
    p.TLS = option("tls");
    p.CA = option("ca");
    p.ClientCert = option("cert");
    p.ClientKey = option("key");
  } else if (url.Engine->Dialect == "sqlserver") {
    p.TLS = option("encrypt");
    // Here the database comes from an option, which replaces the value set from the URL above,
    // even with an empty one.
    p.Database = option("database");
  } else {
    p.TLS = option("tls");
  }
  // Built last because the SQL Server branch may change Database: host "db1" with database "shop"
  // gives "db1/shop", without a database just "db1".
  p.Name = p.Database.empty() ? p.Host : p.Host + "/" + p.Database;
  return out;
}

}  // namespace vantel::db
