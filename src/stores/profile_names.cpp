// Names for duplicated profiles: "Orders" -> "Orders (copy)", "Orders (copy 2)", ...
#include <fmt/format.h>

#include <algorithm>

#include "base/text.h"
#include "base/text_space.h"
#include "stores/profile_store.h"

namespace vantel::store {

namespace {

// Ends before the number and closing bracket, so one search finds all three endings.
constexpr std::string_view kCopyMark = " (copy";

// The name without a " (copy)", " (copy N)" or " (copyN)" ending; the whole name otherwise.
std::string_view copyBase(std::string_view name) {
  if (name.empty() || name.back() != ')') return name;
  const std::size_t at = name.rfind(kCopyMark);
  if (at == std::string_view::npos || at == 0) return name;
  // The mark holds no ")", so at least the final one follows it and remove_suffix has a character
  // to take.
  std::string_view inner = name.substr(at + kCopyMark.size());
  inner.remove_suffix(1);  // the final ")"
  if (!inner.empty() && inner.front() == ' ') inner.remove_prefix(1);
  // "Orders (copy 2)" leaves "2" and "Orders (copy)" leaves nothing, which all_of accepts; "Orders
  // (copy of May)" leaves "of May" and stays whole.
  if (!std::all_of(inner.begin(), inner.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return name;
  }
  return name.substr(0, at);
}

}  // namespace

std::string copyName(std::string_view name, const std::vector<db::Profile>& profiles) {
  const std::string_view base = copyBase(name);
  // Each n gives a different name, so the loop ends within profiles.size() + 1 tries.
  for (int n = 1;; ++n) {
    const std::string suffix = n == 1 ? std::string(" (copy)") : fmt::format(" (copy {})", n);
    // The base gives way, not the suffix: " (copy)" leaves it 120 of 127 bytes.
    const std::size_t room =
        kMaxProfileNameBytes > suffix.size() ? kMaxProfileNameBytes - suffix.size() : 0;
    const std::string candidate = std::string(TrimSpace(CutUTF8(base, room))) + suffix;
    const bool taken = std::any_of(profiles.begin(), profiles.end(),
                                   [&](const db::Profile& p) { return p.Name == candidate; });
    if (!taken) return candidate;
  }
}

}  // namespace vantel::store
