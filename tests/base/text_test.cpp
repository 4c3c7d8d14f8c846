/*
 * Checks the text helpers against tables of exact results: UTF-8 decoding, encoding, validation
 * and cutting, trimming, quoting, number, size and duration formats, and RFC 3339 times in both
 * directions. One rule runs through the UTF-8 cases: a byte that is not part of a valid sequence
 * counts as a character of its own, one byte long. DecodeRune, CutUTF8 and Quote must agree on it.
 * Inputs with odd bytes go through Quote in the failure messages so that they stay readable. At
 * builds the expected times for the date tests.
 */
#include "base/text.h"
#include "base/text_space.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

namespace vantel {
namespace {

using namespace std::chrono;
using namespace std::string_literals;

TEST(TextTest, DecodeRune) {
  struct Case {
    std::string in;
    char32_t rune;
    // The size tells the three uses of kRuneError apart: 0 for empty input, 1 for a bad byte, 3
    // for a real U+FFFD.
    std::size_t size;
  };
  // The valid cases sit at the edges of each length: 0x7FF is the last two-byte value and 0x800
  // the first of three bytes.
  const Case cases[] = {
      {"", kRuneError, 0},
      {"a", 'a', 1},
      {"\x7f", 0x7F, 1},
      {"\xc2\x80", 0x80, 2},
      {"\xdf\xbf", 0x7FF, 2},
      {"\xe0\xa0\x80", 0x800, 3},
      {"\xef\xbf\xbf", 0xFFFF, 3},
      {"\xef\xbf\xbd", 0xFFFD, 3},  // a real U+FFFD takes three bytes
      {"\xf0\x90\x80\x80", 0x10000, 4},
      {"\xf4\x8f\xbf\xbfz", 0x10FFFF, 4},
      // Each of these is bad at its first byte.
      {"\x80", kRuneError, 1},
      {"\xbf\x80", kRuneError, 1},
      {"\xc0\x80", kRuneError, 1},          // overlong NUL
      {"\xc1\xbf", kRuneError, 1},          // overlong U+007F
      {"\xe0\x9f\xbf", kRuneError, 1},      // overlong U+07FF
      {"\xf0\x8f\xbf\xbf", kRuneError, 1},  // overlong U+FFFF
      {"\xed\xa0\x80", kRuneError, 1},      // U+D800
      {"\xed\xbf\xbf", kRuneError, 1},      // U+DFFF
      {"\xf4\x90\x80\x80", kRuneError, 1},  // U+110000
      {"\xf5\x80\x80\x80", kRuneError, 1},
      {"\xff", kRuneError, 1},
      {"\xe2\x82", kRuneError, 1},      // cut off
      {"\xf0\x9f\x98", kRuneError, 1},  // cut off
      {"\xe2\x82x", kRuneError, 1},     // not a continuation
  };
  for (const Case& c : cases) {
    DecodedRune d = DecodeRune(c.in);
    EXPECT_EQ(d.rune, c.rune) << Quote(c.in);
    EXPECT_EQ(d.size, c.size) << Quote(c.in);
    // This works because each input holds one character, apart from the z after U+10FFFF, so its
    // first decode settles validity. Empty input has size 0 and is valid.
    EXPECT_EQ(ValidUTF8(c.in), !(d.rune == kRuneError && d.size == 1)) << Quote(c.in);
  }
}

TEST(TextTest, EncodeRune) {
  EXPECT_EQ(EncodeRune('$'), "$");
  EXPECT_EQ(EncodeRune(0xA2), "\xc2\xa2");
  EXPECT_EQ(EncodeRune(0x20AC), "\xe2\x82\xac");
  EXPECT_EQ(EncodeRune(0x10348), "\xf0\x90\x8d\x88");
  EXPECT_EQ(EncodeRune(0x10FFFF), "\xf4\x8f\xbf\xbf");
  // Surrogates and values above 0x10FFFF have no UTF-8 form and are written as U+FFFD.
  EXPECT_EQ(EncodeRune(0xD800), "\xef\xbf\xbd");
  EXPECT_EQ(EncodeRune(0x110000), "\xef\xbf\xbd");
  // Both sides of each change in length must survive the round trip.
  for (char32_t r : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string bytes = EncodeRune(r);
    DecodedRune d = DecodeRune(bytes);
    EXPECT_EQ(d.rune, r);
    EXPECT_EQ(d.size, bytes.size());
  }
}

TEST(TextTest, ValidUTF8) {
  EXPECT_TRUE(ValidUTF8(""));
  EXPECT_TRUE(ValidUTF8("plain ascii"));
  EXPECT_TRUE(ValidUTF8("h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80"));
  EXPECT_FALSE(ValidUTF8("abc\xff"));
  EXPECT_FALSE(ValidUTF8("\xed\xa0\x80"));
  EXPECT_FALSE(ValidUTF8("ab\xe2\x82"));
  // Bad bytes after, between and at the end of runs of eight ASCII bytes.
  EXPECT_TRUE(ValidUTF8("eight ok and \xc3\xa9 then sixteen ascii bytes"));
  // The bad byte comes right after a full run of eight, where a check that skips ahead by eights
  // must go back to single bytes.
  EXPECT_FALSE(ValidUTF8("abcdefgh\xff"));
  // The literals are split because the letters a to f after \xa9 or \x80 would be read as more
  // digits of the escape.
  EXPECT_FALSE(
      ValidUTF8("abcdefgh\xc3\xa9"
                "abcdefgh\x80"
                "abcdefgh"));
  // Fifteen letters put the cut-off sequence at index 15, so its two bytes lie on either side of
  // an eight-byte edge.
  EXPECT_FALSE(ValidUTF8("abcdefghijklmno\xe2\x82"));
}

TEST(TextTest, CutUTF8) {
  struct Case {
    std::string in;
    // Counts bytes, not characters. The result may be shorter, never longer.
    std::size_t max;
    std::string want;
  };
  const std::string euro = "\xe2\x82\xac", smile = "\xf0\x9f\x98\x80";
  // A valid character is kept whole or dropped: "a" plus a four-byte smile cut at 4 would keep
  // three of its bytes, so only "a" remains, while 5 fits both. Bad bytes may be cut apart
  // anywhere.
  const Case cases[] = {
      {"ab", 10, "ab"},
      {"ab", 2, "ab"},
      {"ab", 0, ""},
      {"h\xc3\xa9llo", 1, "h"},
      {"h\xc3\xa9llo", 2, "h"},
      {"h\xc3\xa9llo", 3, "h\xc3\xa9"},
      {euro, 1, ""},
      {euro, 2, ""},
      {euro + "x", 3, euro},
      {"a" + smile, 4, "a"},
      {"a" + smile + "b", 5, "a" + smile},
      {"\xff\xff\xff", 2, "\xff\xff"},              // each bad byte is a character
      {"\x80\x80\x80\x80\x80", 3, "\x80\x80\x80"},  // and so is each stray continuation
      {"\xe2\x82"
       "abc",
       1, "\xe2"},  // a cut-off sequence is bad bytes
      {"\xc3\xa9\x80\x80", 3, "\xc3\xa9\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutUTF8(c.in, c.max), c.want) << Quote(c.in) << " at " << c.max;
  }
}

// The white space that the stores, the logs and the edit plans trim: Unicode's, never a byte
// that is not valid UTF-8, and never the characters beside it.
TEST(TextTest, TrimSpace) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"\xc2\x85\xc2\xa0"
       "a b\xe3\x80\x80\xe2\x80\x8a",
       "a b"},
      {"\xe2\x80\x8b x \xe2\x80\x8b", "\xe2\x80\x8b x \xe2\x80\x8b"},  // zero width
      {" \xa0x\xa0 ", "\xa0x\xa0"},  // stray continuation bytes stay
      {" \xef\xbf\xbd ", "\xef\xbf\xbd"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << Quote(c.in);
  for (char32_t r : {U'\u1680', U'\u2000', U'\u2028', U'\u2029', U'\u202f', U'\u205f'})
    EXPECT_TRUE(IsSpaceRune(r)) << static_cast<uint32_t>(r);
  // U+200B, U+180E and U+FEFF look blank but are not white space in Unicode. kRuneError must not
  // count either, or trimming would eat bad bytes at the ends.
  for (char32_t r : {U'\u200b', U'\u180e', U'\ufeff', U'x', kRuneError})
    EXPECT_FALSE(IsSpaceRune(r)) << static_cast<uint32_t>(r);
}

TEST(TextTest, QuoteLikeGo) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"it's", R"("it's")"},
      {"\"quoted\" \\ back", R"("\"quoted\" \\ back")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"\x00"s + "\x1b\x7f", R"("\x00\x1b\x7f")"},
      {"h\xc3\xa9llo \xe4\xb8\x96\xe7\x95\x8c", "\"h\xc3\xa9llo \xe4\xb8\x96\xe7\x95\x8c\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // U+1F600 is printable
      {"\xf0\x9f\x9b\x9c", "\"\xf0\x9f\x9b\x9c\""},  // U+1F6DC, new in Unicode 15
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},          // a real U+FFFD stays
      {"\xff", R"("\xff")"},                         // invalid bytes one by one
      {"a\xc0\x80z", R"("a\xc0\x80z")"},             // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},         // surrogate
      {"\xe2\x82", R"("\xe2\x82")"},                 // cut off
      {"\xc2\xa0", R"("\u00a0")"},                   // no-break space (Zs)
      {"\xc2\xad", R"("\u00ad")"},                   // soft hyphen (Cf)
      {"\xc2\x85", R"("\u0085")"},                   // C1 control
      {"\xe2\x80\xa8", R"("\u2028")"},               // line separator
      {"\xef\xbb\xbf", R"("\ufeff")"},               // byte order mark
      {"\xee\x80\x80", R"("\ue000")"},               // private use
      {"\xcd\xb8", R"("\u0378")"},                   // unassigned
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},       // language tag (Cf)
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},       // noncharacter
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.want);
}

// The answer depends on Unicode tables: U+31350 was assigned in Unicode 15, so older tables would
// fail here.
TEST(TextTest, IsPrint) {
  EXPECT_TRUE(IsPrint(' '));
  EXPECT_TRUE(IsPrint('~'));
  EXPECT_FALSE(IsPrint('\t'));
  EXPECT_FALSE(IsPrint(0x7F));
  EXPECT_FALSE(IsPrint(0x3000));  // ideographic space: only the ASCII space counts
  EXPECT_TRUE(IsPrint(0x0301));   // combining mark
  EXPECT_TRUE(IsPrint(0x4E16));
  EXPECT_TRUE(IsPrint(0x31350));  // CJK extension H, Unicode 15
  EXPECT_FALSE(IsPrint(0xD800));
  EXPECT_FALSE(IsPrint(0x110000));
}

TEST(TextTest, GroupDigits) {
  struct Case {
    std::int64_t n;
    const char* want;
  };
  // The sign is not a digit, so -999 gets no comma. The smallest int64 has no positive counterpart
  // in its type: 9,223,372,036,854,775,808 is one more than the maximum, so simply negating it
  // would overflow.
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {-999, "-999"},
      {-1000, "-1,000"},
      {-1234567, "-1,234,567"},
      {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) EXPECT_EQ(GroupDigits(c.n), c.want) << c.n;
}

TEST(TextTest, ByteSize) {
  struct Case {
    std::int64_t bytes;
    const char* want;
  };
  // Units are powers of 1000 and are chosen by the byte count before rounding. 999999 is below a
  // million, so it stays in KB, and 999.999 rounds to 1000.0. KB and MB carry one decimal, GB two,
  // and there is no larger unit.
  const Case cases[] = {
      {0, "0.0 KB"},
      {999, "1.0 KB"},
      {1500, "1.5 KB"},
      {999949, "999.9 KB"},
      {999999, "1000.0 KB"},  // still below 1,000,000 bytes
      {1000000, "1.0 MB"},
      {1048576, "1.0 MB"},
      {123456789, "123.5 MB"},
      {999999999, "1000.0 MB"},
      {1000000000, "1.00 GB"},
      {1234567890, "1.23 GB"},
      {5000000000000, "5000.00 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(ByteSize(c.bytes), c.want) << c.bytes;
}

TEST(TextTest, ElapsedText) {
  using namespace std::chrono;
  struct Case {
    Duration d;
    const char* want;
  };
  // Times are rounded to tenths of a second, halves away from zero: 49 ms is nothing, 50 ms
  // becomes 100ms and 950 ms a full second. Once a larger unit is shown the smaller ones follow
  // even when zero, as in 1m0s, and hours do not roll over into days. Duration::min() has no
  // positive counterpart, so its sign needs care.
  const Case cases[] = {
      {Duration::zero(), "0s"},
      {milliseconds(49), "0s"},
      {milliseconds(50), "100ms"},
      {milliseconds(800), "800ms"},
      {milliseconds(949), "900ms"},
      {milliseconds(950), "1s"},
      {milliseconds(4249), "4.2s"},
      {milliseconds(63'500), "1m3.5s"},
      {seconds(60), "1m0s"},
      {seconds(7201), "2h0m1s"},
      {hours(30) + milliseconds(50), "30h0m0.1s"},
      {milliseconds(-1500), "-1.5s"},
      {Duration::min(), "-2562047h47m16.9s"},
  };
  for (const Case& c : cases) EXPECT_EQ(ElapsedText(c.d), c.want) << c.d.count();
}

// Takes calendar fields in UTC. The sum is counted in nanoseconds, and the cast brings it to the
// tick of SystemTime. The fields are not checked, so they must name a real date.
SystemTime At(int y, unsigned mo, unsigned d, int h, int mi, int s, std::int64_t ns = 0) {
  return time_point_cast<SystemTime::duration>(sys_days(year(y) / mo / d) + hours(h) + minutes(mi) +
                                               seconds(s) + nanoseconds(ns));
}

TEST(TextTest, FormatRFC3339) {
  const SystemTime t = At(2006, 1, 2, 15, 4, 5);
  EXPECT_EQ(FormatRFC3339(t), "2006-01-02T15:04:05Z");
  // The offset moves the clock that is printed, not the moment: 15:04:05 less seven hours is
  // 08:04:05.
  EXPECT_EQ(FormatRFC3339(t, -hours(7)), "2006-01-02T08:04:05-07:00");
  EXPECT_EQ(FormatRFC3339(t, hours(5) + minutes(30)), "2006-01-02T20:34:05+05:30");
  EXPECT_EQ(FormatRFC3339(At(2006, 1, 2, 23, 30, 0), hours(1)), "2006-01-03T00:30:00+01:00");
  // The fraction is dropped, not rounded; rounding up would show 15:04:06.
  EXPECT_EQ(FormatRFC3339(At(2006, 1, 2, 15, 4, 5, 999999999)), "2006-01-02T15:04:05Z");

  EXPECT_EQ(FormatRFC3339Nano(t), "2006-01-02T15:04:05Z");
  EXPECT_EQ(FormatRFC3339Nano(At(2006, 1, 2, 15, 4, 5, 123456789)),
            "2006-01-02T15:04:05.123456789Z");
  // Trailing zeros of the fraction go, so 120000000 ns prints as .12, and a zero fraction loses
  // its dot too.
  EXPECT_EQ(FormatRFC3339Nano(At(2006, 1, 2, 15, 4, 5, 120000000), -hours(7)),
            "2006-01-02T08:04:05.12-07:00");
  EXPECT_EQ(FormatRFC3339Nano(At(2006, 1, 2, 15, 4, 5, 1000)), "2006-01-02T15:04:05.000001Z");
  // Before 1970 the day and the fraction still come out right.
  EXPECT_EQ(FormatRFC3339Nano(SystemTime() - milliseconds(500)), "1969-12-31T23:59:59.5Z");
}

TEST(TextTest, ParseRFC3339) {
  struct Good {
    const char* in;
    SystemTime want;
    int offset_seconds;
  };
  // The expected times are in UTC, so +07:00 turns 15:04:05 into 08:04:05. In -00:30 the sign
  // applies to the minutes although the hours are zero. Digits after the ninth are dropped.
  const Good good[] = {
      {"2006-01-02T15:04:05Z", At(2006, 1, 2, 15, 4, 5), 0},
      {"2006-01-02T15:04:05+07:00", At(2006, 1, 2, 8, 4, 5), 25200},
      {"2006-01-02T15:04:05-00:30", At(2006, 1, 2, 15, 34, 5), -1800},
      {"2006-01-02T15:04:05.5Z", At(2006, 1, 2, 15, 4, 5, 500000000), 0},
      {"2006-01-02T15:04:05.123456789+01:00", At(2006, 1, 2, 14, 4, 5, 123456789), 3600},
      {"2006-01-02T15:04:05.1234567891234Z", At(2006, 1, 2, 15, 4, 5, 123456789), 0},
      {"2024-02-29T00:00:00Z", At(2024, 2, 29, 0, 0, 0), 0},
      {"1969-12-31T23:59:59.5Z", SystemTime() - milliseconds(500), 0},
  };
  for (const Good& g : good) {
    // No case expects 99, so an offset that the parser left unwritten would show, also for Z.
    seconds offset(99);
    Result<SystemTime> got = ParseRFC3339(g.in, &offset);
    ASSERT_TRUE(got.has_value()) << g.in;
    EXPECT_EQ(*got, g.want) << g.in;
    EXPECT_EQ(offset.count(), g.offset_seconds) << g.in;
  }
  const char* bad[] = {
      "",
      "2006-01-02",
      "2006-01-02T15:04:05",       // no zone
      "2006-01-02 15:04:05Z",      // space for T
      "2006-01-02t15:04:05Z",      // lower-case t
      "2006-01-02T15:04:05z",      // lower-case z
      "2006-01-02T15:04:05+0700",  // no colon in the offset
      "2006-01-02T15:04:05+07",
      "2006-01-02T15:04:05+24:00",
      "2006-01-02T15:04:05.Z",  // a dot without digits
      "2006-01-02T15:04:05,5Z",
      "2006-13-01T00:00:00Z",
      "2006-00-01T00:00:00Z",
      "2006-02-30T00:00:00Z",
      "2023-02-29T00:00:00Z",
      "2006-01-02T24:00:00Z",
      "2006-01-02T15:60:00Z",
      "2006-01-02T15:04:60Z",  // no leap seconds
      "2006-01-02T15:04:05Zjunk",
      "20x6-01-02T15:04:05Z",
      "0001-01-01T00:00:00Z",  // outside what a nanosecond count holds: refused, no overflow
      "9999-12-31T23:59:59Z",
  };
  for (const char* b : bad) EXPECT_FALSE(ParseRFC3339(b).has_value()) << b;
  // A signed 64-bit nanosecond count around 1970 reaches from about 1677 to 2262, so both of these
  // years fit.
  EXPECT_TRUE(ParseRFC3339("1700-01-01T00:00:00Z").has_value());
  EXPECT_TRUE(ParseRFC3339("2250-12-31T23:59:59.999999999Z").has_value());
}

TEST(TextTest, RFC3339RoundTrip) {
  const SystemTime t = At(2031, 7, 9, 1, 2, 3, 456000000);
  // The offsets reach both ways: less eleven hours, 01:02:03 on the 9th is printed as 14:02:03 on
  // the 8th, and parsing must undo the change of day.
  for (seconds offset : {seconds(0), seconds(-3600 * 11), seconds(3600 * 14)}) {
    std::string text = FormatRFC3339Nano(t, offset);
    seconds parsed_offset;
    Result<SystemTime> back = ParseRFC3339(text, &parsed_offset);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, t) << text;
    EXPECT_EQ(parsed_offset, offset) << text;
  }
}

}  // namespace
}  // namespace vantel
