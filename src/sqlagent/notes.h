// The agent's saved notes about a connection: the limits of the list, and the block that shows
// the notes to the model in front of a chat's first message. The remember and forget tools that
// edit the list are methods of the toolbox.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantel::agent {

inline constexpr size_t kNotesMax = 30;    // notes saved per connection at most
inline constexpr size_t kNoteBytes = 300;  // a note is one line of 1 to 300 bytes

// The fenced, numbered block of the notes; empty for no notes. A closing tag inside a note is
// broken with a backslash so it cannot end the block.
[[nodiscard]] std::string NotesText(const std::vector<std::string>& notes);

}  // namespace vantel::agent
