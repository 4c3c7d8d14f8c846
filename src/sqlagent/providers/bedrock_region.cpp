/*
 * Settles the AWS region of a turn and the model used when none is set. resolveRegion passes each
 * candidate through validateAWSRegion; a bad setting or environment value ends the search with an
 * error, while a bad profile region is passed over.
 */
#include "sqlagent/providers/bedrock_region.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "dbclient/net/aws_cli.h"
#include "dbclient/net/aws_names.h"
#include "sqlagent/text.h"

namespace vantel::agent {

std::string BedrockRegionModel(std::string_view region) {
  std::string lower(trimSpace(region));
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // " EU-West-1 " becomes "eu-west-1" and gets the European model; "ca-central-1" and the empty
  // text fall through to the US one.
  if (lower.starts_with("eu-")) return "eu.anthropic.claude-sonnet-4-5-20250929-v1:0";
  if (lower.starts_with("ap-")) return "apac.anthropic.claude-sonnet-4-5-20250929-v1:0";
  return "us.anthropic.claude-sonnet-4-5-20250929-v1:0";
}

Status validateAWSRegion(std::string_view region) {
  if (region.empty()) return Fail(std::string(kBedrockRegionMissing));
  if (region.front() == '-' || !db::validRegion(region)) {
    return Fail(std::string(kBedrockRegionInvalid));
  }
  return Ok();
}

Result<std::string> resolveRegion(std::string_view regionSetting, std::string_view profile) {
  if (!regionSetting.empty()) {
    if (auto st = validateAWSRegion(regionSetting); !st) return Fail(std::move(st.error()));
    return std::string(regionSetting);
  }
  for (const char* name : {"AWS_REGION", "AWS_DEFAULT_REGION"}) {
    const char* value = std::getenv(name);
    std::string_view trimmed = value == nullptr ? std::string_view{} : trimSpace(value);
    if (trimmed.empty()) continue;
    // A malformed AWS_REGION is reported at once, and AWS_DEFAULT_REGION is not consulted in its
    // place.
    if (auto st = validateAWSRegion(trimmed); !st) return Fail(std::move(st.error()));
    return std::string(trimmed);
  }
  if (!profile.empty()) {
    for (const auto& p : db::AWSProfiles()) {
      if (p.Name == profile && !p.Region.empty() && validateAWSRegion(p.Region)) return p.Region;
    }
  }
  return Fail(std::string(kBedrockRegionMissing));
}

}  // namespace vantel::agent
