/*
 * Translates between the fixed-size record the screens use and the profileForm the driver works
 * with, and pushes the engine list and the secrets file's state to the screens. Engines and TLS
 * modes cross as list positions, so enginesToC, connectionRecord and connectionFromC must agree on
 * the order of db::Engines(). Typed passwords pass through a stack record that is wiped once it
 * has been converted or handed over. saveProfileForm makes no screen calls and does its saving
 * under the caller's mutex.
 */
#include "app/connect/connection_form.h"

#include <sodium.h>
#include <string.h>

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "base/text.h"
#include "dbclient/drivers/engines.h"
#include "dbclient/sql/text.h"
#include "gui/gui_updates.h"
#include "stores/profile_store.h"
#include "stores/project.h"
#include "stores/secrets_file.h"

namespace vantel::app {
namespace {

constexpr const char* kEnvironments[] = {"development", "staging", "production"};

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Empty: 0, the default. Zero or anything but a whole number: -1, so validation names the field.
std::int64_t wholeNumber(std::string_view text) {
  // " 30 " gives 30 and "" gives 0, while "30s", "+5", "0" and a number too large for 64 bits all
  // give -1. A typed negative such as "-5" is returned as it is.
  text = trimmed(text);
  if (text.empty()) return 0;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v == 0) return -1;
  return v;
}

template <std::size_t N>
void put(char (&dst)[N], std::string_view s) {
  // One byte is kept back for the terminator, so an 8-byte field holds at most 7 bytes of text.
  // The emptiness test avoids calling memcpy with the null pointer an empty view may carry.
  const std::string_view cut = CutUTF8(s, N - 1);
  if (!cut.empty()) memcpy(dst, cut.data(), cut.size());
  dst[cut.size()] = 0;
}

template <std::size_t N>
void putNumber(char (&dst)[N], std::int64_t v) {
  // Zero and negative values become an empty field, so a -1 from wholeNumber is shown blank and
  // reads back as 0, the default.
  put(dst, v > 0 ? std::to_string(v) : std::string());
}

// The index of the first exact match, or -1. Callers decide what -1 means: the environment passes
// it on, the TLS mode turns it into 0.
template <typename List, typename T>
int position(const List& list, const T& word) {
  int i = 0;
  for (const auto& w : list) {
    if (std::string_view(w) == word) return i;
    ++i;
  }
  return -1;
}

// sodium_memzero is used because a plain memset on a record about to go out of scope may be
// optimised away.
void wipeRecord(gui_connection_form& f) {
  sodium_memzero(f.password, sizeof f.password);
  sodium_memzero(f.passphrase, sizeof f.passphrase);
}

}  // namespace

// The reverse of connectionRecord; the codes for auth (1, 2) and tunnel (1, 2) must stay the same
// in both. Fields that belong to an unselected sign-in or tunnel are not copied, so text left in
// them does not reach the profile.
profileForm connectionFromC(const gui_connection_form& f) {
  profileForm out;
  db::Profile& p = out.profile;
  p.ID = f.id;
  p.Name = f.name;
  p.Path = f.path;
  p.Host = f.host;
  p.Port = f.port;
  p.Database = f.database;
  p.Username = f.username;
  p.CA = f.ca;
  p.ClientCert = f.cert;
  p.ClientKey = f.key;
  p.Keychain = f.keychain != 0;
  p.MaxConnections = f.pool_max;
  p.ConnectTimeout = f.pool_timeout;
  p.IdleClose = f.pool_idle;
  p.QueryTimeout = wholeNumber(f.timeout);
  p.RowLimit = wholeNumber(f.row_limit);
  if (f.auth == 1) p.Auth = "aws-iam";
  if (f.auth == 2) {
    p.Auth = "aws-secret";
    p.AWSSecret = trimmed(f.aws_secret);
  }
  if (!p.Auth.empty()) p.Keychain = false;  // AWS sign-in saves no password
  // The AWS profile and region serve both the SSM tunnel and AWS sign-in, so either one brings
  // them along.
  if (f.tunnel == 2 || !p.Auth.empty()) {
    p.AWSProfile = f.aws_profile;
    p.AWSRegion = f.aws_region;
  }
  if (f.tunnel == 1) {
    p.Tunnel = "ssh";
    p.SSHHost = f.ssh_host;
    p.SSHPort = f.ssh_port;
    p.SSHUser = f.ssh_user;
    p.SSHKeyFile = f.ssh_key;
    p.SSHJump = f.ssh_jump;
    p.SSHAgent = f.ssh_agent != 0;
    p.SSHKeychain = f.ssh_keychain != 0;
    p.SSHKeepAlive = f.ssh_keep_alive;
  } else if (f.tunnel == 2) {
    p.Tunnel = "aws-ssm";
    p.SSMTarget = f.ssm_target;
  }
  // Has to follow the sign-in and tunnel blocks, which settle both keychain flags. With auth 1, a
  // ticked keychain and no SSH keychain, both flags are false here and SecretFile stays false even
  // if its box is ticked.
  p.SecretFile = f.secret_file != 0 && (p.Keychain || p.SSHKeychain);
  const auto engines = db::Engines();
  // The record holds -1 for an engine that is not in the list; Engine and TLS then keep the
  // profile's defaults. The TLS position is checked against this engine's own modes, as the lists
  // differ by engine.
  if (f.engine >= 0 && static_cast<std::size_t>(f.engine) < engines.size()) {
    const db::Engine& e = engines[static_cast<std::size_t>(f.engine)];
    p.Engine = e.ID;
    if (!e.File() && f.tls >= 0 && static_cast<std::size_t>(f.tls) < e.TLSModes.size())
      p.TLS = e.TLSModes[static_cast<std::size_t>(f.tls)];
  }
  if (f.environment >= 0 && f.environment < 3) p.Environment = kEnvironments[f.environment];
  out.password = f.password;
  out.passphrase = f.passphrase;
  out.structured = f.structured != 0;
  return out;
}

gui_connection_form connectionRecord(std::string_view password, std::string_view passphrase,
                                     bool shared, const db::Profile& p) {
  // Zero-initialised, so every field not set below reaches the screens as empty or 0.
  gui_connection_form f{};
  put(f.id, p.ID);
  put(f.name, p.Name);
  put(f.path, p.Path);
  put(f.host, p.Host);
  put(f.port, p.Port);
  put(f.database, p.Database);
  put(f.username, p.Username);
  put(f.password, password);
  put(f.ca, p.CA);
  put(f.cert, p.ClientCert);
  put(f.key, p.ClientKey);
  put(f.aws_profile, p.AWSProfile);
  put(f.aws_region, p.AWSRegion);
  put(f.ssm_target, p.SSMTarget);
  put(f.ssh_host, p.SSHHost);
  put(f.ssh_port, p.SSHPort);
  put(f.ssh_user, p.SSHUser);
  put(f.ssh_key, p.SSHKeyFile);
  put(f.ssh_jump, p.SSHJump);
  put(f.passphrase, passphrase);
  put(f.aws_secret, p.AWSSecret);
  putNumber(f.timeout, p.QueryTimeout);
  putNumber(f.row_limit, p.RowLimit);
  const auto engines = db::Engines();
  f.engine = -1;
  for (std::size_t i = 0; i < engines.size(); ++i) {
    if (engines[i].ID == p.Engine) f.engine = static_cast<int32_t>(i);
  }
  f.environment = position(kEnvironments, p.Environment);
  f.tls = 0;
  // A mode this engine does not list falls back to position 0, its first mode, because the
  // record's TLS field has no "unknown" value.
  if (f.engine >= 0) {
    const int tls = position(engines[static_cast<std::size_t>(f.engine)].TLSModes, p.TLS);
    f.tls = tls < 0 ? 0 : tls;
  }
  f.keychain = p.Keychain ? 1 : 0;
  f.auth = p.Auth == "aws-iam" ? 1 : p.Auth == "aws-secret" ? 2 : 0;
  f.tunnel = p.Tunnel == "ssh" ? 1 : p.Tunnel == "aws-ssm" ? 2 : 0;
  f.ssh_agent = p.SSHAgent ? 1 : 0;
  f.ssh_keychain = p.SSHKeychain ? 1 : 0;
  f.ssh_keep_alive = static_cast<int32_t>(p.SSHKeepAlive);
  f.secret_file = p.SecretFile ? 1 : 0;
  f.pool_max = static_cast<int32_t>(p.MaxConnections);
  f.pool_timeout = static_cast<int32_t>(p.ConnectTimeout);
  f.pool_idle = static_cast<int32_t>(p.IdleClose);
  // A record built from a profile is marked structured, which connectionFromC reads back as a form
  // rather than a bare URL.
  f.structured = 1;
  f.shared = shared ? 1 : 0;
  return f;
}

void connectionToC(std::string_view password, std::string_view passphrase, bool shared,
                   const db::Profile& profile) {
  // The record lives on this stack frame, so the pointer passed to gui_connection_set is valid
  // only during that call.
  gui_connection_form f = connectionRecord(password, passphrase, shared, profile);
  gui_connection_set(&f);
  wipeRecord(f);
}

profileForm readConnectionForm() {
  gui_connection_form f{};
  gui_connection_get(&f);
  profileForm out = connectionFromC(f);
  wipeRecord(f);
  return out;
}

void enginesToC() {
  // Emptied first so that a repeated call does not list the engines twice. Entries are then added
  // in list order, since the form's engine number is that position.
  gui_engines_reset();
  for (const db::Engine& e : db::Engines()) {
    gui_engine_info info{};
    put(info.label, e.Preview ? std::string(e.Name) + " (Preview)" : std::string(e.Name));
    put(info.port, e.DefaultPort);
    std::size_t n = 0;
    // Labels beyond GUI_TLS_LABELS_MAX are dropped and tls_count reports only those copied. A
    // label's position is what comes back as the index into TLSModes.
    for (; n < e.TLSLabels.size() && n < GUI_TLS_LABELS_MAX; ++n)
      put(info.tls_labels[n], e.TLSLabels[n]);
    info.tls_count = static_cast<int32_t>(n);
    info.remote = e.File() ? 0 : 1;
    info.optional_database = e.OptionalDatabase;
    info.cert_files = e.CertFiles;
    info.aws_iam = e.AWSIAM;
    info.aws_secret = e.AWSSecret;
    info.rds = e.RDSDiscovery;
    info.preview = e.Preview;
    put(info.preview_short, e.PreviewShort);
    put(info.preview_detail, e.PreviewDetail);
    // Set only for a plugin engine that declares no transactions; an engine without a plugin gets
    // 0.
    info.no_transactions = e.Plugin && !e.Plugin->Transactions ? 1 : 0;
    gui_engine_add(&info);
  }
}

savedForm saveProfileForm(std::mutex& lock, store::profileStore& profiles, store::project* project,
                          const profileForm* form, std::string note) {
  // Without a form nothing is saved and the caller's note comes back unchanged; in the other cases
  // the note is dropped for the store's own notice or the error.
  if (!form) return {std::nullopt, std::move(note)};
  std::lock_guard hold(lock);
  const db::Profile& p = form->profile;
  // The ID decides the destination: a profile the open project shares is saved through the
  // project, any other goes to the personal store. The lock covers both the question and the save,
  // so the answer cannot change in between.
  Result<store::savedProfile> saved = project && project->shared(p.ID)
                                          ? project->saveShared(form->password, form->passphrase, p)
                                          : profiles.save(form->password, form->passphrase, p);
  if (!saved)
    return {std::nullopt,
            "Edits to " + p.Name + " not saved: " + db::ErrorText(saved.error()) + "."};
  return {std::move(saved->profile), std::move(saved->notice)};
}

// Runs after a save and reads the screens again, because the form may have moved on to another
// profile meanwhile.
void noteSavedProfile(const db::Profile* saved, const profileForm* savedForm,
                      profileForm& baseline) {
  if (!saved) return;
  gui_connection_saved_id(saved->Name.c_str(), saved->ID.c_str());
  if (!savedForm) return;
  const profileForm now = readConnectionForm();
  const db::Profile& p = now.profile;
  // A new profile has no ID in the form yet, so it is recognised by its name. If neither matches,
  // the form shows something else and its baseline must not be overwritten.
  if (p.ID == saved->ID || (p.ID.empty() && p.Name == saved->Name)) {
    // The baseline becomes the form that was saved, not the one on screen now, so text typed
    // during the save is not mistaken for saved text.
    baseline = *savedForm;
    baseline.profile.ID = saved->ID;
  }
}

void secretFileStateToC(store::SecretFile& file, int open, std::string_view message) {
  // A string_view need not end in a zero byte, so it is copied before c_str() is passed on.
  const std::string text(message);
  gui_secretfile_state(file.Exists() ? 1 : 0, file.Unlocked() ? 1 : 0, open, text.c_str());
}

std::string unlockSecretsFile(store::SecretFile& file) {
  Status opened = file.Open(gui_secretfile_passphrase(), gui_secretfile_repeat());
  // Returns before gui_secretfile_clear, so that call is made only after the file has opened.
  if (!opened) {
    std::string error = db::ErrorText(opened.error());
    secretFileStateToC(file, 1, error);
    return error;
  }
  gui_secretfile_clear();
  secretFileStateToC(file, -1, "");
  static constexpr const char* kUnlocked = "Encrypted secrets file unlocked for this session.";
  gui_connection_status(kUnlocked);
  return kUnlocked;
}

}  // namespace vantel::app
