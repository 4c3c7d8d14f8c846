/*
 * Keeps a list of saved secrets that are due for deletion in a JSON file beside the profiles file,
 * so that a deletion that fails can be tried again later. load() fills the list from disk, add()
 * puts new entries on it and writes it out, and sweep() works it off against the current profiles.
 * Load before adding or sweeping: each write replaces the file with the list in memory, and
 * entries not loaded would be lost.
 */
#include "stores/retired_secrets.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/json.h"
#include "stores/private_file.h"

namespace vantel::store::detail {

namespace {

constexpr std::uint64_t kRetiredFileLimit = 1u << 20;

// Whether a profile of `profiles` keeps the secret `s` (same account, same store).
bool named(const retiredSecret& s, const std::vector<db::Profile>& profiles) {
  return std::any_of(profiles.begin(), profiles.end(), [&](const db::Profile& p) {
    const secretProfile flags{p.ID, p.Keychain, p.SSHKeychain, p.SecretFile};
    const auto mine = secretsNamedBy(flags);
    return std::find(mine.begin(), mine.end(), s) != mine.end();
  });
}

}  // namespace

// Each opt-in names its own account, and both use the store that `secretFile` selects. That flag
// alone names no secret, so a profile with neither opt-in gives an empty list.
std::vector<retiredSecret> secretsNamedBy(const secretProfile& profile) {
  std::vector<retiredSecret> out;
  if (profile.keychain) out.push_back({passwordAccount(profile.id), profile.secretFile});
  if (profile.sshKeychain) out.push_back({passphraseAccount(profile.id), profile.secretFile});
  return out;
}

// Built from the profiles file's stem, so "shared-profiles.json" gets
// "shared-profiles-retired-secrets.json" in the same folder and each profiles file has its own
// list.
retiredSecrets::retiredSecrets(const std::filesystem::path& profilesFile)
    : path_(profilesFile.parent_path() / (profilesFile.stem().string() + "-retired-secrets.json")) {
}

void retiredSecrets::load() {
  // Cleared first, so a missing, unreadable or malformed file leaves an empty list and no stale
  // entries.
  entries_.clear();
  auto text = workspaceStore{path_}.read(kRetiredFileLimit);
  if (!text || !*text) return;
  Json doc = Json::parse(**text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return;
  auto list = doc.find("secrets");
  if (list == doc.end() || !list->is_array()) return;
  for (const Json& e : *list) {
    if (!e.is_object()) continue;
    auto account = e.find("account");
    auto inFile = e.find("secret_file");
    if (account == e.end() || !account->is_string()) continue;
    // A missing or non-boolean "secret_file" reads as false. Entries without a text account were
    // skipped above, and the rest of the list is still used.
    retiredSecret s{account->get<std::string>(),
                    inFile != e.end() && inFile->is_boolean() && inFile->get<bool>()};
    if (std::find(entries_.begin(), entries_.end(), s) == entries_.end()) entries_.push_back(s);
  }
}

Status retiredSecrets::add(const std::vector<retiredSecret>& more) {
  bool changed = false;
  for (const retiredSecret& s : more) {
    // Also catches repeats within `more`, since earlier ones are already on the list. If the write
    // below fails, the new entries stay in memory and a later sweep still sees them.
    if (std::find(entries_.begin(), entries_.end(), s) != entries_.end()) continue;
    entries_.push_back(s);
    changed = true;
  }
  if (!changed) return Ok();
  return write();
}

void retiredSecrets::sweep(const secretStores& stores, const std::vector<db::Profile>& profiles) {
  const std::size_t before = entries_.size();
  // A secret that a profile names again leaves the list without being deleted, because it is back
  // in use; this test must come first. Otherwise the entry goes only when its deletion succeeds,
  // and a failed one waits for the next sweep.
  std::erase_if(entries_, [&](const retiredSecret& s) {
    if (named(s, profiles)) return true;
    return static_cast<bool>(secretDelete(stores, s.secretFile, s.account));
  });
  // The result is ignored: after a failed write the file still lists the removed entries, and the
  // next load and sweep go through them again.
  if (entries_.size() != before) (void)write();
}

Status retiredSecrets::write() const {
  struct stat st;
  // An empty list needs no file; one that exists is emptied rather than left stale.
  if (entries_.empty() && ::lstat(path_.c_str(), &st) != 0) return Ok();
  Json list = Json::array();
  for (const retiredSecret& s : entries_) {
    Json e = Json::object();
    e["account"] = s.account;
    e["secret_file"] = s.secretFile;
    list.push_back(std::move(e));
  }
  Json doc = Json::object();
  doc["version"] = 1;
  doc["secrets"] = std::move(list);
  return workspaceStore{path_}.write(GoJSON(doc));
}

}  // namespace vantel::store::detail
