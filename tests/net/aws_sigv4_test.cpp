// The signing core against the published Signature Version 4 examples, and the endpoint forms.
#include <gtest/gtest.h>

#include "aws_test_env.h"
#include "dbclient/net/aws_request.h"
#include "dbclient/net/aws_sigv4.h"

namespace vantel::db {
namespace {

using awstest::at;

constexpr const char* kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";

TEST(AwsSigV4, MatchesThePublishedExamples) {
  struct Case {
    const char* name;
    std::vector<awsSignedHeader> headers;
    const char* body;
    const char* canonicalHash;  // the last line of the string to sign; "" when not published
    const char* signature;
    const char* signedHeaders;
  } cases[] = {
      {"post-vanilla",
       {{"x-amz-date", "20150830T123600Z"}, {"host", "example.amazonaws.com"}},
       "",
       "553f88c9e4d10fc9e109e2aeb65f030801b70c2f6468faca261d401ae622fc87",
       "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b",
       "host;x-amz-date"},
      {"post-x-www-form-urlencoded",
       {{"content-type", "application/x-www-form-urlencoded"},
        {"host", "example.amazonaws.com"},
        {"x-amz-date", "20150830T123600Z"}},
       "Param1=value1",
       "",
       "ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a",
       "content-type;host;x-amz-date"},
  };
  for (const Case& c : cases) {
    const std::string hash = awsSHA256Hex(c.body);
    awsSigningInput in;
    in.method = "POST";
    in.canonicalPath = "/";
    in.headers = c.headers;
    in.payloadHash = hash;
    in.region = "us-east-1";
    in.service = "service";
    in.time = at("2015-08-30T12:36:00Z");
    const awsSignature sig = signAWSRequest(in, kSecret);
    EXPECT_EQ(sig.signedHeaders, c.signedHeaders) << c.name;
    EXPECT_EQ(sig.credentialScope, "20150830/us-east-1/service/aws4_request") << c.name;
    if (*c.canonicalHash != '\0') {
      EXPECT_EQ(sig.stringToSign, std::string("AWS4-HMAC-SHA256\n20150830T123600Z\n"
                                              "20150830/us-east-1/service/aws4_request\n") +
                                      c.canonicalHash)
          << c.name;
    }
    EXPECT_EQ(sig.signature, c.signature) << c.name;
    EXPECT_EQ(awsAuthorization("AKIDEXAMPLE", sig),
              std::string("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/"
                          "aws4_request, SignedHeaders=") +
                  c.signedHeaders + ", Signature=" + c.signature)
        << c.name;
  }
  EXPECT_EQ(awsHex(awsSigningKey(kSecret, "20120215", "us-east-1", "iam")),
            "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
}

// The published presigned-URL example: a GET whose signature travels in the query, the one form
// the database tokens take.
TEST(AwsSigV4, SignsAQueryAsThePublishedPresignedExample) {
  const std::string query =
      "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=" +
      awsURIEncode("AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request") +
      "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host";
  awsSigningInput in;
  in.method = "GET";
  in.canonicalPath = "/test.txt";
  in.canonicalQuery = query;
  in.headers = {{"host", "examplebucket.s3.amazonaws.com"}};
  in.payloadHash = "UNSIGNED-PAYLOAD";
  in.region = "us-east-1";
  in.service = "s3";
  in.time = at("2013-05-24T00:00:00Z");
  EXPECT_EQ(signAWSRequest(in, "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY").signature,
            "aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

TEST(AwsSigV4, EncodesEveryByteOutsideTheUnreservedSet) {
  EXPECT_EQ(awsURIEncode("a b/c~d-e_f.g+h=i%"), "a%20b%2Fc~d-e_f.g%2Bh%3Di%25");
  EXPECT_EQ(awsURIEncode("\xc3\xa9"), "%C3%A9");
  EXPECT_EQ(awsQueryEscape("a b+c"), "a+b%2Bc");
  EXPECT_EQ(awsTimestamp(at("2024-01-02T03:04:05.9Z")), "20240102T030405Z");
  EXPECT_EQ(awsDateStamp(at("2024-01-02T23:59:59Z")), "20240102");
}

TEST(AwsEndpoint, NamesThePartitionOfTheRegion) {
  struct Case {
    const char* service;
    const char* region;
    const char* url;
  } cases[] = {
      {"rds", "us-east-1", "https://rds.us-east-1.amazonaws.com/"},
      {"ec2", "cn-north-1", "https://ec2.cn-north-1.amazonaws.com.cn/"},
      {"portal.sso", "eu-west-1", "https://portal.sso.eu-west-1.amazonaws.com"},
      {"ssm", "cn", "https://ssm.cn.amazonaws.com/"},
  };
  for (const Case& c : cases) EXPECT_EQ(awsEndpoint(c.service, c.region), c.url) << c.region;
}

}  // namespace
}  // namespace vantel::db
