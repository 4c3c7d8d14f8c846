// A project folder: connection profiles, an agent context and SQL queries shared by everyone
// who opens the folder. Its files live in the folder's `.vantel` (`.tessel` is read when
// `.vantel` has none): project.json holds the shared profiles without credentials or personal
// fields, context.md the agent's context. What a user adds to a shared profile for themselves
// (database user, SSH user and key, saved-credential opt-ins) is kept in shared-profiles.json
// of the configuration folder under the profile's local id, stamped with a fingerprint of the
// target so that saved credentials are not offered after the project moves the profile.
//
// - Files are read only when their resolved path lies inside the resolved project folder, so a
//   shared folder cannot hand out a user's private file through a link.
// - At most one project is open at a time; it has no lock: callers hold the driver's
//   profile-store lock around every use.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dbclient/drivers/profile.h"
#include "stores/private_file.h"
#include "stores/profile_store.h"
#include "stores/secrets.h"

namespace vantel::store {

inline constexpr std::size_t kMaxProjectProfiles = 64;
inline constexpr std::size_t kMaxProjectFileBytes = 512u << 10;
inline constexpr std::size_t kMaxProjectNameBytes = 128;
inline constexpr std::size_t kMaxContextBytes = 32768;
inline constexpr std::size_t kMaxSlugBytes = 48;
inline constexpr std::uint64_t kPersonalFileLimit = 512u << 10;

inline constexpr ErrorKind kChooseProjectFolder{"choose an existing project folder"};
inline constexpr ErrorKind kPersonalMalformed{
    "shared-profiles.json in the configuration folder is malformed; move or remove it"};
inline constexpr ErrorKind kPersonalNotSaved{
    "your settings for this shared profile could not be saved; check configuration directory "
    "permissions"};
inline constexpr ErrorKind kNothingToExport{"choose at least one profile that can be exported"};
inline constexpr ErrorKind kProjectFull{"a project holds at most 64 profiles"};
inline constexpr ErrorKind kProjectNotWritten{
    "cannot write .vantel/project.json; check the project folder's permissions"};

// What a user keeps for themselves of one shared profile.
struct personalFields {
  std::string Username;
  bool Keychain = false;
  std::string SSHUser;
  std::string SSHKeyFile;
  bool SSHAgent = false;
  bool SSHKeychain = false;
  bool SecretFile = false;
  std::string Target;  // the target fingerprint when the fields were saved

  friend bool operator==(const personalFields&, const personalFields&) = default;
};

// One profile of project.json: its fields as written (the id is the shared id, file paths are
// relative to the project folder) and its agent access word.
struct sharedEntry {
  db::Profile profile;
  std::string agentAccess;  // "", "none", "schema", "ask" or "results"
};

// The contents of project.json.
struct projectFile {
  int Version = 1;
  std::string Name;
  std::vector<sharedEntry> Profiles;
  bool Policy = false;  // an (empty) "policy" object was present; written back as it was
};

class project {
 public:
  // The shared profiles in the order of project.json, with the user's personal fields.
  [[nodiscard]] std::vector<db::Profile> profiles() const;
  // The shared profile with that (local) id, or nothing when it is not shared.
  [[nodiscard]] std::optional<db::Profile> shared(std::string_view id) const;
  // Saves the user's own settings and secrets for a shared profile; other fields stay as the
  // project defines them.
  [[nodiscard]] Result<savedProfile> saveShared(std::string_view password,
                                                std::string_view passphrase,
                                                const db::Profile& profile);
  // Writes the profile's personal fields and its current target fingerprint.
  [[nodiscard]] Status savePersonal(const db::Profile& profile);
  // Adds the exportable profiles of `list` to project.json; the number added.
  [[nodiscard]] Result<int> exportProfiles(const std::vector<db::Profile>& list);
  // Why a profile cannot be exported, or empty text when it can.
  [[nodiscard]] std::string exportNote(const db::Profile& profile) const;
  // Whether `path` lies inside the project folder (an empty path does).
  [[nodiscard]] bool inside(std::string_view path) const;
  // The fingerprint of where a profile connects: 32 lower-case hexadecimal digits.
  [[nodiscard]] std::string target(const db::Profile& profile) const;
  // An entry's effective profile: local id, trimmed name, absolute file paths inside the
  // folder; or why the entry is refused.
  [[nodiscard]] Result<db::Profile> profile(const sharedEntry& entry) const;

  std::filesystem::path dir;  // absolute
  projectFile file;
  std::string context;                        // context.md, trimmed
  std::map<std::string, std::string> ids;     // local id -> shared id
  std::map<std::string, std::string> access;  // local id -> "", "none" or "schema"
  std::map<std::string, personalFields> personal;
  workspaceStore store;  // shared-profiles.json
  secretStores secrets = defaultSecretStores();

 private:
  friend Result<project> openProject(const std::filesystem::path&, const std::filesystem::path&,
                                     secretStores);
  [[nodiscard]] Status addEntries(const std::vector<sharedEntry>& entries);
  [[nodiscard]] db::Profile withPersonal(const db::Profile& effective, bool checkTarget) const;

  std::vector<db::Profile> effective_;  // parallel to file.Profiles
};

// The nearest folder at or above `start` whose .vantel (or .tessel) holds a regular
// project.json; empty when there is none.
[[nodiscard]] std::filesystem::path findProject(const std::filesystem::path& start);

// Opens the project in `dir`; `configDir` holds shared-profiles.json.
[[nodiscard]] Result<project> openProject(const std::filesystem::path& dir,
                                          const std::filesystem::path& configDir,
                                          secretStores secrets = defaultSecretStores());

// The id of a shared profile outside project.json: SHA-256 of "vantel project", NUL, the
// project's name, NUL and the shared id; its first 16 bytes in hexadecimal.
[[nodiscard]] std::string localID(std::string_view projectName, std::string_view sharedID);
// A shared id made from a profile name: lower-case letters and digits, other runs as "-".
[[nodiscard]] std::string slug(std::string_view name);
// Whether a path as written in project.json is a clean path inside the project folder.
[[nodiscard]] bool repoPath(std::string_view path);

}  // namespace vantel::store
