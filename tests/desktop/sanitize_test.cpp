#include "desktop/logs/sanitize.h"

#include <gtest/gtest.h>

#include <string>

namespace vantel::desktop::applog {
namespace {

struct Case {
  std::string in, want;
};

TEST(SanitizeMessageTest, RedactsAndCleans) {
  const Case cases[] = {
      {"postgres://bob:pw@db/x", "postgres://[redacted]@db/x"},
      {"dial mysql+tcp://root@host:3306 failed", "dial mysql+tcp://[redacted]@host:3306 failed"},
      {"Authorization: Bearer abcdef123", "Authorization:[redacted] [redacted]"},
      {"basic dXNlcjpwYXNz sent", "basic [redacted] sent"},
      {"bearer abc", "bearer abc"},  // under six token characters
      {"password = hunter2", "password=[redacted]"},
      {"PassWord:hunter2, next", "PassWord:[redacted], next"},
      {"api_key=k1;access-token: t2 refreshtoken=t3",
       "api_key=[redacted];access-token:[redacted] refreshtoken=[redacted]"},
      {"my_password=hunter2", "my_password=hunter2"},      // no word boundary before the key word
      {"{\"password\": \"x\"}", "{\"password\": \"x\"}"},  // quoted JSON key
      {"secret=a'b", "secret=[redacted]'b"},
      {"key sk-abcdefghij12 end", "key [redacted] end"},
      {"velt_abcdefgh and velt_abc", "[redacted] and velt_abc"},
      {"ghp_ABCDEFGHIJ0123 gho_short", "[redacted] gho_short"},
      {"AKIAABCDEFGHIJKLMNOP", "[redacted]"},
      {"AKIAABCDEFGHIJKLMNOPQ", "AKIAABCDEFGHIJKLMNOPQ"},  // seventeen after the prefix
      {"  line one\n\n\tline  two \r\n", "line one line two"},
      {" \t\n\x01 ", ""},
      {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
      {"postgres://b\xff:pw@db", "postgres://[redacted]@db"},
      {"\xC2\xA0kept\xC2\xA0inside\xC2\xA0 x", "kept\xC2\xA0inside\xC2\xA0 x"},
  };
  for (const Case& c : cases) EXPECT_EQ(SanitizeMessage(c.in), c.want) << c.in;
}

TEST(SanitizeMessageTest, CutsAtFiveHundredTwelveBytes) {
  EXPECT_EQ(SanitizeMessage(std::string(600, 'a')), std::string(512, 'a') + "...");
  EXPECT_EQ(SanitizeMessage(std::string(512, 'a')), std::string(512, 'a'));
  // A two-byte character split by the cut goes whole.
  std::string text = std::string(511, 'a') + "\xC3\xA9" + "tail";
  EXPECT_EQ(SanitizeMessage(text), std::string(511, 'a') + "...");
}

TEST(SanitizeFieldTest, TrimsDropsControlsAndCuts) {
  const Case cases[] = {
      {"  connection \n", "connection"},
      {"run\tquery\x7f", "runquery"},
      {"\xff", "\xEF\xBF\xBD"},
      {std::string(70, 'x'), std::string(64, 'x')},
      {std::string(63, 'x') + "\xC3\xA9", std::string(63, 'x')},
      {" \t ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitizeField(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace vantel::desktop::applog
