// Grid edits on PostgreSQL and MariaDB: plans in each engine's quoting committed and read back
// with psql and the mariadb shell, a row changed by another connection meanwhile, constraint
// violations named before the server's text, edits inside the user's open transaction, a busy or
// missing writer, and a deferred foreign key refused at the user's COMMIT.
#include <gtest/gtest.h>

#include <thread>

#include "dbclient/core/workspace.h"
#include "dbclient/writes/apply_edits.h"
#include "dbclient/writes/edit_plan.h"
#include "engine_cli.h"
#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;

// The context is made on the first call and kept until the program ends, so the reference also
// stays valid in the thread that one test starts.
const Context& bg() {
  static const Context ctx = Context::Background();
  return ctx;
}

// It begins with a full stop because it directly follows the server's own message, whose wording
// differs between engines and is therefore not compared.
constexpr const char* kPending = ". Nothing was committed; your changes are still pending";

// The parameter is the name of an environment variable, not an address. Googletest makes a new
// fixture for each test, so each one has its own tables, folder and workspace, and edits made in
// one test can't change the rows another expects.
class GridEditsServer : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, GetParam());
    // This stays empty if the setup ends before here, and the teardown takes an empty value to
    // mean there is nothing to drop.
    url_ = url;
    const std::string serial = Postgres() ? "SERIAL" : "INT AUTO_INCREMENT";
    // The order matters: the child table refers to the items, so they must exist first, with row 7
    // in place before the child row that points to it. That child row is what makes deleting item
    // 7 fail later. The pairs table has no key and holds (1, 'x') twice on purpose.
    for (const std::string& sql : {
             "CREATE TABLE " + items_ +
                 " (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL, code VARCHAR(20) UNIQUE, "
                 "qty INT CHECK (qty >= 0))",
             "INSERT INTO " + items_ +
                 " VALUES (1, 'p', 'c1', 1), (2, 'q', 'c2', 2), (3, 'a', 'c3', 3), (4, 'r', 'c4', "
                 "4), (7, 's', 'c7', 7)",
             "CREATE TABLE " + child_ + " (id INT PRIMARY KEY, item INT REFERENCES " + items_ +
                 " (id))",
             "INSERT INTO " + child_ + " VALUES (1, 7)",
             "CREATE TABLE " + pairs_ + " (grp INT, v VARCHAR(10))",
             "INSERT INTO " + pairs_ + " VALUES (1, 'x'), (1, 'x'), (2, 'y')",
             "CREATE TABLE " + extras_ + " (id " + serial +
                 " PRIMARY KEY, a VARCHAR(10) DEFAULT 'da', b VARCHAR(10) DEFAULT 'db')",
         }) {
      // A failure here skips the test body, but the teardown still runs, so tables created up to
      // that point are dropped.
      ASSERT_TRUE(RawExec(url_, sql)) << sql;
    }
    Request c;
    c.Action = "connect";
    c.Path = url_;
    ASSERT_EQ(Ask(c).Error, "");
  }
  void TearDown() override {
    (void)w_.Close();
    if (url_.empty()) return;
    // The child goes before the items, since a table that a foreign key still refers to can't
    // simply be dropped. IF EXISTS covers a setup that stopped halfway.
    for (const std::string& t : {child_, items_, extras_, pairs_}) {
      (void)RawExec(url_, "DROP TABLE IF EXISTS " + t);
    }
  }
  // The engine is told from the start of the address, so this gives a meaningful answer only once
  // the setup has stored it.
  bool Postgres() const { return url_.starts_with("postgres"); }
  Response Ask(const Request& r) { return w_.Execute(bg(), nullptr, r); }
  Response Ask(const std::string& action) {
    Request r;
    r.Action = action;
    return Ask(r);
  }
  // Edits are refused until this has run, as the test without a writer shows, so tests that apply
  // a plan call it first.
  void WriteMode() {
    Request on;
    on.Action = "write_mode";
    on.WriteMode = true;
    ASSERT_EQ(Ask(on).Error, "");
  }
  // A page of the table as the catalog names it.
  Response Browse(const std::string& table) {
    Request r;
    r.Action = "browse";
    r.Refresh = true;
    // The search is for a part of the name, because the catalog may add a schema or quotes around
    // it. The unique table names keep such a match from hitting another table.
    for (const std::string& name : w_.tables()) {
      if (name.find(table) != std::string::npos) r.Table = name;
    }
    // If the catalog does not list the table yet, it is refreshed once and searched again.
    if (r.Table.empty()) {
      (void)w_.refreshCatalog(bg());
      for (const std::string& name : w_.tables()) {
        if (name.find(table) != std::string::npos) r.Table = name;
      }
    }
    Response page = Ask(r);
    EXPECT_EQ(page.Error, "") << r.Table;
    return page;
  }
  // The page's row whose first cell reads `id`.
  static int RowOf(const Response& page, const std::string& id) {
    // The key must be the first column of the page. Where the value repeats, as grp does in the
    // pairs table, the first such row is returned.
    for (size_t i = 0; i < page.Rows.size(); ++i) {
      if (page.Rows[i][0].Data == id) return static_cast<int>(i);
    }
    // The failure is recorded without ending the test, and 0 is returned so that the caller still
    // has an index to go on with.
    ADD_FAILURE() << "no row " << id;
    return 0;
  }
  // The rows of a read as the engine's own shell prints them, cells joined by "|".
  std::string Shell(const std::string& sql) {
    // The shell uses a connection of its own, so it sees committed data only. The tests rely on
    // this to tell an edit that is still inside an open transaction from one that was committed.
    auto r = Postgres() ? vantel::testing::RunPsql(url_, sql + ";\n", dir_.path())
                        : vantel::testing::RunMariaDB(url_, sql + ";\n", dir_.path());
    EXPECT_EQ(r.status, 0) << r.output;
    std::string out = r.output;
    // The expected texts are written with "|" for both engines, so tabs between cells are
    // replaced.
    for (char& ch : out) {
      if (ch == '\t') ch = '|';
    }
    return out;
  }
  // The expected SQL names tables in full, which ties these tests to the schema public on
  // PostgreSQL and to a database called vantel_test on MariaDB.
  std::string Table(const std::string& name) const {
    return Postgres() ? "\"public\".\"" + name + "\"" : "`vantel_test`.`" + name + "`";
  }

  std::string url_;
  const std::string items_ = Unique("edit_items");
  const std::string child_ = Unique("edit_child");
  const std::string extras_ = Unique("edit_extras");
  const std::string pairs_ = Unique("edit_pairs");
  vantel::testing::TempDir dir_;
  // As the last member the workspace is destroyed first, before the folder and the names declared
  // above it.
  Workspace w_;
};

// A plan guards each update with the old value as well as the key. That is how a row changed by
// someone else is noticed, and one such row must undo the whole plan.
TEST_P(GridEditsServer, AnEditCommitsAndAStaleRowUndoesThePlan) {
  WriteMode();
  Response page = Browse(items_);
  ASSERT_EQ(page.TablePage->Key, std::vector<std::string>{"id"});
  const int r3 = RowOf(page, "3");
  // An edit gives the row, the column, whether to set NULL, and the new text; column 1 is name.
  // The number after the list counts new rows, and the last list names rows to delete.
  auto plan = PlanEdits(w_, page, {{r3, 1, false, "b"}}, 0, {});
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  // The old value 'a' comes from the loaded page, not from a new read. If the name had changed
  // since, this WHERE would match no row.
  EXPECT_EQ(plan->SQL(), Postgres() ? "UPDATE " + Table(items_) +
                                          " SET \"name\" = E'b' WHERE \"id\" = 3 AND \"name\" = "
                                          "E'a';"
                                    : "UPDATE " + Table(items_) +
                                          " SET `name` = 'b' WHERE `id` = 3 AND `name` = 'a';");
  EXPECT_EQ(plan->Labels, std::vector<std::string>{"row id = 3"});
  EXPECT_EQ(plan->Rows, 1);
  EXPECT_EQ(plan->Cells, 1);
  Response done = ApplyEdits(w_, bg(), *plan);
  EXPECT_EQ(done.Error, "");
  EXPECT_TRUE(done.Committed);
  EXPECT_EQ(Shell("SELECT name FROM " + items_ + " WHERE id = 3"), "b\n");

  // Writing the value a row already holds still matches that one row.
  page = Browse(items_);
  // MySQL-family servers by default count the rows an update changes, not the rows it matches, so
  // rewriting "b" over "b" could count as 0 and look like a stale row.
  plan = PlanEdits(w_, page, {{RowOf(page, "3"), 1, false, "b"}}, 0, {});
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(ApplyEdits(w_, bg(), *plan).Error, "");

  // Row 4 changes on another connection after the page was read.
  page = Browse(items_);
  // The change must come after the page is read: the plan then still expects 'r' in row 4 while
  // the table holds 'other'.
  ASSERT_TRUE(RawExec(url_, "UPDATE " + items_ + " SET name = 'other' WHERE id = 4"));
  plan = PlanEdits(w_, page, {{RowOf(page, "3"), 1, false, "c"}, {RowOf(page, "4"), 1, false, "d"}},
                   0, {});
  ASSERT_TRUE(plan.has_value());
  Response stale = ApplyEdits(w_, bg(), *plan);
  EXPECT_EQ(stale.Error,
            "row id = 4 changed or deleted since it was loaded (key or edited value no longer "
            "matches). Nothing was committed; your changes are still pending. Discard them and "
            "refresh to see current data");
  EXPECT_FALSE(stale.Committed);
  // Row 3 keeps "b" although its own update was valid, which shows that the plan is applied as a
  // whole or not at all.
  EXPECT_EQ(Shell("SELECT id, name FROM " + items_ + " WHERE id IN (3, 4) ORDER BY id"),
            "3|b\n4|other\n");
}

// The explanation comes first because the server's message differs by engine, while the label and
// the kind of violation must read the same on both.
TEST_P(GridEditsServer, ConstraintViolationsAreNamedBeforeTheServersText) {
  WriteMode();
  Response page = Browse(items_);
  const int r1 = RowOf(page, "1");
  // Each plan breaks one constraint: row 7 is still referenced by the child table, name may not be
  // NULL, "c2" already belongs to row 2, and -1 fails qty >= 0.
  struct Case {
    std::vector<CellEdit> edits;
    std::vector<int> deletions;
    std::string start;
  } cases[] = {
      {{},
       {RowOf(page, "7")},
       "row id = 7 (delete): foreign key violation: the referenced row does not exist, or other "
       "rows still reference this one. "},
      {{{r1, 1, true, ""}},
       {},
       "row id = 1: NOT NULL violation: a required column has no value and no default; enter a "
       "value. "},
      {{{r1, 2, false, "c2"}},
       {},
       "row id = 1: unique violation: another row already has this key or unique value. "},
      {{{r1, 3, false, "-1"}},
       {},
       "row id = 1: CHECK violation: a value is outside what the table allows. "},
  };
  const std::string before = Shell("SELECT * FROM " + items_ + " ORDER BY id");
  // One page serves all the cases, which works because each refused plan leaves the table as it
  // was loaded. The comparison with the earlier dump after the loop confirms it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    auto plan = PlanEdits(w_, page, c.edits, 0, c.deletions);
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    Response r = ApplyEdits(w_, bg(), *plan);
    EXPECT_TRUE(r.Error.starts_with(c.start)) << r.Error;
    EXPECT_TRUE(r.Error.ends_with(kPending)) << r.Error;
    // The server's own text stands between the two.
    EXPECT_GT(r.Error.size(), c.start.size() + std::string_view(kPending).size() + 5);
  }
  EXPECT_EQ(Shell("SELECT * FROM " + items_ + " ORDER BY id"), before);
}

TEST_P(GridEditsServer, AKeyThatIsNotUniqueInFactIsRefused) {
  WriteMode();
  Response page = Browse(pairs_);
  ASSERT_TRUE(page.TablePage.has_value());
  // The update is then keyed on grp = 1 and guarded by the old v = 'x', which both copies of the
  // row satisfy, so two rows match where one is required.
  page.TablePage->Key = {"grp"};  // made by hand: grp repeats
  auto plan = PlanEdits(w_, page, {{RowOf(page, "1"), 1, false, "z"}}, 0, {});
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  Response r = ApplyEdits(w_, bg(), *plan);
  EXPECT_EQ(r.Error, "row grp = 1 matched 2 rows, not exactly one. Nothing was committed");
  // The update did reach two rows, so finding all three unchanged shows that it was undone and not
  // merely reported.
  EXPECT_EQ(Shell("SELECT grp, v FROM " + pairs_ + " ORDER BY grp, v"), "1|x\n1|x\n2|y\n");
}

TEST_P(GridEditsServer, InsideAnOpenTransactionEditsStayInItOrUndoOnlyThemselves) {
  WriteMode();
  Response page = Browse(items_);
  // From here on, edits join the transaction the user opened, and applying a plan must neither
  // commit nor end it.
  ASSERT_EQ(Ask("begin").Error, "");
  auto plan = PlanEdits(w_, page, {{RowOf(page, "1"), 1, false, "inside"}}, 0, {});
  ASSERT_TRUE(plan.has_value());
  Response ok = ApplyEdits(w_, bg(), *plan);
  EXPECT_EQ(ok.Error, "");
  // Committed is true although the transaction is still open; the shell on its own connection goes
  // on reading "p" until the user commits.
  EXPECT_TRUE(ok.Committed);
  EXPECT_EQ(Shell("SELECT name FROM " + items_ + " WHERE id = 1"), "p\n");

  // The plan pairs a valid update of row 2 with a delete that must fail, so there is something of
  // its own to undo while the earlier edit of row 1 has to survive.
  auto refused = PlanEdits(w_, page, {{RowOf(page, "2"), 1, false, "x"}}, 0, {RowOf(page, "7")});
  ASSERT_TRUE(refused.has_value());
  Response failed = ApplyEdits(w_, bg(), *refused);
  EXPECT_TRUE(failed.Error.starts_with("row id = 7 (delete): foreign key violation"))
      << failed.Error;
  EXPECT_EQ(w_.Transaction(), std::make_pair(true, false));

  // The earlier edit is still part of the transaction; the failed plan left nothing.
  auto inside =
      Rows(*w_.writer(), "SELECT name FROM " + items_ + " WHERE id IN (1, 2) ORDER BY id");
  // The read runs on the writer itself, the one connection that can see the uncommitted edit.
  // PostgreSQL refuses further statements after an error until a rollback, so an answer here also
  // shows that the failed plan was rolled back inside the transaction.
  ASSERT_TRUE(inside.has_value()) << inside.error().message();
  ASSERT_EQ(inside->size(), 2U);
  EXPECT_EQ((*inside)[0][0].Data, "inside");
  EXPECT_EQ((*inside)[1][0].Data, "q");
  ASSERT_EQ(Ask("commit").Error, "");
  EXPECT_EQ(Shell("SELECT name FROM " + items_ + " WHERE id IN (1, 2) ORDER BY id"), "inside\nq\n");
}

TEST_P(GridEditsServer, NoWriterOrABusyOneSendsNothing) {
  Response page = Browse(items_);
  // Planning works from the loaded page and needs no writer; only applying does. The same plan is
  // therefore used again below, once with write mode off and once with the writer busy.
  auto plan = PlanEdits(w_, page, {{RowOf(page, "1"), 1, false, "z"}}, 0, {});
  ASSERT_TRUE(plan.has_value());
  Response off = ApplyEdits(w_, bg(), *plan);
  EXPECT_EQ(off.Error,
            "write mode is off; nothing was committed. Turn write mode on and commit again");
  EXPECT_FALSE(off.WriteMode);

  WriteMode();
  // The thread below uses this pointer, and holding it here keeps the session alive until the
  // join.
  std::shared_ptr<Session> writer = w_.writer();
  ASSERT_TRUE(writer);
  std::thread sleeper([&] {
    Events events;
    auto r = writer->query(bg(), false, Duration::zero(), events.handler(),
                           Read(Postgres() ? "SELECT pg_sleep(2)" : "SELECT SLEEP(2)"));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  });
  // Without this wait the plan could reach the writer before the sleep does and be committed. The
  // loop gives up after 400 waits of 5 ms, about 2 seconds.
  for (int i = 0; i < 400 && !writer->busy(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Response busy = ApplyEdits(w_, bg(), *plan);
  // The join comes before the checks, and nothing between the start of the thread and this line
  // may return early: destroying a thread that has not been joined ends the program.
  sleeper.join();
  EXPECT_EQ(busy.Error, "write session is unavailable; turn write mode off and on again");
  EXPECT_TRUE(busy.WriteMode);
  EXPECT_EQ(Shell("SELECT name FROM " + items_ + " WHERE id = 1"), "p\n");
}

TEST_P(GridEditsServer, NewRowsInsertInColumnOrderOrWithDefaults) {
  WriteMode();
  Response page = Browse(extras_);
  ASSERT_TRUE(page.TablePage.has_value());
  // New rows are numbered downwards from -1, so -2 is the second of the two. Its edits are given
  // as column 2 then 1, yet the insert lists a before b. The first new row has no edits and so
  // takes the defaults of the table.
  auto plan = PlanEdits(w_, page, {{-2, 2, false, "B"}, {-2, 1, false, "A"}}, 2, {});
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  EXPECT_EQ(plan->SQL(), Postgres()
                             ? "INSERT INTO " + Table(extras_) + " DEFAULT VALUES;\nINSERT INTO " +
                                   Table(extras_) + " (\"a\", \"b\") VALUES (E'A', E'B');"
                             : "INSERT INTO " + Table(extras_) + " () VALUES ();\nINSERT INTO " +
                                   Table(extras_) + " (`a`, `b`) VALUES ('A', 'B');");
  EXPECT_EQ(plan->Labels, (std::vector<std::string>{"new row 1", "new row 2"}));
  EXPECT_EQ(ApplyEdits(w_, bg(), *plan).Error, "");
  // Sorting by the generated id shows that the rows were inserted in the order of the plan.
  EXPECT_EQ(Shell("SELECT a, b FROM " + extras_ + " ORDER BY id"), "da|db\nA|B\n");
}

// MariaDB checks foreign keys at once; PostgreSQL can defer them to the COMMIT.
class GridEditsPostgres : public GridEditsServer {};

// A deferred key is not checked by the insert, so the violation first appears at the commit,
// outside any edit plan, and has to be named there as well.
TEST_P(GridEditsPostgres, ADeferredForeignKeyRefusedAtTheUsersCommitIsNamed) {
  // This table is not among those the teardown drops, and it refers to the items, so the test
  // drops it at its end, before they go.
  const std::string deferred = Unique("edit_deferred");
  ASSERT_TRUE(RawExec(url_, "CREATE TABLE " + deferred + " (item INT REFERENCES " + items_ +
                                " (id) DEFERRABLE INITIALLY DEFERRED)"));
  WriteMode();
  ASSERT_EQ(Ask("begin").Error, "");
  // The insert must succeed although no item 999 exists; were it refused here, the commit would
  // have nothing to report.
  auto n = w_.writer()->Exec(bg(), "INSERT INTO " + deferred + " VALUES (999)", {});
  ASSERT_TRUE(n.has_value()) << n.error().message();
  Response commit = Ask("commit");
  EXPECT_TRUE(commit.Error.starts_with("foreign key violation: ")) << commit.Error;
  EXPECT_FALSE(commit.Committed);
  (void)RawExec(url_, "DROP TABLE IF EXISTS " + deferred);
}

INSTANTIATE_TEST_SUITE_P(Engines, GridEditsServer,
                         ::testing::Values("VANTEL_TEST_PG_URL", "VANTEL_TEST_MARIADB_URL"),
                         [](const auto& info) {
                           // The suffix comes from the variable's name because googletest allows
                           // only letters, digits and underscores there.
                           return std::string(info.param).find("PG") != std::string::npos
                                      ? "PostgreSQL"
                                      : "MariaDB";
                         });

// Only the tests written for the derived class run under it; those of the base class are not
// repeated, and MariaDB is left out.
INSTANTIATE_TEST_SUITE_P(Engines, GridEditsPostgres, ::testing::Values("VANTEL_TEST_PG_URL"),
                         [](const auto&) { return std::string("PostgreSQL"); });

}  // namespace
}  // namespace vantel::db
