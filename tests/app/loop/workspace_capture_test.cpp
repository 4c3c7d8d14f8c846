// Capture and restore against the real screens of a headless app: the draft list's shape, the
// window size bounds, the shared settings and a fresh profile workspace, and the text cache
// that leaves unchanged drafts uncopied.
#include "app/loop/workspace_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "driver_fixture.h"
#include "gui/conn_record.h"
#include "gui/gui_completion.h"
#include "gui/gui_drafts.h"
#include "gui/gui_results.h"
#include "gui/gui_shell.h"
#include "stores/workspace_codec.h"
#include "stores/workspace_writer.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

class CaptureTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    gui_conn_use(-1);
  }
  void TearDown() override {
    gui_layouts_clear();
    DriverTest::TearDown();
  }
  // Puts drafts into the shown tab through the screens' own load: text i open in slot i, empty
  // texts left as empty slots.
  void Drafts(const std::vector<std::string>& texts, int active = 0) {
    auto r = std::make_unique<gui_workspace_record>();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      r->drafts[i].query = const_cast<char*>(texts[i].c_str());
      r->drafts[i].open = !texts[i].empty();
    }
    r->active_draft = active;
    gui_workspace_load(d.ui, r.get());
  }
  // Every slot of the shown tab emptied and closed, each with a revision of its own as an edit
  // of the screens would give.
  void NoDrafts() {
    for (gui_draft_record& r : g_gui.target->drafts.rec) {
      if (r.query) r.query[0] = 0;
      r.revision = ++revision_;
      r.path[0] = 0;
      r.cursor = r.anchor = r.open = r.dirty = 0;
    }
  }
  store::workspaceState state;
  std::uint32_t revision_ = 0xF0000000u;
};

TEST_F(CaptureTest, TheDraftListEndsAfterTheLastSlotInUse) {
  Drafts({"select 0;", "", "", "", "", "select 5;"});
  capture(state, d.app);
  EXPECT_EQ(state.Version, 7);
  ASSERT_EQ(state.Drafts->size(), 6u);
  EXPECT_EQ((*state.Drafts)[0].Query, "select 0;");
  EXPECT_EQ((*state.Drafts)[5].Query, "select 5;");
  for (int i = 1; i < 5; ++i) {
    EXPECT_TRUE((*state.Drafts)[static_cast<std::size_t>(i)].Query.empty());
    EXPECT_FALSE((*state.Drafts)[static_cast<std::size_t>(i)].Open);
  }
  const hob_vec2 size = hob_app_size(d.app);
  EXPECT_EQ(state.Width, static_cast<std::int64_t>(size.x));

  NoDrafts();
  capture(state, d.app);
  ASSERT_EQ(state.Drafts->size(), 1u);
  EXPECT_FALSE(state.Drafts->front().Open);
  EXPECT_TRUE(state.Drafts->front().Query.empty());
}

TEST_F(CaptureTest, TheWindowSizeIsRestoredOnlyInsideItsBounds) {
  struct Case {
    std::int64_t w, h;
    bool applied;
  } cases[] = {{799, 900, false},
               {800, 600, true},
               {1000, 599, false},
               {16385, 900, false},
               {16384, 16384, true}};
  for (const Case& c : cases) {
    hob_app_set_size(d.app, 1024, 768);
    Drafts({"select 1;"});
    capture(state, d.app);
    state.Width = c.w;
    state.Height = c.h;
    restore(state, d.app);
    const hob_vec2 size = hob_app_size(d.app);
    EXPECT_EQ(static_cast<std::int64_t>(size.x), c.applied ? c.w : 1024) << c.w << "x" << c.h;
    EXPECT_EQ(static_cast<std::int64_t>(size.y), c.applied ? c.h : 768) << c.w << "x" << c.h;
  }
}

TEST_F(CaptureTest, RestoreBringsBackDraftsCaretsAndTheActiveDraft) {
  Drafts({"select 0;", "", "", "", "", "select 5;"});
  capture(state, d.app);
  (*state.Drafts)[5].Cursor = 3;
  (*state.Drafts)[5].Anchor = 1;
  (*state.Drafts)[5].Revision = 0;  // as read from the file
  state.ActiveDraft = 5;
  NoDrafts();
  restore(state, d.app);
  store::workspaceState back;
  capture(back, d.app);
  ASSERT_EQ(back.Drafts->size(), 6u);
  EXPECT_EQ((*back.Drafts)[5].Query, "select 5;");
  EXPECT_EQ((*back.Drafts)[5].Cursor, 3);
  EXPECT_EQ((*back.Drafts)[5].Anchor, 1);
  EXPECT_NE((*back.Drafts)[5].Revision, 0u);  // the screens gave it a new one
  EXPECT_EQ(back.ActiveDraft, 5);
}

// Labels accepted in the editor are written to the workspace file by a capture and come back in
// their order, most recent first, when a later run pushes the file's settings into the screens.
TEST_F(CaptureTest, RecentCompletionsSurviveARunThroughTheWorkspaceFile) {
  for (const char* label : {"orders", "customers", "SUM("}) gui_completion_accepted(label);
  capture(state, d.app);
  std::string bytes = store::encodeWorkspace(state);
  EXPECT_NE(bytes.find("\"recent_completions\""), std::string::npos);
  for (int i = 0; i < 16; ++i) gui_completion_accepted(("other" + std::to_string(i)).c_str());
  ASSERT_STRNE(gui_completion_recent(2), "orders");
  auto read = store::decodeWorkspace(bytes);
  ASSERT_TRUE(read);
  restoreShared(*read);
  EXPECT_STREQ(gui_completion_recent(0), "SUM(");
  EXPECT_STREQ(gui_completion_recent(1), "customers");
  EXPECT_STREQ(gui_completion_recent(2), "orders");
}

TEST_F(CaptureTest, SharedSettingsPushTheFirstSixteenCompletionsAndValidLayouts) {
  for (int i = 0; i < 20; ++i) state.RecentCompletions.push_back("c" + std::to_string(i));
  state.RecentCompletions[3] = std::string("bad\xff", 4);
  store::columnLayout uneven{11, {100, 120, 140}, {0, 1}, {}};
  store::columnLayout hidden{12, {100, 110, 120, 130, 140}, {4, 3, 2, 1, 0}, {1, 7}};
  state.Columns = {uneven, hidden};
  restoreShared(state);
  store::workspaceState back;
  capture(back, d.app);
  std::vector<std::string> want;
  for (int i = 0; i < 16; ++i)
    if (i != 3) want.push_back("c" + std::to_string(i));
  EXPECT_EQ(back.RecentCompletions, want);  // "c0" the most recent
  ASSERT_EQ(back.Columns.size(), 1u);
  EXPECT_EQ(back.Columns[0].Key, 12u);
  EXPECT_EQ(back.Columns[0].Order, (std::vector<std::int64_t>{4, 3, 2, 1, 0}));
  EXPECT_EQ(back.Columns[0].Hidden, (std::vector<std::int64_t>{1}));
}

TEST_F(CaptureTest, AProfileWithoutAWorkspaceShowsAFreshOne) {
  hob_app_set_size(d.app, 1024, 768);
  gui_theme_select(nullptr, 3);
  state.Workspaces[std::string(32, 'b')] = store::connectionWorkspace{};
  store::connectionWorkspace shown;
  loadWorkspace(state, d.app, std::string(32, 'a'), shown);
  ASSERT_EQ(shown.Drafts->size(), 1u);
  EXPECT_EQ(shown.Drafts->front().Query, "SELECT 1;");
  EXPECT_EQ(shown.ExplorerCursor, -1);
  EXPECT_STREQ(gui_query(), "SELECT 1;");
  EXPECT_EQ(gui_theme_selected(), 3);
  EXPECT_EQ(hob_app_size(d.app).x, 1024);
  EXPECT_EQ(state.Workspaces.size(), 1u);  // the table is left alone
}

TEST_F(CaptureTest, ASecondCaptureOfUnchangedDraftsCopiesNoText) {
  std::vector<std::string> texts;
  for (int i = 0; i < 32; ++i)
    texts.push_back(std::string(1 << 20, static_cast<char>('a' + i % 26)));
  Drafts(texts);
  capture(state, d.app);
  state.Workspaces[state.ProfileID] = state;  // the shared entry a save makes
  std::vector<const char*> before;
  for (const auto& dr : *state.Drafts) before.push_back(dr.Query.data());
  capture(state, d.app);
  ASSERT_EQ(state.Drafts->size(), 32u);
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ((*state.Drafts)[i].Query.data(), before[i]) << i;
  EXPECT_EQ(state.Workspaces[state.ProfileID].Drafts, state.Drafts);  // still one shared list
  // A capture into a copy leaves the state's list alone.
  store::connectionWorkspace out;
  captureWorkspace(state, d.app, out);
  EXPECT_EQ((*state.Drafts)[0].Query.data(), before[0]);
  EXPECT_EQ((*out.Drafts)[0].Query, texts[0]);
}

// Captures the writer can produce here, written through it and opened by the reader.
TEST_F(CaptureTest, WhatACaptureGivesIsWrittenSoTheReaderTakesIt) {
  struct Case {
    const char* name;
    std::function<void()> screens;
  } cases[] = {
      {"all slots empty", [&] { NoDrafts(); }},
      {"the active draft closed",
       [&] {
         Drafts({"select 0;", "select 1;"}, 1);
         g_gui.target->drafts.rec[1].open = 0;
       }},
  };
  for (const Case& c : cases) {
    testing::TempDir tmp;
    store::workspaceFileStore file;
    file.path = tmp / "vantel" / "workspace.json";
    store::workspaceWriter writer(&file, clock);
    c.screens();
    store::workspaceState s;
    store::saveHooks hooks;
    hooks.capture = [&](store::workspaceState& st) { capture(st, d.app); };
    hooks.fit = [](store::workspaceState& copy) { store::fitForReader(copy, {}); };
    std::vector<std::string> messages;
    hooks.message = [&](std::string_view m) { messages.emplace_back(m); };
    writer.save(s, true, true, hooks);
    EXPECT_TRUE(messages.empty()) << c.name;
    store::workspaceOpenOptions options;
    options.configDir = tmp / "vantel";
    options.savedLocator = [](std::string_view l) -> Result<std::string> { return std::string(l); };
    auto opened = store::openWorkspaceStore(options);
    EXPECT_TRUE(opened && opened->state)
        << c.name << ": " << (opened ? "no state" : opened.error().message());
  }
}

}  // namespace
}  // namespace vantel::app
