// The demo database, read back with the sqlite3 command-line program as a user would.
#include "dbclient/transfer/demo_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using vantel::testing::TempDir;

// Runs the sqlite3 program with `args` after the database file; its standard output.
std::string Sqlite3(const std::filesystem::path& file, std::vector<std::string> args) {
  ProcessSpec spec;
  // The shell takes what follows the file name as SQL or as a dot command, so the same helper
  // serves both queries and .dump. Batch mode keeps the shell from behaving as if a person were
  // typing.
  spec.argv = {"sqlite3", "-batch", file.string()};
  for (auto& a : args) spec.argv.push_back(std::move(a));
  // getenv returns null when PATH is unset, and building a std::string from null is undefined,
  // hence the fallback list of folders.
  const char* path = std::getenv("PATH");
  spec.env = {std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
  // 8 << 20 is 8 MiB of output; the largest text read here is a full dump of the demo database.
  spec.stdout_limit = 8 << 20;
  auto out = Run(Context::Background(), spec);
  EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
  // EXPECT only records the failure and goes on, so this return is what keeps the lines below from
  // reading a result that does not exist. ASSERT is no choice here, since it needs a function that
  // returns void.
  if (!out) return {};
  EXPECT_TRUE(out->exit.success()) << out->err;
  return out->out;
}

// The single answer of a query, without its line end.
std::string Ask(const std::filesystem::path& file, const std::string& sql) {
  std::string out = Sqlite3(file, {sql});
  // Only the last line feed goes. An answer of several rows keeps the ones between them, which the
  // GROUP BY case relies on.
  if (out.ends_with('\n')) out.pop_back();
  return out;
}

// Upper-case digits match what SQLite's hex() prints, so both sides compare as plain text. A line
// feed, byte 0x0A, becomes "0A".
std::string Hex(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // With a signed char, a byte of 0x80 or more would be negative and c >> 4 would index before the
  // table.
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
  }
  return out;
}

// A file that can't be opened reads as an empty string, so callers must check for that before
// comparing two results.
std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class DemoDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = CreateDemo(file_.string());
    ASSERT_TRUE(made.has_value()) << made.error().message();
  }
  // Must stay declared before file_, whose initializer uses it; members are initialized in the
  // order of declaration.
  TempDir dir_;
  std::filesystem::path file_ = dir_ / "demo.sqlite";
};

TEST_F(DemoDatabaseTest, SchemaKeepsTheSixStatementsInOrder) {
  // The tabs and line feeds count: SQLite keeps the text of a CREATE statement inside its brackets
  // as it was written.
  const std::vector<std::string> want = {
      "CREATE TABLE customers (\n\t\t\tid INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT NOT "
      "NULL UNIQUE,\n\t\t\tcity TEXT, joined_at TEXT NOT NULL, notes TEXT, profile TEXT NOT NULL)",
      "CREATE TABLE products (\n\t\t\tid INTEGER PRIMARY KEY, name TEXT NOT NULL, category TEXT "
      "NOT "
      "NULL,\n\t\t\tprice_cents INTEGER NOT NULL CHECK(price_cents >= 0), active INTEGER NOT NULL)",
      "CREATE TABLE orders (\n\t\t\tid INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL "
      "REFERENCES customers(id),\n\t\t\tproduct_id INTEGER NOT NULL REFERENCES products(id), "
      "quantity INTEGER NOT NULL,\n\t\t\tstatus TEXT NOT NULL, total_cents INTEGER NOT NULL, "
      "ordered_at TEXT NOT NULL,\n\t\t\tshipped_at TEXT, notes TEXT)",
      "CREATE INDEX orders_customer_idx ON orders(customer_id)",
      "CREATE INDEX orders_product_idx ON orders(product_id)",
      "CREATE VIEW recent_orders AS\n\t\t\tSELECT o.id, c.name AS customer, p.name AS product, "
      "o.quantity,\n\t\t\t       o.status, o.total_cents, o.ordered_at\n\t\t\tFROM orders o JOIN "
      "customers c ON c.id = o.customer_id\n\t\t\tJOIN products p ON p.id = o.product_id\n\t\t\t"
      "ORDER BY o.ordered_at DESC, o.id DESC LIMIT 25",
  };
  std::string expected;
  // Hex keeps the line feeds inside a statement from looking like the end of a row. The query
  // skips NULL sql because the index SQLite makes by itself for the UNIQUE email has no text, and
  // rowid order is the order of creation.
  for (const auto& sql : want) expected += Hex(sql) + "\n";
  EXPECT_EQ(
      Sqlite3(file_, {"SELECT hex(sql) FROM sqlite_schema WHERE sql IS NOT NULL ORDER BY rowid"}),
      expected);
}

TEST_F(DemoDatabaseTest, RowsHoldTheSyntheticData) {
  const std::string kProfile3 =
      R"({"newsletter":true,"preferences":{"language":"en","tags":["demo","synthetic"]},"tier":"starter"})";
  const std::string kNote20 = "Prefers email, not phone.\nAsked for \"plastic-free\" packaging.";
  const std::string kGift = "Gift, please include a card:\n\"Enjoy your day!\"";
  struct Case {
    std::string sql;
    std::string want;
  };
  // quote() tells NULL from an empty text, which the shell would both print as nothing. The seven
  // statuses are spread evenly over 250 orders: five with 36 and two with 35. The view stops at 25
  // rows, newest first, so it runs from id 250 down to 226, the row at offset 24.
  const std::vector<Case> cases = {
      {"SELECT count(*) FROM customers", "80"},
      {"SELECT count(*) FROM products", "12"},
      {"SELECT count(*) FROM orders", "250"},
      {"SELECT quote(city) FROM customers WHERE id = 7", "NULL"},
      {"SELECT city FROM customers WHERE id = 8", "Toronto"},
      {"SELECT name || '|' || email FROM customers WHERE id = 1",
       "Avery Rivera|customer01@example.com"},
      {"SELECT name FROM customers WHERE id = 80", "Alex Park"},
      {"SELECT quote(notes) FROM customers WHERE id = 5", "''"},
      {"SELECT quote(notes) FROM customers WHERE id = 1", "NULL"},
      {"SELECT hex(notes) FROM customers WHERE id = 20", Hex(kNote20)},
      {"SELECT hex(profile) FROM customers WHERE id = 3", Hex(kProfile3)},
      {"SELECT joined_at FROM customers WHERE id = 1", "2026-09-28T09:00:00Z"},
      {"SELECT joined_at FROM customers WHERE id = 80", "2026-02-03T09:00:00Z"},
      {"SELECT category || '|' || price_cents || '|' || active FROM products WHERE id = 10",
       "home|2600|0"},
      {"SELECT typeof(price_cents) || typeof(active) FROM products WHERE id = 3", "integerinteger"},
      {"SELECT customer_id, product_id, quantity, status, total_cents, ordered_at, "
       "quote(shipped_at), quote(notes) FROM orders WHERE id = 1",
       "14|8|2|pending|5600|2026-10-01T12:00:00Z|NULL|NULL"},
      {"SELECT customer_id, product_id, quantity, status, total_cents, shipped_at FROM orders "
       "WHERE id = 4",
       "53|5|1|shipped|4200|2026-10-02T21:00:00Z"},
      {"SELECT hex(notes) FROM orders WHERE id = 11", Hex(kGift)},
      {"SELECT ordered_at FROM orders WHERE id = 250", "2026-11-01T15:00:00Z"},
      {"SELECT typeof(total_cents) FROM orders WHERE id = 250", "integer"},
      {"SELECT status || ' ' || count(*) FROM orders GROUP BY status ORDER BY status",
       "cancelled 35\ndelivered 36\npaid 36\npending 36\nprocessing 36\nrefunded 35\nshipped 36"},
      {"SELECT count(DISTINCT customer_id) FROM orders", "80"},
      {"SELECT count(*) FROM orders WHERE product_id = 10", "21"},
      {"SELECT count(*) || ' ' || max(id) FROM recent_orders", "25 250"},
      {"SELECT id FROM recent_orders LIMIT 1 OFFSET 24", "226"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ask(file_, c.sql), c.want) << c.sql;
  EXPECT_EQ(Sqlite3(file_, {"PRAGMA foreign_key_check"}), "");
}

TEST_F(DemoDatabaseTest, FileIsPrivateAndMadeOnlyOnce) {
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string before = Bytes(file_);
  // Without this, two failed reads would compare equal below and hide a lost file.
  ASSERT_FALSE(before.empty());
  EXPECT_FALSE(CreateDemo(file_.string()).has_value());
  EXPECT_EQ(Bytes(file_), before);
}

TEST_F(DemoDatabaseTest, TwoRunsDumpIdentically) {
  // Another folder and another file name, so a path, a clock time or a random value that got into
  // the rows would show up as a difference.
  TempDir other;
  ASSERT_TRUE(CreateDemo((other / "sample.sqlite").string()).has_value());
  const std::string dump = Sqlite3(file_, {".dump"});
  // Order 250 is the last one, so finding it shows that the dump reaches the end of the data and
  // that the comparison below is not between two empty texts.
  EXPECT_NE(dump.find("INSERT INTO orders VALUES(250,"), std::string::npos);
  EXPECT_EQ(Sqlite3(other / "sample.sqlite", {".dump"}), dump);
}

// Uses no fixture, since DemoDatabaseTest would first make a database. Checking the folder covers
// the file as well, which can't exist without it.
TEST(DemoDatabase, MissingFolderFailsAndCreatesNothing) {
  TempDir dir;
  EXPECT_FALSE(CreateDemo((dir / "absent" / "demo.sqlite").string()).has_value());
  EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

}  // namespace
}  // namespace vantel::db
