// The editing engine's working set of one frame, shared by its input, layout and paint files.
#pragma once

#include "hob/core/hob_internal.h"
#include "hob/widgets/hob_text_edit.h"

namespace hob_text_edit {

struct Field {
  hob_ctx* ctx;
  uint32_t id;
  char* buf;
  int32_t cap;
  int32_t len;
  hob_text_field_opts o;  // a copy; zero when the caller gave none
  const char* default_icon;
  bool multi, palette, disabled, masked, read_only, focused, hovered;
  hob_text_field_state* st;
  int32_t font;
  float size, line_h;
  hob_rect rect;  // the text node's rectangle of the previous frame (w 0 before the first)
  hob_text_span* lines;
  int32_t line_count;
  uint32_t result;
  bool edited, moved, vertical;
  // Extra content inside the box after the buttons (the number field's step buttons).
  void (*extras)(hob_ctx* ctx, void* data);
  void* extras_data;
};

// hob_text_field_core with a builder of extra content inside the field box.
uint32_t Core(hob_ctx* ctx, uint32_t id, char* buffer, int32_t capacity,
              const hob_text_field_opts* opts, int32_t multi_line, int32_t palette_style,
              const char* default_icon, void (*extras)(hob_ctx*, void*), void* extras_data);

// Measure and hit-test text as the field shows it (bullets when masked).
float Width(const Field& f, const char* text, int32_t n);
int32_t HitIndex(const Field& f, const char* text, int32_t n, float x);
void Rewrap(Field& f);  // f.lines at the previous width (200 before the first layout)
int32_t PrevChar(const char* text, int32_t i);
int32_t NextChar(const char* text, int32_t len, int32_t i);
// A position in a text area from a line and an x inside it, with the soft-wrap step back.
int32_t LinePosition(const Field& f, int32_t line, float x);

// Input steps (text_edit_keys.cpp).
void HandleMouse(Field& f, const hob_interaction& in);
void HandleKeys(Field& f);
void KeepCaretVisible(Field& f);
void HandleWheel(Field& f);

// Builds the field's nodes and paint data (text_field_layout.cpp).
void BuildField(Field& f);
hob_text_paint_data* MakePaintData(Field& f);
// Clear and show/hide buttons inside the open box (text_fields.cpp).
void FieldButtons(Field& f, int32_t box);

float Approach(hob_ctx* ctx, float value, float target, float duration);

}  // namespace hob_text_edit
