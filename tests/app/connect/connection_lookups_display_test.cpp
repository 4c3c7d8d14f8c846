// The connection dialog's AWS look-ups in a real X11 window (Xvfb): the program starts as a
// user starts it, xdotool clicks its controls, and the loopback AWS peer answers every AWS
// call. With the profile's AWS inputs filled in, none of the look-up controls is disabled:
// each click lists from the peer or fills the form.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/loop/run_options.h"
#include "app/loop/startup.h"
#include "gui/connect/connect_state.h"
#include "gui/connect/picker_state.h"
#include "gui/gui.h"
#include "net/aws_test_env.h"
#include "net/fake_aws.h"
#include "stores/profile_store.h"
#include "support/display_lock.h"
#include "support/test_env.h"
#include "window_script.h"

namespace {

namespace fs = std::filesystem;
using vantel::testing::windowScript;

int Asked(const vantel::fixtures::AwsPeer& peer, const std::string& what) {
  int n = 0;
  for (const auto& r : peer.requests()) {
    auto actions = r.param("Action");
    if (r.header("x-amz-target") == what || (!actions.empty() && actions[0] == what)) ++n;
  }
  return n;
}

// The steps of the script: what to click once a frame drew it, and what must hold after.
struct Step {
  std::string text;
  bool prefix;
  std::function<bool()> then;
};

TEST(ConnectionLookupsDisplay, EveryLookUpControlWorksFromTheWindow) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);
  vantel::db::awstest::AwsHome home;
  home.Write(".aws/config", "[profile dev]\nregion = eu-west-1\n");
  home.Write(".aws/credentials",
             "[dev]\naws_access_key_id = AKIDDISPLAY\naws_secret_access_key = display-secret\n");
  vantel::db::testing::FakeAws noAwsProgram("");
  vantel::db::awstest::AwsLoopback aws;
  aws.peer().SetRDSInstances(3, 100);
  aws.peer().SetSSMInstances(2, 50);
  vantel::testing::TempDir config;
  vantel::testing::EnvGuard xdg("XDG_CONFIG_HOME", config.path().string());
  vantel::testing::EnvGuard renderer("HOB_RENDERER", "software");
  vantel::testing::EnvGuard scale("HOB_SCALE", "1");
  {
    auto store = vantel::store::profileStore::open(vantel::store::profileStoreOptions{});
    ASSERT_TRUE(store) << store.error().message();
    vantel::db::Profile p;
    p.Name = "Billing";
    p.Environment = "development";
    p.Engine = "postgres";
    p.Host = "billing.internal";
    p.AWSProfile = "dev";
    p.AWSRegion = "eu-west-1";
    p.Auth = "aws-secret";
    p.Tunnel = "aws-ssm";
    ASSERT_TRUE(store->save("", "", p));
  }

  const std::vector<Step> steps = {
      {"Billing [development]", false, [] { return g_pick.secrets_loaded && g_pick.ssm_loaded; }},
      {"Choose a secret", false, [] { return true; }},
      {"db", false, [] { return std::strcmp(g_connect.form.aws_secret, "arn:secret:db") == 0; }},
      {"Refresh targets", false,
       [&] { return Asked(aws.peer(), "AmazonSSM.DescribeInstanceInformation") >= 2; }},
      {"From AWS...", false, [] { return g_pick.rds_count == 3; }},
      {"db-1", true, [] { return std::strcmp(g_connect.form.host, "db-1.internal") == 0; }},
  };
  windowScript script;
  std::atomic<int> done{0};  // steps whose check held
  const auto start = std::chrono::steady_clock::now();
  vantel::app::runOptions o;
  o.onReady = [&](hob_app*, hob_ctx* ui) {
    gui_test_tap_install(ui);
    script.start([&](windowScript& s) {
      for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].prefix) {
          s.clickStarting(steps[i].text);
        } else {
          s.click(steps[i].text);
        }
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(s.until([&] { return done.load() > int(i); }))
            << "no effect: " << steps[i].text << "; drawn:" << s.drawnTexts();
      }
    });
  };
  o.onFrame = [&](hob_app*, hob_ctx* ui) {
    script.take(ui);
    // The checks read the screens' state, so they run here on the UI thread.
    int i = done.load();
    if (i < static_cast<int>(steps.size()) && steps[static_cast<std::size_t>(i)].then()) ++done;
    // A guard against a hang only: every step of the script waits for the state it needs.
    return script.running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(600);
  };
  o.onPostFrame = [](hob_app*, hob_ctx* ui) {
    hob_request_wakeup(ui, 0.05f);  // frames go on while the script waits for a state
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(done.load(), static_cast<int>(steps.size()));
}

}  // namespace
