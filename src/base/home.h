// The user's home folder and account name, as every reader of the user's own configuration
// files (SSH, AWS) finds them. A home folder that cannot be found is never replaced by the
// working folder: that folder may be a shared project whose files must not pass for the user's.
#pragma once

#include <string>

namespace vantel {

// $HOME when it holds an absolute path, else the passwd entry of the effective user when that
// names an absolute folder; empty when neither does.
[[nodiscard]] std::string homeDirectory();

// The effective user's account name from the passwd entry; when there is none (or it is
// empty), the USER environment variable.
[[nodiscard]] std::string accountName();

// Replaces the passwd look-up of homeDirectory (and accountName's) for tests; nullptr restores
// the real one. The function returns the home folder and sets *name to the account name; an
// empty result means no entry.
using PasswdLookup = std::string (*)(std::string* name);
void setPasswdLookupForTest(PasswdLookup lookup);

}  // namespace vantel
