/*
 * Answers a fixed set of aws command lines by calling the AWS services directly. runAWSNative
 * resolves credentials and region, packs them into an awsNativeTarget and picks a handler by the
 * first two arguments. Most list handlers go through collectPages, where a page is signed,
 * fetched, decoded by a layout and appended, and the joined document reaches the caller through
 * assignViaJSON. The layouts turn XML and JSON answers into JSON with fixed member names and zero
 * values for what is absent. The RDS sign-in token is computed locally, without a request.
 */
#include "dbclient/net/aws_native.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstdint>
#include <utility>

#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/aws_credentials.h"
#include "dbclient/net/aws_request.h"

namespace vantel::db {

namespace {

constexpr std::string_view kNoCLI =
    "aws CLI not found; install AWS CLI v2, or enter the values manually";
constexpr std::string_view kNoRegion =
    "AWS region missing; choose a region or set one in the AWS profile";
constexpr std::string_view kRDSUnexpected = "AWS RDS returned an unexpected response";
constexpr std::string_view kEC2Unexpected = "AWS EC2 returned an unexpected response";
constexpr std::string_view kSSMUnexpected = "AWS SSM returned an unexpected response";
constexpr std::string_view kSecretsUnexpected =
    "AWS Secrets Manager returned an unexpected response";

// [SECTION] Field layouts
//
// One layout describes a record both ways: where its fields stand in an answer (XML child
// elements, or JSON members) and the JSON members it is handed over as. Absent values read as
// "", 0, false or an empty list.
struct field {
  // The kind decides which other members matter: record and recordList need children, and lists
  // read from XML need item. Lists read from JSON ignore item, and the plain kinds ignore both.
  enum class kind { text, integer, boolean, record, textList, recordList };
  const char* name;  // the handed-over member
  kind k;
  const char* source = nullptr;  // the answer's element or member; nullptr: the same name
  const char* item = nullptr;    // the element of each list entry (XML)
  std::vector<field> children = {};
  // A field named "Instances" with the source "instancesSet" is read from instancesSet and handed
  // over as Instances.
  [[nodiscard]] const char* from() const { return source != nullptr ? source : name; }
};
using layout = std::vector<field>;
using K = field::kind;

field text(const char* name, const char* source = nullptr) { return {name, K::text, source}; }

// The layouts are built on first use and shared from then on, so their functions can stand in the
// constant tables below before any vector exists.
const layout& instanceLayout() {
  static const layout l = {
      text("DBInstanceIdentifier"),
      text("Engine"),
      text("DBName"),
      text("MasterUsername"),
      text("DBInstanceStatus"),
      text("DBClusterIdentifier"),
      {"Endpoint", K::record, nullptr, nullptr, {text("Address"), {"Port", K::integer}}},
      {"IAMDatabaseAuthenticationEnabled", K::boolean},
      {"PubliclyAccessible", K::boolean},
      {"DBSubnetGroup", K::record, nullptr, nullptr, {text("VpcId")}},
      {"MasterUserSecret", K::record, nullptr, nullptr, {text("SecretArn")}},
  };
  return l;
}

const layout& clusterLayout() {
  static const layout l = {
      text("DBClusterIdentifier"),
      text("Engine"),
      text("Endpoint"),
      text("ReaderEndpoint"),
      text("DatabaseName"),
      text("MasterUsername"),
      text("Status"),
      {"CustomEndpoints", K::textList, nullptr, "member"},
      {"Port", K::integer},
      {"IAMDatabaseAuthenticationEnabled", K::boolean},
      {"PubliclyAccessible", K::boolean},
      {"MasterUserSecret", K::record, nullptr, nullptr, {text("SecretArn")}},
      {"DBClusterMembers",
       K::recordList,
       nullptr,
       "DBClusterMember",
       {text("DBInstanceIdentifier")}},
  };
  return l;
}

const layout& proxyLayout() {
  static const layout l = {
      text("DBProxyName"),
      text("EngineFamily"),
      text("Endpoint"),
      text("VpcId"),
      text("Status"),
      {"Auth", K::recordList, nullptr, "member", {text("SecretArn"), text("IAMAuth")}},
  };
  return l;
}

const layout& proxyEndpointLayout() {
  static const layout l = {
      text("DBProxyEndpointName"), text("DBProxyName"), text("Endpoint"),          text("VpcId"),
      text("TargetRole"),          text("Status"),      {"IsDefault", K::boolean},
  };
  return l;
}

// EC2 answers use names with a small first letter and wrap lists in a Set element holding item
// elements; the sources map them to the capitalised style of the other layouts.
const layout& ec2ReservationLayout() {
  static const layout l = {
      {"Instances",
       K::recordList,
       "instancesSet",
       "item",
       {text("InstanceId", "instanceId"),
        text("VpcId", "vpcId"),
        {"Tags", K::recordList, "tagSet", "item", {text("Key", "key"), text("Value", "value")}}}},
  };
  return l;
}

const layout& ssmItemLayout() {
  static const layout l = {text("InstanceId"), text("ComputerName")};
  return l;
}

const layout& secretLayout() {
  static const layout l = {
      text("ARN"),
      text("Name"),
      text("Description"),
      text("OwningService"),
      {"Tags", K::recordList, nullptr, nullptr, {text("Key"), text("Value")}},
  };
  return l;
}

// [SECTION] XML answers

std::string_view trimmedText(const pugi::xml_node& n) {
  // The view points into the parsed document and must not outlive it. A missing element reads as
  // empty text.
  std::string_view s = n.child_value();
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\n' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// xmlRecord and xmlValue call each other. The layout sets how deep they go, so nesting in the
// answer cannot deepen the recursion.
bool xmlRecord(const pugi::xml_node& node, const layout& l, Json* out);

// A missing child comes back as a null node, which has empty text and no children, so absence
// needs no branch of its own. False arises from a malformed integer or boolean and fails the
// enclosing record, list and page.
bool xmlValue(const pugi::xml_node& node, const field& f, Json* out) {
  const pugi::xml_node child = node.child(f.from());
  switch (f.k) {
    case K::text:
      *out = std::string(child.child_value());
      return true;
    case K::integer: {
      const std::string_view s = trimmedText(child);
      std::int64_t v = 0;
      // The whole text must be a number that fits: "5432" gives 5432, while "5432x" stops at the x
      // and fails, as does a value too large for 64 bits. Empty text keeps the 0.
      if (!s.empty()) {
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || end != s.data() + s.size()) return false;
      }
      *out = v;
      return true;
    }
    case K::boolean: {
      const std::string_view s = trimmedText(child);
      if (s.empty() || s == "false" || s == "0") {
        *out = false;
      } else if (s == "true" || s == "1") {
        *out = true;
      } else {
        return false;
      }
      return true;
    }
    case K::record:
      // Called for a missing element too, so the member is present with zero values: an instance
      // without an endpoint gets an Address of "" and a Port of 0.
      return xmlRecord(child, f.children, out);
    case K::textList:
      *out = Json::array();
      for (const pugi::xml_node e : child.children(f.item))
        out->push_back(std::string(e.child_value()));
      return true;
    case K::recordList:
      *out = Json::array();
      for (const pugi::xml_node e : child.children(f.item)) {
        Json rec;
        if (!xmlRecord(e, f.children, &rec)) return false;
        out->push_back(std::move(rec));
      }
      return true;
  }
  return false;
}

bool xmlRecord(const pugi::xml_node& node, const layout& l, Json* out) {
  *out = Json::object();
  for (const field& f : l) {
    Json v;
    if (!xmlValue(node, f, &v)) return false;
    (*out)[f.name] = std::move(v);
  }
  return true;
}

// load_buffer copies the text, so the document does not depend on xml afterwards. Text that parses
// but has no root element is refused as well.
bool parseXML(std::string_view xml, pugi::xml_document* doc) {
  return static_cast<bool>(doc->load_buffer(xml.data(), xml.size(), pugi::parse_default)) &&
         doc->document_element();
}

// [SECTION] JSON answers

bool jsonRecord(const Json& node, const layout& l, Json* out);

// A member that is absent or null reads as the zero value; a member of another type fails.
bool jsonValue(const Json& node, const field& f, Json* out) {
  // Stays null for an absent member, a null one, or a node that is not an object. A null entry in
  // a recordList thus becomes a record of zero values.
  const Json* v = nullptr;
  if (node.is_object()) {
    const auto it = node.find(f.from());
    if (it != node.end() && !it->is_null()) v = &*it;
  }
  switch (f.k) {
    case K::text:
      if (v != nullptr && !v->is_string()) return false;
      *out = v != nullptr ? *v : Json("");
      return true;
    case K::integer:
      // Stricter than the XML side: 5432 is taken, the text "5432" and the fraction 5432.5 are
      // not.
      if (v != nullptr && !v->is_number_integer()) return false;
      *out = v != nullptr ? *v : Json(0);
      return true;
    case K::boolean:
      if (v != nullptr && !v->is_boolean()) return false;
      *out = v != nullptr ? *v : Json(false);
      return true;
    case K::record:
      if (v != nullptr && !v->is_object()) return false;
      return jsonRecord(v != nullptr ? *v : Json::object(), f.children, out);
    case K::textList:
    case K::recordList:
      if (v != nullptr && !v->is_array()) return false;
      *out = Json::array();
      if (v == nullptr) return true;
      for (const Json& e : *v) {
        Json item;
        // An entry of the wrong type fails the whole list rather than being left out, so a changed
        // answer shows as an error and not as missing items.
        if (f.k == K::textList) {
          if (!e.is_string() && !e.is_null()) return false;
          item = e.is_string() ? e : Json("");
        } else if (!e.is_null() && !e.is_object()) {
          return false;
        } else if (!jsonRecord(e, f.children, &item)) {
          return false;
        }
        out->push_back(std::move(item));
      }
      return true;
  }
  return false;
}

bool jsonRecord(const Json& node, const layout& l, Json* out) {
  *out = Json::object();
  for (const field& f : l) {
    Json v;
    if (!jsonValue(node, f, &v)) return false;
    (*out)[f.name] = std::move(v);
  }
  return true;
}

// [SECTION] Paging

// Fetches pages until the next-page token is empty, kAWSMaxItems are collected or kAWSMaxPages
// were asked for. `page` gets the previous token ("" for the first request).
using pageFetch = std::function<Status(const std::string& token, Json* items, std::string* next)>;

// A failing page discards the pages before it and returns its error. Reaching a limit instead ends
// the loop as a success with what was gathered. The item limit is tested after a whole page is
// added, so the result can be somewhat larger than it.
Result<Json> collectPages(const pageFetch& page) {
  Json all = Json::array();
  std::string token;
  for (int n = 0; n < kAWSMaxPages; ++n) {
    Json items;
    std::string next;
    VANTEL_TRY_STATUS(page(token, &items, &next));
    for (Json& item : items) all.push_back(std::move(item));
    if (next.empty() || all.size() >= kAWSMaxItems) break;
    token = std::move(next);
  }
  return all;
}

// Fills in what the query and JSON requests have in common; JSON callers must still set target.
// The credentials are a pointer and stay owned by whoever filled in t.
awsSignedRequest signedRequest(const awsNativeTarget& t, std::string_view service) {
  awsSignedRequest r;
  r.phase = t.phase;
  r.profile = t.profile;
  r.service = service;
  r.region = t.region;
  r.credentials = t.credentials;
  r.deniedMessage = t.deniedMessage;
  r.fallbackMessage = t.fallbackMessage;
  return r;
}

// One row drives the request, the decoding and the handed-over document. A new row must also be
// listed in rdsListOf, or decodeRDSPage refuses its pages.
struct rdsList {
  const char* action;
  const char* key;  // the handed-over member and the list element of the result
  const char* item;
  const layout& (*fields)();
};

constexpr rdsList kRDSInstances{"DescribeDBInstances", "DBInstances", "DBInstance", instanceLayout};
constexpr rdsList kRDSClusters{"DescribeDBClusters", "DBClusters", "DBCluster", clusterLayout};
constexpr rdsList kRDSProxies{"DescribeDBProxies", "DBProxies", "member", proxyLayout};
constexpr rdsList kRDSProxyEndpoints{"DescribeDBProxyEndpoints", "DBProxyEndpoints", "member",
                                     proxyEndpointLayout};

const rdsList* rdsListOf(std::string_view action) {
  for (const rdsList* l : {&kRDSInstances, &kRDSClusters, &kRDSProxies, &kRDSProxyEndpoints}) {
    if (action == l->action) return l;
  }
  return nullptr;
}

Status nativeRDSList(const Context& ctx, const awsNativeTarget& t, const rdsList& list) {
  // Runs once per page. The first request goes out without a Marker; later ones carry the Marker
  // of the page before. A page that does not decode fails the listing.
  auto all = collectPages([&](const std::string& marker, Json* items, std::string* next) -> Status {
    awsQueryParams params = {{"Action", {list.action}}, {"Version", {"2014-10-31"}}};
    if (!marker.empty()) params["Marker"] = {marker};
    VANTEL_TRY(const std::string xml, doAWSQuery(ctx, signedRequest(t, "rds"), params));
    if (!decodeRDSPage(list.action, xml, items, next)) {
      return Fail(connectionFailure(t.phase, kRDSUnexpected));
    }
    return Ok();
  });
  if (!all) return Fail(std::move(all).error());
  Json doc = Json::object();
  doc[list.key] = std::move(*all);
  return assignViaJSON(doc, *t.destination, t.phase);
}

struct jsonList {
  const char* service;
  const char* target;
  const char* key;  // the answer's list member and the handed-over member
  const layout& (*fields)();
  std::string_view unexpected;
};

const jsonList kSSMInstances{"ssm", "AmazonSSM.DescribeInstanceInformation",
                             "InstanceInformationList", ssmItemLayout, kSSMUnexpected};
const jsonList kSecrets{"secretsmanager", "secretsmanager.ListSecrets", "SecretList", secretLayout,
                        kSecretsUnexpected};

const jsonList* jsonListOf(std::string_view target) {
  for (const jsonList* l : {&kSSMInstances, &kSecrets}) {
    if (target == l->target) return l;
  }
  return nullptr;
}

Status nativeJSONList(const Context& ctx, const awsNativeTarget& t, const jsonList& list,
                      const Json& payload) {
  auto all = collectPages([&](const std::string& token, Json* items, std::string* next) -> Status {
    // A fresh copy for each page keeps the caller's filters and page size in the request, with
    // just the token changing between pages.
    Json body = payload;
    if (!token.empty()) body["NextToken"] = token;
    awsSignedRequest r = signedRequest(t, list.service);
    r.target = list.target;
    VANTEL_TRY(const std::string answer, doAWSJSON(ctx, r, body));
    if (!decodeJSONListPage(list.target, answer, items, next)) {
      return Fail(connectionFailure(t.phase, list.unexpected));
    }
    return Ok();
  });
  if (!all) return Fail(std::move(all).error());
  Json doc = Json::object();
  doc[list.key] = std::move(*all);
  return assignViaJSON(doc, *t.destination, t.phase);
}

// The value right after the first occurrence of `option`, or "".
std::string optionValue(const std::vector<std::string>& args, std::string_view option) {
  // Starts at 2, behind the service and the command. For "rds generate-db-auth-token --hostname
  // db1 --port 5432" the option "--port" is found at index 4 and gives "5432". An option at the
  // very end gives "".
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == option) return i + 1 < args.size() ? args[i + 1] : std::string();
  }
  return {};
}

// The values after the first occurrence of `option` up to the next "--" argument.
std::vector<std::string> optionValues(const std::vector<std::string>& args,
                                      std::string_view option) {
  std::vector<std::string> out;
  // "--instance-ids i-1 i-2 --output json" gives i-1 and i-2; an option followed at once by
  // another gives an empty list.
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] != option) continue;
    for (std::size_t j = i + 1; j < args.size() && !args[j].starts_with("--"); ++j)
      out.push_back(args[j]);
    break;
  }
  return out;
}

// The resolver's failure under the caller's phase, its reason and cause kept; any other error
// becomes the reason, and stays reachable (a cancellation still answers Is(kCanceled)).
Error rephased(std::string_view phase, const Error& err) {
  // Walks from the error through its causes to the first connection failure, whose cause is the
  // reason, which may have a cause of its own. A missing SSO sign-in thus changes its phase from
  // "Loading AWS credentials" to the caller's and still carries errSSOSignIn.
  for (const Error* e = &err; e != nullptr; e = e->cause()) {
    if (e->kind() != &errConnectionFailure) continue;
    const Error* reason = e->cause();
    if (reason != nullptr && reason->cause() != nullptr) {
      return connectionFailure(phase, reason->message(), *reason->cause());
    }
    return connectionFailure(phase, connectionFailureReason(err));
  }
  return connectionFailure(phase, err.message(), err);
}

}  // namespace

bool decodeRDSPage(std::string_view action, std::string_view xml, Json* items,
                   std::string* marker) {
  const rdsList* list = rdsListOf(action);
  pugi::xml_document doc;
  if (list == nullptr || !parseXML(xml, &doc)) return false;
  // For DescribeDBInstances the data sits in the child DescribeDBInstancesResult of the root. A
  // result without the list element gives an empty list and not a failure.
  const pugi::xml_node result =
      doc.document_element().child((std::string(action) + "Result").c_str());
  *marker = result.child("Marker").child_value();
  const field f{list->key, K::recordList, nullptr, list->item, list->fields()};
  return xmlValue(result, f, items);
}

bool decodeJSONListPage(std::string_view target, std::string_view text, Json* items,
                        std::string* next) {
  const jsonList* list = jsonListOf(target);
  if (list == nullptr) return false;
  const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return false;
  const field entries{list->key, K::recordList, nullptr, nullptr, list->fields()};
  // An absent or null token reads as "", which collectPages takes as the last page; a token of
  // another type fails the page.
  const field token{"NextToken", K::text};
  Json tokenValue;
  if (!jsonValue(doc, entries, items) || !jsonValue(doc, token, &tokenValue)) return false;
  *next = tokenValue.get<std::string>();
  return true;
}

bool decodeEC2Reservations(std::string_view xml, Json* reservations) {
  pugi::xml_document doc;
  if (!parseXML(xml, &doc)) return false;
  const field f{"Reservations", K::recordList, "reservationSet", "item", ec2ReservationLayout()};
  return xmlValue(doc.document_element(), f, reservations);
}

// Serves both forms of destination, and either may be absent. The text is written first, so it
// stays filled when decode then refuses the value.
Status assignViaJSON(const Json& value, const awsDestination& destination, std::string_view phase) {
  if (destination.text != nullptr) *destination.text = GoJSON(value);
  if (destination.decode && !destination.decode(value)) {
    return Fail(connectionFailure(phase, "could not decode AWS response"));
  }
  return Ok();
}

Status nativeRDSDescribeInstances(const Context& ctx, const awsNativeTarget& t) {
  return nativeRDSList(ctx, t, kRDSInstances);
}
Status nativeRDSDescribeClusters(const Context& ctx, const awsNativeTarget& t) {
  return nativeRDSList(ctx, t, kRDSClusters);
}
Status nativeRDSDescribeProxies(const Context& ctx, const awsNativeTarget& t) {
  return nativeRDSList(ctx, t, kRDSProxies);
}
Status nativeRDSDescribeProxyEndpoints(const Context& ctx, const awsNativeTarget& t) {
  return nativeRDSList(ctx, t, kRDSProxyEndpoints);
}

Status nativeEC2DescribeInstances(const Context& ctx, const awsNativeTarget& t,
                                  const std::vector<std::string>& instanceIDs) {
  awsQueryParams params = {{"Action", {"DescribeInstances"}}, {"Version", {"2016-11-15"}}};
  // The parameters count from 1: the ids i-1 and i-2 become InstanceId.1 and InstanceId.2. An
  // empty list sends no InstanceId parameter.
  for (std::size_t i = 0; i < instanceIDs.size(); ++i) {
    params["InstanceId." + std::to_string(i + 1)] = {instanceIDs[i]};
  }
  VANTEL_TRY(const std::string xml, doAWSQuery(ctx, signedRequest(t, "ec2"), params));
  Json reservations;
  if (!decodeEC2Reservations(xml, &reservations)) {
    return Fail(connectionFailure(t.phase, kEC2Unexpected));
  }
  Json doc = Json::object();
  doc["Reservations"] = std::move(reservations);
  return assignViaJSON(doc, *t.destination, t.phase);
}

Status nativeSSMDescribeInstances(const Context& ctx, const awsNativeTarget& t) {
  Json payload = Json::object();
  // The filter goes out with every page, so the service itself leaves out instances whose ping
  // status is not Online.
  payload["Filters"] =
      Json::array({Json{{"Key", "PingStatus"}, {"Values", Json::array({"Online"})}}});
  payload["MaxResults"] = 50;
  return nativeJSONList(ctx, t, kSSMInstances, payload);
}

Status nativeSecretsList(const Context& ctx, const awsNativeTarget& t) {
  Json payload = Json::object();
  payload["MaxResults"] = 100;
  return nativeJSONList(ctx, t, kSecrets, payload);
}

// Hands over the whole answer instead of a layout's selection, so text and decode receive the
// secret itself. An answer that does not parse and one that decode refuses give the same message,
// which assignViaJSON would word differently.
Status nativeSecretsGetValue(const Context& ctx, const awsNativeTarget& t,
                             std::string_view secretID) {
  Json payload = Json::object();
  payload["SecretId"] = std::string(secretID);
  awsSignedRequest r = signedRequest(t, "secretsmanager");
  r.target = "secretsmanager.GetSecretValue";
  VANTEL_TRY(const std::string answer, doAWSJSON(ctx, r, payload));
  const Json doc = Json::parse(answer, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return Fail(connectionFailure(t.phase, kSecretsUnexpected));
  if (t.destination->text != nullptr) *t.destination->text = GoJSON(doc);
  if (t.destination->decode && !t.destination->decode(doc)) {
    return Fail(connectionFailure(t.phase, kSecretsUnexpected));
  }
  return Ok();
}

// Builds an RDS sign-in token by signing a GET request that is not sent. The token is that
// request's address without a scheme, beginning "db1:5432/?Action=connect&DBUser=" for host db1
// and port 5432. Host, port, region and user all enter the signature, so a token made for one
// endpoint or user does not serve another.
std::string presignRDSAuthToken(std::string_view host, std::string_view port,
                                std::string_view region, std::string_view user,
                                const awsCredentials& credentials, SystemTime t) {
  const std::string hostValue = std::string(host) + ":" + std::string(port);
  // The scope ties the signature to one day, region and service; these must equal the time, region
  // and service given to the signer below.
  const std::string scope = awsDateStamp(t) + "/" + std::string(region) + "/rds-db/aws4_request";
  // Already in byte order of the names.
  std::vector<std::pair<std::string, std::string>> params = {
      {"Action", "connect"},
      {"DBUser", std::string(user)},
      {"X-Amz-Algorithm", "AWS4-HMAC-SHA256"},
      {"X-Amz-Credential", credentials.accessKeyID + "/" + scope},
      {"X-Amz-Date", awsTimestamp(t)},
      {"X-Amz-Expires", "900"},
  };
  // Temporary credentials need their session token in the signed part. It goes in at this point to
  // keep the byte order: X-Amz-Expires, X-Amz-Security-Token, X-Amz-SignedHeaders.
  if (!credentials.sessionToken.empty()) {
    params.emplace_back("X-Amz-Security-Token", credentials.sessionToken);
  }
  params.emplace_back("X-Amz-SignedHeaders", "host");
  std::string query;
  for (const auto& [name, value] : params) {
    if (!query.empty()) query += '&';
    query += awsURIEncode(name);
    query += '=';
    query += awsURIEncode(value);
  }
  awsSigningInput in;
  in.method = "GET";
  in.canonicalPath = "/";
  in.canonicalQuery = query;
  in.headers = {{"host", hostValue}};
  const std::string emptyHash = awsSHA256Hex("");
  in.payloadHash = emptyHash;
  in.region = region;
  in.service = "rds-db";
  in.time = t;
  const awsSignature sig = signAWSRequest(in, credentials.secretAccessKey);
  // The signature cannot cover itself, so it is added after signing.
  return hostValue + "/?" + query + "&X-Amz-Signature=" + sig.signature;
}

Status runAWSNative(const Context& ctx, const awsNativeCall& call) {
  const std::vector<std::string>& args = call.args;
  if (args.size() < 2) return Fail(connectionFailure(call.phase, kNoCLI));
  // Refused before credentials are looked up, since this command is run when they are missing or
  // expired.
  if (args[0] == "sso" && args[1] == "login") {
    return Fail(connectionFailure(call.phase,
                                  "AWS SSO sign-in requires AWS CLI v2; install AWS CLI v2 and "
                                  "retry"));
  }
  std::string resolvedRegion;
  auto creds = ResolveLocalAWSCredentials(ctx, call.profile, &resolvedRegion);
  if (!creds) return Fail(rephased(call.phase, creds.error()));
  // A region given by the caller wins over the environment's and the profile's.
  const std::string region = call.region.empty() ? resolvedRegion : std::string(call.region);
  if (region.empty()) return Fail(connectionFailure(call.phase, kNoRegion));

  // Points at creds and call.destination, which live until this function returns; the handlers
  // finish their work before that.
  awsNativeTarget t;
  t.phase = call.phase;
  t.profile = call.profile;
  t.region = region;
  t.credentials = &*creds;
  t.destination = &call.destination;
  t.deniedMessage = call.deniedMessage;
  t.fallbackMessage = call.fallbackMessage;

  const std::string command = args[0] + " " + args[1];
  if (command == "rds describe-db-instances") return nativeRDSDescribeInstances(ctx, t);
  if (command == "rds describe-db-clusters") return nativeRDSDescribeClusters(ctx, t);
  if (command == "rds describe-db-proxies") return nativeRDSDescribeProxies(ctx, t);
  if (command == "rds describe-db-proxy-endpoints") return nativeRDSDescribeProxyEndpoints(ctx, t);
  if (command == "ec2 describe-instances") {
    return nativeEC2DescribeInstances(ctx, t, optionValues(args, "--instance-ids"));
  }
  if (command == "ssm describe-instance-information") return nativeSSMDescribeInstances(ctx, t);
  if (command == "secretsmanager list-secrets") return nativeSecretsList(ctx, t);
  if (command == "secretsmanager get-secret-value") {
    return nativeSecretsGetValue(ctx, t, optionValue(args, "--secret-id"));
  }
  // Needs no request of its own: the token is computed here and written as text, and decode is not
  // called. It carries the time of this call and expires 900 seconds later.
  if (command == "rds generate-db-auth-token") {
    const std::string host = optionValue(args, "--hostname");
    const std::string port = optionValue(args, "--port");
    const std::string user = optionValue(args, "--username");
    if (host.empty() || port.empty() || user.empty()) {
      return Fail(
          connectionFailure(call.phase, "missing host, port, or username for RDS IAM token"));
    }
    const std::string token = presignRDSAuthToken(host, port, region, user, *creds, awsNow());
    if (call.destination.text != nullptr) *call.destination.text = token;
    return Ok();
  }
  // Commands without a native handler need the aws program, so the message asks for it.
  return Fail(connectionFailure(call.phase, kNoCLI));
}

}  // namespace vantel::db
