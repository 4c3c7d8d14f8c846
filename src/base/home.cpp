/*
 * Finds the user's home folder and account name from the environment and the passwd database. The
 * folder tries the environment first, the name tries it last; both reach the database through
 * passwdEntry, where an installed hook takes the system's place.
 */
#include "base/home.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <vector>

namespace vantel {

namespace {

std::string realPasswd(std::string* name) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it states no limit, and 16384 bytes are used. The strings in entry point
  // into buf, so they are copied out before returning.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr) {
    return "";
  }
  if (name != nullptr && found->pw_name != nullptr) *name = found->pw_name;
  return found->pw_dir != nullptr ? found->pw_dir : "";
}

std::atomic<PasswdLookup> lookupHook{nullptr};

std::string passwdEntry(std::string* name) {
  PasswdLookup hook = lookupHook.load();
  return hook != nullptr ? hook(name) : realPasswd(name);
}

}  // namespace

std::string homeDirectory() {
  const char* env = std::getenv("HOME");
  // An empty or relative HOME counts as unset and falls through to passwd.
  if (env != nullptr && env[0] == '/') return env;
  std::string dir = passwdEntry(nullptr);
  if (!dir.empty() && dir[0] == '/') return dir;
  return "";
}

std::string accountName() {
  std::string name;
  (void)passwdEntry(&name);
  if (!name.empty()) return name;
  const char* env = std::getenv("USER");
  return env != nullptr ? env : "";
}

void setPasswdLookupForTest(PasswdLookup lookup) { lookupHook.store(lookup); }

}  // namespace vantel
