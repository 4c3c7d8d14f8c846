/*
 * Hands a form's secrets on by copying them and then wiping the source, even in a move, so a
 * moved-from form holds neither secret.
 */
#include "app/loop/profile_form.h"

#include <sodium.h>

#include <utility>

namespace vantel::app {

void wipeText(std::string& s) {
  // Covers the capacity rather than the size, so bytes left from a longer earlier text go too.
  if (s.capacity()) sodium_memzero(s.data(), s.capacity());
  s.clear();
}

profileForm::profileForm(profileForm&& o) noexcept
    : profile(std::move(o.profile)),
      password(o.password),
      passphrase(o.passphrase),
      structured(o.structured) {
  wipeText(o.password);
  wipeText(o.passphrase);
}

profileForm& profileForm::operator=(const profileForm& o) {
  if (this == &o) return *this;
  // Wiped before assigning, since a longer value can make the string free its old buffer unzeroed.
  wipeText(password);
  wipeText(passphrase);
  profile = o.profile;
  password = o.password;
  passphrase = o.passphrase;
  structured = o.structured;
  return *this;
}

profileForm& profileForm::operator=(profileForm&& o) noexcept {
  if (this == &o) return *this;
  *this = static_cast<const profileForm&>(o);
  wipeText(o.password);
  wipeText(o.passphrase);
  return *this;
}

profileForm::~profileForm() {
  wipeText(password);
  wipeText(passphrase);
}

}  // namespace vantel::app
