// The encrypted secrets file, secrets.enc in the configuration folder: saved connection secrets
// for users who keep them out of the OS credential store, sealed with a key derived from a
// passphrase the user chose when the file was made.
//
// - The file starts locked in every run. `Open` unlocks it once (creating it when there is
//   none); the key and the decrypted map then stay in memory until the object goes, and every
//   change rewrites the whole file. Nothing locks it again.
// - Two windows may share the file. While unlocked, the held map answers `Get` until the file
//   changes on disk; then the file's map is read again with the held key. `Set` takes the
//   advisory lock beside the file (secrets.enc.lock), applies its change to the map as it is
//   on disk and writes; `Open` takes the same lock, so only one window creates the file.
// - The file is read and replaced through the private configuration file rules
//   (private_file.h): never through a link, at most 4 MiB, folder 0700, file 0600, atomic
//   replacement.
// - One lock per object guards key, salt and map; `Open`, `Get`, `Set` and `Unlocked` hold it
//   for their whole run (key derivation and file writes included). The program uses the one
//   process-wide object of `secretsFile()`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "stores/private_file.h"
#include "stores/secrets_crypto.h"

namespace vantel::store {

inline constexpr ErrorKind kSecretsFileDamaged{
    "Vantel's encrypted file is damaged or from a newer version"};
inline constexpr ErrorKind kSecretsPassphraseTooShort{
    "choose a passphrase of at least 8 characters for the encrypted file"};
inline constexpr ErrorKind kSecretsPassphrasesDiffer{
    "the two passphrases differ; type the same passphrase twice"};
inline constexpr ErrorKind kSecretsPassphraseMissing{"enter the encrypted file's passphrase"};
inline constexpr ErrorKind kSecretsWrongPassphrase{
    "wrong passphrase for the encrypted file (or the file is damaged)"};
inline constexpr ErrorKind kSecretsFileLocked{
    "Vantel's encrypted file is locked; unlock it with its passphrase"};
inline constexpr ErrorKind kSecretsFolderUncreatable{
    "cannot create Vantel's config folder for the encrypted file"};
inline constexpr ErrorKind kSecretsFileUnwritable{
    "cannot write the encrypted file; check config folder permissions"};

// The largest file read, and the shortest passphrase a new file accepts (bytes).
inline constexpr std::uint64_t kSecretsReadLimit = std::uint64_t{4} << 20;
inline constexpr std::size_t kSecretsMinPassphrase = 8;

class SecretFile {
 public:
  // Where the file lives, asked again on every use (the configuration folder may be unknown).
  using PathSource = std::function<Result<std::filesystem::path>()>;

  explicit SecretFile(PathSource path);
  SecretFile(const SecretFile&) = delete;
  SecretFile& operator=(const SecretFile&) = delete;

  // A secret looked up by `Get`.
  struct lookup {
    std::string secret;
    bool found = false;
  };

  // Whether something is at the path (a link counts and is not followed). False when the
  // configuration folder cannot be found. Takes no lock.
  [[nodiscard]] bool Exists() const;
  // Whether the key is held.
  [[nodiscard]] bool Unlocked();
  // Unlocks the file with `passphrase`, or creates it when there is none (then `repetition`
  // must equal it and it must have at least 8 bytes). Succeeds at once when already unlocked.
  // A failure leaves the file locked.
  [[nodiscard]] Status Open(std::string_view passphrase, std::string_view repetition);
  // The secret of `key`. Locked with a file present: kSecretsFileLocked; locked with no file:
  // not found.
  [[nodiscard]] Result<lookup> Get(std::string_view key);
  // Stores `secret` under `key`; an empty secret removes the key. Writes nothing when the value
  // is already the current one. A failure leaves the held map and the file as they were.
  [[nodiscard]] Status Set(std::string_view key, std::string_view secret);

 private:
  struct unlockedState {
    detail::SecretKey key;
    std::string salt;
    std::map<std::string, std::string> secrets;
    fileVersion identity;  // the version `secrets` was last read from or written as
  };

  // The map on disk when the file changed since this object last read or wrote it; nothing
  // when it did not or there is no file. Needs the key.
  [[nodiscard]] Result<std::optional<std::map<std::string, std::string>>> onDisk();

  // The record on disk, or nothing when no file exists.
  [[nodiscard]] Result<std::optional<std::string>> readBytes() const;
  [[nodiscard]] Status create(std::string_view passphrase, std::string_view repetition);
  [[nodiscard]] Status unlock(std::string_view bytes, std::string_view passphrase);
  [[nodiscard]] Status write(const detail::SecretKey& key, std::string_view salt,
                             const std::map<std::string, std::string>& secrets) const;

  PathSource path_;
  std::mutex mu_;
  std::unique_ptr<unlockedState> state_;  // null while locked
};

// The path of secrets.enc in the configuration folder.
[[nodiscard]] Result<std::filesystem::path> secretsFilePath();

// The process-wide encrypted secrets file at secretsFilePath() (static storage).
[[nodiscard]] SecretFile& secretsFile();

}  // namespace vantel::store
