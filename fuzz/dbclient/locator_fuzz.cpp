// Connection locators come from the command line, profiles and saved workspaces: parsing,
// saving and importing one never crashes, and a saved form never keeps a password, query or
// fragment and saves to itself again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dbclient/drivers/config.h"
#include "dbclient/drivers/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vantel::db::Config c;
  c.Path = text;
  (void)c.locator();
  (void)vantel::db::ImportProfile(text);
  auto saved = vantel::db::SavedLocator(text);
  if (saved && saved->find("://") != std::string::npos) {
    if (saved->find_first_of("?#") != std::string::npos) std::abort();
    auto again = vantel::db::SavedLocator(*saved);
    if (!again || *again != *saved) std::abort();
  }
  return 0;
}
