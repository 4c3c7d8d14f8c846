// The PostgreSQL test server reached through the test sshd's host, as a saved profile names it.
#pragma once

#include <cstdlib>
#include <string>

#include "dbclient/drivers/config.h"
#include "dbclient/drivers/profile.h"

namespace vantel::app {

// The profile of that route and, in *password, the database password; false when the
// server's address does not parse.
inline bool sshRouteProfile(db::Profile* profile, std::string* password) {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  auto parsed = db::parseConnectionURL(env("VANTEL_TEST_PG_URL"));
  if (!parsed) return false;
  profile->Name = "Through SSH";
  profile->Environment = "development";
  profile->Engine = "postgres";
  profile->Host = "127.0.0.1";
  profile->Port = parsed->Port;
  profile->Database = parsed->Database;
  profile->Username = parsed->User;
  profile->TLS = "require";
  profile->Tunnel = "ssh";
  profile->SSHHost = "127.0.0.1";
  profile->SSHPort = env("VANTEL_TEST_SSH_HOST_PORT");
  profile->SSHUser = env("VANTEL_TEST_SSH_USER");
  profile->SSHKeyFile = env("VANTEL_TEST_SSH_KEY");
  *password = parsed->Password;
  return true;
}

}  // namespace vantel::app
