// The servers scripts/test starts answer over TLS that verifies against VANTEL_TEST_CA.
#include <libpq-fe.h>
#include <mysql.h>

#include <filesystem>
#include <string>

#include "support/test_env.h"

namespace {

struct UrlParts {
  std::string user, password, host, port, database;
};

// Splits scheme://user:password@host:port/database, the form scripts/servers/up prints.
UrlParts SplitUrl(const std::string& url) {
  UrlParts p;
  size_t at = url.find("://");
  std::string rest = at == std::string::npos ? "" : url.substr(at + 3);
  size_t colon = rest.find(':'), amp = rest.rfind('@'), slash = rest.find('/', amp);
  if (colon == std::string::npos || amp == std::string::npos || slash == std::string::npos) {
    ADD_FAILURE() << "unexpected test URL form";
    return p;
  }
  p.user = rest.substr(0, colon);
  p.password = rest.substr(colon + 1, amp - colon - 1);
  std::string hostport = rest.substr(amp + 1, slash - amp - 1);
  p.host = hostport.substr(0, hostport.find(':'));
  p.port = hostport.substr(hostport.find(':') + 1);
  p.database = rest.substr(slash + 1);
  return p;
}

TEST(TestServers, PostgresOverVerifiedTls) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  VANTEL_REQUIRE_SERVER(ca, "VANTEL_TEST_CA");
  std::string conninfo = url + "?sslmode=verify-full&sslrootcert=" + ca;
  PGconn* conn = PQconnectdb(conninfo.c_str());
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
  EXPECT_EQ(PQsslInUse(conn), 1);
  PGresult* res = PQexec(conn, "SELECT 1");
  ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK);
  EXPECT_STREQ(PQgetvalue(res, 0, 0), "1");
  PQclear(res);
  PQfinish(conn);
}

TEST(TestServers, PostgresRefusesUnknownCa) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  // Any certificate that is not the test CA: the system bundle's first entry will do.
  std::string conninfo = url + "?sslmode=verify-full&sslrootcert=/etc/ssl/certs/ca-certificates.crt";
  PGconn* conn = PQconnectdb(conninfo.c_str());
  EXPECT_NE(PQstatus(conn), CONNECTION_OK);
  PQfinish(conn);
}

TEST(TestServers, MariaDbOverVerifiedTls) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
  VANTEL_REQUIRE_SERVER(ca, "VANTEL_TEST_CA");
  UrlParts p = SplitUrl(url);
  MYSQL* db = mysql_init(nullptr);
  ASSERT_NE(db, nullptr);
  my_bool verify = 1;
  mysql_optionsv(db, MYSQL_OPT_SSL_CA, ca.c_str());
  mysql_optionsv(db, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
  ASSERT_NE(mysql_real_connect(db, p.host.c_str(), p.user.c_str(), p.password.c_str(),
                               p.database.c_str(), unsigned(std::stoi(p.port)), nullptr, 0),
            nullptr)
      << mysql_error(db);
  EXPECT_NE(mysql_get_ssl_cipher(db), nullptr);
  ASSERT_EQ(mysql_query(db, "SELECT 1"), 0) << mysql_error(db);
  MYSQL_RES* res = mysql_store_result(db);
  ASSERT_NE(res, nullptr);
  MYSQL_ROW row = mysql_fetch_row(res);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row[0], "1");
  mysql_free_result(res);
  mysql_close(db);
}

TEST(TestServers, XvfbDisplayIsSet) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  ASSERT_EQ(display[0], ':');
  // Xvfb listens on its local socket only; the socket's presence shows the server is up.
  EXPECT_TRUE(std::filesystem::exists("/tmp/.X11-unix/X" + display.substr(1)));
}

}  // namespace
