// What the editor keeps across frames besides its plain state record: the line index of the text
// it last saw and the undo history as edit records (a byte range's old and new text), so neither
// a frame nor an edit costs in proportion to the whole text.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "hob/editor/hob_editor.h"

// One replacement: at start, removed gave way to inserted.
struct hob_editor_record {
  int32_t start;
  std::string removed, inserted;
};

// One undo step: the records of edits merged into it, in the order they were made.
struct hob_editor_step {
  std::vector<hob_editor_record> records;
  int32_t caret_before, caret_after;
  uint64_t bytes;  // removed and inserted bytes of all records
};

struct hob_editor_store {
  // The line index of the text last seen, and what identifies that text at the next frame.
  const char* buffer = nullptr;
  int32_t capacity = 0, length = -1;
  uint64_t print = 0;           // sampled bytes of the text
  std::vector<int32_t> starts;  // line starts, then length + 1, the later ones stored short:
  int32_t shift_from = 0;       // entries from this one on are shift bytes short
  int32_t shift = 0;
  int32_t longest = 0;        // bytes of the longest line
  int32_t longest_count = 0;  // lines that long
  // Undo history.
  std::vector<hob_editor_step> steps;
  int32_t pos = 0;  // steps before pos are done; those from pos on are undone (redo)
  uint64_t bytes = 0;
  double last_time = 0;
  uint8_t sealed = 0;  // the next edit starts a new step
  int32_t last_kind = 0;
  int32_t caret_after = -1;  // an edit merges only while the caret is still here
};

// Texts up to this length are measured and indexed afresh every frame; longer ones keep their
// index while buffer, capacity, terminator and sampled bytes stay as the editor left them.
constexpr int32_t kHobEditorRescanLength = 64 * 1024;

hob_editor_store* hob_editor_store_of(hob_editor_state* state);
// Per-id destructor of the editor's record: its undo history and index (wiped), its core.
void hob_editor_state_free(hob_ctx* ctx, void* storage);

// Fits the store's index to the frame context's text (kept or rebuilt) and binds it to e.
void hob_editor_index_attach(hob_editor_ctx* e);
// After start..start+removed of the old text became inserted bytes in text (new length length):
// updates the store's index by the edit's range and line delta when the index belongs to buffer,
// else drops it.
void hob_editor_index_update(hob_editor_state* state, const char* text, int32_t capacity,
                             int32_t length, int32_t start, int32_t removed, int32_t inserted);
// Replaces start..end of e's text with bytes (no CR filtering, no undo, no caret move); keeps
// the index and the changed range. Returns 0 when the buffer could not grow.
int32_t hob_editor_splice(hob_editor_ctx* e, int32_t start, int32_t end, const char* bytes,
                          int32_t length);

// Records an edit: at start, removed gave way to inserted; caret_before is the caret before it.
// Merges into the newest step under the same rule as the text fields' snapshots.
void hob_editor_log_edit(hob_ctx* ctx, hob_editor_state* state, int32_t caret_before, int32_t start,
                         const char* removed, int32_t removed_length, const char* inserted,
                         int32_t inserted_length, int32_t kind);
// Forgets the undo history (wiping its text).
void hob_editor_log_clear(hob_editor_state* state);
