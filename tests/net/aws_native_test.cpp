// The native AWS commands against the loopback peer: dispatch, paging, the documents handed
// over, and the RDS IAM token.
#include <gtest/gtest.h>

#include "aws_test_env.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/aws_native.h"
#include "dbclient/net/aws_request.h"

namespace vantel::db {
namespace {

using awstest::at;
using awstest::AwsHome;
using awstest::AwsLoopback;

// A home with the keys of the default profile and, unless told otherwise, its region.
void writeKeys(const AwsHome& home, const char* region = "eu-west-1") {
  // The secret and key id are fixed because the token tests sign with the same pair and compare
  // the results.
  home.Write(".aws/credentials",
             "[default]\naws_access_key_id=AKIDTEST\naws_secret_access_key=secret-test\n");
  // An empty region writes no config file at all, which leaves the home with keys but without a
  // region.
  if (*region != '\0') home.Write(".aws/config", std::string("[default]\nregion=") + region + "\n");
}

// Runs one command and gives back the document it handed over. The phase is the same for all
// commands run this way, so failures of SSM or secret commands also begin with "Listing RDS
// databases".
Result<Json> run(std::vector<std::string> args, std::string_view region = "") {
  Json got;
  awsNativeCall call;
  call.phase = "Listing RDS databases";
  call.region = region;
  call.args = std::move(args);
  // The callback stores into a local by reference, which works because the call ends before run
  // returns.
  call.destination.decode = [&](const Json& doc) -> Status {
    got = doc;
    return Ok();
  };
  // A failure leaves here, so a caller does not mistake the still empty document for an answer.
  VANTEL_TRY_STATUS(runAWSNative(Context::Background(), call));
  return got;
}

TEST(AwsNative, PagesUntilTheMarkerEndsOrEnoughAreCollected) {
  // With 150 instances at 100 a page, the second page brings 50 and ends the list. With 250,
  // paging stops at 200 although 50 remain. With 1000 at 10 a page it stops after ten requests and
  // 100 items, although 100 items were not enough to stop the first two cases, so the item count
  // alone does not decide.
  struct Case {
    int instances, pageSize;
    std::size_t requests, items;
  } cases[] = {{150, 100, 2, 150}, {250, 100, 2, 200}, {1000, 10, 10, 100}, {0, 100, 1, 0}};
  for (const Case& c : cases) {
    // A new home and peer for each case keep the request count from including earlier cases.
    AwsHome home;
    AwsLoopback aws;
    writeKeys(home);
    aws.peer().SetRDSInstances(c.instances, c.pageSize);
    auto got = run({"rds", "describe-db-instances"});
    ASSERT_TRUE(got) << got.error().message();
    const auto seen = aws.peer().requests();
    EXPECT_EQ(seen.size(), c.requests) << c.instances << "/" << c.pageSize;
    // An empty list must still arrive as an array. The size check alone would not notice, since a
    // null value also has size 0.
    ASSERT_TRUE((*got)["DBInstances"].is_array());
    EXPECT_EQ((*got)["DBInstances"].size(), c.items) << c.instances << "/" << c.pageSize;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      // The marker is the offset of the page's first item: the first request carries none, and the
      // tenth at 10 a page carries "90".
      EXPECT_EQ(seen[i].param("Marker"),
                i == 0 ? std::vector<std::string>{}
                       : std::vector<std::string>{std::to_string(i * c.pageSize)});
    }
  }
}

TEST(AwsNative, HandsOverTheFieldsCallersRead) {
  AwsHome home;
  AwsLoopback aws;
  writeKeys(home);
  aws.peer().SetRDSInstances(2, 100);
  auto rds = run({"rds", "describe-db-instances"});
  ASSERT_TRUE(rds) << rds.error().message();
  const Json& first = (*rds)["DBInstances"][0];
  EXPECT_EQ(first["DBName"], "app");
  // A missing key would read as null, which differs from "", so this shows that the field is
  // present even when it has no value.
  EXPECT_EQ((*rds)["DBInstances"][1]["DBName"], "");
  EXPECT_EQ(first["Endpoint"], (Json{{"Address", "db-0.internal"}, {"Port", 5432}}));
  EXPECT_EQ(first["IAMDatabaseAuthenticationEnabled"], true);
  EXPECT_EQ(first["PubliclyAccessible"], false);
  EXPECT_EQ(first["DBSubnetGroup"]["VpcId"], "vpc-1");
  EXPECT_EQ(first["MasterUserSecret"]["SecretArn"], "");
  // Pins the whole set of fields: handing over one more field of an instance means raising this
  // number.
  EXPECT_EQ(first.size(), 11u);

  // The same peer serves the rest of the test and its request list keeps growing, so the body
  // checks below look at the last entry.
  aws.peer().SetSSMInstances(3, 50);
  auto ssm =
      run({"ssm", "describe-instance-information", "--filters", "Key=PingStatus,Values=Online"});
  ASSERT_TRUE(ssm) << ssm.error().message();
  EXPECT_EQ((*ssm)["InstanceInformationList"][2],
            (Json{{"InstanceId", "i-2"}, {"ComputerName", "host-2"}}));
  // The command line's shorthand filter becomes a JSON object, with its single value wrapped in an
  // array.
  EXPECT_EQ(aws.peer().requests().back().body,
            R"({"Filters":[{"Key":"PingStatus","Values":["Online"]}],"MaxResults":50})");

  auto secrets = run({"secretsmanager", "list-secrets", "--max-items", "1000"});
  ASSERT_TRUE(secrets) << secrets.error().message();
  // Whole-object comparison: the absent texts must be filled in as "", and no extra field may slip
  // through.
  EXPECT_EQ((*secrets)["SecretList"][0],
            (Json{{"ARN", "arn:secret:db"},
                  {"Name", "db"},
                  {"Description", ""},
                  {"OwningService", ""},
                  {"Tags", Json::array({Json{{"Key", "env"}, {"Value", "test"}}})}}));
  // The 1000 of --max-items does not reach the service as a page size; the request asks for 100.
  EXPECT_EQ(aws.peer().requests().back().body, R"({"MaxResults":100})");

  auto value = run({"secretsmanager", "get-secret-value", "--secret-id", "db"});
  ASSERT_TRUE(value) << value.error().message();
  // The secret stays a string holding JSON text. It is not parsed into the document, so the caller
  // has to do that.
  EXPECT_EQ((*value)["SecretString"], R"({"password":"pw"})");
  EXPECT_EQ(aws.peer().requests().back().body, R"({"SecretId":"db"})");
}

// Feeds pages straight to the decoder, with no peer involved. The lists differ in shape: clusters
// sit in elements named DBCluster, while proxies and their endpoints sit in elements named member.
TEST(AwsNative, ReadsEachRDSListAtItsPaths) {
  struct Case {
    const char* action;
    const char* xml;  // inside <RResult>...</RResult>
    // Fields that the XML lacks are expected as "" or false, the port as a number, and
    // IsClusterWriter is left out although the XML has it.
    Json first;
  } cases[] = {
      {"DescribeDBClusters",
       "<Marker>m2</Marker><DBClusters><DBCluster><DBClusterIdentifier>c1</DBClusterIdentifier>"
       "<Endpoint>c1.rw</Endpoint><ReaderEndpoint>c1.ro</ReaderEndpoint><Port>3306</Port>"
       "<CustomEndpoints><member>c1.a</member><member>c1.b</member></CustomEndpoints>"
       "<DBClusterMembers><DBClusterMember><DBInstanceIdentifier>i1</DBInstanceIdentifier>"
       "<IsClusterWriter>true</IsClusterWriter></DBClusterMember></DBClusterMembers>"
       "<IAMDatabaseAuthenticationEnabled>true</IAMDatabaseAuthenticationEnabled>"
       "<MasterUserSecret><SecretArn>arn:s</SecretArn></MasterUserSecret></DBCluster>"
       "</DBClusters>",
       Json{{"DBClusterIdentifier", "c1"},
            {"Engine", ""},
            {"Endpoint", "c1.rw"},
            {"ReaderEndpoint", "c1.ro"},
            {"DatabaseName", ""},
            {"MasterUsername", ""},
            {"Status", ""},
            {"CustomEndpoints", Json::array({"c1.a", "c1.b"})},
            {"Port", 3306},
            {"IAMDatabaseAuthenticationEnabled", true},
            {"PubliclyAccessible", false},
            {"MasterUserSecret", Json{{"SecretArn", "arn:s"}}},
            {"DBClusterMembers", Json::array({Json{{"DBInstanceIdentifier", "i1"}}})}}},
      {"DescribeDBProxies",
       "<Marker>m2</Marker><DBProxies><member><DBProxyName>p1</DBProxyName>"
       "<EngineFamily>POSTGRESQL</EngineFamily><Auth><member><SecretArn>arn:s</SecretArn>"
       "<IAMAuth>REQUIRED</IAMAuth></member></Auth></member></DBProxies>",
       Json{{"DBProxyName", "p1"},
            {"EngineFamily", "POSTGRESQL"},
            {"Endpoint", ""},
            {"VpcId", ""},
            {"Status", ""},
            {"Auth", Json::array({Json{{"SecretArn", "arn:s"}, {"IAMAuth", "REQUIRED"}}})}}},
      {"DescribeDBProxyEndpoints",
       "<Marker>m2</Marker><DBProxyEndpoints><member><DBProxyEndpointName>e1"
       "</DBProxyEndpointName><TargetRole>READ_ONLY</TargetRole><IsDefault>false</IsDefault>"
       "</member></DBProxyEndpoints>",
       Json{{"DBProxyEndpointName", "e1"},
            {"DBProxyName", ""},
            {"Endpoint", ""},
            {"VpcId", ""},
            {"TargetRole", "READ_ONLY"},
            {"Status", ""},
            {"IsDefault", false}}},
  };
  for (const Case& c : cases) {
    // For DescribeDBProxies this gives
    // <R><DescribeDBProxiesResult>...</DescribeDBProxiesResult></R>. The outer name R is
    // arbitrary, so the decoder must not depend on it.
    const std::string xml =
        std::string("<R><") + c.action + "Result>" + c.xml + "</" + c.action + "Result></R>";
    Json items;
    std::string marker;
    ASSERT_TRUE(decodeRDSPage(c.action, xml, &items, &marker)) << c.action;
    // The marker is returned apart from the items, because the paging needs it and the callers'
    // document does not hold it.
    EXPECT_EQ(marker, "m2") << c.action;
    ASSERT_EQ(items.size(), 1u) << c.action;
    EXPECT_EQ(items[0], c.first) << c.action;
  }
}

TEST(AwsNative, SendsOnlyTheInstanceIDsOfTheOption) {
  // The ids end at the next option, so "--output json" adds none. An option without values still
  // sends a request, with no ids in it, and when the option is repeated the first one counts, so
  // "i-9" is dropped.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> ids;
  } cases[] = {
      {{"ec2", "describe-instances", "--instance-ids", "i-1", "i-2", "--output", "json"},
       {"i-1", "i-2"}},
      {{"ec2", "describe-instances", "--instance-ids"}, {}},
      {{"ec2", "describe-instances", "--instance-ids", "i-1", "--instance-ids", "i-9"}, {"i-1"}},
  };
  for (const Case& c : cases) {
    AwsHome home;
    AwsLoopback aws;
    writeKeys(home);
    auto got = run(c.args);
    ASSERT_TRUE(got) << got.error().message();
    const auto seen = aws.peer().requests();
    ASSERT_EQ(seen.size(), 1u);
    std::vector<std::string> sent;
    // Collects the id parameters with their numbers, so that a wrong number fails as well as a
    // wrong id.
    for (const auto& [name, v] : seen[0].params) {
      if (name.starts_with("InstanceId")) sent.push_back(name + "=" + v);
    }
    std::vector<std::string> want;
    // The service numbers its list parameters from 1, hence i + 1: two ids give "InstanceId.1=i-1"
    // and "InstanceId.2=i-2".
    for (std::size_t i = 0; i < c.ids.size(); ++i)
      want.push_back("InstanceId." + std::to_string(i + 1) + "=" + c.ids[i]);
    EXPECT_EQ(sent, want);
    EXPECT_EQ(seen[0].param("Version"), std::vector<std::string>{"2016-11-15"});
    ASSERT_EQ((*got)["Reservations"].size(), c.ids.size());
    // Without ids the peer returns no reservations, so there is no first one to look at.
    if (!c.ids.empty()) {
      EXPECT_EQ((*got)["Reservations"][0]["Instances"][0],
                (Json{{"InstanceId", "i-1"},
                      {"VpcId", "vpc-1"},
                      {"Tags", Json::array({Json{{"Key", "Name"}, {"Value", "bastion"}}})}}));
    }
  }
}

// When several things are wrong at once, the user hears about the first in a fixed order. The
// three "s3 ls" cases show it by repairing one thing at a time: first the keys are missing, then
// the region, and at last the unknown command itself is reported.
TEST(AwsNative, DispatchRefusesInTheRightOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // False leaves the home without a credentials file, and profileRegion is then not used.
    bool keys;
    const char* profileRegion;
    const char* reason;
  } cases[] = {
      {"sso login before any look-up",
       {"sso", "login"},
       false,
       "",
       "AWS SSO sign-in requires AWS CLI v2; install AWS CLI v2 and retry"},
      {"too few arguments",
       {"rds"},
       true,
       "eu-west-1",
       "aws CLI not found; install AWS CLI v2, or enter the values manually"},
      {"an unknown command needs credentials first",
       {"s3", "ls"},
       false,
       "",
       "aws CLI not found and no local AWS credentials were found; configure ~/.aws/credentials, "
       "set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY, or install AWS CLI v2"},
      {"an unknown command needs a region next",
       {"s3", "ls"},
       true,
       "",
       "AWS region missing; choose a region or set one in the AWS profile"},
      {"an unknown command",
       {"s3", "ls"},
       true,
       "eu-west-1",
       "aws CLI not found; install AWS CLI v2, or enter the values manually"},
      {"no region, nothing sent",
       {"rds", "describe-db-instances"},
       true,
       "",
       "AWS region missing; choose a region or set one in the AWS profile"},
      {"a token without user",
       {"rds", "generate-db-auth-token", "--hostname", "db", "--port", "5432", "--username"},
       true,
       "eu-west-1",
       "missing host, port, or username for RDS IAM token"},
  };
  for (const Case& c : cases) {
    AwsHome home;
    AwsLoopback aws;
    if (c.keys) writeKeys(home, c.profileRegion);
    auto got = run(c.args);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().message(), std::string("Listing RDS databases: ") + c.reason) << c.name;
    // Each refusal has to come before anything goes over the network.
    EXPECT_TRUE(aws.peer().requests().empty()) << c.name;
  }
}

TEST(AwsNative, TheCallersRegionBeatsTheProfiles) {
  AwsHome home;
  AwsLoopback aws;
  writeKeys(home, "eu-west-1");
  // The home's profile says eu-west-1, so finding ap-south-1 in the signature can come only from
  // the argument.
  ASSERT_TRUE(run({"rds", "describe-db-instances"}, "ap-south-1"));
  const auto seen = aws.peer().requests();
  ASSERT_EQ(seen.size(), 1u);
  // The credential scope reads key, date, region, service and aws4_request, so this one piece of
  // the header shows the region that was really signed.
  EXPECT_NE(seen[0].header("authorization").find("/ap-south-1/rds/aws4_request"),
            std::string::npos);
}

// Three ways to be unreadable give the same message. In the first, "<a>" and "</a>" take 7 bytes
// and the spaces fill the rest up to one byte over the limit, so the cut removes the final ">". In
// the last, the XML is well-formed but its port is not a number.
TEST(AwsNative, ACutOrBrokenAnswerIsUnexpected) {
  struct Case {
    std::string body;
  } cases[] = {
      // Well-formed as sent, one byte over the limit: cut, it no longer parses.
      {"<a>" + std::string(kAWSAnswerLimit + 1 - 7, ' ') + "</a>"},
      {"not xml"},
      {"<DescribeDBInstancesResponse><DescribeDBInstancesResult><DBInstances><DBInstance>"
       "<Endpoint><Port>many</Port></Endpoint></DBInstance></DBInstances>"
       "</DescribeDBInstancesResult></DescribeDBInstancesResponse>"},
  };
  for (const Case& c : cases) {
    AwsHome home;
    AwsLoopback aws;
    writeKeys(home);
    // Returning true tells the peer that the request has been answered here.
    aws.peer().SetOverride([&](const auto&, auto& res) {
      res.set_content(c.body, "text/xml");
      return true;
    });
    auto got = run({"rds", "describe-db-instances"});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(),
              "Listing RDS databases: AWS RDS returned an unexpected response");
  }
}

TEST(AwsNative, ADestinationThatRefusesTheDocumentFails) {
  AwsHome home;
  AwsLoopback aws;
  writeKeys(home);
  awsNativeCall call;
  call.phase = "Listing SSM targets";
  call.args = {"ssm", "describe-instance-information"};
  // The callback's own text "wrong shape" does not reach the user; the message below is a general
  // one under the phase.
  call.destination.decode = [](const Json&) -> Status { return Fail("wrong shape"); };
  auto got = runAWSNative(Context::Background(), call);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "Listing SSM targets: could not decode AWS response");
}

TEST(RdsAuthToken, IsAPresignedConnectForTheHostAndPort) {
  const SystemTime t = at("2024-05-01T10:00:00Z");
  const awsCredentials keys{"AKIDTEST", "secret-test", "", {}};
  const awsCredentials session{"ASIATEST", "secret-test", "a/b+c=", {}};
  const std::string token = presignRDSAuthToken("db.example", "5432", "eu-west-1", "app", keys, t);
  // Everything before the signature is fixed by the inputs and the time, so it is compared
  // literally. The token starts at the host, without a scheme.
  const std::string prefix =
      "db.example:5432/?Action=connect&DBUser=app&X-Amz-Algorithm=AWS4-HMAC-SHA256&"
      "X-Amz-Credential=AKIDTEST%2F20240501%2Feu-west-1%2Frds-db%2Faws4_request&"
      "X-Amz-Date=20240501T100000Z&X-Amz-Expires=900&X-Amz-SignedHeaders=host&X-Amz-Signature=";
  ASSERT_TRUE(token.starts_with(prefix)) << token;
  // The signature is an HMAC-SHA256, 32 bytes written as 64 hex digits.
  EXPECT_EQ(token.size(), prefix.size() + 64);
  EXPECT_EQ(std::count(token.begin(), token.end(), '&'), 7);  // seven pairs and the signature

  const std::string other = presignRDSAuthToken("db.example", "5433", "eu-west-1", "app", keys, t);
  // The port is part of the signed host, so a token made for 5432 is no use for 5433.
  EXPECT_NE(other.substr(other.size() - 64), token.substr(token.size() - 64));

  const std::string withToken =
      presignRDSAuthToken("db.example", "5432", "eu-west-1", "app user", session, t);
  // A space must become %20; a plus sign would be signed as a different text.
  EXPECT_NE(withToken.find("&DBUser=app%20user&"), std::string::npos) << withToken;
  // The session token sits between Expires and SignedHeaders because the signature covers the
  // parameters in the order of their names. Its "/", "+" and "=" are escaped as %2F, %2B and %3D.
  EXPECT_NE(withToken.find("&X-Amz-Expires=900&X-Amz-Security-Token=a%2Fb%2Bc%3D&"
                           "X-Amz-SignedHeaders=host&"),
            std::string::npos)
      << withToken;
}

TEST(RdsAuthToken, TheNativeCommandSignsAtTheClocksTime) {
  AwsHome home;
  // The loopback's clock is set to the time used for the expected token below; any other time
  // would change both date and signature.
  AwsLoopback aws(at("2024-05-01T10:00:00Z"));
  writeKeys(home);
  std::string token;
  awsNativeCall call;
  call.phase = "Creating RDS IAM token";
  // This command yields plain text, so it fills the text destination instead of calling decode.
  call.destination.text = &token;
  // The first --port counts and 9999 is ignored. The last --region has no value, so the region
  // comes from the profile.
  call.args = {"rds",        "generate-db-auth-token",
               "--hostname", "db.example",
               "--port",     "5432",
               "--port",     "9999",
               "--username", "app",
               "--region"};
  ASSERT_TRUE(runAWSNative(Context::Background(), call));
  const awsCredentials keys{"AKIDTEST", "secret-test", "", {}};
  EXPECT_EQ(token, presignRDSAuthToken("db.example", "5432", "eu-west-1", "app", keys,
                                       at("2024-05-01T10:00:00Z")));
  // The token is computed locally from the keys, without asking AWS.
  EXPECT_TRUE(aws.peer().requests().empty());
}

}  // namespace
}  // namespace vantel::db
