/*
 * Checks the patterns that buildStartupTables compiles and the fixed lookups for provider
 * accounts, chart kinds and fallback fonts. The pattern test builds the tables before it takes
 * references to the compiled patterns, while the lookup tests make no such call. Unknown keys must
 * give nullopt or an empty list.
 */
#include "stores/startup_tables.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>

namespace vantel::store {
namespace {

TEST(StartupTablesTest, Patterns) {
  ASSERT_TRUE(buildStartupTables());
  struct row {
    // A reference, because an RE2 object cannot be copied.
    const re2::RE2& pattern;
    std::string text;
    bool match;
  };
  const row rows[] = {
      {projectProfileIDPattern(), std::string(63, 'a'), true},
      {projectProfileIDPattern(), "a" + std::string(62, '-'), true},
      {projectProfileIDPattern(), "0db.main_1", true},
      {projectProfileIDPattern(), std::string(64, 'a'), false},
      {projectProfileIDPattern(), "Upper", false},
      {projectProfileIDPattern(), ".hidden", false},
      {projectProfileIDPattern(), "-dash", false},
      {projectProfileIDPattern(), "", false},
      {projectProfileIDPattern(), "ok\n", false},
      {releaseCheckPattern(), "checked 12 orders", true},
      {releaseCheckPattern(), "checked 0 orders", false},
      {releaseCheckPattern(), "checked 12 orders.", false},
      {issueRepositoryPattern(), "owner/repo.name", true},
      {issueRepositoryPattern(), "owner/.repo", false},
      {issueRepositoryPattern(), "owner/repo/extra", false},
      {draftFilePattern(), "0123456789abcdef.sql", true},
      {draftFilePattern(), "0123456789ABCDEF.sql", false},
      {draftFilePattern(), "0123456789abcde.sql", false},
      {draftFilePattern(), "../x.sql", false},
  };
  for (const auto& r : rows) {
    // PartialMatch accepts a hit anywhere in the text, so the refused rows show that the patterns
    // themselves are anchored: 63 letters match, 64 do not, and "ok" with a newline after it
    // fails.
    EXPECT_EQ(RE2::PartialMatch(r.text, r.pattern), r.match)
        << r.pattern.pattern() << " on \"" << r.text << "\"";
  }
}

TEST(StartupTablesTest, AnyPatternThatDoesNotCompileIsTheError) {
  using namespace std::string_view_literals;
  // The first pattern compiles and the other two do not; the error must name the earlier of those
  // two.
  const std::string_view broken[] = {"^ok$"sv, "^[a-z$"sv, "^(x$"sv};
  Status built = buildStartupTables(broken);
  ASSERT_FALSE(built);
  EXPECT_TRUE(built.error().message().starts_with("start-up pattern \"^[a-z$\" does not compile: "))
      << built.error().message();
}

TEST(StartupTablesTest, ProviderAccountsAndChartKinds) {
  EXPECT_EQ(providerAccount(1), "openai-api-key");
  EXPECT_EQ(providerAccount(3), "anthropic-api-key");
  EXPECT_EQ(providerAccount(4), "gemini-api-key");
  EXPECT_EQ(providerAccount(6), "local-api-key");
  // Providers 7 and 8 share one account, while 2 and 5 have none.
  EXPECT_EQ(providerAccount(7), "opencode-api-key");
  EXPECT_EQ(providerAccount(8), "opencode-api-key");
  EXPECT_EQ(providerAccount(2), std::nullopt);
  EXPECT_EQ(providerAccount(5), std::nullopt);
  EXPECT_EQ(chartKind("bar"), 0);
  EXPECT_EQ(chartKind("calendar"), 5);
  EXPECT_EQ(chartKind("graph"), 6);
  // "bar" is kind 0, so an unknown kind has to be told apart by nullopt.
  EXPECT_EQ(chartKind("pie"), std::nullopt);
}

TEST(StartupTablesTest, FontGroups) {
  EXPECT_EQ(fallbackFontGroups("windows").size(), 6u);
  // ASSERT stops the test here, before index 4 is read from a shorter list.
  ASSERT_EQ(fallbackFontGroups("linux").size(), 5u);
  EXPECT_EQ(fallbackFontGroups("linux")[2].candidates[0], "DejaVuSans.ttf");
  EXPECT_EQ(fallbackFontGroups("linux")[4].candidates[0], "Symbola.ttf");
  EXPECT_EQ(fallbackFontGroups("darwin").size(), 4u);
  EXPECT_TRUE(fallbackFontGroups("plan9").empty());
}

}  // namespace
}  // namespace vantel::store
