// Connections that sign in through AWS, against the PostgreSQL test server: an IAM token from
// the aws program shared by the warm-up and every pooled connection, a Secrets Manager secret
// read natively, a rotated password, a server that offers no TLS and never sees the token, and
// RDS servers verified against the RDS certificate authorities.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../dbclient/engine_cli.h"
#include "aws_test_env.h"
#include "base/unique_fd.h"
#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/driver.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/tls/rds_roots.h"
#include "dbclient/net/aws_auth.h"
#include "dbclient/net/profile_config.h"
#include "fake_aws.h"
#include "fixtures/test_certificates.h"
#include "test_hop.h"

namespace vantel::db {
namespace {

using awstest::AwsHome;
using awstest::AwsLoopback;
using testing::FakeAws;
using namespace std::chrono_literals;

// The PostgreSQL test server's host and port, and psql run as its superuser.
class PgServer {
 public:
  explicit PgServer(std::string url) : url_(std::move(url)), psql_(onPath("psql")) {
    auto parsed = parseConnectionURL(url_);
    EXPECT_TRUE(parsed.has_value());
    if (parsed) {
      port_ = parsed->Port;
      database_ = parsed->Database;
    }
  }
  void Sql(const std::string& sql) {
    // By its full path: the tests' fake aws narrows PATH to its own folder.
    auto run = vantel::testing::RunCli({psql_, "-X", "-q", "-v", "ON_ERROR_STOP=1", url_}, sql, {},
                                       scratch_.path());
    EXPECT_EQ(run.status, 0) << run.output;
  }
  const std::string& port() const { return port_; }
  const std::string& database() const { return database_; }

 private:
  static std::string onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
      const size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::string candidate = dirs.substr(start, end - start) + "/" + program;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return program;
  }

  std::string url_, psql_, port_, database_;
  vantel::testing::TempDir scratch_;
};

// A profile of the test server that signs in through AWS as `user`.
Profile awsProfile(const PgServer& pg, const std::string& user, bool secret) {
  Profile p;
  p.Name = "orders";
  p.Environment = "development";
  p.Engine = "postgres";
  p.Host = "localhost";
  p.Port = pg.port();
  p.Database = pg.database();
  p.Username = user;
  p.Auth = secret ? "aws-secret" : "aws-iam";
  p.AWSProfile = secret ? "" : "p";
  p.AWSRegion = "us-east-1";
  p.AWSSecret = secret ? "prod/orders" : "";
  return p;
}

// The config of the profile with its sign-in reading `clock`.
Config configOf(const Profile& p, std::shared_ptr<Clock> clock) {
  auto c = ConfigOf(p, "", "");
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().message());
  auto* made = dynamic_cast<AWSSignIn*>(c->Auth.get());
  EXPECT_NE(made, nullptr);
  c->Auth = std::make_shared<AWSSignIn>(made->settings(), std::move(clock));
  return *c;
}

std::string currentUser(Session& s) {
  Statement st;
  st.SQL = "SELECT current_user";
  std::string user;
  auto r = s.query(
      Context::Background(), false, Duration::zero(),
      [&](const Context&, Event& e) -> Status {
        if (!e.Rows.empty()) user = e.Rows[0][0].Data;
        return Ok();
      },
      st);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return user;
}

template <typename F>
bool eventuallyHolds(F done) {
  return testing::eventually(done);
}

class AwsSignInServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
    VANTEL_REQUIRE_SERVER(ca, "VANTEL_TEST_CA");
    pg_.emplace(url);
    ca_.emplace("SSL_CERT_FILE", ca);
    role_ = "vantel_aws_" + std::to_string(::getpid());
  }
  void TearDown() override {
    if (pg_) pg_->Sql("DROP ROLE IF EXISTS " + role_ + ";");
  }

  std::optional<PgServer> pg_;
  std::optional<vantel::testing::EnvGuard> ca_;
  std::string role_;
};

TEST_F(AwsSignInServerTest, OneIAMTokenServesTheWarmUpAndEveryPooledConnection) {
  pg_->Sql("CREATE ROLE " + role_ + " LOGIN PASSWORD 'iam-token-1';");
  FakeAws aws("echo iam-token-1");
  auto clock = std::make_shared<FakeClock>();
  Config config = configOf(awsProfile(*pg_, role_, false), clock);
  auto client = Client::Open(Context::Background(), config);
  ASSERT_TRUE(client.has_value()) << client.error().message();
  std::vector<std::shared_ptr<Session>> sessions;
  for (int i = 0; i < 4; ++i) {
    auto s = (*client)->openSession(Context::Background(), i == 0);
    ASSERT_TRUE(s.has_value()) << s.error().message();
    sessions.push_back(*s);
  }
  EXPECT_EQ(currentUser(*sessions[1]), role_);
  EXPECT_EQ(aws.starts(), 1);
  EXPECT_EQ(aws.argv(), "rds generate-db-auth-token --hostname localhost --port " + pg_->port() +
                            " --username " + role_ + " --profile p --region us-east-1");

  std::vector<std::thread> callers;
  std::atomic<int> good{0};
  for (int i = 0; i < 100; ++i) {
    callers.emplace_back([&] {
      if (config.Auth->credentials(Context::Background())) ++good;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(good.load(), 100);
  EXPECT_EQ(aws.starts(), 1);

  // A new pooled connection at 9 min 59 s still uses the cache; at 10 min it asks again.
  (void)sessions.back()->Close();
  sessions.pop_back();
  clock->Advance(9min + 59s);
  auto cached = (*client)->openSession(Context::Background(), false);
  ASSERT_TRUE(cached.has_value()) << cached.error().message();
  EXPECT_EQ(aws.starts(), 1);
  (void)(*cached)->Close();
  clock->Advance(1s);
  auto fresh = (*client)->openSession(Context::Background(), false);
  ASSERT_TRUE(fresh.has_value()) << fresh.error().message();
  EXPECT_EQ(aws.starts(), 2);
  (void)(*client)->Close();
}

// The loopback AWS peer answering GetSecretValue with `value`, no aws program installed.
class SecretPeer {
 public:
  SecretPeer() {
    home_.Write(".aws/credentials",
                "[default]\naws_access_key_id=AKIDTEST\naws_secret_access_key=secret-test\n");
    aws_.peer().SetOverride([this](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("X-Amz-Target") != "secretsmanager.GetSecretValue") return false;
      ++reads_;
      std::lock_guard lock(mu_);
      res.set_content(Json{{"Name", "prod/orders"}, {"SecretString", value_}}.dump(),
                      "application/x-amz-json-1.1");
      return true;
    });
  }
  void set(std::string value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }
  int reads() const { return reads_; }

 private:
  FakeAws none_{""};
  AwsHome home_;
  AwsLoopback aws_;
  std::mutex mu_;
  std::string value_;
  std::atomic<int> reads_{0};
};

TEST_F(AwsSignInServerTest, ASecretSignsInAndARotatedPasswordIsFetchedAgain) {
  pg_->Sql("CREATE ROLE " + role_ + " LOGIN PASSWORD 'pw-1';");
  SecretPeer peer;
  peer.set(R"({"username":")" + role_ + R"(","password":"pw-1"})");
  Config config = configOf(awsProfile(*pg_, "fallback", true), RealClock());
  auto client = Client::Open(Context::Background(), config);
  ASSERT_TRUE(client.has_value()) << client.error().message();
  auto first = (*client)->openSession(Context::Background(), false);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(currentUser(**first), role_);
  EXPECT_EQ(peer.reads(), 1);

  // The password changes on the server before the secret does: the sign-in is refused and the
  // cache is dropped.
  pg_->Sql("ALTER ROLE " + role_ + " PASSWORD 'pw-2';");
  auto refused = (*client)->openSession(Context::Background(), false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "Signing in: the secret's username or password was refused; check the secret "
            "matches the database (it may be mid-rotation)");
  EXPECT_TRUE(refused.error().Is(errAuthFailed));
  EXPECT_EQ(refused.error().message().find("pw-"), std::string::npos);

  // The rotation reaches the secret: the next connection reads it again and signs in.
  peer.set(R"({"username":")" + role_ + R"(","password":"pw-2"})");
  auto again = (*client)->openSession(Context::Background(), false);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(peer.reads(), 2);
  EXPECT_EQ(currentUser(**again), role_);
  (void)(*client)->Close();
}

// A loopback PostgreSQL look-alike for the TLS step only: answers the SSLRequest with `answer`
// ('N': no TLS) or, for 'S', makes the TLS handshake with `certs`; keeps every byte it read.
class SslRequestPeer {
 public:
  SslRequestPeer(char answer, const fixtures::TestCertificates* certs)
      : answer_(answer), certs_(certs) {
    listen_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_.get(), 4);
    socklen_t len = sizeof a;
    ::getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~SslRequestPeer() {
    ::shutdown(listen_.get(), SHUT_RDWR);
    thread_.join();
  }
  int port() const { return port_; }
  std::string received() {
    std::lock_guard lock(mu_);
    return received_;
  }
  bool handshook() const { return handshook_; }

 private:
  void serve() {
    UniqueFd conn(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conn.valid()) return;
    timeval tv{5, 0};
    ::setsockopt(conn.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char request[8];
    if (::recv(conn.get(), request, sizeof request, MSG_WAITALL) != 8) return;
    (void)::send(conn.get(), &answer_, 1, MSG_NOSIGNAL);
    if (answer_ == 'S') {
      handshake(conn.get());
      return;
    }
    // A client that goes on without TLS sends its startup message; the look-alike then asks
    // for the password in clear text and keeps whatever comes.
    char buf[4096];
    bool asked = false;
    for (;;) {
      const ssize_t n = ::recv(conn.get(), buf, sizeof buf, 0);
      if (n <= 0) break;
      {
        std::lock_guard lock(mu_);
        received_.append(buf, static_cast<size_t>(n));
      }
      if (!asked) {
        asked = true;
        const char cleartext[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
        (void)::send(conn.get(), cleartext, sizeof cleartext, MSG_NOSIGNAL);
      }
    }
  }
  void handshake(int fd) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx, certs_->cert_file().c_str());
    SSL_CTX_use_PrivateKey_file(ctx, certs_->key_file().c_str(), SSL_FILETYPE_PEM);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      handshook_ = true;
      char buf[4096];
      (void)SSL_read(ssl, buf, sizeof buf);  // the startup message; then the peer hangs up
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
  }

  const char answer_;
  const fixtures::TestCertificates* certs_;
  UniqueFd listen_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::string received_;
  std::atomic<bool> handshook_{false};
};

TEST_F(AwsSignInServerTest, AServerWithoutTLSNeverReceivesTheToken) {
  {
    // The look-alike does catch a password sent in the clear by a connection that allows it.
    SslRequestPeer plain('N', nullptr);
    connectTarget t;
    t.url = "postgres://u@127.0.0.1:" + std::to_string(plain.port()) + "/db?sslmode=prefer";
    t.password = "plain-password";
    t.connectTimeout = std::chrono::seconds(1);
    (void)driverFor("postgres")->connect(Context::Background(), t);
    EXPECT_TRUE(eventuallyHolds(
        [&] { return plain.received().find("plain-password") != std::string::npos; }));
  }
  FakeAws aws("echo iam-token-never-sent");
  SslRequestPeer peer('N', nullptr);
  Profile p = awsProfile(*pg_, role_, false);
  p.Port = std::to_string(peer.port());
  auto client = Client::Open(Context::Background(), configOf(p, RealClock()));
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(aws.starts(), 1);
  EXPECT_EQ(peer.received().find("iam-token-never-sent"), std::string::npos);
}

TEST(RdsRoots, AnRdsServerIsVerifiedAgainstTheRdsAuthorities) {
  const std::string host = "db.x.us-east-1.rds.amazonaws.com";
  fixtures::TestCertificates certs("DNS:" + host);
  for (const bool hooked : {true, false}) {
    setRDSBundleForTest(hooked ? certs.ca_pem() : "");
    SslRequestPeer peer('S', &certs);
    Config c;
    c.Path = "postgres://u:p@" + host + ":5432/db?sslmode=verify-full";
    c.Tunnel = std::make_shared<testing::ForwardTunnel>(peer.port());
    auto client = Client::Open(Context::Background(), c);
    ASSERT_FALSE(client.has_value()) << hooked;  // the look-alike hangs up after TLS
    EXPECT_EQ(peer.handshook(), hooked);
    EXPECT_EQ(client.error().Is(errTLSUntrusted), !hooked) << client.error().message();
  }
  setRDSBundleForTest("");
}

}  // namespace
}  // namespace vantel::db
