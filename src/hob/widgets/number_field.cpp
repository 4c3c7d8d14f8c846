// The number field: a single-line text field bound to a double, with step buttons, Up/Down
// stepping and clamping; the text follows the value except while the user is typing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hob/widgets/hob_widgets.h"
#include "hob/widgets/text_edit_internal.h"

namespace {

// Keeps a text buffer beside the caller's double and reconciles the two each frame.
// hob_number_input refreshes the text if the value changed from outside, runs the text field with
// StepButtons as a callback, then applies typing, keys and clicks in that order and clamps the
// result. The Steps record carries the value and limits into the callback and the clicks back out.
// Text is rewritten on commit or after a step, not while typing.
struct Steps {
  const double* value;
  double minimum, maximum;
  bool disabled;
  const char* name;
  int32_t decrease, increase;  // clicks
};

void StepButtons(hob_ctx* ctx, void* data) {
  auto* s = static_cast<Steps*>(data);
  // The field's key scopes the button ids, so several number fields can stand side by side without
  // sharing them.
  hob_push_id(ctx, s->name);
  hob_button_opts dec = {};
  dec.size = HOB_BUTTON_SMALL;
  dec.tooltip = "Decrease";
  // The value is read through the pointer while the field is being built, so it does not yet
  // include text typed in this frame.
  dec.disabled = s->disabled || *s->value <= s->minimum;
  s->decrease = hob_icon_button(ctx, HOB_GLYPH_MINUS, &dec);
  hob_node* n = hob_node_at(ctx, ctx->last_node);
  if (n) n->width = n->height = {HOB_SIZE_FIXED, 26};
  // Copies the size from dec; the tooltip and the disabled flag must then be set again.
  hob_button_opts inc = dec;
  inc.tooltip = "Increase";
  inc.disabled = s->disabled || *s->value >= s->maximum;
  s->increase = hob_icon_button(ctx, HOB_GLYPH_PLUS, &inc);
  n = hob_node_at(ctx, ctx->last_node);
  if (n) n->width = n->height = {HOB_SIZE_FIXED, 26};
  hob_pop_id(ctx);
}

bool Parse(const char* text, double* out) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // The whole text must be one finite number: "12" passes, while an empty text, "-", "12a" and
  // "1e999" fail and leave *out untouched.
  if (end == text || *end != 0 || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

int32_t LabelLen(const char* s) {
  // The part from "##" on is not shown: "Size##a" gives 4.
  const char* cut = std::strstr(s, "##");
  return cut ? static_cast<int32_t>(cut - s) : static_cast<int32_t>(std::strlen(s));
}

void Label(hob_ctx* ctx, const hob_number_opts& o) {
  int32_t col = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, col);
  n->direction = HOB_DIR_COLUMN;
  n->gap = 6;
  // With a label the width belongs to this column, and hob_number_input leaves it off the field.
  // The column stays open for the field and is closed there.
  if (o.width.mode) n->width = o.width;
  hob_push_parent(ctx, col);
  const hob_theme& th = ctx->theme;
  int32_t t = hob_text_line(ctx, o.label, LabelLen(o.label), HOB_FONT_MEDIUM,
                            th.body_size * th.text_scale, HOB_TOKEN(HOB_COL_TEXT));
  hob_node_at(ctx, t)->line_height = 1.35f;
}

}  // namespace

int32_t hob_number_format(double value, int32_t decimals, char* out, int32_t capacity) {
  if (!out || capacity <= 0) return 0;
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  int32_t n = std::snprintf(out, static_cast<size_t>(capacity), "%.*f", decimals, value);
  // A value too long for the fixed form keeps its worth in the shortest exact form instead of
  // being cut (and later parsed back cut).
  if (n < 0 || n >= capacity) n = std::snprintf(out, static_cast<size_t>(capacity), "%.17g", value);
  if (n < 0) n = 0;
  // If even the short form did not fit, reports what the buffer really holds, without the
  // terminator.
  if (n >= capacity) n = capacity - 1;
  return n;
}

int32_t hob_number_input(hob_ctx* ctx, const char* name, double* value, double minimum,
                         double maximum, const hob_number_opts* opts) {
  if (!value) return 0;
  hob_number_opts o = {};
  if (opts) o = *opts;
  double step = o.step > 0 ? o.step : 1.0;
  const char* key = name ? name : "";
  uint32_t fid = hob_id(ctx, key);
  auto* st = static_cast<hob_number_state*>(
      hob_state(ctx, fid ^ HOB_NUMBER_STATE_SALT, sizeof(hob_number_state)));
  double entry = *value;
  bool focused = ctx->focused_id == fid;
  // A value changed by the caller replaces the text unless the field has focus, where it would
  // overwrite what the user is typing.
  if (!st->initialized || (!focused && *value != st->last_value)) {
    hob_number_format(*value, o.decimals, st->text, HOB_NUMBER_TEXT_MAX);
    st->initialized = 1;
    st->last_value = *value;
  }
  bool label = o.label && o.label[0];
  if (label) Label(ctx, o);
  hob_text_field_opts fo = {};
  fo.disabled = o.disabled;
  fo.suffix = o.unit;
  if (!label) fo.width = o.width;
  Steps steps = {value, minimum, maximum, o.disabled || hob_is_disabled(ctx), key, 0, 0};
  uint32_t r = hob_text_edit::Core(ctx, fid, st->text, HOB_NUMBER_TEXT_MAX, &fo, 0, 0, nullptr,
                                   StepButtons, &steps);
  if (label) hob_close(ctx);
  bool changed = (r & HOB_TEXT_CHANGED) != 0;
  // Text that does not parse, such as a lone "-", leaves the value as it was and stays in the
  // field.
  if (changed) Parse(st->text, value);
  if (ctx->focused_id == fid) {
    int32_t ups = hob_key_press_count(ctx, HOB_KEY_UP),
            downs = hob_key_press_count(ctx, HOB_KEY_DOWN);
    // With a step of 0.5, Shift and two presses of Up add 10.
    double k = (ctx->mods & HOB_MOD_SHIFT) ? 10.0 * step : step;
    *value += k * (ups - downs);
    // The presses are used up here so that widgets built later do not act on them too.
    if (ups) ctx->key_presses[HOB_KEY_UP] = 0;
    if (downs) ctx->key_presses[HOB_KEY_DOWN] = 0;
  }
  if (steps.decrease) *value -= step;
  if (steps.increase) *value += step;
  // Applies to typed values at once: with a minimum of 10, typing 5 makes the value 10 while the
  // text still reads 5, so the user can go on to 50.
  if (*value < minimum) *value = minimum;
  if (*value > maximum) *value = maximum;
  bool commit = (r & (HOB_TEXT_SUBMITTED | HOB_TEXT_FOCUS_LOST)) != 0;
  // Enter or losing focus brings the text in line with the value, which also replaces text that
  // did not parse. A change by key or button does so at once.
  if (commit || (!changed && *value != entry)) {
    char text[HOB_NUMBER_TEXT_MAX];
    hob_number_format(*value, o.decimals, text, HOB_NUMBER_TEXT_MAX);
    if (std::strcmp(text, st->text) != 0) {
      std::memcpy(st->text, text, sizeof(text));
      hob_text_field_reset(ctx, fid, st->text);
      hob_request_redraw(ctx);
    }
  }
  // Recorded after clamping, so that the next frame does not take this change for one made by the
  // caller.
  st->last_value = *value;
  ctx->last_id = fid;
  return *value != entry ? 1 : 0;
}
