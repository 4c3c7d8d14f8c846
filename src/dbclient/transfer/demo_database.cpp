/*
 * Builds the demo shop from fixed tables and arithmetic on the row number, without a clock or a
 * random source. CreateDemo resolves the path, createFile claims it, build opens it, and fill runs
 * the schema and the inserts in one transaction, with insertRows asking customerRow, productRow or
 * orderRow for the values. The row functions depend on the constants beside them, because orders
 * compute customer and product ids that must already exist. A failure after the file is made
 * travels back to CreateDemo, which deletes the file.
 */
#include "dbclient/transfer/demo_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "dbclient/drivers/driver.h"
#include "dbclient/drivers/records.h"
#include "dbclient/drivers/sqlite/sqlite_driver.h"

namespace vantel::db {
namespace {

// The schema, run in this order; the database keeps these texts as the objects' definitions.
constexpr std::array<std::string_view, 6> kSchema = {
    "CREATE TABLE customers (\n\t\t\tid INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT "
    "NOT NULL UNIQUE,\n\t\t\tcity TEXT, joined_at TEXT NOT NULL, notes TEXT, profile TEXT NOT "
    "NULL)",
    "CREATE TABLE products (\n\t\t\tid INTEGER PRIMARY KEY, name TEXT NOT NULL, category TEXT "
    "NOT NULL,\n\t\t\tprice_cents INTEGER NOT NULL CHECK(price_cents >= 0), active INTEGER NOT "
    "NULL)",
    "CREATE TABLE orders (\n\t\t\tid INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL "
    "REFERENCES customers(id),\n\t\t\tproduct_id INTEGER NOT NULL REFERENCES products(id), "
    "quantity INTEGER NOT NULL,\n\t\t\tstatus TEXT NOT NULL, total_cents INTEGER NOT NULL, "
    "ordered_at TEXT NOT NULL,\n\t\t\tshipped_at TEXT, notes TEXT)",
    "CREATE INDEX orders_customer_idx ON orders(customer_id)",
    "CREATE INDEX orders_product_idx ON orders(product_id)",
    "CREATE VIEW recent_orders AS\n\t\t\tSELECT o.id, c.name AS customer, p.name AS product, "
    "o.quantity,\n\t\t\t       o.status, o.total_cents, o.ordered_at\n\t\t\tFROM orders o JOIN "
    "customers c ON c.id = o.customer_id\n\t\t\tJOIN products p ON p.id = "
    "o.product_id\n\t\t\tORDER "
    "BY o.ordered_at DESC, o.id DESC LIMIT 25",
};

// Values bind by position, so customerRow, productRow and orderRow must return 7, 5 and 9 values
// in the column order of kSchema. A new column needs a change to the placeholders and the row
// function together.
constexpr std::string_view kInsertCustomer = "INSERT INTO customers VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertProduct = "INSERT INTO products VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kInsertOrder = "INSERT INTO orders VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

// A domain reserved for examples, so no address can reach a real mailbox.
constexpr std::string_view kEmailDomain = "example.com";

constexpr std::array<std::string_view, 8> kFirstNames = {"Avery",  "Morgan", "Sam",   "Jordan",
                                                         "Taylor", "Riley",  "Casey", "Alex"};
// customerRow picks the first name with u % 8 and the last with u / 8, so 8 first and 10 last
// names give 80 customers distinct full names.
constexpr std::array<std::string_view, 10> kLastNames = {
    "Rivera", "Chen", "Patel", "Brooks", "Kim", "Silva", "Reed", "Okafor", "Lane", "Park"};
constexpr std::array<std::string_view, 6> kCities = {"Portland", "Toronto", "Lisbon",
                                                     "Kyoto",    "Nairobi", "Melbourne"};
constexpr std::array<std::string_view, 3> kCategories = {"home", "stationery", "travel"};
constexpr std::array<std::string_view, 3> kTiers = {"starter", "regular", "plus"};
constexpr std::array<std::string_view, 7> kStatuses = {
    "pending", "paid", "processing", "shipped", "delivered", "cancelled", "refunded"};

struct product {
  std::string_view name;
  int priceCents;
};
constexpr std::array<product, 12> kProducts = {{
    {"Canvas tote", 1800},
    {"Ceramic mug", 2400},
    {"Pocket notebook", 850},
    {"Desk lamp", 6900},
    {"Wool scarf", 4200},
    {"Travel flask", 3200},
    {"Pencil set", 1200},
    {"Plant pot", 2800},
    {"Reading light", 3500},
    {"Cotton apron", 2600},
    {"Tea tin", 1600},
    {"Linen towel", 2100},
}};
// An id, not an index: productRow compares it with k + 1, so it marks "Cotton apron", which stands
// at index 9.
constexpr int kInactiveProduct = 10;
// Must not exceed 80 while there are ten last names: customer 81 would read kLastNames[10], past
// the end.
constexpr int kCustomers = 80;
constexpr int kOrders = 250;

// Holds a comma, a line feed and double quotes, so a CSV export of these rows has to quote the
// field.
constexpr std::string_view kCustomerNote =
    "Prefers email, not phone.\nAsked for \"plastic-free\" packaging.";
constexpr std::string_view kGiftNote = "Gift, please include a card:\n\"Enjoy your day!\"";

using std::chrono::days;
using std::chrono::hours;
using std::chrono::seconds;
using std::chrono::sys_seconds;

// The base instant every time stamp counts from: 2026-10-01 09:00:00 UTC.
constexpr sys_seconds kBase = std::chrono::sys_days{std::chrono::year{2026} / 10 / 1} + hours{9};

// RFC 3339 in UTC with seconds and "Z".
std::string stamp(sys_seconds t) {
  // Rounds down to midnight, so the rest is a time of day from 0 up to 24 hours. The fixed-width
  // result sorts as text in time order, which the ORDER BY of recent_orders relies on.
  const auto day = std::chrono::floor<days>(t);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{t - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

// Numbers are bound as text; the INTEGER affinity of the columns makes SQLite store them as
// integers.
std::string number(int n) { return std::to_string(n); }

// The profile document, compact with its keys in sorted order.
std::string profile(int j) {
  // Both values follow j % 3: customer 3 gets newsletter true and tier "starter", customer 4 gets
  // false and "regular".
  return fmt::format(
      R"({{"newsletter":{},"preferences":{{"language":"en","tags":["demo","synthetic"]}},"tier":"{}"}})",
      j % 3 == 0 ? "true" : "false", kTiers[static_cast<size_t>(j % 3)]);
}

std::vector<Arg> customerRow(int j) {
  const auto u = static_cast<size_t>(j - 1);
  Arg city;
  if (j % 7 != 0) city = std::string(kCities[u % kCities.size()]);
  Arg notes;
  // The order of the tests decides for multiples of 20, which get the note. Customers 5, 10 and 15
  // get an empty text, which differs from the untouched value the others keep.
  if (j % 4 == 0) {
    notes = std::string(kCustomerNote);
  } else if (j % 5 == 0) {
    notes = std::string();
  }
  return {number(j),
          fmt::format("{} {}", kFirstNames[u % kFirstNames.size()], kLastNames[u / 8]),
          fmt::format("customer{:02}@{}", j, kEmailDomain),
          std::move(city),
          stamp(kBase - days{3 * j}),
          std::move(notes),
          profile(j)};
}

// Takes an index from 0, while the stored id is k + 1; orderRow adds the same 1 to refer to a
// product.
std::vector<Arg> productRow(int k) {
  const auto& p = kProducts[static_cast<size_t>(k)];
  return {number(k + 1), std::string(p.name),
          std::string(kCategories[static_cast<size_t>(k) % kCategories.size()]),
          number(p.priceCents), k + 1 == kInactiveProduct ? "0" : "1"};
}

// Makes order l, counted from 1. Order 4 has p = 28 % 12 = 4 (wool scarf, 4200), quantity 1 and
// status "shipped"; it is placed 12 hours after kBase, at 21:00, and shipped a day later.
std::vector<Arg> orderRow(int l) {
  // The 12 is the size of kProducts and must change with it. As 7 and 12 share no factor, twelve
  // orders in a row cover the twelve products.
  const int p = (7 * l) % 12;
  const int quantity = (l % 4) + 1;
  const std::string_view status = kStatuses[static_cast<size_t>((l - 1) % 7)];
  const sys_seconds ordered = kBase + hours{3 * l};
  Arg shipped;
  if (status == "shipped" || status == "delivered") shipped = stamp(ordered + hours{24});
  Arg notes;
  if (l % 11 == 0) notes = std::string(kGiftNote);
  // The customer id falls in 1 to kCustomers, as the remainder is 0 to 79. The total is computed
  // from the same p as the product id, so it matches the price stored for that product.
  return {number(l),           number((13 * l) % kCustomers + 1),
          number(p + 1),       number(quantity),
          std::string(status), number(quantity * kProducts[static_cast<size_t>(p)].priceCents),
          stamp(ordered),      std::move(shipped),
          std::move(notes)};
}

// Reads errno, so it has to run before another library call can change it.
Status errnoError(std::string_view what, const std::string& path) {
  return Fail(fmt::format("{} {}: {}", what, path, std::strerror(errno)));
}

// Creates the empty file, failing when anything exists at the path.
Status createFile(const std::string& path) {
  // O_EXCL makes the existence check and the creation one step, and it refuses a symbolic link
  // too, even one that points nowhere.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errnoError("cannot create", path);
  if (::close(fd) != 0) {
    // The message is built before the unlink, which may overwrite errno.
    Status failed = errnoError("cannot close", path);
    ::unlink(path.c_str());
    return failed;
  }
  return Ok();
}

// Runs `sql` once per row that `row` makes for 0 <= i < count (shifted by `first`).
template <typename MakeRow>
Status insertRows(driverConn& conn, std::string_view sql, int first, int count, MakeRow row) {
  for (int i = first; i < first + count; ++i) VANTEL_TRY_STATUS(conn.exec(sql, row(i)));
  return Ok();
}

// Schema and rows in one transaction; the caller rolls back when this fails.
Status fill(driverConn& conn) {
  VANTEL_TRY_STATUS(conn.exec("BEGIN", {}));
  // The array order counts: an index can be created once its table exists.
  for (std::string_view sql : kSchema) VANTEL_TRY_STATUS(conn.exec(sql, {}));
  // Customers and products go in before orders, since the connection enforces foreign keys and an
  // order naming an absent row would be refused.
  VANTEL_TRY_STATUS(insertRows(conn, kInsertCustomer, 1, kCustomers, customerRow));
  VANTEL_TRY_STATUS(
      insertRows(conn, kInsertProduct, 0, static_cast<int>(kProducts.size()), productRow));
  VANTEL_TRY_STATUS(insertRows(conn, kInsertOrder, 1, kOrders, orderRow));
  VANTEL_TRY_STATUS(conn.exec("COMMIT", {}));
  return Ok();
}

// The connection is a local, so it is released before CreateDemo unlinks the file.
Status build(const std::string& path) {
  // mode=rw never creates: the file made above is the one that gets filled.
  VANTEL_TRY(std::unique_ptr<driverConn> conn,
             openDB(sqliteURI(path) + "?mode=rw&_foreign_keys=1"));
  Status filled = fill(*conn);
  // The result of the rollback is dropped so that the caller sees the error that stopped fill.
  if (!filled) (void)conn->exec("ROLLBACK", {});
  return filled;
}

}  // namespace

Status CreateDemo(std::string_view path) {
  std::error_code ec;
  const std::string abs = std::filesystem::absolute(std::filesystem::path(path), ec).string();
  if (ec) return Fail(fmt::format("cannot resolve {}: {}", path, ec.message()));
  VANTEL_TRY_STATUS(createFile(abs));
  // From here on the file is the one createFile made; a failure above returns without any unlink,
  // which keeps an existing file in place.
  Status built = build(abs);
  if (!built) {
    ::unlink(abs.c_str());
    // A rollback journal left by a failed run belongs to the removed file.
    ::unlink((abs + "-journal").c_str());
  }
  return built;
}

}  // namespace vantel::db
