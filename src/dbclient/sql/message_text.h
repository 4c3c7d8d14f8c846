// Printable text of a message to read, next to the display text of values (text.h).
#pragma once

#include <string>
#include <string_view>

namespace vantel::db {

// As DisplayText, but a backslash stays single: a message is read, never decoded, so its
// backslashes are shown as written. Text it gave reads the same through it again, so a message
// made printable on its way is never escaped twice. ErrorText makes an error's message
// printable this way.
[[nodiscard]] std::string MessageText(std::string_view bytes);

}  // namespace vantel::db
