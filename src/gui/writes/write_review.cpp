// Writing mode, the transaction and commit flags, the write review "Confirm database write" and
// the production confirmation that asks for the connection's name before Writing turns on.
#include <stdio.h>
#include <string.h>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include "base/text.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/writes/writes.h"
#include "hob/core/hob_text.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

gui_conn* Target() { return g_gui.target; }

// Ends a review whether it was approved, cancelled or dismissed. A restore goes back to the
// statement kind so that it does not carry over into the next review.
void CloseReview(gui_conn* c) {
  c->write.review_open = 0;
  c->modal[GUI_MODAL_WRITE_CONFIRM] = 0;
  if (c->write.kind == GUI_REVIEW_RESTORE) c->write.kind = GUI_REVIEW_STATEMENT;
}

void Text(hob_ctx* ctx, const char* text, float size, uint32_t color, int font = 0) {
  hob_text_style s{};
  s.size = size;
  s.color = color;
  s.font = font;
  s.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, text, &s);
}

// For a statement the note is the one gui_write_impact stored. For edits the open transaction
// decides whether the text speaks of a later Commit or of committing at once.
const char* KindNote(const gui_conn* c) {
  switch (c->write.kind) {
    case GUI_REVIEW_IMPORT:
      return "Inserts only; existing rows are not changed. Values are converted by each "
             "column's type.";
    case GUI_REVIEW_EDITS:
      return c->tx_open ? "Runs inside the open transaction; nothing is committed until Commit. "
                          "A row changed since loading undoes this batch."
                        : "Commits only if every row still matches what you loaded; otherwise "
                          "nothing changes and edits stay pending.";
    case GUI_REVIEW_STRUCTURE:
    case GUI_REVIEW_RESTORE:
      return "";
    default:
      return c->write.note;
  }
}

// The order matters: import and restore keep their own labels even with a transaction open, and an
// open transaction outranks the stored label, which could promise a commit.
const char* ApproveLabel(const gui_conn* c) {
  if (c->write.kind == GUI_REVIEW_IMPORT) return "Import and commit";
  if (c->write.kind == GUI_REVIEW_RESTORE) return "Restore database";
  if (c->tx_open) return "Execute in transaction";
  return c->write.approve_label[0] ? c->write.approve_label : "Execute and commit";
}

void Approve(hob_ctx* ctx, gui_conn* c) {
  // Read before CloseReview, which turns a restore into a statement; read after it, an approved
  // restore would reach the default case and run the script.
  int kind = c->write.kind;
  CloseReview(c);
  switch (kind) {
    case GUI_REVIEW_IMPORT:
      gui_post_action(GUI_ACTION_IMPORT_CSV);
      gui_import_started(c);
      break;
    case GUI_REVIEW_RESTORE:
      gui_post_action(GUI_ACTION_RESTORE_DATABASE);
      gui_restore_started(c);
      break;
    case GUI_REVIEW_STRUCTURE:
      gui_post_action(GUI_ACTION_APPLY_STRUCTURE);
      break;
    case GUI_REVIEW_EDITS:
      gui_post_action(GUI_ACTION_APPLY_EDITS);
      break;
    default:
      gui_activate_tab(ctx, gui_query_tab());
      gui_post_action(GUI_ACTION_RUN_SCRIPT);
  }
}

// Characters that draw nothing or change how the text around them is drawn: C1 controls, the
// soft hyphen, zero-width spaces and joiners, the word joiner and invisible operators, the byte
// order mark and the bidirectional marks, embeddings, overrides and isolates.
bool Invisible(char32_t r) {
  return (r >= 0x80 && r <= 0x9F) || r == 0xAD || r == 0x61C || r == 0x180E ||
         (r >= 0x200B && r <= 0x200F) || (r >= 0x202A && r <= 0x202E) ||
         (r >= 0x2060 && r <= 0x2064) || (r >= 0x2066 && r <= 0x2069) || r == 0xFEFF;
}

// The review's SQL as drawn: a control character other than the line feed shows as its escape
// (\t, \r, \xhh), as the grid shows one, and an invisible character as \u{hhhh}, so every
// character the statement writes is seen.
std::string VisibleSql(const char* sql, bool* escaped) {
  std::string out;
  *escaped = false;
  std::string_view rest(sql);
  while (!rest.empty()) {
    // Each pass drops d.size bytes, so the loop relies on the decoder returning at least 1, for a
    // malformed byte too.
    const vantel::DecodedRune d = vantel::DecodeRune(rest);
    const unsigned char ch = static_cast<unsigned char>(rest[0]);
    char piece[16];
    if (d.rune != vantel::kRuneError && Invisible(d.rune)) {
      snprintf(piece, sizeof(piece), "\\u{%04X}", static_cast<unsigned>(d.rune));
    } else if (ch < 0x20 && ch != '\n') {
      // Byte 0x01 becomes \x01. The line feed is left alone so that the statement keeps its line
      // breaks.
      snprintf(piece, sizeof(piece), ch == '\t' ? "\\t" : ch == '\r' ? "\\r" : "\\x%02x", ch);
    } else if (ch == 0x7f) {
      snprintf(piece, sizeof(piece), "\\x%02x", ch);
    } else {
      // Text shown as written is copied byte for byte, and the continue skips the line that sets
      // escaped.
      out.append(rest.substr(0, d.size));
      rest.remove_prefix(d.size);
      continue;
    }
    *escaped = true;
    out += piece;
    rest.remove_prefix(d.size);
  }
  return out;
}

// The two notices are independent and can both show. The size named is that of the SQL as given,
// before escaping.
void ShownNotice(hob_ctx* ctx, const gui_conn* c) {
  if (c->write.escaped)
    Text(ctx,
         "Control characters show as escapes (\\t a tab, \\r a carriage return, \\xhh another) "
         "and invisible ones as \\u{hhhh}; the statement writes the characters themselves.",
         12, HOB_TOKEN(HOB_COL_WARNING));
  if (!c->write.cut) return;
  char text[160];
  snprintf(text, sizeof(text), "Showing the first 64 KiB of %s of SQL; all of it runs.",
           vantel::ByteSize(c->write.sql_bytes).c_str());
  Text(ctx, text, 12, HOB_TOKEN(HOB_COL_WARNING));
}

// The review's SQL broken into the lines it is drawn in at one width. Up to 64 KiB of SQL laid
// out and drawn whole in every frame took longer than a frame; the lines are made once per text
// and width, and a frame draws only those in view.
struct reviewLines {
  // Hash and length stand in for the text, so no copy of it is kept. Together with width and size
  // they form the key; anything else that comes to affect the wrapping must join it.
  size_t text_hash = 0;
  size_t text_size = 0;
  float width = 0, size = 0;
  // Offsets into the text, not pointers, so they fit any buffer that holds the same text.
  std::vector<hob_text_span> spans;
};

// One cache for the whole program, which suits one review at a time; two texts drawn in turn would
// be wrapped anew each time.
reviewLines& Lines() {
  static reviewLines lines;
  return lines;
}

const std::vector<hob_text_span>& WrappedLines(hob_ctx* ctx, const char* sql, float size,
                                               float width) {
  reviewLines& l = Lines();
  const std::string_view text(sql);
  // The text is hashed in every frame, because a new statement can arrive in the same buffer and
  // the pointer would not show it.
  const size_t hash = std::hash<std::string_view>{}(text);
  if (l.text_hash == hash && l.text_size == text.size() && l.width == width && l.size == size)
    return l.spans;
  l.text_hash = hash;
  l.text_size = text.size();
  l.width = width;
  l.size = size;
  const auto len = static_cast<int32_t>(text.size());
  // The first call has no buffer and returns the number of lines; the second fills exactly that
  // many. The returned reference shows other lines after a call with another text or width.
  l.spans.resize(
      static_cast<size_t>(hob_text_wrap(ctx, HOB_FONT_MONO, size, sql, len, width, nullptr, 0)));
  if (!l.spans.empty())
    (void)hob_text_wrap(ctx, HOB_FONT_MONO, size, sql, len, width, l.spans.data(),
                        static_cast<int32_t>(l.spans.size()));
  return l.spans;
}

// The SQL in a scrolling area `height` tall, wrapped to the area's width as one text would be,
// each line in view drawn as it stands (its escapes included).
void ReviewSql(hob_ctx* ctx, const char* sql, float height) {
  const float size = 13.0f * hob_get_theme(ctx)->text_scale;
  // Every line has this one height: the list is given it to place the rows, and each line's box is
  // fixed to it.
  const float row = size * HOB_TEXT_LINE_HEIGHT;
  // The width is the area's in the last frame; before the area was laid out, the dialog's.
  hob_prev_rect area = hob_rect_of(ctx, hob_id(ctx, "write-sql-review"));
  float width = area.known && area.rect.w > 0 ? area.rect.w : 672.0f;
  // The first frame wraps at the fallback width, so another is requested to wrap at the real one.
  if (!area.known) hob_request_redraw(ctx);
  const std::vector<hob_text_span>& lines = WrappedLines(ctx, sql, size, width);
  int32_t first = 0, end = 0;
  // The id must match the one looked up above; otherwise the area would stay unknown and every
  // frame would request another.
  hob_virtual_list_begin(ctx, "write-sql-review", static_cast<int32_t>(lines.size()), row,
                         hob_size{HOB_SIZE_FIXED, height}, &first, &end);
  hob_box_desc line{};
  line.width = {HOB_SIZE_GROW, 1};
  line.height = {HOB_SIZE_FIXED, row};
  for (int32_t i = first; i < end; ++i) {
    const hob_text_span& span = lines[static_cast<size_t>(i)];
    // The line feed is part of the span but is not drawn. A blank line ends up with n = 0 and
    // still gets its box, so the lines after it keep their place.
    int32_t n = span.end - span.start;
    while (n > 0 && sql[span.start + n - 1] == '\n') --n;
    (void)hob_box_begin(ctx, &line);
    (void)hob_text(ctx, sql + span.start, n, HOB_FONT_MONO, size, HOB_TOKEN(5), 0);
    hob_close(ctx);
  }
  hob_virtual_list_end(ctx);
}
}  // namespace

// Turning Writing on clears just the edit notice. Turning it off also drops the transaction flag,
// closes an open review and empties its SQL, so nothing is left to approve in read-only mode.
void gui_write_state(int writing) {
  gui_conn* c = Target();
  if (!c) return;
  c->writing = writing != 0;
  // An edit notice told of the mode that just ended ("Read-only. Switch to Writing..."); it goes.
  c->edits.message[0] = 0;
  if (writing) return;
  c->tx_open = 0;
  CloseReview(c);
  c->review_sql[0] = 0;
}

void gui_tx_state(int open) {
  if (Target()) Target()->tx_open = open != 0;
}

int gui_write_enabled(void) { return Target() ? Target()->writing : 0; }
int gui_tx_open(void) { return Target() ? Target()->tx_open : 0; }

void gui_commit_state(int committed) {
  if (Target()) Target()->committed = committed != 0;
}

void gui_write_fallback(void) {
  if (gui_conn* c = Target()) c->busy = c->loading = 1;
}

void gui_write_read(void) {
  if (!Target()) return;
  gui_result_tab(gui_query_tab(), 0);
  gui_result_reset();
}

// Call this before gui_write_impact: it clears the label, the note and the typed phrase, so the
// reverse order would wipe the label and note stored there. Null SQL is taken as empty.
void gui_write_review(const char* sql, const char* error) {
  gui_conn* c = Target();
  if (!c) return;
  gui_copy_text(c->results.store.message, sizeof(c->results.store.message), error ? error : "");
  c->results.store.cancelled = 0;
  c->edits.failure_shown = 0;
  // An error is shown as the result message and opens no review; one that is already open stays as
  // it is.
  if (error && error[0]) return;
  gui_write_block* w = &c->write;
  // The review shows the first 64 KiB, cut between characters, and says that all of it runs.
  size_t n = sql ? strlen(sql) : 0;
  bool escaped = false;
  std::string shown = VisibleSql(sql ? sql : "", &escaped);
  w->sql_bytes = static_cast<int64_t>(n);
  w->escaped = escaped;
  // Compared on the escaped text, which can be longer than the SQL, as a tab takes two characters.
  // The byte taken off is for the terminator.
  w->cut = shown.size() > sizeof(c->review_sql) - 1;
  gui_copy_text(c->review_sql, sizeof(c->review_sql), shown.c_str());
  w->approve_label[0] = w->note[0] = w->typed[0] = 0;
  // The kind is reset here, so a review of another kind has to set it after this call.
  w->kind = GUI_REVIEW_STATEMENT;
  w->review_open = 1;
  c->modal[GUI_MODAL_WRITE_CONFIRM] = 1;
}

void gui_write_impact(const char* message, const char* note, const char* warning,
                      const char* phrase, const char* approve_label) {
  gui_conn* c = Target();
  if (!c) return;
  gui_write_block* w = &c->write;
  gui_copy_text(w->message, sizeof(w->message), message ? message : "");
  gui_copy_text(w->note, sizeof(w->note), note ? note : "");
  gui_copy_text(w->approve_label, sizeof(w->approve_label), approve_label ? approve_label : "");
  gui_copy_text(w->warning, sizeof(w->warning), warning ? warning : "");
  gui_copy_text(w->phrase, sizeof(w->phrase), phrase ? phrase : "");
  // A null or empty phrase means that nothing has to be typed before approving.
  w->phrase_required = w->phrase[0] != 0;
}

const char* gui_write_mode_text(void) { return Target() ? Target()->write.prod_text : ""; }

void gui_write_mode_text_clear(void) {
  if (Target()) Target()->write.prod_text[0] = 0;
}

// The same three values are kept in write and in agent, and both copies must change together.
// write.name is also what gui_write_prod_confirm asks the user to type.
void gui_agent_policy(int production, int asks_each_query, const char* name) {
  gui_conn* c = Target();
  if (!c) return;
  c->write.production = production != 0;
  c->write.asks_each_query = asks_each_query != 0;
  gui_copy_text(c->write.name, sizeof(c->write.name), name ? name : "");
  c->agent.production = production != 0;
  c->agent.asks_each_query = asks_each_query != 0;
  gui_copy_text(c->agent.name, sizeof(c->agent.name), name ? name : "");
}

void gui_script_reset(int tab, int count, int selected) {
  gui_conn* c = Target();
  if (!c || tab < 0 || tab >= GUI_RESULT_TABS) return;
  gui_result_tab_extra* e = &c->tabs[tab].extra;
  // Held between 0 and GUI_SCRIPT_LABELS, the limit gui_script_label also enforces, so a longer
  // script counts just the statements that can have a label. The selected index is stored as
  // given.
  e->script_count = count < 0 ? 0 : count > GUI_SCRIPT_LABELS ? GUI_SCRIPT_LABELS : count;
  e->script_selected = selected;
}

void gui_script_label(int tab, int statement, const char* label) {
  gui_conn* c = Target();
  if (!c || tab < 0 || tab >= GUI_RESULT_TABS || statement < 0 || statement >= GUI_SCRIPT_LABELS)
    return;
  gui_copy_text(c->script_labels[tab][statement], sizeof(c->script_labels[tab][statement]),
                label ? label : "");
}

int gui_script_selected(void) {
  gui_conn* c = Target();
  return c ? c->tabs[c->active_tab].extra.script_selected : 0;
}

void gui_write_confirm_modal(hob_ctx* ctx) {
  gui_conn* c = Target();
  if (!c || !c->write.review_open) {
    // Keeps the modal flag in step with review_open when there is nothing to review.
    if (c) c->modal[GUI_MODAL_WRITE_CONFIRM] = 0;
    return;
  }
  gui_write_block* w = &c->write;
  hob_modal_opts o{};
  o.width = 720;
  o.description = c->database;
  uint8_t open = 1;
  if (!hob_modal(ctx, "Confirm database write", &open, &o)) {
    // Dismissing the dialog counts as Cancel. If it was not drawn but open is still set, the
    // review goes on waiting.
    if (!open) CloseReview(c);
    return;
  }
  Text(ctx, w->message, 16, HOB_TOKEN(5));
  if (w->kind == GUI_REVIEW_STATEMENT)
    hob_tooltip(ctx,
                "Rows matching now, counted read-only. Concurrent changes, triggers and "
                "cascades can change the result.");
  if (w->warning[0]) Text(ctx, w->warning, 13, HOB_TOKEN(HOB_COL_DANGER));
  const char* note = KindNote(c);
  if (note[0]) Text(ctx, note, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  if (c->dialect == 2 && w->kind != GUI_REVIEW_RESTORE)
    Text(ctx, "Nontransactional tables (such as MyISAM) cannot be rolled back.", 12,
         HOB_TOKEN(HOB_COL_WARNING));
  ShownNotice(ctx, c);
  // A viewport lower than 700 gives the SQL 65 instead of 140, which leaves more room for the
  // phrase field and the buttons; the rest of the text is reached by scrolling.
  ReviewSql(ctx, c->review_sql, hob_viewport_size(ctx).y < 700 ? 65.0f : 140.0f);
  if (w->phrase_required) {
    // A long phrase is cut in this label, while the placeholder and the comparison use it whole.
    char label[64];
    snprintf(label, sizeof(label), "Type %s to continue", w->phrase);
    hob_text_field_opts f{};
    f.label = label;
    f.placeholder = w->phrase;
    (void)hob_text_field(ctx, "write-all-rows", w->typed, sizeof(w->typed), &f);
  }
  hob_modal_footer(ctx);
  // Drawing goes on after a cancel, because the footer and the modal still have to be ended.
  if (hob_button(ctx, "Cancel write", nullptr)) CloseReview(c);
  hob_button_opts a{};
  a.variant = HOB_BUTTON_DANGER;
  a.disabled = w->phrase_required && strcmp(w->phrase, w->typed) != 0;
  bool approve = hob_button(ctx, ApproveLabel(c), &a) != 0;
  hob_modal_footer_end(ctx);
  hob_modal_end(ctx);
  // Done after the modal has ended, so the tab switch and the posted action do not fall between
  // its begin and its end.
  if (approve) Approve(ctx, c);
  if (!open) CloseReview(c);
}

void gui_write_prod_confirm(hob_ctx* ctx) {
  gui_conn* c = Target();
  if (!c || !c->write.prod_open) return;
  gui_write_block* w = &c->write;
  char title[320], hint[300];
  snprintf(title, sizeof(title), "Allow writes on %s?", w->name);
  snprintf(hint, sizeof(hint), "Type %s", w->name);
  hob_modal_opts o{};
  o.width = 480;
  o.description = "Production. Turns off when you reconnect.";
  // prod_open is handed over directly, so dismissing the dialog clears it without further code
  // here.
  if (!hob_modal(ctx, title, &w->prod_open, &o)) return;
  hob_text_field_opts f{};
  f.placeholder = hint;
  (void)hob_text_field(ctx, "write-prod-name", w->prod_text, sizeof(w->prod_text), &f);
  if (w->prod_focus) {
    // Has to follow the field directly: a widget drawn in between would become the last id and
    // take the focus.
    hob_set_focus(ctx, hob_last_id(ctx));
    w->prod_focus = 0;
  }
  hob_modal_footer(ctx);
  if (hob_button(ctx, "Cancel##write-prod", nullptr)) w->prod_open = 0;
  hob_button_opts a{};
  a.variant = HOB_BUTTON_DANGER;
  // The name must match exactly, case included, before the button can be pressed.
  a.disabled = strcmp(w->prod_text, w->name) != 0;
  bool allow = hob_button(ctx, "Allow writes", &a) != 0;
  hob_modal_footer_end(ctx);
  hob_modal_end(ctx);
  if (allow) {
    w->prod_open = 0;
    // Writing does not change here: the switch is posted as a request, and c->writing follows when
    // gui_write_state is called.
    gui_post_action(GUI_ACTION_TOGGLE_WRITE_MODE);
  }
}
