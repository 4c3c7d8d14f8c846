// Operations callers run on an editor by its label outside its frame: replace a range, set text.
#include <string.h>

#include "hob/editor/hob_editor.h"

namespace {

// Records a change of start..end (old text length) and pushes the old text as one undo step.
void RecordChange(hob_ctx* ctx, hob_editor_state* st, const char* text, int32_t length,
                  int32_t start, int32_t end) {
  st->changed_start =
      st->changed_start < 0 || start < st->changed_start ? start : st->changed_start;
  int32_t tail = length - end;
  st->changed_tail = st->changed_tail < 0 || tail < st->changed_tail ? tail : st->changed_tail;
  ++st->revision;
  hob_undo_push(ctx, &st->core, text, HOB_UNDO_OTHER);
  st->core.last_push_time = 0;
}

void Settle(hob_ctx* ctx, hob_editor_state* st, int32_t caret) {
  st->bar_mode = 0;
  st->core.caret = st->core.anchor = caret;
  st->desired_column = -1;
  st->pending_selection = 1;
  st->pending_anchor = st->pending_caret = caret;
  hob_request_redraw(ctx);
}

}  // namespace

hob_editor_state* hob_editor_touch(hob_ctx* ctx, const char* label) {
  return hob_editor_state_of(ctx, hob_id(ctx, label));
}

int32_t hob_editor_replace(hob_ctx* ctx, const char* label, char* buffer, int32_t capacity,
                           int32_t start, int32_t end, const char* text) {
  if (buffer == nullptr || capacity <= 0 || text == nullptr) return 0;
  int32_t length = static_cast<int32_t>(strnlen(buffer, static_cast<size_t>(capacity - 1)));
  if (start < 0 || start > end || end > length) return 0;
  int64_t insert = static_cast<int64_t>(strlen(text));
  if (static_cast<int64_t>(length) - (end - start) + insert + 1 > capacity) return 0;
  hob_editor_state* st = hob_editor_touch(ctx, label);
  if (st == nullptr) return 0;
  buffer[length] = 0;
  RecordChange(ctx, st, buffer, length, start, end);
  memmove(buffer + start + insert, buffer + end, static_cast<size_t>(length - end + 1));
  memcpy(buffer + start, text, static_cast<size_t>(insert));
  Settle(ctx, st, start + static_cast<int32_t>(insert));
  return 1;
}

int32_t hob_editor_set_text(hob_ctx* ctx, const char* label, char* buffer, int32_t capacity,
                            const char* text) {
  if (buffer == nullptr || capacity <= 0 || text == nullptr) return 0;
  size_t n = strlen(text);
  if (n + 1 > static_cast<size_t>(capacity)) return 0;
  hob_editor_state* st = hob_editor_touch(ctx, label);
  if (st == nullptr) return 0;
  int32_t length = static_cast<int32_t>(strnlen(buffer, static_cast<size_t>(capacity - 1)));
  buffer[length] = 0;
  RecordChange(ctx, st, buffer, length, 0, length);
  memcpy(buffer, text, n + 1);
  st->insert_mode = 1;
  Settle(ctx, st, 0);
  return 1;
}
