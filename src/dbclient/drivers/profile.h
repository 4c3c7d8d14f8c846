// A saved connection profile: its fields, its JSON form in profiles.json and project.json, its
// validation and the import of a connection URL. A profile never holds a password or a
// passphrase; those travel beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace vantel::db {

struct Profile {
  std::string ID;
  std::string Name;
  std::string Environment;  // "development", "staging" or "production"
  std::string Engine;       // an engine ID
  std::string Path;         // file engines: the file
  std::string Host;
  std::string Port;  // text, as typed
  std::string Database;
  std::string Username;
  std::string TLS;  // one of the engine's TLS mode words
  std::string CA;
  std::string ClientCert;
  std::string ClientKey;
  bool Keychain = false;  // the password is saved
  std::string Tunnel;     // "ssh" or "aws-ssm"; empty for a direct connection
  std::string AWSProfile;
  std::string AWSRegion;
  std::string SSMTarget;
  std::string Auth;  // "aws-iam" or "aws-secret"; empty for a password
  std::string AWSSecret;
  std::string SSHHost;
  std::string SSHPort;
  std::string SSHUser;
  std::string SSHKeyFile;
  bool SSHAgent = false;
  std::string SSHJump;       // comma-separated [user@]host[:port]
  int64_t SSHKeepAlive = 0;  // seconds; 0 = 30
  bool SSHKeychain = false;
  bool SecretFile = false;
  int64_t QueryTimeout = 0;    // seconds; 0 = default; -1 = an invalid entry of the form
  int64_t RowLimit = 0;        // 0 = default
  int64_t MaxConnections = 0;  // 0 = 4
  int64_t ConnectTimeout = 0;  // seconds; 0 = 5
  int64_t IdleClose = 0;       // minutes; 0 = 30, negative = never

  friend bool operator==(const Profile&, const Profile&) = default;
};

// The profile object: "id", "name", "environment" and "engine" always, every other key only
// when its value is not empty, zero or false.
[[nodiscard]] Json ProfileJSON(const Profile& profile);
// Reads a profile object; unknown keys are ignored, a key of the wrong type is an error.
[[nodiscard]] Result<Profile> ParseProfileJSON(const Json& json);
// Whether `key` is one of the keys of the profile object (for readers that refuse others).
[[nodiscard]] bool IsProfileKey(std::string_view key);

// No error for a profile the connection form can hold and the engines can open; otherwise the
// fault, in words the form shows as they stand.
[[nodiscard]] Status Validate(const Profile& profile);

// The profile a connection URL (or SQLite file path) describes, and the password the URL
// carried, which the profile never keeps.
struct ImportedProfile {
  db::Profile Profile;
  std::string Password;
};
[[nodiscard]] Result<ImportedProfile> ImportProfile(std::string_view url);

}  // namespace vantel::db
