// The secrets offered for a connection's sign-in, over fixed answers of the aws program.
#include <gtest/gtest.h>

#include "aws_answers.h"
#include "base/json.h"
#include "dbclient/net/db_secrets.h"

namespace vantel::db {
namespace {

struct Answers {
  Json instances = Json::object(), clusters = Json::object(), secrets = Json::object();
  bool secretsDenied = false;
};

Result<std::vector<DBSecret>> list(const Answers& a) {
  testing::AwsAnswers aws;
  aws.answer("rds-describe-db-instances", a.instances);
  aws.answer("rds-describe-db-clusters", a.clusters);
  aws.answer("secretsmanager-list-secrets", a.secrets);
  if (a.secretsDenied) aws.deny("secretsmanager-list-secrets");
  return ListDBSecrets(Context::Background(), "p", "us-east-1", "");
}

Json secret(const std::string& arn, const std::string& name, Json extra = Json::object()) {
  Json s = {{"ARN", arn}, {"Name", name}};
  s.update(extra);
  return s;
}

TEST(DBSecrets, ShortNames) {
  struct {
    const char* arn;
    const char* name;
  } cases[] = {
      {"arn:aws:secretsmanager:us-east-1:1:secret:prod/orders-AbC123", "prod/orders"},
      {"arn:aws:secretsmanager:us-east-1:1:secret:orders-12345", "orders-12345"},
      {"-AbC123", "-AbC123"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(secretName(c.arn), c.name) << c.arn;
}

TEST(DBSecrets, ManagedSecretsFirstWithTheirHostsThenTheAccountsRanked) {
  const std::string managed = "arn:s:secret:rds!cluster-abcdef";
  const std::string shared = "arn:s:secret:shared-XyZ123";
  Answers a;
  a.clusters = {{"DBClusters",
                 {{{"DBClusterIdentifier", "orders"},
                   {"Endpoint", "Orders.Cluster-X.us-east-1.rds.amazonaws.com"},
                   {"ReaderEndpoint", "orders.cluster-ro-x.us-east-1.rds.amazonaws.com"},
                   {"CustomEndpoints", {"Orders-Reports.cluster-custom-x.rds.amazonaws.com"}},
                   {"MasterUserSecret", {{"SecretArn", managed}}}},
                  {{"DBClusterIdentifier", "nosecret"}, {"Endpoint", "n"}}}}};
  a.instances = {{"DBInstances",
                  {{{"DBInstanceIdentifier", "a"},
                    {"Endpoint", {{"Address", "A.rds"}}},
                    {"MasterUserSecret", {{"SecretArn", shared}}}},
                   {{"DBInstanceIdentifier", "b"},
                    {"Endpoint", {{"Address", "B.rds"}}},
                    {"MasterUserSecret", {{"SecretArn", shared}}}}}}};
  a.secrets = {{"SecretList",
                {secret("arn:x:app", "App settings"), secret(managed, "rds!cluster-abcdef"),
                 secret("arn:x:fb", "feedback"),
                 secret("arn:x:tag", "t",
                        {{"Tags",
                          {{{"Key", "aws:rds:primaryDBInstanceArn"},
                            {"Value", "arn:aws:rds:us-east-1:1:db:billing"}}}}}),
                 secret("arn:x:owned", "Zeta", {{"OwningService", "rds"}}),
                 secret("arn:x:desc", "alpha", {{"Description", "The Postgres login"}}),
                 secret("", "no arn")}}};
  auto got = list(a);
  ASSERT_TRUE(got) << got.error().message();
  const std::vector<DBSecret> want = {
      {managed,
       "orders · rds!cluster",
       {"orders.cluster-x.us-east-1.rds.amazonaws.com",
        "orders.cluster-ro-x.us-east-1.rds.amazonaws.com",
        "orders-reports.cluster-custom-x.rds.amazonaws.com"}},
      {shared, "a · shared", {"a.rds", "b.rds"}},
      {"arn:x:desc", "alpha", {}},
      {"arn:x:tag", "billing · t", {}},
      {"arn:x:fb", "feedback", {}},
      {"arn:x:owned", "Zeta", {}},
      {"arn:x:app", "App settings", {}},
  };
  EXPECT_EQ(*got, want);
}

TEST(DBSecrets, ADeniedAccountListingFailsOnlyWhenNothingWasFound) {
  const std::string denied =
      "Listing AWS secrets: AWS denied listing secrets (secretsmanager:ListSecrets); enter the "
      "secret's ARN or name";
  Answers a;
  a.secretsDenied = true;
  auto none = list(a);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), denied);

  a.instances = {{"DBInstances",
                  {{{"DBInstanceIdentifier", "a"},
                    {"Endpoint", {{"Address", "a.rds"}}},
                    {"MasterUserSecret", {{"SecretArn", "arn:m"}}}}}}};
  auto some = list(a);
  ASSERT_TRUE(some) << some.error().message();
  ASSERT_EQ(some->size(), 1u);
  EXPECT_EQ((*some)[0].Label, "a · m");
}

TEST(DBSecrets, AtMostTwoHundredManagedFirst) {
  Answers a;
  Json instances = Json::array(), secrets = Json::array();
  for (int i = 0; i < 150; ++i) {
    instances.push_back({{"DBInstanceIdentifier", "i" + std::to_string(i)},
                         {"MasterUserSecret", {{"SecretArn", "arn:m" + std::to_string(i)}}}});
  }
  for (int i = 0; i < 300; ++i) {
    secrets.push_back(secret("arn:s" + std::to_string(i), "db" + std::to_string(i)));
  }
  a.instances = {{"DBInstances", instances}};
  a.secrets = {{"SecretList", secrets}};
  auto got = list(a);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 200u);
  EXPECT_EQ((*got)[149].ARN, "arn:m149");
  EXPECT_EQ((*got)[150].ARN.substr(0, 5), "arn:s");
}

}  // namespace
}  // namespace vantel::db
