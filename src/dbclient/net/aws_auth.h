// Signing a PostgreSQL or MySQL connection in through AWS: an RDS IAM token made for the host,
// port and user, or the user and password of a Secrets Manager database secret. The values
// obtained are cached for a short lifetime so that the connections of one pool share one AWS
// call. Also the RDS host-name functions the other AWS code uses.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/tls/rds_roots.h"

namespace vantel::db {

// How long obtained credentials are reused: a secret's 5 minutes, an IAM token's 10 (the
// tokens themselves are valid for 15).
inline constexpr Duration kSecretCacheLifetime = std::chrono::seconds(300);
inline constexpr Duration kTokenCacheLifetime = std::chrono::seconds(600);

class AWSSignIn final : public AWSAuth {
 public:
  struct Settings {
    std::string Profile;  // empty: the default chain
    std::string Region;   // empty: rdsRegion of Host, else the profile's region
    std::string Host;
    std::string Port;
    std::string User;    // the IAM user, or the fallback when the secret names none
    std::string Secret;  // ARN or name; empty: IAM authentication
  };

  explicit AWSSignIn(Settings settings, std::shared_ptr<Clock> clock = RealClock());
  ~AWSSignIn() override;
  AWSSignIn(const AWSSignIn&) = delete;
  AWSSignIn& operator=(const AWSSignIn&) = delete;

  [[nodiscard]] const Settings& settings() const { return settings_; }

  [[nodiscard]] Status validate() const override;
  [[nodiscard]] Result<Credentials> credentials(const Context& ctx) override;
  [[nodiscard]] Error explain(Error error) override;
  [[nodiscard]] bool usesIAMToken() const override { return settings_.Secret.empty(); }

 private:
  void forgetLocked();

  const Settings settings_;
  const std::shared_ptr<Clock> clock_;
  std::mutex mu_;
  std::string user_;
  std::string password_;  // empty: nothing cached
  SystemTime fetched_{};
};

// The region label of an RDS endpoint name, or empty.
[[nodiscard]] std::string rdsRegion(std::string_view host);

// The user name and password of a secret's text, JSON with "username" and "password" keys in
// any case; false when the text is not such JSON or the password is empty.
[[nodiscard]] bool decodeDBSecret(std::string_view text, std::string* user, std::string* password);

}  // namespace vantel::db
