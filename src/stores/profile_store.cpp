#include "stores/profile_store.h"

#include <sys/random.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>

#include "dbclient/core/engines.h"
#include "stores/profile_codec.h"
#include "stores/text_space.h"

namespace vantel::store {

namespace fs = std::filesystem;

namespace {

bool systemRandom(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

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
  if (!isProfileIdentity(profile.ID) || detail::trimSpace(profile.Name).empty()) {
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
  VANTEL_TRY(auto text, store.file_.read(kProfilesFileLimit));
  if (text) {
    VANTEL_TRY(detail::profilesDocument doc, detail::decodeProfiles(*text));
    if (doc.profiles.size() > kMaxSavedProfiles) return Fail(kMalformedProfiles);
    VANTEL_TRY_STATUS(validateOrganization(doc.groups, doc.meta));
    for (std::size_t i = 0; i < doc.profiles.size(); ++i) {
      const db::Profile& p = doc.profiles[i];
      const bool repeated = std::any_of(
          doc.profiles.begin(), doc.profiles.begin() + i,
          [&](const db::Profile& earlier) { return earlier.ID == p.ID || earlier.Name == p.Name; });
      if (repeated || !validateSavedProfile(p)) return Fail(kInvalidProfile);
    }
    store.Version = doc.version;
    store.Profiles = std::move(doc.profiles);
    store.Groups = std::move(doc.groups);
    store.Meta = std::move(doc.meta);
  }
  store.present_ = true;
  return store;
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
  if (bytes.size() > kProfilesFileLimit || !file_.write(bytes)) return Fail(kProfilesNotSaved);
  Version = 2;
  Profiles = std::move(profiles);
  Groups = std::move(groups);
  Meta = std::move(meta);
  return {};
}

Status profileStore::write(std::vector<db::Profile> profiles) {
  if (!present_) return Fail(kNoStorage);
  return writeAll(std::move(profiles), Groups, Meta);
}

Result<savedProfile> profileStore::save(std::string_view password, std::string_view passphrase,
                                        db::Profile profile) {
  if (!present_) return Fail(kNoStorageToSave);
  const std::string_view name = detail::trimSpace(profile.Name);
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

  secretProfile secrets = secretsOf(profile);
  const secretProfile before = updated ? secretsOf(Profiles[*updated]) : secretProfile{};
  VANTEL_TRY(std::string notice, saveSecrets(secrets_, secrets, password, passphrase, before));
  profile.Keychain = secrets.keychain;
  profile.SSHKeychain = secrets.sshKeychain;

  std::vector<db::Profile> list = Profiles;
  if (updated) {
    list[*updated] = profile;
  } else {
    list.push_back(profile);
  }
  if (!writeAll(std::move(list), Groups, Meta)) {
    // A new profile's secrets would be orphans: nothing refers to its id any more.
    if (isNew && profile.Keychain) {
      (void)secretDelete(secrets_, profile.SecretFile, passwordAccount(profile.ID));
    }
    if (isNew && profile.SSHKeychain) {
      (void)secretDelete(secrets_, profile.SecretFile, passphraseAccount(profile.ID));
    }
    return Fail(kSaveFailed);
  }
  return savedProfile{std::move(profile), std::move(notice)};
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
  if (Profiles.size() >= kMaxSavedProfiles) return Fail(kTooManyToDuplicate);
  db::Profile copy = Profiles[index];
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
  const db::Profile& profile = Profiles[index];
  if (profile.Keychain &&
      !secretDelete(secrets_, profile.SecretFile, passwordAccount(profile.ID))) {
    return Fail(fmt::format(
        "the saved password could not be removed from the {} (unlock it first); profile was not "
        "deleted",
        storeWord(profile.SecretFile)));
  }
  if (profile.SSHKeychain &&
      !secretDelete(secrets_, profile.SecretFile, passphraseAccount(profile.ID))) {
    return Fail(fmt::format(
        "the saved SSH key passphrase could not be removed from the {} (unlock it first); "
        "profile was not deleted",
        storeWord(profile.SecretFile)));
  }
  std::map<std::string, profileMeta> meta = Meta;
  meta.erase(profile.ID);
  std::vector<db::Profile> list = Profiles;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  return writeAll(std::move(list), Groups, std::move(meta));
}

}  // namespace vantel::store
