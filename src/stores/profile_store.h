// The profile store: the user's saved connection profiles and their organisation (groups,
// colour tags, favourites) in profiles.json of the configuration folder.
//
// - Opened once per run; a store that failed to open, or a demo run's, is "absent": every
//   operation answers with its absent-store message and nothing is written, so a damaged file
//   is never overwritten.
// - Several windows may share the file. Every change takes the advisory lock beside it
//   (profiles.json.lock; after 5 s: "another Vantel window is saving; try again"), reads the
//   file again, applies its one change (add, update, delete by id; organisation) to what is on
//   disk and rewrites the whole file through the private-file rules (workspaceStore).
//   `Profiles`, `Groups` and `Meta` then hold the file's lists: another window's profiles show
//   up after any change. The index a call takes is resolved to its profile's id first.
// - Secrets are stored before the file names them and removed only after it stops naming
//   them; what a failure leaves over is removed by a later save (retired_secrets.h).
// - Passwords and passphrases never enter the file; they go to the connection secrets
//   (secrets.h) under the profile's id.
// - No lock of its own: callers hold the driver's profile-store lock around every call and
//   every read of the three lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "dbclient/drivers/profile.h"
#include "stores/private_file.h"
#include "stores/secrets.h"

namespace vantel::store {

namespace detail {
struct entryTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};
// Profiles as read before, by the exact text of their entry in the file.
using profileEntryCache =
    std::unordered_map<std::string, db::Profile, entryTextHash, std::equal_to<>>;
}  // namespace detail

inline constexpr std::size_t kMaxSavedProfiles = 512;
inline constexpr std::size_t kMaxProfileGroups = 64;
inline constexpr std::uint64_t kProfilesFileLimit = 4u << 20;
inline constexpr std::size_t kMaxProfileNameBytes = 127;

inline constexpr ErrorKind kMalformedProfiles{"unsupported or malformed profiles"};
inline constexpr ErrorKind kInvalidProfile{"invalid or duplicate profile"};
inline constexpr ErrorKind kInvalidProfileGroup{"invalid profile group in profiles file"};
inline constexpr ErrorKind kInvalidMetaIdentity{"invalid profile identity in profiles file"};
inline constexpr ErrorKind kInvalidMetaColor{"invalid profile color in profiles file"};
inline constexpr ErrorKind kUnknownMetaGroup{"profiles file mentions an unknown group"};
inline constexpr ErrorKind kInvalidIdentityOrLength{"invalid profile identity or field length"};
inline constexpr ErrorKind kProfilesNotSaved{
    "profiles could not be saved; check configuration directory permissions"};
inline constexpr ErrorKind kNoStorageToSave{
    "profile storage is unavailable; demo mode never saves profiles"};
inline constexpr ErrorKind kNoStorage{"profile storage is unavailable"};
inline constexpr ErrorKind kNameTaken{"that profile name already exists; load it to update it"};
inline constexpr ErrorKind kProfileGone{"profile no longer exists; create a new profile"};
inline constexpr ErrorKind kTooManyProfiles{
    "there are already 512 saved profiles; delete one first"};
inline constexpr ErrorKind kTooManyToDuplicate{
    "there are already 512 saved profiles; delete one before duplicating"};
inline constexpr ErrorKind kNoIdentity{"cannot create a profile identity"};
inline constexpr ErrorKind kSaveFailed{
    "profile save failed; an opted-in credential may remain in the OS keychain or encrypted "
    "file"};
inline constexpr ErrorKind kChooseProfile{"choose a saved profile first"};
inline constexpr ErrorKind kUnsupportedColor{"unsupported profile color"};
inline constexpr ErrorKind kBadGroupName{"enter a group name of up to 64 characters"};
inline constexpr ErrorKind kTooManyGroups{
    "there are already 64 groups; delete one before adding another"};
inline constexpr ErrorKind kChooseGroup{"choose a group first"};
// The tail of the message for a file engine's path that cannot be saved (after its name).
inline constexpr ErrorKind kFilenameNotSaved{"filename cannot be saved in a profile"};

// The organisation of one profile. A profile with no group, colour or favourite flag has no
// entry.
struct profileMeta {
  std::string Group;  // a member of Groups, or empty
  std::string Color;  // one of kProfileColors, or empty
  bool Favorite = false;

  friend bool operator==(const profileMeta&, const profileMeta&) = default;
};

// The colour tags, in the order the screens offer them.
inline constexpr std::string_view kProfileColors[] = {"red",    "amber", "green", "blue",
                                                      "violet", "teal",  "rose"};

// A profile as saved, with the notice for the user.
struct savedProfile {
  db::Profile profile;
  std::string notice;
};

// A profile as loaded, with its secrets (empty when not saved or unreadable) and the notice.
struct loadedProfile {
  db::Profile profile;
  std::string password;
  std::string passphrase;
  std::string notice;
};

// Fills its bytes from the system's secure random source; false when that fails.
using secureBytes = std::function<bool(std::span<std::uint8_t>)>;

// Where a store keeps its file and its secrets, and where its ids come from. The defaults are
// the program's: profiles.json in the configuration folder, the Secret Service and secrets.enc,
// getrandom.
struct profileStoreOptions {
  std::filesystem::path file;  // empty: profiles.json in configDirectory()
  secretStores secrets = defaultSecretStores();
  secureBytes random;  // null: getrandom
};

class profileStore {
 public:
  // An absent store: no file, no profiles.
  profileStore() = default;

  // Reads profiles.json; a missing file gives an empty store of version 2. Errors of the
  // configuration folder and of reading come back unchanged.
  [[nodiscard]] static Result<profileStore> open(profileStoreOptions options = {});

  // Whether the store was opened (false in a demo run or after a failed open).
  [[nodiscard]] bool present() const { return present_; }

  // Creates the profile (empty ID) or updates the one with its ID, together with its secrets.
  [[nodiscard]] Result<savedProfile> save(std::string_view password, std::string_view passphrase,
                                          db::Profile profile);
  // The profile at `index` of Profiles, with its secrets.
  [[nodiscard]] Result<loadedProfile> load(std::size_t index) const;
  // Appends a copy of the profile at `index` under a new id and a free "(copy)" name; saved
  // credentials are not copied.
  [[nodiscard]] Result<savedProfile> duplicate(std::size_t index);
  // Removes the profile at `index`, its saved secrets first.
  [[nodiscard]] Status remove(std::size_t index);
  // Sets a profile's organisation, creating the group when it is new.
  [[nodiscard]] Status setMeta(std::string_view id, std::string_view group, std::string_view color,
                               bool favorite);
  // Removes a group; its members keep their colour and favourite flag.
  [[nodiscard]] Status deleteGroup(std::string_view name);
  // Writes the file with `profiles` and the current organisation; on success `profiles`
  // becomes Profiles.
  [[nodiscard]] Status write(std::vector<db::Profile> profiles);

  int Version = 2;                          // as read: 1 or 2; a new store starts at 2
  std::vector<db::Profile> Profiles;        // in file order
  std::vector<std::string> Groups;          // in creation order
  std::map<std::string, profileMeta> Meta;  // profile id -> organisation

 private:
  // Writes all three lists and makes them the store's on success.
  [[nodiscard]] Status writeAll(std::vector<db::Profile> profiles, std::vector<std::string> groups,
                                std::map<std::string, profileMeta> meta);
  [[nodiscard]] Result<std::string> newID() const;
  // Reads the file into the three lists (an absent file: empty lists of version 2).
  [[nodiscard]] Status readFile();
  // Takes the file's lock and reads the file again: every change starts from what is on disk.
  [[nodiscard]] Result<storeLock> lockAndReload();
  [[nodiscard]] std::optional<std::size_t> indexOf(std::string_view id) const;

  bool present_ = false;
  workspaceStore file_;
  std::optional<fileVersion> seen_;    // the file's version the three lists hold
  detail::profileEntryCache entries_;  // the last read's entries, to read the next one faster
  secretStores secrets_;
  secureBytes random_;
};

// The same as profileStore::open with the program's defaults.
[[nodiscard]] Result<profileStore> openProfileStore();

// A group name: non-blank after trimming, at most 64 code points, no control character.
[[nodiscard]] bool validGroupName(std::string_view name);
// The organisation invariants of a loaded or written store.
[[nodiscard]] Status validateOrganization(const std::vector<std::string>& groups,
                                          const std::map<std::string, profileMeta>& meta);
// A profile fit to be saved: an id of 16 hexadecimal bytes, a non-blank name, and Validate.
[[nodiscard]] Status validateSavedProfile(const db::Profile& profile);
// The first free "(copy)" name for `name` among `profiles`, at most 127 bytes.
[[nodiscard]] std::string copyName(std::string_view name, const std::vector<db::Profile>& profiles);

// Whether `text` is exactly 32 hexadecimal digits (16 bytes), either case.
[[nodiscard]] bool isProfileIdentity(std::string_view text);

}  // namespace vantel::store
