/*
 * Checks the saved-chat store through its calls and the exact bytes of agent-chats.json, then the
 * free functions that shorten steps, build titles and make IDs. The fixture gives each test its
 * own temporary folder with a store on it. Tests start from the small chat built by Chat and
 * change the part a rule depends on.
 */
#include "stores/agent_chats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "history_test_support.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::slurp;
using testing::spit;

// The one turn matters: a chat with neither turns nor a pending question is removed on save.
// updated must parse, since the result is dereferenced unchecked.
savedChat Chat(std::string id, std::string_view updated = "2025-01-01T00:00:00Z") {
  savedChat c;
  c.ID = std::move(id);
  c.Title = "t";
  c.Provider = "p";
  c.Updated = *parseStamp(updated);
  c.Turns.push_back(Json{{"question", "q"}, {"answer", "a"}});
  return c;
}

std::vector<std::string> Ids(const std::vector<savedChat>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.ID);
  return out;
}

struct ChatStoreTest : ::testing::Test {
  vantel::testing::TempDir tmp;
  chatStore store{tmp.path()};
  fs::path file = tmp / "agent-chats.json";
};

TEST_F(ChatStoreTest, FileIsCompactWithSortedKeys) {
  savedChat c = Chat("00000000000000aa", "2025-03-01T14:05:09.5+02:00");
  c.Turns = {Json::parse(R"({"question":"a<b","workspace_context":{},"answer":"x","sent":""})")};
  c.Steps = {{savedStep{"run_query", "select 1", "1 row", true}}};
  c.Open = true;
  ASSERT_TRUE(store.save("b", c));
  c.Steps.clear();
  c.Open = false;
  c.Pending = "next?";
  ASSERT_TRUE(store.save("a", c));
  // b was saved first, yet a leads: keys are sorted, while a turn keeps its own field order
  // (question before answer). Fields without content, such as steps in a and pending in b, are
  // left out, < is escaped, and the time keeps its +02:00 offset.
  EXPECT_EQ(
      slurp(file),
      R"({"a":[{"id":"00000000000000aa","title":"t","provider":"p",)"
      R"("updated":"2025-03-01T14:05:09.5+02:00","turns":[{"question":"a\u003cb",)"
      R"("workspace_context":{},"answer":"x","sent":""}],"pending":"next?"}],)"
      R"("b":[{"id":"00000000000000aa","title":"t","provider":"p",)"
      R"("updated":"2025-03-01T14:05:09.5+02:00","turns":[{"question":"a\u003cb",)"
      R"("workspace_context":{},"answer":"x","sent":""}],)"
      R"("steps":[[{"tool":"run_query","input":"select 1","summary":"1 row","failed":true}]],)"
      R"("open":true}]})");
  auto listed = store.list("b");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].Updated.offset, hours(2));
  EXPECT_EQ((*listed)[0].Steps[0][0].Tool, "run_query");
  EXPECT_TRUE((*listed)[0].Open);
}

TEST_F(ChatStoreTest, FiftyChatsPerKeyNewestFirstWithoutCopies) {
  // All stamps are equal, so the order comes from the saves alone. The save of 50 makes 51 chats
  // and drops 0.
  for (int i = 0; i < 51; ++i) ASSERT_TRUE(store.save("k", Chat(fmt::format("{:016x}", i))));
  auto list = store.list("k");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 50u);
  EXPECT_EQ(list->front().ID, fmt::format("{:016x}", 50));
  EXPECT_EQ(list->back().ID, fmt::format("{:016x}", 1));  // the first saved went

  savedChat again = Chat(fmt::format("{:016x}", 10));
  again.Open = true;
  ASSERT_TRUE(store.save("k", again));
  list = store.list("k");
  ASSERT_EQ(list->size(), 50u);
  EXPECT_EQ(list->front().ID, again.ID);
  EXPECT_TRUE(list->front().Open);
  const auto ids = Ids(*list);
  // Size alone would miss a stale copy: 51 entries with 10 twice, cut to 50, would still count 50
  // but hold 49 different IDs.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 50u);
}

TEST_F(ChatStoreTest, AChatWithoutTurnsOrQuestionIsRemoved) {
  ASSERT_TRUE(store.save("k", Chat("1")));
  ASSERT_TRUE(store.save("k", Chat("2")));
  savedChat empty = Chat("1");
  empty.Turns.clear();
  ASSERT_TRUE(store.save("k", empty));
  EXPECT_EQ(Ids(*store.list("k")), std::vector<std::string>{"2"});
  // A pending question alone is enough to keep a chat, and saving it puts it at the front.
  savedChat pending = empty;
  pending.Pending = "still waiting";
  ASSERT_TRUE(store.save("k", pending));
  EXPECT_EQ(Ids(*store.list("k")), (std::vector<std::string>{"1", "2"}));
}

TEST_F(ChatStoreTest, The101stKeyEvictsTheKeyWithTheOldestNewestChat) {
  chatMap chats;
  for (int i = 0; i < 100; ++i) {
    chats[fmt::format("key{:03d}", i)] = {Chat("x", "2025-06-01T12:00:00Z")};
  }
  // As text "T06:00:00Z" sorts first, but 10:00+05:00 is the earlier instant.
  chats["key007"] = {Chat("x", "2025-01-01T10:00:00+05:00")};
  chats["key008"] = {Chat("x", "2025-01-01T06:00:00Z")};
  ASSERT_TRUE(store.write(chats));

  // Eviction counts the key just saved: 00:00 is earlier than key007 at 05:00 UTC, so the save
  // succeeds and yet new is the key dropped.
  ASSERT_TRUE(store.save("new", Chat("y", "2025-01-01T00:00:00Z")));  // the oldest of all
  auto loaded = store.load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->size(), 100u);
  EXPECT_FALSE(loaded->contains("new"));  // its own newest chat was the oldest

  // Now new is the latest, so key007 (05:00 UTC) goes before key008 (06:00 UTC); comparing the
  // stamps as text would drop key008.
  ASSERT_TRUE(store.save("new", Chat("y", "2025-07-01T00:00:00Z")));
  loaded = store.load();
  EXPECT_EQ(loaded->size(), 100u);
  EXPECT_TRUE(loaded->contains("new"));
  EXPECT_FALSE(loaded->contains("key007"));
  EXPECT_TRUE(loaded->contains("key008"));
}

TEST_F(ChatStoreTest, SetOpenAndClear) {
  ASSERT_TRUE(store.save("k", Chat("1")));
  ASSERT_TRUE(store.save("k", Chat("2")));
  ASSERT_TRUE(store.setOpen("k", "1"));
  auto list = *store.list("k");
  EXPECT_FALSE(list[0].Open);
  EXPECT_TRUE(list[1].Open);
  ASSERT_TRUE(store.setOpen("k", ""));
  list = *store.list("k");
  for (const auto& c : list) EXPECT_FALSE(c.Open);
  ASSERT_TRUE(store.clear("k"));
  EXPECT_TRUE(store.list("k")->empty());
  EXPECT_EQ(slurp(file), "{}");
}

TEST_F(ChatStoreTest, EmptyListsLoadWithoutTheirKeys) {
  // Empty and null lists are dropped, an unknown field is ignored, and a missing time loads as the
  // zero stamp.
  spit(file, R"({"a":[],"b":null,"c":[{"id":"1","turns":[{"question":"q"}],"extra":5}]})");
  auto loaded = store.load();
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 1u);
  EXPECT_EQ(loaded->at("c")[0].ID, "1");
  EXPECT_TRUE(loaded->at("c")[0].Updated.zero());
}

TEST_F(ChatStoreTest, ADamagedFileIsReportedAndNeverOverwritten) {
  // Each of these fails the whole load. save must report that rather than start from an empty map,
  // which would replace the chats still in the file.
  const std::string damaged[] = {R"({"k":[{"id":5}]})",           R"({"k":{}})", "[1]", "{",
                                 R"({"k":[{"updated":"soon"}]})", "\xff"};
  for (const std::string& bytes : damaged) {
    spit(file, bytes);
    Status saved = store.save("k", Chat("1"));
    ASSERT_FALSE(saved) << bytes;
    EXPECT_EQ(saved.error().message(),
              "saved agent chats could not be read; move or remove agent-chats.json to save "
              "chats again");
    EXPECT_FALSE(store.list("k"));
    EXPECT_EQ(slurp(file), bytes);
  }
}

TEST(ChatStoreDemo, SavesNothing) {
  chatStore none;
  auto list = none.list("k");
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message(), "chats are not saved in demo mode");
  EXPECT_TRUE(none.save("k", Chat("1")));
  EXPECT_TRUE(none.setOpen("k", "1"));
  EXPECT_TRUE(none.clear("k"));
}

struct fakeStep {
  std::string Tool, Input, Summary;
  bool OK;
};

TEST(CompactSteps, CutsInputsAndSummaries) {
  const std::string euro = "\xe2\x82\xac";  // three bytes
  // Limits are 4096 bytes for inputs and 240 for summaries, with the dots added on top. The input
  // of c has 4094 + 3 = 4097 bytes; a cut at 4096 would split the euro sign, so it falls back to
  // 4094.
  const std::vector<fakeStep> steps = {
      {"a", std::string(4096, 'x'), std::string(240, 's'), true},
      {"b", std::string(4097, 'x'), std::string(241, 's'), false},
      {"c", std::string(4094, 'x') + euro, std::string(239, 's') + euro, true},
      {"d", "", "", true},
  };
  const auto saved = compactSteps(steps);
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved[0].Input, std::string(4096, 'x'));
  EXPECT_EQ(saved[0].Summary, std::string(240, 's'));
  EXPECT_FALSE(saved[0].Failed);
  EXPECT_EQ(saved[1].Input, std::string(4096, 'x') + "...");
  EXPECT_EQ(saved[1].Summary, std::string(240, 's') + "...");
  EXPECT_TRUE(saved[1].Failed);
  EXPECT_EQ(saved[2].Input, std::string(4094, 'x') + "...");
  EXPECT_EQ(saved[2].Summary, std::string(239, 's') + "...");
  EXPECT_EQ(saved[3].Tool, "d");
}

TEST(ChatTitle, CollapsesSpaceAndCutsAt80Bytes) {
  EXPECT_EQ(chatTitle("  how many\n\t rows\u00a0are there?  "), "how many rows are there?");
  EXPECT_EQ(chatTitle(std::string(80, 'q')), std::string(80, 'q'));
  // Unlike in compactSteps, the dots count towards the limit: 77 + 3 = 80.
  const std::string long81 = chatTitle(std::string(81, 'q'));
  EXPECT_EQ(long81, std::string(77, 'q') + "...");
  // 76 + 3 + 4 = 83 bytes is too long, and a cut after 77 would split the euro sign, so it moves
  // back to 76.
  const std::string cut = chatTitle(std::string(76, 'q') + "\xe2\x82\xac" + "tail");
  EXPECT_LE(cut.size(), 80u);
  EXPECT_EQ(cut, std::string(76, 'q') + "...");
}

TEST(NewChatID, SixteenHexDigits) {
  // IDs must differ because a save under an ID already listed replaces that chat.
  const std::string a = newChatID(), b = newChatID();
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vantel::store
