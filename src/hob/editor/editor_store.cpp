// The editor's line index kept across frames and updated by each edit's range, and its undo
// history as edit records.
#include "hob/editor/editor_store.h"

#include <string.h>

#include <algorithm>

#include "hob/core/hob_internal.h"

namespace {

// Undo text may be private: wiped before its memory goes back.
void Wipe(std::string& s) {
  volatile char* v = s.data();
  for (size_t i = 0; i < s.size(); i++) v[i] = 0;
}

void WipeStep(hob_editor_step& step) {
  for (hob_editor_record& r : step.records) {
    Wipe(r.removed);
    Wipe(r.inserted);
  }
}

// A cheap fingerprint of the text: 64 samples of 8 bytes spread over it, and its length.
uint64_t Print(const char* text, int32_t length) {
  uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(length);
  if (length <= 0) return h;
  int64_t span = length > 8 ? length - 8 : 0;
  for (int64_t i = 0; i < 64; i++) {
    int64_t at = span * i / 63;
    int64_t n = length - at < 8 ? length - at : 8;
    for (int64_t k = 0; k < n; k++) {
      h ^= static_cast<uint8_t>(text[at + k]);
      h *= 1099511628211ull;
    }
  }
  return h;
}

// Where line i starts in the text.
int32_t StartOf(const hob_editor_store* s, size_t i) {
  return s->starts[i] + (static_cast<int64_t>(i) >= s->shift_from ? s->shift : 0);
}

int32_t LineLength(const hob_editor_store* s, size_t i) {
  return StartOf(s, i + 1) - 1 - StartOf(s, i);
}

// Counts the line lengths of starts[from..to) into the longest line record.
void CountLongest(hob_editor_store* s, size_t from, size_t to) {
  for (size_t i = from; i < to; i++) {
    int32_t len = LineLength(s, i);
    if (len > s->longest) {
      s->longest = len;
      s->longest_count = 1;
    } else if (len == s->longest) {
      s->longest_count++;
    }
  }
}

// Writes the pending shift into the stored starts.
void ApplyShift(hob_editor_store* s) {
  if (s->shift != 0) {
    int32_t* v = s->starts.data();
    int32_t delta = s->shift;
    for (size_t i = static_cast<size_t>(s->shift_from), n = s->starts.size(); i < n; i++) {
      v[i] += delta;
    }
  }
  s->shift = 0;
  s->shift_from = 0;
}

void Rebuild(hob_editor_store* s, const char* text, int32_t length) {
  s->starts.clear();
  s->shift = s->shift_from = 0;
  s->starts.push_back(0);
  const char* p = text;
  const char* end = text + length;
  while (const void* nl = memchr(p, '\n', static_cast<size_t>(end - p))) {
    p = static_cast<const char*>(nl) + 1;
    s->starts.push_back(static_cast<int32_t>(p - text));
  }
  s->starts.push_back(length + 1);
  s->longest = s->longest_count = 0;
  CountLongest(s, 0, s->starts.size() - 1);
}

void Bind(hob_editor_ctx* e, const hob_editor_store* s) {
  e->line_index = s->starts.data();
  e->line_shift_from = s->shift_from;
  e->line_shift = s->shift;
  e->line_count = static_cast<int32_t>(s->starts.size()) - 1;
  e->line_capacity = static_cast<int32_t>(s->starts.size());
  e->longest_line = s->longest;
  e->state->last_line_count = e->line_count;
}

void DropStep(hob_editor_store* s, size_t i) {
  s->bytes -= s->steps[i].bytes;
  WipeStep(s->steps[i]);
  s->steps.erase(s->steps.begin() + static_cast<ptrdiff_t>(i));
}

uint64_t Bytes(const hob_editor_record& r) { return r.removed.size() + r.inserted.size(); }

// Folds an edit into the step's last record when it continues it: typing on at its end, a
// Backspace just before it, a Delete just after it.
bool Extend(hob_editor_record& r, int32_t start, const char* removed, int32_t removed_length,
            const char* inserted, int32_t inserted_length) {
  int32_t end = r.start + static_cast<int32_t>(r.inserted.size());
  if (removed_length == 0 && start == end) {
    r.inserted.append(inserted, static_cast<size_t>(inserted_length));
    return true;
  }
  if (inserted_length != 0) return false;
  if (start + removed_length == r.start) {
    r.removed.insert(0, removed, static_cast<size_t>(removed_length));
    r.start = start;
    return true;
  }
  if (start == end) {
    r.removed.append(removed, static_cast<size_t>(removed_length));
    return true;
  }
  return false;
}

}  // namespace

hob_editor_store* hob_editor_store_of(hob_editor_state* state) {
  if (state->store == nullptr) state->store = new hob_editor_store();
  return state->store;
}

void hob_editor_log_clear(hob_editor_state* state) {
  hob_editor_store* s = state->store;
  if (s == nullptr) return;
  for (hob_editor_step& step : s->steps) WipeStep(step);
  s->steps.clear();
  s->pos = 0;
  s->bytes = 0;
  s->sealed = 1;
}

void hob_editor_state_free(hob_ctx* ctx, void* storage) {
  auto* state = static_cast<hob_editor_state*>(storage);
  hob_text_field_state_free(ctx, &state->core);
  hob_editor_log_clear(state);
  delete state->store;
  state->store = nullptr;
}

void hob_editor_index_attach(hob_editor_ctx* e) {
  hob_editor_store* s = hob_editor_store_of(e->state);
  bool kept = s->buffer == e->text && s->capacity == e->capacity &&
              s->length > kHobEditorRescanLength && s->length < e->capacity &&
              e->text[s->length] == 0 && Print(e->text, s->length) == s->print;
  if (kept) {
    e->length = s->length;
  } else {
    const void* nul = memchr(e->text, 0, static_cast<size_t>(e->capacity));
    if (nul == nullptr) e->text[e->capacity - 1] = 0;
    e->length = static_cast<int32_t>(strlen(e->text));
    Rebuild(s, e->text, e->length);
    s->buffer = e->text;
    s->capacity = e->capacity;
    s->length = e->length;
    s->print = Print(e->text, e->length);
  }
  Bind(e, s);
}

void hob_editor_index_update(hob_editor_state* state, const char* text, int32_t capacity,
                             int32_t length, int32_t start, int32_t removed, int32_t inserted) {
  hob_editor_store* s = hob_editor_store_of(state);
  int32_t old_length = length - inserted + removed;
  if (s->buffer != text || s->capacity != capacity || s->length != old_length ||
      s->starts.size() < 2) {
    s->length = -1;  // someone else's text: measured afresh at the next attach
    return;
  }
  std::vector<int32_t>& v = s->starts;
  size_t count = v.size() - 1;
  // The last line whose start is at or before offset.
  auto line_of = [&](int32_t offset) {
    size_t lo = 0, hi = count - 1;
    while (lo < hi) {
      size_t mid = (lo + hi + 1) / 2;
      if (StartOf(s, mid) <= offset) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    return lo;
  };
  size_t first = line_of(start), last = line_of(start + removed);
  // The lost lines' lengths leave the longest-line count.
  for (size_t i = first; i <= last; i++) {
    if (LineLength(s, i) == s->longest) --s->longest_count;
  }
  // The lines of the inserted bytes take the place of the lost ones: the index moves once, and
  // only when their numbers differ.
  size_t lost = last - first, added = 0;
  const char* from = text + start;
  const char* stop = from + inserted;
  for (const char* p = from; p < stop; added++) {
    p = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(stop - p)));
    if (p == nullptr) break;
    ++p;
  }
  // The starts after them move by the edit's byte delta. While edits stay in one line and keep
  // the line count, the move is only noted: every later start is stored short by the sum.
  int32_t delta = inserted - removed;
  bool noted = added == lost && (s->shift == 0 || s->shift_from == static_cast<int64_t>(first) + 1);
  if (!noted) ApplyShift(s);
  auto at = v.begin() + static_cast<ptrdiff_t>(first + 1);
  if (added > lost) {
    v.insert(at, added - lost, 0);
  } else if (added < lost) {
    v.erase(at, at + static_cast<ptrdiff_t>(lost - added));
  }
  size_t k = first + 1;
  if (noted) {
    s->shift_from = static_cast<int32_t>(first + 1);
    s->shift += delta;
  }
  // New starts are stored short by the pending shift too.
  int32_t stored_short = noted ? s->shift : 0;
  for (const char* p = from; k < first + 1 + added; k++) {
    p = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(stop - p))) + 1;
    v[k] = static_cast<int32_t>(p - text) - stored_short;
  }
  if (!noted) {
    int32_t* tail = v.data();
    for (size_t i = k, n = v.size(); i < n; i++) tail[i] += delta;
  }
  // The new lines count in; only when none of them is as long as the lost longest line(s) and
  // no other line was is the whole text counted again.
  CountLongest(s, first, first + 1 + added);
  if (s->longest_count <= 0) {
    s->longest = s->longest_count = 0;
    CountLongest(s, 0, v.size() - 1);
  }
  s->length = length;
  s->print = Print(text, length);
}

void hob_editor_log_edit(hob_ctx* ctx, hob_editor_state* state, int32_t caret_before, int32_t start,
                         const char* removed, int32_t removed_length, const char* inserted,
                         int32_t inserted_length, int32_t kind) {
  hob_editor_store* s = hob_editor_store_of(state);
  double t = ctx->time;
  int32_t count = static_cast<int32_t>(s->steps.size());
  bool merges = !s->sealed && t - s->last_time < HOB_UNDO_MERGE_SECONDS && s->pos > 0 &&
                s->pos == count && kind == s->last_kind && kind != HOB_UNDO_OTHER &&
                caret_before == s->caret_after;
  s->last_kind = kind;
  s->last_time = t;
  s->sealed = 0;
  while (static_cast<int32_t>(s->steps.size()) > s->pos) DropStep(s, s->steps.size() - 1);
  if (!merges) {
    s->steps.push_back(hob_editor_step{{}, caret_before, caret_before, 0});
  }
  hob_editor_step& step = s->steps.back();
  s->bytes -= step.bytes;
  if (step.records.empty() ||
      !Extend(step.records.back(), start, removed, removed_length, inserted, inserted_length)) {
    step.records.push_back(
        hob_editor_record{start, std::string(removed, static_cast<size_t>(removed_length)),
                          std::string(inserted, static_cast<size_t>(inserted_length))});
  }
  step.bytes = 0;
  for (const hob_editor_record& r : step.records) step.bytes += Bytes(r);
  s->bytes += step.bytes;
  step.caret_after = start + inserted_length;
  while (s->steps.size() > 1 && (s->steps.size() > HOB_UNDO_MAX || s->bytes > HOB_UNDO_BYTES_MAX)) {
    DropStep(s, 0);
  }
  s->pos = static_cast<int32_t>(s->steps.size());
}
