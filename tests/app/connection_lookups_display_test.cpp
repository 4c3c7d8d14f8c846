// The connection dialog's AWS look-ups in a real X11 window (Xvfb): the program starts as a
// user starts it, xdotool clicks its controls, and the loopback AWS peer answers every AWS
// call. With the profile's AWS inputs filled in, none of the look-up controls is disabled:
// each click lists from the peer or fills the form.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/run_options.h"
#include "app/startup.h"
#include "base/context.h"
#include "base/process.h"
#include "gui/connect/connect_state.h"
#include "gui/connect/picker_state.h"
#include "gui/gui.h"
#include "net/aws_test_env.h"
#include "net/fake_aws.h"
#include "stores/profile_store.h"
#include "support/display_lock.h"
#include "support/test_env.h"

// Runs the whole program loop inside the test while a second thread works through a list of clicks
// with xdotool. After a frame, onFrame copies the drawn texts for that thread and tests the
// current step's condition, raising done when it holds. The clicker finds its text in the copy,
// clicks it and waits for done to pass its step before going on. The mutex guards drawn and
// failure; done and failed are atomics. The loop ends when onFrame returns false, either because
// the script is over or because time ran out.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Returns false if the program cannot be run or exits with an error, and writes out only on
// success. The environment is copied so that xdotool sees the same DISPLAY.
bool Xdotool(std::vector<std::string> args, std::string* out = nullptr) {
  vantel::ProcessSpec spec;
  spec.argv = {"xdotool"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  for (char** e = environ; *e; ++e) spec.env.emplace_back(*e);
  spec.search_path = "/usr/bin:/bin";  // the fake aws narrows PATH to its own folder
  auto r = vantel::Run(vantel::Context::Background(), spec);
  if (!r || !r->exit.success()) return false;
  if (out) *out = r->out;
  return true;
}

// An AWS call names its operation in the x-amz-target header or in an Action parameter, depending
// on the service's protocol, so both are compared, each as a whole name.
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
  // Called from onFrame only, never from the clicker, so it can read the dialog's globals without
  // a lock.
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
    // Opened after XDG_CONFIG_HOME is redirected, so the default options lead to the temporary
    // folder, and before the program starts, so that its list already shows Billing.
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

  // Opening the secret list has no check of its own; the next step proves it by waiting for "db"
  // to be drawn. "Refresh targets" needs a count of 2 because loading the profile has already
  // listed the targets once.
  const std::vector<Step> steps = {
      {"Billing [development]", false, [] { return g_pick.secrets_loaded && g_pick.ssm_loaded; }},
      {"Choose a secret", false, [] { return true; }},
      {"db", false, [] { return std::strcmp(g_connect.form.aws_secret, "arn:secret:db") == 0; }},
      {"Refresh targets", false,
       [&] { return Asked(aws.peer(), "AmazonSSM.DescribeInstanceInformation") >= 2; }},
      {"From AWS...", false, [] { return g_pick.rds_count == 3; }},
      {"db-1", true, [] { return std::strcmp(g_connect.form.host, "db-1.internal") == 0; }},
  };
  std::mutex mu;
  std::vector<hob_tap_item> drawn;  // the last drawn frame's texts
  std::atomic<int> done{0};         // steps whose check held
  std::atomic<bool> failed{false};
  std::string failure;
  std::thread clicker;
  bool installed = false;
  auto start = std::chrono::steady_clock::now();

  vantel::app::runOptions o;
  o.onFrame = [&](hob_app*, hob_ctx* ui) {
    if (!installed) {
      gui_test_tap_install(ui);
      installed = true;
    }
    {
      // The texts of the frame the loop just drew, taken before the next one is built.
      std::lock_guard hold(mu);
      drawn.clear();
      for (int k = 0; k < gui_test_tap_count(); ++k) drawn.push_back(gui_test_tap_get(k));
    }
    // Without this the next frame's copy would still hold texts from this one, and the clicker
    // could aim at a control that is gone.
    gui_test_tap_clear();
    if (!clicker.joinable()) {
      clicker = std::thread([&] {
        std::string window;
        bool ok = Xdotool({"search", "--sync", "--pid", std::to_string(getpid())}, &window);
        // The search prints one window id per line; only the first is used.
        window = window.substr(0, window.find('\n'));
        for (std::size_t i = 0; ok && i < steps.size(); ++i) {
          hob_tap_item t{};
          bool seen = false;
          // At most 2000 tries of 10 ms, so about 20 seconds for the text to appear.
          for (int tries = 0; tries < 2000 && !seen && !failed; ++tries) {
            {
              std::lock_guard hold(mu);
              // Searched from the end so that, of several equal texts, the one drawn last wins, as
              // with a popup drawn over the form.
              for (auto it = drawn.rbegin(); it != drawn.rend() && !seen; ++it) {
                std::string text = it->text;
                if (text == steps[i].text || (steps[i].prefix && text.starts_with(steps[i].text)))
                  t = *it, seen = true;
              }
            }
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          if (!seen) {
            std::lock_guard hold(mu);
            failure = "never drawn: " + steps[i].text;
            break;
          }
          // Aims at the middle of the text: x = 100 and w = 40 give 120, relative to the window.
          ok = Xdotool({"mousemove", "--window", window, std::to_string(int(t.x + t.w / 2)),
                        std::to_string(int(t.y + t.h / 2))}) &&
               Xdotool({"click", "1"});
          // done counts the steps that held, so step 2 has passed once done is 3; while it is 2 or
          // less the wait goes on.
          for (int tries = 0; ok && tries < 2000 && done.load() <= int(i); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          if (done.load() <= int(i)) {
            std::lock_guard hold(mu);
            failure = "no effect: " + steps[i].text;
            break;
          }
        }
        if (!ok) {
          std::lock_guard hold(mu);
          failure = "xdotool failed";
        }
        // Set after success too, which loses nothing: the last step's wait ended only once onFrame
        // had counted it.
        failed = true;  // the script is over either way
      });
    }
    int i = done.load();
    // Advances by at most one step a frame; the bounds check matters because done equals the size
    // once the last step has held.
    if (i < static_cast<int>(steps.size()) && steps[static_cast<std::size_t>(i)].then()) ++done;
    bool late = std::chrono::steady_clock::now() - start > std::chrono::seconds(90);
    return !failed && !late;
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  // If the loop ended for another reason, this stops the clicker's search for a text that will not
  // be drawn again.
  failed = true;
  // The thread uses this function's locals by reference, so it must finish before the assertion
  // below can return. After the join, failure can be read without the lock.
  if (clicker.joinable()) clicker.join();
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(done.load(), static_cast<int>(steps.size())) << failure;
}

}  // namespace
