// The shared profiles of a project as one user sees them: the project's fields with the user's
// personal fields, and the saving of those personal fields and secrets.
#include <fmt/format.h>

#include "base/json.h"
#include "stores/project.h"
#include "stores/project_internal.h"

namespace vantel::store {

namespace fs = std::filesystem;

namespace {

// The one place that decides which fields are personal, used for both reading and saving. Without
// an SSH tunnel the SSH fields of `into` stay untouched, so stray SSH settings do not reach such a
// profile.
void takePersonal(db::Profile& into, const db::Profile& from, bool ssh) {
  into.Username = from.Username;
  into.Keychain = from.Keychain;
  into.SecretFile = from.SecretFile;
  if (!ssh) return;
  into.SSHUser = from.SSHUser;
  into.SSHKeyFile = from.SSHKeyFile;
  into.SSHAgent = from.SSHAgent;
  into.SSHKeychain = from.SSHKeychain;
}

Json personalJSON(const personalFields& f) {
  Json out = Json::object();
  if (!f.Username.empty()) out["username"] = f.Username;
  if (f.Keychain) out["keychain"] = true;
  if (!f.SSHUser.empty()) out["ssh_user"] = f.SSHUser;
  if (!f.SSHKeyFile.empty()) out["ssh_key_file"] = f.SSHKeyFile;
  if (f.SSHAgent) out["ssh_agent"] = true;
  if (f.SSHKeychain) out["ssh_keychain"] = true;
  if (f.SecretFile) out["secret_file"] = true;
  if (!f.Target.empty()) out["target"] = f.Target;
  return out;
}

}  // namespace

// Paths count relative to the project folder, so moving the folder keeps the fingerprint:
// "/a/proj/db.sqlite" under "/a/proj" is hashed as "db.sqlite". User names, the id and the
// profile's name are not included, so changing them keeps saved credentials on offer.
std::string project::target(const db::Profile& p) const {
  const auto relative = [&](const std::string& path) {
    if (path.empty() || !fs::path(path).is_absolute()) return path;
    return fs::path(path).lexically_normal().lexically_relative(dir).generic_string();
  };
  // The order and number of values are part of the hash. Adding, removing or moving one changes
  // the fingerprints, and credentials saved before are then no longer offered.
  const Json fields =
      Json::array({relative(p.Path), relative(p.CA), relative(p.ClientCert), relative(p.ClientKey),
                   p.Engine, p.Host, p.Port, p.Database, p.TLS, p.Auth, p.AWSSecret, p.Tunnel,
                   p.AWSProfile, p.AWSRegion, p.SSMTarget, p.SSHHost, p.SSHPort, p.SSHJump});
  return detail::sha256Hex16(GoJSON(fields));
}

// With `checkTarget` false the opt-ins come back as they were saved, even for another target;
// saveShared needs that to know which secrets exist.
db::Profile project::withPersonal(const db::Profile& effective, bool checkTarget) const {
  db::Profile out = effective;
  auto it = personal.find(out.ID);
  if (it == personal.end()) return out;
  const personalFields& f = it->second;
  db::Profile mine;
  mine.Username = f.Username;
  mine.Keychain = f.Keychain;
  mine.SecretFile = f.SecretFile;
  mine.SSHUser = f.SSHUser;
  mine.SSHKeyFile = f.SSHKeyFile;
  mine.SSHAgent = f.SSHAgent;
  mine.SSHKeychain = f.SSHKeychain;
  takePersonal(out, mine, out.Tunnel == "ssh");
  // Only the credential opt-ins are withdrawn on a mismatch; the user names, key file and agent
  // choice stay. `personal` is not changed, so the opt-ins return if the project goes back to the
  // old target.
  if (checkTarget && (f.Keychain || f.SSHKeychain) && f.Target != target(out)) {
    // Saved for another target: the credentials are not offered here.
    out.Keychain = out.SSHKeychain = out.SecretFile = false;
  }
  return out;
}

std::vector<db::Profile> project::profiles() const {
  std::vector<db::Profile> out;
  out.reserve(effective_.size());
  for (const db::Profile& p : effective_) out.push_back(withPersonal(p, true));
  return out;
}

std::optional<db::Profile> project::shared(std::string_view id) const {
  if (ids.find(std::string(id)) == ids.end()) return std::nullopt;
  for (const db::Profile& p : effective_) {
    if (p.ID == id) return withPersonal(p, true);
  }
  return std::nullopt;
}

Result<savedProfile> project::saveShared(std::string_view password, std::string_view passphrase,
                                         const db::Profile& given) {
  const db::Profile current = shared(given.ID).value_or(db::Profile{});
  // Starts from the project's fields, so a changed host or database in `given` is ignored.
  db::Profile next = current;
  takePersonal(next, given, current.Tunnel == "ssh");
  VANTEL_TRY_STATUS(db::Validate(next));
  // `current` hides opt-ins saved for another target, while `before` shows them. If the project
  // has moved a profile with a saved password, current.Keychain is false but before.Keychain is
  // true, and the old secret is still accounted for below.
  db::Profile before = current;
  for (const db::Profile& p : effective_) {
    if (p.ID == current.ID) before = withPersonal(p, false);
  }
  secretProfile secretsNow{next.ID, next.Keychain, next.SSHKeychain, next.SecretFile};
  const secretProfile secretsBefore{before.ID, before.Keychain, before.SSHKeychain,
                                    before.SecretFile};
  VANTEL_TRY(std::string notice,
             storeSecrets(secrets, secretsNow, password, passphrase, secretsBefore));
  // Copied back after storeSecrets so that the written settings and the returned profile agree
  // with the flags in `secretsNow`.
  next.Keychain = secretsNow.keychain;
  next.SSHKeychain = secretsNow.sshKeychain;
  // The old secrets go only once the settings naming the new ones are written.
  VANTEL_TRY_STATUS(savePersonal(next));
  // A failure here is returned although the new settings are already on disk and in `personal`.
  VANTEL_TRY_STATUS(dropSecrets(secrets, secretsNow, secretsBefore));
  constexpr std::string_view kSaved = "Profile saved";
  // A notice without this phrase is passed on unchanged.
  if (const std::size_t at = notice.find(kSaved); at != std::string::npos) {
    notice.replace(at, kSaved.size(), "Your settings for this shared profile saved");
  }
  return savedProfile{std::move(next), std::move(notice)};
}

// Works on a copy, so a failed write leaves `personal` as it was. The entry is replaced as a whole
// and stamped with the present target, which makes its opt-ins valid again after the project has
// moved the profile.
Status project::savePersonal(const db::Profile& p) {
  std::map<std::string, personalFields> next = personal;
  // The values are positional and must follow the member order of personalFields; several
  // neighbours share a type, so a swap could compile unnoticed.
  next[p.ID] = personalFields{p.Username, p.Keychain,    p.SSHUser,    p.SSHKeyFile,
                              p.SSHAgent, p.SSHKeychain, p.SecretFile, target(p)};
  Json entries = Json::object();  // std::map: sorted ids, as the file keeps them
  for (const auto& [id, fields] : next) entries[id] = personalJSON(fields);
  const Json doc = {{"version", 1}, {"profiles", std::move(entries)}};
  if (!store.write(GoJSONIndent(doc))) return Fail(kPersonalNotSaved);
  personal = std::move(next);
  return {};
}

}  // namespace vantel::store
