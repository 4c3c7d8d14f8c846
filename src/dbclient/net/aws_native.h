// The AWS command lines the program itself issues, served without the aws program: credentials
// and region resolved locally, the equivalent signed API requests sent, XML or JSON answers
// read and paged, and the caller handed the JSON document the aws program would have printed,
// restricted to the fields callers read. Also the RDS IAM authentication token.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/json.h"
#include "dbclient/net/aws_sigv4.h"

namespace vantel::db {

// Paged commands stop after this many requests, or once this many items are collected.
inline constexpr int kAWSMaxPages = 10;
inline constexpr std::size_t kAWSMaxItems = 200;

// Where a command's result goes: nowhere (both empty), into a text, or into a decode target
// that receives the JSON document (its failure is "could not decode AWS response").
struct awsDestination {
  std::string* text = nullptr;
  std::function<Status(const Json& document)> decode;
};

struct awsNativeCall {
  std::string_view phase;    // shown before a failure's reason
  std::string_view profile;  // may be empty: chosen from the environment
  std::string_view region;   // may be empty: the profile's region
  awsDestination destination;
  std::string_view deniedMessage;    // may be empty
  std::string_view fallbackMessage;  // may be empty
  std::vector<std::string> args;     // the command line after the program name
};

// Runs one of the served command lines; on success the destination has been filled.
[[nodiscard]] Status runAWSNative(const Context& ctx, const awsNativeCall& call);

// What every native command needs once credentials and region are known.
struct awsNativeTarget {
  std::string_view phase;
  std::string_view profile;
  std::string_view region;
  const awsCredentials* credentials = nullptr;
  const awsDestination* destination = nullptr;
  std::string_view deniedMessage;
  std::string_view fallbackMessage;
};

[[nodiscard]] Status nativeRDSDescribeInstances(const Context& ctx, const awsNativeTarget& t);
[[nodiscard]] Status nativeRDSDescribeClusters(const Context& ctx, const awsNativeTarget& t);
[[nodiscard]] Status nativeRDSDescribeProxies(const Context& ctx, const awsNativeTarget& t);
[[nodiscard]] Status nativeRDSDescribeProxyEndpoints(const Context& ctx, const awsNativeTarget& t);
[[nodiscard]] Status nativeEC2DescribeInstances(const Context& ctx, const awsNativeTarget& t,
                                                const std::vector<std::string>& instanceIDs);
[[nodiscard]] Status nativeSSMDescribeInstances(const Context& ctx, const awsNativeTarget& t);
[[nodiscard]] Status nativeSecretsList(const Context& ctx, const awsNativeTarget& t);
[[nodiscard]] Status nativeSecretsGetValue(const Context& ctx, const awsNativeTarget& t,
                                           std::string_view secretID);

// Hands a collected value to the destination: a text receives its compact JSON, a decode
// target the document.
[[nodiscard]] Status assignViaJSON(const Json& value, const awsDestination& destination,
                                   std::string_view phase);

// The IAM authentication token for the database user at host:port, signed for "rds-db" in the
// region at time `t`, valid 900 s: "host:port/?Action=connect&DBUser=...&X-Amz-Signature=...".
[[nodiscard]] std::string presignRDSAuthToken(std::string_view host, std::string_view port,
                                              std::string_view region, std::string_view user,
                                              const awsCredentials& credentials, SystemTime t);

// The XML answers of the Query services as documents of the fields callers read; false when
// the answer does not decode. `marker` receives the next page's marker (RDS only).
[[nodiscard]] bool decodeRDSPage(std::string_view action, std::string_view xml, Json* items,
                                 std::string* marker);
[[nodiscard]] bool decodeEC2Reservations(std::string_view xml, Json* reservations);
// The same for the JSON 1.1 list answers, by target ("secretsmanager.ListSecrets",
// "AmazonSSM.DescribeInstanceInformation"); `next` receives NextToken.
[[nodiscard]] bool decodeJSONListPage(std::string_view target, std::string_view json, Json* items,
                                      std::string* next);

}  // namespace vantel::db
