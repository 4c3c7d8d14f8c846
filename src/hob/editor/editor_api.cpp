// Operations callers run on an editor by its label outside its frame: replace a range, set text.
#include <string.h>

#include <string>

#include "hob/editor/editor_store.h"
#include "hob/editor/hob_editor.h"

namespace {

// Records the change of start..end (of a text length bytes long) to inserted as one undo step
// and applies it to buffer, keeping the editor's line index.
void Change(hob_ctx* ctx, hob_editor_state* st, char* buffer, int32_t capacity, int32_t length,
            int32_t start, int32_t end, const char* inserted, int32_t count) {
  // A negative changed_start means no change is recorded yet; otherwise the lower offset wins, so
  // several replacements merge into one range covering them all.
  st->changed_start =
      st->changed_start < 0 || start < st->changed_start ? start : st->changed_start;
  // The tail counts the bytes after the change, which stay valid when the length shifts. Replacing
  // 10..20 of 100 bytes gives 80, and the smallest tail is kept.
  int32_t tail = length - end;
  st->changed_tail = st->changed_tail < 0 || tail < st->changed_tail ? tail : st->changed_tail;
  ++st->revision;
  // The old bytes must be copied before memmove overwrites them, because the undo log needs them
  // further down.
  std::string removed(buffer + start, static_cast<size_t>(end - start));
  // The extra byte carries the terminating zero along, so buffer[length] must already be zero;
  // both callers write it first.
  memmove(buffer + start + count, buffer + end, static_cast<size_t>(length - end + 1));
  memcpy(buffer + start, inserted, static_cast<size_t>(count));
  hob_editor_index_update(st, buffer, capacity, length - (end - start) + count, start, end - start,
                          count);
  // The caret logged here is the one from before the change, so Settle has to run after this
  // function.
  hob_editor_log_edit(ctx, st, st->core.caret, start, removed.data(),
                      static_cast<int32_t>(removed.size()), inserted, count, HOB_UNDO_OTHER);
  hob_editor_store_of(st)->sealed = 1;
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

void hob_editor_reload(hob_ctx* ctx, const char* label) {
  hob_editor_state* st = hob_editor_touch(ctx, label);
  // No text has length -1, so the stored length stops matching whatever buffer comes next.
  if (st != nullptr) hob_editor_store_of(st)->length = -1;
}

hob_editor_state* hob_editor_touch(hob_ctx* ctx, const char* label) {
  return hob_editor_state_of(ctx, hob_id(ctx, label));
}

int32_t hob_editor_replace(hob_ctx* ctx, const char* label, char* buffer, int32_t capacity,
                           int32_t start, int32_t end, const char* text) {
  if (buffer == nullptr || capacity <= 0 || text == nullptr) return 0;
  int32_t length = static_cast<int32_t>(strnlen(buffer, static_cast<size_t>(capacity - 1)));
  if (start < 0 || start > end || end > length) return 0;
  int64_t insert = static_cast<int64_t>(strlen(text));
  // The sum is 64-bit and counts the terminator. With capacity 16 and length 10, replacing 2..5 by
  // 8 bytes needs exactly 16 and fits; 9 bytes are refused with the buffer untouched.
  if (static_cast<int64_t>(length) - (end - start) + insert + 1 > capacity) return 0;
  hob_editor_state* st = hob_editor_touch(ctx, label);
  if (st == nullptr) return 0;
  buffer[length] = 0;
  Change(ctx, st, buffer, capacity, length, start, end, text, static_cast<int32_t>(insert));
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
  // Treating the whole old text as the replaced range keeps set_text undoable.
  Change(ctx, st, buffer, capacity, length, 0, length, text, static_cast<int32_t>(n));
  st->insert_mode = 1;
  Settle(ctx, st, 0);
  return 1;
}
