// Small text helpers of the agent code.
#pragma once

#include <string>
#include <string_view>

namespace vantel::agent {

// The text without ASCII white space at both ends.
[[nodiscard]] std::string_view trimSpace(std::string_view s);
// The text with every character mapped to its simple lower case; bytes that are not valid UTF-8
// stay as they are.
[[nodiscard]] std::string lowerText(std::string_view s);
// The first `max` bytes of the text with every byte that does not start valid UTF-8 removed, so a
// character split by the cut is dropped; a text of at most `max` bytes is returned unchanged.
[[nodiscard]] std::string cutBytes(std::string_view s, size_t max);
// The words of the text (split at runs of ASCII white space, line breaks included) joined by
// single spaces.
[[nodiscard]] std::string collapseSpace(std::string_view s);
// Every occurrence of `from` (not empty) in the text replaced by `to`.
[[nodiscard]] std::string replaceAll(std::string_view s, std::string_view from,
                                     std::string_view to);
// cutBytes followed by "..." when the text was longer than `max` bytes.
[[nodiscard]] std::string cutMarked(std::string_view s, size_t max);
// The text as a sentence, to stand before another one: trimmed, its first letter (ASCII) upper
// case, and a closing period unless it ends with one, "!" or "?". Empty stays empty.
[[nodiscard]] std::string sentence(std::string_view s);

// The text in double quotes, with a backslash before each double quote and backslash and escapes
// for control characters.
[[nodiscard]] std::string quoteText(std::string_view s);

}  // namespace vantel::agent
