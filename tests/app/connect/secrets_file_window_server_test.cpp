// The encrypted secrets file from the connection dialog, against the test PostgreSQL: one run
// creates the file with a passphrase and saves a profile's password in it as the profile
// opens; a second run of the program (this test program started again, since an unlocked file
// stays unlocked for the life of a process) refuses a wrong passphrase without touching the
// file, unlocks with the right one and connects with the password read from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/connect/secrets_file_actions.h"
#include "base/process.h"
#include "dbclient/drivers/config.h"
#include "gui/conn_record.h"
#include "gui/connect/picker_state.h"
#include "stores/profile_store.h"
#include "stores/secrets.h"
#include "stores/secrets_file.h"
#include "window_fixture.h"

extern char** environ;

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRunDir = "VANTEL_SECRETS_FILE_RUN_DIR";
constexpr const char* kPassphrase = "orchard lantern 42";

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// One run of the program on the configuration under `root`: the profile store and the secrets
// file of the real stores, the dialog open on tab 0.
class SecretsFileRun : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    url = env("VANTEL_TEST_PG_URL");
    if (url.empty()) {
      if (vantel::testing::UnderCI()) FAIL() << "PostgreSQL is not running; run scripts/test";
      GTEST_SKIP() << "PostgreSQL is not running; run scripts/test to start it";
    }
    const std::string given = env(kRunDir);
    root = given.empty() ? tmp.path() : fs::path(given);
    xdg.emplace("XDG_CONFIG_HOME", (root / "xdg").string());
    d.configDir = root / "xdg" / "vantel";
    fs::create_directories(d.configDir);
    store::profileStoreOptions o;  // the OS keychain and the secrets file, as the program has
    o.file = d.configDir / "profiles.json";
    auto opened = store::profileStore::open(o);
    ASSERT_TRUE(opened) << opened.error().message();
    d.profiles = std::move(*opened);
    pushSecretsFileState(store::secretsFile());  // as at start-up
    profilesToC(&d.profiles, nullptr);
    frames(2);
  }
  fs::path secrets() const { return d.configDir / "secrets.enc"; }
  // Clicks into the field drawn under `label` and types `text`.
  bool typeUnder(const std::string& label, const std::string& text) {
    hob_tap_item t{};
    if (!until([&] { return find(label, &t); })) return false;
    clickAt(t.x + 40, t.y + t.h + 16);
    type(text);
    return true;
  }
  void openAndWait() {
    ASSERT_TRUE(click("Open read-only"));
    ASSERT_TRUE(until([&] { return gui_conn_status(c->slot) == kStatusOpen && idle(); }))
        << g_connect.status << " / " << message(*c);
  }

  std::string url;
  fs::path root;
  std::optional<vantel::testing::EnvGuard> xdg;
};

// The first run, started by the test below.
TEST_F(SecretsFileRun, DISABLED_CreatesTheFileAndSavesThePassword) {
  auto parsed = db::parseConnectionURL(url);
  ASSERT_TRUE(parsed) << parsed.error().message();
  db::Profile p;
  p.Name = "Sealed";
  p.Environment = "development";
  p.Engine = "postgres";
  p.Host = parsed->Host;
  p.Port = parsed->Port;
  p.Database = parsed->Database;
  p.Username = parsed->User;
  p.TLS = "require";
  listSaved(p);
  ASSERT_TRUE(clickWhenDrawn("Sealed [development]"));
  ASSERT_TRUE(until([&] { return form().name == std::string("Sealed") && idle(); })) << state();

  ASSERT_TRUE(clickWhenDrawn("Asked each time unless remembered"));
  type(parsed->Password);
  ASSERT_TRUE(clickWhenDrawn("Remember"));
  ASSERT_TRUE(clickWhenDrawn("Save in Vantel's encrypted file instead"));
  ASSERT_TRUE(clickWhenDrawn("Set passphrase..."));
  ASSERT_TRUE(typeUnder("Passphrase", kPassphrase));
  ASSERT_TRUE(typeUnder("Repeat passphrase", kPassphrase));
  ASSERT_TRUE(click("Create & unlock"));
  ASSERT_TRUE(until([&] { return g_pick.file_unlocked && !g_pick.file_open; }))
      << g_pick.file_error;
  ASSERT_TRUE(fs::exists(secrets()));
  openAndWait();  // leaving the profile saves it, its password going into the file
  const db::Profile& sealed = d.profiles.Profiles.at(0);
  EXPECT_TRUE(sealed.SecretFile);
  auto saved = store::secretGet(true, store::passwordAccount(sealed.ID));
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(*saved, parsed->Password);
}

TEST_F(SecretsFileRun, AProfileWhosePasswordLivesInTheFileConnectsAfterARestart) {
  // The first run, in a process of its own.
  ProcessSpec spec;
  spec.argv = {fs::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
               "--gtest_filter=SecretsFileRun.DISABLED_CreatesTheFileAndSavesThePassword"};
  for (char** e = environ; *e; ++e) spec.env.emplace_back(*e);
  spec.env.push_back(std::string(kRunDir) + "=" + root.string());
  auto first = vantel::Run(Context::Background(), spec);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(first->exit.success()) << first->out << first->err;
  ASSERT_NE(first->out.find("[  PASSED  ] 1 test"), std::string::npos) << first->out;

  // This run: the file is there and locked.
  store::profileStoreOptions again;
  again.file = d.configDir / "profiles.json";
  auto reopened = store::profileStore::open(again);
  ASSERT_TRUE(reopened) << reopened.error().message();
  d.profiles = std::move(*reopened);
  pushSecretsFileState(store::secretsFile());
  profilesToC(&d.profiles, nullptr);
  ASSERT_TRUE(clickWhenDrawn("Sealed [development]"));
  ASSERT_TRUE(until([&] { return form().name == std::string("Sealed") && idle(); })) << state();
  EXPECT_STREQ(form().password, "") << "locked: nothing to fill in yet";
  const std::string before = vantel::testing::ReadFile(secrets());
  ASSERT_FALSE(before.empty());

  ASSERT_TRUE(clickWhenDrawn("Unlock encrypted file..."));
  ASSERT_TRUE(typeUnder("Passphrase", "not the passphrase"));
  ASSERT_TRUE(click("Unlock"));
  ASSERT_TRUE(until([&] { return has("Could not open encrypted file") && idle(); }));
  EXPECT_STREQ(g_pick.file_error,
               "wrong passphrase for the encrypted file (or the file is damaged)");
  EXPECT_FALSE(g_pick.file_unlocked);
  EXPECT_EQ(vantel::testing::ReadFile(secrets()), before) << "a refused unlock writes nothing";

  ASSERT_TRUE(click("Cancel"));  // clears the field
  ASSERT_TRUE(clickWhenDrawn("Unlock encrypted file..."));
  ASSERT_TRUE(typeUnder("Passphrase", kPassphrase));
  ASSERT_TRUE(click("Unlock"));
  ASSERT_TRUE(until([&] { return g_pick.file_unlocked && !g_pick.file_open && idle(); }));
  EXPECT_TRUE(has("Unlocked"));

  // Loading the profile again fills the password from the file, and it connects.
  ASSERT_TRUE(clickWhenDrawn("Sealed [development]"));
  ASSERT_TRUE(until([&] { return form().password[0] != 0 && idle(); })) << g_connect.status;
  EXPECT_NE(std::string(g_connect.status).find("from the encrypted file"), std::string::npos)
      << g_connect.status;
  openAndWait();
}

}  // namespace
}  // namespace vantel::app
