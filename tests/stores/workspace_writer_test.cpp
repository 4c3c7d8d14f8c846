// The workspace writer on a fake clock against a real configuration folder: the save throttle,
// the background task and the quit save, draft files and their clean-up, the failure notice,
// the shape the reader accepts, and the one-writer lock.
#include "stores/workspace_writer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/json.h"
#include "stores/workspace_codec.h"
#include "stores/workspace_validate.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, with no error raised.
std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives only the permission bits, or -1 when stat fails, so a missing file can never pass for one
// with mode 0600.
int Mode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

draftState Draft(std::string text, bool open) {
  draftState d;
  d.Query = std::move(text);
  d.Open = open;
  return d;
}

// Called with a theme alone, it holds one open draft with empty text, so saving it needs no draft
// file.
workspaceState State(std::int64_t theme, std::vector<std::string> texts = {""}) {
  workspaceState s;
  s.Version = 7;
  for (auto& t : texts) s.Drafts->push_back(Draft(std::move(t), true));
  s.Theme = theme;
  return s;
}

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.path = tmp / "vantel" / "workspace.json";
    clock = std::make_shared<FakeClock>();
    // Each call fills the bytes from a new starting number: the first gives 1, 2, 3 and so on, the
    // second 2, 3, 4. Draft file names therefore differ and repeat from run to run, and `names`
    // counts how many were drawn.
    writer = std::make_unique<workspaceWriter>(&store, clock, [this](std::span<std::uint8_t> b) {
      const int n = ++names;
      for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(n + i);
      return true;
    });
    hooks.wakeAfter = [this](double s) { wakeups.push_back(s); };
    hooks.message = [this](std::string_view m) { messages.emplace_back(m); };
  }

  // The theme of workspace.json, or -1 when there is none.
  std::int64_t WrittenTheme() {
    if (!fs::exists(store.path)) return -1;
    return Json::parse(Read(store.path))["theme"].get<std::int64_t>();
  }
  // Waits until the background writer has written `theme` and finished that write (it runs on
  // a real thread).
  bool WaitForTheme(std::int64_t theme) {
    // Gives up after 2000 tries of 1 ms of real time, so a write that never comes fails the test
    // instead of hanging it.
    for (int i = 0; i < 2000; ++i) {
      if (fs::exists(store.path) && WrittenTheme() == theme && !writer->writing()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  std::vector<std::string> DraftFiles() {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a missing drafts folder gives an empty list instead of an exception.
    // Directory order is unspecified, hence the sort below.
    for (const auto& e : fs::directory_iterator(tmp / "vantel" / "drafts", ec)) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Members are destroyed in reverse order, so the writer goes before the store it points to and
  // before the folder it writes in.
  vantel::testing::TempDir tmp;
  workspaceFileStore store;
  std::shared_ptr<FakeClock> clock;
  std::unique_ptr<workspaceWriter> writer;
  // Atomic because the background writer can draw a name while the test thread reads the count.
  std::atomic<int> names{0};
  saveHooks hooks;
  std::vector<double> wakeups;
  std::vector<std::string> messages;
};

TEST_F(WriterTest, OneRequestPer500ms) {
  workspaceState s = State(1);
  writer->save(s, false, false, hooks);
  ASSERT_TRUE(WaitForTheme(1));
  clock->Advance(100ms);
  s.Theme = 2;
  writer->save(s, false, false, hooks);
  ASSERT_EQ(wakeups.size(), 1u);
  // 100 ms of the 500 ms window have passed, so the wake-up is due in the remaining 0.4 s.
  EXPECT_NEAR(wakeups[0], 0.4, 1e-6);
  clock->Advance(100ms);
  writer->save(s, false, false, hooks);  // inside the window, a wake-up already asked for
  EXPECT_EQ(wakeups.size(), 1u);
  // Real time, not the fake clock: a write wrongly started by the saves above gets a chance to
  // show before the check.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(WrittenTheme(), 1);
  clock->Advance(300ms);
  // 100 + 100 + 300 ms puts this save exactly 500 ms after the first one, which already counts as
  // outside the window.
  writer->save(s, false, false, hooks);
  EXPECT_TRUE(WaitForTheme(2));
  EXPECT_EQ(Mode(store.path), 0600);
}

TEST_F(WriterTest, OnlyTheNewestWaitingCopyIsWrittenAndTheQuitSaveWaitsForTheWriter) {
  const std::string long1(kLongDraftBytes, 'a');
  workspaceState s = State(1, {long1});
  writer->save(s, false, false, hooks);
  ASSERT_TRUE(WaitForTheme(1));
  ASSERT_EQ(names.load(), 1);

  // A copy with a new long draft: the writer takes it and waits out the 2 s between draft files.
  clock->Advance(500ms);
  s = State(2, {std::string(kLongDraftBytes, 'b')});
  writer->save(s, false, false, hooks);
  // The copy must be in the writer's hands before the next one is handed over, or copy 3 could
  // replace it while it still waits and the name count below would change.
  for (int i = 0; i < 2000 && !writer->writing(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(writer->writing());
  // The steps of 500 ms get each save past the throttle, yet leave the clock at 1.5 s, short of
  // the 2 s since the first draft file. Each text uses its own letter, so any copy that was
  // written would draw a new name.
  for (int t = 3; t <= 4; ++t) {  // two copies handed over while it waits, the quit save's third
    clock->Advance(500ms);
    s = State(t, {std::string(kLongDraftBytes, static_cast<char>('a' + t))});
    writer->save(s, false, false, hooks);
  }
  EXPECT_EQ(WrittenTheme(), 1);

  std::atomic<bool> quitDone{false};
  // This save blocks until the running write ends, and that write waits for the fake clock. On the
  // test thread it would keep the clock from ever being advanced.
  std::thread quit([&] {
    workspaceState last = State(6, {std::string(kLongDraftBytes, 'z')});
    writer->save(last, true, false, hooks);
    quitDone = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(quitDone.load()) << "the quit save waits for the running write";
  clock->Advance(500ms);  // the writer's 2 s are over: it writes copy 2
  quit.join();            // then the quit save writes at once, with no wait of its own
  EXPECT_EQ(WrittenTheme(), 6);
  // One name each for the texts of 'a', 'b' and 'z'.
  EXPECT_EQ(names.load(), 3) << "copies 3 and 4 were dropped unwritten";
  EXPECT_EQ(DraftFiles().size(), 1u) << "only the quit copy's draft file is still referred to";
}

TEST_F(WriterTest, LongDraftsGoToFilesAndTheCleanUpKeepsOtherNames) {
  fs::create_directories(tmp / "vantel" / "drafts");
  std::ofstream(tmp / "vantel" / "drafts" / "notes.txt") << "mine";
  std::ofstream(tmp / "vantel" / "drafts" / "00000000000000ff.sql") << "orphan";
  // The two lengths sit on either side of the limit: one byte less than kLongDraftBytes stays
  // inline, exactly kLongDraftBytes goes to a file.
  const std::string shortText(kLongDraftBytes - 1, 's');
  const std::string longText(kLongDraftBytes, 'l');
  workspaceState s = State(1, {shortText, longText});
  // A quit save has written everything when it returns, so the files are read at once without
  // polling.
  writer->save(s, true, false, hooks);
  const Json doc = Json::parse(Read(store.path));
  EXPECT_EQ(doc["drafts"][0]["query"], shortText);
  EXPECT_FALSE(doc["drafts"][0].contains("file"));
  const std::string file = doc["drafts"][1]["file"];
  EXPECT_EQ(doc["drafts"][1].value("query", ""), "");
  EXPECT_EQ(Mode(tmp / "vantel" / "drafts" / file), 0600);
  EXPECT_EQ(Read(tmp / "vantel" / "drafts" / file), longText);
  // The orphan has the form of a draft file name and no draft refers to it, so it is removed;
  // notes.txt does not have that form and stays.
  EXPECT_EQ(DraftFiles(), (std::vector<std::string>{file, "notes.txt"}));

  clock->Advance(1s);
  s.Theme = 2;  // the long draft is unchanged: it keeps its file, no new file is written
  writer->save(s, true, false, hooks);
  EXPECT_EQ(Json::parse(Read(store.path))["drafts"][1]["file"], file);
  EXPECT_EQ(names.load(), 1);
}

TEST_F(WriterTest, AFailedBackgroundWriteTurnsSavingOffWithOneNotice) {
  workspaceState s = State(1);
  writer->save(s, true, false, hooks);
  const std::string before = Read(store.path);
  fs::create_directories(tmp / "elsewhere");
  // A link in place of the drafts folder makes the next long draft fail. Creating it would throw
  // if the folder existed, so the first save above must contain no long draft.
  fs::create_directory_symlink(tmp / "elsewhere", tmp / "vantel" / "drafts");
  clock->Advance(1s);
  s = State(2, {std::string(kLongDraftBytes, 'x')});
  std::atomic<bool> woken{false};
  hooks.wakeUI = [&] { woken = true; };
  writer->save(s, false, false, hooks);
  // The write fails on the background thread, so the test waits for the wake-up that reports it.
  for (int i = 0; i < 2000 && !woken; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(woken.load());
  // Three more saves, the last a quit save, must neither repeat the notice nor touch
  // workspace.json.
  for (int i = 0; i < 3; ++i) {
    clock->Advance(1s);
    writer->save(s, i == 2, false, hooks);
  }
  EXPECT_EQ(messages, std::vector<std::string>{std::string(kSaveFailedNotice)});
  EXPECT_TRUE(writer->disabled());
  EXPECT_EQ(Read(store.path), before);
  EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));
}

TEST_F(WriterTest, WhatIsWrittenReopens) {
  workspaceState s = State(1);
  s.Drafts->assign(32, draftState{});  // all 32 slots empty, none open
  s.ActiveDraft = 5;
  // None of the keys made below equals this id, so its entry in the reopened file can only come
  // from the save itself.
  s.ProfileID = std::string(32, 'a');
  // The keys are the numbers 1 to 200 as 32 hex digits, so the last one ends in c8.
  for (int i = 0; i < 200; ++i) {
    connectionWorkspace w;
    w.Drafts->push_back(Draft("select " + std::to_string(i), false));
    s.Workspaces[fmt::format("{:032x}", i + 1)] = w;
  }
  readerFit fit;
  // Key 200 is an open tab and must survive the cut, while key 1 has lost its profile and must go.
  fit.openTabs = {fmt::format("{:032x}", 200)};
  fit.profileExists = [](const std::string& id) { return id != fmt::format("{:032x}", 1); };
  for (int i = 100; i < 200; ++i) fit.shownThisRun.insert(fmt::format("{:032x}", i + 1));
  hooks.fit = [&](workspaceState& copy) { fitForReader(copy, fit); };
  writer->save(s, true, true, hooks);
  ASSERT_TRUE(messages.empty()) << messages[0];

  workspaceOpenOptions options;
  options.configDir = tmp / "vantel";
  options.savedLocator = [](std::string_view l) -> Result<std::string> { return std::string(l); };
  store.path = options.configDir / "workspace.json";
  auto opened = openWorkspaceStore(options);
  ASSERT_TRUE(opened) << opened.error().message();
  const workspaceState& back = *opened->state;
  EXPECT_EQ(back.Workspaces.size(), kMaxWorkspaces);
  EXPECT_TRUE(back.Workspaces.count(s.ProfileID));
  EXPECT_TRUE(back.Workspaces.count(fmt::format("{:032x}", 200)));
  EXPECT_FALSE(back.Workspaces.count(fmt::format("{:032x}", 1)));
  // The state went in with slot 5 active and every slot closed; the reader must get an active
  // draft that is open.
  EXPECT_TRUE((*back.Drafts)[static_cast<std::size_t>(back.ActiveDraft)].Open);
}

// A shown connection without a profile is saved under its locator, and the reader's cut counts
// a locator entry as no profile that is gone.
TEST_F(WriterTest, AConnectionWithoutAProfileIsSavedUnderItsLocator) {
  workspaceState s = State(1, {"select 'a';"});
  s.Connection.Path = "/data/a.sqlite";
  s.Workspaces["locator:/data/b.sqlite"].Drafts->push_back(Draft("select 'b';", true));
  // With the two locator entries these make 131 candidates for kMaxWorkspaces places. Every
  // profile is reported gone, so a locator entry mistaken for one would risk being cut.
  for (int i = 0; i < 129; ++i)
    s.Workspaces[fmt::format("{:032x}", i + 1)].Drafts->push_back(Draft("", true));
  readerFit fit;
  fit.profileExists = [](const std::string&) { return false; };
  hooks.fit = [&](workspaceState& copy) { fitForReader(copy, fit); };
  writer->save(s, true, true, hooks);
  ASSERT_TRUE(messages.empty()) << messages[0];
  Json written = Json::parse(Read(store.path));
  EXPECT_EQ(written["workspaces"].size(), kMaxWorkspaces);
  EXPECT_EQ(written["workspaces"]["locator:/data/a.sqlite"]["drafts"][0]["query"], "select 'a';");
  EXPECT_EQ(written["workspaces"]["locator:/data/b.sqlite"]["drafts"][0]["query"], "select 'b';");
  EXPECT_FALSE(written["workspaces"].contains(""));
}

TEST_F(WriterTest, ASecondRunOnTheFolderNeverSaves) {
  workspaceFileStore other;
  other.path = store.path;
  workspaceWriter second(&other, clock);
  EXPECT_TRUE(writer->saves());
  EXPECT_FALSE(second.saves());
  workspaceState s = State(1);
  // The second save shows that the notice comes once per writer, not once per save.
  second.save(s, true, false, hooks);
  second.save(s, true, false, hooks);
  EXPECT_EQ(messages, std::vector<std::string>{std::string(kAnotherWindowNotice)});
  EXPECT_FALSE(fs::exists(store.path));
  // The refused writer leaves the first one's hold on the folder intact.
  writer->save(s, true, false, hooks);
  EXPECT_EQ(WrittenTheme(), 1);
}

TEST(CloneWorkspaceState, KeepsTheSharingOfTheTopLevelList) {
  workspaceState s = State(1, {"a"});
  s.ProfileID = std::string(32, 'b');
  // Copying the base part copies the Drafts pointer, so this entry and the top level share one
  // list. A clone must share in the same way, but on a list of its own, or edits to the current
  // drafts would miss the entry.
  s.Workspaces[s.ProfileID] = static_cast<const connectionWorkspace&>(s);
  s.Workspaces[""].Drafts->push_back(Draft("other", true));
  workspaceState copy = cloneWorkspaceState(s);
  EXPECT_EQ(copy.Workspaces.at(copy.ProfileID).Drafts, copy.Drafts);
  EXPECT_NE(copy.Drafts, s.Drafts);
  EXPECT_NE(copy.Workspaces.at("").Drafts, s.Workspaces.at("").Drafts);
  copy.Drafts->at(0).Query = "changed";
  EXPECT_EQ(s.Drafts->at(0).Query, "a");
  // Takes a fresh clone, since `copy` was changed above.
  EXPECT_EQ(encodeWorkspace(cloneWorkspaceState(s)), encodeWorkspace(s));
}

}  // namespace
}  // namespace vantel::store
