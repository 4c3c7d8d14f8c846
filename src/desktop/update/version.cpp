/*
 * Parses version texts into five numbers whose array comparison is the version order. parseVersion
 * splits off the stage at the first '-', and each number goes through parseNumber, which accepts a
 * single spelling per value, so equal arrays mean equal texts.
 */
#include "desktop/update/version.h"

#include <charconv>

namespace vantel::desktop {

std::optional<std::int64_t> parseNumber(std::string_view text) {
  // "0" passes and "01" does not.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  // from_chars would accept a leading minus, so signs are refused here; it still reports overflow,
  // as for 9223372036854775808.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

namespace {

std::optional<std::int64_t> stageOrder(std::string_view label) {
  if (label == "alpha") return 0;
  if (label == "beta") return 1;
  if (label == "rc") return 2;
  return std::nullopt;
}

// The next piece of `rest` up to (not including) the next ".", or all of it when `last`.
std::string_view takePiece(std::string_view& rest, bool last) {
  std::size_t dot = last ? std::string_view::npos : rest.find('.');
  std::string_view piece = rest.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  return piece;
}

}  // namespace

std::optional<VersionNumbers> parseVersion(std::string_view text) {
  // Starts as a version without a stage. "1.4.0-rc.2" gives {1, 4, 0, 2, 2}, which orders before
  // the {1, 4, 0, 3, 0} of "1.4.0".
  VersionNumbers v{0, 0, 0, 3, 0};
  std::string_view core = text;
  if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    std::string_view stage = text.substr(dash + 1);
    std::size_t dot = stage.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    auto order = stageOrder(stage.substr(0, dot));
    // Takes all text after the dot, so "rc.1.2" fails on its second dot.
    auto n = parseNumber(stage.substr(dot + 1));
    if (!order || !n) return std::nullopt;
    v[3] = *order;
    v[4] = *n;
  }
  std::string_view rest = core;
  for (int i = 0; i < 3; ++i) {
    // The first two pieces need a "." after them; the third runs to the end of the core.
    if (i < 2 && rest.find('.') == std::string_view::npos) return std::nullopt;
    auto n = parseNumber(takePiece(rest, i == 2));
    if (!n) return std::nullopt;
    v[static_cast<std::size_t>(i)] = *n;
  }
  return v;
}

bool isPrerelease(const VersionNumbers& v) { return v[3] != 3; }

bool newer(std::string_view a, std::string_view b) {
  auto va = parseVersion(a);
  auto vb = parseVersion(b);
  // When neither text parses, this test comes first and the answer is false.
  if (!va) return false;
  if (!vb) return true;
  return *va > *vb;
}

}  // namespace vantel::desktop
