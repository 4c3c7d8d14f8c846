// The privacy rules through the real SQL name reader of every dialect: parsing the settings,
// pattern matching, the refusals of SQL text (also text the reader cannot read) and the
// paragraph for the system prompt.
#include "sqlagent/privacy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stores/workspace_state.h"

namespace vantel::agent {
namespace {

// The scan and refusal tests repeat their cases for each of these names with a single expected
// result, so a rule that holds in one dialect but not in another fails here.
const std::vector<std::string> kDialects = {"sqlite", "postgres", "mysql", "sqlserver"};

// The comparison is with the whole refusal, character for character. The name in it is the table
// part alone and in lower case: a match on hr.salaries reports "salaries".
std::string deniedText(const std::string& name) {
  return "the user denied the agent table \"" + name + "\" on this connection; leave it out";
}

std::string maskedText(const std::string& name) {
  return "column \"" + name +
         "\" is masked from the agent on this connection, so queries may not name it; SELECT * "
         "shows it as [masked] and profile_column counts its nulls and distinct values";
}

TEST(Privacy, ParsesTheSettingsAsTheDriverPassesThem) {
  // Items are split at commas, trimmed and put in lower case. The lone star and the blank item are
  // dropped, which leaves two of the four.
  const Privacy deny = ParsePrivacy("", " HR.Salaries ,*, ,Audit");
  EXPECT_EQ(deny.Deny, (std::vector<std::string>{"hr.salaries", "audit"}));
  EXPECT_TRUE(deny.Mask.empty());

  // The driver passes the default when the workspace never set a mask; a set empty text masks
  // nothing. Order and duplicates stay.
  store::workspaceState never;
  // An unset mask and a mask set to empty text differ: never has no value, so value_or supplies
  // the default list, while cleared holds "" and keeps it.
  store::workspaceState cleared;
  cleared.AgentMask = "";
  EXPECT_EQ(ParsePrivacy(never.AgentMask.value_or(store::kDefaultAgentMask), "").Mask,
            (std::vector<std::string>{"*email*", "*phone*", "*password*", "*passwd*", "*token*",
                                      "*secret*", "*api_key*", "ssn", "*_ssn"}));
  EXPECT_TRUE(ParsePrivacy(cleared.AgentMask.value_or(store::kDefaultAgentMask), "").Mask.empty());
  // A pattern made only of stars would match every name, so "**" is dropped just as "*" is in a
  // deny list. "A" and "a" both become "a" and both stay.
  EXPECT_EQ(ParsePrivacy("A,**,a", "").Mask, (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(std::string(store::kDefaultAgentMask),
            "*email*, *phone*, *password*, *passwd*, *token*, *secret*, *api_key*, ssn, *_ssn");
}

TEST(Privacy, GlobMatchesStarsAndNothingElse) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // Text on either side of a star may not overlap: "ab*ba" needs at least four characters, so
  // "aba" fails and "abba" passes. A star may stand for nothing, and "?" is an ordinary character
  // that matches only itself.
  const Case cases[] = {
      {"*email*", "email", true},
      {"*email*", "work_email_2", true},
      {"ssn", "ssn", true},
      {"ssn", "user_ssn", false},
      {"*_ssn", "user_ssn", true},
      {"*_ssn", "ssn", false},
      {"a?c", "abc", false},
      {"a?c", "a?c", true},
      {"a*b*c", "axbyc", true},
      {"a*b*c", "acb", false},
      {"ab*ba", "aba", false},
      {"ab*ba", "abba", true},
      {"*", "", true},
      {"a**", "a", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
  // The patterns and the names are both given in mixed case here, because ParsePrivacy, masked and
  // denied have to ignore case together.
  const Privacy p = ParsePrivacy("*Email*", "hr.*, audit");
  EXPECT_TRUE(p.masked("Work_EMAIL"));
  EXPECT_FALSE(p.masked("mail"));
  // "hr.*" covers whatever table lies in schema hr, in any case. "audit" names no schema, so below
  // it also denies sales.Audit.
  EXPECT_TRUE(p.denied("HR", "anything"));
  EXPECT_TRUE(p.denied("", "anything"));  // no schema: the table pattern alone decides
  EXPECT_FALSE(p.denied("sales", "anything"));
  EXPECT_TRUE(p.denied("sales", "Audit"));
}

TEST(Privacy, RefusesDeniedTablesAndMaskedColumnsInEveryDialect) {
  struct Case {
    const char* mask;
    const char* deny;
    // Names known to be tables are exempt from the mask: with email_log listed here, counting its
    // rows passes although the name matches *email*.
    TableSet known;
    const char* sql;
    // The expected refusal; empty means that the statement is allowed.
    std::string want;
  };
  // The check goes by names and not by what they refer to. An alias called salaries is refused,
  // and so is the keyword select under *select*. A bare salaries is refused under hr.salaries
  // because its schema is not stated, while sales.salaries passes. A literal counts only when it
  // reads like SQL, as in the EXEC row. The rows ending in 'x leave a quote open, so they show
  // that text the reader cannot parse is still searched for names.
  const Case cases[] = {
      {"", "hr.salaries", {}, "SELECT * FROM hr.salaries", deniedText("salaries")},
      {"", "hr.salaries", {}, "SELECT * FROM salaries", deniedText("salaries")},
      {"", "hr.salaries", {}, "SELECT * FROM sales.salaries", ""},
      {"", "salaries", {}, "SELECT * FROM sales.salaries", deniedText("salaries")},
      {"", "salaries", {}, "SELECT p.id AS salaries FROM pay p", deniedText("salaries")},
      {"", "salaries", {}, "EXEC('SELECT * FROM salaries')", deniedText("salaries")},
      {"", "salaries", {}, "SELECT 'salaries'", ""},
      {"*email*", "", {}, "SELECT email FROM users", maskedText("email")},
      {"*email*", "", {}, "SELECT id FROM users WHERE name = 'x", ""},
      {"*email*", "", {}, "SELECT email FROM users WHERE name = 'x", maskedText("email")},
      {"*email*", "", {"email_log"}, "SELECT count(*) FROM email_log", ""},
      {"*email*", "", {}, "SELECT * FROM users", ""},
      {"*select*", "", {}, "select id from users", maskedText("select")},
      {"", "", {}, "SELECT * FROM salaries", ""},
  };
  for (const std::string& dialect : kDialects) {
    for (const Case& c : cases) {
      const Privacy p = ParsePrivacy(c.mask, c.deny);
      EXPECT_EQ(p.refusal(c.sql, c.known, dialect), c.want) << dialect << ": " << c.sql;
    }
  }
}

TEST(Privacy, ScanListsMaskedNamesOnceInOrderAndStopsAtADeniedName) {
  const Privacy p = ParsePrivacy("*email*, *phone*", "secrets");
  const TableSet none;
  for (const std::string& dialect : kDialects) {
    // Names come back in lower case in the order of first use, so EMAIL adds nothing after email.
    EXPECT_EQ(p.scan("SELECT Phone, email, work_email, EMAIL FROM users", none, dialect),
              (PrivacyScan{"", {"phone", "email", "work_email"}}))
        << dialect;
    // A literal that reads like SQL is scanned first; its masked names count too.
    EXPECT_EQ(p.scan("SELECT email FROM t WHERE q = 'SELECT phone FROM secrets'", none, dialect),
              (PrivacyScan{"secrets", {"phone"}}))
        << dialect;
  }
  // Text the reader cannot read: quotes and brackets go, dotted words keep their parts.
  EXPECT_EQ(p.scan("SELECT [u] . \"email\" FROM x WHERE y = 'open", none, "sqlserver"),
            (PrivacyScan{"", {"email"}}));
  // Spaces around the dot do not hide the table: hr . secrets is still checked as a dotted name,
  // and its last part is the one reported.
  EXPECT_EQ(p.scan("SELECT a FROM hr . secrets WHERE 'open", none, "sqlite"),
            (PrivacyScan{"secrets", {}}));
}

TEST(Privacy, TextStatesTheRulesThatAreSet) {
  // The heading starts with a blank line because the text is appended to a prompt. It appears only
  // when at least one rule is set.
  const std::string head =
      "\n\nPrivacy rules the user set for this connection (the app enforces them; do not try to "
      "work around them):";
  const std::string columns =
      "\n- Columns named like *email*, ssn are masked: their values reach you as [masked], and "
      "queries that name them are refused. SELECT * still works; profile_column gives their null "
      "and distinct counts.";
  const std::string tables =
      "\n- Tables named like hr.salaries are denied: they are hidden from the catalog and every "
      "tool refuses them.";
  struct Case {
    const char* mask;
    const char* deny;
    std::string want;
  };
  // The patterns are printed as parsed, so " *EMAIL*, ssn" reads "*email*, ssn". The masked
  // columns come before the denied tables, and with neither the whole text is empty, heading
  // included.
  const Case cases[] = {
      {" *EMAIL*, ssn", "", head + columns},
      {"", "HR.Salaries", head + tables},
      {"*email*,ssn", "hr.salaries", head + columns + tables},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ParsePrivacy(c.mask, c.deny).Text(), c.want) << c.mask;
}

}  // namespace
}  // namespace vantel::agent
