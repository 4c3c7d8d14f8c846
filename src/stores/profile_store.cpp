#include "stores/profile_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "base/text_space.h"
#include "dbclient/drivers/engines.h"
#include "stores/profile_codec.h"
#include "stores/retired_secrets.h"
#include "stores/secrets_file.h"
#include "stores/system_random.h"

namespace vantel::store {

namespace fs = std::filesystem;

namespace {

secretProfile secretsOf(const db::Profile& p) {
  return {p.ID, p.Keychain, p.SSHKeychain, p.SecretFile};
}

std::string_view storeWord(bool secretFile) {
  return secretFile ? "encrypted file" : "OS keychain";
}

// The path made absolute and lexically clean, without a trailing separator.
Result<std::string> absolutePath(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(path), ec);
  if (ec || path.empty()) return Fail("cannot make the path absolute");
  std::string text = abs.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Step 6 of saving: a file engine's path is stored absolute and must still validate.
Status absoluteFilePath(db::Profile& profile) {
  const db::Engine* engine = db::EngineByID(profile.Engine);
  if (engine == nullptr || !engine->File()) return {};
  const Error failure =
      Error::Of(kFilenameNotSaved, fmt::format("{} {}", engine->Name, kFilenameNotSaved.name));
  auto abs = absolutePath(profile.Path);
  if (!abs) return Fail(failure);
  profile.Path = std::move(*abs);
  if (!db::Validate(profile)) return Fail(failure);
  return {};
}

}  // namespace

bool isProfileIdentity(std::string_view text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

Status validateSavedProfile(const db::Profile& profile) {
  if (!isProfileIdentity(profile.ID) || TrimSpace(profile.Name).empty()) {
    return Fail(kInvalidIdentityOrLength);
  }
  return db::Validate(profile);
}

Result<profileStore> openProfileStore() { return profileStore::open(); }

Result<profileStore> profileStore::open(profileStoreOptions options) {
  profileStore store;
  if (options.file.empty()) {
    VANTEL_TRY(fs::path dir, configDirectory());
    options.file = dir / "profiles.json";
  }
  store.file_ = workspaceStore{options.file};
  store.secrets_ = options.secrets;
  store.random_ = options.random ? std::move(options.random) : secureBytes(systemRandom);
  VANTEL_TRY_STATUS(store.readFile());
  store.present_ = true;
  return store;
}

Status profileStore::readFile() {
  seen_.reset();
  const auto version = versionOf(file_.path);
  VANTEL_TRY(auto text, file_.read(kProfilesFileLimit));
  detail::profilesDocument doc;
  if (text) {
    VANTEL_TRY(doc, detail::decodeProfiles(*text, entries_));
    if (doc.profiles.size() > kMaxSavedProfiles) return Fail(kMalformedProfiles);
    VANTEL_TRY_STATUS(validateOrganization(doc.groups, doc.meta));
    // Every change reads the file again: the repeat check stays linear.
    std::unordered_set<std::string_view> ids, names;
    for (const db::Profile& p : doc.profiles) {
      const bool repeated = !ids.insert(p.ID).second || !names.insert(p.Name).second;
      if (repeated || !validateSavedProfile(p)) return Fail(kInvalidProfile);
    }
  }
  Version = doc.version;
  Profiles = std::move(doc.profiles);
  Groups = std::move(doc.groups);
  Meta = std::move(doc.meta);
  // The version seen before the read: if the file changed during it, the next change reads
  // it again.
  seen_ = version;
  return {};
}

Result<storeLock> profileStore::lockAndReload() {
  VANTEL_TRY(storeLock held, storeLock::acquire(file_.path));
  // Unchanged since this store read or wrote it (every writer holds the lock): the lists are
  // the file's already.
  const auto now = versionOf(file_.path);
  if (!now || now != seen_) {
    VANTEL_TRY_STATUS(readFile());
  }
  return held;
}

std::optional<std::size_t> profileStore::indexOf(std::string_view id) const {
  for (std::size_t i = 0; i < Profiles.size(); ++i) {
    if (Profiles[i].ID == id) return i;
  }
  return std::nullopt;
}

Result<std::string> profileStore::newID() const {
  std::uint8_t bytes[16];
  if (!random_ || !random_(bytes)) return Fail(kNoIdentity);
  std::string id;
  for (std::uint8_t b : bytes) id += fmt::format("{:02x}", b);
  return id;
}

Status profileStore::writeAll(std::vector<db::Profile> profiles, std::vector<std::string> groups,
                              std::map<std::string, profileMeta> meta) {
  const std::string bytes = detail::encodeProfiles(profiles, groups, meta);
  seen_.reset();
  if (bytes.size() > kProfilesFileLimit || !file_.write(bytes)) return Fail(kProfilesNotSaved);
  seen_ = versionOf(file_.path);
  Version = 2;
  Profiles = std::move(profiles);
  Groups = std::move(groups);
  Meta = std::move(meta);
  return {};
}

Status profileStore::write(std::vector<db::Profile> profiles) {
  if (!present_) return Fail(kNoStorage);
  VANTEL_TRY(storeLock held, storeLock::acquire(file_.path));
  return writeAll(std::move(profiles), Groups, Meta);
}

Result<savedProfile> profileStore::save(std::string_view password, std::string_view passphrase,
                                        db::Profile profile) {
  if (!present_) return Fail(kNoStorageToSave);
  // Under the file's lock and against the file as it is now, so a profile another window
  // saved a moment ago is kept (and shown: the lists are the file's from here on).
  VANTEL_TRY(storeLock held, lockAndReload());
  detail::retiredSecrets retired(file_.path);
  retired.load();
  retired.sweep(secrets_, Profiles);

  const std::string_view name = TrimSpace(profile.Name);
  std::optional<std::size_t> updated;
  for (std::size_t i = 0; i < Profiles.size(); ++i) {
    if (!profile.ID.empty() && Profiles[i].ID == profile.ID) {
      updated = i;
    } else if (Profiles[i].Name == name) {
      return Fail(kNameTaken);
    }
  }
  const bool isNew = profile.ID.empty();
  if (!isNew && !updated) return Fail(kProfileGone);
  if (isNew) {
    if (Profiles.size() >= kMaxSavedProfiles) return Fail(kTooManyProfiles);
    VANTEL_TRY(profile.ID, newID());
  }
  profile.Name = std::string(name);
  VANTEL_TRY_STATUS(validateSavedProfile(profile));
  VANTEL_TRY_STATUS(absoluteFilePath(profile));

  // The order keeps every secret a profile names in place whatever step fails: the secrets
  // that may end up unnamed (this profile's new ones, the old ones it drops) are listed as
  // retired first; then the new secrets are stored, the file is written, and the listed ones
  // no profile names are removed.
  secretProfile secrets = secretsOf(profile);
  const secretProfile before = updated ? secretsOf(Profiles[*updated]) : secretProfile{};
  std::vector<detail::retiredSecret> pending = detail::secretsNamedBy(secrets);
  for (std::string& account : droppedAccounts(secrets, before)) {
    pending.push_back({std::move(account), before.secretFile});
  }
  if (!pending.empty() && !retired.add(pending)) return Fail(kSaveFailed);
  auto stored = storeSecrets(secrets_, secrets, password, passphrase, before);
  if (!stored) {
    retired.sweep(secrets_, Profiles);
    return Fail(std::move(stored).error());
  }
  profile.Keychain = secrets.keychain;
  profile.SSHKeychain = secrets.sshKeychain;

  std::vector<db::Profile> list = Profiles;
  if (updated) {
    list[*updated] = profile;
  } else {
    list.push_back(profile);
  }
  if (!writeAll(std::move(list), Groups, Meta)) {
    // The file may or may not hold the change (a failed folder flush comes after the
    // rename): what it holds now decides which secrets are still named.
    if (readFile()) retired.sweep(secrets_, Profiles);
    return Fail(kSaveFailed);
  }
  retired.sweep(secrets_, Profiles);
  return savedProfile{std::move(profile), std::move(*stored)};
}

Result<loadedProfile> profileStore::load(std::size_t index) const {
  if (!present_ || index >= Profiles.size()) return Fail(kChooseProfile);
  const db::Profile& profile = Profiles[index];
  loadedSecrets secrets = loadSecrets(secrets_, secretsOf(profile));
  return loadedProfile{profile, std::move(secrets.password), std::move(secrets.passphrase),
                       std::move(secrets.notice)};
}

Result<savedProfile> profileStore::duplicate(std::size_t index) {
  if (!present_ || index >= Profiles.size()) return Fail(kChooseProfile);
  const std::string id = Profiles[index].ID;
  VANTEL_TRY(storeLock held, lockAndReload());
  const auto found = indexOf(id);
  if (!found) return Fail(kProfileGone);
  if (Profiles.size() >= kMaxSavedProfiles) return Fail(kTooManyToDuplicate);
  db::Profile copy = Profiles[*found];
  VANTEL_TRY(copy.ID, newID());
  copy.Name = copyName(copy.Name, Profiles);
  std::string notice;
  if (copy.Keychain || copy.SSHKeychain) {
    copy.Keychain = copy.SSHKeychain = copy.SecretFile = false;
    notice = "Duplicated as " + copy.Name +
             " without its saved credentials. Edit it, enter them and Save; nothing connected.";
  } else {
    notice = "Duplicated as " + copy.Name + ". Edit it and Save; nothing connected.";
  }
  std::vector<db::Profile> list = Profiles;
  list.push_back(copy);
  VANTEL_TRY_STATUS(writeAll(std::move(list), Groups, Meta));
  return savedProfile{std::move(copy), std::move(notice)};
}

Status profileStore::remove(std::size_t index) {
  if (!present_ || index >= Profiles.size()) return Fail(kChooseProfile);
  const std::string id = Profiles[index].ID;
  VANTEL_TRY(storeLock held, lockAndReload());
  const auto found = indexOf(id);
  if (!found) return {};  // another window deleted it already, with its secrets
  const db::Profile profile = Profiles[*found];
  // A locked encrypted file could not give up the secrets afterwards: ask for it to be
  // unlocked first, before anything changes.
  if (profile.SecretFile && (profile.Keychain || profile.SSHKeychain) && secrets_.file &&
      secrets_.file->Exists() && !secrets_.file->Unlocked()) {
    return Fail(fmt::format(
        "the saved {} could not be removed from the {} (unlock it first); profile was not "
        "deleted",
        profile.Keychain ? "password" : "SSH key passphrase", storeWord(true)));
  }
  // The profile goes first and its secrets after, listed as retired until they are gone, so
  // no step's failure leaves a profile whose secret is missing.
  detail::retiredSecrets retired(file_.path);
  retired.load();
  VANTEL_TRY_STATUS(retired.add(detail::secretsNamedBy(secretsOf(profile))));
  std::map<std::string, profileMeta> meta = Meta;
  meta.erase(profile.ID);
  std::vector<db::Profile> list = Profiles;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(*found));
  Status written = writeAll(std::move(list), Groups, std::move(meta));
  if (!written) (void)readFile();
  retired.sweep(secrets_, Profiles);
  return written;
}

}  // namespace vantel::store
