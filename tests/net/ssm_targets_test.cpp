// The SSM targets offered for a route, over fixed answers of the aws program.
#include <gtest/gtest.h>

#include "aws_answers.h"
#include "base/json.h"
#include "dbclient/net/ssm_targets.h"

namespace vantel::db {
namespace {

// Feeds fixed JSON answers for the aws program to the SSM target listing and checks the order, the
// suggestion, the note and the error that come out. A test that runs aws commands makes its own
// World and registers answers or denials before the call; some then read back which commands were
// asked and with what arguments. The helpers online and ec2 shape the two instance answers. The
// last two tests call the inner steps directly: finding a database's VPC, and choosing a target
// from a ready list.
constexpr const char* kHost = "orders.abc.us-east-1.rds.amazonaws.com";

using World = testing::AwsAnswers;

Json online(std::initializer_list<std::pair<const char*, const char*>> machines) {
  Json list = Json::array();
  for (const auto& [id, name] : machines)
    list.push_back({{"InstanceId", id}, {"ComputerName", name}});
  return {{"InstanceInformationList", list}};
}

// Puts all instances into a single reservation, the nesting that the EC2 answer has.
Json ec2(std::initializer_list<std::tuple<const char*, const char*, const char*>> instances) {
  Json list = Json::array();
  for (const auto& [id, vpc, name] : instances) {
    Json in = {{"InstanceId", id}, {"VpcId", vpc}};
    // An empty name leaves the instance with no Tags entry at all, rather than with an empty Name
    // tag.
    if (*name != '\0') in["Tags"] = {{{"Key", "Name"}, {"Value", name}}};
    list.push_back(in);
  }
  return {{"Reservations", {{{"Instances", list}}}}};
}

// The address is partly in capitals while kHost is lower case, so the rows with kHost match only
// if case is ignored.
const Json kDatabaseInVPC = {
    {"DBInstances",
     {{{"DBInstanceIdentifier", "orders"},
       {"Endpoint", {{"Address", "ORDERS.abc.us-east-1.rds.amazonaws.com"}}},
       {"DBSubnetGroup", {{"VpcId", "vpc-1"}}}}}}};

TEST(SSMTargetsList, SuggestionsAndNotes) {
  struct Case {
    const char* name;
    bool ec2Denied;
    bool rdsDenied;
    const char* host;
    const char* suggested;
    // A denied EC2 lookup gives different notes: with the database's VPC known, no target can be
    // placed in it, and that is reported; with no host, the missing names and VPCs are reported
    // instead.
    const char* note;
    // Without a suggestion the order follows the names, ignoring case: app-1, laptop, ops-bastion,
    // Web. When EC2 is denied the computer names take over: ip-1, ip-2, laptop, web. A suggested
    // target moves to the front.
    std::vector<std::string> order;
  } cases[] = {
      {"bastion in the VPC",
       false,
       false,
       kHost,
       "i-00000002",
       "",
       {"i-00000002", "i-00000001", "mi-0000000a", "i-00000003"}},
      {"EC2 fails, VPC known",
       true,
       false,
       kHost,
       "",
       "No online SSM target is in the database's VPC; choose one that can reach it.",
       {"i-00000001", "i-00000002", "mi-0000000a", "i-00000003"}},
      {"no host",
       false,
       false,
       "",
       "",
       "",
       {"i-00000001", "mi-0000000a", "i-00000002", "i-00000003"}},
      {"EC2 fails, no host",
       true,
       false,
       "",
       "",
       "Instance names and VPCs unavailable (ec2:DescribeInstances denied or failed).",
       {"i-00000001", "i-00000002", "mi-0000000a", "i-00000003"}},
      {"RDS denied",
       false,
       true,
       kHost,
       "",
       "Database VPC unavailable (rds:DescribeDBInstances denied or failed); no target "
       "suggested.",
       {"i-00000001", "mi-0000000a", "i-00000002", "i-00000003"}},
      {"unknown RDS host",
       false,
       false,
       "other.abc.us-east-1.rds.amazonaws.com",
       "",
       "The database host is not an RDS endpoint in this account and region; no target "
       "suggested.",
       {"i-00000001", "mi-0000000a", "i-00000002", "i-00000003"}},
  };
  for (const Case& c : cases) {
    World w;
    // The last two IDs, one in capitals and one with only four digits, appear in no expected
    // order: the listing must drop them.
    w.answer("ssm-describe-instance-information", online({{"i-00000001", "ip-1"},
                                                          {"i-00000002", "ip-2"},
                                                          {"mi-0000000a", "laptop"},
                                                          {"i-00000003", "web"},
                                                          {"I-0000000B", "upper"},
                                                          {"i-0001", "short"}}));
    w.answer("ec2-describe-instances", ec2({{"i-00000001", "vpc-1", "app-1"},
                                            {"i-00000002", "vpc-1", "ops-bastion"},
                                            {"i-00000003", "vpc-2", "Web"}}));
    w.answer("rds-describe-db-instances", kDatabaseInVPC);
    // Every row starts with all three answers registered, and its denials are then laid over them.
    if (c.ec2Denied) w.deny("ec2-describe-instances");
    if (c.rdsDenied) w.deny("rds-describe-db-instances");
    auto got = ListSSMTargets(Context::Background(), "p", "us-east-1", c.host);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(got->Suggested, c.suggested) << c.name;
    EXPECT_EQ(got->Note, c.note) << c.name;
    std::vector<std::string> ids;
    for (const SSMTarget& t : got->Targets) ids.push_back(t.ID);
    EXPECT_EQ(ids, c.order) << c.name;
    // RDS is asked exactly when a host was given; a denied call still counts as asked.
    EXPECT_EQ(w.asked("rds-describe-db-instances"), *c.host != '\0') << c.name;
    // Machines outside EC2 are never sent to it.
    EXPECT_EQ(w.args("ec2-describe-instances").find("mi-"), std::string::npos) << c.name;
  }
}

TEST(SSMTargetsList, AtMostTwoHundredAndOnlyTheirEC2IDsAsked) {
  World w;
  Json list = Json::array();
  for (int i = 0; i < 250; ++i) {
    char id[32];
    // Every fifth ID gets the mi- prefix, and the number is padded to eight hex digits: 10 becomes
    // mi-0000000a and 199 becomes i-000000c7.
    std::snprintf(id, sizeof id, "%s-%08x", i % 5 == 0 ? "mi" : "i", i);
    list.push_back({{"InstanceId", id}, {"ComputerName", "m"}});
  }
  w.answer("ssm-describe-instance-information", {{"InstanceInformationList", list}});
  auto got = ListSSMTargets(Context::Background(), "", "us-east-1", "");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->Targets.size(), 200u);
  std::istringstream lines(w.args("ec2-describe-instances"));
  std::vector<std::string> asked;
  for (std::string line; std::getline(lines, line);) {
    // The recorded arguments come one to a line, so the prefix separates the instance IDs from the
    // options.
    if (line.starts_with("i-")) asked.push_back(line);
  }
  // Numbers 0 to 199 are kept, and 40 of them are multiples of five, which leaves 160. The cut
  // comes before the EC2 lookup; otherwise 200 IDs would be asked, ending in i-000000f9.
  EXPECT_EQ(asked.size(), 160u);
  EXPECT_EQ(asked.back(), "i-000000c7");
}

TEST(SSMTargetsList, ADeniedListingIsTheError) {
  World w;
  w.deny("ssm-describe-instance-information");
  auto got = ListSSMTargets(Context::Background(), "", "us-east-1", kHost);
  // Unlike a denied EC2 or RDS lookup, which costs only names or a suggestion, this denial leaves
  // nothing to list and fails the call.
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "Listing SSM targets: AWS denied listing managed instances "
            "(ssm:DescribeInstanceInformation); enter the instance ID manually");
}

TEST(SSMTargetsList, AClusterEndpointFindsItsVPCThroughItsMembers) {
  World w;
  // The first member has an empty VPC, so the search has to go on to m2 to find vpc-9.
  w.answer("rds-describe-db-instances",
           {{"DBInstances",
             {{{"DBInstanceIdentifier", "m1"}, {"DBSubnetGroup", {{"VpcId", ""}}}},
              {{"DBInstanceIdentifier", "m2"}, {"DBSubnetGroup", {{"VpcId", "vpc-9"}}}}}}});
  w.answer("rds-describe-db-clusters",
           {{"DBClusters",
             {{{"Endpoint", "c.cluster-x.us-east-1.rds.amazonaws.com"},
               {"ReaderEndpoint", "c.cluster-ro-x.us-east-1.rds.amazonaws.com"},
               {"CustomEndpoints", {"c-rep.cluster-custom-x.us-east-1.rds.amazonaws.com"}},
               {"DBClusterMembers",
                {{{"DBInstanceIdentifier", "m1"}}, {{"DBInstanceIdentifier", "m2"}}}}}}}});
  // These cover the reader and a custom endpoint, one with a trailing dot and one with capitals;
  // both must still match the cluster.
  for (const char* host : {"c.cluster-ro-x.us-east-1.rds.amazonaws.com.",
                           "C-REP.cluster-custom-x.us-east-1.rds.amazonaws.com"}) {
    const rdsVPCResult r = rdsVPC(Context::Background(), "", "us-east-1", host);
    EXPECT_EQ(r.VPC, "vpc-9") << host;
    EXPECT_EQ(r.Note, "") << host;
  }
}

TEST(SSMTargetsList, SuggestingPrefersTheFirstBastion) {
  const std::vector<SSMTarget> targets = {{"i-1", "app-1", "vpc-1"},
                                          {"i-2", "Jump-Box", "vpc-1"},
                                          {"i-3", "tunnel", "vpc-1"},
                                          {"i-4", "bastion", "vpc-2"}};
  // i-2 beats the earlier i-1 by its name, despite the capitals, and the bastion in vpc-2 is not
  // considered.
  EXPECT_EQ(suggestTarget(targets, "vpc-1"), "i-2");
  EXPECT_EQ(suggestTarget(targets, "vpc-2"), "i-4");
  // With no telling name in the VPC, the first target in it is taken.
  EXPECT_EQ(suggestTarget({{"i-1", "a", "vpc-1"}, {"i-2", "b", "vpc-1"}}, "vpc-1"), "i-1");
  // An unknown VPC suggests nothing, even though the list holds a bastion.
  EXPECT_EQ(suggestTarget(targets, ""), "");
  EXPECT_EQ(suggestTarget(targets, "vpc-3"), "");
}

}  // namespace
}  // namespace vantel::db
