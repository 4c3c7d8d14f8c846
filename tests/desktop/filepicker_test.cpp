/*
 * Checks the file picker without opening a window, by putting fake zenity and kdialog scripts on
 * PATH. Pick starts one of them, the script records its arguments and prints an answer chosen
 * through environment variables, and the test compares both the recorded arguments and the path
 * that comes back. The first tests cover the steps before that, cleaning the options and splitting
 * the proposed path into folder and name. The guards have to be set before Pick is called, since
 * the scripts read their answer from the environment when they run.
 */
#include "desktop/filepicker/filepicker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace vantel::desktop::filepicker {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, which is how Argv comes to give no items for a
// program that did not run.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder on PATH holding fake dialog programs that record their argv (one item per line in
// <name>.argv) and answer with FAKE_ANSWER (or, when that is "=filename", the value of their
// --filename option) and the exit status FAKE_STATUS.
class FakeDialogs {
 public:
  // PATH holds this folder and nothing else, so a real zenity or kdialog on the machine is not
  // found. The scripts name /bin/sh in full and keep to commands that common shells have built in.
  explicit FakeDialogs(std::vector<std::string> programs) : path_("PATH", dir_.path().string()) {
    for (const std::string& name : programs) {
      const fs::path script = dir_ / name;
      // The script empties its record first, so after several runs the file shows the arguments of
      // the latest one.
      std::ofstream(script) << "#!/bin/sh\n"
                               ": > \"$0.argv\"\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.argv\"; done\n"
                               "if [ \"$FAKE_ANSWER\" = \"=filename\" ]; then\n"
                               "  for a in \"$@\"; do case \"$a\" in --filename=*) "
                               "printf '%s\\n' \"${a#--filename=}\";; esac; done\n"
                               "else printf '%s\\n' \"$FAKE_ANSWER\"; fi\n"
                               "exit \"${FAKE_STATUS:-0}\"\n";
      // Without the execute bit the script could not be started as a program.
      fs::permissions(script, fs::perms::owner_all);
    }
  }
  // The argv items the program got, or nothing when it did not run.
  std::vector<std::string> Argv(const std::string& name) const {
    std::vector<std::string> items;
    // Items are split at line feeds, so an argument that itself contained one would come back as
    // two items.
    const std::string text = ReadFile(dir_ / (name + ".argv"));
    for (std::size_t p = 0; p < text.size();) {
      const std::size_t lf = text.find('\n', p);
      items.push_back(text.substr(p, lf - p));
      p = lf + 1;
    }
    return items;
  }
  // The script creates its record before anything else, so the file exists even after a run
  // without arguments.
  bool Ran(const std::string& name) const { return fs::exists(dir_ / (name + ".argv")); }

 private:
  // Has to stand before path_, which is built from it. Members are destroyed in reverse order, so
  // the PATH guard ends before the folder does.
  testing::TempDir dir_;
  testing::EnvGuard path_;
};

TEST(FilePicker, ExtensionsAndFilters) {
  // A leading "*." or dot is dropped, letters become lower case and outer spaces go, so the first
  // three are one "csv". Items that are empty or hold an inner space, a slash or a semicolon are
  // left out.
  EXPECT_EQ(normalizeExtensions({"*.CSV", ".csv", "csv", "c sv", "", "*.", "a/b", "x;y", " Sql "}),
            (std::vector<std::string>{"csv", "sql"}));
  // The lengths are given because a string literal would otherwise end at its first zero byte.
  // Those bytes are removed from title and path, and the outer spaces with them.
  const Options o =
      normalizeOptions(kOpenFile, std::string(" T\0i ", 5), std::string("\0/tmp\0 ", 7),
                       {{"SQL files", {"sql"}},
                        {"", {"*.CSV", ".csv", "c sv"}},
                        {"Bad", {"*"}},
                        {"", {"sql", "pem"}}});
  EXPECT_EQ(o.Title, "Ti");
  EXPECT_EQ(o.DefaultPath, "/tmp");
  // Four filters go in and three come out: "Bad" has no usable extension left and is dropped as a
  // whole.
  ASSERT_EQ(o.Filters.size(), 3u);
  EXPECT_EQ(filterLabel(o.Filters[0]), "SQL files (*.sql)");
  EXPECT_EQ(o.Filters[1].Name, "*.csv");
  EXPECT_EQ(o.Filters[1].Extensions, (std::vector<std::string>{"csv"}));
  // A filter without a name is labelled by its patterns alone, so they are not repeated in
  // parentheses as they are for a named one.
  EXPECT_EQ(filterLabel(o.Filters[2]), "*.sql, *.pem");
  EXPECT_TRUE(normalizeOptions(kChooseFolder, "", "", {{"SQL", {"sql"}}}).Filters.empty());
}

TEST(FilePicker, SplitDefaultPath) {
  testing::TempDir dir;
  const std::string d = dir.path().string();
  struct Case {
    std::string path;
    int mode;
    std::string start, name;
  };
  // An existing folder is used whole as the start. Otherwise the last part is the name, kept for
  // saving only, and the part before it is the start folder only if it exists: "/missing/out.sql"
  // keeps its name but gives no start.
  const Case cases[] = {
      {"", kSaveFile, "", ""},
      {d, kSaveFile, d, ""},
      {d, kOpenFile, d, ""},
      {d + "/out.sql", kSaveFile, d, "out.sql"},
      {d + "/out.sql", kOpenFile, d, ""},
      {d + "/missing/out.sql", kSaveFile, "", "out.sql"},
      {"out.sql", kSaveFile, "", "out.sql"},
  };
  for (const Case& c : cases) {
    const SplitPath got = splitDefaultPath(c.path, c.mode, isExistingDir);
    EXPECT_EQ(got.startDir, c.start) << c.path;
    EXPECT_EQ(got.name, c.name) << c.path;
  }
  EXPECT_FALSE(isExistingDir(""));
}

TEST(FilePicker, RunsZenityWithFiltersAndReturnsThePath) {
  // Both programs are present, so this also shows that zenity is preferred.
  FakeDialogs fakes({"zenity", "kdialog"});
  testing::TempDir work;
  // With out.sql already there, an extension added to "out" after the dialog would name an
  // existing file without a question.
  std::ofstream(work / "out.sql") << "select 1;\n";
  const std::string out = (work / "out").string();
  testing::EnvGuard answer("FAKE_ANSWER", "=filename");

  // The save dialog proposes "out" and the answer comes back as given: no extension is added
  // after the dialog, which would name a file its overwrite question never asked about.
  const Result<std::string> saved = Pick(
      Context::Background(),
      {kSaveFile, "Save script", out, {{"SQL files", {"sql"}}, {"", {"*.CSV", ".csv", "c sv"}}}});
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(*saved, out);
  // The three spellings of the second filter end up as one pattern, and a filter for all files is
  // added at the end.
  EXPECT_EQ(fakes.Argv("zenity"),
            (std::vector<std::string>{
                "--file-selection", "--save", "--confirm-overwrite", "--title=Save script",
                "--filename=" + out, "--file-filter=SQL files (*.sql) | *.sql",
                "--file-filter=*.csv | *.csv", "--file-filter=All Files (*.*) | *"}));
  EXPECT_FALSE(fakes.Ran("kdialog"));

  testing::EnvGuard plain("FAKE_ANSWER", "/data/a b.db");
  const Result<std::string> opened = Pick(Context::Background(), {kOpenFile, "", "", {}});
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, "/data/a b.db");  // without the line feed zenity ends it with
  // Choosing a folder passes no filters, although one is given, and the start folder gets a slash
  // at its end.
  const Result<std::string> folder =
      Pick(Context::Background(), {kChooseFolder, "", work.path().string(), {{"SQL", {"sql"}}}});
  ASSERT_TRUE(folder);
  EXPECT_EQ(fakes.Argv("zenity"),
            (std::vector<std::string>{"--file-selection", "--directory",
                                      "--filename=" + work.path().string() + "/"}));
}

TEST(FilePicker, Failures) {
  struct Case {
    std::vector<std::string> programs;
    const char* status;
    int mode;
    bool cancelContext;
    std::string want;  // the error's text
    const char* ran;   // the program that must have run, or none
  };
  // Exit status 1 means cancelled for both programs, while another status is reported with its
  // number. An unknown mode and a context that is already cancelled fail before anything is
  // started, so nothing may have run.
  const Case cases[] = {
      {{"zenity"}, "1", kOpenFile, false, "filepicker: cancelled", "zenity"},
      {{"zenity"}, "5", kOpenFile, false, "filepicker: zenity exit status 5", "zenity"},
      {{"kdialog"}, "1", kSaveFile, false, "filepicker: cancelled", "kdialog"},
      {{}, "0", kOpenFile, false, "filepicker: native file picker unavailable", nullptr},
      {{"zenity"}, "0", 3, false, "filepicker: unsupported mode 3", nullptr},
      {{"zenity"}, "0", kOpenFile, true, "context canceled", nullptr},
  };
  for (const Case& c : cases) {
    FakeDialogs fakes(c.programs);
    testing::EnvGuard status("FAKE_STATUS", c.status);
    testing::EnvGuard answer("FAKE_ANSWER", "/x");
    auto [ctx, cancel] = WithCancel(Context::Background());
    if (c.cancelContext) cancel();
    const Result<std::string> got = Pick(ctx, {c.mode, "", "", {}});
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error().message(), c.want);
    if (c.want == "filepicker: cancelled") {
      // Callers can tell this error by its identity as well as by its text, so both are checked.
      EXPECT_TRUE(got.error().Is(kCancelled));
    }
    if (c.programs.empty()) {
      EXPECT_TRUE(got.error().Is(kUnavailable));
    }
    // Programs that were on PATH but should not have been started are checked too, through a null
    // ran.
    for (const std::string& p : c.programs) {
      EXPECT_EQ(fakes.Ran(p), c.ran != nullptr && p == c.ran) << c.want << " " << p;
    }
  }
}

TEST(FilePicker, KdialogWhenZenityIsAbsent) {
  FakeDialogs fakes({"kdialog"});
  testing::TempDir work;
  testing::EnvGuard answer("FAKE_ANSWER", "/picked.csv");
  const Result<std::string> got =
      Pick(Context::Background(), {kOpenFile, "Import", work.path().string(), {{"CSV", {"csv"}}}});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "/picked.csv");
  // kdialog takes the start folder as a plain argument, not as an option, and its filters have the
  // pattern before the label, the reverse of zenity's order.
  EXPECT_EQ(fakes.Argv("kdialog"),
            (std::vector<std::string>{"--title", "Import", "--getopenfilename",
                                      work.path().string() + "/", "*.csv|CSV (*.csv)",
                                      "*|All Files (*.*)"}));
}

}  // namespace
}  // namespace vantel::desktop::filepicker
