/*
 * Checks how a feedback report is put together, as a prefilled GitHub issue address, as Markdown
 * to copy, or as a plain text snapshot for the agent. The address has a length limit, and the
 * tests work back from it to find the exact point where diagnostics are cut. FormDecode and Field
 * undo the form encoding, so the checks compare the text a reader would see. The Markdown and
 * snapshot tests look at which sections appear, and at how a crash report is redacted and
 * shortened.
 */
#include "desktop/feedback/feedback.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/text_space.h"
#include "support/test_env.h"

namespace vantel::desktop::feedback {
namespace {

constexpr std::string_view kNew = "https://github.com/Vantel/vantel/issues/new?";

// Turns '+' into a space and %XX into one byte, so a character such as "%C3%A9" comes back as its
// two bytes. A percent sign without two characters after it is copied as it is.
std::string FormDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The decoded value of `key` in a form query, or "<none>".
std::string Field(std::string_view url, std::string_view key) {
  // Without a question mark find gives npos, and npos + 1 wraps to 0, so the whole text is then
  // taken as the query.
  std::string_view query = url.substr(url.find('?') + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    // The first pair with this name wins. The name is compared while still encoded, which is
    // enough for the plain names used here.
    if (pair.substr(0, eq) == key) return FormDecode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return "<none>";
}

TEST(FeedbackRepo, ValidityAndConfiguration) {
  struct Case {
    const char* repo;
    bool valid;
  };
  // A valid name has exactly one slash, and both parts begin with a letter or digit. Spaces around
  // the whole are ignored, but a space inside or a double dot makes it invalid.
  const Case cases[] = {
      {"Vantel/vantel", true}, {"  a-b/c.d_e  ", true}, {"a..b/c", false},
      {"a/b/c", false},        {".a/b", false},         {"a/_b", false},
      {"-a/b", false},         {"ab", false},           {"", false},
      {"a/b..", false},        {"a b/c", false},        {"9/x", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validGitHubRepo(c.repo), c.valid) << c.repo;
    // The guard lives for one pass of the loop, so a value does not carry over into the next case.
    testing::EnvGuard env("VANTEL_FEEDBACK_REPO", c.repo);
    // An empty value falls back to the built-in repository; an invalid one configures none.
    const std::string want = std::string(c.repo).empty() ? "Vantel/vantel"
                             : c.valid                   ? std::string(TrimSpace(c.repo))
                                                         : "";
    EXPECT_EQ(configuredFeedbackRepo(), want) << c.repo;
  }
  testing::EnvGuard unset("VANTEL_FEEDBACK_REPO", nullptr);
  EXPECT_EQ(configuredFeedbackRepo(), "Vantel/vantel");
}

TEST(FeedbackURL, GoldenAddresses) {
  const std::vector<std::string> engines = {"postgres", "sqlite"};
  // The fields come in alphabetical order, not in the order of the arguments. Title and
  // description are trimmed before encoding, and a bug's description goes into "actual".
  EXPECT_EQ(buildGitHubIssueURL("Vantel/vantel", engines, "diag 1", "bug", " It broke ",
                                " Steps: a & b ", true)
                .url,
            std::string(kNew) +
                "actual=Steps%3A+a+%26+b&diagnostics=diag+1&engine=postgres%2C+sqlite"
                "&os=linux%2Famd64&template=bug_report.yml&title=It+broke"
                "&version=Vantel+1.0.0-beta.10");
  // A feature request puts its text into "description" instead, and empty diagnostics leave no
  // field behind. The tilde is not escaped.
  EXPECT_EQ(
      buildGitHubIssueURL("Vantel/vantel", engines, "", "feature", "Idea", "Do ~x~", true).url,
      std::string(kNew) +
          "description=Do+~x~&engine=postgres%2C+sqlite&os=linux%2Famd64"
          "&template=feature_request.yml&title=Idea&version=Vantel+1.0.0-beta.10");
  // Without system information: no version, os or engine; a bare template stands first.
  EXPECT_EQ(buildGitHubIssueURL("Vantel/vantel", engines, "", "bug", "", "", false).url,
            std::string(kNew) + "template=bug_report.yml");
  // A repository that is not valid gives an empty address instead of one that leads nowhere.
  EXPECT_EQ(buildGitHubIssueURL("a..b/c", engines, "", "bug", "t", "", true).url, "");
}

TEST(FeedbackURL, CutsDiagnosticsAtTheLimitWithoutSplittingCharacters) {
  auto build = [](const std::string& diag) {
    return buildGitHubIssueURL("Vantel/vantel", {"sqlite"}, diag, "bug", "t", "d", true);
  };
  // Measures the address with the diagnostics field present but empty. Building with "" would not
  // do, because the field would then be left out. An 'a' is not escaped, so every one added makes
  // the address one character longer.
  const std::size_t base = build("a").url.size() - 1;
  const std::string fits(kMaxIssueURL - base, 'a');
  const IssueURL exact = build(fits);
  EXPECT_EQ(exact.url.size(), kMaxIssueURL);
  EXPECT_FALSE(exact.cut);
  EXPECT_EQ(Field(exact.url, "diagnostics"), fits);

  // One character too many does more than drop that character: room for the note has to be found
  // as well, so the text kept is shorter than fits.
  const IssueURL over = build(fits + "a");
  EXPECT_TRUE(over.cut);
  EXPECT_LE(over.url.size(), kMaxIssueURL);
  const std::string diag = Field(over.url, "diagnostics");
  // Must stop the test on failure, because the size subtraction below would wrap around if the
  // note were missing.
  ASSERT_TRUE(diag.ends_with(kCutNote)) << diag;
  EXPECT_EQ(fits.substr(0, diag.size() - kCutNote.size()),
            diag.substr(0, diag.size() - kCutNote.size()));

  // "é" is six characters once escaped: wherever the cut falls, no half character is left, and
  // one more character would not fit.
  for (std::size_t extra = 0; extra < 6; ++extra) {
    std::string text(extra, 'x');
    // Makes 12,000 escaped characters, far beyond the limit. The 0 to 5 leading letters shift the
    // text, so the cut is tried at all six positions within an escaped "é".
    for (int i = 0; i < 2000; ++i) text += "\xC3\xA9";
    const IssueURL cut = build(text);
    ASSERT_TRUE(cut.cut);
    EXPECT_LE(cut.url.size(), kMaxIssueURL);
    const std::string got = Field(cut.url, "diagnostics");
    EXPECT_TRUE(ValidUTF8(got));
    const std::string kept = got.substr(0, got.size() - kCutNote.size());
    EXPECT_EQ(text.substr(0, kept.size()), kept);
    EXPECT_GT(cut.url.size() + 6, kMaxIssueURL) << "a longer prefix would have fit";
  }

  // Title and description are never cut: only the note remains as diagnostics.
  const IssueURL huge = buildGitHubIssueURL("Vantel/vantel", {}, "diag", "bug",
                                            std::string(255, 't'), std::string(7000, 'd'), false);
  // A cut address can still be over the limit, so cut does not promise that the address fits.
  EXPECT_TRUE(huge.cut);
  EXPECT_GT(huge.url.size(), kMaxIssueURL);
  // The last argument is false here and the diagnostics field is still sent: that switch governs
  // version, os and engine only.
  EXPECT_EQ(Field(huge.url, "diagnostics"), kCutNote);
}

TEST(FeedbackMarkdown, SectionsTitleAndChoices) {
  // The three switches stand for environment, log and crash report, in the order the sections
  // appear. The texts are trimmed, and the title "T" does not show up in the body.
  const std::string all = buildFeedbackMarkdown("bug", "T", "  what happened \n", true, true, true,
                                                "sys\n", " log ", "crash\n");
  EXPECT_EQ(all,
            "what happened\n\n### Environment\n\n```\nsys\n```\n\n### Recent diagnostic log\n\n"
            "```\nlog\n```\n\n### Last crash report\n\n<details>\n<summary>crash-previous.log"
            "</summary>\n\n```\ncrash\n```\n</details>");
  EXPECT_EQ(buildFeedbackMarkdown("bug", "", "", false, true, false, "sys", "log", "crash"),
            "### Recent diagnostic log\n\n```\nlog\n```");
  // A section whose text is blank is left out even when its switch is on, so no empty code block
  // appears.
  EXPECT_EQ(buildFeedbackMarkdown("bug", "", "d", true, true, true, " ", "", ""), "d");
  // The title is added in this separate step, and a blank one adds no heading.
  EXPECT_EQ(reportWithTitle("  Title ", "body"), "# Title\n\nbody");
  EXPECT_EQ(reportWithTitle(" ", "body"), "body");
}

TEST(FeedbackAgent, CrashExcerptIsSanitisedAndClipped) {
  testing::TempDir dir;
  std::string report;
  for (int i = 0; i < 30; ++i) report += "line " + std::to_string(i) + " password=hunter2\n";
  // The unnamed stream is closed at the end of this statement, so the report is complete on disk
  // before it is read.
  std::ofstream(dir / "crash-previous.log", std::ios::binary) << report;

  // A null log is accepted and counts as one with no entries.
  const std::string text = agentDiagnosticsSnapshot(dir.path(), {"sqlite"}, nullptr, 30);
  EXPECT_NE(text.find("Recent diagnostic log (0 entries):\nNo recent errors recorded.\n"),
            std::string::npos)
      << text;
  const std::string head = "\nLast crash report (crash-previous.log, sanitized excerpt):\n";
  const std::size_t at = text.find(head);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string excerpt = text.substr(at + head.size());
  EXPECT_EQ(excerpt.find("hunter2"), std::string::npos);
  std::vector<std::string> lines;
  // Splits at line feeds. The excerpt's last line ends with one too, which the loop relies on to
  // reach the end.
  for (std::size_t p = 0; p < excerpt.size();) {
    const std::size_t lf = excerpt.find('\n', p);
    lines.push_back(excerpt.substr(p, lf - p));
    p = lf + 1;
  }
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "line 0 password=[redacted]");
  EXPECT_EQ(lines[23], "line 23 password=[redacted]");
  EXPECT_EQ(lines[24], kCrashExcerptClipped);

  // 2048 bytes end the excerpt before 24 lines do.
  const std::string longLines = crashExcerpt(
      std::string(300, 'x') + "\n" + std::string(300, 'y') + "\n" + std::string(300, 'z') + "\n" +
      std::string(300, 'w') + "\n" + std::string(300, 'v') + "\n" + std::string(300, 'u') + "\n" +
      std::string(300, 't') + "\n" + "last\n");
  // The lines take 301 bytes with their line feeds: six make 1,806, and a seventh would reach
  // 2,107 and pass the limit, although there are only eight lines in all.
  EXPECT_TRUE(longLines.ends_with(std::string(kCrashExcerptClipped) + "\n"));
  EXPECT_EQ(longLines.find("last"), std::string::npos);

  testing::TempDir empty;
  // An existing folder without a report says so, unlike the empty path below, which leaves the
  // crash section out.
  EXPECT_TRUE(agentDiagnosticsSnapshot(empty.path(), {}, nullptr, 30)
                  .ends_with("\nLast crash report: none\n"));
  // Demo mode: no configuration folder, nothing after the entries.
  EXPECT_TRUE(agentDiagnosticsSnapshot({}, {}, nullptr, 30)
                  .ends_with("entries):\nNo recent errors recorded.\n"));
}

}  // namespace
}  // namespace vantel::desktop::feedback
