// The connection form's bridge in a headless app on the open-connection dialog: conversions both
// ways, the engine list, saving forms into real stores in a scratch configuration folder, the
// profile lists, the secrets file's dialog, and the SSH and AWS look-ups over a fake aws program.
#include "app/connect/connection_form.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "app/connect/profile_lists.h"
#include "app/loop/requests.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/text.h"
#include "dbclient/drivers/engines.h"
#include "gui/connect/picker_state.h"
#include "gui/connect_fixture.h"
#include "net/aws_answers.h"
#include "stores/profile_store.h"
#include "stores/project.h"
#include "stores/secrets_file.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;
using vantel::testing::ConnUi;
using vantel::testing::EnvGuard;
using vantel::testing::TempDir;

// Taking the array by reference lets the compiler deduce N, so a longer text is cut to N - 1 bytes
// plus the terminator. A plain char pointer does not compile here.
template <std::size_t N>
void Set(char (&dst)[N], const std::string& s) {
  std::snprintf(dst, N, "%s", s.c_str());
}

// Replaces the file if it exists. The stream is a temporary that closes at the end of its
// statement, so the text can be read back as soon as this returns.
void Put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty text, not as a failure, so comparing two reads says
// nothing about whether the file exists.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The form holds choices as numbers and the profile holds words: engine 1 becomes postgres,
// environment 2 production and tunnel 1 ssh. Sign-in 9 matches no choice and becomes the empty
// word instead of failing the conversion.
TEST(ConnectionFromC, FormFieldsBecomeTheProfile) {
  gui_connection_form f{};
  std::snprintf(f.id, sizeof f.id, "abc");
  std::snprintf(f.name, sizeof f.name, "Shop");
  std::snprintf(f.host, sizeof f.host, "db.internal");
  std::snprintf(f.password, sizeof f.password, "s3cret");
  std::snprintf(f.timeout, sizeof f.timeout, "12x");
  std::snprintf(f.row_limit, sizeof f.row_limit, "500");
  f.engine = 1;
  f.environment = 2;
  f.tunnel = 1;
  f.auth = 9;
  f.structured = 1;
  profileForm p = connectionFromC(f);
  EXPECT_EQ(p.profile.ID, "abc");
  EXPECT_EQ(p.profile.Engine, "postgres");
  EXPECT_EQ(p.profile.Environment, "production");
  EXPECT_EQ(p.profile.Tunnel, "ssh");
  EXPECT_EQ(p.profile.Auth, "");
  EXPECT_EQ(p.profile.QueryTimeout, -1);  // not a whole number: validation names the field
  EXPECT_EQ(p.profile.RowLimit, 500);
  EXPECT_EQ(p.password, "s3cret");
  EXPECT_TRUE(p.structured);
}

TEST(ConnectionForm, ConversionsBothWays) {
  // One edit of the form and what must follow from it: form changes the starting form, profile
  // checks the converted profile, and shown checks the form made from that profile again. A null
  // shown skips the way back.
  struct Case {
    const char* what;
    std::function<void(gui_connection_form&)> form;
    std::function<void(const db::Profile&)> profile;
    std::function<void(const gui_connection_form&)> shown;  // the profile filled back
  } cases[] = {
      {"timeout 0 with spaces", [](auto& f) { Set(f.timeout, " 0 "); },
       [](const db::Profile& p) { EXPECT_EQ(p.QueryTimeout, -1); },
       [](const auto& f) { EXPECT_STREQ(f.timeout, ""); }},
      {"timeout 0", [](auto& f) { Set(f.timeout, "0"); },
       [](const db::Profile& p) { EXPECT_EQ(p.QueryTimeout, -1); },
       [](const auto& f) { EXPECT_STREQ(f.timeout, ""); }},
      {"timeout of letters", [](auto& f) { Set(f.timeout, "ab"); },
       [](const db::Profile& p) { EXPECT_EQ(p.QueryTimeout, -1); },
       [](const auto& f) { EXPECT_STREQ(f.timeout, ""); }},
      {"empty timeout", [](auto& f) { Set(f.timeout, ""); },
       [](const db::Profile& p) { EXPECT_EQ(p.QueryTimeout, 0); },
       [](const auto& f) { EXPECT_STREQ(f.timeout, ""); }},
      {"timeout 12 with spaces",
       [](auto& f) {
         // Spaces around a number are ignored: " 12 " is stored as 12 and comes back as "12".
         // Compare the 0 cases above, which give -1, while an empty field gives 0; both come back
         // as an empty field.
         Set(f.timeout, " 12 ");
         Set(f.row_limit, "-5");
       },
       [](const db::Profile& p) {
         EXPECT_EQ(p.QueryTimeout, 12);
         EXPECT_EQ(p.RowLimit, -5);  // kept, so validation names it
       },
       [](const auto& f) { EXPECT_STREQ(f.timeout, "12"); }},
      {"IAM sign-in saves no password",
       [](auto& f) {
         // The keychain tick is set on purpose: with IAM sign-in it must be dropped, so the
         // profile has Keychain false and the form made from it shows the tick cleared. The AWS
         // profile and region survive because this sign-in uses them.
         f.auth = 1;
         f.keychain = 1;
         Set(f.aws_profile, "prod");
         Set(f.aws_region, "eu-west-1");
       },
       [](const db::Profile& p) {
         EXPECT_FALSE(p.Keychain);
         EXPECT_EQ(p.Auth, "aws-iam");
         EXPECT_EQ(p.AWSProfile, "prod");
         EXPECT_EQ(p.AWSRegion, "eu-west-1");
       },
       [](const auto& f) {
         EXPECT_EQ(f.auth, 1);
         EXPECT_EQ(f.keychain, 0);
       }},
      {"secret ARN trimmed",
       [](auto& f) {
         // Sign-in 2 takes an ARN, and the two spaces on either side, as a paste may bring them,
         // must not reach the profile.
         f.auth = 2;
         Set(f.aws_secret, "  arn:aws:secretsmanager:x  ");
       },
       [](const db::Profile& p) {
         EXPECT_EQ(p.Auth, "aws-secret");
         EXPECT_EQ(p.AWSSecret, "arn:aws:secretsmanager:x");
       },
       [](const auto& f) { EXPECT_EQ(f.auth, 2); }},
      {"AWS fields only with SSM or AWS sign-in", [](auto& f) { Set(f.aws_profile, "prod"); },
       [](const db::Profile& p) { EXPECT_EQ(p.AWSProfile, ""); }, nullptr},
      {"secrets file without either keychain",
       [](auto& f) {
         // The secrets file is a place for saved secrets, so its tick counts only when a password
         // or passphrase is to be saved. Here neither keychain field is set, and an SSH tunnel
         // alone is not enough.
         f.secret_file = 1;
         f.tunnel = 1;
       },
       [](const db::Profile& p) { EXPECT_FALSE(p.SecretFile); },
       [](const auto& f) { EXPECT_EQ(f.secret_file, 0); }},
      {"secrets file with the passphrase saved",
       [](auto& f) {
         // The password's keychain field stays 0, so the saved SSH passphrase alone keeps the
         // tick. The tunnel is set because a direct connection drops ssh_keychain, as the next
         // case shows.
         f.secret_file = 1;
         f.tunnel = 1;
         f.ssh_keychain = 1;
       },
       [](const db::Profile& p) { EXPECT_TRUE(p.SecretFile); },
       [](const auto& f) { EXPECT_EQ(f.secret_file, 1); }},
      {"direct drops SSH and SSM fields",
       [](auto& f) {
         // The tunnel is left at 0 from the starting form. Values typed for a tunnel that is no
         // longer chosen must not end up in the stored profile.
         Set(f.ssh_host, "bastion");
         Set(f.ssh_user, "me");
         f.ssh_agent = 1;
         f.ssh_keychain = 1;
         Set(f.ssm_target, "i-0abc1234");
       },
       [](const db::Profile& p) {
         EXPECT_EQ(p.Tunnel, "");
         EXPECT_EQ(p.SSHHost, "");
         EXPECT_EQ(p.SSHUser, "");
         EXPECT_FALSE(p.SSHAgent || p.SSHKeychain);
         EXPECT_EQ(p.SSMTarget, "");
       },
       [](const auto& f) { EXPECT_EQ(f.tunnel, 0); }},
      {"a file engine takes no TLS",
       [](auto& f) {
         // The TLS code is set to a nonzero choice so that the empty TLS word can only come from
         // the engine being a file engine.
         f.engine = 0;
         f.tls = 1;
       },
       [](const db::Profile& p) {
         EXPECT_EQ(p.Engine, "sqlite");
         EXPECT_EQ(p.TLS, "");
       },
       [](const auto& f) {
         EXPECT_EQ(f.engine, 0);
         EXPECT_EQ(f.tls, 0);
       }},
      {"unknown engine and environment",
       [](auto& f) {
         // Codes outside the lists become empty words, and these come back as -1 and not 0: engine
         // 0 is sqlite, so a fallback to 0 would silently turn an unknown engine into a real one.
         // TLS does fall back to 0.
         f.engine = 99;
         f.environment = 7;
       },
       [](const db::Profile& p) {
         EXPECT_EQ(p.Engine, "");
         EXPECT_EQ(p.Environment, "");
       },
       [](const auto& f) {
         EXPECT_EQ(f.engine, -1);
         EXPECT_EQ(f.environment, -1);
         EXPECT_EQ(f.tls, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gui_connection_form f{};
    // Each case starts from the same valid choices, postgres with TLS code 2 and environment 0,
    // and changes only what it is about. Changing these values changes what cases that set no
    // engine or tunnel prove.
    f.engine = 1;
    f.tls = 2;
    f.environment = 0;
    c.form(f);
    const profileForm got = connectionFromC(f);
    c.profile(got.profile);
    if (!c.shown) continue;
    const gui_connection_form back = connectionRecord("", "", false, got.profile);
    c.shown(back);
    // A form made from a profile is marked structured whatever the profile holds.
    EXPECT_EQ(back.structured, 1);
  }

  // Profiles the form never produces: an unknown TLS word or engine.
  db::Profile odd;
  // Unknown words are treated differently by field: a TLS word that postgres does not list shows
  // as entry 0, the one labelled verify-full in the engine list, while an unknown engine shows as
  // -1, nothing chosen.
  odd.Engine = "postgres";
  odd.TLS = "bogus";
  EXPECT_EQ(connectionRecord("", "", false, odd).tls, 0);
  odd.Engine = "nope";
  EXPECT_EQ(connectionRecord("", "", false, odd).engine, -1);
  EXPECT_EQ(connectionRecord("", "", true, odd).shared, 1);
}

// The name field has room for 127 bytes and a terminator, so 200 one-byte letters are cut to 127.
TEST(ConnectionForm, LongTextsAreCutWithoutSplittingACharacter) {
  db::Profile p;
  p.Name = std::string(200, 'n');
  EXPECT_EQ(std::string(connectionRecord("", "", false, p).name).size(), 127u);
  p.Name.clear();
  // Two bytes each, 200 in all. The 127 bytes of room hold 63 whole characters, 126 bytes; a 127th
  // byte would be half of the 64th character and leave invalid UTF-8, so it is left out.
  for (int i = 0; i < 100; ++i) p.Name += "\xc3\xa9";  // é
  const std::string shown = connectionRecord("", "", false, p).name;
  EXPECT_EQ(shown.size(), 126u);
  EXPECT_TRUE(ValidUTF8(shown));
}

// Equality covers the profile's fields and both secrets. A comparison that left out the password
// or passphrase would take a form with a newly typed secret for an unchanged one.
TEST(ConnectionForm, ProfileFormsAreEqualOnlyWithEqualSecrets) {
  profileForm a;
  a.profile.Name = "Orders";
  a.password = "one";
  profileForm b = a;
  EXPECT_EQ(a, b);
  b.passphrase = "two";
  EXPECT_NE(a, b);
  b = a;
  b.profile.Host = "h";
  EXPECT_NE(a, b);
  // The language promises only that a moved-from string is valid, not that it is empty. The check
  // below therefore holds profileForm to more than a default move guarantees: no copy of the
  // password stays in the source.
  profileForm moved = std::move(b);
  EXPECT_EQ(moved.password, "one");
  EXPECT_TRUE(b.password.empty());  // NOLINT(bugprone-use-after-move): wiped on the move
}

TEST(ConnectionForm, ProfileActionsAreTheListedCodes) {
  // The sweep from 0 to 130 checks both directions, so a code that starts to count as a profile
  // action without being listed here fails too. Codes 37, 39 and 120 come back in the AWS look-up
  // tests as the sign-in marks.
  const std::set<int> listed = {26, 27, 28, 29, 30, 37, 38, 39, 59, 68, 72, 73, 113, 114, 120};
  for (int code = 0; code <= 130; ++code)
    EXPECT_EQ(profileAction(code), listed.count(code) == 1) << code;
}

using ConnectionFormUi = ConnUi;

// A position in this list doubles as the form's engine code: 0 is sqlite and 1 is postgres in the
// conversion tests too. Reordering the engine table therefore changes the meaning of the codes,
// not just the order on screen.
TEST_F(ConnectionFormUi, EnginesAreHandedOverInTableOrder) {
  enginesToC();
  ASSERT_EQ(g_connect.engine_count, static_cast<int>(db::Engines().size()));
  EXPECT_STREQ(g_connect.engines[0].label, "SQLite");
  EXPECT_EQ(g_connect.engines[0].remote, 0);
  EXPECT_STREQ(g_connect.engines[4].label, "SQL Server (Preview)");
  EXPECT_EQ(g_connect.engines[4].preview, 1);
  EXPECT_STREQ(g_connect.engines[1].tls_labels[0], "verify-full (recommended)");
  EXPECT_EQ(g_connect.engines[1].tls_count, static_cast<int>(db::Engines()[1].TLSLabels.size()));
  EXPECT_EQ(g_connect.engines[1].rds, 1);
  EXPECT_EQ(g_connect.engines[1].remote, 1);
  enginesToC();  // a second hand-over replaces the list
  EXPECT_EQ(g_connect.engine_count, static_cast<int>(db::Engines().size()));
}

// The profile is built to be consistent, since the conversion drops fields that do not fit the
// other choices: without the ssh tunnel the bastion and its user would be lost and the comparison
// would fail.
TEST_F(ConnectionFormUi, FormRoundTripsThroughTheDialog) {
  enginesToC();
  db::Profile p;
  p.ID = "0123456789abcdef0123456789abcdef";
  p.Name = "Orders";
  p.Environment = "staging";
  p.Engine = "postgres";
  p.Host = "db.internal";
  p.Port = "5432";
  p.Database = "orders";
  p.Username = "app";
  p.TLS = "require";
  p.Tunnel = "ssh";
  p.SSHHost = "bastion";
  p.SSHUser = "me";
  p.SSHKeepAlive = 15;
  p.QueryTimeout = 30;
  p.RowLimit = 500;
  connectionToC("pw", "phrase", false, p);
  const profileForm back = readConnectionForm();
  // Compares the whole profile, so a field lost in either direction fails here. The two secrets
  // travel beside the profile and come back although no keychain is ticked.
  EXPECT_EQ(back.profile, p);
  EXPECT_EQ(back.password, "pw");
  EXPECT_EQ(back.passphrase, "phrase");
  EXPECT_TRUE(back.structured);
}

// Real stores in a scratch configuration folder: profiles.json with secrets in a secrets file
// (unlocked for the run), and a project with two shared profiles.
class ProfileStores : public ConnUi {
 protected:
  // The order matters: the secrets file is opened first because both stores are given a pointer to
  // it, and the project file is written before openProject reads it.
  void SetUp() override {
    ConnUi::SetUp();
    enginesToC();
    file = std::make_unique<store::SecretFile>(
        [p = tmp / "config" / "secrets.enc"] { return Result<fs::path>(p); });
    // The file does not exist yet, so the passphrase is given twice, as creating one requires.
    ASSERT_TRUE(file->Open("file passphrase", "file passphrase"));
    store::profileStoreOptions o;
    o.file = tmp / "config" / "profiles.json";
    // The first place for secrets is left null, so the encrypted file is the one at hand and the
    // tests do not depend on a keychain. The pointer does not own the file; the fixture's
    // unique_ptr does.
    o.secrets = {nullptr, file.get()};
    auto opened = store::profileStore::open(o);
    ASSERT_TRUE(opened) << opened.error().message();
    profiles = std::move(*opened);
    Json shop = {{"id", "shop"},         {"name", "Shop"},        {"environment", "production"},
                 {"engine", "postgres"}, {"host", "db.internal"}, {"port", "5432"},
                 {"database", "shop"},   {"tls", "verify-full"},  {"tunnel", "ssh"},
                 {"ssh_host", "bastion"}};
    Json audit = {{"id", "audit"},
                  {"name", "Audit"},
                  {"environment", "staging"},
                  {"engine", "mysql"},
                  {"host", "audit.local"}};
    // Shop comes first in the array, and the tests below rely on that when they take
    // profiles().at(0) or the first row of the list.
    Put(projectFile(),
        GoJSONIndent(
            Json{{"version", 1}, {"name", "shop"}, {"profiles", Json::array({shop, audit})}}));
    auto proj = store::openProject(tmp / "shop", tmp / "config", {nullptr, file.get()});
    ASSERT_TRUE(proj) << proj.error().message();
    project = std::move(*proj);
  }
  fs::path projectFile() { return tmp / "shop" / ".vantel" / "project.json"; }
  // A complete postgres form that can be saved as it stands. It has no ID, so saving it asks for a
  // new profile and not for an update; a test that wants an update sets the ID itself.
  profileForm Form(const std::string& name) {
    profileForm f;
    f.profile.Name = name;
    f.profile.Environment = "development";
    f.profile.Engine = "postgres";
    f.profile.Host = "orders.internal";
    f.profile.TLS = "verify-full";
    f.structured = true;
    return f;
  }
  // Calls the code under test with the fixture's own lock and stores. A null form means there is
  // nothing to save, and the note is then what comes back as the notice.
  savedForm Save(const profileForm* form, std::string note = "") {
    return saveProfileForm(lock, profiles, project ? &*project : nullptr, form, std::move(note));
  }
  // Turns the postgres form into a SQLite one, clearing host and TLS, which a file engine does not
  // use. If the save is refused the test is marked as failed but goes on with an empty profile.
  db::Profile Personal(const std::string& name, const std::string& path) {
    profileForm f = Form(name);
    f.profile.Engine = "sqlite";
    f.profile.Host.clear();
    f.profile.TLS.clear();
    f.profile.Path = path;
    savedForm s = Save(&f);
    EXPECT_TRUE(s.profile) << s.notice;
    return s.profile.value_or(db::Profile{});
  }

  // Members are destroyed from the last to the first, so both stores go before the secrets file
  // they point to, and the scratch folder goes last. Keep this order when adding members.
  TempDir tmp;
  std::unique_ptr<store::SecretFile> file;
  std::mutex lock;
  store::profileStore profiles;
  std::optional<store::project> project;
};

TEST_F(ProfileStores, SavingFormsAsPersonalAndSharedProfiles) {
  savedForm none = Save(nullptr, "kept note");
  EXPECT_FALSE(none.profile);
  EXPECT_EQ(none.notice, "kept note");

  profileForm orders = Form("Orders");
  savedForm first = Save(&orders);
  ASSERT_TRUE(first.profile) << first.notice;
  EXPECT_TRUE(store::isProfileIdentity(first.profile->ID));
  EXPECT_EQ(profiles.Profiles.size(), 1u);

  // Save takes the form as const, so orders still has no ID after the first save. The second save
  // is thus another new profile with a name already taken, not an update of the first.
  savedForm again = Save(&orders);
  EXPECT_FALSE(again.profile);
  EXPECT_EQ(again.notice,
            "Edits to Orders not saved: that profile name already exists; load it to update it.");
  EXPECT_EQ(profiles.Profiles.size(), 1u);

  // An unknown engine cannot be saved over the stored profile.
  profileForm unknown = Form("Orders");
  // With the stored ID this is an update, so the name does not clash and the refusal must come
  // from the missing engine. The changed host shows that a refused save leaves the stored profile
  // as it was.
  unknown.profile.ID = first.profile->ID;
  unknown.profile.Engine.clear();
  unknown.profile.Host = "elsewhere";
  savedForm refused = Save(&unknown);
  EXPECT_FALSE(refused.profile);
  EXPECT_TRUE(refused.notice.starts_with("Edits to Orders not saved: choose")) << refused.notice;
  EXPECT_EQ(profiles.Profiles[0].Host, "orders.internal");

  // A shared profile keeps what the project defines; only the user's fields are stored.
  const std::string before = Read(projectFile());
  // The edit mixes both kinds of field: the host belongs to the project and must return to
  // db.internal, while the user name belongs to the user and is kept.
  const db::Profile shop = project->profiles().at(0);
  profileForm mine;
  mine.profile = shop;
  mine.profile.Host = "changed.internal";
  mine.profile.Username = "me";
  savedForm shared = Save(&mine);
  ASSERT_TRUE(shared.profile) << shared.notice;
  EXPECT_EQ(shared.profile->Host, "db.internal");
  EXPECT_EQ(shared.profile->Username, "me");
  EXPECT_EQ(Read(projectFile()), before);
  EXPECT_EQ(project->personal.at(shop.ID).Username, "me");
  EXPECT_EQ(profiles.Profiles.size(), 1u);
  // Opening the project again from disk shows that the user name was really stored. Since the
  // project file is unchanged, it was stored outside that file, and others who share the project
  // do not get it.
  auto reopened = store::openProject(tmp / "shop", tmp / "config", {nullptr, file.get()});
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->profiles().at(0).Username, "me");
  EXPECT_EQ(reopened->profiles().at(0).Host, "db.internal");
}

TEST_F(ProfileStores, ASavedFormGivesItsIdAndBaselineOnlyWhileShown) {
  profileForm orders = Form("Orders");
  orders.password = "pw";
  // The form being saved must also be the one in the dialog, because noteSavedProfile gives the
  // new ID and baseline only to a form that is still shown.
  connectionToC(orders.password, "", false, orders.profile);
  savedForm s = Save(&orders);
  ASSERT_TRUE(s.profile) << s.notice;
  profileForm baseline;
  noteSavedProfile(nullptr, &orders, baseline);  // nothing saved: nothing changes
  EXPECT_EQ(baseline, profileForm{});
  noteSavedProfile(&*s.profile, &orders, baseline);
  EXPECT_EQ(readConnectionForm().profile.ID, s.profile->ID);
  // The baseline is the form as the user sent it, password included, plus the new ID. A baseline
  // without the ID would differ from the dialog, which now carries it.
  profileForm expected = orders;
  expected.profile.ID = s.profile->ID;
  EXPECT_EQ(baseline, expected);

  // The user moved on to another profile before the save of a new form came back.
  profileForm billing = Form("Billing");
  // Showing Other before Billing's save is noted stands for a save that finishes late. If the ID
  // were written anyway, Other's fields would sit under Billing's ID and the next save would
  // overwrite the wrong profile.
  connectionToC("", "", false, Personal("Other", (tmp / "other.db").string()));
  const std::string otherID = readConnectionForm().profile.ID;
  savedForm b = Save(&billing);
  ASSERT_TRUE(b.profile) << b.notice;
  noteSavedProfile(&*b.profile, &billing, baseline);
  EXPECT_EQ(baseline, expected);
  EXPECT_EQ(readConnectionForm().profile.ID, otherID);
  // The save itself succeeded, so Billing must be in the list even though the dialog and baseline
  // were left alone.
  profilesToC(&profiles, &*project);
  bool listed = false;
  for (int i = 0; i < g_connect.profile_count; ++i)
    listed = listed || std::string(g_connect.profiles[i].label) == "Billing [development]";
  EXPECT_TRUE(listed);
}

TEST_F(ProfileStores, ProfileListsShowSharedFirstWithTheExportList) {
  // The two paths decide what can be exported: scratch.db lies beside the project folder shop,
  // data.db inside it.
  const fs::path scratch = tmp / "scratch.db";
  const db::Profile local = Personal("Scratch", scratch.string());
  const db::Profile inside = Personal("Inside", (tmp / "shop" / "data.db").string());
  ASSERT_TRUE(profiles.setMeta(local.ID, "team", "teal", true));
  connectionToC("", "", false, local);
  profilesToC(&profiles, &*project);
  Frames(3);
  EXPECT_TRUE(Has("Shop [production]"));
  // Two shared profiles and then two personal ones. Scratch is the first personal row, index 2,
  // and because it was put in the dialog above it is also the selected index.
  ASSERT_EQ(g_connect.profile_count, 4);
  EXPECT_STREQ(g_connect.profiles[0].label, "Shop [production]");
  EXPECT_STREQ(g_connect.profiles[0].detail,
               "postgres \u00b7 db.internal:5432/shop \u00b7 TLS verify-full \u00b7 via SSH "
               "bastion");
  EXPECT_EQ(g_connect.profiles[0].shared, 1);
  EXPECT_STREQ(g_connect.profiles[2].label, "Scratch [development]");
  EXPECT_EQ(std::string(g_connect.profiles[2].detail), "sqlite \u00b7 " + scratch.string());
  EXPECT_STREQ(g_connect.profiles[2].group, "team");
  EXPECT_EQ(g_connect.profiles[2].favorite, 1);
  EXPECT_EQ(gui_profile_index(), 2);
  EXPECT_STREQ(g_connect.project_name, "shop");
  // Only the two personal profiles are offered, since the shared ones are in the project already.
  // Export rows are therefore numbered on their own: Scratch is row 2 in the profile list but row
  // 0 here.
  ASSERT_EQ(g_connect.export_count, 2);
  EXPECT_STREQ(g_connect.exports[0].detail, "SQLite file outside the project folder");
  EXPECT_EQ(g_connect.exports[0].exportable, 0);
  EXPECT_EQ(g_connect.exports[1].exportable, 1);
  EXPECT_EQ(std::string(g_connect.exports[1].detail),
            "sqlite \u00b7 " + (tmp / "shop" / "data.db").string());
  (void)inside;
  // The export view shows the reason, and a profile with one cannot be ticked.
  g_connect.export_mode = 1;
  Frames(3);
  EXPECT_TRUE(Has("SQLite file outside the project folder"));
  // Both rows are found and clicked, but only Inside takes a tick, which is why the button counts
  // one profile.
  ASSERT_TRUE(Click("Scratch [development]"));
  ASSERT_TRUE(Click("Inside [development]"));
  EXPECT_EQ(gui_project_export_checked(0), 0);
  EXPECT_EQ(gui_project_export_checked(1), 1);
  EXPECT_TRUE(Has("Write 1 profile"));
  g_connect.export_mode = 0;

  // A demo run: no store, the project's profiles stay, no export list.
  profilesToC(nullptr, &*project);
  EXPECT_EQ(g_connect.store_available, 0);
  EXPECT_EQ(g_connect.profile_count, 2);
  EXPECT_EQ(g_connect.export_count, 0);
  // A store that was never opened, with no project either. The count and the project name must be
  // cleared, or the rows of the earlier hand-over would stay in the dialog.
  store::profileStore absent;
  profilesToC(&absent, nullptr);
  EXPECT_EQ(g_connect.profile_count, 0);
  EXPECT_STREQ(g_connect.project_name, "");
}

TEST_F(ConnectionFormUi, SecretsFileUnlocksFromItsDialog) {
  TempDir tmp;
  store::SecretFile file([p = tmp / "secrets.enc"] { return Result<fs::path>(p); });
  {
    // A separate object creates the file and is gone after this block. The outer one shares only
    // the path, so it finds an existing file that is still locked.
    store::SecretFile first([p = tmp / "secrets.enc"] { return Result<fs::path>(p); });
    ASSERT_TRUE(first.Open("long passphrase", "long passphrase"));
    ASSERT_TRUE(first.Set("k", "v"));
  }
  secretFileStateToC(file, 0, "");
  EXPECT_EQ(g_pick.file_exists, 1);
  EXPECT_EQ(g_pick.file_unlocked, 0);
  EXPECT_EQ(g_pick.file_open, 0);
  secretFileStateToC(file, 1, "");
  EXPECT_EQ(g_pick.file_open, 1);
  // A failed unlock keeps the dialog open for another try and shows the same text that is returned
  // to the caller.
  Set(g_pick.passphrase, "wrong passphrase");
  const std::string error = unlockSecretsFile(file);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(g_pick.file_open, 1);
  EXPECT_EQ(std::string(g_pick.file_error), error);
  // After a success both passphrase fields must be empty, so the typed secret does not stay in the
  // dialog's global state.
  Set(g_pick.passphrase, "long passphrase");
  EXPECT_EQ(unlockSecretsFile(file), "Encrypted secrets file unlocked for this session.");
  EXPECT_STREQ(g_pick.passphrase, "");
  EXPECT_STREQ(g_pick.repeat, "");
  EXPECT_EQ(g_pick.file_open, 0);
  EXPECT_EQ(g_pick.file_unlocked, 1);
  Frames(3);
  EXPECT_TRUE(Has("Encrypted secrets file unlocked for this session."));
}

TEST_F(ConnectionFormUi, SecretsFileCreationNeedsTheSameRepetition) {
  TempDir tmp;
  store::SecretFile file([p = tmp / "secrets.enc"] { return Result<fs::path>(p); });
  secretFileStateToC(file, 1, "");
  EXPECT_EQ(g_pick.file_exists, 0);
  Set(g_pick.passphrase, "long passphrase");
  // Differs from the passphrase only in the case of its last letter. The check has to come before
  // anything is written, since a file created with a mistyped passphrase could not be opened
  // again; hence the test that no file exists.
  Set(g_pick.repeat, "long passphrasE");
  const std::string error = unlockSecretsFile(file);
  EXPECT_EQ(g_pick.file_open, 1);
  EXPECT_EQ(std::string(g_pick.file_error), error);
  EXPECT_FALSE(fs::exists(tmp / "secrets.enc"));
}

TEST_F(ConnectionFormUi, SshHostAliasesFromTheUsersConfig) {
  TempDir home;
  // HOME points at the scratch folder, so the result does not depend on the SSH configuration of
  // whoever runs the test.
  EnvGuard env("HOME", home.path().string());
  Put(home / ".ssh" / "config",
      "Host db\n  HostName 10.0.0.5\n  Port 2222\n  ProxyJump jump\n  User ops\n"
      "Host web\n  HostName web\n  IdentityFile ~/.ssh/web_key\n"
      "Host wild*\n  User x\n");
  sshHostsToC();
  // Three Host entries but two aliases: wild* is a pattern, not a host one can connect to.
  ASSERT_EQ(g_pick.ssh_count, 2);
  EXPECT_STREQ(g_pick.ssh[0].alias, "db");
  // The address, port and jump host are added when they say more than the alias. For web the
  // HostName equals the alias, so its label is the bare alias; its key path keeps the ~ as
  // written.
  EXPECT_STREQ(g_pick.ssh[0].label, "db  (10.0.0.5:2222) via jump");
  EXPECT_STREQ(g_pick.ssh[0].user, "ops");
  EXPECT_STREQ(g_pick.ssh[0].proxy_jump, "jump");
  EXPECT_STREQ(g_pick.ssh[1].label, "web");
  EXPECT_STREQ(g_pick.ssh[1].identity_file, "~/.ssh/web_key");
}

// The AWS look-ups over a fake aws program, with the user's AWS config under a scratch HOME.
class AwsLookups : public ConnUi {
 protected:
  // The config names two profiles, prod and sso, which is the count the target look-up hands over.
  // The profile's host is the address that ThreeTargets gives the database, which lets the look-up
  // find the database's VPC.
  void SetUp() override {
    ConnUi::SetUp();
    enginesToC();
    Put(home / ".aws" / "config",
        "[profile prod]\nregion = us-east-1\n[profile sso]\nsso_session = corp\n");
    profile.AWSProfile = "prod";
    profile.AWSRegion = "us-east-1";
    profile.Host = kHost;
  }
  static constexpr const char* kHost = "orders.abc.us-east-1.rds.amazonaws.com";
  // Three answers that have to be joined. The database's address leads to vpc-1, and the EC2 list
  // puts i-0abc1234, tagged web-1, in vpc-1 and i-0def5678 in vpc-2. The mi- machine has no EC2
  // entry, so its name can only come from ComputerName.
  void ThreeTargets(const db::testing::AwsAnswers& w) {
    w.answer("ssm-describe-instance-information",
             {{"InstanceInformationList",
               {{{"InstanceId", "i-0abc1234"}, {"ComputerName", "ip-1"}},
                {{"InstanceId", "i-0def5678"}, {"ComputerName", "ip-2"}},
                {{"InstanceId", "mi-00000001"}, {"ComputerName", "laptop"}}}}});
    w.answer("ec2-describe-instances",
             {{"Reservations",
               {{{"Instances",
                  {{{"InstanceId", "i-0abc1234"},
                    {"VpcId", "vpc-1"},
                    {"Tags", {{{"Key", "Name"}, {"Value", "web-1"}}}}},
                   {{"InstanceId", "i-0def5678"}, {"VpcId", "vpc-2"}}}}}}}});
    w.answer("rds-describe-db-instances", {{"DBInstances",
                                            {{{"DBInstanceIdentifier", "orders"},
                                              {"Endpoint", {{"Address", kHost}}},
                                              {"DBSubnetGroup", {{"VpcId", "vpc-1"}}}}}}});
  }
  TempDir home;
  EnvGuard env{"HOME", home.path().string()};
  db::Profile profile;
};

TEST_F(AwsLookups, TargetsAreWordedAndPushed) {
  db::testing::AwsAnswers w;
  ThreeTargets(w);
  profile.SSMTarget = "i-0abc1234";
  targetsLookup chosen = listTargets(Context::Background(), profile);
  // Despite its name, error is true when the look-up worked; its message is read only when it is
  // false. The tests below use it the same way.
  ASSERT_TRUE(chosen.error) << chosen.error.error().message();
  EXPECT_EQ(chosen.notice, "3 online SSM targets. The chosen target is in the database's VPC.");
  // This target is in vpc-2 and the database in vpc-1, so the notice changes from confirming the
  // choice to suggesting web-1, the one target in the database's VPC.
  profile.SSMTarget = "i-0def5678";
  targetsLookup other = listTargets(Context::Background(), profile);
  EXPECT_EQ(other.notice,
            "3 online SSM targets. Suggested (same VPC as the database): web-1 i-0abc1234.");
  ASSERT_EQ(other.update.profiles.size(), 2u);
  toC(other.update);
  EXPECT_EQ(g_pick.profile_count, 2);
  EXPECT_EQ(g_pick.ssm_loaded, 1);
  ASSERT_EQ(g_pick.ssm_count, 3);
  EXPECT_STREQ(g_pick.ssm[0].label, "web-1 (i-0abc1234) - same VPC as the database");
  EXPECT_STREQ(g_pick.ssm[2].label, "laptop (mi-00000001)");
  EXPECT_EQ(g_pick.sso_code, 0);
}

TEST_F(AwsLookups, SignInNeededMarksTheLookUpAndLoadsNothing) {
  // The fake program fails with the message of an expired sign-in. The look-ups must recognise it
  // and set their own code, 37 for targets, 120 for secrets and 39 for databases, so that the
  // dialog can tell which look-up asked for the sign-in.
  db::testing::FakeAws aws(
      "echo 'Error when retrieving token from sso: Token has expired and refresh failed' >&2\n"
      "exit 255");
  targetsLookup t = listTargets(Context::Background(), profile);
  secretsLookup s = listSecrets(Context::Background(), profile);
  rdsLookup r = discoverRDS(Context::Background(), profile);
  EXPECT_FALSE(t.error);
  EXPECT_FALSE(s.error);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(t.update.sso, 37);
  EXPECT_EQ(s.update.sso, 120);
  EXPECT_EQ(r.update.sso, 39);
  EXPECT_FALSE(r.rds);
  // An update without results must leave the loaded flag at 0; otherwise an expired sign-in would
  // look like an account with no targets.
  toC(t.update);
  EXPECT_EQ(g_pick.ssm_loaded, 0);
  EXPECT_EQ(g_pick.sso_code, 37);
  toC(s.update);
  EXPECT_EQ(g_pick.secrets_loaded, 0);
  EXPECT_EQ(g_pick.sso_code, 120);
}

TEST_F(AwsLookups, SecretsArePushedWithTheirHosts) {
  db::testing::AwsAnswers w;
  w.answer("secretsmanager-list-secrets",
           {{"SecretList",
             {{{"ARN", "arn:aws:secretsmanager:us-east-1:1:secret:db/orders-AbCdEf"},
               {"Name", "db/orders"}}}}});
  // The look-up gives an optional list: present means that AWS answered, even with no entries, and
  // absent means that nothing was loaded.
  secretsLookup s = listSecrets(Context::Background(), profile);
  ASSERT_TRUE(s.error) << s.error.error().message();
  ASSERT_TRUE(s.update.secrets);
  toC(s.update);
  EXPECT_EQ(g_pick.secrets_loaded, 1);
  EXPECT_EQ(g_pick.secret_count, static_cast<int>(s.update.secrets->size()));
}

TEST_F(AwsLookups, DiscoveryWordsItsRowsForTheForm) {
  db::testing::AwsAnswers w;
  {
    // No answers are set yet, and an account without databases counts as a success with a notice,
    // not as an error.
    rdsLookup none = discoverRDS(Context::Background(), profile);
    ASSERT_TRUE(none.error) << none.error.error().message();
    EXPECT_TRUE(none.notice.starts_with(
        "No PostgreSQL, MySQL or MariaDB databases in this account and region."))
        << none.notice;
  }
  auto instance = [](const char* name, const char* engine, const char* status, bool pub) {
    return Json{{"DBInstanceIdentifier", name},
                {"Engine", engine},
                {"DBInstanceStatus", status},
                {"Endpoint", {{"Address", std::string(name) + ".rds.example"}, {"Port", 5432}}},
                {"MasterUsername", "admin"},
                {"PubliclyAccessible", pub}};
  };
  // Three instances are answered but two are reported, since oracle-ee is not one of the engines
  // the form can fill in.
  w.answer("rds-describe-db-instances", {{"DBInstances",
                                          {instance("Prod-Orders", "postgres", "available", false),
                                           instance("staging-api", "mysql", "stopped", true),
                                           instance("legacy", "oracle-ee", "available", true)}}});
  rdsLookup found = discoverRDS(Context::Background(), profile);
  ASSERT_TRUE(found.error) << found.error.error().message();
  ASSERT_TRUE(found.rds);
  EXPECT_TRUE(found.notice.starts_with("2 databases found. Pick one to fill in the connection."))
      << found.notice;
  // Put straight into the result, past the filter in discoverRDS, to show that toC leaves out an
  // unsupported engine on its own as well: three entries go in and two rows come out.
  db::RDSDatabase oracle;
  oracle.Name = "other";
  oracle.Engine = "oracle";
  found.rds->discovery.Databases.push_back(oracle);
  toC(*found.rds);
  ASSERT_EQ(g_pick.rds_count, 2);
  // Prod-Orders gets environment 2, production, which only its name suggests. It is not publicly
  // accessible, so it gets tunnel 2 and the reminder that an SSM target is needed.
  const gui_rds_row& prod = g_pick.rds[0];
  EXPECT_STREQ(prod.label, "Prod-Orders \u00b7 PostgreSQL instance");
  EXPECT_EQ(prod.environment, 2);
  EXPECT_EQ(prod.tunnel, 2);
  EXPECT_EQ(prod.engine, 1);
  EXPECT_TRUE(std::string(prod.detail).ends_with("needs an SSM target")) << prod.detail;
  // This one is public, so it is reached directly with tunnel 0. Being stopped does not hide it;
  // the label says so instead.
  const gui_rds_row& staging = g_pick.rds[1];
  EXPECT_STREQ(staging.label, "staging-api \u00b7 MySQL instance (stopped)");
  EXPECT_EQ(staging.environment, 1);
  EXPECT_EQ(staging.tunnel, 0);
  EXPECT_STREQ(staging.detail, "staging-api.rds.example \u00b7 password \u00b7 direct");
}

TEST(ConnectionForm, EveryTextStopsOneByteShortOfItsField) {
  // The text must be longer than the largest field, because the check at the end expects each one
  // to be filled to its last usable byte. A field grown to more than 2,000 bytes needs a longer
  // text here.
  const std::string big(2000, 'x');
  db::Profile p;
  for (std::string* f :
       {&p.ID, &p.Name, &p.Path, &p.Host, &p.Port, &p.Database, &p.Username, &p.CA, &p.ClientCert,
        &p.ClientKey, &p.AWSProfile, &p.AWSRegion, &p.SSMTarget, &p.SSHHost, &p.SSHPort, &p.SSHUser,
        &p.SSHKeyFile, &p.SSHJump, &p.AWSSecret})
    *f = big;
  p.QueryTimeout = 1234567890123;  // more digits than the field holds
  const gui_connection_form f = connectionRecord(big, big, false, p);
  // The size is stored beside the pointer because an array's length is lost once it becomes a
  // const char*. A new text field in the form needs an entry here and a source above.
  struct Field {
    const char* text;
    std::size_t size;
  } fields[] = {{f.id, sizeof f.id},
                {f.name, sizeof f.name},
                {f.path, sizeof f.path},
                {f.host, sizeof f.host},
                {f.port, sizeof f.port},
                {f.database, sizeof f.database},
                {f.username, sizeof f.username},
                {f.password, sizeof f.password},
                {f.ca, sizeof f.ca},
                {f.cert, sizeof f.cert},
                {f.key, sizeof f.key},
                {f.aws_profile, sizeof f.aws_profile},
                {f.aws_region, sizeof f.aws_region},
                {f.ssm_target, sizeof f.ssm_target},
                {f.ssh_host, sizeof f.ssh_host},
                {f.ssh_port, sizeof f.ssh_port},
                {f.ssh_user, sizeof f.ssh_user},
                {f.ssh_key, sizeof f.ssh_key},
                {f.ssh_jump, sizeof f.ssh_jump},
                {f.passphrase, sizeof f.passphrase},
                {f.aws_secret, sizeof f.aws_secret},
                {f.timeout, sizeof f.timeout}};
  for (const Field& field : fields) EXPECT_EQ(strlen(field.text), field.size - 1);
}

// The lists go into arrays of fixed size, so the hand-over must stop at their ends. Each one is
// offered more than it holds: 150 profiles for 128 places, 250 targets, secrets and databases for
// 200, and 300 SSH hosts for 256.
TEST_F(ConnectionFormUi, ListsStopAtTheDialogsCapacities) {
  awsUpdate aws;
  for (int i = 0; i < 150; ++i) aws.profiles.push_back({"p" + std::to_string(i), "", false});
  // The optional has to hold a list before entries can be added; left empty, it would mean that
  // the targets were not looked up.
  aws.targets.emplace();
  for (int i = 0; i < 250; ++i) aws.targets->targets.push_back({"i-" + std::to_string(i), "", ""});
  toC(aws);
  EXPECT_EQ(g_pick.profile_count, 128);
  EXPECT_EQ(g_pick.ssm_count, 200);
  secretsUpdate secrets;
  secrets.secrets.emplace();
  for (int i = 0; i < 250; ++i) secrets.secrets->push_back({"arn:" + std::to_string(i), "s", {}});
  toC(secrets);
  EXPECT_EQ(g_pick.secret_count, 200);
  rdsUpdate rds;
  for (int i = 0; i < 250; ++i) {
    db::RDSDatabase d;
    // A name of 300 bytes also tests the texts within a row: both the name and the label built
    // from it must end inside their arrays.
    d.Name = std::string(300, 'n');
    d.Engine = "postgres";
    d.Public = true;
    rds.discovery.Databases.push_back(d);
  }
  toC(rds);
  ASSERT_EQ(g_pick.rds_count, 200);
  EXPECT_EQ(strlen(g_pick.rds[0].name), sizeof g_pick.rds[0].name - 1);
  EXPECT_EQ(strlen(g_pick.rds[0].label), sizeof g_pick.rds[0].label - 1);

  TempDir home;
  EnvGuard env("HOME", home.path().string());
  std::string config;
  for (int i = 0; i < 300; ++i) config += "Host h" + std::to_string(1000 + i) + "\n  User u\n";
  Put(home / ".ssh" / "config", config);
  sshHostsToC();
  EXPECT_EQ(g_pick.ssh_count, 256);
}

TEST_F(ProfileStores, FullStoreAndProjectFillTheProfileList) {
  std::vector<Json> shared;
  for (int i = 0; i < 64; ++i) {
    shared.push_back({{"id", "s" + std::to_string(i)},
                      {"name", "Shared " + std::to_string(i)},
                      {"environment", "development"},
                      {"engine", "postgres"},
                      {"host", "h"}});
  }
  // Replaces the project file that SetUp wrote. The fixture's project object was read earlier and
  // still holds the two old profiles, so the new file is opened separately as proj.
  Put(projectFile(), GoJSONIndent(Json{{"version", 1}, {"name", "big"}, {"profiles", shared}}));
  auto proj = store::openProject(tmp / "shop", tmp / "config", {nullptr, file.get()});
  ASSERT_TRUE(proj) << proj.error().message();
  std::vector<db::Profile> list;
  for (int i = 0; i < 512; ++i) {
    db::Profile p = Form("Personal " + std::to_string(i)).profile;
    // 24 zeros and an eight-digit number give 32 characters. Starting at 10000000 keeps the number
    // at eight digits for all 512 entries, so the IDs have equal length and none repeats.
    p.ID = std::string(24, '0') + std::to_string(10000000 + i);
    list.push_back(p);
  }
  ASSERT_TRUE(profiles.write(list));
  // The first 64 personal profiles each get a group name of their own, so the group list is filled
  // as well as the profile list.
  for (int g = 0; g < 64; ++g)
    ASSERT_TRUE(
        profiles.setMeta(list[static_cast<std::size_t>(g)].ID, "g" + std::to_string(g), "", false));
  profilesToC(&profiles, &*proj);
  EXPECT_EQ(g_connect.profile_count, GUI_PROFILES_MAX);
  EXPECT_EQ(g_connect.group_count, GUI_GROUPS_MAX);
  EXPECT_EQ(g_connect.export_count, GUI_EXPORTS_MAX);
  // Draws the dialog with its lists this full, so that the drawing code is run on them too and not
  // just the hand-over.
  Frames(2);
}

TEST_F(AwsLookups, TheLookUpDeadlineEndsALookUpThatNeverAnswers) {
  db::testing::FakeAws aws("exec sleep 600");
  // Time on this clock moves only through Advance, so the deadline passes at once and the test
  // does not wait it out.
  auto clock = std::make_shared<FakeClock>();
  auto [ctx, cancel] = lookupContext(Context::Background(clock));
  std::optional<targetsLookup> got;
  // The look-up blocks until the program ends or the context does, so it runs on a thread of its
  // own. The context is copied into the lambda.
  std::thread run([&, c = ctx] { got = listTargets(c, profile); });
  // Waits until the fake program has started. If the clock moved earlier, the deadline could pass
  // before there was a running program to end, and the test would prove less.
  ASSERT_TRUE(db::testing::eventually([&] { return aws.starts() == 1; }));
  // Stops one second short to show that the context does not end early; the next second reaches
  // the deadline exactly.
  clock->Advance(kLookupDeadline - std::chrono::seconds(1));
  EXPECT_FALSE(ctx.IsDone());
  clock->Advance(std::chrono::seconds(1));
  // The join comes before got is read, because the other thread writes it. It also shows that the
  // look-up returned, although its program would have slept for ten minutes.
  run.join();
  ASSERT_TRUE(got);
  ASSERT_FALSE(got->error);
  EXPECT_NE(got->error.error().message().find("did not finish in time"), std::string::npos)
      << got->error.error().message();
  EXPECT_FALSE(got->update.targets);
  cancel();
}

}  // namespace
}  // namespace vantel::app
