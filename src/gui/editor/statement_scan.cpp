// The statement scanner: statement boundaries of a draft per dialect, kept between edits so that
// an edit rescans only from the boundary before it and reuses the shifted boundaries after it.
//
// The lexical rules follow the core's statement lexer, so that the band the editor shows is the
// statement a run picks: block comments nest on PostgreSQL and SQL Server, backticks quote
// nothing on SQL Server and a SQL Server "--" comment also ends at a carriage return.
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"

namespace {

enum { kOther = 0, kPostgres = 1, kMySQL = 2, kSQLServer = 3 };

uint64_t g_scanned = 0;

bool Blank(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool LineBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool Letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }

struct Scanner {
  gui_scan_state* s;
  const unsigned char* t;
  int n;
  int dialect;
  // The old list, for joining it inside the unchanged tail.
  const gui_statement_boundary* old;
  int old_count;
  int k;
  int delta;
  int tail;
  int joined = -1;  // the old boundary the scan joined (the last one it pushed); -1 none
  int p = 0;
  uint8_t content = 0;
  bool line_start = false;  // only spaces, tabs and CRs since the last line feed (or the start)

  bool At(int i, char c) const { return i < n && t[i] == static_cast<unsigned char>(c); }

  void StopOpen() {
    s->tail_content = content;
    s->open_construct = 1;
  }

  // Skips a "--" or "#" comment up to its line end, which the loop then reads as a blank.
  void LineComment() {
    while (p < n && t[p] != '\n' && !(dialect == kSQLServer && t[p] == '\r')) ++p;
  }

  // A block comment after "/*"; false when the text ends inside it.
  bool BlockComment() {
    bool nests = dialect == kPostgres || dialect == kSQLServer;
    int depth = 1;
    p += 2;
    while (p < n) {
      if (t[p] == '*' && At(p + 1, '/')) {
        p += 2;
        if (--depth == 0) return true;
      } else if (nests && t[p] == '/' && At(p + 1, '*')) {
        p += 2;
        ++depth;
      } else {
        ++p;
      }
    }
    return false;
  }

  // A quoted run opened at p; false when it does not end.
  bool Quoted(unsigned char close, bool backslash, bool doubled) {
    ++p;
    while (p < n) {
      unsigned char c = t[p];
      if (backslash && c == '\\') {
        p += 2;
        continue;
      }
      if (c == close) {
        if (doubled && At(p + 1, static_cast<char>(close))) {
          p += 2;
          continue;
        }
        ++p;
        return true;
      }
      ++p;
    }
    p = n;
    return false;
  }

  // Returns 1 when a dollar-quoted body was skipped, 0 when "$" opens none, -1 when the body
  // does not end.
  int Dollar() {
    int q = p + 1;
    while (q < n && (Letter(t[q]) || t[q] == '_' || (q > p + 1 && Digit(t[q])))) ++q;
    if (q >= n || t[q] != '$') return 0;
    size_t tag = static_cast<size_t>(q - p + 1);
    const void* found = memmem(t + q + 1, static_cast<size_t>(n - q - 1), t + p, tag);
    if (!found) return -1;
    p = static_cast<int>(static_cast<const unsigned char*>(found) - t) + static_cast<int>(tag);
    return 1;
  }

  // A GO line of SQL Server at p: pushes its boundary and moves past it.
  bool GoLine() {
    if (dialect != kSQLServer || p + 1 >= n) return false;
    if ((t[p] | 0x20) != 'g' || (t[p + 1] | 0x20) != 'o') return false;
    if (p + 2 < n && gui_ident_char(t[p + 2])) return false;
    int q = p + 2;
    while (q < n && LineBlank(t[q])) ++q;
    bool comment = q + 1 < n && t[q] == '-' && t[q + 1] == '-';
    if (q < n && t[q] != '\n' && !comment) return false;
    (void)gui_scan_push(s, p + 1, 1);
    content = 0;
    p = comment ? p + 2 : q;
    return true;
  }

  // After a ";" inside the unchanged tail: true when it lands on an old boundary shifted by the
  // edit, whose followers then stay, shifted.
  bool Join() {
    if (p < n - tail) return false;
    while (k < old_count && old[k].position + delta < p) ++k;
    if (k >= old_count || old[k].position + delta != p) return false;
    joined = k;
    return true;
  }

  void Run();
};

void Scanner::Run() {
  while (p < n) {
    unsigned char c = t[p];
    if (Blank(c)) {
      if (c == '\n') line_start = true;
      if (c == '\f') line_start = false;
      ++p;
      continue;
    }
    if (c == '-' && At(p + 1, '-') &&
        (dialect != kMySQL || p + 2 >= n || t[p + 2] <= 0x20 || t[p + 2] == 0x7F)) {
      LineComment();
      continue;
    }
    if (c == '#' && dialect == kMySQL) {
      LineComment();
      continue;
    }
    if (c == '/' && At(p + 1, '*')) {
      if (At(p + 2, '!') || (At(p + 2, 'M') && At(p + 3, '!'))) return StopOpen();
      line_start = false;
      if (!BlockComment()) return StopOpen();
      continue;
    }
    bool word_at_line_start = line_start;
    line_start = false;
    if (c == ';') {
      (void)gui_scan_push(s, p, content);
      if (Join()) return;
      content = 0;
      ++p;
      continue;
    }
    if (c == '$' && dialect == kPostgres) {
      int r = Dollar();
      if (r < 0) {
        content = 1;
        return StopOpen();
      }
      if (r > 0) {
        content = 1;
        continue;
      }
    }
    bool quoted = true, closed = false;
    if (c == '\'') {
      // An escape string: a lone word E (or e) right before the quote.
      bool e = p > 0 && (t[p - 1] | 0x20) == 'e' && (p < 2 || !gui_ident_byte(t[p - 2]));
      closed = Quoted('\'', dialect == kMySQL || (dialect == kPostgres && e), true);
    } else if (c == '"') {
      closed = Quoted('"', dialect == kMySQL, true);
    } else if (c == '`' && dialect != kSQLServer) {
      closed = Quoted('`', false, true);
    } else if (c == '[' && (dialect == kSQLServer || dialect == kOther)) {
      closed = Quoted(']', false, dialect == kSQLServer);
    } else {
      quoted = false;
    }
    if (quoted) {
      content = 1;
      if (!closed) return StopOpen();
      continue;
    }
    if (gui_ident_start(c)) {
      if (word_at_line_start && GoLine()) continue;
      while (p < n && gui_ident_char(t[p])) ++p;
      content = 1;
      continue;
    }
    ++p;
    content = 1;
  }
  s->tail_content = content;
  s->open_construct = 0;
}

// Whether only spaces, tabs and CRs stand between the position and the line feed before it.
bool LineStartAt(const unsigned char* t, int p) {
  for (int q = p - 1; q >= 0 && t[q] != '\n'; --q)
    if (!LineBlank(t[q])) return false;
  return true;
}

}  // namespace

int gui_ident_start(int c) { return Letter(static_cast<unsigned char>(c)) || c == '_'; }
int gui_ident_char(int c) {
  return gui_ident_start(c) || Digit(static_cast<unsigned char>(c)) || c == '$';
}
int gui_ident_byte(int c) { return gui_ident_char(c) || (c & 0xFF) >= 0x80; }

int gui_starts_with_ci(const char* text, const char* word) {
  if (!text || !word) return 0;
  for (; *word; ++text, ++word) {
    unsigned char a = static_cast<unsigned char>(*text), b = static_cast<unsigned char>(*word);
    if (!a) return 0;
    if (Letter(a)) a |= 0x20;
    if (Letter(b)) b |= 0x20;
    if (a != b) return 0;
  }
  return 1;
}

gui_statement_boundary* gui_scan_push(gui_scan_state* s, int position, uint8_t content) {
  if (s->count == s->capacity) {
    int cap = s->capacity ? s->capacity * 2 : 256;
    void* p = realloc(s->boundaries, sizeof(gui_statement_boundary) * static_cast<size_t>(cap));
    if (!p) abort();
    s->boundaries = static_cast<gui_statement_boundary*>(p);
    s->capacity = cap;
  }
  gui_statement_boundary* b = &s->boundaries[s->count++];
  b->position = position;
  b->content = content;
  s->content_total += content;
  return b;
}

int gui_scan_lower_bound(const gui_statement_boundary* b, int count, int position) {
  int lo = 0, hi = count;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (b[mid].position < position)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void gui_scan_free(gui_scan_state* s) {
  free(s->boundaries);
  memset(s, 0, sizeof(*s));
}

uint64_t gui_scan_bytes_scanned(void) { return g_scanned; }

void gui_scan_update(gui_scan_state* s, int serial, int dialect, const char* text, int length,
                     int keep_head, int keep_tail) {
  if (!s) return;
  if (!text || length < 0) length = 0;
  bool same = s->serial == serial && s->dialect == dialect;
  int old_length = s->length, head = 0, tail = 0;
  if (keep_head < 0) {
    if (same && length == old_length) return;
  } else if (same && keep_head + keep_tail <= length) {
    head = keep_head;
    tail = keep_tail;
    if (old_length < keep_head + keep_tail) head = tail = 0;
  }
  int k = gui_scan_lower_bound(s->boundaries, s->count, head);
  // A GO line's boundary also rests on the rest of its line: an edit there may undo it.
  const char* t = text ? text : "";
  if (k > 0 && t[s->boundaries[k - 1].position] != ';' &&
      !memchr(t + s->boundaries[k - 1].position, '\n',
              static_cast<size_t>(head - s->boundaries[k - 1].position)))
    --k;
  // The boundaries before k stay; those from the edit on are scanned into a list of their own
  // until the scan joins an old boundary, whose followers stay in place, shifted by the edit.
  gui_scan_state fresh{};
  fresh.tail_content = s->tail_content;
  fresh.open_construct = s->open_construct;
  Scanner sc{&fresh,
             reinterpret_cast<const unsigned char*>(t),
             length,
             dialect,
             s->boundaries,
             s->count,
             k,
             length - old_length,
             tail};
  sc.p = k > 0 ? s->boundaries[k - 1].position + 1 : 0;
  sc.line_start = LineStartAt(sc.t, sc.p);
  int from = sc.p;
  sc.Run();
  if (sc.p > from) g_scanned += static_cast<uint64_t>(sc.p - from);
  int kept = sc.joined >= 0 ? s->count - sc.joined - 1 : 0;  // old followers of the join
  int total = k + fresh.count + kept;
  int dropped = 0;
  for (int i = k; i < s->count - kept; ++i) dropped += s->boundaries[i].content;
  if (total > s->capacity) {
    int cap = s->capacity ? s->capacity : 256;
    while (cap < total) cap *= 2;
    void* grown = realloc(s->boundaries, sizeof(gui_statement_boundary) * static_cast<size_t>(cap));
    if (!grown) abort();
    s->boundaries = static_cast<gui_statement_boundary*>(grown);
    s->capacity = cap;
  }
  gui_statement_boundary* b = s->boundaries;
  if (kept > 0)
    memmove(b + k + fresh.count, b + s->count - kept, sizeof(*b) * static_cast<size_t>(kept));
  if (fresh.count > 0)
    memcpy(b + k, fresh.boundaries, sizeof(*b) * static_cast<size_t>(fresh.count));
  for (int i = k + fresh.count, delta = length - old_length; i < total; ++i) b[i].position += delta;
  s->content_total += fresh.content_total - dropped;
  s->count = total;
  s->serial = serial;
  s->length = length;
  s->dialect = dialect;
  s->tail_content = fresh.tail_content;
  s->open_construct = fresh.open_construct;
  free(fresh.boundaries);
}

void gui_scan_statement_at(const gui_scan_state* s, const char* text, int caret, int* start,
                           int* end) {
  if (!s || !start || !end) return;
  const gui_statement_boundary* b = s->boundaries;
  int i = gui_scan_lower_bound(b, s->count, caret);
  while (i < s->count && !b[i].content) ++i;
  int stop = 0;
  if (i < s->count) {
    stop = b[i].position + 1;
  } else if (s->open_construct) {
    return;
  } else if (s->tail_content) {
    stop = s->length;
    i = s->count;
  } else {
    i = s->count - 1;
    while (i >= 0 && !b[i].content) --i;
    if (i < 0) return;
    stop = b[i].position + 1;
  }
  if (s->content_total + s->tail_content < 2) return;
  int from = i > 0 ? b[i - 1].position + 1 : 0;
  const auto* t = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (from < stop && Blank(t[from])) ++from;
  while (stop > from && Blank(t[stop - 1])) --stop;
  if (from < stop) {
    *start = from;
    *end = stop;
  }
}

void gui_sql_statement_scan(gui_scan_state* s, const char* text, int length, int caret, int anchor,
                            int keep_head, int keep_tail, int* start, int* end) {
  gui_conn* c = g_gui.target;
  int serial = c ? c->drafts.serial[c->current_draft] : 0;
  int dialect = c ? c->dialect : 0;
  gui_scan_update(s, serial, dialect, text, length, keep_head, keep_tail);
  if (caret == anchor) gui_scan_statement_at(s, text, caret, start, end);
}
