// The connection form of the screens as the driver holds it: conversions both ways, the engine
// list it offers, saving an edited form as a profile, and the encrypted secrets file's state.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/loop/connect_calls.h"
#include "app/loop/profile_form.h"
#include "dbclient/drivers/profile.h"
#include "gui/gui_connections.h"

namespace vantel::store {
class profileStore;
class project;
class SecretFile;
}  // namespace vantel::store

namespace vantel::app {

// The record for a profile: texts cut to their fields without splitting a character, -1 or an
// empty timeout and row limit shown empty, unknown engine -1 with TLS 0.
[[nodiscard]] gui_connection_form connectionRecord(std::string_view password,
                                                   std::string_view passphrase, bool shared,
                                                   const db::Profile& profile);

// Pushes whether the encrypted secrets file exists and is unlocked; open 1 shows its dialog,
// -1 hides it, 0 leaves it.
void secretFileStateToC(store::SecretFile& file, int open, std::string_view message);
// Unlocks (or creates) the file with the dialog's typed passphrase and repetition; a failure
// keeps the dialog open with the error, success clears the fields and closes it. The notice.
[[nodiscard]] std::string unlockSecretsFile(store::SecretFile& file);

}  // namespace vantel::app
