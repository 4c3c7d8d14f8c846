// The gateway view of the agent sidebar in its default width, on the real main frame drawn by
// the frame loop: a listed client's row follows the tab when it opens a saved connection, without
// the view being opened again; the Settings hint, a long client name and long status chips of
// the timeline wrap inside the panel instead of being cut at its edge or squeezed to a letter a
// line. HOB_TEST_KEEP_SHOTS names a folder that keeps the screenshots to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/gateway/gateway_calls.h"
#include "app/gateway/gateway_settings.h"
#include "clicked_frames.h"
#include "gui/conn_record.h"
#include "gui/gui.h"

namespace vantel::app {
namespace {

constexpr const char* kNoConnection = "Open a saved connection to choose it.";
constexpr const char* kHint =
    "Off by default. Listens on 127.0.0.1 only; no other machine can reach it.";
constexpr const char* kLongName = "Nightly reporting agent of the warehouse team";

class GatewayView : public ClickedFrames {
 protected:
  void SetUp() override {
    ClickedFrames::SetUp();
    installGatewayBridge(d);
    c = d.shown;
    ASSERT_NO_FATAL_FAILURE(openFromDialog());
    ASSERT_NO_FATAL_FAILURE(openAgentSidebar());
  }

  // Each place the last frame drew `text`, a wrapped one as its lines one after the other: how
  // many lines it took, and whether each lay inside its clip, left and right.
  struct placed {
    int lines = 0;
    bool inside = true;
  };
  std::vector<placed> places(const std::string& text) {
    std::vector<placed> out;
    const int n = gui_test_tap_count();
    for (int i = 0; i < n; ++i) {
      std::string joined;
      placed p;
      for (int j = i; j < n && joined.size() < text.size(); ++j) {
        const hob_tap_item t = gui_test_tap_get(j);
        joined += t.text;
        if (!text.starts_with(joined)) break;
        ++p.lines;
        p.inside = p.inside && t.x >= t.cx - 0.5f && t.x + t.w <= t.cx + t.cw + 0.5f;
      }
      if (joined == text) out.push_back(p);
    }
    return out;
  }
  // Whether `text` is drawn whole, every line of it inside the panel.
  bool inside(const std::string& text) {
    const std::vector<placed> at = places(text);
    return !at.empty() && at.front().inside;
  }

  void keepShot(const std::string& name) {
    const char* keep = std::getenv("HOB_TEST_KEEP_SHOTS");
    if (!keep || !*keep) return;
    frame();
    std::filesystem::create_directories(keep);
    EXPECT_EQ(gui_save_screenshot(d.app, (std::filesystem::path(keep) / name).c_str()), 1);
  }

  connRef c;
};

TEST_F(GatewayView, TheViewFollowsTheTabAndWrapsInTheDefaultWidth) {
  (void)addGatewayClient(d, kLongName, "");
  click(kGatewayIcon);
  ASSERT_TRUE(until([&] { return shown(kNoConnection); })) << drawnTexts();
  EXPECT_TRUE(inside(kHint)) << drawnTexts();
  keepShot("gateway-settings.png");

  // The tab now holds a saved connection: the row offers the choice at once.
  c->profileID = "p-shop";
  c->name = "Shop";
  EXPECT_TRUE(until([&] { return !shown(kNoConnection) && shown("Select"); })) << drawnTexts();

  // A call on a connection that is not open (a long refusal) and a read that waits.
  store::gatewayClient& client = d.state.Gateway.Clients.back();
  client.Profile = "p-closed";
  client.Label = "Closed warehouse replica in the other data centre";
  agent::GatewayCall refused;
  refused.Client = client.ID;
  refused.Tool = "run_query";
  refused.Reply = std::make_shared<Chan<agent::GatewayReply>>(1);
  applyGatewayCall(d, refused);
  gatewayEvent e;
  e.time = d.services.clock->Now();
  e.client = kLongName;
  e.profile = "p-shop";
  e.session = c->gwSession;
  e.status = kGatewayWaiting;
  e.answer = std::make_shared<Chan<agent::Decision>>(1);
  e.step.Tool = "run_query";
  e.step.Input = "SELECT count(*) FROM t";
  e.step.Summary = "Waiting for your approval on Shop";
  addGatewayEvent(d, std::move(e));

  click("Timeline");
  ASSERT_TRUE(until([&] { return shown("Run once"); })) << drawnTexts();
  const std::string closed =
      "the connection \"Closed warehouse replica in the other data centre\" is not open in "
      "Vantel; ask the user to open it";
  EXPECT_TRUE(inside(closed)) << drawnTexts();
  EXPECT_TRUE(inside("Waiting for your approval on Shop")) << drawnTexts();
  // The client's name of both entries: a line or two, not a letter a line.
  const std::vector<placed> names = places(kLongName);
  EXPECT_EQ(names.size(), 2u) << drawnTexts();
  for (const placed& p : names) {
    EXPECT_LE(p.lines, 2) << drawnTexts();
    EXPECT_TRUE(p.inside) << drawnTexts();
  }
  keepShot("gateway-timeline.png");
}

}  // namespace
}  // namespace vantel::app
