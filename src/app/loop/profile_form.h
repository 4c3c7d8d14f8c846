// The connection form as the driver's records hold it: a profile with its typed secrets, which
// are wiped whenever a value holding them is replaced or dropped.
#pragma once

#include <string>

#include "dbclient/drivers/profile.h"

namespace vantel::app {

// A form as a profile with its typed secrets. The secrets never enter the profile; they are
// wiped whenever a value holding them is replaced or dropped.
struct profileForm {
  db::Profile profile;
  std::string password, passphrase;
  bool structured = false;  // structured fields rather than a bare path or URL

  profileForm() = default;
  profileForm(const profileForm&) = default;
  profileForm(profileForm&& other) noexcept;
  profileForm& operator=(const profileForm& other);
  profileForm& operator=(profileForm&& other) noexcept;
  ~profileForm();

  // Equal only when every profile field and both secrets are.
  friend bool operator==(const profileForm& a, const profileForm& b) {
    return a.profile == b.profile && a.password == b.password && a.passphrase == b.passphrase;
  }
};

// Clears `s` with its whole buffer zeroed first.
void wipeText(std::string& s);

}  // namespace vantel::app
