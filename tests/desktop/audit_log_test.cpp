/*
 * Drives the audit log through its whole life: entries are appended as JSON lines, read back from
 * the file, and exported as CSV or JSON lines. Most tests use a fixture whose log lies in a folder
 * that does not exist yet, so the first append has to create it. Tests of the export mostly write
 * the log file directly, which lets them put in lines that Append would not produce. A refused
 * export must leave no output file behind, and the tests check that next to the error text. Two
 * small in-memory streams stand in for files where a write has to fail at a chosen point.
 */
#include "desktop/logs/audit_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "base/text.h"
#include "desktop/logs/audit_export.h"
#include "support/test_env.h"
#include "support/test_paths.h"

// POSIX leaves this declaration to the program. It has to stay outside the namespaces, or it would
// name a different variable.
extern char** environ;

namespace vantel::desktop::audit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Replaces the whole content. The stream closes on return, so the bytes are there for the next
// reader.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A missing file reads as an empty string, so tests that care about the difference check
// fs::exists as well.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits at line feeds and drops them: "a\nb\n" gives two lines and an empty text none. A last
// line without its line feed is not returned but fails the expectation below.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    lines.push_back(text.substr(at, nl - at));
  }
  EXPECT_EQ(at, text.size()) << "text does not end with a line feed";
  return lines;
}

// lstat reports on a link itself and not on its target. The mask keeps the permission bits and
// drops the file type.
unsigned Mode(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

std::string Data(const std::string& name) { return ReadFile(fs::path(VANTEL_TEST_DATA) / name); }

// Keeps the offset next to the instant, because the log writes a time in its own offset and not in
// UTC. A text that does not parse fails the test and gives the zero time.
ZonedTime At(const char* rfc3339) {
  std::chrono::seconds offset{0};
  auto t = ParseRFC3339(rfc3339, &offset);
  EXPECT_TRUE(t.has_value());
  return ZonedTime{t.value_or(SystemTime{}), offset};
}

// The members build on one another in this order: dir from tmp, log from dir. Neither dir nor out
// exists at the start, so tests can check what was created and what was not.
class AuditLogTest : public ::testing::Test {
 protected:
  vantel::testing::TempDir tmp;
  fs::path dir = tmp / "config" / "vantel";
  Log log{dir / "audit.jsonl"};
  fs::path out = tmp / "export";

  // An empty string means success, so one comparison covers both the failure and its text.
  std::string ErrorOf(const Result<std::int64_t>& r) { return r ? "" : r.error().message(); }
};

TEST_F(AuditLogTest, ConcurrentAppendsGiveWholeLines) {
  constexpr int kThreads = 8, kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // The SQL grows from 200 to 699 characters, so lines of different lengths meet in the file
        // and a torn or mixed line would not parse.
        Entry e{.Profile = "p" + std::to_string(t),
                .Actor = "user",
                .Action = "edit",
                .SQL = std::string(200 + i, 'x'),
                .Rows = i,
                .Outcome = "ok"};
        // ASSERT returns from the lambda only: it ends this thread's work, and the line count
        // below then fails too.
        ASSERT_TRUE(log.Append(e));
      }
    });
  }
  for (auto& t : threads) t.join();
  auto lines = Lines(ReadFile(log.Path()));
  ASSERT_EQ(lines.size(), std::size_t{kThreads * kEach});
  for (const auto& line : lines) {
    // With exceptions switched off a broken line gives a discarded value, which is not an object.
    auto doc = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << line.substr(0, 80);
  }
  // The log created both the file and the two folders above it, each open to its owner only.
  EXPECT_EQ(Mode(log.Path()), 0600u);
  EXPECT_EQ(Mode(dir), 0700u);
  EXPECT_EQ(Mode(dir.parent_path()), 0700u);
}

TEST_F(AuditLogTest, LineLayout) {
  // Shows which empty fields are still written: profile and environment appear as "", while
  // profile_id, sql, error and reason are left out. A row count of -1 is written like any other.
  Entry bare{.Time = At("2026-10-01T14:00:00.5+02:00"),
             .Actor = "user",
             .Action = "write_mode",
             .Rows = -1,
             .Outcome = "on"};
  ASSERT_TRUE(log.Append(bare));
  Entry full{.Time = At("2026-10-01T12:00:00Z"),
             .Profile = "<shop> & co",
             .ProfileID = "p-1",
             .Environment = "production",
             .Actor = "mcp:claude",
             .Action = "edit",
             .SQL = "UPDATE t SET a = '\xff'",
             .Rows = 3,
             .Outcome = "failed",
             .Error = "locked",
             .Reason = "fix\u2028it"};
  ASSERT_TRUE(log.Append(full));
  auto lines = Lines(ReadFile(log.Path()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            R"({"time":"2026-10-01T14:00:00.5+02:00","profile":"","environment":"","actor":"user",)"
            R"("action":"write_mode","rows":-1,"outcome":"on"})");
  EXPECT_EQ(lines[1],
            R"({"time":"2026-10-01T12:00:00Z","profile":"\u003cshop\u003e \u0026 co",)"
            R"("profile_id":"p-1","environment":"production","actor":"mcp:claude",)"
            R"("action":"edit","sql":"UPDATE t SET a = '\ufffd'","rows":3,"outcome":"failed",)"
            R"("error":"locked","reason":"fix\u2028it"})");
}

TEST_F(AuditLogTest, ATimeThatCannotBeWrittenWritesNothing) {
  ZonedTime odd = At("2026-10-01T12:00:00Z");
  odd.utcOffset = 30s;  // RFC 3339 has no seconds in an offset
  EXPECT_FALSE(log.Append(Entry{.Time = odd, .Actor = "user"}));
  // The time is checked before anything is created, so not even the folder appears.
  EXPECT_FALSE(fs::exists(dir));
}

// A script's entries in one append: in order, the one whose time cannot be written left out
// and reported, the others kept.
TEST_F(AuditLogTest, AppendAllWritesTheEntriesInOrderAndReportsOneThatCannotBe) {
  ZonedTime odd = At("2026-10-01T12:00:00Z");
  odd.utcOffset = 30s;
  std::vector<Entry> entries;
  for (int i = 0; i < 3; ++i)
    entries.push_back(Entry{.Time = i == 1 ? odd : At("2026-10-01T12:00:00Z"),
                            .Actor = "user",
                            .Action = "write",
                            .SQL = "INSERT " + std::to_string(i),
                            .Rows = i,
                            .Outcome = "confirmed, ok"});
  Status s = log.AppendAll(std::move(entries));
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().message().find("UTC offset of 30 seconds"), std::string::npos);
  auto lines = Lines(ReadFile(log.Path()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"sql\":\"INSERT 0\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"sql\":\"INSERT 2\""), std::string::npos) << lines[1];
  // An empty batch succeeds and adds no line.
  EXPECT_TRUE(log.AppendAll({}));
  EXPECT_EQ(Lines(ReadFile(log.Path())).size(), 2u);
}

TEST_F(AuditLogTest, ZeroTimeBecomesNowInTheLocalZone) {
  // The second of slack on both sides keeps the precision of the written time from deciding the
  // test.
  SystemTime before = std::chrono::system_clock::now() - 1s;
  ASSERT_TRUE(log.Append(Entry{.Actor = "user"}));
  SystemTime after = std::chrono::system_clock::now() + 1s;
  auto doc = nlohmann::json::parse(ReadFile(log.Path()));
  auto t = ParseRFC3339(doc["time"].get<std::string>());
  ASSERT_TRUE(t.has_value()) << doc.dump();
  EXPECT_GE(*t, before);
  EXPECT_LE(*t, after);
}

TEST_F(AuditLogTest, LongSQLIsClipped) {
  auto sqlOf = [&](std::string sql) {
    // Each call starts from no log, so the file holds one line and can be parsed as a single
    // document.
    fs::remove(log.Path());
    EXPECT_TRUE(log.Append(Entry{.Time = At("2026-01-01T00:00:00Z"), .SQL = std::move(sql)}));
    return nlohmann::json::parse(ReadFile(log.Path()))["sql"].get<std::string>();
  };
  std::string exact(kMaxSQL, 's');
  // Compared as booleans: a failure would print 64 KiB texts.
  EXPECT_TRUE(sqlOf(exact) == exact);
  // One byte over the limit of 65,536 is enough to clip; the note gives the full length, 65,537.
  EXPECT_TRUE(sqlOf(exact + "t") == exact + " [clipped; 65537 bytes in all]");
  // A character split at the cut goes.
  std::string split = std::string(kMaxSQL - 1, 's') + "\xC3\xA9" + "tail";
  // The text has 65,535 + 2 + 4 = 65,541 bytes. A cut at 65,536 would keep the first byte of the
  // é, so that byte is dropped too and 65,535 remain.
  EXPECT_TRUE(sqlOf(split) == std::string(kMaxSQL - 1, 's') + " [clipped; 65541 bytes in all]");
}

TEST_F(AuditLogTest, TheAbsentLogAcceptsAndKeepsNothing) {
  // A Log without a path reports success, so callers can append without asking whether there is a
  // log.
  Log absent;
  EXPECT_TRUE(absent.Append(Entry{.Actor = "user"}));
}

TEST_F(AuditLogTest, ALinkOrFolderInPlaceOfTheLogIsRefused) {
  fs::create_directories(dir);
  WriteFile(tmp / "target", "kept\n");
  fs::create_symlink(tmp / "target", log.Path());
  EXPECT_FALSE(log.Append(Entry{.Actor = "user"}));
  // The append must not write through the link; the export below refuses it as well.
  EXPECT_EQ(ReadFile(tmp / "target"), "kept\n");
  EXPECT_FALSE(log.Export(out, "jsonl"));
  EXPECT_FALSE(fs::exists(out));

  fs::remove(log.Path());
  fs::create_directory(log.Path());
  auto appended = log.Append(Entry{.Actor = "user"});
  ASSERT_FALSE(appended);
  EXPECT_NE(appended.error().message().find("audit.jsonl"), std::string::npos);
}

TEST_F(AuditLogTest, ExportMatchesTheGoldenFiles) {
  fs::create_directories(dir);
  // Puts the log in place directly, so the input is fixed down to the byte and does not depend on
  // Append.
  WriteFile(log.Path(), Data("audit_good.jsonl"));
  const std::string before = ReadFile(log.Path());
  for (const char* format : {"csv", "jsonl"}) {
    fs::path target = tmp / (std::string("export.") + format);
    auto n = log.Export(target, format);
    ASSERT_TRUE(n.has_value()) << ErrorOf(n);
    EXPECT_EQ(*n, 5);
    EXPECT_EQ(ReadFile(target), Data(std::string("audit_export.") + format)) << format;
    EXPECT_EQ(Mode(target), 0600u);
  }
  EXPECT_EQ(ReadFile(log.Path()), before);  // an export never changes the log
}

TEST_F(AuditLogTest, PythonReadsTheCSVBackToTheSameFields) {
  fs::create_directories(dir);
  WriteFile(log.Path(), Data("audit_good.jsonl"));
  ASSERT_TRUE(log.Export(out, "csv"));
  std::vector<std::string> env;
  // The array ends with a null pointer, not with a count.
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  // getenv gives null when PATH is not set, and a string must not be built from that.
  const char* path = std::getenv("PATH");
  ProcessSpec spec;
  // Opening with newline='' hands line breaks inside quoted fields to the csv module unchanged,
  // which the two-line SQL text needs.
  spec.argv = {"python3", "-c",
               "import csv, json, sys\n"
               "with open(sys.argv[1], newline='') as f:\n"
               "    print(json.dumps(list(csv.reader(f))))\n",
               out.string()};
  spec.env = env;
  spec.search_path = path ? path : "";
  auto ran = vantel::Run(Context::Background(), spec);
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
  ASSERT_TRUE(ran->exit.success()) << ran->err;
  using Rows = std::vector<std::vector<std::string>>;
  // Values a CSV reader could easily change must come back as they were: quotes, a line break, a
  // leading space and a lone "\.". An entry without a time shows as year 1, and its missing row
  // count as 0.
  Rows want = {
      {"time", "profile", "profile_id", "environment", "actor", "action", "sql", "rows", "outcome",
       "error", "reason"},
      {"2026-10-01T12:00:00Z", "shop", "p-1", "production", "user", "edit",
       "UPDATE t SET a = 1 WHERE id = 2", "1", "ok", "", ""},
      {"2026-10-01T14:30:05+02:00", "", "", "development", "agent", "run_sql",
       "INSERT INTO notes VALUES ('say \"hi\"',\n'two, lines')", "-1", "failed", "duplicate key",
       "user asked"},
      {"2026-10-02T08:00:00-05:30", " padded", "", "staging", "mcp:claude", "\\.", "", "0", "on",
       "", ""},
      {"0001-01-01T00:00:00Z", "", "", "", "", "", "", "0", "", "", ""},
      {"2026-10-03T00:00:00Z", "<tag> & co", "", "", "user", "write_mode", "", "12", "off", "", ""},
  };
  EXPECT_EQ(nlohmann::json::parse(ran->out).get<Rows>(), want);
}

TEST_F(AuditLogTest, ExportRefusals) {
  // There is no log yet either, so this shows that the format is checked first.
  EXPECT_EQ(ErrorOf(log.Export(out, "xml")), "export the audit log as csv or jsonl");
  EXPECT_EQ(ErrorOf(log.Export(out, "csv")),
            "the audit log is empty: nothing has been recorded yet");
  EXPECT_FALSE(fs::exists(out));

  fs::create_directories(dir);
  // An existing but empty log is not an error, unlike a missing one: the CSV holds just the header
  // and the count is 0.
  WriteFile(log.Path(), "");
  ASSERT_EQ(log.Export(tmp / "empty.csv", "csv"), 0);
  EXPECT_EQ(ReadFile(tmp / "empty.csv"),
            "time,profile,profile_id,environment,actor,action,sql,rows,outcome,error,reason\n");
  ASSERT_EQ(log.Export(tmp / "empty.jsonl", "jsonl"), 0);
  EXPECT_EQ(ReadFile(tmp / "empty.jsonl"), "");

  WriteFile(log.Path(), R"({"actor":"user"})");  // a last line without its line feed
  ASSERT_EQ(log.Export(tmp / "last.jsonl", "jsonl"), 1);
  EXPECT_EQ(ReadFile(tmp / "last.jsonl"), "{\"actor\":\"user\"}\n");

  // An existing output file is refused and keeps its content.
  WriteFile(out, "mine");
  EXPECT_EQ(ErrorOf(log.Export(out, "csv")), "output already exists; choose a new filename");
  EXPECT_EQ(ReadFile(out), "mine");
}

TEST_F(AuditLogTest, AnInvalidLineExportsNothing) {
  fs::create_directories(dir);
  const std::string good = R"({"actor":"user","rows":1})";
  struct Case {
    std::string third;
    std::string why;
  };
  // Each third line breaks one rule: broken JSON, a wrong type, an impossible date or bytes that
  // are not UTF-8. 9223372036854775808 is 2^63, one more than a signed 64-bit number can hold. The
  // 0xFF byte sits in an ordinary literal because a raw string would keep the escape as four
  // characters.
  const Case cases[] = {
      {"{\"actor\":", "malformed"},
      {"   ", "only spaces"},
      {R"({"rows":"1"})", "rows as text"},
      {R"({"rows":1.5})", "rows as a fraction"},
      {R"({"rows":9223372036854775808})", "rows beyond 64 bits"},
      {R"({"actor":7})", "text as a number"},
      {R"({"sql":["a"]})", "text as an array"},
      {R"({"time":"2026-13-01T00:00:00Z"})", "no such month"},
      {R"({"time":1})", "time as a number"},
      {"[]", "an array"},
      {R"({"actor":"bad)"
       "\xff"
       R"("})",
       "not UTF-8"},
  };
  for (const Case& c : cases) {
    WriteFile(log.Path(), good + "\n\n" + good + "\n" + c.third + "\n" + good + "\n");
    for (const char* format : {"csv", "jsonl"}) {
      EXPECT_EQ(ErrorOf(log.Export(out, format)),
                "audit log line 3 is not a valid entry; nothing was exported")
          << c.why;
      EXPECT_FALSE(fs::exists(out)) << c.why;
    }
  }
}

TEST_F(AuditLogTest, LinesUpToOneMebibyte) {
  fs::create_directories(dir);
  // Builds a valid entry of exactly size bytes by filling up the SQL text; the line feed comes on
  // top and does not count towards the limit.
  auto lineOf = [](std::size_t size) {
    std::string head = R"({"sql":")", tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), 'q') + tail;
  };
  WriteFile(log.Path(), lineOf(kMaxExportLine) + "\n");
  EXPECT_EQ(log.Export(tmp / "ok.jsonl", "jsonl"), 1);
  WriteFile(log.Path(), lineOf(kMaxExportLine + 1) + "\n");
  EXPECT_EQ(ErrorOf(log.Export(out, "jsonl")), "line longer than 1 MiB");
  EXPECT_FALSE(fs::exists(out));
}

// A writer that takes `room` bytes and then fails.
class FullDisk final : public logs::ByteWriter {
 public:
  explicit FullDisk(std::size_t room) : room_(room) {}
  // A block that does not fit is refused whole and leaves the room as it was.
  Status Write(std::string_view bytes) override {
    if (bytes.size() > room_) return Fail("write export: no space left on device");
    room_ -= bytes.size();
    return Ok();
  }

 private:
  std::size_t room_;
};

class StringReader final : public logs::ByteReader {
 public:
  explicit StringReader(std::string text) : text_(std::move(text)) {}
  // Hands out at most n bytes from the current position; at the end of the text it returns 0,
  // again and again.
  Result<std::size_t> Read(char* buf, std::size_t n) override {
    n = std::min(n, text_.size() - at_);
    std::copy_n(text_.data() + at_, n, buf);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

TEST(AuditExportTest, AWriteFailureIsReported) {
  std::string log;
  for (int i = 0; i < 200; ++i)
    log += R"({"actor":"user","sql":"select 1","rows":1})"
           "\n";
  StringReader in(log);
  // 5,000 bytes are too few for the header and 200 rows, so the export has to meet the failure and
  // pass its message on.
  FullDisk out(5000);
  Exported done = exportEntries(in, out, "csv");
  ASSERT_TRUE(done.error.has_value());
  EXPECT_EQ(done.error->message(), "write export: no space left on device");
}

TEST_F(AuditLogTest, AnAppendDuringAnExportLandsAfterIt) {
  // With over a megabyte of entries the export takes long enough for the appends to overlap it.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(log.Append(Entry{.Actor = "user", .SQL = std::string(500, 'x'), .Rows = i}));
  }
  std::thread appender([&] {
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(log.Append(Entry{.Actor = "agent", .Rows = -1}));
  });
  auto n = log.Export(out, "jsonl");
  // Joined before any ASSERT: leaving the test with a running thread would end the whole program.
  appender.join();
  ASSERT_TRUE(n.has_value()) << ErrorOf(n);
  auto exported = Lines(ReadFile(out));
  auto logged = Lines(ReadFile(log.Path()));
  ASSERT_EQ(logged.size(), 2050u);
  // The count may lie anywhere from 2,000 to 2,050, depending on how the two threads meet, so it
  // is compared with the file and not with a fixed number.
  ASSERT_EQ(exported.size(), static_cast<std::size_t>(*n));
  // The export is exactly the log as it stood when the export began or later: whole lines only.
  for (std::size_t i = 0; i < exported.size(); ++i) ASSERT_EQ(exported[i], logged[i]);
}

TEST(AuditOpenTest, PathInTheConfigurationFolder) {
  vantel::testing::TempDir tmp;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because setenv may invalidate the pointer from getenv; afterwards old only
  // tells whether the variable was set.
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", tmp.path().c_str(), 1);
  auto log = Open();
  // The variable is restored before the first ASSERT, so a failure here does not leak the
  // temporary folder into other tests.
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ((*log)->Path(), tmp.path() / "vantel" / "audit.jsonl");
  EXPECT_FALSE(fs::exists(tmp.path() / "vantel"));  // creates nothing
}

}  // namespace
}  // namespace vantel::desktop::audit
