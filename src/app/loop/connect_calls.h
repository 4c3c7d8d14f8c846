// What the loop calls in the connect area: the connection form read and filled, saving a form, the
// profile lists, the profile actions on the worker and their completions, the database switch and
// reconnect, and the secrets file. Declared here so that the loop names no area's header; defined
// in the area (the file named above each group).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/driver.h"
#include "base/context.h"
#include "base/error.h"

namespace vantel::store {
class SecretFile;
}  // namespace vantel::store

namespace vantel::app {

// connect/connection_form.cpp
// Reads a copy of the record: texts as they stand, timeout and row limit trimmed (empty: 0, the
// default; 0 or not a number: -1, which validation rejects), the sign-in, tunnel and secret
// flags by their rules, and the engine and TLS words from the engine table.
[[nodiscard]] profileForm connectionFromC(const gui_connection_form& form);

// Fills the screens' form from a profile (connectionRecord, then gui_connection_set).
void connectionToC(std::string_view password, std::string_view passphrase, bool shared,
                   const db::Profile& profile);

// The current form of the screens.
[[nodiscard]] profileForm readConnectionForm();

// Hands the engine table to the screens, in table order.
void enginesToC();

// A form save's outcome: the saved profile (absent on failure or with no form) and the notice.
struct savedForm {
  std::optional<db::Profile> profile;
  std::string notice;
};

// Saves an edited form under `lock`: as the user's own fields of a profile the open project
// shares, else as a personal profile. With no form, no profile and `note` unchanged.
[[nodiscard]] savedForm saveProfileForm(std::mutex& lock, store::profileStore& profiles,
                                        store::project* project, const profileForm* form,
                                        std::string note);

// After a save's completion (UI thread): gives a new form its id, and makes the saved form the
// baseline unless the user moved to another form meanwhile.
void noteSavedProfile(const db::Profile* saved, const profileForm* savedForm,
                      profileForm& baseline);

// connect/profile_lists.cpp
// Refreshes the profile lists, the project line and the export list. The caller holds the
// profile-store lock. A null or absent store is a demo run's.
void profilesToC(const store::profileStore* profiles, const store::project* project);

void awsProfilesToC(const std::vector<db::AWSProfile>& profiles);

// Reads the user's SSH configuration and replaces the host alias list.
void sshHostsToC();

// connect/profile_actions.cpp
// What a profile action reaches besides its request. The store and the project belong to the
// driver; they are read and changed only under `lock`.
struct profileWork {
  std::mutex* lock = nullptr;
  store::profileStore* profiles = nullptr;  // absent (not present) in a demo run
  std::optional<store::project>* project = nullptr;
  std::filesystem::path configDir;
};

// Runs one profile action on the worker's thread and fills `out` (profileOnly set).
void runProfileAction(const Context& ctx, const profileWork& work, const request& r,
                      completion& out);

// UI thread: applies a profile completion to the stores, the form and the dialog.
void applyProfileCompletion(driver& d, completion& done);

// connect/database_switch.cpp
// A new connect request for tab c from the one that opened it (`open`, which must be set):
// the next run of the tab, under the tab's profile id. The copy saves no form again: the form
// left behind at that first open was saved then, and saving it now would undo later edits of
// its profile.
[[nodiscard]] std::shared_ptr<request> reconnectRequest(conn& c, bool reload);

// Code 93: checks that the tab can switch now, then reconnects it to the picked database,
// ending its gateway session; a refusal keeps the connection and shows why.
void switchDatabase(driver& d, conn& c);

// connect/secrets_file_actions.cpp
// Codes 96 and 97.
[[nodiscard]] bool secretsFileCode(int code);

// Runs `code` for tab c on `file` (the process-wide encrypted file in the program).
void runSecretsFileAction(int code, const conn& c, store::SecretFile& file);

// Start-up: whether the file exists and is unlocked, without opening the dialog.
void pushSecretsFileState(store::SecretFile& file);

}  // namespace vantel::app
