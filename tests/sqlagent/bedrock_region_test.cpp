// The region of a Bedrock turn from the setting, the environment and the profile, and the
// default model of a region.
#include "sqlagent/providers/bedrock_region.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_env.h"

namespace vantel::agent {
namespace {

using testing::EnvGuard;
using testing::TempDir;

// The default model depends on the part of the region before the first hyphen. Spaces and upper
// case are tolerated here, so " AP-southeast-2 " gives the apac model; an empty region or a prefix
// without its own entry, such as "sa", gives the us model.
TEST(BedrockRegion, ModelOfRegion) {
  const std::pair<const char*, const char*> cases[] = {
      {" AP-southeast-2 ", "apac.anthropic.claude-sonnet-4-5-20250929-v1:0"},
      {"eu-central-1", "eu.anthropic.claude-sonnet-4-5-20250929-v1:0"},
      {"us-west-2", "us.anthropic.claude-sonnet-4-5-20250929-v1:0"},
      {"", "us.anthropic.claude-sonnet-4-5-20250929-v1:0"},
      {"sa-east-1", "us.anthropic.claude-sonnet-4-5-20250929-v1:0"},
  };
  for (const auto& [region, model] : cases) EXPECT_EQ(BedrockRegionModel(region), model) << region;
}

TEST(BedrockRegion, Resolution) {
  TempDir dir;
  // Two profiles, one with a usable region and one whose value isn't shaped like a region. The
  // temporary stream closes at the end of the statement, so the text is on disk before it is
  // looked up.
  std::ofstream(dir / "config") << "[profile dev]\nregion = eu-west-3\n"
                                   "[profile broken]\nregion = nowhere\n";
  std::ofstream(dir / "credentials") << "";
  EnvGuard config("AWS_CONFIG_FILE", (dir / "config").string());
  EnvGuard credentials("AWS_SHARED_CREDENTIALS_FILE", (dir / "credentials").string());
  const std::string missing(kBedrockRegionMissing);
  const std::string invalid(kBedrockRegionInvalid);

  struct Case {
    const char* name;
    const char* setting;
    const char* awsRegion;         // null: unset
    const char* awsDefaultRegion;  // null: unset
    const char* profile;
    std::string want;  // the region, or the error text
    bool ok;
  };
  // The sources are tried in order: setting, AWS_REGION, AWS_DEFAULT_REGION, profile. The setting
  // has to be exact, while environment values are trimmed and a blank one counts as unset. A
  // malformed setting or environment value ends the search with the "invalid" text, even if the
  // profile has a good region; a malformed region in the profile is treated like none and gives
  // "missing".
  const Case cases[] = {
      {"setting untrimmed", "us-east-1 ", nullptr, nullptr, "", invalid, false},
      {"setting", "us-east-1", "eu-west-1", nullptr, "dev", "us-east-1", true},
      {"setting with leading hyphen", "-us-east-1", nullptr, nullptr, "", invalid, false},
      {"environment trimmed", "", "us-east-1 ", nullptr, "", "us-east-1", true},
      {"blank falls to default", "", "  ", "ca-central-1", "", "ca-central-1", true},
      {"invalid environment wins over profile", "", "US-EAST-1", nullptr, "dev", invalid, false},
      {"profile region", "", nullptr, nullptr, "dev", "eu-west-3", true},
      {"invalid profile region", "", nullptr, nullptr, "broken", missing, false},
      {"unknown profile", "", nullptr, nullptr, "other", missing, false},
      {"nothing", "", nullptr, nullptr, "", missing, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so that a null really unsets the variable whatever the machine or
    // the previous row had in it.
    EnvGuard region("AWS_REGION", c.awsRegion);
    EnvGuard fallback("AWS_DEFAULT_REGION", c.awsDefaultRegion);
    auto got = resolveRegion(c.setting, c.profile);
    if (c.ok) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, c.want);
    } else {
      // The streamed value is evaluated only when the assertion fails, which is when a region is
      // present to be printed.
      ASSERT_FALSE(got) << *got;
      EXPECT_EQ(got.error().message(), c.want);
    }
  }
}

}  // namespace
}  // namespace vantel::agent
