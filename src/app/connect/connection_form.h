// The connection form of the screens as the driver holds it: conversions both ways, the engine
// list it offers, saving an edited form as a profile, and the encrypted secrets file's state.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/loop/profile_form.h"
#include "dbclient/drivers/profile.h"
#include "gui/gui_connections.h"

namespace vantel::store {
class profileStore;
class project;
class SecretFile;
}  // namespace vantel::store

namespace vantel::app {

// Reads a copy of the record: texts as they stand, timeout and row limit trimmed (empty: 0, the
// default; 0 or not a number: -1, which validation rejects), the sign-in, tunnel and secret
// flags by their rules, and the engine and TLS words from the engine table.
[[nodiscard]] profileForm connectionFromC(const gui_connection_form& form);

// The record for a profile: texts cut to their fields without splitting a character, -1 or an
// empty timeout and row limit shown empty, unknown engine -1 with TLS 0.
[[nodiscard]] gui_connection_form connectionRecord(std::string_view password,
                                                   std::string_view passphrase, bool shared,
                                                   const db::Profile& profile);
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

// Pushes whether the encrypted secrets file exists and is unlocked; open 1 shows its dialog,
// -1 hides it, 0 leaves it.
void secretFileStateToC(store::SecretFile& file, int open, std::string_view message);
// Unlocks (or creates) the file with the dialog's typed passphrase and repetition; a failure
// keeps the dialog open with the error, success clears the fields and closes it. The notice.
[[nodiscard]] std::string unlockSecretsFile(store::SecretFile& file);

}  // namespace vantel::app
