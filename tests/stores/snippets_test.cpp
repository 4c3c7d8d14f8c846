/*
 * Checks how snippets are read from two sources, a personal snippets.json in the config folder and
 * shared .sql files in a project, and how the personal ones are written back. Load merges both
 * sources, and an empty path switches one of them off. Save writes the personal ones, and
 * loadPersonal reads that file alone. Each test builds its folders under a temporary directory and
 * compares lists, file bytes or error messages exactly, so limits, trimming and wording are all
 * fixed here.
 */
#include "stores/snippets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <fmt/format.h>

#include "history_test_support.h"
#include "support/test_env.h"

namespace vantel::store::snippets {
namespace {

namespace fs = std::filesystem;
using store::testing::slurp;
using store::testing::spit;

// Keeps the order of the list, so comparing names also checks the sorting.
std::vector<std::string> Names(const std::vector<Snippet>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.Name);
  return out;
}

// The members just name paths and create no folders. Each test makes the ones it needs, which lets
// a missing folder be a case of its own. The later paths build on tmp, so it comes first.
struct SnippetsTest : ::testing::Test {
  vantel::testing::TempDir tmp;
  fs::path config = tmp / "config" / "vantel";
  fs::path project = tmp / "project";
  fs::path queries = project / ".vantel" / "queries";
};

TEST_F(SnippetsTest, TheFirst200FilesByNameSortedWithoutCase) {
  fs::create_directories(queries);
  for (int i = 0; i < 250; ++i) {
    // Even numbers get "q" and odd ones "Q", 125 of each, so byte order and caseless order differ.
    spit(queries / fmt::format("{}{:03d}.sql", i % 2 ? 'Q' : 'q', i), fmt::format("select {}", i));
  }
  auto list = Load({}, project);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 200u);
  // Byte order takes all 125 upper-case names, then q000 to q148.
  EXPECT_EQ((*list)[0].Name, "q000");
  EXPECT_EQ((*list)[1].Name, "Q001");
  EXPECT_EQ((*list)[148].Name, "q148");
  EXPECT_EQ((*list)[149].Name, "Q149");
  // The cut to 200 comes before the caseless sort. The 125 upper-case names and 75 lower-case ones
  // alternate up to q148, then Q149 to Q249 fill places 149 to 199. Sorting first would have ended
  // the list at Q199.
  EXPECT_EQ(list->back().Name, "Q249");
  // The id keeps the file's extension, while the name drops it.
  EXPECT_EQ((*list)[0].ID, "shared:q000.sql");
  EXPECT_EQ((*list)[0].SQL, "select 0");
  EXPECT_TRUE((*list)[0].Shared);
}

TEST_F(SnippetsTest, UnusableQueryFilesAreSkipped) {
  // A folder whose name ends in .sql must not be taken for a query file.
  fs::create_directories(queries / "folder.sql");
  spit(queries / "big.sql", std::string(65537, 'x'));
  // The limit is inclusive: 65536 bytes are accepted, and one more makes the file above unusable.
  spit(queries / "limit.sql", std::string(65536, 'y'));
  spit(queries / "empty.sql", "");
  spit(queries / "blank.sql", " \n\t ");
  // The lone byte E9 is not valid UTF-8, so the file is skipped instead of passing broken text on.
  spit(queries / "latin1.sql", "select '\xe9'");
  spit(queries / "notes.txt", "select 1");
  // The extension matches in either case, and the blank space around the SQL is trimmed.
  spit(queries / "REPORT.SQL", "\n  select count(*) from t;\n\n");
  spit(tmp / "outside.sql", "select 'outside'");
  // The target is a good query file, so being a link is the one reason to skip it.
  fs::create_symlink(tmp / "outside.sql", queries / "link.sql");
  auto list = Load({}, project);
  ASSERT_TRUE(list);
  EXPECT_EQ(Names(*list), (std::vector<std::string>{"limit", "REPORT"}));
  EXPECT_EQ((*list)[1].SQL, "select count(*) from t;");
}

TEST_F(SnippetsTest, QueriesComeFromTheOlderFolderWhenTheNewHasNone) {
  // The new project folder exists but has no queries folder in it. The fallback depends on the
  // latter.
  fs::create_directories(project / ".vantel");
  fs::create_directories(project / ".tessel" / "queries");
  spit(project / ".tessel" / "queries" / "old.sql", "select 'old'");
  auto list = Load({}, project);
  ASSERT_TRUE(list);
  EXPECT_EQ(Names(*list), std::vector<std::string>{"old"});
  // A project that does not exist gives an empty list, not an error.
  EXPECT_TRUE(Load({}, tmp / "no project")->empty());
}

TEST_F(SnippetsTest, PersonalSnippetsRoundTrip) {
  // The entries cover one rule each: texts are trimmed, a missing id is taken from the name, a
  // blank name or blank SQL drops the entry, and shared snippets are not written.
  std::vector<Snippet> list = {
      {"s1", "  Daily  ", "counts per day", "  select 1  ", false},
      {"", "No id", "", "select 2", false},
      {"s3", " ", "", "select 3", false},
      {"s4", "No SQL", "", "\n", false},
      {"shared:x.sql", "x", "", "select 'x'", true},
  };
  ASSERT_TRUE(Save(config, list));
  // An empty description is left out of the file, as the second entry shows.
  EXPECT_EQ(slurp(config / "snippets.json"),
            "{\n  \"version\": 1,\n  \"snippets\": [\n    {\n      \"id\": \"s1\",\n"
            "      \"name\": \"Daily\",\n      \"description\": \"counts per day\",\n"
            "      \"sql\": \"select 1\"\n    },\n    {\n      \"id\": \"No id\",\n"
            "      \"name\": \"No id\",\n      \"sql\": \"select 2\"\n    }\n  ]\n}\n");
  struct stat st;
  ASSERT_EQ(::stat((config / "snippets.json").c_str(), &st), 0);
  // The mask keeps the permission bits: the owner may read and write, nobody else has access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  fs::create_directories(queries);
  spit(queries / "shared.sql", "select 'shared'");
  auto loaded = Load(config, project);
  ASSERT_TRUE(loaded);
  // Shared snippets come before personal ones. Sorting the whole list by name would have put
  // "Daily" first.
  EXPECT_EQ(Names(*loaded), (std::vector<std::string>{"shared", "Daily", "No id"}));
  EXPECT_FALSE((*loaded)[1].Shared);
}

TEST_F(SnippetsTest, LoadingKeepsStoredTextsAndStopsAt200) {
  fs::create_directories(config);
  std::string entries;
  for (int i = 0; i < 201; ++i) {
    // The comma goes before every entry but the first, so the joined text is valid JSON.
    entries += fmt::format(R"({}{{"name":"n{}","sql":"select {}"}})", i ? "," : "", i, i);
  }
  spit(
      config / "snippets.json",
      R"({"version":99,"snippets":[{"id":"","name":" spaced ","sql":" x "},{"name":"","sql":"y"},)" +
          entries + "]}");
  auto loaded = loadPersonal(config / "snippets.json");
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 200u);
  // Loading does not trim, unlike saving, and the id filled in from the name keeps its spaces too.
  // The version number 99 does not stop the load.
  EXPECT_EQ((*loaded)[0].ID, " spaced ");
  EXPECT_EQ((*loaded)[0].SQL, " x ");
  // The nameless entry is dropped without using up a place. " spaced " takes one of the 200, which
  // leaves 199 for n0 to n198.
  EXPECT_EQ(loaded->back().Name, "n198");

  std::vector<Snippet> many;
  for (int i = 0; i < 201; ++i) many.push_back({"", fmt::format("n{}", i), "", "select", false});
  // One snippet too many does not make the save fail.
  ASSERT_TRUE(Save(config, many));
  EXPECT_EQ(loadPersonal(config / "snippets.json")->size(), 200u);
}

TEST_F(SnippetsTest, OnlySharedSnippetsSaveNull) {
  ASSERT_TRUE(Save(config, {{"shared:a.sql", "a", "", "select 1", true}}));
  // With no personal snippet left to write, the list is stored as null and not as an empty array.
  // Loading has to accept that form as an empty list.
  EXPECT_EQ(slurp(config / "snippets.json"), "{\n  \"version\": 1,\n  \"snippets\": null\n}\n");
  EXPECT_TRUE(Load(config, {})->empty());
}

TEST_F(SnippetsTest, SQLOver64KiBStopsTheSave) {
  // The size is measured after trimming: 65538 characters with the two spaces become 65536, which
  // just fits.
  ASSERT_TRUE(Save(config, {{"", "Big", "", " " + std::string(65536, 'x') + " ", false}}));
  const std::string before = slurp(config / "snippets.json");
  Status saved = Save(config, {{"", " Big ", "", std::string(65537, 'x'), false}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "snippet \"Big\" exceeds the 64 KiB limit");
  // The refused save must leave the earlier file as it was, byte for byte.
  EXPECT_EQ(slurp(config / "snippets.json"), before);
  for (const auto& e : fs::directory_iterator(config)) {
    if (e.path().filename() == "snippets.json.lock") continue;  // the lock file stays
    EXPECT_EQ(e.path().filename(), "snippets.json");            // no temporary file left
  }
}

TEST_F(SnippetsTest, FileErrors) {
  fs::create_directories(config);
  const fs::path file = config / "snippets.json";
  spit(tmp / "elsewhere.json", "{}");
  fs::create_symlink(tmp / "elsewhere.json", file);
  auto loaded = Load(config, {});
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), "snippets file must be a regular file, not a symlink");
  Status saved = Save(config, {});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "refusing to overwrite non-regular or symlink snippets file");
  // Neither call followed the link: the target still holds what was written to it.
  EXPECT_EQ(slurp(tmp / "elsewhere.json"), "{}");
  // Removes the link and not its target, so the writes below create a regular file.
  fs::remove(file);

  // The spaces alone are 2 MiB, and the brackets push the file past that. The text is valid JSON,
  // so size is what gets it refused.
  spit(file, "{\"snippets\":[" + std::string(2u << 20, ' ') + "]}");
  loaded = loadPersonal(file);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), "snippets file is too large");

  // A cut-off text, an object where the list belongs and a number as SQL: wrong types are reported
  // with the same prefix as broken syntax.
  for (const char* bad : {"{", R"({"snippets":{}})", R"({"snippets":[{"sql":5}]})"}) {
    spit(file, bad);
    loaded = loadPersonal(file);
    ASSERT_FALSE(loaded) << bad;
    EXPECT_TRUE(loaded.error().message().starts_with("snippets file is invalid JSON: ")) << bad;
  }
  // Load takes an empty config path to mean no personal snippets, but Save has nowhere to write
  // and must fail.
  saved = Save({}, {});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "config directory is empty");
}

}  // namespace
}  // namespace vantel::store::snippets
