// Workspaces on real SQLite files: connecting and the catalog, the statement at the caret and
// its limits, the read-only session and Writing mode with its transaction, the dataset cache
// and the background twin, plans, and whole cell values.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "dbclient/core/cancelled_status.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/session_errors.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::Script;

// Returns the raw 32-byte SHA-256 digest, not hex text, so it is fit for comparing two states of a
// file but not for printing.
std::string FileHash(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string data = ss.str();
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // The length is passed because a digest may contain zero bytes, at which a plain C string would
  // end early.
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

// Descriptors of this process open on `file`.
int OpenDescriptors(const std::filesystem::path& file) {
  int n = 0;
  std::error_code ec;
  // Links under /proc/self/fd hold resolved absolute paths, so the file's path must be canonical
  // too; a symlink in the temporary directory would otherwise make the count zero.
  const auto target = std::filesystem::canonical(file, ec);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    // A descriptor may vanish while the directory is walked. The separate error code keeps such an
    // entry from ending the loop, and `!link` keeps its empty path from being counted as a match.
    std::error_code link;
    if (std::filesystem::read_symlink(entry.path(), link) == target && !link) ++n;
  }
  return n;
}

// The kinds of the events a request emitted, in order.
struct Emitted {
  std::vector<std::string> kinds;
  std::vector<uint64_t> sessions;
  // The returned function captures `this`, so the Emitted object must stay in place until the
  // request has ended. It leaves the rows alone and answers Ok, so recording does not change the
  // outcome.
  EmitFunc func() {
    return [this](const Context&, uint64_t session, std::string_view kind, int,
                  const std::vector<Column>&, const std::vector<Row>&) -> vantel::Status {
      kinds.emplace_back(kind);
      sessions.push_back(session);
      return Ok();
    };
  }
};

Request Ask(std::string action) {
  Request r;
  r.Action = std::move(action);
  return r;
}

// The caret is a zero-based offset into the draft, given as an empty selection. The default 0 lies
// in the first statement.
Request QueryAt(std::string draft, long caret = 0) {
  Request r = Ask("query");
  r.Query = std::move(draft);
  r.Selection = {caret, caret};
  return r;
}

// Pages count from zero at 200 rows each, so page 2 starts after 400 rows.
Request Browse(std::string table, int page = 0, std::string filter = "") {
  Request r = Ask("browse");
  r.Table = std::move(table);
  r.Page = page;
  r.Filter = std::move(filter);
  return r;
}

// Gives each test its own database file. The tests rely on its exact contents: 450 items make two
// full pages of 200 and a last one of 50, `orders` starts empty, and the view shows up in the
// catalog beside the tables.
class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "shop.db";
    // The recursive query numbers the items 1 to 450 without gaps, so a row's id also tells its
    // position. `note` is declared without a type on purpose of the schema test, which expects
    // NULL there.
    Script(file_,
           "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, note);"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 450)"
           " INSERT INTO items SELECT i, 'item ' || i, NULL FROM n;"
           "CREATE TABLE orders (id INTEGER PRIMARY KEY, item INTEGER, qty INTEGER);"
           "CREATE VIEW cheap AS SELECT id FROM items WHERE id < 10;");
  }

  // The background context has no deadline. Failures come back in the response's Error, so callers
  // must look at it before they use the rows.
  Response Run(Workspace& w, const Request& r, const EmitFunc& emit = nullptr) {
    return w.Execute(Context::Background(), emit, r);
  }

  // The check on Error does not stop the test: after a failed connect the caller goes on with that
  // response, and later checks fail as well.
  Response Connect(Workspace& w, int pool = 0, const EmitFunc& emit = nullptr) {
    Request r = Ask("connect");
    r.Path = file_.string();
    r.Pool.MaxConnections = pool;
    Response resp = Run(w, r, emit);
    EXPECT_EQ(resp.Error, "");
    return resp;
  }

  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
};

TEST_F(WorkspaceTest, ConnectReadsTheCatalogAndAFailedConnectKeepsTheSession) {
  Workspace w;
  Emitted events;
  Response r = Connect(w, 0, events.func());
  // `all_of` is true for an empty list, so without this line the next check would pass even if no
  // event came.
  ASSERT_FALSE(events.kinds.empty());
  EXPECT_TRUE(std::all_of(events.kinds.begin(), events.kinds.end(),
                          [](const std::string& k) { return k == "loading"; }));
  EXPECT_EQ(r.Dialect, "sqlite");
  EXPECT_EQ(r.Database, "shop.db");
  // Names come back sorted with the view among them, which is why `items` has index 1 in the
  // catalog below.
  EXPECT_EQ(r.Tables, (std::vector<std::string>{"cheap", "items", "orders"}));
  ASSERT_EQ(r.Catalog.size(), 3u);
  EXPECT_EQ(r.Catalog[1], (TableIdentity{"main", "items"}));
  EXPECT_NE(r.SessionID, 0u);
  EXPECT_EQ(w.Dialect(), "sqlite");

  Response again = Connect(w);
  EXPECT_GT(again.SessionID, r.SessionID);

  Request missing = Ask("connect");
  missing.Path = (dir_ / "missing.db").string();
  Response failed = Run(w, missing);
  EXPECT_TRUE(failed.Error.starts_with("Opening SQLite file: ")) << failed.Error;
  // A refused connect answers with the id of the session that is still alive, not with zero or a
  // new id.
  EXPECT_EQ(failed.SessionID, again.SessionID);
  EXPECT_EQ(w.id(), again.SessionID);
  // SQLite can create a missing file on opening it. A mistyped path must give an error and leave
  // no empty database behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.db"));
  // The failed open leaves the working connection and its catalog in place.
  EXPECT_EQ(Run(w, QueryAt("SELECT 1")).Error, "");
  EXPECT_EQ(w.tables(), (std::vector<std::string>{"cheap", "items", "orders"}));

  // A connect that opens a first table answers its first page too.
  Request withTable = Ask("connect");
  withTable.Path = file_.string();
  withTable.Table = "items";
  Response opened = Run(w, withTable);
  ASSERT_EQ(opened.Error, "");
  EXPECT_EQ(opened.Tables.size(), 3u);
  EXPECT_EQ(opened.Rows.size(), 200u);
  EXPECT_TRUE(opened.TablePage.has_value());
  EXPECT_GT(opened.SessionID, again.SessionID);
}

TEST_F(WorkspaceTest, CatalogSeesATableMadeMeanwhile) {
  Workspace w;
  Connect(w);
  // The table is created outside the workspace, after its catalog was read, so the answer can
  // include it only by reading the catalog again. The workspace's own list must change along with
  // the answer.
  Script(file_, "CREATE TABLE later (x);");
  Response r = Run(w, Ask("catalog"));
  ASSERT_EQ(r.Error, "");
  EXPECT_NE(std::find(r.Tables.begin(), r.Tables.end(), "later"), r.Tables.end());
  EXPECT_EQ(r.Catalog.size(), r.Tables.size());
  EXPECT_EQ(w.tables(), r.Tables);
}

TEST_F(WorkspaceTest, TestConnectionLeavesNothingOpen) {
  Config c;
  c.Path = file_.string();
  c.Pool.MaxConnections = 2;
  // The count is compared with this starting value, not with zero, and three rounds follow, so
  // even one descriptor left per call would show up.
  const int before = OpenDescriptors(file_);
  for (int i = 0; i < 3; ++i) {
    Status st = TestConnection(Context::Background(), c);
    EXPECT_TRUE(st.has_value()) << st.error().message();
  }
  EXPECT_EQ(OpenDescriptors(file_), before);

  // SQLite can open any file and notice only at the first read that it is no database, so a test
  // of the connection has to read something. The temporary stream closes at the end of this
  // statement, which puts the text on disk before the connect.
  std::ofstream(dir_ / "junk.db") << "not a database at all, just text";
  c.Path = (dir_ / "junk.db").string();
  Status junk = TestConnection(Context::Background(), c);
  ASSERT_FALSE(junk.has_value());
  EXPECT_TRUE(junk.error().message().starts_with("Opening SQLite file: "));
}

TEST_F(WorkspaceTest, QueryRunsTheStatementAtTheCaret) {
  Workspace w;
  Connect(w);
  const std::string draft = "SELECT 1 AS a;\nSELECT 2 AS b;\nSELECT 3 AS c;";
  const size_t second = draft.find("SELECT 2");
  Emitted events;
  // The caret goes inside the word SELECT, not at its start. The second statement begins at offset
  // 15, so the caret is 18, and QueryAt below is 16 because positions in answers count from one.
  Response r = Run(w, QueryAt(draft, static_cast<long>(second + 3)), events.func());
  ASSERT_EQ(r.Error, "");
  ASSERT_EQ(r.Columns.size(), 1u);
  EXPECT_EQ(r.Columns[0].Name, "b");
  ASSERT_EQ(r.Rows.size(), 1u);
  EXPECT_EQ(r.Rows[0][0].Data, "2");
  EXPECT_EQ(r.QueryAt, static_cast<long>(second) + 1);
  // The order is part of the contract: one start, the rows, one end. The single row here fits in
  // one rows event.
  EXPECT_EQ(events.kinds, (std::vector<std::string>{"start", "rows", "end"}));
  EXPECT_EQ(events.sessions.front(), w.id());
  // Every answer carries the connection's catalog, so the screens keep theirs.
  EXPECT_EQ(r.Tables.size(), 3u);
  EXPECT_EQ(r.Catalog.size(), 3u);
  EXPECT_EQ(r.Database, "shop.db");
  EXPECT_EQ(r.SessionID, w.id());
}

TEST_F(WorkspaceTest, SyntaxErrorsPointIntoTheDraftUnlessValuesAreBound) {
  Workspace w;
  Connect(w);
  const std::string draft = "SELECT 1;\nSELECT id, FROM items;\nSELECT 3;";
  const size_t stmt = draft.find("SELECT id");
  Response r = Run(w, QueryAt(draft, static_cast<long>(stmt + 1)));
  ASSERT_NE(r.Error, "");
  EXPECT_EQ(r.QueryAt, static_cast<long>(stmt) + 1);
  // The statement starts at offset 10 and FROM lies 11 characters into it, so QueryAt is 11 and
  // ErrorAt is 22, the one-based place of FROM in the whole draft rather than in the statement.
  EXPECT_EQ(r.ErrorAt, r.QueryAt + static_cast<long>(draft.find("FROM") - stmt));
  // A syntax error must not be taken for a refused write, or the user would be asked to turn on
  // Writing mode for nothing.
  EXPECT_FALSE(r.NeedsWrite);

  Request bound = QueryAt("SELECT :v, FROM items");
  bound.Params["v"] = ParamValue{"1", false};
  Response withValues = Run(w, bound);
  ASSERT_NE(withValues.Error, "");
  // Once a value is bound, no place in the draft is given: zero or less means that the position is
  // unknown.
  EXPECT_LE(withValues.ErrorAt, 0);
}

TEST_F(WorkspaceTest, ParameterValuesComeBackExactly) {
  Workspace w;
  Connect(w);
  Request r = QueryAt("SELECT :text AS t, :none AS n, :text || '!' AS again");
  // Quotes of both kinds, a multi-byte character and the word NULL would each show a value that
  // was pasted into the SQL or converted on the way.
  r.Params["text"] = ParamValue{"it's \"quoted\" \xE2\x80\x94 NULL", false};
  // The flag makes the value NULL, whatever its text; an empty text without the flag would be an
  // empty string.
  r.Params["none"] = ParamValue{"", true};
  Response resp = Run(w, r);
  ASSERT_EQ(resp.Error, "");
  ASSERT_EQ(resp.Rows.size(), 1u);
  EXPECT_EQ(resp.Rows[0][0].Data, r.Params["text"].Text);
  EXPECT_EQ(resp.Rows[0][1].Kind, Kind::Null);
  EXPECT_EQ(resp.Rows[0][2].Data, r.Params["text"].Text + "!");
  EXPECT_EQ(resp.Params, r.Params);
}

TEST_F(WorkspaceTest, AnEmitErrorStopsTheRequest) {
  Workspace w;
  Connect(w);
  int rowsEvents = 0;
  EmitFunc stop = [&](const Context&, uint64_t, std::string_view kind, int,
                      const std::vector<Column>&, const std::vector<Row>&) -> vantel::Status {
    // The start event has to pass, so that the failure falls in the middle of the rows, with the
    // statement already running.
    if (kind != "rows") return Ok();
    ++rowsEvents;
    return Fail("the grid is gone");
  };
  Request r = QueryAt("SELECT * FROM items");
  r.RowLimit = 1000;
  Response resp = Run(w, r, stop);
  EXPECT_EQ(resp.Error, "the grid is gone");
  // A count of one shows that no further rows are offered after the receiver has failed, and the
  // next check shows that the partial result is dropped.
  EXPECT_EQ(rowsEvents, 1);
  EXPECT_TRUE(resp.Rows.empty());
  // The session is free again for the next request.
  EXPECT_EQ(Run(w, QueryAt("SELECT 1")).Error, "");
}

TEST_F(WorkspaceTest, RowsTheReceiverTakesAreNotInTheResponse) {
  Workspace w;
  Connect(w);
  for (bool take : {false, true}) {
    SCOPED_TRACE(take ? "the receiver takes the rows" : "the receiver only reads them");
    std::vector<Row> taken;
    std::size_t seen = 0;
    // Here the rows arrive by non-const reference, unlike in Emitted, so the receiver may take
    // them. What it leaves in the vector ends up in the response.
    EmitFunc emit = [&](const Context&, uint64_t, std::string_view kind, int,
                        const std::vector<Column>&, std::vector<Row>& rows) -> vantel::Status {
      if (kind != "rows") return Ok();
      seen += rows.size();
      if (take) {
        std::move(rows.begin(), rows.end(), std::back_inserter(taken));
        // Moving the elements out leaves 'empty' rows that still count in the vector; clearing it
        // is what marks them as taken.
        rows.clear();
      }
      return Ok();
    };
    Response r = Run(w, QueryAt("SELECT id FROM items ORDER BY id"), emit);
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(seen, 450u);
    EXPECT_EQ(r.Summary.Rows, 450);
    // The rows must be in one place and not in the other: in `taken` when the receiver took them,
    // in the response when it did not. The summary above counts 450 in both cases.
    EXPECT_EQ((take ? r.Rows : taken).size(), 0u);
    const std::vector<Row>& result = take ? taken : r.Rows;
    ASSERT_EQ(result.size(), 450u);
    // Comparing each id with its index shows that the batches were joined in order, with none lost
    // or repeated.
    for (size_t i = 0; i < result.size(); ++i) ASSERT_EQ(result[i][0].Data, std::to_string(i + 1));
  }
}

TEST_F(WorkspaceTest, RowLimitsOfRunsToolReadsAndFetchMore) {
  Workspace w;
  Connect(w);
  const std::string million =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
      "SELECT i FROM n";
  // Shows which limit wins. A tool asking for 100,000 rows gets 10,000; a run that names no limit
  // gets 1,000; a RowLimit of 2,500 is kept; a Limit of 200,000 is cut to 100,000. The source has
  // a million rows, so it is the limit that ends each read.
  struct Case {
    bool tool;
    int rowLimit;
    int limit;
    size_t rows;
  };
  for (const Case& c : {Case{true, 100'000, 0, 10'000}, Case{false, 0, 0, 1'000},
                        Case{false, 2'500, 0, 2'500}, Case{false, 0, 200'000, 100'000}}) {
    Request r = QueryAt(million);
    r.Tool = c.tool;
    r.RowLimit = c.rowLimit;
    r.Limit = c.limit;
    Response resp = Run(w, r);
    ASSERT_EQ(resp.Error, "");
    EXPECT_EQ(resp.Rows.size(), c.rows) << c.tool << " " << c.rowLimit << " " << c.limit;
    EXPECT_EQ(resp.Summary.Stop, "rows");
    EXPECT_FALSE(resp.Summary.Complete);
    EXPECT_NE(resp.LimitNote, "");
  }
  // Without a limit of its own a request keeps the connection's.
  Request c = Ask("connect");
  c.Path = file_.string();
  c.RowLimit = 3'000;
  ASSERT_EQ(Run(w, c).RowLimit, 3'000);
  // The query names no limit, so it gets the connection's 3,000 and not the 1,000 seen in the
  // table above.
  EXPECT_EQ(Run(w, QueryAt(million)).Rows.size(), 3'000u);
}

TEST_F(WorkspaceTest, DatasetIDsOnlyGrowAcrossWorkspacesAndThreads) {
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  // The outer vector has its full size before the threads start, and each thread appends to its
  // own list, so no lock is needed.
  std::vector<std::vector<uint64_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop changes it while the threads are running.
    threads.emplace_back([&, t] {
      Workspace w;
      Request c = Ask("connect");
      c.Path = file_.string();
      (void)w.Execute(Context::Background(), nullptr, c);
      for (int i = 0; i < kEach; ++i) {
        // Ids drawn by a query alternate with ids drawn directly, to show that both come from one
        // sequence.
        ids[t].push_back(w.Execute(Context::Background(), nullptr, QueryAt("SELECT 1")).DatasetID);
        ids[t].push_back(DatasetID());
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<uint64_t> all;
  for (const auto& list : ids) {
    // Sorted and without equal neighbours means strictly rising within a thread. The set below
    // then has 4 * 25 * 2 = 200 members only if no two threads got the same id.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end());
    all.insert(list.begin(), list.end());
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach * 2));
  // Zero must stay free, since the prefetch tests read a DatasetID of zero as an answer without
  // data.
  EXPECT_EQ(all.count(0), 0u);
}

TEST_F(WorkspaceTest, TheReadOnlySessionRefusesWrites) {
  Workspace w;
  Connect(w);
  const std::string before = FileHash(file_);
  // The second statement starts with WITH, like many reads, so looking at the first word would not
  // be enough to refuse it.
  for (const std::string sql :
       {"INSERT INTO orders VALUES (1, 1, 1)", "WITH x AS (SELECT 1) DELETE FROM items"}) {
    Response r = Run(w, QueryAt(sql));
    EXPECT_NE(r.Error, "") << sql;
    EXPECT_TRUE(r.NeedsWrite) << sql;
  }
  Response begin = Run(w, Ask("begin"));
  EXPECT_EQ(begin.Error, "Writing mode is off; turn it on to use transactions");
  // The hash covers the whole file, so a write that slipped through would show even if both
  // requests had reported an error.
  EXPECT_EQ(FileHash(file_), before);
}

TEST_F(WorkspaceTest, WritingModeTransactionReadsAndRollback) {
  Workspace w;
  Connect(w);
  Request on = Ask("write_mode");
  on.WriteMode = true;
  ASSERT_EQ(Run(w, on).Error, "");
  ASSERT_EQ(Run(w, Ask("begin")).Error, "");
  // The first member says that a transaction is open. The second stays false throughout this test.
  EXPECT_EQ(w.Transaction(), std::make_pair(true, false));
  EXPECT_NE(Run(w, Ask("begin")).Error, "");

  // This goes straight to the writer connection. The row is uncommitted, so other connections
  // cannot see it, and a page that shows it must have been read on the writer.
  auto written = w.writer()->Exec(Context::Background(), "INSERT INTO orders VALUES (7, 3, 9)", {});
  ASSERT_TRUE(written.has_value()) << written.error().message();

  Response page = Run(w, Browse("orders"));
  ASSERT_EQ(page.Error, "");
  EXPECT_EQ(page.Rows.size(), 1u);
  // A Run inside the transaction sees its row, and says where it read.
  Response inside = Run(w, QueryAt("SELECT count(*) FROM orders"));
  ASSERT_EQ(inside.Error, "");
  EXPECT_EQ(inside.Rows[0][0].Data, "1");
  EXPECT_EQ(inside.Status, "in transaction");
  EXPECT_TRUE(inside.LimitNote.starts_with("Read in transaction")) << inside.LimitNote;
  EXPECT_EQ(w.Transaction(), std::make_pair(true, false));

  // A filtered read on the writer leaves the transaction and its rows as they were.
  Response filtered = Run(w, Browse("orders", 0, "qty > 1"));
  ASSERT_EQ(filtered.Error, "");
  EXPECT_EQ(filtered.Rows.size(), 1u);
  EXPECT_EQ(w.Transaction(), std::make_pair(true, false));
  // Refresh bypasses the cache. Without it the read after the rollback could be answered with the
  // page stored earlier, which still holds the undone row.
  Request fresh = Browse("orders");
  fresh.Refresh = true;
  EXPECT_EQ(Run(w, fresh).Rows.size(), 1u);

  ASSERT_EQ(Run(w, Ask("rollback")).Error, "");
  EXPECT_EQ(w.Transaction(), std::make_pair(false, false));
  EXPECT_EQ(Run(w, fresh).Rows.size(), 0u);
}

TEST_F(WorkspaceTest, LeavingWritingModeRollsBackAndCommitPersists) {
  Workspace w;
  Connect(w);
  Request on = Ask("write_mode");
  on.WriteMode = true;
  // WriteMode is left at its default, false, which makes this the request that turns the mode off.
  Request off = Ask("write_mode");
  ASSERT_TRUE(Run(w, on).WriteMode);
  ASSERT_EQ(Run(w, Ask("begin")).Error, "");
  ASSERT_TRUE(w.writer()->Exec(Context::Background(), "DELETE FROM items", {}).has_value());
  Response closed = Run(w, off);
  EXPECT_EQ(closed.Error, "");
  EXPECT_FALSE(closed.WriteMode);
  // Leaving the mode gives up the writer, so a pointer fetched earlier must not be used after
  // this. The count of 450 then shows that the open delete was undone, not committed.
  EXPECT_EQ(w.writer(), nullptr);
  EXPECT_EQ(Run(w, QueryAt("SELECT count(*) FROM items")).Rows[0][0].Data, "450");

  ASSERT_EQ(Run(w, on).Error, "");
  ASSERT_EQ(Run(w, Ask("begin")).Error, "");
  ASSERT_TRUE(w.writer()->Exec(Context::Background(), "DELETE FROM items WHERE id > 400", {}));
  Response commit = Run(w, Ask("commit"));
  EXPECT_EQ(commit.Error, "");
  EXPECT_TRUE(commit.Committed);
  // The first commit ended the transaction, so a second one is an error and not a silent success.
  EXPECT_EQ(Run(w, Ask("commit")).Error, "no transaction is open; nothing to commit");
  EXPECT_EQ(Run(w, QueryAt("SELECT count(*) FROM items")).Rows[0][0].Data, "400");
}

TEST_F(WorkspaceTest, BrowsePagesComeFromTheCacheUntilRefreshed) {
  Workspace w;
  Connect(w);
  Response first = Run(w, Browse("items"));
  ASSERT_EQ(first.Error, "");
  // The statement asks for 201 rows for a page of 200: the extra row only tells whether a next
  // page exists and is not shown. Ordering by the primary key keeps pages from overlapping.
  EXPECT_EQ(first.Query, "SELECT * FROM \"items\" ORDER BY \"id\" ASC LIMIT 201 OFFSET 0");
  ASSERT_EQ(first.Rows.size(), 200u);
  ASSERT_TRUE(first.TablePage.has_value());
  EXPECT_TRUE(first.TablePage->HasNext);
  EXPECT_EQ(first.Table, "items");
  EXPECT_NE(first.FetchedAt, SystemTime{});

  Response cached = Run(w, Browse("items"));
  // An equal DatasetID means that the same read was answered again; a refresh gives a higher one.
  EXPECT_EQ(cached.DatasetID, first.DatasetID);
  Request refresh = Browse("items");
  refresh.Refresh = true;
  Response again = Run(w, refresh);
  EXPECT_GT(again.DatasetID, first.DatasetID);

  // Exactly a page of rows: nothing beyond it.
  Response exact = Run(w, Browse("items", 0, "id <= 200"));
  EXPECT_EQ(exact.Rows.size(), 200u);
  // The filter leaves 200 rows where 201 were asked for, so there is no next page although this
  // one is full.
  EXPECT_FALSE(exact.TablePage->HasNext);
  EXPECT_EQ(exact.TablePage->Filter, "id <= 200");

  Response last = Run(w, Browse("items", 2));
  EXPECT_EQ(last.Rows.size(), 50u);
  EXPECT_FALSE(last.TablePage->HasNext);
  EXPECT_EQ(last.Rows[0][0].Data, "401");

  const uint64_t generation = w.cache()->generation();
  w.cache()->clear();
  EXPECT_GT(w.cache()->generation(), generation);
  EXPECT_EQ(w.cache()->size(), 0u);
  // After the clear the page has to be read from the database again, which shows as an id higher
  // than that of the refreshed read.
  EXPECT_GT(Run(w, Browse("items")).DatasetID, again.DatasetID);
}

TEST_F(WorkspaceTest, TheCacheKeepsItsBound) {
  datasetCache cache;
  // Writes entries 0 to kCacheResponses + 4, five more than fit, so entry 0 must be gone and the
  // last one must still be there.
  for (int i = 0; i < static_cast<int>(kCacheResponses) + 5; ++i) {
    Response r;
    r.Table = "t";
    r.Query = std::to_string(i);
    cache.put(r);
  }
  EXPECT_EQ(cache.size(), kCacheResponses);
  Response oldest;
  // A lookup takes a Response as its key; here Table and Query are enough to tell the entries
  // apart.
  oldest.Table = "t";
  oldest.Query = "0";
  EXPECT_EQ(cache.find(oldest), nullptr);
  oldest.Query = std::to_string(kCacheResponses + 4);
  EXPECT_NE(cache.find(oldest), nullptr);

  // Held bytes count too: the oldest large entries go first.
  Response large;
  // Each entry holds 100 MiB. The third brings the total to 300 MiB and pushes out `a` alone, so
  // two such entries fit and three do not.
  large.Rows.assign(1, Row{Cell{std::string(100 * 1024 * 1024, 'y'), 0, Kind::Text, false}});
  for (const char* name : {"a", "b", "c"}) {
    large.Table = name;
    cache.put(large);
  }
  Response probe;
  probe.Table = "a";
  EXPECT_EQ(cache.find(probe), nullptr);
  probe.Table = "c";
  EXPECT_NE(cache.find(probe), nullptr);
  probe.Table = "b";
  EXPECT_NE(cache.find(probe), nullptr);

  Response big;
  big.Table = "big";
  // One response of 300 MiB is over the bound by itself and is not kept at all.
  big.Rows.assign(3, Row{Cell{std::string(100 * 1024 * 1024, 'x'), 0, Kind::Text, false}});
  cache.put(big);
  EXPECT_EQ(cache.find(big), nullptr);
}

TEST_F(WorkspaceTest, SchemaAndCatalogViews) {
  Workspace w;
  Connect(w);
  Request schema = Ask("schema");
  schema.Table = "items";
  Response cols = Run(w, schema);
  ASSERT_EQ(cols.Error, "");
  ASSERT_EQ(cols.Rows.size(), 3u);
  EXPECT_EQ(cols.Rows[1][1].Data, "name");
  EXPECT_EQ(cols.Rows[1][2].Data, "TEXT");
  // A column declared without a type gives NULL, not an empty text.
  EXPECT_EQ(cols.Rows[2][2].Kind, Kind::Null);
  EXPECT_EQ(cols.Query, w.metadataSQL(schema));

  Request indexes = Ask("indexes");
  indexes.Table = "items";
  EXPECT_EQ(Run(w, indexes).MetadataNote, kMetadataNote);

  Request build = Ask("build");
  build.Table = "items";
  // The column is checked before the table: a valid table without a column gets this message, and
  // once a column is set, the unknown table is what gets refused.
  EXPECT_EQ(Run(w, build).Error, "select a table column first");
  build.Exploration.emplace();
  build.Exploration->Mode = "equal";
  build.Exploration->Column.Name = "name";
  build.Table = "nope";
  EXPECT_EQ(Run(w, build).Error, "select a catalog table first");
  schema.Table = "nope";
  EXPECT_NE(Run(w, schema).Error, "");
}

TEST_F(WorkspaceTest, BackgroundTwinSharesClientAndCacheAndPrefetches) {
  Workspace w;
  Connect(w);
  // A workspace the user works in must not prefetch; only the twin may.
  EXPECT_EQ(w.Prefetch(Context::Background(), nullptr, nullptr).error().message(),
            "prefetch needs a background workspace");
  auto twin = w.Background();
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->client(), w.client());
  EXPECT_EQ(twin->cache(), w.cache());
  EXPECT_EQ(twin->id(), w.id());
  EXPECT_TRUE(twin->background());

  Request schema = Ask("schema");
  schema.Table = "items";
  // The plain query is turned away, the schema and page 1 are read, and two unknown tables fail.
  // Page 1 again is already cached and brings no data, which does not start the count of failures
  // over. `missing` is the third failure and ends the run.
  std::vector<Request> queue = {QueryAt("SELECT 1"), schema,
                                Browse("items", 1),  Browse("nope"),
                                Browse("gone"),      Browse("items", 1),
                                Browse("missing"),   Browse("never reached")};
  size_t at = 0;
  std::vector<std::pair<std::string, bool>> emitted;  // action, answered with data
  Status done = twin->Prefetch(
      Context::Background(),
      [&]() -> std::pair<Request, bool> {
        if (at == queue.size()) return {Request{}, false};
        return {queue[at++], true};
      },
      [&](const Request& req, const Response& resp) {
        emitted.emplace_back(req.Action, resp.DatasetID != 0);
      });
  ASSERT_FALSE(done.has_value());
  EXPECT_NE(done.error().message().find("missing"), std::string::npos) << done.error().message();
  // Seven of the eight requests were fetched, so the queue is not asked again after the last
  // failure.
  EXPECT_EQ(at, 7u);
  const std::vector<std::pair<std::string, bool>> want = {
      {"query", false},  {"schema", true},  {"browse", true}, {"browse", false},
      {"browse", false}, {"browse", false}, {"browse", false}};
  EXPECT_EQ(emitted, want);
  // The twin must give back the connections it used, even though its run ended with an error.
  EXPECT_EQ(w.client()->FreeSlots(), 3);

  // What the twin read is the tab's cache now.
  Response page = Run(w, Browse("items", 1));
  EXPECT_EQ(page.Rows[0][0].Data, "201");
  Response cols = Run(w, schema);
  EXPECT_EQ(w.cache()->find(cols)->DatasetID, cols.DatasetID);
}

TEST_F(WorkspaceTest, TheTwinReadsAheadWhileTheTabRunsQueries) {
  Workspace w;
  Connect(w);
  auto twin = w.Background();
  ASSERT_NE(twin, nullptr);
  std::atomic<int> answered{0};
  std::thread ahead([&] {
    int page = 0;
    Status st = twin->Prefetch(
        Context::Background(),
        [&]() -> std::pair<Request, bool> {
          if (page == 30) return {Request{}, false};
          // Cycles through pages 0, 1 and 2, ten times each, the same pages that the tab browses
          // below.
          Request r = Browse("items", page++ % 3);
          // Without a refresh, pages already cached would come back without data and the count of
          // 30 would not be reached.
          r.Refresh = true;
          return {r, true};
        },
        [&](const Request&, const Response& r) {
          if (r.DatasetID != 0) ++answered;
        });
    EXPECT_TRUE(st.has_value()) << st.error().message();
  });
  for (int i = 0; i < 30; ++i) {
    Response r = Run(w, QueryAt("SELECT count(*) FROM items"));
    EXPECT_EQ(r.Error, "");
    Response page = Run(w, Browse("items", i % 3));
    EXPECT_EQ(page.Error, "");
  }
  // The thread uses locals of this test by reference, so it must end before they are checked or
  // destroyed.
  ahead.join();
  EXPECT_EQ(answered.load(), 30);
  EXPECT_EQ(w.client()->FreeSlots(), 3);
}

TEST_F(WorkspaceTest, PrefetchNeedsTwoFreeConnections) {
  Workspace w;
  Connect(w, 2);
  auto twin = w.Background();
  ASSERT_NE(twin, nullptr);
  // The queue is empty, yet the call fails: the connections are checked before any request is
  // fetched.
  Status st = twin->Prefetch(
      Context::Background(),
      [] {
        return std::pair<Request, bool>{Request{}, false};
      },
      [](const Request&, const Response&) {});
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().Is(errPoolFull));
  Workspace never;
  EXPECT_EQ(never.Background(), nullptr);

  // A twin of an earlier connection says so instead of blaming the pool.
  Connect(w);
  Status stale = twin->Prefetch(
      Context::Background(),
      [] {
        return std::pair<Request, bool>{Request{}, false};
      },
      [](const Request&, const Response&) {});
  ASSERT_FALSE(stale.has_value());
  EXPECT_TRUE(stale.error().Is(errSessionClosed));
}

TEST_F(WorkspaceTest, SeedKeepsOnlyErrorFreeTableReads) {
  Workspace w;
  Connect(w);
  Response page = Run(w, Browse("items"));
  Response failed = Run(w, Browse("nope"));
  Response query = Run(w, QueryAt("SELECT 1"));
  ASSERT_NE(failed.Error, "");
  Workspace reopened;
  Connect(reopened);
  // Of the four, only `page` is kept: `failed` carries an error, `query` is no table read, and the
  // last one is empty.
  reopened.Seed({page, failed, query, Response{}});
  EXPECT_EQ(reopened.cache()->size(), 1u);
  Response again = Run(reopened, Browse("items"));
  EXPECT_EQ(again.DatasetID, page.DatasetID);
  // The seeded page keeps its DatasetID but is answered with the id of the new session, not the
  // one it was read under.
  EXPECT_EQ(again.SessionID, reopened.id());
}

TEST_F(WorkspaceTest, ExplainGivesAPlanTree) {
  Workspace w;
  Connect(w);
  Request r = Ask("explain");
  // The IN subquery is there to give nested steps, and the join and the sort to give several steps
  // at the top. SQLite words its plans differently between versions, so the checks below use lower
  // bounds.
  r.Query =
      "SELECT * FROM items JOIN orders ON orders.item = items.id "
      "WHERE items.name IN (SELECT name FROM items WHERE id < 5) ORDER BY orders.qty";
  Response plan = Run(w, r);
  ASSERT_EQ(plan.Error, "");
  ASSERT_GE(plan.Plan.Nodes.size(), 4u);
  int roots = 0;
  int children = 0;
  for (size_t i = 0; i < plan.Plan.Nodes.size(); ++i) {
    const PlanNode& n = plan.Plan.Nodes[i];
    // Parents come before their children, with -1 for a top-level step, so a tree can be built in
    // one pass.
    EXPECT_LT(n.Parent, static_cast<int>(i));
    if (n.Parent == -1) {
      ++roots;
    } else {
      ++children;
      EXPECT_NE(plan.Plan.Nodes[n.Parent].Title.find("SUBQUERY"), std::string::npos);
    }
  }
  EXPECT_GE(roots, 2);
  EXPECT_GE(children, 1);
  EXPECT_TRUE(plan.Query.starts_with("EXPLAIN QUERY PLAN SELECT"));
}

TEST_F(WorkspaceTest, ExplainAnalyzeRunsOnePlainRead) {
  Workspace w;
  Connect(w);
  Request r = Ask("explain_analyze");
  // EXPLAIN is refused as well, since it would run the explanation and not the SELECT that is to
  // be timed.
  r.Query = "EXPLAIN SELECT 1";
  EXPECT_EQ(Run(w, r).Error,
            "Explain analyze expects a single SELECT or WITH statement; it executes the "
            "statement once to measure real timings");
  r.Query = "UPDATE items SET name = 'x'";
  Response update = Run(w, r);
  EXPECT_EQ(update.Error,
            "only SELECT, WITH and EXPLAIN are supported; no session control or scripts");
  EXPECT_TRUE(update.NeedsWrite);
  r.Query = "SELECT count(*) FROM items";
  Response ran = Run(w, r);
  ASSERT_EQ(ran.Error, "");
  EXPECT_EQ(ran.Rows[0][0].Data, "450");
  // Here the answer holds the rows and the duration of the statement, with no plan tree.
  EXPECT_TRUE(ran.Plan.Nodes.empty());
  EXPECT_GT(ran.DurationMS, 0.0);
}

TEST_F(WorkspaceTest, FullValueFromTheResultOrReadAgainByKey) {
  // The precision in printf repeats the character, giving 200,000 times `v` plus the three letters
  // of `end`: the 200,003 bytes checked below.
  Script(file_, "UPDATE items SET note = printf('%.*c', 200000, 'v') || 'end' WHERE id = 2;");
  Workspace w;
  Connect(w);
  Response page = Run(w, Browse("items"));
  ASSERT_EQ(page.Error, "");
  const Cell& clipped = page.Rows[1][2];
  ASSERT_TRUE(clipped.Truncated);
  // Bytes keeps the full length even though the cell's own text was cut.
  EXPECT_EQ(clipped.Bytes, 200003);

  // A held cell needs no connection at all.
  Workspace none;
  auto held = none.FullValue(Context::Background(), 0, 1, page);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->Data, "item 1");
  EXPECT_EQ(held->Kind, Kind::Text);

  // The page knows its key; without one a cut value cannot be read again.
  EXPECT_EQ(page.TablePage->Key, (std::vector<std::string>{"id"}));
  page.TablePage->Key.clear();
  auto noKey = w.FullValue(Context::Background(), 1, 2, page);
  ASSERT_FALSE(noKey.has_value());
  EXPECT_EQ(noKey.error().message(),
            "this value was cut short and the table has no key to read it again; narrow the query");

  page.TablePage->Key = {"id"};
  auto full = w.FullValue(Context::Background(), 1, 2, page);
  ASSERT_TRUE(full.has_value()) << full.error().message();
  EXPECT_EQ(full->Data.size(), 200003u);
  // The ending covers the last `v` and the suffix, so a value cut again on the second read would
  // be caught.
  EXPECT_TRUE(full->Data.ends_with("vend"));
  EXPECT_EQ(full->Kind, Kind::Text);

  EXPECT_EQ(none.FullValue(Context::Background(), 1, 2, page).error().message(),
            "this result belongs to a previous connection; run it again first");
  // A row beyond the 200 of the page gives an error instead of a read outside the vector.
  EXPECT_FALSE(w.FullValue(Context::Background(), 999, 0, page).has_value());
}

TEST_F(WorkspaceTest, AnEndedContextIsTheResponseError) {
  Workspace w;
  Connect(w);
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  Response r = w.Execute(ctx, nullptr, QueryAt("SELECT 1"));
  EXPECT_EQ(r.Error, "operation cancelled");
  EXPECT_EQ(r.Status, kCancelledStatus);
  auto [late, stop] = WithTimeout(Context::Background(), std::chrono::milliseconds(50));
  // The recursion has no end condition, so nothing but the 50 ms deadline can stop the statement.
  Request slow = QueryAt(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
      "SELECT count(*) FROM n");
  Response timed = w.Execute(late, nullptr, slow);
  EXPECT_TRUE(timed.Error.starts_with("query timed out after")) << timed.Error;
  // A timeout leaves the status empty, while a cancel sets kCancelledStatus, so a caller can tell
  // the two apart.
  EXPECT_EQ(timed.Status, "");
  EXPECT_EQ(Run(w, Ask("nonsense")).Error, "unknown request \"nonsense\"");
  EXPECT_TRUE(w.Close().has_value());
  EXPECT_EQ(w.client(), nullptr);
}

}  // namespace
}  // namespace vantel::db
