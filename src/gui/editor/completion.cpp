// The scratchpad's completion popup and formatting request: the copy of the draft a request was
// made for, the driver's answers, the filtered and ordered list, its keys and acceptance, the
// automatic trigger while typing, and the recently accepted labels.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_completion.h"
#include "gui/gui_driver.h"
#include "hob/editor/hob_editor.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Runs one completion or formatting request at a time for each connection. Request copies the
// draft and posts the action, the gui_sql_ functions deliver the answer, and Filter orders the
// suggestions while the user types on. Each frame calls gui_completion_before_editor first, which
// handles keys and applies results, then the editor, then gui_completion_after_editor, which
// follows the edit, starts requests and draws the popup. A popup lives while the text around the
// word still equals the copied source; what lies outside that closes it.
constexpr const char* kPopup = "sql-completion";
// Drafts longer than this many bytes get a window around the caret in Request; shorter ones are
// offered whole.
constexpr int kWindowAbove = 65536;

// Newest first and shared by all connections; an empty string marks a free slot.
char g_recent[GUI_COMPLETION_RECENT][GUI_COMPLETION_LABEL];

// Null when there is no target connection, which each caller has to check.
gui_completion_state* State() { return g_gui.target ? &g_gui.target->completion : nullptr; }

int Lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Whether text begins with prefix, ASCII case ignored.
bool BeginsCi(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (!*text ||
        Lower(static_cast<unsigned char>(*text)) != Lower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int Dots(const char* text, int from, int to) {
  int n = 0;
  for (int i = from; i < to; ++i) n += text[i] == '.';
  return n;
}

// One-based, with 0 for not found. Group uses the rank directly as a group number, so ranks must
// stay at 16 or below: 17 and 18 have other meanings, and the used table in Filter has 19 entries.
int RecentRank(const char* label) {
  for (int i = 0; i < GUI_COMPLETION_RECENT; ++i)
    if (g_recent[i][0] && strcmp(g_recent[i], label) == 0) return i + 1;
  return 0;
}

// Group of a label for the typed prefix: 0 exact word, 1..16 recent, 17 prefix, 18 fuzzy, -1 out.
int Group(const char* label, const char* prefix) {
  size_t n = strlen(prefix);
  if (BeginsCi(label, prefix)) {
    char after = label[n];
    // For the prefix "count", the label "COUNT(*)" is an exact word and lands in group 0, while
    // "counter" is 17 unless recently accepted. An empty prefix begins every label, so the length
    // test keeps it from making exact words.
    if (n > 0 && (after == 0 || after == ' ' || after == '(')) return 0;
    if (int rank = RecentRank(label)) return rank;
    return 17;
  }
  // Recent acceptance does not lift a label that matches merely fuzzily.
  return hob_fuzzy_find(label, prefix) >= 0 ? 18 : -1;
}

// Rebuilds the filtered index list for what is typed up to the caret. Before an answer has arrived
// the prefix starts at the word; afterwards it starts at the range the answer named.
void Filter(gui_completion_state* s, const char* text, int caret) {
  int from = s->received ? (s->replace_start < caret ? s->replace_start : caret) : s->word_start;
  char prefix[GUI_COMPLETION_PREFIX];
  gui_completion_prefix(text, from, caret, prefix);
  // An unchanged prefix returns early and so keeps the user's selection; filter_forced overrides
  // this when the suggestions themselves have changed.
  if (!s->filter_forced && strcmp(prefix, s->filter_text) == 0) return;
  s->filter_forced = 0;
  memcpy(s->filter_text, prefix, sizeof(prefix));
  s->selected = 0;
  s->filtered_count = 0;
  // The suggestions were made for listed_prefix, so they can be narrowed but not widened. With
  // "cu" listed, typing "cus" filters on, while deleting back to "c" closes the popup.
  if (s->received && !BeginsCi(prefix, s->listed_prefix)) {
    s->open = 0;
    return;
  }
  int8_t groups[GUI_COMPLETIONS_MAX];
  int used[19] = {};
  for (int i = 0; i < s->count; ++i) {
    groups[i] = static_cast<int8_t>(Group(s->suggestions[i].label, prefix));
    if (groups[i] >= 0) used[groups[i]] = 1;
  }
  // One pass for each group keeps the suggestions of a group in the order they arrived.
  for (int g = 0; g <= 18; ++g) {
    if (!used[g]) continue;
    for (int i = 0; i < s->count; ++i)
      if (groups[i] == g) s->filtered[s->filtered_count++] = i;
  }
}

// Whether an open popup still fits the text and caret it was made for.
bool StillValid(const gui_completion_state* s, uint32_t editor_id, const char* text, int length,
                int caret, int anchor) {
  if (editor_id != s->editor_id || caret != anchor || !s->source) return false;
  // The end of the word in the current text, found from the unchanged tail. In "select cu from t"
  // the word is 7 to 9 and the tail 7 bytes; after typing "s" the length is 17, so the word now
  // ends at 10.
  int end = length - s->tail;
  if (caret < s->word_start || caret > end || end < s->word_start) return false;
  if (s->word_start > s->source_length) return false;
  const char* word = s->source + s->word_start;
  size_t after = static_cast<size_t>(s->source_length - s->word_end);
  // The text before and after the word must still be the copied source; the checks above keep both
  // comparisons inside the buffers.
  if (memcmp(text, s->source, static_cast<size_t>(s->word_start)) != 0) return false;
  if (memcmp(text + end, word + (s->word_end - s->word_start), after) != 0) return false;
  for (int i = s->word_start; i < end; ++i)
    if (!gui_completion_word_char(static_cast<unsigned char>(text[i]))) return false;
  // A new dot changes what is being completed: going from "sales" to "sales." raises the count
  // from 0 to 1 and ends this popup.
  return Dots(text, s->word_start, end) <= Dots(word, 0, s->word_end - s->word_start);
}

bool SameAsSource(const gui_completion_state* s, const char* text, int length) {
  return s->source && length == s->source_length &&
         memcmp(text, s->source, static_cast<size_t>(length)) == 0;
}

// Leaves the copied source and the suggestions in place, so the accessors still work after a
// close. The popup key is 0 until gui_completion_before_editor has run once.
void Close(hob_ctx* ctx, gui_completion_state* s) {
  s->open = 0;
  s->automatic = 0;
  if (s->popup_key) hob_popup_set_open(ctx, s->popup_key, 0);
  s->shown = 0;
}

// Replaces start to end of the draft with the selected suggestion. The caller must make sure that
// the filtered list is not empty and the range lies within the draft.
void Accept(hob_ctx* ctx, gui_conn* c, gui_completion_state* s, const char* editor,
            gui_draft_record* d, int start, int end) {
  const gui_suggestion& e = s->suggestions[s->filtered[s->selected]];
  int length = gui_draft_active_length(c, d);
  size_t grown = static_cast<size_t>(length - (end - start)) + strlen(e.insert);
  // The reservation must come first: the buffer and its capacity are read for the replacement
  // after it, when both may have changed.
  bool ok = gui_draft_reserve_active(grown) &&
            hob_editor_replace(ctx, editor, d->query, static_cast<int32_t>(d->capacity), start, end,
                               e.insert);
  if (ok) {
    gui_draft_edited(c);
    gui_completion_accepted(e.label);
  } else {
    gui_draft_toast(c, "Completion exceeds editor capacity; draft unchanged");
  }
  bool clicked = s->clicked;
  Close(ctx, s);
  s->clicked = 0;
  // Marks this word as done for Triggers: with a length of 4 its retry rule no longer applies, so
  // typing on in the same word does not reopen the popup.
  s->last_auto_length = 4;
  s->last_auto_position = s->auto_anchor + 1;
  if (clicked && ok) {
    // After a click the caret is set behind the inserted text: a start of 7 and a 9-byte insert
    // give 16.
    int caret = start + static_cast<int>(strlen(e.insert));
    hob_editor_set_selection(ctx, editor, caret, caret);
  }
}

// Needs at least one filtered suggestion, since it divides by the count and reads the selected
// entry.
void Keys(hob_ctx* ctx, gui_conn* c, gui_completion_state* s, const char* editor) {
  gui_draft_record* d = gui_draft_active(c);
  if (!d || !d->query) return;
  int n = s->filtered_count;
  int downs = hob_key_consume_count(ctx, HOB_KEY_DOWN, 0);
  int ups = hob_key_consume_count(ctx, HOB_KEY_UP, 0);
  if (downs != ups) {
    // The remainder can be negative in C++, hence the second step: from entry 0 of 5, one Up gives
    // -1, then 4.
    s->selected = ((s->selected + downs - ups) % n + n) % n;
    s->moved = 1;
  }
  const char* insert = s->suggestions[s->filtered[s->selected]].insert;
  int length = gui_draft_active_length(c, d);
  int caret = Clamp(c->drafts.editor.caret, 0, length);
  int start = Clamp(s->replace_start, 0, length);
  // The answered range refers to the copied source, so its end moves by what was typed since: a
  // range of 7 to 9 in 16 bytes ends at 10 once the draft has 17. The lines below keep it out of
  // the tail, at or behind the caret and inside the draft.
  int end = s->replace_end + (length - s->source_length);
  if (end > length - s->tail) end = length - s->tail;
  if (end < caret) end = caret;
  end = Clamp(end, 0, length);
  if (start > end) start = end;
  // Popup records the click at the end of a frame; it is carried out here in the next one, before
  // the editor runs.
  if (s->clicked) {
    Accept(ctx, c, s, editor, d, start, end);
    return;
  }
  // Only a key that came before anything else of the frame: one typed after text waits for the
  // next frame (the editor leaves it), when the list has followed that text.
  bool tab = hob_key_pressed_first(ctx, HOB_KEY_TAB, 0) != 0;
  bool enter = hob_key_pressed_first(ctx, HOB_KEY_ENTER, 0) != 0;
  if (!tab && !enter) return;
  size_t len = strlen(insert);
  if (static_cast<size_t>(end - start) == len && memcmp(d->query + start, insert, len) == 0) {
    Close(ctx, s);  // already there: the key is the editor's
    return;
  }
  // Enter accepts from an automatic list after the user has moved in it; until then Tab is the
  // accepting key.
  if (s->automatic && !s->moved && enter && !tab) {
    Close(ctx, s);  // a line feed, not an acceptance
    return;
  }
  (void)hob_key_consume(ctx, tab ? HOB_KEY_TAB : HOB_KEY_ENTER, 0);
  Accept(ctx, c, s, editor, d, start, end);
}

// Waits until the answer has arrived and was not refused. The caller has already checked that
// text, caret and anchor are those of the request, so the whole draft can be replaced.
void ApplyFormat(hob_ctx* ctx, gui_conn* c, gui_completion_state* s, const char* editor) {
  if (!(s->open && s->received && s->format_ok)) return;
  gui_draft_record* d = gui_draft_active(c);
  const char* text = s->formatted ? s->formatted : "";
  // A draft that is already formatted is not written, and so not marked as edited.
  if (d && d->query && strcmp(d->query, text) != 0) {
    int length = gui_draft_active_length(c, d);
    if (gui_draft_reserve_active(strlen(text)) &&
        hob_editor_replace(ctx, editor, d->query, static_cast<int32_t>(d->capacity), 0, length,
                           text)) {
      hob_editor_set_selection(ctx, editor, s->formatted_anchor, s->formatted_caret);
      gui_draft_edited(c);
    } else {
      gui_draft_toast(c, "Format refused: draft unchanged");
    }
  }
  Close(ctx, s);
  s->format_ok = 0;
}

// Start of the identifier run that ends at pos.
int IdentStart(const char* text, int pos) {
  while (pos > 0 && gui_ident_byte(static_cast<unsigned char>(text[pos - 1]))) --pos;
  return pos;
}

// The word must be given in lower case, because just the text is lowered. The whole identifier has
// to match: "xfrom" does not end in the word "from".
bool WordBefore(const char* text, int end, const char* word) {
  int start = IdentStart(text, end);
  int n = static_cast<int>(strlen(word));
  if (end - start != n) return false;
  for (int i = 0; i < n; ++i)
    if (Lower(static_cast<unsigned char>(text[start + i])) != word[i]) return false;
  return true;
}

// Whether typing that ended at caret opens an automatic popup; ws gets the word's start.
bool Triggers(const gui_completion_state* s, const char* text, int caret, int typed, int* ws_out) {
  int ws = IdentStart(text, caret);
  *ws_out = ws;
  bool go = false;
  if (ws > 0 && text[ws - 1] == '.') {
    int dot = ws - 1;
    if (dot == 0) return false;
    // A dot counts after an identifier or a closing quote character, so that there is something to
    // qualify.
    unsigned char b = static_cast<unsigned char>(text[dot - 1]);
    if (!gui_ident_byte(b) && b != '"' && b != ']' && b != '`') return false;
    if (gui_ident_byte(b)) {
      int is = IdentStart(text, dot);
      // Digits before the dot mean a number such as "1.5", not a qualified name.
      if (text[is] >= '0' && text[is] <= '9') return false;
    }
    go = true;
  } else {
    int word = caret - ws;
    unsigned char before = ws > 0 ? static_cast<unsigned char>(text[ws - 1]) : 0;
    // The test for zero is needed because strchr also finds the terminator of its string.
    bool quoted = before && strchr("\"'`[:@$", before);
    // Two characters of a word are enough, unless more was inserted than the word holds, as when
    // several words are pasted. Words starting with a digit, or right behind a quote or one of the
    // other listed characters, do not count.
    if (word >= 2 && typed <= word && !(text[ws] >= '0' && text[ws] <= '9') && !quoted) {
      go = true;
    } else {
      int p = ws;
      while (p > 0 && strchr(" \t\r\n", text[p - 1])) --p;
      // At least one blank must separate the keyword from the caret or the word, so "from "
      // triggers before a name is begun.
      if (p < ws && p > 0) {
        static const char* const kWords[] = {"from", "join", "update", "into", "table", "on"};
        for (const char* w : kWords) go = go || WordBefore(text, p, w);
      }
    }
  }
  if (!go) return false;
  // The position is stored plus one, so 0 means none. If "cu" at 7 found nothing, 8 and length 2
  // are kept: "cus" is refused, while "cust" may ask once more.
  return ws + 1 != s->last_auto_position || (s->last_auto_length < 4 && caret - ws > 3);
}

// Takes the editor state from before the edit and asks for a completion when the edit was plain
// typing at the caret.
void AutoTrigger(gui_conn* c, gui_completion_state* s, const gui_editor_output* before) {
  if (s->open || c->editor_request || c->action || c->busy || !c->database[0]) return;
  const gui_editor_output& now = c->drafts.editor;
  if (now.caret != now.anchor) return;
  gui_draft_record* d = gui_draft_active(c);
  if (!d || !d->query) return;
  int sel_start = before->caret < before->anchor ? before->caret : before->anchor;
  int sel = abs(before->caret - before->anchor);
  // Replaced text is discounted: a draft of 16 with 3 selected that is now 14 long had 1 byte
  // typed. Deletions give less than 1 and are ignored, and the caret must stand right behind the
  // new text.
  int typed = now.length - (before->length - sel);
  if (typed < 1 || now.caret != sel_start + typed) return;
  int ws = 0;
  if (!Triggers(s, d->query, now.caret, typed, &ws)) return;
  // Stored as a request, which gui_completion_after_editor picks up in the same call unless a
  // modal is open.
  c->editor_request = GUI_ACTION_COMPLETE_SQL;
  s->auto_pending = 1;
  s->auto_anchor = ws;
}

// Starts a request by discarding the previous answer and recording the draft, caret and word that
// the answer will be checked against.
void Request(hob_ctx* ctx, gui_conn* c, gui_completion_state* s, const char* editor) {
  gui_draft_record* d = gui_draft_active(c);
  if (!d || !d->query) return;
  int kind = c->editor_request;
  s->automatic = s->auto_pending;
  // Consumed here, so that a later request made by hand is not taken for an automatic one.
  s->auto_pending = 0;
  s->count = 0;
  gui_arena_reset(&s->arena);
  s->selected = 0;
  s->filtered_count = 0;
  s->editor_id = hob_id(ctx, editor);
  s->filter_text[0] = 0;
  s->filter_forced = 1;
  s->note[0] = 0;
  s->listed_prefix[0] = 0;
  free(s->source);
  int length = gui_draft_active_length(c, d);
  s->source_length = length;
  s->caret = Clamp(c->drafts.editor.caret, 0, length);
  s->anchor = Clamp(c->drafts.editor.anchor, 0, length);
  s->window_start = 0;
  s->window_end = length;
  const gui_scan_state* scan = &c->drafts.scan[c->current_draft];
  // The scan is used when its serial and length match the draft; a stale one would cut the window
  // at wrong places, so the whole draft is offered instead.
  if (length > kWindowAbove && scan->serial == c->drafts.serial[c->current_draft] &&
      scan->length == length) {
    int at = gui_scan_lower_bound(scan->boundaries, scan->count, s->caret);
    // With boundaries at 10 and 40 and the caret at 25, the window is 11 to 41: it starts behind
    // the previous boundary and includes the next.
    s->window_start = at > 0 ? scan->boundaries[at - 1].position + 1 : 0;
    s->window_end = at < scan->count ? scan->boundaries[at].position + 1 : length;
  }
  const char* text = d->query;
  // The word reaches both ways from the caret and takes in dots and quoting characters, so a
  // qualified name counts as one word.
  int ws = s->caret, we = s->caret;
  while (ws > 0 && gui_completion_word_char(static_cast<unsigned char>(text[ws - 1]))) --ws;
  while (we < length && gui_completion_word_char(static_cast<unsigned char>(text[we]))) ++we;
  s->word_start = ws;
  s->word_end = we;
  s->tail = length - we;
  // The extra byte holds the terminator and keeps the size above zero for an empty draft.
  s->source = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
  if (!s->source) abort();
  memcpy(s->source, text, static_cast<size_t>(length));
  s->source[length] = 0;
  // Accept marks the word as done through auto_anchor; for automatic requests AutoTrigger has
  // already set it.
  if (!s->automatic && kind == GUI_ACTION_COMPLETE_SQL) s->auto_anchor = IdentStart(text, s->caret);
  s->moved = 0;
  s->clicked = 0;
  s->open = 1;
  s->received = 0;
  s->format_ok = 0;
  s->kind = kind;
  c->action = kind;  // the pending action, stored directly
  c->editor_request = 0;
  // A request made by hand shows its popup at once; an automatic one stays hidden until there are
  // matches.
  if (!s->automatic) {
    hob_editor_set_selection(ctx, editor, s->anchor, s->caret);
    s->shown = 1;
  }
}

void Hint(hob_ctx* ctx, const char* text) {
  hob_text_str(ctx, text, HOB_FONT_REGULAR, 12, hob_theme_color(ctx, 6), 1);
}

void Popup(hob_ctx* ctx, gui_conn* c, gui_completion_state* s) {
  if (!s->open || !s->shown) return;
  hob_popup* p = hob_popup_find(ctx, s->popup_key, 1);
  if (!p) return;
  if (!p->open) hob_popup_set_open(ctx, s->popup_key, 1);
  p->positioned = 1;
  p->position[0] = c->drafts.editor.caret_x;
  p->position[1] = c->drafts.editor.caret_y + 4;
  if (!hob_popup_begin_ex(ctx, s->popup_key, 0, 0, 600, 10, 6, 0)) return;
  hob_box_desc col{};
  col.name = "sql-completion-list";
  col.width.mode = HOB_SIZE_GROW;
  col.gap = 6;
  (void)hob_column_begin(ctx, &col);
  int n = s->filtered_count;
  bool listed = s->kind == GUI_ACTION_COMPLETE_SQL && s->received && n > 0;
  if (listed)
    Hint(ctx, s->automatic && !s->moved ? "Tab accepts / Up/Down selects / Esc dismisses"
                                        : "Up/Down selects / Tab or Enter accepts / Esc dismisses");
  else if (!s->received)
    Hint(ctx, "Preparing editor action...");
  else if (s->count > 0)
    Hint(ctx, "No matches for what you typed / Esc dismisses");
  else
    Hint(ctx, "SQL editor / draft unchanged / Esc dismisses");
  if (s->note[0]) Hint(ctx, s->note);
  if (listed) {
    // Rounds down to the start of the page that holds the selection, so the list moves by whole
    // pages.
    int first = s->selected / GUI_COMPLETION_PAGE * GUI_COMPLETION_PAGE;
    (void)hob_highlight_push(ctx, s->filter_text);
    for (int i = first; i < n && i < first + GUI_COMPLETION_PAGE; ++i) {
      const gui_suggestion& e = s->suggestions[s->filtered[i]];
      hob_group_item_opts o{};
      o.hint = e.detail[0] ? e.detail : nullptr;
      o.checked = i == s->selected;
      hob_push_id_int(ctx, i);
      if (hob_group_item(ctx, e.label, &o)) {
        s->selected = i;
        // Just noted here, because the editor has already run in this frame; Keys accepts it in
        // the next.
        s->clicked = 1;
      }
      hob_pop_id(ctx);
    }
    (void)hob_highlight_pop(ctx);
    char count[64];
    snprintf(count, sizeof(count), "%d / %d matches", s->selected + 1, n);
    Hint(ctx, count);
  }
  hob_close(ctx);
  hob_popup_end(ctx);
}

}  // namespace

int gui_completion_word_char(int c) {
  return gui_ident_byte(c) || c == '"' || c == '.' || c == '[' || c == ']' || c == '`';
}

// Writes the last part of a qualified name with its quoting characters removed: from "sales"."cu
// it gives cu. An empty range gives an empty prefix.
void gui_completion_prefix(const char* text, int from, int to, char* out) {
  int start = from;
  for (int i = from; i < to; ++i)
    if (text[i] == '.') start = i + 1;
  // A few bytes past the limit, so that the cut below sees whether a character goes on.
  char wide[GUI_COMPLETION_PREFIX + 4];
  int n = 0;
  for (int i = start; i < to && n < static_cast<int>(sizeof(wide)) - 1; ++i) {
    char b = text[i];
    if (b == '"' || b == '`' || b == '[' || b == ']') continue;
    wide[n++] = b;
  }
  wide[n] = 0;
  gui_copy_text(out, GUI_COMPLETION_PREFIX, wide);  // 255 bytes, ending on a whole character
}

void gui_completion_before_editor(hob_ctx* ctx, gui_conn* c, const char* editor) {
  gui_completion_state* s = &c->completion;
  s->popup_key = hob_id(ctx, kPopup);
  if (!s->open) return;
  gui_draft_record* d = gui_draft_active(c);
  const char* text = d && d->query ? d->query : "";
  int length = d ? gui_draft_active_length(c, d) : 0;
  const gui_editor_output& o = c->drafts.editor;
  uint32_t id = hob_id(ctx, editor);
  // A completion survives edits within its word, whereas a formatting answer covers the whole
  // draft and needs the same text, caret and anchor.
  if (s->kind == GUI_ACTION_COMPLETE_SQL) {
    if (!StillValid(s, id, text, length, o.caret, o.anchor))
      Close(ctx, s);
    else
      Filter(s, text, o.caret);
  } else if (id != s->editor_id || !SameAsSource(s, text, length) || o.caret != s->caret ||
             o.anchor != s->anchor) {
    Close(ctx, s);  // a formatting answer for another text is dropped
  }
  if (!s->open || gui_any_modal()) return;
  // A hidden automatic request leaves Escape to others.
  if (s->shown && hob_key_consume(ctx, HOB_KEY_ESCAPE, 0)) {
    Close(ctx, s);
    return;
  }
  if (s->kind == GUI_ACTION_COMPLETE_SQL && s->received && s->filtered_count > 0)
    Keys(ctx, c, s, editor);
  else if (s->kind == GUI_ACTION_FORMAT_SQL)
    ApplyFormat(ctx, c, s, editor);
}

// Must agree with the condition under which gui_completion_before_editor calls Keys, or the popup
// and the editor would disagree about who gets a key.
int gui_completion_takes_keys(const gui_conn* c) {
  const gui_completion_state* s = &c->completion;
  return s->open && s->kind == GUI_ACTION_COMPLETE_SQL && s->received && s->filtered_count > 0 &&
         !gui_any_modal();
}

void gui_completion_after_editor(hob_ctx* ctx, gui_conn* c, const char* editor,
                                 const gui_editor_output* before, bool changed) {
  gui_completion_state* s = &c->completion;
  bool disabled = gui_any_modal() != 0;
  if (changed && s->open && s->kind == GUI_ACTION_COMPLETE_SQL) {
    // The popup follows an edit in the frame it was made: closed when it no longer fits.
    gui_draft_record* d = gui_draft_active(c);
    const gui_editor_output& o = c->drafts.editor;
    if (!d || !d->query ||
        !StillValid(s, hob_id(ctx, editor), d->query, gui_draft_active_length(c, d), o.caret,
                    o.anchor))
      Close(ctx, s);
    else
      Filter(s, d->query, o.caret);
  }
  if (changed) AutoTrigger(c, s, before);
  if (c->editor_request && !disabled) Request(ctx, c, s, editor);
  // An automatic answer is filtered by what has been typed meanwhile before it is shown, so an
  // empty list does not flash up.
  if (s->open && s->automatic && s->kind == GUI_ACTION_COMPLETE_SQL && s->received) {
    gui_draft_record* d = gui_draft_active(c);
    if (d && d->query) Filter(s, d->query, c->drafts.editor.caret);
    if (s->open && s->filtered_count == 0) {
      Close(ctx, s);
      bool idle = !c->busy && !c->action && !c->editor_request;
      size_t typed = strlen(s->filter_text);
      // The list may have lacked names that fit the longer prefix. The comparison with
      // listed_prefix stops the repetition once an answer was made for exactly what is typed.
      if (typed >= 4 && strcmp(s->filter_text, s->listed_prefix) != 0 && idle && !disabled) {
        c->editor_request = GUI_ACTION_COMPLETE_SQL;
        s->auto_pending = 1;
        Request(ctx, c, s, editor);  // again, for the longer prefix
      } else {
        // Lets Triggers refuse this word until it grows from below 4 characters to 4 or more.
        s->last_auto_position = s->auto_anchor + 1;
        s->last_auto_length = static_cast<int>(typed);
      }
    } else if (s->open) {
      s->shown = 1;
    }
  }
  if (!s->open) {
    // Filter and gui_sql_formatted can clear the open flag without having the context, so the
    // popup itself is closed here.
    if (s->shown || s->automatic) Close(ctx, s);
    return;
  }
  Popup(ctx, c, s);
}

void gui_completion_filter(gui_completion_state* s, const char* text, int caret) {
  Filter(s, text, caret);
}

// Clears the pointers and the count, so gui_sql_source returns an empty string afterwards and a
// second call frees nothing twice.
void gui_completion_free(gui_conn* c) {
  gui_completion_state* s = &c->completion;
  free(s->source);
  free(s->formatted);
  s->source = s->formatted = nullptr;
  gui_arena_free(&s->arena);
  s->open = 0;
  s->count = 0;
}

void gui_completion_close(hob_ctx* ctx) {
  gui_completion_state* s = State();
  if (s && s->open) Close(ctx, s);
}

// This is the copy made by Request, not the live draft, and gui_sql_cursor, gui_sql_anchor and
// gui_sql_window give offsets into it. The pointer holds until the next request frees the copy.
const char* gui_sql_source(void) {
  gui_completion_state* s = State();
  return s && s->source ? s->source : "";
}

int gui_sql_cursor(void) {
  gui_completion_state* s = State();
  return s ? s->caret : 0;
}

int gui_sql_anchor(void) {
  gui_completion_state* s = State();
  return s ? s->anchor : 0;
}

// Without a source the start is -1 and the end 0, which no real window can give.
int gui_sql_window(int end) {
  gui_completion_state* s = State();
  if (!s || !s->source) return end ? 0 : -1;
  return end ? s->window_end : s->window_start;
}

int gui_sql_auto(void) {
  gui_completion_state* s = State();
  return s ? s->automatic : 0;
}

// Begins an answer and must come before its gui_sql_suggestion calls, since it drops the
// suggestions held so far.
void gui_sql_completions(int start, int end, const char* note) {
  gui_completion_state* s = State();
  if (!s) return;
  s->count = 0;
  gui_arena_reset(&s->arena);
  s->selected = 0;
  s->filtered_count = 0;
  // The range comes from outside: keep it within the source and before the caret.
  int caret = Clamp(s->caret, 0, s->source_length);
  // With a source of 16 and the caret at 9, a range of 12 to 4 becomes 9 to 9, an insertion at the
  // caret.
  start = Clamp(start, 0, caret);
  end = Clamp(end, start, s->source_length);
  s->replace_start = start;
  s->replace_end = end;
  gui_copy_text(s->note, sizeof(s->note), note);
  if (s->source)
    gui_completion_prefix(s->source, start, caret, s->listed_prefix);
  else
    s->listed_prefix[0] = 0;
  s->filter_forced = 1;
  s->received = 1;
}

void gui_sql_suggestion(const char* label, const char* detail, const char* insert) {
  gui_completion_state* s = State();
  // Suggestions beyond the limit are dropped silently.
  if (!s || s->count >= GUI_COMPLETIONS_MAX) return;
  gui_suggestion& e = s->suggestions[s->count++];
  e.label = gui_arena_copy(&s->arena, label);
  e.detail = gui_arena_copy(&s->arena, detail);
  e.insert = gui_arena_copy(&s->arena, insert);
  // The prefix has not changed, so without this Filter would return early and miss the new entry.
  s->filter_forced = 1;
}

void gui_sql_formatted(const char* text, int anchor, int caret, const char* note) {
  gui_completion_state* s = State();
  if (!s || !s->open || s->kind != GUI_ACTION_FORMAT_SQL) return;  // dropped or never asked
  free(s->formatted);
  s->formatted = gui_strdup(text);
  s->formatted_anchor = anchor;
  s->formatted_caret = caret;
  s->received = 1;
  // A note means that formatting was refused: the request ends with a warning and the draft stays
  // as it is. Otherwise the text is applied by the next gui_completion_before_editor.
  if (note && *note) {
    s->format_ok = 0;
    s->open = 0;
    gui_workspace_message(note, GUI_NOTICE_WARNING);
  } else {
    s->format_ok = 1;
  }
}

void gui_completion_accepted(const char* label) {
  // Labels that do not fit are skipped, not cut, because a shortened one would not match in
  // RecentRank.
  if (!label || !*label || strlen(label) >= GUI_COMPLETION_LABEL) return;
  // Starting from the last slot means that an unknown label pushes out the oldest. Accepting c in
  // a, b, c gives c, a, b without a duplicate.
  int found = GUI_COMPLETION_RECENT - 1;
  for (int i = 0; i < GUI_COMPLETION_RECENT - 1; ++i)
    if (strcmp(g_recent[i], label) == 0) {
      found = i;
      break;
    }
  for (int i = found; i > 0; --i) memcpy(g_recent[i], g_recent[i - 1], GUI_COMPLETION_LABEL);
  memcpy(g_recent[0], label, strlen(label) + 1);
}

void gui_completion_recent_reset(void) { memset(g_recent, 0, sizeof(g_recent)); }

// Index 0 is the latest label; a free slot or an index out of range gives null.
const char* gui_completion_recent(int i) {
  if (i < 0 || i >= GUI_COMPLETION_RECENT || !g_recent[i][0]) return nullptr;
  return g_recent[i];
}
