#include "desktop/logs/version_line.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#ifndef VANTEL_BUILD_VERSION
#define VANTEL_BUILD_VERSION "1.0.0-beta.10"
#endif
#ifndef VANTEL_BUILD_DATE
#define VANTEL_BUILD_DATE ""
#endif

namespace vantel::desktop {

namespace {

constexpr std::string_view kPlatform =
#if defined(__x86_64__)
    "linux/amd64";
#elif defined(__aarch64__)
    "linux/arm64";
#else
    "linux/unknown";
#endif

constexpr std::string_view kToolchain =
#if defined(__clang__)
    __VERSION__;
#else
    "g++ " __VERSION__;
#endif

}  // namespace

std::string formatVersionLine(std::string_view version, std::string_view buildDate,
                              std::string_view platform, std::string_view toolchain) {
  std::string line = fmt::format("Vantel {}", version);
  if (!buildDate.empty()) line += fmt::format(" (built {})", buildDate);
  line += fmt::format(" {} {}", platform, toolchain);
  return line;
}

std::string versionLine() {
  return formatVersionLine(VANTEL_BUILD_VERSION, VANTEL_BUILD_DATE, kPlatform, kToolchain);
}

std::string systemInfoText(const std::vector<std::string>& engines, std::string_view updates) {
  std::string text = versionLine() + "\n";
  if (updates.empty()) {
    text += "Updates: signed update checks are on in this build\n";
  } else {
    text += fmt::format("Updates: {}\n", updates);
  }
  if (engines.empty()) {
    text += "Open connections: none\n";
  } else {
    text += fmt::format("Open connections: {}\n", fmt::join(engines, ", "));
  }
  return text;
}

}  // namespace vantel::desktop
