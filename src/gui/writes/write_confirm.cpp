// The confirmation panel of a write proposed by the agent or an outside client: the impact, the
// statement, up to 16 editable parameters whose changes ask the driver for a recount, a typed
// phrase and the three answers. Also the parameter blocks the driver fills.
#include <stdio.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_drafts.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Must stay below the one second by which an edit can be backdated, or edits meant to be due at
// once would still wait.
constexpr double kRecountDelay = 0.4;  // seconds of quiet after the last edit
constexpr const char* kImpactTip =
    "Rows matching now, counted read-only. Concurrent changes, triggers and cascades can change "
    "the result.";
constexpr const char* kMyisam = "Nontransactional tables (such as MyISAM) cannot be rolled back.";

// One block serves the whole gateway, while each connection carries its own in agent_params.
gui_write_params g_gateway_params;
uint8_t g_gateway_open;

const char* Or(const char* text) { return text ? text : ""; }

// The block a driver call addresses; null where it takes no parameters now.
gui_write_params* Block(int gateway, bool filling) {
  // Reading works whether or not the gateway review is open; a fill made while it is closed is
  // dropped.
  if (gateway) return g_gateway_open || !filling ? &g_gateway_params : nullptr;
  gui_conn* c = g_gui.target;
  if (!c) return nullptr;
  // During a recount the rows on screen must stay as they are, so fills are turned away; reads
  // still work.
  if (filling && c->agent_params.counting) return nullptr;
  return &c->agent_params;
}

const gui_write_param_item* Item(int gateway, int index) {
  gui_write_params* p = Block(gateway, false);
  if (!p || index < 0 || index >= p->count) return nullptr;
  return &p->items[index];
}

// A value the user typed that fills the whole field may have been cut there, so it never counts
// as given: approve would run a value other than the one typed.
bool FillsField(const gui_write_param_item* it) {
  // The field holds 4095 bytes and a terminator, so 4094 is the longest typed value that passes. A
  // cut value is exempt because the driver keeps its whole text.
  return it->edited && !it->cut && it->mode == 1 &&
         strnlen(it->value, GUI_WRITE_PARAM_VALUE) >= GUI_WRITE_PARAM_VALUE - 1;
}

// Holds back both Approve and the automatic recount. Overflow counts as incomplete because the
// values past the 16th have no row to be typed in.
bool Incomplete(const gui_write_params* p) {
  if (!p) return false;
  if (p->overflow) return true;
  for (int i = 0; i < p->count; ++i)
    if (p->items[i].mode == 0 || FillsField(&p->items[i])) return true;
  return false;
}

// Searches below `after` first, then wraps to the top and ends with `after` itself: with four rows
// and after = 1 the order is 2, 3, 0, 1. Returns -1 when no row is unset.
int FirstUnset(const gui_write_params* p, int after) {
  for (int i = after + 1; i < p->count; ++i)
    if (p->items[i].mode == 0) return i;
  for (int i = 0; i <= after && i < p->count; ++i)
    if (p->items[i].mode == 0) return i;
  return -1;
}

// Marks the shown impact as out of date: dirty turns Approve off and makes the dialog return 3
// once the quiet time is over.
void Changed(hob_ctx* ctx, gui_write_params* p, gui_write_param_item* it, bool at_once) {
  it->edited = 1;
  p->edits++;
  p->dirty = 1;
  // One second back makes the recount due at once.
  p->changed_at = hob_time(ctx) - (at_once ? 1.0 : 0.0);
}

void Text(hob_ctx* ctx, const char* text, float size, uint32_t color, int font = 0) {
  hob_text_style s{};
  s.size = size;
  s.color = color;
  s.font = font;
  s.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, text, &s);
}

void ParamRow(hob_ctx* ctx, gui_write_params* p, int i) {
  gui_write_param_item* it = &p->items[i];
  // The rows share the ids "value" and "NULL"; the index pushed here keeps them apart.
  hob_push_id_int(ctx, i);
  hob_box_desc row{};
  row.gap = 8;
  row.width = {HOB_SIZE_GROW, 1};
  row.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &row);
  char label[GUI_WRITE_PARAM_NAME + 2];
  snprintf(label, sizeof(label), ":%s", it->name);
  hob_text_style ls{};
  ls.size = 12;
  ls.font = HOB_FONT_MONO;
  ls.color = HOB_TOKEN(HOB_COL_TEXT_SECONDARY);
  ls.width = {HOB_SIZE_FIXED, 120};
  (void)hob_text_styled(ctx, label, &ls);
  hob_text_field_opts f{};
  f.size = 1;
  f.placeholder = it->mode == 3 ? "NULL" : it->mode == 2 ? "empty text" : "value";
  // The field holds just the first part of a cut value, so a keystroke would put that part in
  // place of the whole one. Replace, below, is the way to edit it.
  f.disabled = it->mode == 3 || it->cut;
  if (!it->cut && strnlen(it->value, GUI_WRITE_PARAM_VALUE) > GUI_WRITE_PARAM_VALUE - 2)
    f.error = "At most 4 KiB; longer text is cut here";
  uint32_t flags = hob_text_field(ctx, "value", it->value, sizeof(it->value), &f);
  uint32_t field = hob_id(ctx, "value");
  hob_tooltip_for(ctx, field,
                  it->edited ? "Your value: never sent to the agent"
                             : "The agent's value; edit it to count again");
  // Focus is 1-based so that 0 can mean none. Left set, it would pull the focus back to this row
  // in every frame.
  if (p->focus == i + 1) {
    hob_set_focus(ctx, field);
    p->focus = 0;
  }
  if (flags & HOB_TEXT_CHANGED) {
    // Deleting the text gives mode 2, an empty string to be written, and not mode 0, so the row
    // still counts as given.
    it->mode = it->value[0] ? 1 : 2;
    Changed(ctx, p, it, false);
  }
  if (flags & HOB_TEXT_SUBMITTED) {
    // Enter in an unset row accepts empty text as its value; otherwise the row would stay unset
    // and keep Approve off.
    if (it->mode == 0) {
      it->mode = 2;
      Changed(ctx, p, it, false);
    }
    int next = FirstUnset(p, i);
    // A row further down takes the focus later in this frame, a row above in the next one. With no
    // row left unset, Enter ends the quiet time instead.
    if (next >= 0)
      p->focus = next + 1;
    else if (p->dirty)
      p->changed_at = hob_time(ctx) - 1.0;
  } else if ((flags & HOB_TEXT_FOCUS_LOST) && p->dirty) {
    p->changed_at = hob_time(ctx) - 1.0;
  }
  uint8_t null = it->mode == 3;
  if (!it->cut && hob_checkbox(ctx, "NULL", &null, nullptr)) {
    // The text is kept while NULL is ticked, so unticking brings it back: "abc" returns as mode 1,
    // an empty field as mode 2.
    it->mode = null ? 3 : it->value[0] ? 1 : 2;
    Changed(ctx, p, it, true);
  }
  hob_close(ctx);
  if (it->cut) {
    hob_box_desc cut{};
    cut.gap = 8;
    cut.cross_align = HOB_ALIGN_CENTER;
    (void)hob_row_begin(ctx, &cut);
    Text(ctx, "Value exceeds 4 KiB (kept untruncated as-is)", 12, HOB_TOKEN(HOB_COL_WARNING));
    hob_button_opts r{};
    r.size = HOB_BUTTON_SMALL;
    r.tooltip = "Clear the original >4 KiB value so you can type a shorter one";
    if (hob_button(ctx, "Replace", &r)) {
      // The row starts over as unset, which holds back Approve and the recount until something is
      // entered. Its field is already drawn in this frame, so the focus arrives in the next.
      it->cut = 0;
      it->value[0] = 0;
      it->mode = 0;
      Changed(ctx, p, it, false);
      p->focus = i + 1;
    }
    hob_close(ctx);
  }
  hob_pop_id(ctx);
}

// "Edit in SQL draft": the statement and its values go to a connection's "Review SQL draft".
void OpenInDraft(hob_ctx* ctx, const gui_write_confirm_args* a) {
  gui_conn* here = g_gui.target;
  gui_conn* other = gui_slot(a->slot);
  // The draft goes to the slot in the arguments if that connection is not the one shown, otherwise
  // to the target connection.
  bool elsewhere = other && other != g_gui.shown;
  gui_conn* c = elsewhere ? other : here;
  if (!c) return;
  const char* sql = a->parameterised && a->parameterised[0] ? a->parameterised : Or(a->statement);
  gui_copy_text(c->proposal_sql, sizeof(c->proposal_sql), sql);
  // gui_params_set takes no connection, so the target points at the receiving one during the loop
  // and is put back right after it.
  g_gui.target = c;
  if (const gui_write_params* p = a->params) {
    for (int i = 0; i < p->count; ++i) {
      const gui_write_param_item* it = &p->items[i];
      // An unset row has nothing to hand over, and the field of a cut row would pass off a part as
      // the whole value.
      if (it->mode != 0 && !it->cut) gui_params_set(it->name, it->value, it->mode == 3);
    }
  }
  g_gui.target = here;
  c->proposal_agent = 1;
  c->modal[GUI_MODAL_REVIEW_DRAFT] = 1;
  c->return_focus = hob_focused_id(ctx);
  if (elsewhere) {
    g_gui.strip_kind = 1;  // show that slot
    g_gui.strip_value = a->slot;
  }
}

const char* ApproveTip(const gui_write_params* p, bool phrase_differs, const char* note,
                       int dialect, char* out, size_t cap) {
  // Tested before Incomplete, which is also true on overflow and would give the less exact reason.
  if (p && p->overflow) return "Use Edit in SQL draft for writes with >16 unset parameters";
  if (Incomplete(p)) return "Fill in every value first";
  if (p && (p->counting || p->dirty)) return "Wait for the updated impact count";
  if (phrase_differs) return "Type the connection's name first";
  // For dialect 2 the panel prints the note on a line of its own, so the tip leaves it out.
  bool with_note = note[0] && dialect != 2;
  snprintf(out, cap, "Runs exactly this in one transaction and tells the agent the outcome.%s%s",
           with_note ? " " : "", with_note ? note : "");
  return out;
}

}  // namespace

int gui_write_impact_large(const char* impact) {
  long long matched = 0, total = 0;
  int end = -1;
  // %n is not counted in the result, so two numbers give 2 even where " rows" does not follow; end
  // then stays -1 and the next test rejects the text.
  if (!impact || sscanf(impact, "Matches %lld of %lld rows%n", &matched, &total, &end) != 2)
    return 0;
  if (end < 0 || impact[end] != 0) return 0;
  // A tenth in whole numbers: 10 of 100 gives 100 <= 100 and is large, 9 of 100 gives 100 <= 90
  // and is not. A total of 0 is never large.
  return total > 0 && total <= 10 * matched;
}

gui_write_params* gui_gateway_write_params(void) { return &g_gateway_params; }
// Has to be set before the gateway's parameters are filled. Closing leaves the values in the
// block; gui_write_params_clear empties it.
void gui_gateway_review_open(int open) { g_gateway_open = open != 0; }
// Zeroing also drops a held refusal and a pending recount, and makes the next gui_write_param
// start at the first row.
void gui_write_params_clear(gui_write_params* p) {
  if (p) memset(p, 0, sizeof(*p));
}

void gui_write_param(int gateway, const char* name, const char* value, int mode, int edited) {
  gui_write_params* p = Block(gateway, true);
  if (!p || p->count >= GUI_WRITE_PARAMS) return;
  gui_write_param_item* it = &p->items[p->count++];
  gui_copy_text(it->name, sizeof(it->name), Or(name));
  gui_copy_text(it->value, sizeof(it->value), Or(value));
  // Measured on the text given, not on the copy: 4095 bytes fit beside the terminator, 4096 set
  // cut.
  it->cut = strlen(Or(value)) > GUI_WRITE_PARAM_VALUE - 1;
  it->mode = static_cast<uint8_t>(mode < 0 || mode > 3 ? 0 : mode);
  it->edited = edited != 0;
  // The count is already raised, so it is this row's 1-based number. The first unset row wins,
  // since later ones find focus taken.
  if (it->mode == 0 && p->focus == 0) p->focus = p->count;
}

void gui_write_param_overflow(int gateway, int total, int missing) {
  gui_write_params* p = Block(gateway, true);
  if (!p) return;
  p->total = total;
  p->overflow = missing != 0;
}

int gui_write_param_count(int gateway) {
  gui_write_params* p = Block(gateway, false);
  return p ? p->count : 0;
}

int gui_write_param_mode(int gateway, int index) {
  const gui_write_param_item* it = Item(gateway, index);
  return it ? it->mode : 0;
}

// Points into the block, so the text changes when the row is edited, refilled or cleared. For a
// cut row it is just the first part.
const char* gui_write_param_value(int gateway, int index) {
  const gui_write_param_item* it = Item(gateway, index);
  return it ? it->value : "";
}

int gui_write_param_truncated(int gateway, int index) {
  const gui_write_param_item* it = Item(gateway, index);
  return it ? it->cut : 0;
}

const char* gui_write_param_names(int gateway) {
  // The next call overwrites this buffer. Sixteen names of 63 bytes, 15 commas and the terminator
  // take 1024 bytes, its exact size.
  static char names[GUI_WRITE_PARAMS * GUI_WRITE_PARAM_NAME];
  names[0] = 0;
  gui_write_params* p = Block(gateway, false);
  for (int i = 0; p && i < p->count; ++i) {
    if (i) strncat(names, ",", sizeof(names) - strlen(names) - 1);
    strncat(names, p->items[i].name, sizeof(names) - strlen(names) - 1);
  }
  return names;
}

int gui_write_confirm_dialog(hob_ctx* ctx, const gui_write_confirm_args* a) {
  if (!ctx || !a) return -1;
  gui_conn* c = g_gui.target;
  gui_write_params* p = a->params;
  const char* phrase = Or(a->phrase);
  const char* note = Or(a->transaction_note);
  char prompt[320];
  snprintf(prompt, sizeof(prompt), "Type %s to approve", phrase);
  bool incomplete = Incomplete(p);
  // An impact that could not be counted is treated as a large one.
  bool large = (a->impact_error && a->impact_error[0]) || gui_write_impact_large(a->impact);
  bool danger = a->production || large;

  hob_box_desc col{};
  col.name = "write-confirm";
  col.width = {HOB_SIZE_GROW, 1};
  col.padding = 12;
  col.gap = 8;
  col.radius = 8;
  col.border_width = danger ? 1.5f : 1.0f;
  col.border_color = HOB_TOKEN(danger ? HOB_COL_DANGER : HOB_COL_WARNING);
  (void)hob_column_begin(ctx, &col);
  char title[320];
  snprintf(title, sizeof(title), "%s wants to change data", Or(a->who));
  Text(ctx, title, 13, HOB_TOKEN(HOB_COL_TEXT));
  hob_box_desc who{};
  who.gap = 8;
  who.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &who);
  hob_text_style ns{};
  ns.size = 12;
  ns.color = HOB_TOKEN(HOB_COL_TEXT_SECONDARY);
  (void)hob_text_styled(ctx, Or(a->name), &ns);
  if (a->production) {
    hob_chip_opts chip{};
    chip.tone = 4;
    chip.size = 1;
    hob_chip(ctx, "Production", &chip);
  }
  hob_close(ctx);
  if (a->reason && a->reason[0]) {
    char quoted[560];
    snprintf(quoted, sizeof(quoted), "\"%s\"", a->reason);
    Text(ctx, quoted, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
    hob_tooltip(ctx, "The agent's reason: its own claim, not checked. Judge the SQL.");
  }
  // The last count no longer fits edited values, so its text gives way. While a row is unset no
  // recount can start, and the old text stays.
  bool counting = p && (p->counting || (p->dirty && !incomplete));
  Text(ctx, counting ? "Counting with your values..." : Or(a->impact), 16,
       HOB_TOKEN(large && !counting ? HOB_COL_DANGER : HOB_COL_TEXT), HOB_FONT_MEDIUM);
  hob_tooltip(ctx, kImpactTip);
  if (a->impact_error && a->impact_error[0])
    Text(ctx, a->impact_error, 12, HOB_TOKEN(HOB_COL_DANGER));
  if (a->masked_column && a->masked_column[0]) {
    char masked[600];
    snprintf(masked, sizeof(masked), "Touches masked column: %s", a->masked_column);
    hob_chip_opts chip{};
    chip.tone = 3;
    chip.size = 1;
    hob_chip(ctx, masked, &chip);
  }
  hob_box_desc card{};
  card.name = "write-confirm-sql";
  card.width = {HOB_SIZE_GROW, 1};
  card.padding = 8;
  card.radius = 6;
  card.background = HOB_TOKEN(HOB_COL_SURFACE_2);
  card.border_width = 1;
  (void)hob_box_begin(ctx, &card);
  bool has_params = p && (p->count > 0 || p->total > GUI_WRITE_PARAMS);
  const char* shown =
      has_params && a->parameterised && a->parameterised[0] ? a->parameterised : Or(a->statement);
  Text(ctx, shown, 11, HOB_TOKEN(HOB_COL_TEXT), HOB_FONT_MONO);
  hob_close(ctx);
  if (has_params) {
    for (int i = 0; i < p->count && i < GUI_WRITE_PARAMS; ++i) ParamRow(ctx, p, i);
    if (p->total > GUI_WRITE_PARAMS) {
      char more[160];
      if (p->overflow)
        snprintf(more, sizeof(more),
                 "Write has %d parameters with missing values past #%d; use Edit in SQL draft.",
                 p->total, GUI_WRITE_PARAMS);
      else
        snprintf(more, sizeof(more),
                 "Showing first %d of %d parameters; remaining values are kept as-is.",
                 GUI_WRITE_PARAMS, p->total);
      Text(ctx, more, 12, HOB_TOKEN(p->overflow ? HOB_COL_DANGER : HOB_COL_TEXT_SECONDARY));
    }
    incomplete = Incomplete(p);  // the rows may have changed it
  }
  if (a->dialect == 2) {
    char line[700];
    snprintf(line, sizeof(line), "%s%s%s", note, note[0] ? " " : "", kMyisam);
    Text(ctx, line, 12, HOB_TOKEN(HOB_COL_WARNING));
  }
  bool phrase_differs = false;
  // The match is exact, case and spaces included. Without a buffer to type into, a required phrase
  // cannot be met and Approve stays off.
  if (phrase[0] && a->typed) {
    hob_text_field_opts f{};
    f.placeholder = prompt;
    (void)hob_text_field(ctx, "write-phrase", a->typed, 256, &f);
    hob_tooltip(ctx, prompt);
    phrase_differs = strcmp(a->typed, phrase) != 0;
  } else if (phrase[0]) {
    phrase_differs = true;
  }
  if (a->feedback) {
    hob_text_field_opts f{};
    f.placeholder = "Reason if you refuse (optional)";
    (void)hob_text_field(ctx, "write-feedback", a->feedback, 512, &f);
    hob_tooltip(ctx, "Sent to the agent with Refuse");
  }
  bool blocked = phrase_differs || incomplete;
  int refuse = p ? p->refuse : 0;
  // Read after the rows are drawn, so an edit turns Approve off in the same frame.
  bool dirty = p && p->dirty, in_count = p && p->counting;

  hob_box_desc buttons{};
  buttons.gap = 8;
  buttons.wrap = 1;
  (void)hob_row_begin(ctx, &buttons);
  char tip[700];
  hob_button_opts ok{};
  ok.variant = HOB_BUTTON_DANGER;
  ok.disabled = blocked || dirty || in_count || refuse;
  ok.tooltip = ApproveTip(p, phrase_differs, note, a->dialect, tip, sizeof(tip));
  bool approve = hob_button(ctx, "Approve and commit", &ok) != 0;
  hob_button_opts no{};
  no.disabled = refuse != 0;
  no.tooltip = "Nothing runs; the agent is told not to retry";
  bool refused = hob_button(ctx, refuse == 1 ? "Refusing...##write-refuse" : "Refuse", &no) != 0;
  hob_button_opts draft{};
  draft.disabled = refuse != 0;
  draft.tooltip =
      "Refuse it and open the SQL, with its values, for you to edit and run as your own write";
  bool to_draft = hob_button(ctx, "Edit in SQL draft", &draft) != 0;
  hob_close(ctx);
  hob_close(ctx);

  if (approve) return 1;
  if (refused) {
    // A refusal during a recount is held in refuse, which turns all three buttons off, and is
    // returned once the count has ended and the connection is idle.
    if (!in_count) return 0;
    p->refuse = 1;
    return -1;
  }
  if (to_draft) {
    if (in_count) {
      p->refuse = 3;
      return -1;
    }
    OpenInDraft(ctx, a);
    return 2;
  }
  // Edits made while a count runs leave dirty set and get their own recount afterwards.
  if (!p || in_count) return -1;
  bool idle = !c || c->action == 0;
  if (p->refuse) {
    if (!idle) {
      hob_request_redraw(ctx);
      return -1;
    }
    int state = p->refuse;
    p->refuse = 0;
    if (state == 3) {
      OpenInDraft(ctx, a);
      return 2;
    }
    return 0;
  }
  if (p->dirty && !incomplete) {
    // An edit at 10.0 seen at 10.1 leaves 0.3 s, so a wakeup is asked for; one backdated to 9.0
    // gives -0.7 and goes on.
    double due = p->changed_at + kRecountDelay - hob_time(ctx);
    if (due > 0) {
      hob_request_wakeup(ctx, static_cast<float>(due));
      return -1;
    }
    if (!idle) {
      hob_request_redraw(ctx);
      return -1;
    }
    // Clearing dirty makes this a single request. A later edit sets it again and raises edits
    // above edits_counted.
    p->edits_counted = p->edits;
    p->dirty = 0;
    return 3;
  }
  return -1;
}
