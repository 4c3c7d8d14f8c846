/*
 * Builds connection settings in three steps: refuse what cannot work, form the path or URL, then
 * copy the limits and attach a tunnel object. With AWS sign-in the URL comes from a copy of the
 * profile whose TLS mode is filled in, and the sign-in object travels in the settings. Otherwise
 * the password is written into the URL, or a file engine gets its path as it is. The first failing
 * check ends the call, so a half-filled Config is not returned.
 */
#include "dbclient/net/profile_config.h"

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "dbclient/net/aws_auth.h"
#include "dbclient/net/ssh_tunnel.h"
#include "dbclient/net/ssm_tunnel.h"

namespace vantel::db {

namespace {

// The URL of a server profile, with the password in its user part.
std::string profileURL(const Profile& p, const Engine& e, std::string_view password) {
  std::string url = std::string(e.Schemes.front()) + "://";
  // A password without a user name still needs the user part, which then starts with the colon.
  if (!p.Username.empty() || !password.empty()) {
    url += urlEscape(p.Username);
    if (!password.empty()) url += ":" + urlEscape(password);
    url += '@';
  }
  // A colon means an IPv6 address, which needs brackets so that its colons are not taken for the
  // port separator: ::1 becomes [::1].
  url += p.Host.find(':') != std::string::npos ? "[" + p.Host + "]" : urlEscape(p.Host);
  if (!p.Port.empty()) url += ":" + p.Port;
  std::vector<std::pair<std::string_view, std::string_view>> query;
  // Each dialect has its own parameter names for the same fields; SQL Server also takes the
  // database as a parameter, not as the path.
  if (e.Dialect == "sqlserver") {
    url += '/';
    if (!p.Database.empty()) query.emplace_back("database", p.Database);
    if (!p.TLS.empty()) query.emplace_back("encrypt", p.TLS);
  } else if (e.Dialect == "postgres") {
    url += "/" + urlEscape(p.Database);
    if (!p.TLS.empty()) query.emplace_back("sslmode", p.TLS);
    if (!p.CA.empty()) query.emplace_back("sslrootcert", p.CA);
    if (!p.ClientCert.empty()) query.emplace_back("sslcert", p.ClientCert);
    if (!p.ClientKey.empty()) query.emplace_back("sslkey", p.ClientKey);
  } else if (e.Dialect == "mysql") {
    url += "/" + urlEscape(p.Database);
    if (!p.TLS.empty()) query.emplace_back("tls", p.TLS);
    if (!p.CA.empty()) query.emplace_back("ca", p.CA);
    if (!p.ClientCert.empty()) query.emplace_back("cert", p.ClientCert);
    if (!p.ClientKey.empty()) query.emplace_back("key", p.ClientKey);
  } else if (!p.TLS.empty()) {
    query.emplace_back("tls", p.TLS);
  }
  // For postgres, TLS require and ClientCert c give ?sslmode=require&sslcert=c.
  for (size_t i = 0; i < query.size(); ++i) {
    url += i == 0 ? '?' : '&';
    url += std::string(query[i].first) + "=" + urlEscape(query[i].second);
  }
  return url;
}

}  // namespace

Result<Config> ConfigOf(const Profile& profile, std::string_view password,
                        std::string_view passphrase) {
  VANTEL_TRY_STATUS(Validate(profile));
  if (const Engine* plugin = EngineByID(profile.Engine);
      !profile.Tunnel.empty() && plugin != nullptr && plugin->Plugin != nullptr) {
    return Fail(PluginTunnelRefusal(*plugin));
  }
  // Dereferenced below without a null test, so this relies on Validate turning away unknown engine
  // IDs.
  const Engine* e = EngineByID(profile.Engine);
  Config c;
  if (!profile.Auth.empty()) {
    // Tokens and secrets travel only over verified or at least encrypted TLS: an unset mode
    // means verified, a mode that may send them in the clear is refused.
    Profile signed_in = profile;
    const bool postgres = e->Dialect == "postgres";
    // A view into signed_in.TLS, so it must not be read after the assignment below.
    const std::string_view tls = signed_in.TLS;
    if (tls.empty()) {
      signed_in.TLS = postgres ? "verify-full" : "true";
    } else if (tls == "disable" || tls == "allow" || tls == "prefer" || tls == "false") {
      return Fail(
          "AWS sign-in needs an encrypted connection; choose TLS mode verify-full (PostgreSQL) or "
          "true (MySQL, MariaDB)");
    }
    // Host and port are the database's own, even when a tunnel is used. The secret is passed on
    // only in aws-secret mode, so an AWSSecret left in the profile has no effect in another mode.
    AWSSignIn::Settings s{
        .Profile = profile.AWSProfile,
        .Region = profile.AWSRegion,
        .Host = profile.Host,
        .Port = profile.Port.empty() ? std::string(e->DefaultPort) : profile.Port,
        .User = profile.Username,
        .Secret = profile.Auth == "aws-secret" ? profile.AWSSecret : std::string(),
    };
    auto auth = std::make_shared<AWSSignIn>(std::move(s));
    VANTEL_TRY_STATUS(auth->validate());
    c.Auth = std::move(auth);
    // The URL carries no password: each connection asks the sign-in for one.
    c.Path = profileURL(signed_in, *e, {});
  } else {
    c.Path = e->File() ? profile.Path : profileURL(profile, *e, password);
  }
  c.Timeout = std::chrono::seconds(profile.QueryTimeout);
  c.RowLimit = static_cast<int>(profile.RowLimit);
  c.Pool.MaxConnections = static_cast<int>(profile.MaxConnections);
  c.Pool.ConnectTimeout = std::chrono::seconds(profile.ConnectTimeout);
  // The tunnel gets its own copy of the passphrase, as the view may not outlive the call. A Tunnel
  // value other than these two leaves c.Tunnel unset.
  if (profile.Tunnel == "ssh") {
    auto t = std::make_shared<SSHTunnel>();
    t->Host = profile.SSHHost;
    t->Port = profile.SSHPort;
    t->User = profile.SSHUser;
    t->KeyFile = profile.SSHKeyFile;
    t->Agent = profile.SSHAgent;
    t->Jump = profile.SSHJump;
    t->KeepAlive = profile.SSHKeepAlive;
    t->Passphrase = std::string(passphrase);
    c.Tunnel = std::move(t);
  } else if (profile.Tunnel == "aws-ssm") {
    auto t = std::make_shared<SSMTunnel>();
    t->Profile = profile.AWSProfile;
    t->Region = profile.AWSRegion;
    t->Target = profile.SSMTarget;
    c.Tunnel = std::move(t);
  }
  return c;
}

}  // namespace vantel::db
