// The TDS peer against independent clients run as child programs: FreeTDS's tsql and bsqldb,
// and jTDS (a Java implementation of TDS that shares no code with FreeTDS), so that the peer and
// FreeTDS cannot agree on one misreading of the protocol.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "fixtures/tds_peer.h"
#include "fixtures/tds_wire.h"
#include "support/test_env.h"

namespace vantel::fixtures {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kJtdsJar = "/usr/share/java/jtds.jar";  // where libjtds-java puts it

// An unset PATH falls back to the two standard directories. LookPath and RunChild both take their
// search path from here, so a program that passes the check for presence is looked up on the same
// path when it is started.
std::string PathEnv() {
  const char* p = std::getenv("PATH");
  return p ? p : "/usr/bin:/bin";
}

// Skips (fails under CI) when a program the test needs is missing.
#define REQUIRE_PROGRAM(name)                                                               \
  do {                                                                                      \
    if (!LookPath(name, PathEnv())) {                                                       \
      if (::vantel::testing::UnderCI()) FAIL() << name << " is missing; run scripts/setup"; \
      GTEST_SKIP() << name << " is missing; run scripts/setup";                             \
    }                                                                                       \
  } while (0)

// Starts argv[0], so argv must not be empty, with the caller's variables plus PATH and LC_ALL. A
// child that cannot be run is recorded as a non-fatal failure and comes back as a default
// ProcessOutput, so the calling test goes on to its own checks. A child that runs but exits with
// an error is not a failure here; tests that care look at out.exit.
ProcessOutput RunChild(std::vector<std::string> argv, std::vector<std::string> env,
                       std::string stdin_data = "") {
  ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.env = std::move(env);
  spec.env.push_back("PATH=" + PathEnv());
  // The tests compare non-ASCII cells byte for byte as UTF-8, so the children must not pick up an
  // encoding from the machine's own locale.
  spec.env.push_back("LC_ALL=C.UTF-8");
  spec.stdin_data = std::move(stdin_data);
  // The time limit keeps a client that waits for an answer it never gets from hanging the whole
  // test run.
  auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(60));
  auto out = Run(ctx, spec);
  cancel();
  if (!out) ADD_FAILURE() << spec.argv[0] << ": " << out.error().message();
  return out ? *out : ProcessOutput{};
}

// A freetds.conf with one section "peer" for the peer's port.
class FreeTds {
 public:
  // encryption: FreeTDS's setting ("off" offers none, "request" offers it, "require" insists);
  // ca_file: when given, the peer's certificate must verify against it.
  FreeTds(int port, const std::string& encryption, const std::string& ca_file = "") {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // any client can read the file. The "ca file" line is written only when a path is given;
    // without it the section says nothing about verifying the peer's certificate.
    std::ofstream(dir_ / "freetds.conf") << fmt::format(
        "[peer]\n\thost = 127.0.0.1\n\tport = {}\n\ttds version = 7.4\n"
        "\tencryption = {}\n\tclient charset = UTF-8\n{}",
        port, encryption, ca_file.empty() ? "" : "\tca file = " + ca_file + "\n");
  }
  // FREETDSCONF selects the file written by the constructor, and pointing HOME at the same
  // directory keeps a developer's own .freetds.conf from changing the result.
  std::vector<std::string> Env() const {
    return {"FREETDSCONF=" + (dir_ / "freetds.conf").string(), "HOME=" + dir_.path().string()};
  }
  // The SQL goes in through standard input: "go" on a line of its own sends the batch and "exit"
  // ends the session. The default password is the one that a TdsPeer built without options
  // accepts.
  ProcessOutput Tsql(const std::string& sql, const std::string& password = "secret") const {
    return RunChild({"tsql", "-S", "peer", "-U", "sa", "-P", password}, Env(),
                    sql + "\ngo\nexit\n");
  }
  ProcessOutput Bsqldb(const std::string& sql) const {
    // The file is rewritten on each call. The newline added here becomes part of the batch that
    // reaches the peer, which is why the ThreeRows test for bsqldb expects it in the logged SQL.
    std::ofstream(dir_ / "query.sql") << sql << "\n";
    return RunChild({"bsqldb", "-S", "peer", "-U", "sa", "-P", "secret", "-t", "|", "-i",
                     (dir_ / "query.sql").string()},
                    Env());
  }
  const testing::TempDir& dir() const { return dir_; }

 private:
  testing::TempDir dir_;
};

// The password as LOGIN7 carries it (UTF-16, nibbles swapped, XOR 0xA5), and as plain UTF-16.
std::vector<std::string> PasswordForms(const std::string& password) {
  // Encoding comes first because the scrambling works on the UTF-16 bytes. For "s", the bytes 73
  // 00 become 92 A5: 0x73 with its nibbles swapped is 0x37, and 0x37 XOR 0xA5 is 0x92, while the
  // zero byte turns into 0xA5.
  std::string utf16 = tds::Utf8ToUtf16(password);
  std::string scrambled = utf16;
  for (char& c : scrambled) {
    // The unsigned copy matters where char is signed: shifting a negative value right would drag
    // sign bits into the low nibble.
    const auto b = static_cast<std::uint8_t>(c);
    c = static_cast<char>((((b & 0x0F) << 4) | (b >> 4)) ^ 0xA5);
  }
  return {utf16, scrambled};
}

// Three rows of the types every TDS 7.1 client knows (jTDS speaks 7.1, which has no datetime2).
TdsReply ThreeRows() {
  // Cells are given as text, with nullopt for NULL and "" for an empty value. Row 1 holds
  // 9007199254740993, which is 2^53 + 1 and would be rounded by a detour through a double. Row 2
  // has non-ASCII text, negative numbers and an empty binary, and row 3 is NULL everywhere except
  // its id. The column order matters to the bsqldb test, which removes the guid by its position.
  return TdsReply::Rows(
      {{"id", TdsType::kInt},
       {"name", TdsType::kNVarChar},
       {"amount", TdsType::kDecimal, 10, 2},
       {"big", TdsType::kBigInt},
       {"flag", TdsType::kBit},
       {"guid", TdsType::kUniqueIdentifier},
       {"raw", TdsType::kVarBinary}},
      {{"1", "O'Brien", "12.50", "9007199254740993", "1", "6F9619FF-8B86-D011-B42D-00C04FC964FF",
        std::string("\x01\xab", 2)},
       {"2", "\xC3\x9Cml\xC3\xA4ut \xE2\x98\x83", "-0.05", "-1", "0",
        "00000000-0000-0000-0000-000000000000", ""},
       {"3", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}});
}

TEST(TdsPeerTsql, ThreeRowsWithTypedCells) {
  REQUIRE_PROGRAM("tsql");
  TdsPeer peer;
  peer.AddReply("SELECT * FROM people", ThreeRows());
  peer.Start();
  FreeTds tds(peer.port(), "off");
  const ProcessOutput out = tds.Tsql("SELECT * FROM people");
  EXPECT_THAT(out.out, HasSubstr("id\tname\tamount\tbig\tflag\tguid\traw\n"));
  EXPECT_THAT(out.out, HasSubstr("1\tO'Brien\t12.50\t9007199254740993\t1\t"
                                 "6F9619FF-8B86-D011-B42D-00C04FC964FF\t01ab\n"));
  // The empty binary shows up as nothing between the last tab and the newline, while a NULL in row
  // 3 is printed as a word, so the two must reach the client as different values.
  EXPECT_THAT(out.out, HasSubstr("2\t\xC3\x9Cml\xC3\xA4ut \xE2\x98\x83\t-0.05\t-1\t0\t"
                                 "00000000-0000-0000-0000-000000000000\t\n"));
  EXPECT_THAT(out.out, HasSubstr("3\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\n"));
  EXPECT_THAT(out.out, HasSubstr("(3 rows affected)"));
}

TEST(TdsPeerTsql, BadPasswordGets18456) {
  REQUIRE_PROGRAM("tsql");
  TdsPeer peer;
  peer.Start();
  FreeTds tds(peer.port(), "off");
  const ProcessOutput out = tds.Tsql("SELECT 1", "wrong");
  EXPECT_FALSE(out.exit.success());
  // Both output streams are searched together, so the test does not depend on which one tsql uses
  // for server messages.
  EXPECT_THAT(out.err + out.out, HasSubstr("Login failed for user 'sa'"));
  EXPECT_THAT(out.err + out.out, HasSubstr("18456"));
  // Exactly one entry shows that the peer logged the refusal and that the client did not try a
  // second time.
  EXPECT_THAT(peer.Log(TdsLogEntry::Kind::kLoginRefused), ::testing::SizeIs(1));
}

// A client that demands encryption never sends its login to a peer that offers none; the
// received bytes prove the password never travelled.
TEST(TdsPeerTsql, RequiredEncryptionSendsNoLoginToAPeerWithoutIt) {
  REQUIRE_PROGRAM("tsql");
  // A long, distinctive password makes a search through the raw bytes meaningful, since a short
  // one could turn up by chance.
  TdsPeer peer({.password = "Unique-Secret-42"});
  peer.Start();
  FreeTds tds(peer.port(), "require");
  const ProcessOutput out = tds.Tsql("SELECT 1", "Unique-Secret-42");
  EXPECT_FALSE(out.exit.success());
  auto prelogins = peer.Log(TdsLogEntry::Kind::kPrelogin);
  // This has to be an ASSERT because the next check indexes the first entry.
  ASSERT_EQ(prelogins.size(), 1u);
  EXPECT_EQ(prelogins[0].detail, "encryption=1");  // the client asked for encryption
  EXPECT_THAT(peer.Log(TdsLogEntry::Kind::kLogin), ::testing::IsEmpty());
  // Both forms are searched for, so neither a properly scrambled LOGIN7 nor a plain copy of the
  // password could go unnoticed.
  const std::string bytes = peer.ReceivedBytes();
  for (const std::string& form : PasswordForms("Unique-Secret-42"))
    EXPECT_EQ(bytes.find(form), std::string::npos);
}

// TLS inside PRELOGIN: the login only when both sides say "off", else the whole session.
TEST(TdsPeerTsql, TlsCarriesTheLoginOrTheWholeSession) {
  REQUIRE_PROGRAM("tsql");
  struct Case {
    TdsPeerOptions::Encryption answer;
    const char* client;
    const char* handshake;
    bool batch_in_clear;
  };
  // The first row is the login-only case: the peer answers "off" to a client that merely requests
  // encryption, so the password is hidden but the batch that follows is readable. In the other
  // three rows TLS stays on, and the batch must not be found either.
  const Case cases[] = {
      {TdsPeerOptions::Encryption::kOff, "request", "completed; login only", true},
      {TdsPeerOptions::Encryption::kOn, "request", "completed", false},
      {TdsPeerOptions::Encryption::kOn, "require", "completed", false},
      {TdsPeerOptions::Encryption::kRequired, "require", "completed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client);
    // Each case gets a fresh peer, so the log counts below start from zero and the received bytes
    // belong to one session.
    TdsPeer peer({.encryption = c.answer, .password = "Unique-Secret-42"});
    peer.AddReply("SELECT * FROM people", ThreeRows());
    peer.Start();
    FreeTds tds(peer.port(), c.client);
    const ProcessOutput out = tds.Tsql("SELECT * FROM people", "Unique-Secret-42");
    EXPECT_THAT(out.out, HasSubstr("(3 rows affected)")) << out.err;
    auto handshakes = peer.Log(TdsLogEntry::Kind::kTlsHandshake);
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_EQ(handshakes[0].detail, c.handshake);
    ASSERT_EQ(peer.Log(TdsLogEntry::Kind::kLogin).size(), 1u);
    // The peer's log holds the decoded password, while the search below does not find it in the
    // received bytes. Together they show that the login did arrive and that it travelled
    // encrypted.
    EXPECT_EQ(peer.Log(TdsLogEntry::Kind::kLogin)[0].password, "Unique-Secret-42");
    const std::string bytes = peer.ReceivedBytes();
    for (const std::string& form : PasswordForms("Unique-Secret-42"))
      EXPECT_EQ(bytes.find(form), std::string::npos);
    // Comparing two booleans checks both directions: the SQL text must be present in UTF-16 when
    // batch_in_clear is set and absent when it is not.
    EXPECT_EQ(bytes.find(tds::Utf8ToUtf16("SELECT * FROM people")) != std::string::npos,
              c.batch_in_clear);
  }
}

TEST(TdsPeerTsql, VerifiedTlsTrustsOnlyThePeersCa) {
  REQUIRE_PROGRAM("tsql");
  TdsPeer peer({.encryption = TdsPeerOptions::Encryption::kOn});
  peer.AddReply("SELECT * FROM people", ThreeRows());
  peer.Start();
  FreeTds trusted(peer.port(), "require", peer.ca_file().string());
  EXPECT_THAT(trusted.Tsql("SELECT * FROM people").out, HasSubstr("(3 rows affected)"));

  // This second peer is never started. It only supplies a CA file that did not sign the first
  // peer's certificate, so the client must give up during the handshake, before it sends a login.
  TdsPeer other({.encryption = TdsPeerOptions::Encryption::kOn});
  FreeTds untrusted(peer.port(), "require", other.ca_file().string());
  const ProcessOutput out = untrusted.Tsql("SELECT * FROM people");
  EXPECT_FALSE(out.exit.success());
  EXPECT_EQ(peer.Log(TdsLogEntry::Kind::kLogin).size(), 1u);  // only the trusted client's
}

TEST(TdsPeerBsqldb, ThreeRows) {
  REQUIRE_PROGRAM("bsqldb");
  TdsPeer peer;
  // bsqldb prints no uniqueidentifier (nor datetime2): "type 36 not supported, sorry".
  TdsReply reply = ThreeRows();
  std::vector<TdsColumn>& columns = reply.results[0].columns;
  // Index 5 is the guid column. It has to go from the column list and from every row alike, or the
  // cells would no longer line up with their columns; "raw" then moves from index 6 to 5.
  columns.erase(columns.begin() + 5);
  for (TdsRow& row : reply.results[0].rows) row.erase(row.begin() + 5);
  peer.AddReply("SELECT * FROM people", reply);
  peer.Start();
  FreeTds tds(peer.port(), "off");
  const ProcessOutput out = tds.Bsqldb("SELECT * FROM people");
  EXPECT_TRUE(out.exit.success()) << out.err;
  EXPECT_THAT(out.out, HasSubstr("1|O'Brien|12.50|9007199254740993|1|0x01ab\n"));
  // (db-lib cannot tell an empty binary from NULL, so row 2's last cell prints as NULL.)
  EXPECT_THAT(out.out, HasSubstr("2|\xC3\x9Cml\xC3\xA4ut \xE2\x98\x83|-0.05|-1|0|"));
  EXPECT_THAT(out.out, HasSubstr("3|NULL|NULL|NULL|NULL|NULL"));
  // Only the last batch is compared, which leaves room for batches the client library may send on
  // its own beforehand. The ASSERT protects the call to back().
  auto batches = peer.Log(TdsLogEntry::Kind::kBatch);
  ASSERT_FALSE(batches.empty());
  EXPECT_EQ(batches.back().request.sql, "SELECT * FROM people\n");
}

// jTDS: a tiny JDBC program compiled at test time.
constexpr const char* kProbe = R"java(
import java.sql.*;
public class JtdsProbe {
  // args: port database user password sql [value bound to the one parameter]
  public static void main(String[] a) throws Exception {
    Class.forName("net.sourceforge.jtds.jdbc.Driver");
    String url = "jdbc:jtds:sqlserver://127.0.0.1:" + a[0] + "/" + a[1] + ";prepareSQL=2";
    try (Connection c = DriverManager.getConnection(url, a[2], a[3])) {
      ResultSet r;
      if (a.length > 5) {
        PreparedStatement p = c.prepareStatement(a[4]);
        p.setString(1, a[5]);
        r = p.executeQuery();
      } else {
        r = c.createStatement().executeQuery(a[4]);
      }
      ResultSetMetaData m = r.getMetaData();
      StringBuilder h = new StringBuilder();
      for (int i = 1; i <= m.getColumnCount(); i++)
        h.append(i > 1 ? "|" : "").append(m.getColumnName(i)).append(":").append(m.getColumnTypeName(i));
      System.out.println(h);
      while (r.next()) {
        StringBuilder b = new StringBuilder();
        for (int i = 1; i <= m.getColumnCount(); i++) b.append(i > 1 ? "|" : "").append(r.getString(i));
        System.out.println(b);
      }
    } catch (SQLException e) {
      System.out.println("error " + e.getErrorCode() + " " + e.getMessage());
      System.exit(2);
    }
  }
}
)java";

// Compiles the probe into a temporary directory before each test and runs it from there. Its
// results come back as text on standard output: a header of name:type pairs, then one line per
// row, or a line starting with "error" and exit code 2.
class TdsPeerJtds : public ::testing::Test {
 protected:
  // A skip or a fatal failure in here also keeps the test body from running, so the tests can rely
  // on a compiled probe.
  void SetUp() override {
    if (!LookPath("javac", PathEnv()) || !std::filesystem::exists(kJtdsJar)) {
      if (testing::UnderCI()) FAIL() << "javac or jTDS is missing; run scripts/setup";
      GTEST_SKIP() << "javac or jTDS is missing; run scripts/setup";
    }
    // Java requires a public class to live in a file of the same name, so this name has to follow
    // the class in kProbe.
    std::ofstream(dir_ / "JtdsProbe.java") << kProbe;
    const ProcessOutput out = RunChild(
        {"javac", "-cp", kJtdsJar, "-d", dir_.path().string(), (dir_ / "JtdsProbe.java").string()},
        {"HOME=" + dir_.path().string()});
    ASSERT_TRUE(out.exit.success()) << out.err;
  }
  // properties: appended to the URL, e.g. ";ssl=require".
  ProcessOutput Probe(int port, const std::string& password, const std::string& sql,
                      std::optional<std::string> value = std::nullopt,
                      const std::string& properties = "") {
    // The order must match what main() reads. The properties ride on the database name, because
    // the probe pastes that argument into its URL: "shop;ssl=require" ends up as
    // ".../shop;ssl=require;prepareSQL=2".
    std::vector<std::string> argv = {"java",
                                     "-cp",
                                     std::string(kJtdsJar) + ":" + dir_.path().string(),
                                     "JtdsProbe",
                                     std::to_string(port),
                                     "shop" + properties,
                                     "sa",
                                     password,
                                     sql};
    // A sixth argument is what makes the probe use a PreparedStatement; without it the SQL goes
    // out as a plain statement.
    if (value) argv.push_back(*value);
    return RunChild(argv, {"HOME=" + dir_.path().string()});
  }
  testing::TempDir dir_;
};

TEST_F(TdsPeerJtds, LoginAndThreeRows) {
  TdsPeer peer;
  peer.AddReply("SELECT * FROM people", ThreeRows());
  peer.Start();
  const ProcessOutput out = Probe(peer.port(), "secret", "SELECT * FROM people");
  EXPECT_TRUE(out.exit.success()) << out.out << out.err;
  EXPECT_THAT(out.out, HasSubstr("id:int|name:nvarchar|amount:decimal|big:bigint|flag:bit|"
                                 "guid:uniqueidentifier|raw:varbinary\n"));
  // The same rows read differently from tsql's output: jTDS gives the binary as uppercase hex, and
  // a NULL appears as Java's "null".
  EXPECT_THAT(out.out, HasSubstr("1|O'Brien|12.50|9007199254740993|1|"
                                 "6F9619FF-8B86-D011-B42D-00C04FC964FF|01AB\n"));
  EXPECT_THAT(out.out, HasSubstr("2|\xC3\x9Cml\xC3\xA4ut \xE2\x98\x83|-0.05|-1|0|"
                                 "00000000-0000-0000-0000-000000000000|\n"));
  EXPECT_THAT(out.out, HasSubstr("3|null|null|null|null|null|null\n"));
  auto logins = peer.Log(TdsLogEntry::Kind::kLogin);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].database, "shop");
  EXPECT_EQ(logins[0].password, "secret");
  EXPECT_EQ(logins[0].tds_version, 0x71000001u);  // jTDS's TDS "8.0" is protocol 7.1
}

TEST_F(TdsPeerJtds, TlsInsidePrelogin) {
  TdsPeer peer({.encryption = TdsPeerOptions::Encryption::kOn});
  peer.AddReply("SELECT * FROM people", ThreeRows());
  peer.Start();
  const ProcessOutput out =
      Probe(peer.port(), "secret", "SELECT * FROM people", std::nullopt, ";ssl=require");
  EXPECT_THAT(out.out, HasSubstr("1|O'Brien|12.50|")) << out.out << out.err;
  auto handshakes = peer.Log(TdsLogEntry::Kind::kTlsHandshake);
  ASSERT_EQ(handshakes.size(), 1u);
  EXPECT_EQ(handshakes[0].detail, "completed");
  // With the peer set to kOn the whole session is encrypted, so the batch text must not appear
  // among the received bytes.
  EXPECT_EQ(peer.ReceivedBytes().find(tds::Utf8ToUtf16("SELECT * FROM people")), std::string::npos);
}

TEST_F(TdsPeerJtds, BadPasswordGets18456) {
  TdsPeer peer;
  peer.Start();
  const ProcessOutput out = Probe(peer.port(), "wrong", "SELECT 1");
  // The probe catches the SQLException and prints its code and message to standard output, so that
  // is where the refusal is looked for.
  EXPECT_THAT(out.out, HasSubstr("error 18456 Login failed for user 'sa'."));
}

TEST_F(TdsPeerJtds, BoundValueArrivesAsAnRpcParameter) {
  TdsPeer peer;
  // Only an RPC that carries a parameter is answered, and the answer is that parameter's value.
  // The name printed by the probe can therefore only have come through the parameter.
  peer.SetHandler([](const TdsRequest& r) -> std::optional<TdsReply> {
    if (r.kind != TdsRequest::Kind::kRpc || r.params.empty()) return std::nullopt;
    return TdsReply::Rows({{"echo", TdsType::kNVarChar}}, {{r.params[0].value}});
  });
  peer.Start();
  const ProcessOutput out =
      Probe(peer.port(), "secret", "SELECT name FROM people WHERE name = ?", "O'Brien");
  // The leading newline ties the match to a row of its own after the header line.
  EXPECT_THAT(out.out, HasSubstr("\nO'Brien\n")) << out.err;
  auto rpcs = peer.Log(TdsLogEntry::Kind::kRpc);
  ASSERT_EQ(rpcs.size(), 1u);
  const TdsRequest& r = rpcs[0].request;
  // The probe's URL sets prepareSQL=2, which makes jTDS run prepared statements through
  // sp_executesql.
  EXPECT_EQ(r.procedure, "sp_executesql");
  // The pattern allows extra spaces around @P0, since the driver may pad the place where the
  // question mark stood.
  EXPECT_THAT(r.sql, ::testing::MatchesRegex("SELECT name FROM people WHERE name = +@P0 *"));
  EXPECT_THAT(r.declarations, HasSubstr("@P0 nvarchar"));
  ASSERT_EQ(r.params.size(), 1u);
  EXPECT_EQ(r.params[0].value, "O'Brien");
  // Searching for "Brien" rather than the full name also catches a value spliced into the SQL with
  // its quote doubled, as in O''Brien.
  EXPECT_THAT(r.sql, Not(HasSubstr("Brien")));
}

}  // namespace
}  // namespace vantel::fixtures
