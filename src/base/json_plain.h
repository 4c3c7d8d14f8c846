// Whether a text goes into a JSON string as it stands, for writers that put many short strings
// into one document (the audit log's lines).
#pragma once

#include <string_view>

namespace vantel {

// Whether GoJSON writes every byte of `text` as itself (printable ASCII other than the quote,
// the backslash, "<", ">" and "&"), so that its JSON string is the text between quotes.
[[nodiscard]] bool GoJSONPlain(std::string_view text);

}  // namespace vantel
