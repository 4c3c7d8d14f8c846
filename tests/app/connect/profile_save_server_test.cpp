// A form saved with its password into the private keyring of scripts/servers/keyring, checked
// from the outside with secret-tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "app/connect/connection_form.h"
#include "platform/credential_store.h"
#include "platform/run_tool.h"
#include "stores/profile_store.h"
#include "stores/secrets_file.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;
using vantel::testing::RunTool;

// Saves a new form with Keychain set through saveProfileForm, then looks the password up with a
// separate program under the ID that the save assigned. The store gets the keyring and an
// encrypted file as its secret backends, with its own files in a temporary folder.
TEST(ProfileSaveKeyring, ANewFormsPasswordGoesToTheKeyringUnderItsNewId) {
  VANTEL_REQUIRE_SERVER(keyring, "VANTEL_TEST_KEYRING");
  (void)keyring;
  vantel::testing::TempDir tmp;
  store::SecretFile file([p = tmp / "secrets.enc"] { return Result<fs::path>(p); });
  store::profileStoreOptions o;
  o.file = tmp / "profiles.json";
  o.secrets = {&platform::secretServiceStore(), &file};
  auto profiles = store::profileStore::open(o);
  ASSERT_TRUE(profiles) << profiles.error().message();
  profileForm form;
  form.profile.Name = "Orders";
  form.profile.Environment = "development";
  form.profile.Engine = "postgres";
  form.profile.Host = "orders.internal";
  form.profile.TLS = "verify-full";
  form.profile.Keychain = true;
  form.password = "orders password";
  std::mutex lock;
  savedForm saved = saveProfileForm(lock, *profiles, nullptr, &form, "");
  ASSERT_TRUE(saved.profile) << saved.notice;
  const std::string id = saved.profile->ID;
  EXPECT_TRUE(store::isProfileIdentity(id)) << id;
  EXPECT_EQ(id.size(), 32u);
  EXPECT_TRUE(saved.profile->Keychain);
  // The ID is the account attribute, so the lookup succeeds only if the save filed the password
  // under the new ID.
  EXPECT_EQ(
      RunTool({"secret-tool", "lookup", "service", "vantel.connection", "account", id}).out,
      "orders password");
  // The keyring lies outside the temporary folder, so the item has to be removed by its
  // attributes.
  RunTool({"secret-tool", "clear", "service", "vantel.connection", "account", id});
}

}  // namespace
}  // namespace vantel::app
