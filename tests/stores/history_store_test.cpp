/*
 * Runs the query history store against real files in a scratch folder and checks both sides of a
 * change: what search and log report, and what bytes and modes end up on disk. The fixture sets
 * the time zone before the store exists, so written stamps can be compared as text. Planted files
 * are in place before the store first uses their key, except where a test swaps in a link later. A
 * second store on the same folder stands for a later run.
 */
#include "stores/history_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "history_test_support.h"
#include "stores/history_file.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::lines;
using testing::slurp;
using testing::spit;

// 2025-03-01 14:05:09.25 at UTC+02:00.
SystemTime March1() {
  // sys_days counts from midnight UTC, so hour 12 here is written as 14 in the fixture's zone.
  return sys_days(year(2025) / 3 / 1) + hours(12) + minutes(5) + seconds(9) + milliseconds(250);
}

// Builds one stored line without its newline; callers add it, which lets a test leave the last
// line cut. Both arguments go into the JSON unescaped, so they must not contain quotes or
// backslashes.
std::string Line(std::string_view sql, std::string_view status = "OK") {
  return fmt::format(
      R"({{"at":"2025-03-01T14:05:09+02:00","status":"{}","rows":1,"ms":2,"sql":"{}"}})", status,
      sql);
}

// Member order matters: the zone is set first, and dir and store each use the member before them.
// On the way out the store goes before tmp, and TZ is restored last.
struct HistoryStoreTest : ::testing::Test {
  testing::zoneScope zone{"XST-2"};
  vantel::testing::TempDir tmp;
  fs::path dir = tmp / "history";
  historyStore store{dir};
  fs::path fileOf(const std::string& key) const { return dir / historyFileName(key); }
  void seed(const std::string& key, const std::string& bytes) {
    fs::create_directories(dir);
    spit(fileOf(key), bytes);
  }
};

TEST(HistoryFileName, IsTheSHA256OfTheKey) {
  EXPECT_EQ(historyFileName("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.jsonl");
  EXPECT_EQ(historyFileName(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855.jsonl");
}

TEST_F(HistoryStoreTest, EachRunAppendsOneLineInKeyOrder) {
  ASSERT_TRUE(store.add("abc", March1(), "OK", 12, 35.5, "select 1 < 2"));
  ASSERT_TRUE(store.add("abc", March1(), "Error / cancelled", -1, -1, "select \"x\""));
  const fs::path file = fileOf("abc");
  // The fraction is written without trailing zeros (.25, not .250) and the less-than sign is
  // escaped, yet the second store below reads back the SQL that was passed in.
  EXPECT_EQ(slurp(file),
            "{\"at\":\"2025-03-01T14:05:09.25+02:00\",\"status\":\"OK\",\"rows\":12,\"ms\":35.5,"
            "\"sql\":\"select 1 \\u003c 2\"}\n"
            "{\"at\":\"2025-03-01T14:05:09.25+02:00\",\"status\":\"Error / cancelled\","
            "\"rows\":-1,\"ms\":-1,\"sql\":\"select \\\"x\\\"\"}\n");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A new run reads the file back whole, offset and all.
  historyStore again(dir);
  auto found = again.search("abc", "");
  ASSERT_EQ(found.total, 2u);
  EXPECT_EQ(found.entries[0]->Status, "Error / cancelled");
  EXPECT_EQ(found.entries[1]->SQL, "select 1 < 2");
  EXPECT_EQ(found.entries[1]->At.offset, hours(2));
  // Results come newest first, so entry 1 is the first run. Its label drops the quarter second and
  // rounds 35.5 ms to 36.
  EXPECT_EQ(found.entries[1]->label(), "2025-03-01 14:05:09 / OK / 12 rows / 36 ms");
}

TEST_F(HistoryStoreTest, SQLOutsideTheLimitsIsNotRecorded) {
  // An empty text, one byte too many, an embedded NUL and a byte that is never valid UTF-8. The
  // length 3 is passed because a string built from the bare literal would stop at the NUL.
  for (const std::string& sql :
       {std::string(), std::string(65536, 'x'), std::string("a\0b", 3), std::string("\xff")}) {
    EXPECT_TRUE(store.add("k", March1(), "OK", 1, 1, sql));
  }
  EXPECT_EQ(store.search("k", "").total, 0u);
  EXPECT_FALSE(fs::exists(fileOf("k")));
  ASSERT_TRUE(store.add("k", March1(), "OK", 1, 1, std::string(65535, 'x')));
  EXPECT_EQ(store.search("k", "").total, 1u);
}

TEST_F(HistoryStoreTest, BadLinesAreSkippedAndACutLastLineForcesARewrite) {
  // Seven lines, of which three survive: a blank line, text that is not JSON, a status of 65 bytes
  // and an unreadable time are dropped, while a status of 64 bytes still fits. The last line has
  // no newline.
  seed("k", Line("one") + "\n\nnot json\n" + Line("bad status", std::string(65, 's')) + "\n" +
                Line("kept status", std::string(64, 's')) + "\n" +
                R"({"at":"yesterday","sql":"bad time"})"
                "\n" +
                Line("two"));
  auto found = store.search("k", "");
  ASSERT_EQ(found.total, 3u);
  EXPECT_EQ(found.entries[0]->SQL, "two");
  EXPECT_EQ(found.entries[1]->SQL, "kept status");
  EXPECT_EQ(found.entries[2]->SQL, "one");
  // The cut ending sets the count to the maximum instead of the real number, so the next add goes
  // over it and rewrites the file. A plain append would join the new entry to the line of "two".
  EXPECT_EQ(store.log("k").fileEntries, kHistoryFileLinesMax);

  ASSERT_TRUE(store.add("k", March1(), "OK", 0, 0.5, "three"));
  const auto written = lines(slurp(fileOf("k")));
  ASSERT_EQ(written.size(), 4u);
  EXPECT_NE(written[3].find("\"sql\":\"three\""), std::string::npos);
  EXPECT_EQ(slurp(fileOf("k")).back(), '\n');
  EXPECT_EQ(store.log("k").fileEntries, 4);
}

TEST_F(HistoryStoreTest, MemoryKeepsTheNewest5000WhileTheFileGrows) {
  // The bound is inclusive, so 5001 runs are added, select 0 to select 5000. Only select 0 leaves
  // memory.
  for (int i = 0; i <= 5000; ++i) {
    ASSERT_TRUE(store.add("k", March1(), "OK", i, 1, fmt::format("select {}", i)));
  }
  const historyLog& log = store.log("k");
  ASSERT_EQ(log.entries.size(), 5000u);
  EXPECT_EQ(log.entries.front().SQL, "select 1");
  EXPECT_EQ(log.fileEntries, 5001);
  EXPECT_EQ(lines(slurp(fileOf("k"))).size(), 5001u);
}

TEST_F(HistoryStoreTest, The10001stLineRewritesTheFileToTheLog) {
  std::string bytes;
  for (int i = 0; i < 9999; ++i) bytes += Line(fmt::format("q{}", i)) + "\n";
  seed("k", bytes);
  ASSERT_TRUE(store.add("k", March1(), "OK", 1, 1, "q9999"));
  EXPECT_EQ(lines(slurp(fileOf("k"))).size(), 10000u);  // appended
  ASSERT_TRUE(store.add("k", March1(), "OK", 1, 1, "q10000"));
  const auto written = lines(slurp(fileOf("k")));
  ASSERT_EQ(written.size(), 5000u);  // rewritten to the bounded log
  // The newest 5000 of q0 to q10000 start at q5001, since 10000 - 5000 + 1 = 5001.
  EXPECT_NE(written.front().find("\"sql\":\"q5001\""), std::string::npos);
  // Counting restarts from the rewritten size, which leaves room for 5000 more appends before the
  // next rewrite.
  EXPECT_EQ(store.log("k").fileEntries, 5000);
}

TEST_F(HistoryStoreTest, AnOversizedFileIsNeverTouched) {
  fs::create_directories(dir);
  const fs::path file = fileOf("k");
  spit(file, Line("old") + "\n");
  // Grows the file to one byte over the read limit without writing data, so its size alone
  // decides.
  ASSERT_EQ(::truncate(file.c_str(), off_t(kHistoryFileReadMax) + 1), 0);  // sparse
  ASSERT_TRUE(store.add("k", March1(), "OK", 1, 1, "select 'this session'"));
  auto found = store.search("k", "");
  ASSERT_EQ(found.total, 1u);
  EXPECT_EQ(found.entries[0]->SQL, "select 'this session'");
  EXPECT_TRUE(store.log("k").broken);

  // Clearing would destroy history that was never read, so it is an error here, although add
  // succeeded.
  Status cleared = store.clear("k");
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().message(),
            "the query history file could not be read, so it was not cleared; this session "
            "shows none");
  EXPECT_EQ(fs::file_size(file), kHistoryFileReadMax + 1);
  std::string head(Line("old").size() + 1, '\0');
  FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fread(head.data(), 1, head.size(), f), head.size());
  std::fclose(f);
  EXPECT_EQ(head, Line("old") + "\n");
}

TEST_F(HistoryStoreTest, ALinkAtThePathIsRefusedAndItsTargetUntouched) {
  const fs::path target = tmp / "target.txt";
  spit(target, "keep\n");
  // A link there from the start: the log is broken and nothing is ever written.
  fs::create_directories(dir);
  fs::create_symlink(target, fileOf("early"));
  EXPECT_TRUE(store.add("early", March1(), "OK", 1, 1, "select 1"));
  EXPECT_TRUE(store.log("early").broken);

  // A link swapped in after the file was read: the append refuses it.
  ASSERT_TRUE(store.add("late", March1(), "OK", 1, 1, "select 1"));
  fs::remove(fileOf("late"));
  fs::create_symlink(target, fileOf("late"));
  Status added = store.add("late", March1(), "OK", 1, 1, "select 2");
  ASSERT_FALSE(added);
  EXPECT_TRUE(added.error().Is(kUnsafeHistoryFile));
  EXPECT_EQ(added.error().message(), "unsafe query history file");
  EXPECT_EQ(slurp(target), "keep\n");
  EXPECT_EQ(store.search("late", "").total, 2u);  // kept in memory

  // A link swapped in between the inspection and the open is not written through.
  ASSERT_TRUE(store.add("race", March1(), "OK", 1, 1, "select 1"));
  testing::setHistoryAppendHook([&](const fs::path& p) {
    fs::remove(p);
    fs::create_symlink(target, p);
  });
  added = store.add("race", March1(), "OK", 1, 1, "select 2");
  // The hook captures locals by reference, so it is removed before the first ASSERT that could
  // leave the test.
  testing::setHistoryAppendHook({});
  ASSERT_FALSE(added);
  EXPECT_TRUE(added.error().Is(kUnsafeHistoryFile));
  EXPECT_EQ(slurp(target), "keep\n");
}

TEST_F(HistoryStoreTest, SearchToleratesTyposAndMatchesLabels) {
  ASSERT_TRUE(store.add("k", March1(), "OK", 1, 1, "SELECT name FROM customers"));
  ASSERT_TRUE(store.add("k", March1(), "Limited", 1, 1, "DELETE FROM orders"));
  ASSERT_TRUE(store.add("k", March1(), "OK", 1, 1, "update invoices set paid = 1"));
  auto names = [](const historyMatches& m) {
    std::vector<std::string> out;
    for (const auto* e : m.entries) out.push_back(e->SQL.substr(0, 6));
    return out;
  };
  EXPECT_EQ(names(store.search("k", "   ")),
            (std::vector<std::string>{"update", "DELETE", "SELECT"}));
  EXPECT_EQ(names(store.search("k", "custmoers")), std::vector<std::string>{"SELECT"});
  // Found through the status in the label, with case ignored.
  EXPECT_EQ(names(store.search("k", "limited")), std::vector<std::string>{"DELETE"});
  EXPECT_EQ(store.search("k", "zzzzzz").entries.size(), 0u);
  // total counts the whole log, not the matches.
  EXPECT_EQ(store.search("k", "zzzzzz").total, 3u);
}

TEST_F(HistoryStoreTest, ClearAndRemove) {
  ASSERT_TRUE(store.add("k", March1(), "OK", 1, 1, "select 1"));
  ASSERT_TRUE(store.clear("k"));
  // clear empties the file but leaves it in place; remove, further down, deletes it.
  EXPECT_EQ(slurp(fileOf("k")), "");
  EXPECT_EQ(store.search("k", "").total, 0u);
  ASSERT_TRUE(store.add("k", March1(), "OK", 1, 1, "select 2"));
  store.remove("k");
  EXPECT_FALSE(fs::exists(fileOf("k")));
  EXPECT_EQ(store.search("k", "").total, 0u);
}

TEST(HistoryMemoryStore, KeepsEverythingInMemory) {
  // Without a folder the store still keeps a separate log for each key, the empty key included.
  historyStore store;
  ASSERT_TRUE(store.add("", SystemTime(), "OK", 1, 1, "select 1"));
  ASSERT_TRUE(store.importLegacy("p", {{"select 2", "legacy"}}));
  EXPECT_EQ(store.search("", "").total, 1u);
  EXPECT_EQ(store.search("p", "").total, 1u);
  ASSERT_TRUE(store.clear(""));
  EXPECT_EQ(store.search("", "").total, 0u);
  EXPECT_TRUE(openHistoryStore(true).dir().empty());
}

}  // namespace
}  // namespace vantel::store
