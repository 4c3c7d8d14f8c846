/*
 * Runs sqlFile, exportAudit and auditExportPath against real files in temporary folders and
 * compares exact messages, bytes and permissions. The sqlFile cases are rows of a table: each row
 * gets a fresh folder, has its starting entry planted there and leads to one call in open or save
 * mode. The export tests pass a fakeAudit through the auditSource interface and read the chosen
 * output path back from it. They also point HOME at a temporary folder, which is process-wide
 * state, so the HomeScope has to live as long as the calls under test.
 */
#include "stores/sql_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "stores/audit_download.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;

using vantel::testing::ReadFile;
using vantel::testing::WriteFile;

// lstat looks at the entry itself, so a symlink is not followed to its target. The mask drops the
// file type bits and keeps the permission bits, which lets a regular file compare equal to 0600.
unsigned Mode(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Files in `dir` other than `keep`.
int Others(const fs::path& dir, const std::string& keep) {
  int n = 0;
  // Each comparison adds 1 for a name other than `keep` and 0 for `keep` itself; subfolders count
  // as one entry and are not entered.
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename() != keep;
  return n;
}

enum class Entry { none, file, folder, link };

TEST(SQLFileTest, OpenAndSaveCases) {
  // Plain ASCII one byte past the limit, so that size alone can be the reason for the refusal.
  const std::string bigger(kSQLFileMaxBytes + 1, 'x');
  struct Case {
    const char* name;
    Entry entry;           // what is at the path first
    std::string existing;  // bytes of the file already there
    bool save;
    bool replace;
    std::string message;
    std::optional<std::string> text;  // opened text, or the file's bytes after a save
  } cases[] = {
      {"a.SQL", Entry::file, "select 1;\r\n", false, false, "", "select 1;\r\n"},
      {"bom.sql", Entry::file, "\xEF\xBB\xBFselect 2;", false, false, "", "select 2;"},
      {"a.sql.txt", Entry::file, "x", false, false, "Choose a filename ending in .sql.", {}},
      {"nodot", Entry::none, "", true, false, "Choose a filename ending in .sql.", {}},
      {"dir.sql",
       Entry::folder,
       "",
       false,
       false,
       "Only regular files are supported, not symlinks or devices.",
       {}},
      {"link.sql",
       Entry::link,
       "",
       true,
       true,
       "Only regular files are supported, not symlinks or devices.",
       {}},
      {"missing.sql",
       Entry::none,
       "",
       false,
       false,
       "Cannot open file: it must exist and be at most 32 MiB.",
       {}},
      {"big.sql",
       Entry::file,
       bigger,
       false,
       false,
       "Cannot open file: it must exist and be at most 32 MiB.",
       {}},
      {"nul.sql",
       Entry::file,
       std::string("a\0b", 3),
       false,
       false,
       "SQL must be valid UTF-8 without NUL, at most 32 MiB.",
       {}},
      {"latin.sql",
       Entry::file,
       "caf\xE9",
       false,
       false,
       "SQL must be valid UTF-8 without NUL, at most 32 MiB.",
       {}},
      {"keep.sql", Entry::file, "old", true, false,
       "File exists. Check Allow replacing, or choose another path.", "old"},
      {"replace.sql", Entry::file, "old", true, true, "", "new draft"},
      {"new.sql", Entry::none, "", true, false, "", "new draft"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vantel::testing::TempDir tmp;
    fs::path path = tmp / c.name;
    switch (c.entry) {
      case Entry::none:
        break;
      case Entry::file:
        WriteFile(path, c.existing);
        break;
      case Entry::folder:
        fs::create_directory(path);
        break;
      case Entry::link:
        WriteFile(tmp / "target.sql", "target");
        fs::create_symlink(tmp / "target.sql", path);
        break;
    }
    sqlFileResult r = sqlFile(path.string(), "new draft", c.save, c.replace);
    EXPECT_EQ(r.message, c.message);
    // Rows without a text expect "", so a refused open must not hand back any of the file's
    // content.
    if (!c.save) {
      EXPECT_EQ(r.text, c.text.value_or(""));
    }
    // This covers the refused save too: keep.sql must still hold "old". The mode is compared just
    // for saves that succeed, since a refused one leaves the file with the permissions WriteFile
    // gave it.
    if (c.save && c.text) {
      EXPECT_EQ(ReadFile(path), *c.text);
      if (c.message.empty()) {
        EXPECT_EQ(Mode(path), 0600u);
      }
      EXPECT_EQ(Others(tmp.path(), c.name), 0);  // no temporary file left
    }
    // The save was asked for with replace set, and still must not write through the link.
    if (c.entry == Entry::link) {
      EXPECT_EQ(ReadFile(tmp / "target.sql"), "target");
    }
  }
}

// Together with big.sql above this fixes the limit as inclusive: kSQLFileMaxBytes opens, one byte
// more does not.
TEST(SQLFileTest, OpensTheLargestFile) {
  vantel::testing::TempDir tmp;
  WriteFile(tmp / "max.sql", std::string(kSQLFileMaxBytes, 'x'));
  sqlFileResult r = sqlFile((tmp / "max.sql").string(), "", false, false);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(r.text.size(), kSQLFileMaxBytes);
}

// An audit log standing in for the real one: writes `entries` lines, or fails.
class fakeAudit final : public auditSource {
 public:
  fs::path Path() const override { return "/log/audit.jsonl"; }
  Result<std::int64_t> Export(const fs::path& output, std::string_view format) override {
    // Recorded before the format check, so a refused export changes `exported` as well.
    exported = output;
    if (format != "csv" && format != "jsonl") return Fail("export the audit log as csv or jsonl");
    WriteFile(output, "a\nb\n");
    return 2;
  }
  fs::path exported;
};

class HomeScope {
 public:
  explicit HomeScope(const fs::path& home) {
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("HOME")) saved_ = old;
    ::setenv("HOME", home.c_str(), 1);
  }
  // An empty optional means HOME was not set at all, which is restored with unsetenv and not with
  // an empty value.
  ~HomeScope() { saved_ ? ::setenv("HOME", saved_->c_str(), 1) : ::unsetenv("HOME"); }

 private:
  std::optional<std::string> saved_;
};

TEST(AuditExportTest, NamesTheFileByDateInDownloadsElseHome) {
  // Declared before `home`, so HOME is restored before the folder it names is removed.
  vantel::testing::TempDir tmp;
  HomeScope home(tmp.path());
  fakeAudit log;
  const std::regex name(R"(vantel-audit-\d{8}-\d{6}\.csv)");

  auditExport plain = exportAudit(&log, "csv");
  EXPECT_TRUE(plain.Exported);
  EXPECT_EQ(log.exported.parent_path(), tmp.path());
  EXPECT_TRUE(std::regex_match(log.exported.filename().string(), name)) << log.exported;
  EXPECT_EQ(plain.Text, "Exported 2 audit log entries to " + log.exported.string() +
                            ". The log itself stays at /log/audit.jsonl.");

  // The same call now lands in Downloads, so the folder is looked for at each export.
  fs::create_directory(tmp / "Downloads");
  (void)exportAudit(&log, "csv");
  EXPECT_EQ(log.exported.parent_path(), tmp / "Downloads");

  auditExport refused = exportAudit(&log, "xml");
  EXPECT_FALSE(refused.Exported);
  EXPECT_EQ(refused.Text, "Audit log not exported: export the audit log as csv or jsonl");
  EXPECT_EQ(exportAudit(nullptr, "csv").Text,
            "Nothing is recorded in demo mode, so there is no audit log to export.");

  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  // A negative value lets mktime work out whether daylight saving time applies.
  t.tm_isdst = -1;
  // mktime reads the fields as local time, so the expected name holds in every time zone as long
  // as the path is formatted in local time too.
  EXPECT_EQ(auditExportPath("/h", std::mktime(&t), "jsonl"),
            fs::path("/h/vantel-audit-20260102-030405.jsonl"));
}

}  // namespace
}  // namespace vantel::store
