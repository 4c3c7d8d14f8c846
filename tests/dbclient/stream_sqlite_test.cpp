// Streamed reads against real SQLite files: batch sizes, preview clipping, the batch tick on a
// fake clock, row and byte limits, and full reads at their exact size limits.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "dbclient/core/result_stream.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/sqlite/sqlite_driver.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::Events;
using testing::Read;
using testing::Script;

// Builds a fresh SQLite file for each test, streams queries from it through a read session, and
// checks both the recorded events and the summary. Events keeps what the handler receives: its
// shape gives the row count of each batch between start and end, and rows() gives the cells. Most
// tests go through Query, whose clock stands still, while the tick test drives streamRows itself
// on a clock it moves by hand. The final test needs no database and compares the computed size of
// a cell with its real JSON.
class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "stream.db";
    // The sizes sit around the limits under test. Each big text has 100,000 characters, more than
    // the 65,536 a preview keeps. Blob 3 is exactly 8 MiB, blob 4 one byte more and blob 2 is 20
    // MiB. The row in wide has three 6 MiB cells, each below the cell limit but 18 MiB together.
    Script(file_,
           "CREATE TABLE n (i INTEGER);"
           "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) "
           "INSERT INTO n SELECT x FROM c;"
           "CREATE TABLE big (a TEXT, b TEXT, c TEXT);"
           "INSERT INTO big SELECT printf('%.*c', 100000, 'x'), printf('%.*c', 100000, 'y'), "
           "printf('%.*c', 100000, 'z') FROM n WHERE i <= 5;"
           "CREATE TABLE blobs (id INTEGER, b BLOB);"
           "INSERT INTO blobs VALUES (1, zeroblob(300000)), (2, zeroblob(20971520)),"
           " (3, zeroblob(8388608)), (4, zeroblob(8388609));"
           "CREATE TABLE wide (a BLOB, b BLOB, c BLOB);"
           "INSERT INTO wide VALUES (zeroblob(6291456), zeroblob(6291456), zeroblob(6291456));");
    client_ = testing::OpenClient(file_);
    // A fatal failure in SetUp keeps the test body from running, so no test uses a null client or
    // session.
    ASSERT_TRUE(client_);
    auto s = client_->openSession(Context::Background(), false);
    ASSERT_TRUE(s.has_value());
    session_ = *s;
  }

  // On a clock that never moves, so batches end by their size alone, however slow the machine.
  Result<QuerySummary> Query(const Statement& st, Events& events, bool full = false) {
    return session_->query(Context::Background(std::make_shared<FakeClock>()), full,
                           Duration::zero(), events.handler(), st);
  }

  // Members are destroyed in reverse order, so the fixture lets go of its session and client
  // before the directory that holds their file.
  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
  std::shared_ptr<Client> client_;
  std::shared_ptr<Session> session_;
};

TEST_F(StreamTest, BatchesOfAHundredRows) {
  Events events;
  auto sum = Query(Read("SELECT i FROM n WHERE i <= 250"), events);
  ASSERT_TRUE(sum.has_value()) << sum.error().message();
  // 250 rows fill two batches of 100, and the end of the result sends the remaining 50 without
  // waiting for a tick.
  EXPECT_EQ(events.shape(), "start 100 100 50 end");
  EXPECT_EQ(sum->Rows, 250);
  EXPECT_TRUE(sum->Complete);
  EXPECT_EQ(sum->Stop, "");
  EXPECT_EQ(events.list.front().Columns.at(0).Name, "i");
  EXPECT_EQ(events.list.front().Columns.at(0).DatabaseType, "INTEGER");
  // Integers travel as decimal text, and Kind is what tells them from strings.
  EXPECT_EQ(events.rows().back().at(0).Data, "250");
  EXPECT_EQ(events.rows().back().at(0).Kind, Kind::Int);
}

TEST_F(StreamTest, LargeTextsArriveAsPreviewsTwoRowsABatch) {
  Events events;
  auto sum = Query(Read("SELECT a, b, c FROM big"), events);
  ASSERT_TRUE(sum.has_value()) << sum.error().message();
  // A row of three previews holds 196,608 bytes. Two rows make 393,216, and the third goes to the
  // next batch although the 100-row limit is far away.
  EXPECT_EQ(events.shape(), "start 2 2 1 end");
  for (const Event& e : events.list) {
    int64_t bytes = 0;
    for (const Row& r : e.Rows) {
      for (const Cell& c : r) {
        EXPECT_EQ(c.Data.size(), 65'536u);
        // Bytes keeps the size of the stored value, so a reader can tell how much the preview
        // leaves out.
        EXPECT_EQ(c.Bytes, 100'000);
        EXPECT_TRUE(c.Truncated);
        EXPECT_EQ(c.Kind, Kind::Text);
        bytes += static_cast<int64_t>(c.Data.size());
      }
    }
    EXPECT_LE(bytes, kBatchBytes);
  }
  EXPECT_EQ(sum->ClippedCells, 15);
  // Held bytes count the previews and not the stored texts: 5 rows of 3 cells at 65,536 bytes
  // each.
  EXPECT_EQ(sum->HeldBytes, 15 * 65'536);
  EXPECT_TRUE(sum->Complete);
}

TEST_F(StreamTest, DefaultRowLimitStopsQuietly) {
  Events events;
  auto sum = Query(Read("SELECT i FROM n"), events);
  // Reaching a limit is a successful result; only the summary tells that rows were left out.
  ASSERT_TRUE(sum.has_value()) << sum.error().message();
  EXPECT_EQ(sum->Rows, 1'000);
  EXPECT_EQ(sum->Stop, "rows");
  EXPECT_TRUE(sum->Truncated);
  EXPECT_FALSE(sum->Complete);
  EXPECT_EQ(events.rows().size(), 1'000u);
  EXPECT_EQ(events.list.back().Kind, "end");
  EXPECT_EQ(LimitNote(*sum, 1'000, "query"),
            "Stopped at the 1,000-row limit; Fetch more reads the rest.");

  // Exactly as many rows as the limit read to the end: nothing was cut.
  Events exact;
  auto whole = Query(Read("SELECT i FROM n WHERE i <= 1000"), exact);
  ASSERT_TRUE(whole.has_value());
  // This is the edge case of the limit: after row 1,000 the stream must still find out that no
  // further row exists, or it would report a cut that never happened.
  EXPECT_TRUE(whole->Complete);
  EXPECT_EQ(whole->Stop, "");
  EXPECT_EQ(LimitNote(*whole, 1'000, "query"), "");
}

TEST_F(StreamTest, ByteBudgetStopsBeforeTheRowThatWouldPassIt) {
  Statement st = Read("SELECT a FROM big");
  // Two previews take 131,072 bytes and leave 300 for the JSON around them, while a third would
  // bring the text alone to 196,608.
  st.MaxBytes = 2 * 65'536 + 300;  // room for two previews and their JSON, not three
  Events events;
  auto sum = Query(st, events);
  ASSERT_TRUE(sum.has_value()) << sum.error().message();
  EXPECT_EQ(sum->Rows, 2);
  EXPECT_EQ(sum->Stop, "bytes");
  EXPECT_FALSE(sum->Complete);
  // The budget applies to the encoded size, so the row that would pass it is left out entirely and
  // not sent in part.
  EXPECT_LE(sum->EncodedBytes, st.MaxBytes);
}

TEST_F(StreamTest, BlobPreviewsNeverFailOnSize) {
  Events events;
  // Blob 2 is over the full-read cell limit, but this read asks for previews, so it comes back
  // clipped like the smaller one.
  auto sum = Query(Read("SELECT b FROM blobs WHERE id IN (1, 2) ORDER BY id"), events);
  ASSERT_TRUE(sum.has_value()) << sum.error().message();
  auto rows = events.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].Bytes, 300'000);
  EXPECT_EQ(rows[1][0].Bytes, 20'971'520);
  for (const Row& r : rows) {
    EXPECT_EQ(r[0].Data.size(), 65'536u);
    EXPECT_TRUE(r[0].Truncated);
    EXPECT_EQ(r[0].Kind, Kind::Binary);
  }
}

TEST_F(StreamTest, FullReadPassesEightMiBWholeAndRefusesMore) {
  Events events;
  auto sum = Query(Read("SELECT b FROM blobs WHERE id = 3"), events, true);
  ASSERT_TRUE(sum.has_value()) << sum.error().message();
  auto rows = events.rows();
  ASSERT_EQ(rows.size(), 1u);
  // Exactly 8,388,608 bytes still pass, so the cell limit is inclusive.
  EXPECT_EQ(rows[0][0].Data.size(), 8'388'608u);
  EXPECT_FALSE(rows[0][0].Truncated);
  EXPECT_EQ(events.shape(), "start 1 end");

  const char* kText =
      "full read exceeds the 8 MiB cell or 16 MiB row limit; no clipped value can be exported";
  // One blob is a single byte over the cell limit, the wide row breaks only the row limit, and the
  // 20 MiB blob is over both. They share one message.
  for (const char* sql : {"SELECT b FROM blobs WHERE id = 4", "SELECT a, b, c FROM wide",
                          "SELECT b FROM blobs WHERE id = 2"}) {
    Events more;
    auto failed = Query(Read(sql), more, true);
    ASSERT_FALSE(failed.has_value()) << sql;
    EXPECT_EQ(failed.error().message(), kText) << sql;
  }
}

TEST_F(StreamTest, FullReadSendsEachRowAlone) {
  Events events;
  auto sum = Query(Read("SELECT i FROM n WHERE i <= 3"), events, true);
  ASSERT_TRUE(sum.has_value());
  // The same three rows would share one batch in a preview read.
  EXPECT_EQ(events.shape(), "start 1 1 1 end");
  Events empty;
  ASSERT_TRUE(Query(Read("SELECT i FROM n WHERE i < 0"), empty, true).has_value());
  // An empty result still sends start and end, with no empty batch between them.
  EXPECT_EQ(empty.shape(), "start end");
}

// Rows handed back after their event are filled again: each cell carries nothing of the value
// it held before (kind, bytes, text), in batched and in full reads.
TEST_F(StreamTest, RowsFilledAgainCarryNothingOver) {
  // Columns a and b have no declared type, so SQLite stores each value with the type it was given.
  // The kinds in a repeat every 4 rows and the long text in b every 3. Row 3, for instance, holds
  // a blob and 900 characters, and row 4 is NULL in both, where leftovers would show.
  Script(file_,
         "CREATE TABLE mixed (i INTEGER PRIMARY KEY, a, b);"
         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 600) "
         "INSERT INTO mixed SELECT x, CASE x % 4 WHEN 0 THEN NULL WHEN 1 THEN x WHEN 2 THEN "
         "'text ' || x ELSE x'00ff' END, CASE WHEN x % 3 = 0 THEN printf('%.*c', 900, 'q') "
         "END FROM c;");
  // The 600 rows stay below the default limit of 1,000, so the preview read also reaches the end.
  for (bool full : {false, true}) {
    Events events;
    auto sum = Query(Read("SELECT a, b FROM mixed ORDER BY i"), events, full);
    ASSERT_TRUE(sum.has_value()) << sum.error().message();
    const auto rows = events.rows();
    ASSERT_EQ(rows.size(), 600u);
    for (int x = 1; x <= 600; ++x) {
      const Cell& a = rows[static_cast<size_t>(x - 1)].at(0);
      const Cell& b = rows[static_cast<size_t>(x - 1)].at(1);
      switch (x % 4) {
        case 0:
          EXPECT_EQ(a, Cell{}) << x;
          break;
        case 1:
          // The extra parentheses keep the preprocessor from splitting the braced Cell at its
          // commas into more macro arguments.
          EXPECT_EQ(a, (Cell{std::to_string(x), static_cast<int32_t>(std::to_string(x).size()),
                             Kind::Int, false}))
              << x;
          break;
        case 2:
          EXPECT_EQ(a.Data, "text " + std::to_string(x));
          EXPECT_EQ(a.Kind, Kind::Text);
          break;
        default:
          // The length is given because the literal starts with a zero byte and would otherwise
          // become an empty string.
          EXPECT_EQ(a, (Cell{std::string("\x00\xff", 2), 2, Kind::Binary, false})) << x;
      }
      if (x % 3 == 0) {
        EXPECT_EQ(b.Data, std::string(900, 'q')) << x;
      } else {
        EXPECT_EQ(b, Cell{}) << x;
      }
    }
  }
}

// Rows that wait for the test before the second row, so the clock can move in between.
class gatedRows final : public driverRows {
 public:
  explicit gatedRows(std::unique_ptr<driverRows> inner) : inner_(std::move(inner)) {}
  const std::vector<Column>& columns() const override { return inner_->columns(); }
  Result<bool> next(Row& row, int64_t& clipped) override {
    // The counter is compared before it is raised: the first call sees 0 and passes, the second
    // sees 1 and waits, and later calls pass again.
    if (calls_++ == 1) {
      std::unique_lock lock(mu_);
      gate_.wait(lock, [&] { return open_; });
    }
    return inner_->next(row, clipped);
  }
  void open() {
    {
      // The flag changes under the mutex, so a reader that has just found it false cannot miss the
      // notification before it starts to wait.
      std::lock_guard lock(mu_);
      open_ = true;
    }
    gate_.notify_all();
  }

 private:
  std::unique_ptr<driverRows> inner_;
  int calls_ = 0;
  std::mutex mu_;
  std::condition_variable gate_;
  bool open_ = false;
};

TEST_F(StreamTest, TickOnTheFakeClockSendsThePendingBatch) {
  auto clock = std::make_shared<FakeClock>();
  const Context ctx = Context::Background(clock);
  // The test uses the driver directly and not a session, because it has to put the gate between
  // the rows and streamRows.
  auto conn = sqliteDriver().connect(ctx, connectTarget{file_.string(), "", connRole::read, {}});
  ASSERT_TRUE(conn.has_value());
  auto rows = (*conn)->query("SELECT i FROM n WHERE i <= 3", {}, readOptions{});
  ASSERT_TRUE(rows.has_value());
  auto gated = std::make_unique<gatedRows>(std::move(*rows));
  // The unique_ptr is moved into streamRows, so this raw pointer is what the test thread keeps for
  // opening the gate.
  gatedRows* gate = gated.get();
  Events events;
  Result<QuerySummary> sum = Fail("not run");
  std::thread reader([&] {
    sum = streamRows(ctx, **conn, std::move(gated), streamLimits{}, events.handler(), 15);
  });
  // The first row waits in the batch until a tick; move the clock until it is sent.
  for (int i = 0; i < 2'000 && events.shape() != "start 1"; ++i) {
    clock->Advance(kBatchTick);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // This must not be an ASSERT: returning here would destroy a joinable thread, which ends the
  // process, and the gate would stay shut.
  EXPECT_EQ(events.shape(), "start 1");
  gate->open();
  // The reader thread writes sum, so it is read only after the join.
  reader.join();
  ASSERT_TRUE(sum.has_value()) << sum.error().message();
  // The clock stands still again, so rows 2 and 3 travel together when the result ends.
  EXPECT_EQ(events.shape(), "start 1 2 end");
  EXPECT_EQ(sum->Rows, 3);
}

// The size is computed without building the JSON, so it must follow each escaping rule of
// MarshalJSON exactly, including those for control characters, invalid UTF-8, binary data and
// clipped cells.
TEST(EncodedCellBytes, MatchesTheJSONForm) {
  const Cell cells[] = {
      {"", 0, Kind::Null, false},
      {"123", 3, Kind::Int, false},
      {"a\"b\\c\n<&>\x01\xe2\x80\xa8z", 14, Kind::Text, false},
      {"say \"hi\" <a&b> \\ ~\x7f", 21, Kind::Text, false},
      {std::string("\xff\x00\x10", 3), 3, Kind::Binary, false},
      {"caf\xc3\xa9", 100'000, Kind::Text, true},
      {std::string("\xff\xfe", 2), 2, Kind::Text, false},
  };
  for (const Cell& c : cells) {
    EXPECT_EQ(encodedCellBytes(c), static_cast<int64_t>(c.MarshalJSON().size())) << c.MarshalJSON();
  }
  // Longer texts are counted eight bytes at a time: every byte that needs a look, at every
  // place of a word and in the tail, and the bytes just inside and outside the plain range.
  const std::string looks[] = {"\"",       "\\",
                               "<",        ">",
                               "&",        "\n",
                               "\x1f",     "\x7f",
                               " ",        "~",
                               "\xc3\xa9", "\xe2\x80\xa8",
                               "\xff",     std::string(1, '\0')};
  for (const std::string& look : looks) {
    // Twenty bytes are two words of eight and a tail of four. A look of several bytes replaces one
    // letter and lengthens the text, so three bytes placed at 6 cover 6 to 8 and cross the first
    // word boundary.
    for (size_t at = 0; at <= 19; ++at) {
      std::string text(20, 'a');
      text.replace(at, 1, look);
      const Cell c{text, static_cast<int32_t>(text.size()), Kind::Text, false};
      EXPECT_EQ(encodedCellBytes(c), static_cast<int64_t>(c.MarshalJSON().size()))
          << c.MarshalJSON();
    }
  }
}

}  // namespace
}  // namespace vantel::db
