/*
 * Converts the form's C struct into a profile and the typed secrets beside it. connectionFromC
 * copies the plain fields, while pick and engineFields turn list indexes into words and
 * wholeNumber parses the typed numbers. Nothing is rejected here: a bad entry becomes an empty
 * word or -1.
 */
#include "app/bridge/connection_form.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "dbclient/core/engines.h"

namespace vantel::app {
namespace {

// An empty entry is 0 (the default); anything but a whole number is -1.
std::int64_t wholeNumber(std::string_view text) {
  if (text.empty()) return 0;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Both tests are needed: "30" gives 30, "30s" parses but stops before the end, and a number too
  // large for 64 bits sets ec; the last two give -1.
  return ec == std::errc() && end == text.data() + text.size() ? v : -1;
}

const char* pick(int index, std::initializer_list<const char*> words) {
  // Index 1 of the environments gives "staging", index 3 gives an empty word.
  if (index < 0 || index >= static_cast<int>(words.size())) return "";
  return *(words.begin() + index);
}

void engineFields(const gui_connection_form& f, db::Profile& p) {
  auto engines = db::Engines();
  // An unknown engine leaves TLS unset too, because the TLS index counts within the chosen
  // engine's own modes.
  if (f.engine < 0 || static_cast<size_t>(f.engine) >= engines.size()) return;
  const db::Engine& e = engines[static_cast<size_t>(f.engine)];
  p.Engine = std::string(e.ID);
  if (f.tls >= 0 && static_cast<size_t>(f.tls) < e.TLSModes.size())
    p.TLS = std::string(e.TLSModes[static_cast<size_t>(f.tls)]);
}

}  // namespace

formProfile connectionFromC(const gui_connection_form& f) {
  formProfile out;
  db::Profile& p = out.profile;
  p.ID = f.id;
  p.Name = f.name;
  p.Environment = pick(f.environment, {"development", "staging", "production"});
  engineFields(f, p);
  p.Path = f.path;
  p.Host = f.host;
  p.Port = f.port;
  p.Database = f.database;
  p.Username = f.username;
  p.CA = f.ca;
  p.ClientCert = f.cert;
  p.ClientKey = f.key;
  p.Keychain = f.keychain != 0;
  // Index 0 is the empty word, so no tunnel and an index out of range read the same; Auth works
  // alike.
  p.Tunnel = pick(f.tunnel, {"", "ssh", "aws-ssm"});
  p.AWSProfile = f.aws_profile;
  p.AWSRegion = f.aws_region;
  p.SSMTarget = f.ssm_target;
  p.Auth = pick(f.auth, {"", "aws-iam", "aws-secret"});
  p.AWSSecret = f.aws_secret;
  p.SSHHost = f.ssh_host;
  p.SSHPort = f.ssh_port;
  p.SSHUser = f.ssh_user;
  p.SSHKeyFile = f.ssh_key;
  p.SSHAgent = f.ssh_agent != 0;
  p.SSHJump = f.ssh_jump;
  p.SSHKeepAlive = f.ssh_keep_alive;
  p.SSHKeychain = f.ssh_keychain != 0;
  p.SecretFile = f.secret_file != 0;
  p.QueryTimeout = wholeNumber(f.timeout);
  p.RowLimit = wholeNumber(f.row_limit);
  p.MaxConnections = f.pool_max;
  p.ConnectTimeout = f.pool_timeout;
  p.IdleClose = f.pool_idle;
  out.password = f.password;
  out.passphrase = f.passphrase;
  out.structured = f.structured != 0;
  return out;
}

}  // namespace vantel::app
