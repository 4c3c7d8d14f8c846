#include "stores/secrets_file.h"

#include <sys/stat.h>

#include <cerrno>

#include <utility>

#include "stores/private_file.h"
#include "stores/secrets_format.h"
#include "stores/store_errors.h"

namespace vantel::store {
namespace {

// The private-file read refuses an oversized file as unsafe; for this file that stays the
// damaged case (its content would be cut), while a link or device stays unsafe.
bool oversizedRegularFile(const std::filesystem::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         static_cast<std::uint64_t>(st.st_size) > kSecretsReadLimit;
}

// An error of `kind` with its own fixed text that keeps the underlying failure as its cause.
Error withCause(const ErrorKind& kind, Error cause) {
  return Error::Of(kind, kind.name, std::move(cause));
}

}  // namespace

SecretFile::SecretFile(PathSource path) : path_(std::move(path)) {}

bool SecretFile::Exists() const {
  auto path = path_();
  if (!path) return false;
  struct stat st;
  return ::lstat(path->c_str(), &st) == 0;
}

bool SecretFile::Unlocked() {
  std::lock_guard lock(mu_);
  return state_ != nullptr;
}

Result<std::optional<std::string>> SecretFile::readBytes() const {
  VANTEL_TRY(auto path, path_());
  auto bytes = workspaceStore{path}.read(kSecretsReadLimit);
  if (bytes) return bytes;
  const Error& err = bytes.error();
  // Growth past the limit during the read, or bytes that are not UTF-8: the content is no
  // record of ours either way.
  if (err.Is(kCannotReadConfig)) return Fail(withCause(kSecretsFileDamaged, err));
  if (err.Is(kUnsafeConfigFile) && oversizedRegularFile(path)) return Fail(kSecretsFileDamaged);
  return bytes;
}

Status SecretFile::Open(std::string_view passphrase, std::string_view repetition) {
  std::lock_guard lock(mu_);
  if (state_ != nullptr) return Ok();
  // Another window may be creating the file at this moment: one of the two makes it, the
  // other then unlocks what it made.
  VANTEL_TRY(auto path, path_());
  VANTEL_TRY(storeLock held, storeLock::acquire(path));
  VANTEL_TRY(auto bytes, readBytes());
  VANTEL_TRY_STATUS(bytes ? unlock(*bytes, passphrase) : create(passphrase, repetition));
  if (auto seen = versionOf(path)) state_->identity = *seen;
  return Ok();
}

Status SecretFile::create(std::string_view passphrase, std::string_view repetition) {
  if (passphrase.size() < kSecretsMinPassphrase) return Fail(kSecretsPassphraseTooShort);
  if (repetition != passphrase) return Fail(kSecretsPassphrasesDiffer);
  VANTEL_TRY(std::string salt, detail::randomBytes(detail::kSaltBytes));
  VANTEL_TRY(detail::SecretKey key, detail::deriveKey(passphrase, salt));
  const std::map<std::string, std::string> empty;
  VANTEL_TRY_STATUS(write(key, salt, empty));
  state_ = std::make_unique<unlockedState>(unlockedState{key, std::move(salt), {}, {}});
  return Ok();
}

Status SecretFile::unlock(std::string_view bytes, std::string_view passphrase) {
  auto record = detail::decodeSealed(bytes);
  if (!record) return Fail(kSecretsFileDamaged);
  if (passphrase.empty()) return Fail(kSecretsPassphraseMissing);
  VANTEL_TRY(detail::SecretKey key, detail::deriveKey(passphrase, record->salt));
  auto plaintext = detail::unseal(key, record->nonce, record->salt, record->data);
  if (!plaintext) return Fail(kSecretsWrongPassphrase);
  auto secrets = detail::decodeSecretMap(*plaintext);
  if (!secrets) return Fail(kSecretsWrongPassphrase);
  state_ = std::make_unique<unlockedState>(
      unlockedState{key, std::move(record->salt), std::move(*secrets), {}});
  return Ok();
}

Status SecretFile::write(const detail::SecretKey& key, std::string_view salt,
                         const std::map<std::string, std::string>& secrets) const {
  VANTEL_TRY(auto path, path_());
  VANTEL_TRY(std::string nonce, detail::randomBytes(detail::kNonceBytes));
  detail::sealedRecord record;
  record.data = detail::seal(key, nonce, salt, detail::encodeSecretMap(secrets));
  record.salt = std::string(salt);
  record.nonce = std::move(nonce);
  const std::string text = detail::encodeSealed(record);

  const workspaceStore file{path};
  if (auto made = file.privateDirectory(); !made) {
    return Fail(withCause(kSecretsFolderUncreatable, std::move(made).error()));
  }
  if (auto written = file.write(text); !written) {
    return Fail(withCause(kSecretsFileUnwritable, std::move(written).error()));
  }
  return Ok();
}

Result<std::optional<std::map<std::string, std::string>>> SecretFile::onDisk() {
  VANTEL_TRY(auto path, path_());
  const auto seen = versionOf(path);
  if (!seen) {
    if (errno == ENOENT) return std::optional<std::map<std::string, std::string>>();
    return Fail(kSecretsFileDamaged);
  }
  if (*seen == state_->identity) return std::optional<std::map<std::string, std::string>>();
  VANTEL_TRY(auto bytes, readBytes());
  if (!bytes) return std::optional<std::map<std::string, std::string>>();
  auto record = detail::decodeSealed(*bytes);
  if (!record) return Fail(kSecretsFileDamaged);
  // A file made again under another passphrase cannot be merged into: this window's key no
  // longer opens it.
  if (record->salt != state_->salt) return Fail(kSecretsWrongPassphrase);
  auto plaintext = detail::unseal(state_->key, record->nonce, record->salt, record->data);
  if (!plaintext) return Fail(kSecretsWrongPassphrase);
  auto secrets = detail::decodeSecretMap(*plaintext);
  if (!secrets) return Fail(kSecretsWrongPassphrase);
  state_->identity = *seen;
  return std::optional<std::map<std::string, std::string>>(std::move(*secrets));
}

Result<SecretFile::lookup> SecretFile::Get(std::string_view key) {
  std::lock_guard lock(mu_);
  if (state_ == nullptr) {
    if (Exists()) return Fail(kSecretsFileLocked);
    return lookup{};
  }
  // Another window may have saved a secret since: take the file's map when it changed. A
  // file that cannot be read now leaves the held map in use.
  if (auto current = onDisk(); current && *current) state_->secrets = std::move(**current);
  auto it = state_->secrets.find(std::string(key));
  if (it == state_->secrets.end()) return lookup{};
  return lookup{it->second, true};
}

Status SecretFile::Set(std::string_view key, std::string_view secret) {
  std::lock_guard lock(mu_);
  if (state_ == nullptr) {
    if (secret.empty() && !Exists()) return Ok();
    return Fail(kSecretsFileLocked);
  }
  // The change is applied to the map as it is on disk, under the file's lock, so a secret
  // another window saved in the meantime stays.
  VANTEL_TRY(auto path, path_());
  VANTEL_TRY(storeLock held, storeLock::acquire(path));
  VANTEL_TRY(auto onFile, onDisk());
  if (onFile) state_->secrets = std::move(*onFile);
  auto it = state_->secrets.find(std::string(key));
  const std::string_view current = it == state_->secrets.end() ? "" : std::string_view(it->second);
  if (current == secret) return Ok();
  auto changed = state_->secrets;
  if (secret.empty()) {
    changed.erase(std::string(key));
  } else {
    changed.insert_or_assign(std::string(key), std::string(secret));
  }
  VANTEL_TRY_STATUS(write(state_->key, state_->salt, changed));
  state_->secrets = std::move(changed);
  if (auto seen = versionOf(path)) state_->identity = *seen;
  return Ok();
}

Result<std::filesystem::path> secretsFilePath() {
  VANTEL_TRY(auto dir, configDirectory());
  return dir / "secrets.enc";
}

SecretFile& secretsFile() {
  static SecretFile file(secretsFilePath);
  return file;
}

}  // namespace vantel::store
