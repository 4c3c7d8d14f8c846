// Where a Bedrock turn runs: the AWS region from the setting, the environment or the profile,
// and the default model of a region.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vantel::agent {

inline constexpr std::string_view kBedrockRegionMissing =
    "AWS region missing; choose a region or set one in the AWS profile";
inline constexpr std::string_view kBedrockRegionInvalid =
    "invalid AWS region; use a region such as us-east-1";

// The model of a region when none is set: the cross-region Claude profile of its geography.
// Any text is accepted; the region is trimmed and compared without case.
[[nodiscard]] std::string BedrockRegionModel(std::string_view region);

// Refuses the empty region and one that is not of the form "eu-central-2".
[[nodiscard]] Status validateAWSRegion(std::string_view region);

// The region of a turn, first that applies: the setting (validated as it stands, untrimmed),
// AWS_REGION then AWS_DEFAULT_REGION (the first not blank decides, trimmed), the configured
// region of the named profile, else the missing-region error.
[[nodiscard]] Result<std::string> resolveRegion(std::string_view regionSetting,
                                                std::string_view profile);

}  // namespace vantel::agent
