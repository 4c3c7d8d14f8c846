// Copy, cut and paste through the context's platform clipboard hooks.
#include <string.h>

#include <string>

#include "hob/editor/hob_editor.h"

namespace {

// The range copy and cut act on: the selection, else the caret's line with its line break.
void CopyRange(const hob_editor_ctx* e, int32_t* start, int32_t* end) {
  int32_t c = e->state->core.caret, a = e->state->core.anchor;
  if (c != a) {
    *start = c < a ? c : a;
    *end = c < a ? a : c;
    return;
  }
  int32_t line = hob_editor_line_of(e, c);
  *start = hob_editor_line_start(e, line);
  int32_t next = hob_editor_line_start(e, line + 1);
  *end = next > e->length ? e->length : next;
}

bool CopyOut(hob_editor_ctx* e, int32_t start, int32_t end) {
  if (end <= start) return false;
  std::string copy(e->text + start, static_cast<size_t>(end - start));
  return hob_clipboard_set(e->ctx, copy.c_str()) != 0;
}

}  // namespace

void hob_editor_copy(hob_editor_ctx* e) {
  int32_t s, t;
  CopyRange(e, &s, &t);
  CopyOut(e, s, t);
}

void hob_editor_cut(hob_editor_ctx* e) {
  if (e->read_only) return;
  int32_t s, t;
  CopyRange(e, &s, &t);
  // Only delete what reached the clipboard, so a failing hook loses no text.
  if (CopyOut(e, s, t)) hob_editor_delete(e, s, t, 3);
}

void hob_editor_paste(hob_editor_ctx* e) {
  if (e->read_only) return;
  const char* text = hob_clipboard_get(e->ctx);
  if (text == nullptr || text[0] == 0) return;
  std::string copy(text);  // the hook owns its text only until its next call
  int32_t c = e->state->core.caret, a = e->state->core.anchor;
  hob_editor_edit(e, c < a ? c : a, c < a ? a : c, copy.data(), static_cast<int32_t>(copy.size()),
                  3);
  e->state->core.last_push_time = 0;
}
