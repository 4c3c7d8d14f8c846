/*
 * Checks the diagnostics log, a file of JSON lines with one older generation beside it. Record
 * cleans the fields, moves a full file to the previous name and appends a line; Recent reads both
 * generations back, oldest first, and FormatText turns entries into text for display. The tests
 * write files by hand where they need exact sizes or broken lines, then compare messages or raw
 * bytes. The file on disk is the link between writing and reading, so the order of Record and
 * Recent calls matters.
 */
#include "desktop/logs/diagnostics_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "support/test_env.h"

namespace vantel::desktop::applog {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using vantel::testing::ReadFile;
using vantel::testing::WriteFile;

// Uses lstat, so a link would report its own mode and not its target's. The mask keeps the set-id
// and sticky bits too, so a stray one would fail the comparison.
unsigned Mode(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Text that does not parse gives the default time instead of a failure, so a typing error here
// shows up only in the comparison that follows.
SystemTime At(const char* rfc3339) { return ParseRFC3339(rfc3339).value_or(SystemTime{}); }

// Lines of entries with messages "<prefix>0", "<prefix>1", ...
std::string EntryLines(const std::string& prefix, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += R"({"time":"2026-10-01T12:00:00Z","category":"app","message":")" + prefix +
            std::to_string(i) + "\"}\n";
  }
  return text;
}

std::vector<std::string> Messages(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& e : entries) out.push_back(e.Message);
  return out;
}

// The end is left out: Numbered("p", 144, 150) gives p144 to p149.
std::vector<std::string> Numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

class DiagnosticsLogTest : public ::testing::Test {
 protected:
  vantel::testing::TempDir tmp;
  fs::path dir = tmp / "config" / "vantel";
  // The folder in this path does not exist yet, so the first Record has to create it. Tests that
  // write the files themselves create it first.
  Log log{dir / "diagnostics.jsonl"};
};

TEST_F(DiagnosticsLogTest, RecordsSanitisedFields) {
  // Covers several rules at once: the time is turned into UTC (14:00 at +02:00 becomes 12:00Z),
  // outer spaces go, the line feed and the spaces after it become one space, the user and password
  // in the address are hidden, and the empty provider is left out of the line.
  log.Record(At("2026-10-01T14:00:00.25+02:00"), " connection ", "connect", "postgres", "",
             "dial postgres://bob:pw@db/x:\n  refused <&>");
  // A blank category becomes "app", and an action of 70 characters is cut to 64 with no mark of
  // the cut.
  log.Record(At("2026-10-01T12:00:00Z"), " \t", std::string(70, 'a'), "", "anthropic",
             "password = hunter2");
  log.Record(std::nullopt, "app", "", "", "", " \n\t\x01 ");  // sanitises to nothing
  EXPECT_EQ(ReadFile(log.Path()),
            R"({"time":"2026-10-01T12:00:00.25Z","category":"connection","action":"connect",)"
            R"("engine":"postgres","message":"dial postgres://[redacted]@db/x: refused )"
            R"(\u003c\u0026\u003e"})"
            "\n"
            R"({"time":"2026-10-01T12:00:00Z","category":"app","action":")" +
                std::string(64, 'a') +
                R"(","provider":"anthropic","message":"password=[redacted]"})"
                "\n");
  EXPECT_EQ(Mode(log.Path()), 0600u);
  EXPECT_EQ(Mode(dir), 0700u);
}

TEST_F(DiagnosticsLogTest, ZeroTimeIsNow) {
  // A second of slack on both sides keeps the check from depending on how precisely the time is
  // stored.
  SystemTime before = std::chrono::system_clock::now() - 1s;
  log.Record(std::nullopt, "", "", "", "", std::string(600, 'm'));
  auto entries = log.Recent(1);
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_TRUE(entries[0].Time.has_value());
  EXPECT_GE(*entries[0].Time, before);
  EXPECT_LE(*entries[0].Time, std::chrono::system_clock::now() + 1s);
  // A message of 600 is cut to 512 and then gets three dots, so the stored text is 515 long.
  EXPECT_EQ(entries[0].Message, std::string(512, 'm') + "...");
  EXPECT_EQ(entries[0].Category, "app");
}

// The size is checked before the append, not after it. A file one byte short of the limit still
// takes a whole entry and ends up over it; the next Record is the one that rotates.
TEST_F(DiagnosticsLogTest, RotatesOnceTheFileReachesTheLimit) {
  fs::create_directories(dir);
  std::string old = EntryLines("old", 4000);  // cut to 262,143 bytes of whole, readable lines
  // Cuts after the last line feed found at or before kRotateAt - 200, which keeps whole lines and
  // leaves room for one more.
  old.resize(old.rfind('\n', kRotateAt - 200) + 1);
  std::string last = EntryLines("last", 1);
  // The padding goes in front of the final line feed. Spaces after a JSON object are allowed, so
  // the line still decodes as "last0" while the file gets its exact size.
  last.insert(last.size() - 1, std::string(kRotateAt - 1 - old.size() - last.size(), ' '));
  old += last;
  ASSERT_EQ(old.size(), kRotateAt - 1);
  WriteFile(log.Path(), old);
  WriteFile(log.previousPath(), EntryLines("older", 1));

  log.Record(std::nullopt, "app", "", "", "", "first");
  std::string grown = ReadFile(log.Path());
  EXPECT_TRUE(grown.starts_with(old) && grown.size() > kRotateAt);  // appended, not rotated
  EXPECT_EQ(Messages(readEntries(log.previousPath())), std::vector<std::string>{"older0"});

  // Rotation replaces the previous generation, so "older0" is lost and only two generations exist
  // at a time.
  log.Record(std::nullopt, "app", "", "", "", "second");
  EXPECT_TRUE(ReadFile(log.previousPath()) == grown);
  EXPECT_EQ(Messages(readEntries(log.Path())), std::vector<std::string>{"second"});
  EXPECT_EQ(Messages(log.Recent(3)), (std::vector<std::string>{"last0", "first", "second"}));
}

TEST_F(DiagnosticsLogTest, RecentTakesTheNewestOfBothGenerations) {
  fs::create_directories(dir);
  WriteFile(log.previousPath(), EntryLines("p", 150));
  WriteFile(log.Path(), EntryLines("c", 4));
  struct Case {
    int count;
    std::vector<std::string> want;
  };
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // There are 154 entries, 150 old and 4 current. Asking for 10 takes 6 from the old file; 0 or a
  // negative count means 30, so 26 old ones; 500 is held to 100, so 96 old ones.
  const Case cases[] = {
      {10, join(Numbered("p", 144, 150), Numbered("c", 0, 4))},
      {3, Numbered("c", 1, 4)},
      {0, join(Numbered("p", 124, 150), Numbered("c", 0, 4))},
      {-5, join(Numbered("p", 124, 150), Numbered("c", 0, 4))},
      {500, join(Numbered("p", 54, 150), Numbered("c", 0, 4))},
  };
  for (const Case& c : cases) EXPECT_EQ(Messages(log.Recent(c.count)), c.want) << c.count;

  fs::remove(log.previousPath());
  EXPECT_EQ(Messages(log.Recent(10)), Numbered("c", 0, 4));
}

TEST(ReadEntriesTest, SkipsWhatDoesNotDecode) {
  vantel::testing::TempDir tmp;
  fs::path path = tmp / "diagnostics.jsonl";
  // Blanks around a line, a carriage return, unknown fields, a null action and a missing time are
  // accepted. An empty or non-text message, a bad time, broken JSON and a bare null drop that line
  // only, and reading goes on.
  WriteFile(path,
            "  "
            R"({"time":"2026-10-01T12:00:00Z","category":"app","message":"one"})"
            "  \r\n"
            "\n   \n"
            R"({"message":"two","extra":[1,{"x":2}]})"
            "\n"
            R"({"time":"2026-10-01T12:00:00Z","message":""})"
            "\n"
            R"({"message":7})"
            "\n"
            R"({"time":"yesterday","message":"bad time"})"
            "\n"
            "{not json\n"
            "null\n"
            R"({"message":"three","action":null})"
            "\n");
  auto entries = readEntries(path);
  EXPECT_EQ(Messages(entries), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_FALSE(entries[1].Time.has_value());
  EXPECT_TRUE(readEntries(tmp / "missing.jsonl").empty());
}

TEST(ReadEntriesTest, ALineOverSixtyFourKibibytesEndsTheReading) {
  vantel::testing::TempDir tmp;
  fs::path path = tmp / "diagnostics.jsonl";
  // Pads with spaces so that the line is exactly size bytes long, not counting its line feed.
  auto lineOf = [](std::size_t size, const std::string& message) {
    std::string head = R"({"message":")" + message + "\"", tail = "}";
    return head + std::string(size - head.size() - tail.size(), ' ') + tail + "\n";
  };
  WriteFile(path, lineOf(100, "a") + lineOf(kMaxReadLine, "b") + lineOf(kMaxReadLine + 1, "c") +
                      lineOf(100, "d"));
  // A line of exactly kMaxReadLine is still read. One byte more stops the reading, so "d" is
  // missing although its own line is fine.
  EXPECT_EQ(Messages(readEntries(path)), (std::vector<std::string>{"a", "b"}));
}

TEST(FormatTextTest, Layout) {
  EXPECT_EQ(FormatText({}), "No recent errors recorded.");
  SystemTime t = At("2026-10-01T12:00:00.75Z");
  std::vector<Entry> entries = {
      {.Time = t,
       .Category = "connection",
       .Action = "connect",
       .Engine = "postgres",
       .Message = "refused"},
      {.Time = t,
       .Category = "agent",
       .Action = "turn",
       .Provider = "anthropic",
       .Message = "timeout"},
      {.Time = t,
       .Category = "agent_tool",
       .Engine = "sqlite",
       .Provider = "openai",
       .Message = "bad call"},
      {.Time = std::nullopt, .Category = "app", .Message = "old"},
  };
  // Fractions of a second are dropped, not rounded, and a missing time prints as year 1. Engine
  // and provider share one pair of parentheses, which disappears when both are empty. No line feed
  // follows the last entry.
  EXPECT_EQ(FormatText(entries),
            "2026-10-01T12:00:00Z [connection/connect (postgres)] refused\n"
            "2026-10-01T12:00:00Z [agent/turn (anthropic)] timeout\n"
            "2026-10-01T12:00:00Z [agent_tool (sqlite, openai)] bad call\n"
            "0001-01-01T00:00:00Z [app] old");
}

TEST_F(DiagnosticsLogTest, AbsentLogsAndLinks) {
  // A Log made without a path drops what it is given and reads back nothing.
  Log absent;
  absent.Record(std::nullopt, "app", "", "", "", "lost");
  EXPECT_TRUE(absent.Recent(10).empty());

  fs::create_directories(dir);
  // The target is as large as the rotation limit, so following the link would show either as a
  // rotation or as an added line.
  const std::string target = std::string(kRotateAt, 'x');
  WriteFile(tmp / "target", target);
  fs::create_symlink(tmp / "target", log.Path());
  log.Record(std::nullopt, "app", "", "", "", "not through a link");
  EXPECT_TRUE(fs::is_symlink(log.Path()));
  EXPECT_FALSE(fs::exists(log.previousPath()));
  EXPECT_TRUE(ReadFile(tmp / "target") == target);
  EXPECT_TRUE(log.Recent(10).empty());
}

TEST(DiagnosticsPathsTest, PreviousGenerationAndOpen) {
  EXPECT_EQ(Log("/logs/diagnostics.jsonl").previousPath(), "/logs/diagnostics-previous.jsonl");
  EXPECT_EQ(Log("/logs/other.log").previousPath(), "/logs/other.log.prev");

  vantel::testing::TempDir tmp;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copies the value, because the text getenv points to may change with the setenv below.
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", tmp.path().c_str(), 1);
  auto log = Open();
  // The variable is put back before the checks, since a failed ASSERT leaves the test at once.
  if (old) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ((*log)->Path(), tmp.path() / "vantel" / "diagnostics.jsonl");
  // Opening only works out the path; nothing is created on disk until something is recorded.
  EXPECT_FALSE(fs::exists(tmp.path() / "vantel"));
}

}  // namespace
}  // namespace vantel::desktop::applog
