/*
 * Keeps constant lists of font names, provider accounts, chart kinds and pattern texts, and
 * answers lookups in them by linear scan. The font data nests: name arrays are viewed by groups,
 * and groups by the span a caller gets for its platform, so nothing is copied or freed. The
 * pattern texts are used twice: buildStartupTables compiles the texts it is given to report
 * errors, then Patterns() compiles the built-in ones into one shared object. The four pattern
 * accessors return references into that object, and calling buildStartupTables first turns a bad
 * text into an error value instead of an unusable RE2.
 */
#include "stores/startup_tables.h"

#include <re2/re2.h>

#include <array>
#include <string>
#include <string_view>

namespace vantel::store {

namespace {

using namespace std::string_view_literals;

constexpr std::array kWin1{"segoeui.ttf"sv, "arial.ttf"sv};
constexpr std::array kWin2{"msyh.ttc"sv, "YuGothR.ttc"sv, "msgothic.ttc"sv, "simsun.ttc"sv};
constexpr std::array kWin3{"malgun.ttf"sv};
constexpr std::array kWin4{"seguisym.ttf"sv};
constexpr std::array kWin5{"Nirmala.ttf"sv, "Nirmala.ttc"sv};
constexpr std::array kWin6{"leelawui.ttf"sv, "tahoma.ttf"sv};
// Each group is only a view of its array, so the arrays must stay at namespace scope for as long
// as callers may hold the spans.
constexpr std::array kWindows{fontGroup{kWin1}, fontGroup{kWin2}, fontGroup{kWin3},
                              fontGroup{kWin4}, fontGroup{kWin5}, fontGroup{kWin6}};

constexpr std::array kLinux1{"NotoSans-Regular.ttf"sv, "DejaVuSans.ttf"sv,
                             "LiberationSans-Regular.ttf"sv, "FreeSans.ttf"sv};
constexpr std::array kLinux2{"NotoSansCJK-Regular.ttc"sv,
                             "NotoSansCJKsc-Regular.otf"sv,
                             "SourceHanSans-Regular.ttc"sv,
                             "wqy-microhei.ttc"sv,
                             "wqy-zenhei.ttc"sv,
                             "DroidSansFallbackFull.ttf"sv};
// DejaVuSans.ttf and FreeSans.ttf also stand in kLinux1, so two groups can settle on one file;
// findFallbackFonts then lists its path once.
constexpr std::array kLinux3{"DejaVuSans.ttf"sv, "FreeSerif.ttf"sv, "FreeSans.ttf"sv};
constexpr std::array kLinux4{"FreeSerif.ttf"sv, "NotoSansThai-Regular.ttf"sv,
                             "NotoSansDevanagari-Regular.ttf"sv};
// Emoji and the symbols the other groups lack, in outlines the glyph rasteriser can draw.
constexpr std::array kLinux5{"Symbola.ttf"sv, "Symbola_hint.ttf"sv};
constexpr std::array kLinux{fontGroup{kLinux1}, fontGroup{kLinux2}, fontGroup{kLinux3},
                            fontGroup{kLinux4}, fontGroup{kLinux5}};

constexpr std::array kMac1{"/System/Library/Fonts/Supplemental/Arial.ttf"sv,
                           "/Library/Fonts/Arial.ttf"sv};
constexpr std::array kMac2{"/System/Library/Fonts/PingFang.ttc"sv,
                           "/System/Library/Fonts/Hiragino Sans GB.ttc"sv,
                           "/System/Library/Fonts/STHeiti Medium.ttc"sv};
constexpr std::array kMac3{"/System/Library/Fonts/AppleSDGothicNeo.ttc"sv};
constexpr std::array kMac4{"/System/Library/Fonts/Supplemental/Arial Unicode.ttf"sv,
                           "/Library/Fonts/Arial Unicode.ttf"sv};
constexpr std::array kDarwin{fontGroup{kMac1}, fontGroup{kMac2}, fontGroup{kMac3},
                             fontGroup{kMac4}};

struct accountRow {
  int provider;
  std::string_view account;
};
// Providers 7 and 8 share one account, so a key stored for either serves both. Numbers without a
// row, such as 2 and 5, get nullopt from providerAccount.
constexpr std::array kAccounts{
    accountRow{1, "openai-api-key"},   accountRow{3, "anthropic-api-key"},
    accountRow{4, "gemini-api-key"},   accountRow{6, "local-api-key"},
    accountRow{7, "opencode-api-key"}, accountRow{8, "opencode-api-key"},
};

// The position is the number chartKind returns ("donut" is 2), so a new kind goes at the end;
// inserting one earlier renumbers those after it.
constexpr std::array kChartKinds{"bar"sv,    "line"sv,     "donut"sv, "stacked"sv,
                                 "metric"sv, "calendar"sv, "graph"sv};

// The order is tied to the indices in `patterns` and to the accessors. The first text allows 1 to
// 63 characters, one plus up to 62 more. The second takes "checked 12 orders" but not "checked 0
// orders" or "checked 012 orders".
constexpr std::array kPatternTexts{
    R"(^[a-z0-9][a-z0-9._-]{0,62}$)"sv,
    R"(^checked [1-9][0-9]* orders$)"sv,
    R"(^[A-Za-z0-9][A-Za-z0-9._-]*/[A-Za-z0-9][A-Za-z0-9._-]*$)"sv,
    R"(^[0-9a-f]{16}\.sql$)"sv,
};

// Built once; start-up has checked that each of them compiles.
struct patterns {
  re2::RE2 profileID{kPatternTexts[0]};
  re2::RE2 releaseCheck{kPatternTexts[1]};
  re2::RE2 repository{kPatternTexts[2]};
  re2::RE2 draftFile{kPatternTexts[3]};
};

// A function-local static is initialised once even when several threads make the first call
// together, and later calls only return the reference.
const patterns& Patterns() {
  static const patterns compiled;
  return compiled;
}

}  // namespace

std::span<const fontGroup> fallbackFontGroups(std::string_view platform) {
  if (platform == "windows") return kWindows;
  if (platform == "linux") return kLinux;
  if (platform == "darwin") return kDarwin;
  return {};
}

std::optional<std::string_view> providerAccount(int provider) {
  for (const auto& row : kAccounts) {
    if (row.provider == provider) return row.account;
  }
  return std::nullopt;
}

std::optional<int> chartKind(std::string_view name) {
  for (std::size_t i = 0; i < kChartKinds.size(); ++i) {
    if (kChartKinds[i] == name) return static_cast<int>(i);
  }
  return std::nullopt;
}

const re2::RE2& projectProfileIDPattern() { return Patterns().profileID; }
const re2::RE2& releaseCheckPattern() { return Patterns().releaseCheck; }
const re2::RE2& issueRepositoryPattern() { return Patterns().repository; }
const re2::RE2& draftFilePattern() { return Patterns().draftFile; }

std::span<const std::string_view> startupPatterns() { return kPatternTexts; }

// Stops at the first bad text. An empty span passes the loop, and the built-in patterns are still
// compiled at the end whatever `texts` held, so no accessor pays that cost later.
Status buildStartupTables(std::span<const std::string_view> texts) {
  for (std::string_view text : texts) {
    // RE2 reports a bad pattern through ok() rather than by throwing; Quiet keeps it from also
    // logging the error that the returned status carries.
    re2::RE2 re(text, re2::RE2::Quiet);
    if (!re.ok()) {
      return Fail("start-up pattern \"" + std::string(text) + "\" does not compile: " + re.error());
    }
  }
  (void)Patterns();
  return Ok();
}

}  // namespace vantel::store
