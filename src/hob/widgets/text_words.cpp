// Word boundaries and bounded insertion, shared by the text fields and the code editor.
#include "hob/widgets/hob_text_edit.h"

#include <cstring>

// Finds word edges byte by byte and inserts text into a fixed buffer without splitting a UTF-8
// character. Bytes from 0x80 up count as word bytes, so no word edge falls inside a multi-byte
// character and accented words stay whole.
uint8_t hob_is_word_byte(uint8_t b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
         b >= 0x80;
}

// Skips separators to the left, then the word before them: from position 9, the end of "foo bar"
// plus two spaces, it stops at 4.
int32_t hob_prev_word(const char* text, int32_t position) {
  if (position <= 0 || !text) return position < 0 ? position : 0;
  int32_t i = position;
  while (i > 0 && !hob_is_word_byte(static_cast<uint8_t>(text[i - 1]))) i--;
  while (i > 0 && hob_is_word_byte(static_cast<uint8_t>(text[i - 1]))) i--;
  return i;
}

int32_t hob_next_word(const char* text, int32_t length, int32_t position) {
  if (position >= length || !text) return position;
  int32_t i = position < 0 ? 0 : position;
  while (i < length && !hob_is_word_byte(static_cast<uint8_t>(text[i]))) i++;
  while (i < length && hob_is_word_byte(static_cast<uint8_t>(text[i]))) i++;
  return i;
}

namespace {

bool IsContinuation(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

}  // namespace

// Returns the number of bytes added, which can be less than source_length because carriage returns
// are dropped and the text is cut to the room left. buffer[*length] must hold the terminator.
int32_t hob_text_insert(char* buffer, int32_t* length, int32_t capacity, int32_t position,
                        const char* source, int32_t source_length, int32_t multi_line) {
  if (!buffer || !length || !source || source_length <= 0) return 0;
  int32_t len = *length;
  if (position < 0) position = 0;
  if (position > len) position = len;
  int32_t wanted = 0;
  for (int32_t i = 0; i < source_length; i++) wanted += source[i] != '\r';
  int32_t room = capacity - len - 1;
  int32_t n = wanted < room ? wanted : room;
  if (n <= 0) return 0;
  // Shortest prefix holding n non-CR bytes, cut back so it never ends inside a character.
  int32_t end = 0;
  for (int32_t taken = 0; end < source_length && taken < n; end++) taken += source[end] != '\r';
  if (end < source_length && IsContinuation(source[end])) {
    while (end > 0 && IsContinuation(source[end])) end--;  // to the start of the cut character
  }
  // Counted again because the cut may have taken bytes away; zero now means that no whole
  // character fitted.
  n = 0;
  for (int32_t i = 0; i < end; i++) n += source[i] != '\r';
  if (n <= 0) return 0;
  // The extra byte moves the terminator along with the tail.
  std::memmove(buffer + position + n, buffer + position, static_cast<size_t>(len - position) + 1);
  char* out = buffer + position;
  for (int32_t i = 0; i < end; i++) {
    char c = source[i];
    if (c == '\r') continue;
    if (!multi_line && (c == '\t' || c == '\n')) c = ' ';
    *out++ = c;
  }
  *length = len + n;
  return n;
}
