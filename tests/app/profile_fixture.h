// A driver on a headless app with real stores in a temporary configuration folder: profile
// actions posted on tab 0, run on its worker and applied as the frame loop would.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/loop/completion_apply.h"
#include "app/connect/profile_actions.h"
#include "gui/connect/connect_state.h"
#include "requests_fixture.h"
#include "stores/project.h"
#include "support/test_env.h"

namespace vantel::app {

class ProfileTest : public RequestsTest {
 protected:
  void SetUp() override {
    RequestsTest::SetUp();
    installCompletionApply(d);
    d.configDir = tmp / "config";
    std::filesystem::create_directories(d.configDir);
    store::profileStoreOptions o;
    o.file = d.configDir / "profiles.json";
    o.secrets = {nullptr, nullptr};
    auto opened = store::profileStore::open(o);
    ASSERT_TRUE(opened) << opened.error().message();
    d.profiles = std::move(*opened);
    d.chats = store::chatStore(d.configDir);
    d.notes = std::make_unique<store::noteStore>(d.configDir);
    d.history.emplace(d.configDir / "history");
    c = d.slots[0].get();
  }

  static db::Profile sqliteProfile(const std::string& name, const std::string& path) {
    db::Profile p;
    p.Name = name;
    p.Environment = "development";
    p.Engine = "sqlite";
    p.Path = path;
    return p;
  }
  // Saves a profile in the store; its id.
  std::string save(const db::Profile& p) {
    auto saved = d.profiles.save("", "", p);
    EXPECT_TRUE(saved) << saved.error().message();
    return saved ? saved->profile.ID : "";
  }
  // A project folder with shared postgres profiles of these names, opened as the driver's.
  void openProjectWith(const std::vector<std::string>& names) {
    std::filesystem::path dir = tmp / "shop";
    std::filesystem::create_directories(dir / ".vantel");
    std::string entries;
    for (const auto& n : names) {
      if (!entries.empty()) entries += ",";
      entries += R"({"id":")" + n + R"(","name":")" + n +
                 R"(","environment":"development","engine":"postgres","host":"db.internal"})";
    }
    std::ofstream(dir / ".vantel" / "project.json")
        << R"({"version":1,"name":"shop","profiles":[)" + entries + "]}";
    auto p = store::openProject(dir, d.configDir, {nullptr, nullptr});
    ASSERT_TRUE(p) << p.error().message();
    d.project = std::move(*p);
  }

  // Posts `code` with profile row `row`; when a worker started, applies its completion. The
  // dialog's status line afterwards.
  std::string run(int code, int row = -1) {
    g_connect.selected = row;
    post(*c, code);
    if (c->cancel) applyCompletion(d, next());
    return g_connect.status;
  }
  profileForm shown() { return readConnectionForm(); }
  // The user edits the shown form and leaves it.
  void editAndLeave(const std::string& name, const std::string& path) {
    gui_connection_form f{};
    gui_connection_get(&f);
    snprintf(f.name, sizeof f.name, "%s", name.c_str());
    snprintf(f.path, sizeof f.path, "%s", path.c_str());
    gui_connection_set(&f);
    g_connect.store_available = 1;
    gui_connection_note_leaving();
  }

  vantel::testing::TempDir tmp;
  conn* c = nullptr;
};

}  // namespace vantel::app
