// The connection form of the screens as a profile with its typed secrets.
#pragma once

#include <string>

#include "dbclient/core/profile.h"
#include "gui/gui_connections.h"

namespace vantel::app {

struct formProfile {
  db::Profile profile;
  std::string password, passphrase;  // typed secrets; never part of the profile
  bool structured = false;           // structured fields rather than a bare path or URL
};

// Reads every field of `form`; the engine and TLS indexes follow the built-in engine table, an
// index outside it leaves the word empty. A timeout or row limit that is not a whole number is
// kept as -1, so validation names the field.
[[nodiscard]] formProfile connectionFromC(const gui_connection_form& form);

}  // namespace vantel::app
