// Inline markdown: one scan into tokens, the delimiter pass for emphasis, then the walk that
// turns tokens into styled runs. The text is never copied; runs point into it.
#include <cstring>

#include "hob/markdown/md_internal.h"

namespace {

// Parses the inline markup of one block of text in three passes over a shared token array.
// hob_markdown_inline counts the special characters to size the arrays, Scanner::Run fills them in
// source order, Emphasis pairs delimiter tokens by raising their starts and ends counters, and
// Build replays the tokens with running depths to produce runs. The passes must run in that order,
// since Build reads the links that Close attached to opening brackets and the counters that
// Emphasis left. In streaming mode unfinished markup at the end is styled or hidden instead of
// shown as raw characters.
enum : uint8_t { kText = 0, kDelim = 1, kCode = 2, kBreak = 3, kOpen = 4, kLinkEnd = 5, kAuto = 6 };

// Longer delimiter runs stay literal, which also keeps the uint8_t counters in Token from
// overflowing.
constexpr int32_t kMaxRun = 64;
constexpr int32_t kLookBack = 64;
constexpr int32_t kMaxBrackets = 32;
constexpr int32_t kMaxParens = 32;
constexpr int32_t kMemoRuns = 32;

struct Token {
  const char* text;
  int32_t len;
  uint8_t kind;
  char delim;
  uint8_t can_open, can_close, pending, image;
  // initial keeps the full run length for the rule of three, while remaining shrinks as characters
  // are paired.
  int32_t remaining, initial;
  // Counts of spans that end before this token's own text and start after it; the index is the
  // same one Build uses for its depths.
  uint8_t ends[3];    // strong, emphasis, strike
  uint8_t starts[3];  // strong, emphasis, strike
  int32_t link;
};

struct Bracket {
  int32_t token;
  uint8_t active;
};

// ASCII only. Bytes of multi-byte UTF-8 characters are neither punctuation nor space, so the
// delimiter rules treat them like letters.
bool IsPunct(unsigned char c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
         (c >= 123 && c <= 126);
}
bool IsAlpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The handlers take the index of a special character and return where to go on. When nothing
// matches they leave lit alone, so the character stays part of the pending literal text; on a
// match they call Flush first and then move lit past what they consumed.
struct Scanner {
  hob_ctx* ctx;
  const char* t;
  int32_t n;
  bool streaming;
  Token* tokens;
  int32_t count = 0;
  hob_md_link* links;
  int32_t link_count = 0;
  Bracket brackets[kMaxBrackets];
  int32_t depth = 0;
  int32_t lit = 0;  // start of the literal bytes being gathered
  bool code_failed[kMemoRuns + 1] = {};
  bool stopped = false;

  Token& Add(uint8_t kind, const char* text, int32_t len) {
    // No bounds check: the capacity comes from the count in hob_markdown_inline, which allows one
    // flushed text and one token per special character.
    Token& k = tokens[count++];
    k = Token{};
    k.kind = kind;
    k.text = text;
    k.len = len;
    k.link = -1;
    return k;
  }
  void Flush(int32_t i) {
    if (i > lit) Add(kText, t + lit, i - lit);
    lit = i;
  }
  int32_t AddLink(const char* target, int32_t len) {
    hob_md_link& l = links[link_count];
    l = hob_md_link{};
    l.target = target;
    l.target_length = len;
    return link_count++;
  }
  unsigned char At(int32_t i) const {
    // Out of range reads as 0, which md_is_space counts as a space, so the neighbour tests need no
    // separate checks at the edges.
    return i >= 0 && i < n ? static_cast<unsigned char>(t[i]) : 0;
  }

  int32_t Break(int32_t i);
  int32_t Entity(int32_t i);
  int32_t Angle(int32_t i);
  int32_t Delims(int32_t i);
  int32_t Code(int32_t i);
  int32_t Close(int32_t i);
  int32_t Bare(int32_t i);
  int32_t LinkTail(int32_t i, int32_t* dest, int32_t* dest_len);
  void Run();
};

// "<br>", "<br/>", "<BR />": -1 when it is not one.
int32_t BreakTag(const char* t, int32_t n, int32_t i) {
  // The shortest form needs four bytes from i. Blanks may stand before the slash but not after it:
  // "<br />" matches, "<br/ >" does not.
  if (i + 3 >= n || (t[i + 1] | 0x20) != 'b' || (t[i + 2] | 0x20) != 'r') return -1;
  int32_t j = i + 3;
  while (j < n && t[j] == ' ') j++;
  if (j < n && t[j] == '/') j++;
  return j < n && t[j] == '>' ? j + 1 : -1;
}

int32_t Scanner::Angle(int32_t i) {
  int32_t br = BreakTag(t, n, i);
  if (br > 0) {
    Flush(i);
    Add(kBreak, t + i, br - i);
    lit = br;
    return br;
  }
  int32_t j = i + 1;
  if (!IsAlpha(At(j))) return i + 1;
  while (j < n &&
         (IsAlpha(At(j)) || IsDigit(At(j)) || At(j) == '+' || At(j) == '.' || At(j) == '-'))
    j++;
  int32_t scheme = j - (i + 1);
  // The scheme needs 2 to 32 characters and a colon, so "<b>" stays literal while "<tel:12>"
  // becomes a link with the text "tel:12".
  if (scheme < 2 || scheme > 32 || At(j) != ':') return i + 1;
  int32_t k = j + 1;
  while (k < n && t[k] != '>' && t[k] != '<' && !md_is_space(At(k))) k++;
  if (k >= n || t[k] != '>') return i + 1;
  Flush(i);
  Token& tok = Add(kAuto, t + i + 1, k - i - 1);
  tok.link = AddLink(t + i + 1, k - i - 1);
  links[tok.link].autolink = 1;
  lit = k + 1;
  return k + 1;
}

int32_t Scanner::Entity(int32_t i) {
  static const struct {
    const char* name;
    const char* value;
  } kEntities[] = {{"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
                   {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"}};
  for (const auto& e : kEntities) {
    auto len = static_cast<int32_t>(std::strlen(e.name));
    if (i + len <= n && std::memcmp(t + i, e.name, static_cast<size_t>(len)) == 0) {
      Flush(i);
      // The run points at a constant here, not into the source. The replacement is not scanned
      // again: "&amp;lt;" shows as "&lt;".
      Add(kText, e.value, static_cast<int32_t>(std::strlen(e.value)));
      lit = i + len;
      return i + len;
    }
  }
  return i + 1;
}

int32_t Scanner::Delims(int32_t i) {
  char c = t[i];
  int32_t j = i;
  while (j < n && t[j] == c) j++;
  int32_t len = j - i;
  Flush(i);
  Token& d = Add(kDelim, t + i, len);
  d.delim = c;
  d.remaining = d.initial = len;
  lit = j;
  // More characters of the same run may still arrive, so its meaning is open. A pending token is
  // skipped by Emphasis and drawn as nothing by Build.
  if (streaming && j == n) {
    d.pending = 1;
    stopped = true;
    return j;
  }
  unsigned char prev = i > 0 ? At(i - 1) : ' ', next = j < n ? At(j) : ' ';
  // A run can open when it leans on the text after it and close when it leans on the text before
  // it. In "2 * 3" there are spaces on both sides, so it does neither and stays literal.
  bool left = !md_is_space(next) && (!IsPunct(next) || md_is_space(prev) || IsPunct(prev));
  bool right = !md_is_space(prev) && (!IsPunct(prev) || md_is_space(next) || IsPunct(next));
  bool open = left, close = right;
  if (c == '_') {
    // Underscores inside a word do neither: in "a_b" both sides lean, and neither neighbour is
    // punctuation.
    open = left && (!right || IsPunct(prev));
    close = right && (!left || IsPunct(next));
  }
  if (len > kMaxRun || (c == '~' && len != 2)) open = close = false;
  d.can_open = open;
  d.can_close = close;
  return j;
}

int32_t Scanner::Code(int32_t i) {
  int32_t j = i;
  while (j < n && t[j] == '`') j++;
  int32_t len = j - i;
  // Once a search for this length has reached the end in vain, a later one would cover just a part
  // of the same text, so it is skipped. This keeps many unmatched backquotes from costing a full
  // scan each.
  if (len > kMemoRuns || !code_failed[len]) {
    for (int32_t k = j; k < n;) {
      if (t[k] != '`') {
        k++;
        continue;
      }
      int32_t e = k;
      while (e < n && t[e] == '`') e++;
      if (e - k == len) {
        const char* s = t + j;
        int32_t sl = k - j;
        bool all_space = true;
        for (int32_t q = 0; q < sl && all_space; q++) all_space = s[q] == ' ';
        // One space is dropped from both ends, so code can begin or end with a backquote: "`` `x`
        // ``" gives "`x`". Content made of spaces alone is kept whole.
        if (sl >= 2 && s[0] == ' ' && s[sl - 1] == ' ' && !all_space) {
          s++;
          sl -= 2;
        }
        Flush(i);
        Add(kCode, s, sl);
        lit = e;
        return e;
      }
      // Steps over the whole run, because part of a longer run must not count as a closer.
      k = e;
    }
    if (len <= kMemoRuns) code_failed[len] = true;
  }
  // An unclosed span is drawn as code up to the end while streaming, so the raw backquotes do not
  // show.
  if (streaming) {
    Flush(i);
    Add(kCode, t + j, n - j);
    lit = n;
    stopped = true;
    return n;
  }
  return j;  // literal backquotes
}

// After "](": destination, title and ")". Returns the index after ")", -1 when it is no link,
// -2 when the text ended inside it.
int32_t Scanner::LinkTail(int32_t i, int32_t* dest, int32_t* dest_len) {
  auto blanks = [&](int32_t k) {
    while (k < n && md_is_space(At(k)) && t[k] != 0) k++;
    return k;
  };
  int32_t k = blanks(i);
  if (k >= n) return -2;
  if (t[k] == '<') {
    int32_t s = ++k;
    while (k < n && t[k] != '>' && t[k] != '\n' && t[k] != '<') k += t[k] == '\\' ? 2 : 1;
    if (k >= n) return -2;
    if (t[k] != '>') return -1;
    *dest = s;
    *dest_len = k - s;
    k++;
  } else {
    int32_t s = k, parens = 0;
    while (k < n && !md_is_space(At(k))) {
      if (t[k] == '\\') {
        k += 2;
        continue;
      }
      // Balanced parentheses belong to the destination: in "[x](a(b)c)" it is "a(b)c". The ")"
      // that finds parens at 0 ends it.
      if (t[k] == '(' && ++parens > kMaxParens) return -1;
      if (t[k] == ')') {
        if (parens == 0) break;
        parens--;
      }
      k++;
    }
    if (k >= n) return -2;
    *dest = s;
    *dest_len = k - s;
  }
  int32_t after = blanks(k);
  if (after >= n) return -2;
  // A title needs a blank before it. It is stepped over and not stored.
  if (after > k && (t[after] == '"' || t[after] == '\'' || t[after] == '(')) {
    char closer = t[after] == '(' ? ')' : t[after];
    k = after + 1;
    while (k < n && t[k] != closer) k += t[k] == '\\' ? 2 : 1;
    if (k >= n) return -2;
    after = blanks(k + 1);
    if (after >= n) return -2;
  }
  return t[after] == ')' ? after + 1 : -1;
}

int32_t Scanner::Close(int32_t i) {
  if (depth == 0) return i + 1;
  Bracket top = brackets[depth - 1];
  if (!top.active) {
    depth--;
    return i + 1;
  }
  int32_t dest = 0, dest_len = 0, end = -1;
  // With nothing after "]" yet, the "(" may still come, so this counts as an unfinished link;
  // without streaming it is handled like no link.
  if (i + 1 >= n) {
    end = -2;
  } else if (t[i + 1] == '(') {
    end = LinkTail(i + 2, &dest, &dest_len);
  }
  if (end == -2 && streaming) {
    Flush(i);
    int32_t l = AddLink(nullptr, 0);
    // The label is already styled as a link without a target, and the half-written destination is
    // swallowed by the kLinkEnd token, which Build does not draw.
    links[l].pending = 1;
    tokens[top.token].link = l;
    depth--;
    Add(kLinkEnd, t + i, n - i);
    lit = n;
    stopped = true;
    return n;
  }
  if (end < 0) {
    // The bracket is dropped and its token keeps link -1, so Build draws "[" as text.
    depth--;
    return i + 1;
  }
  Flush(i);
  int32_t l = AddLink(t + dest, dest_len);
  tokens[top.token].link = l;
  depth--;
  Add(kLinkEnd, t + i, end - i);
  // Links do not nest: in "[a [b](c) d](e)" the inner one wins and the outer bracket becomes
  // inactive. An image leaves the brackets around it active.
  if (!tokens[top.token].image) {
    for (int32_t b = 0; b < depth; b++)
      if (!tokens[brackets[b].token].image) brackets[b].active = 0;
  }
  lit = end;
  return end;
}

bool AutolinkMayStart(const char* t, int32_t i) {
  if (i == 0) return true;
  unsigned char p = static_cast<unsigned char>(t[i - 1]);
  return md_is_space(p) || p == '"' || p == '\'' || p == '(' || p == '*' || p == '_' || p == '~';
}

int32_t Scanner::Bare(int32_t i) {
  static const char* const kPrefixes[] = {"https://", "http://", "www."};
  int32_t prefix = 0;
  for (const char* p : kPrefixes) {
    auto pl = static_cast<int32_t>(std::strlen(p));
    if (i + pl <= n && std::memcmp(t + i, p, static_cast<size_t>(pl)) == 0) {
      prefix = pl;
      break;
    }
  }
  if (prefix == 0) return i + 1;
  int32_t e = i + prefix;
  while (e < n && !md_is_space(At(e)) && t[e] != '<') e++;
  while (e > i + prefix && std::strchr("?!.,:*_~'\";", t[e - 1]) && t[e - 1] != 0) e--;
  if (e > i + prefix && t[e - 1] == ')') {
    int32_t opens = 0, closes = 0;
    for (int32_t q = i; q < e; q++) {
      opens += t[q] == '(';
      closes += t[q] == ')';
    }
    // A closing parenthesis is dropped when it has no partner: a target ending in "a(b)" keeps it,
    // one ending in "a)" loses it to the sentence around.
    if (closes > opens) e--;
  }
  if (e <= i + prefix) return i + 1;
  Flush(i);
  Token& tok = Add(kAuto, t + i, e - i);
  tok.link = AddLink(t + i, e - i);
  links[tok.link].autolink = 1;
  links[tok.link].www = t[i] == 'w';
  lit = e;
  return e;
}

void Scanner::Run() {
  int32_t i = 0;
  while (i < n && !stopped) {
    char c = t[i];
    switch (c) {
      case '\n':
        Flush(i);
        Add(kBreak, t + i, 0);
        lit = ++i;
        break;
      case '<':
        i = Angle(i);
        break;
      case '&':
        i = Entity(i);
        break;
      case '\\':
        // The backslash itself is left out of the text, and the escaped character gets its own
        // token so that Run does not see it as special. Before a letter the backslash stays.
        if (i + 1 < n && IsPunct(At(i + 1))) {
          Flush(i);
          Add(kText, t + i + 1, 1);
          i += 2;
          lit = i;
        } else {
          i++;
        }
        break;
      case '*':
      case '_':
      case '~':
        i = Delims(i);
        break;
      case '`':
        i = Code(i);
        break;
      case '!':
      case '[': {
        bool image = c == '!';
        if (image && At(i + 1) != '[') {
          i++;
          break;
        }
        if (depth >= kMaxBrackets) {
          i += image ? 2 : 1;
          break;
        }
        Flush(i);
        Token& o = Add(kOpen, t + i, image ? 2 : 1);
        o.image = image;
        // Stores the index of the token just added; Close uses it to attach the link.
        brackets[depth++] = {count - 1, 1};
        i += o.len;
        lit = i;
        break;
      }
      case ']':
        i = Close(i);
        break;
      case 'h':
      case 'w':
        i = AutolinkMayStart(t, i) ? Bare(i) : i + 1;
        break;
      default:
        i++;
    }
  }
  if (!stopped) Flush(n);
  if (streaming) {
    // A bracket still open may become a link, so its "[" is hidden: "[ab" shows "ab".
    for (int32_t b = 0; b < depth; b++) tokens[brackets[b].token].pending = 1;
  }
}

// The delimiter pass: CommonMark's look-back with the rule of three, bounded to 64 entries.
void Emphasis(Token* tokens, int32_t count, int32_t* list, bool streaming) {
  // list holds the token indices of usable delimiters, in source order, so the look-back does not
  // walk over text tokens.
  int32_t m = 0;
  for (int32_t i = 0; i < count; i++) {
    const Token& k = tokens[i];
    if (k.kind == kDelim && !k.pending && (k.can_open || k.can_close)) list[m++] = i;
  }
  for (int32_t c = 0; c < m; c++) {
    Token& cl = tokens[list[c]];
    while (cl.can_close && cl.remaining > 0) {
      int32_t found = -1;
      for (int32_t o = c - 1; o >= 0 && o >= c - kLookBack; o--) {
        Token& op = tokens[list[o]];
        if (op.delim != cl.delim || !op.can_open || op.remaining <= 0) continue;
        if (cl.delim == '~') {
          if (op.remaining != 2 || cl.remaining != 2) continue;
        } else if ((op.can_close || cl.can_open) && (op.initial + cl.initial) % 3 == 0 &&
                   !(op.initial % 3 == 0 && cl.initial % 3 == 0)) {
          continue;
        }
        found = o;
        break;
      }
      if (found < 0) break;
      Token& op = tokens[list[found]];
      // Two characters are taken as strong while both sides have them, then one as emphasis:
      // "***a***" gets one of each from a single pair of runs.
      int kind = cl.delim == '~' ? 2 : (op.remaining >= 2 && cl.remaining >= 2 ? 0 : 1);
      int32_t use = kind == 1 ? 1 : 2;
      op.starts[kind]++;
      cl.ends[kind]++;
      op.remaining -= use;
      cl.remaining -= use;
      // Delimiters between the pair can no longer match, so spans nest and do not cross.
      for (int32_t b = list[found] + 1; b < list[c]; b++)
        tokens[b].can_open = tokens[b].can_close = 0;
    }
  }
  if (!streaming) return;
  // Unclosed openers act as if closed at the end of the text, so "**bo" already shows a bold "bo".
  // Setting remaining to 0 hides the characters.
  for (int32_t c = 0; c < m; c++) {
    Token& op = tokens[list[c]];
    if (!op.can_open || op.remaining <= 0) continue;
    if (op.delim == '~') {
      if (op.remaining != 2) continue;
      op.starts[2]++;
    } else {
      if (op.remaining >= 2) op.starts[0]++;
      if (op.remaining % 2 == 1) op.starts[1]++;
    }
    op.remaining = 0;
  }
}

struct RunBuilder {
  hob_md_run* runs;
  int32_t count = 0;
  void Add(const char* text, int32_t len, uint8_t flags, int32_t link) {
    if (len <= 0 && !(flags & HOB_MD_BREAK)) return;
    if (count > 0 && !(flags & HOB_MD_BREAK)) {
      hob_md_run& p = runs[count - 1];
      // Joins pieces that touch in memory and share style and link: the tokens "2 ", "*" and " 3"
      // become one run of five bytes.
      if (!(p.flags & HOB_MD_BREAK) && p.flags == flags && p.link == link &&
          p.text + p.length == text) {
        p.length += len;
        return;
      }
    }
    runs[count++] = {text, len, flags, link};
  }
};

int32_t Build(const Token* tokens, int32_t count, hob_md_run* out) {
  RunBuilder b{out};
  int depth[3] = {0, 0, 0};
  int32_t link = -1;
  for (int32_t i = 0; i < count; i++) {
    const Token& k = tokens[i];
    // Ends are applied before the token's text and starts after it, so leftover delimiter
    // characters are drawn outside the span they border.
    for (int q = 0; q < 3; q++) depth[q] -= k.ends[q];
    auto flags = static_cast<uint8_t>((depth[0] > 0 ? HOB_MD_STRONG : 0u) |
                                      (depth[1] > 0 ? HOB_MD_EMPHASIS : 0u) |
                                      (depth[2] > 0 ? HOB_MD_STRIKE : 0u));
    switch (k.kind) {
      case kText:
        b.Add(k.text, k.len, flags, link);
        break;
      case kDelim:
        if (!k.pending && k.remaining > 0) {
          int32_t r = k.remaining > k.len ? k.len : k.remaining;
          bool closed = k.ends[0] || k.ends[1] || k.ends[2];
          // A closer used its first characters, so the leftover is its tail; an opener used its
          // last ones, so the leftover is its head. "**a*" shows one plain "*" and then an
          // emphasised "a".
          b.Add(closed ? k.text + k.len - r : k.text, r, flags, link);
        }
        break;
      case kCode:
        b.Add(k.text, k.len, static_cast<uint8_t>(flags | HOB_MD_CODE), link);
        break;
      case kBreak:
        b.Add(k.text, 0, HOB_MD_BREAK, -1);
        break;
      case kOpen:
        if (k.link >= 0) {
          link = k.link;
        } else if (!k.pending) {
          b.Add(k.text, k.len, flags, link);
        }
        break;
      case kLinkEnd:
        link = -1;
        break;
      case kAuto:
        // Inside a link's label the surrounding link takes precedence over the autolink.
        b.Add(k.text, k.len, flags, link >= 0 ? link : k.link);
        break;
      default:
        break;
    }
    for (int q = 0; q < 3; q++) depth[q] += k.starts[q];
  }
  return b.count;
}

}  // namespace

bool md_is_space(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

hob_md_runs hob_markdown_inline(hob_ctx* ctx, const char* text, int32_t length,
                                int32_t streaming_at_end) {
  hob_md_runs r{};
  if (!text || length <= 0) return r;
  int32_t specials = 0;
  for (int32_t i = 0; i < length; i++) {
    // These must cover the characters that Scanner::Run handles. One added there but not here
    // could overrun the token and link arrays.
    switch (text[i]) {
      case '!':
      case '&':
      case '*':
      case '<':
      case '\n':
      case '[':
      case ']':
      case '_':
      case '~':
      case '`':
      case '\\':
      case 'h':
      case 'w':
        specials++;
        break;
      default:
        break;
    }
  }
  // Two tokens per special character, for the text before it and its own, with spare room for the
  // text after the last one.
  auto cap = static_cast<size_t>(2 * specials + 4);
  Scanner s{};
  s.ctx = ctx;
  s.t = text;
  s.n = length;
  s.streaming = streaming_at_end != 0;
  s.tokens = static_cast<Token*>(md_alloc(ctx, cap * sizeof(Token)));
  s.links = static_cast<hob_md_link*>(
      md_alloc(ctx, (static_cast<size_t>(specials) + 1) * sizeof(hob_md_link)));
  s.Run();
  auto* list =
      static_cast<int32_t*>(md_alloc(ctx, (static_cast<size_t>(s.count) + 1) * sizeof(int32_t)));
  Emphasis(s.tokens, s.count, list, s.streaming);
  r.runs = static_cast<hob_md_run*>(
      md_alloc(ctx, (static_cast<size_t>(s.count) + 1) * sizeof(hob_md_run)));
  r.run_count = Build(s.tokens, s.count, r.runs);
  r.links = s.links;
  r.link_count = s.link_count;
  return r;
}
