// RDS discovery over fixed answers of the aws program: which endpoints are offered, how each
// is filled in, the bound, and the notes of failed look-ups.
#include <gtest/gtest.h>

#include "aws_answers.h"
#include "base/json.h"
#include "dbclient/net/rds_discovery.h"

namespace vantel::db {
namespace {

using testing::AwsAnswers;

// Builds an endpoint address from a short name, so an expectation can rebuild the one a fixture
// was given.
std::string host(const std::string& name) { return name + ".x.us-east-1.rds.amazonaws.com"; }

// One cluster answer with members named after it: cluster("pair", 2) holds pair-0 and pair-1, and
// the first test supplies an instance called pair-0 to meet that name. Port 0 is no usable port,
// so the port a test reads back has to come from elsewhere. Keys in extra win over the defaults
// because they are merged in last.
Json cluster(const std::string& id, int members, Json extra = Json::object()) {
  Json m = Json::array();
  for (int i = 0; i < members; ++i)
    m.push_back({{"DBInstanceIdentifier", id + "-" + std::to_string(i)}});
  Json c = {{"DBClusterIdentifier", id},
            {"Engine", "aurora-postgresql"},
            {"Endpoint", host(id)},
            {"ReaderEndpoint", host(id + "-ro")},
            {"Port", 0},
            {"DBClusterMembers", m},
            {"PubliclyAccessible", false}};
  c.update(extra);
  return c;
}

// One instance answer, with port 3306 whatever the engine. The VPC id sits inside DBSubnetGroup;
// cluster() has none, so in these fixtures a cluster's VPC has to come from a member instance.
Json instance(const std::string& id, const char* engine, Json extra = Json::object()) {
  Json in = {{"DBInstanceIdentifier", id},
             {"Engine", engine},
             {"DBInstanceStatus", "available"},
             {"Endpoint", {{"Address", host(id)}, {"Port", 3306}}},
             {"DBSubnetGroup", {{"VpcId", "vpc-1"}}}};
  in.update(extra);
  return in;
}

// Joins name and kind in result order, so that one comparison checks what is offered, what is left
// out, the kinds and the sorting.
std::vector<std::string> names(const RDSDiscovery& d) {
  std::vector<std::string> out;
  for (const RDSDatabase& r : d.Databases) out.push_back(r.Name + "=" + r.Kind);
  return out;
}

TEST(RDSDiscoveryList, WhatIsOfferedAndHowItIsFilledIn) {
  AwsAnswers aws;
  // Both clusters carry a ReaderEndpoint, but only pair, with two members, is expected to offer
  // it; solo has a single member and yields its writer alone.
  aws.answer(
      "rds-describe-db-clusters",
      {{"DBClusters",
        {cluster("solo", 1), cluster("pair", 2,
                                     {{"CustomEndpoints", {host("analytics")}},
                                      {"MasterUserSecret", {{"SecretArn", "arn:pair"}}}})}}});
  // pair-0 belongs to the pair cluster, so it is not offered by itself. It lends the cluster what
  // the cluster answer lacks, as the VPC and Public checks below show. mssql-1 has an engine that
  // is not offered and must be absent from the result.
  aws.answer("rds-describe-db-instances",
             {{"DBInstances",
               {instance("pair-0", "aurora-postgresql",
                         {{"DBClusterIdentifier", "pair"}, {"PubliclyAccessible", true}}),
                instance("mysql-1", "mysql"), instance("pg-1", "postgres"),
                instance("mssql-1", "sqlserver-se")}}});
  aws.answer("rds-describe-db-proxies",
             {{"DBProxies",
               {{{"DBProxyName", "px"},
                 {"EngineFamily", "POSTGRESQL"},
                 {"Endpoint", host("px")},
                 {"VpcId", "vpc-1"},
                 {"Auth", {{{"SecretArn", "arn:px"}, {"IAMAuth", "REQUIRED"}}}}}}}});
  // The default endpoint repeats the proxy's own address, so px must come out once; only the
  // READ_ONLY endpoint adds an entry, px (ro).
  aws.answer("rds-describe-db-proxy-endpoints", {{"DBProxyEndpoints",
                                                  {{{"DBProxyEndpointName", "default"},
                                                    {"DBProxyName", "px"},
                                                    {"Endpoint", host("px")},
                                                    {"IsDefault", true}},
                                                   {{"DBProxyEndpointName", "ro"},
                                                    {"DBProxyName", "px"},
                                                    {"Endpoint", host("px-ro")},
                                                    {"TargetRole", "READ_ONLY"},
                                                    {"IsDefault", false}}}}});
  // The SSM answer names a possible target, and the EC2 answer adds its VPC and its Name tag. It
  // shares vpc-1 with the databases and is expected as their Target, with the tag as label.
  aws.answer("ssm-describe-instance-information",
             {{"InstanceInformationList", {{{"InstanceId", "i-00000001"}}}}});
  aws.answer("ec2-describe-instances",
             {{"Reservations",
               {{{"Instances",
                  {{{"InstanceId", "i-00000001"},
                    {"VpcId", "vpc-1"},
                    {"Tags", {{{"Key", "Name"}, {"Value", "jump"}}}}}}}}}}});
  auto got = DiscoverRDS(Context::Background(), "p", "us-east-1");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(names(*got),
            (std::vector<std::string>{"mysql-1=instance", "pair=writer", "pair (analytics)=custom",
                                      "pair (reader)=reader", "pg-1=instance", "px=proxy",
                                      "px (ro)=proxy reader", "solo=writer"}));
  EXPECT_EQ(got->Note, "");
  ASSERT_EQ(got->Targets.size(), 1u);
  std::map<std::string, RDSDatabase> by;
  // Indexing by name creates an empty record for an absent name, so after a failed list check
  // above, the lines below report wrong fields instead of crashing.
  for (const RDSDatabase& r : got->Databases) by[r.Name] = r;
  EXPECT_EQ(by["pair"].Port, "5432");
  EXPECT_TRUE(by["pair"].Public);
  EXPECT_EQ(by["pair"].VPC, "vpc-1");
  EXPECT_EQ(by["pair"].SecretARN, "arn:pair");
  EXPECT_EQ(by["pair"].Target, "i-00000001");
  EXPECT_EQ(by["pair"].TargetLabel, "jump");
  EXPECT_EQ(by["pair"].Region, "us-east-1");
  EXPECT_EQ(by["pg-1"].Database, "postgres");
  EXPECT_EQ(by["mysql-1"].Database, "");
  EXPECT_EQ(by["mysql-1"].Port, "3306");
  EXPECT_TRUE(by["px"].IAM);
  EXPECT_EQ(by["px"].SecretARN, "arn:px");
  EXPECT_EQ(by["px"].Engine, "postgres");
  EXPECT_EQ(by["px (ro)"].Host, host("px-ro"));
}

// Only a denied instance listing fails the whole discovery; the other denials still return pg-1
// with at most a note. With clusters and SSM both denied, the expected note is the SSM one alone.
TEST(RDSDiscoveryList, FailuresAndNotes) {
  struct Case {
    std::vector<std::string> denied;
    const char* error;  // empty: a discovery with the note below
    const char* note;
  } cases[] = {
      {{"rds-describe-db-instances"},
       "Listing RDS databases: AWS denied listing databases (rds:DescribeDBInstances); ask for "
       "read access to RDS",
       ""},
      {{"rds-describe-db-clusters", "ssm-describe-instance-information"},
       "",
       "SSM targets could not be listed; private databases need one."},
      {{"rds-describe-db-proxies"},
       "",
       "Some Aurora clusters or RDS Proxies may be missing (listing denied or failed)."},
      {{"rds-describe-db-proxy-endpoints"}, "", ""},
  };
  for (const Case& c : cases) {
    AwsAnswers aws;
    aws.answer("rds-describe-db-instances", {{"DBInstances", {instance("pg-1", "postgres")}}});
    for (const std::string& d : c.denied) aws.deny(d);
    auto got = DiscoverRDS(Context::Background(), "", "us-east-1");
    if (*c.error != '\0') {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->Note, c.note) << c.denied.front();
    EXPECT_EQ(got->Databases.size(), 1u);
  }
}

// Clusters and instances come before proxies: 50 + 140 leaves room for 10 of the 60 proxies. The
// prefixes z, m and a make the sorted order the reverse of that, so sorting before the cut would
// keep 60 proxies, 140 instances and no cluster. The clusters have one member each, so that each
// contributes a single endpoint.
TEST(RDSDiscoveryList, TheFirstTwoHundredEndpointsAreKeptThenSorted) {
  AwsAnswers aws;
  Json clusters = Json::array(), instances = Json::array(), proxies = Json::array();
  for (int i = 0; i < 50; ++i) clusters.push_back(cluster("z-c" + std::to_string(i), 1));
  for (int i = 0; i < 140; ++i) instances.push_back(instance("m-i" + std::to_string(i), "mysql"));
  for (int i = 0; i < 60; ++i) {
    proxies.push_back({{"DBProxyName", "a-p" + std::to_string(i)},
                       {"EngineFamily", "MYSQL"},
                       {"Endpoint", host("p" + std::to_string(i))}});
  }
  aws.answer("rds-describe-db-clusters", {{"DBClusters", clusters}});
  aws.answer("rds-describe-db-instances", {{"DBInstances", instances}});
  aws.answer("rds-describe-db-proxies", {{"DBProxies", proxies}});
  auto got = DiscoverRDS(Context::Background(), "", "us-east-1");
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->Databases.size(), 200u);
  int kept = 0;
  for (const RDSDatabase& r : got->Databases) kept += r.Kind == "proxy";
  EXPECT_EQ(kept, 10);
  EXPECT_EQ(got->Databases.front().Name, "a-p0");
  EXPECT_EQ(got->Databases.back().Name.substr(0, 3), "z-c");
}

}  // namespace
}  // namespace vantel::db
