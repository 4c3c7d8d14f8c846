// The statement scanner after one edit: the incremental update must equal a full rescan, and
// the statement under any caret must lie inside the text.
//
// Input: byte 0 the dialect, bytes 1-2 the edit's place, byte 3 the bytes cut, byte 4 the bytes
// inserted (taken from the end of the input); the rest is the text before the edit.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "gui/gui.h"

namespace {

bool Same(const gui_scan_state& a, const gui_scan_state& b) {
  if (a.count != b.count || a.content_total != b.content_total ||
      a.tail_content != b.tail_content || a.open_construct != b.open_construct)
    return false;
  for (int i = 0; i < a.count; ++i)
    if (a.boundaries[i].position != b.boundaries[i].position ||
        a.boundaries[i].content != b.boundaries[i].content)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  int dialect = data[0] % 4;
  size_t insert = data[4] % 16;
  if (insert > size - 5) insert = size - 5;
  std::string text(reinterpret_cast<const char*>(data + 5), size - 5 - insert);
  std::string inserted(reinterpret_cast<const char*>(data + size - insert), insert);
  size_t at = (size_t{data[1]} << 8 | data[2]) % (text.size() + 1);
  size_t cut = data[3] % 16;
  if (cut > text.size() - at) cut = text.size() - at;

  gui_scan_state inc{};
  gui_scan_update(&inc, 1, dialect, text.data(), static_cast<int>(text.size()), -1, 0);
  size_t old = text.size();
  text.replace(at, cut, inserted);
  gui_scan_update(&inc, 1, dialect, text.data(), static_cast<int>(text.size()),
                  static_cast<int>(at), static_cast<int>(old - at - cut));
  gui_scan_state full{};
  gui_scan_update(&full, 1, dialect, text.data(), static_cast<int>(text.size()), -1, 0);
  if (!Same(inc, full)) abort();
  for (int caret = 0; caret <= static_cast<int>(text.size()); caret += 7) {
    int start = -1, end = -1;
    gui_scan_statement_at(&full, text.data(), caret, &start, &end);
    if (start >= 0 && !(start < end && end <= static_cast<int>(text.size()))) abort();
  }
  gui_scan_free(&inc);
  gui_scan_free(&full);
  return 0;
}
