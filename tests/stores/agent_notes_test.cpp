/*
 * Checks the note store against agent-notes.json: writes from several threads, removal of a key, a
 * file that cannot be read, and a store made without a folder. Each set replaces the whole list of
 * its key, and one JSON object holds all keys.
 */
#include "stores/agent_notes.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <fmt/format.h>

#include "history_test_support.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

using testing::slurp;
using testing::spit;

TEST(NoteStore, ConcurrentSetsLoseNoUpdate) {
  vantel::testing::TempDir tmp;
  noteStore store(tmp.path());
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The threads use separate keys but one store and one file, so an unguarded read, change and
    // write could drop a key another thread had just added. t is copied because the loop goes on
    // changing it.
    threads.emplace_back([&, t] {
      for (int i = 1; i <= 10; ++i) {
        std::vector<std::string> notes(i, fmt::format("note {}", t));
        ASSERT_TRUE(store.set(fmt::format("key{}", t), notes));
      }
    });
  }
  for (auto& th : threads) th.join();
  auto all = store.all();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 8u);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(store.get(fmt::format("key{}", t))->size(), 10u);
}

TEST(NoteStore, EmptyListRemovesTheKey) {
  vantel::testing::TempDir tmp;
  noteStore store(tmp.path());
  ASSERT_TRUE(store.set("b", {"likes <joins>"}));
  ASSERT_TRUE(store.set("a", {"one", "two"}));
  EXPECT_EQ(slurp(tmp / "agent-notes.json"),
            R"({"a":["one","two"],"b":["likes \u003cjoins\u003e"]})");
  ASSERT_TRUE(store.set("a", {}));
  EXPECT_EQ(slurp(tmp / "agent-notes.json"), R"({"b":["likes \u003cjoins\u003e"]})");
  EXPECT_TRUE(store.get("a")->empty());
}

TEST(NoteStore, ADamagedFileIsReportedAndKept) {
  vantel::testing::TempDir tmp;
  noteStore store(tmp.path());
  // One entry of the wrong type, a number among texts, fails the whole file for both set and get.
  spit(tmp / "agent-notes.json", R"({"a":[1]})");
  Status set = store.set("a", {"x"});
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message(),
            "saved agent notes could not be read; move or remove agent-notes.json to save notes "
            "again");
  EXPECT_FALSE(store.get("a"));
  EXPECT_EQ(slurp(tmp / "agent-notes.json"), R"({"a":[1]})");
}

TEST(NoteStore, WithoutAFileNothingIsSaved) {
  // Reading succeeds with an empty list here, while set fails.
  noteStore none;
  auto got = none.get("a");
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
  Status set = none.set("a", {"x"});
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().message(), "notes are not saved in demo mode");
}

}  // namespace
}  // namespace vantel::store
