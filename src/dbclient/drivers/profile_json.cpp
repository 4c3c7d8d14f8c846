// A profile's JSON form, one table row per field: writing it and reading it back with each
// field's type checked. What the fields may hold is profile_validate.cpp's.

#include <fmt/format.h>

#include "dbclient/drivers/profile.h"

namespace vantel::db {

namespace {

// One JSON key of a profile: how it is written and read back.
struct field {
  // Each row sets exactly one of the three member pointers. The readers test text, then flag, and
  // take number without a test, so a row with none set would go through a null member pointer.
  const char* key;
  std::string Profile::*text = nullptr;
  bool Profile::*flag = nullptr;
  int64_t Profile::*number = nullptr;
  // Looked at for text fields only: the key is written even when its string is empty.
  bool always = false;
};

// Writing, reading and key checking all walk this table, so a Profile member without a row here is
// neither saved nor loaded, and IsProfileKey denies its key. The initializers are positional: a
// number row needs two nullptr entries before its pointer.
const field kFields[] = {
    {"id", &Profile::ID, nullptr, nullptr, true},
    {"name", &Profile::Name, nullptr, nullptr, true},
    {"environment", &Profile::Environment, nullptr, nullptr, true},
    {"engine", &Profile::Engine, nullptr, nullptr, true},
    {"path", &Profile::Path},
    {"host", &Profile::Host},
    {"port", &Profile::Port},
    {"database", &Profile::Database},
    {"username", &Profile::Username},
    {"tls", &Profile::TLS},
    {"ca_file", &Profile::CA},
    {"client_cert_file", &Profile::ClientCert},
    {"client_key_file", &Profile::ClientKey},
    {"keychain", nullptr, &Profile::Keychain},
    {"tunnel", &Profile::Tunnel},
    {"aws_profile", &Profile::AWSProfile},
    {"aws_region", &Profile::AWSRegion},
    {"ssm_target", &Profile::SSMTarget},
    {"auth", &Profile::Auth},
    {"aws_secret", &Profile::AWSSecret},
    {"ssh_host", &Profile::SSHHost},
    {"ssh_port", &Profile::SSHPort},
    {"ssh_user", &Profile::SSHUser},
    {"ssh_key_file", &Profile::SSHKeyFile},
    {"ssh_agent", nullptr, &Profile::SSHAgent},
    {"ssh_jump", &Profile::SSHJump},
    {"ssh_keep_alive", nullptr, nullptr, &Profile::SSHKeepAlive},
    {"ssh_keychain", nullptr, &Profile::SSHKeychain},
    {"secret_file", nullptr, &Profile::SecretFile},
    {"query_timeout", nullptr, nullptr, &Profile::QueryTimeout},
    {"row_limit", nullptr, nullptr, &Profile::RowLimit},
    {"max_connections", nullptr, nullptr, &Profile::MaxConnections},
    {"connect_timeout", nullptr, nullptr, &Profile::ConnectTimeout},
    {"idle_close", nullptr, nullptr, &Profile::IdleClose},
};

}  // namespace

Json ProfileJSON(const Profile& p) {
  Json out = Json::object();
  for (const field& f : kFields) {
    if (f.text != nullptr) {
      if (f.always || !(p.*f.text).empty()) out[f.key] = p.*f.text;
    } else if (f.flag != nullptr) {
      if (p.*f.flag) out[f.key] = true;
    } else if (p.*f.number != 0) {
      // Only zero is left out. A negative value has a meaning of its own, so an IdleClose of -1 is
      // written and read back as -1.
      out[f.key] = p.*f.number;
    }
  }
  return out;
}

bool IsProfileKey(std::string_view key) {
  for (const field& f : kFields) {
    if (key == f.key) return true;
  }
  return false;
}

// Walks the table rather than the object, which is why unknown keys go unnoticed. The first wrong
// type ends the read and no partial profile is returned.
Result<Profile> ParseProfileJSON(const Json& json) {
  if (!json.is_object()) return Fail("a profile must be a JSON object");
  Profile p;
  for (const field& f : kFields) {
    auto it = json.find(f.key);
    // An absent or null key keeps the member's default, which matches what ProfileJSON leaves out,
    // so a written profile reads back equal.
    if (it == json.end() || it->is_null()) continue;
    // There is no conversion between types: "30" in quotes or 30.5 is refused for a number field.
    const bool ok = f.text != nullptr   ? it->is_string()
                    : f.flag != nullptr ? it->is_boolean()
                                        : it->is_number_integer();
    if (!ok) return Fail(fmt::format("profile field {} has the wrong type", f.key));
    if (f.text != nullptr) {
      p.*f.text = it->get<std::string>();
    } else if (f.flag != nullptr) {
      p.*f.flag = it->get<bool>();
    } else {
      p.*f.number = it->get<int64_t>();
    }
  }
  return p;
}

}  // namespace vantel::db
