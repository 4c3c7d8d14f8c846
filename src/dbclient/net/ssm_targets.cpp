#include "dbclient/net/ssm_targets.h"

#include <algorithm>
#include <map>

#include "base/json.h"
#include "dbclient/net/ascii.h"
#include "dbclient/net/aws_auth.h"
#include "dbclient/net/aws_cli.h"
#include "re2/re2.h"

namespace vantel::db {

namespace {

constexpr std::string_view kListPhase = "Listing SSM targets";
constexpr std::string_view kVPCPhase = "Finding database VPC";
constexpr std::string_view kVPCUnavailable =
    "Database VPC unavailable (rds:DescribeDBInstances denied or failed); no target suggested.";

Result<Json> ask(const Context& ctx, std::string_view phase, std::string_view profile,
                 std::string_view region, std::vector<std::string> args,
                 std::string_view denied = {}, std::string_view failed = {}) {
  Json got;
  awsNativeCall call{
      .phase = phase,
      .profile = profile,
      .region = region,
      .destination = {.text = nullptr,
                      .decode = [&](const Json& document) -> Status {
                        got = document;
                        return Ok();
                      }},
      .deniedMessage = denied,
      .fallbackMessage = failed,
      .args = std::move(args),
  };
  VANTEL_TRY_STATUS(runAWS(ctx, call));
  return got;
}

std::string text(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const Json& member(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

const Json& list(const Json& object, const char* key) {
  static const Json empty = Json::array();
  const Json& m = member(object, key);
  return m.is_array() ? m : empty;
}

bool sameHost(std::string_view a, const std::string& lowerHost) {
  return !a.empty() && asciiLower(a) == lowerHost;
}

}  // namespace

bool bastionLike(std::string_view name) {
  const std::string n = asciiLower(name);
  return n.find("bastion") != std::string::npos || n.find("tunnel") != std::string::npos ||
         n.find("jump") != std::string::npos;
}

std::string suggestTarget(const std::vector<SSMTarget>& targets, std::string_view vpc) {
  if (vpc.empty()) return {};
  const SSMTarget* best = nullptr;
  for (const SSMTarget& t : targets) {
    if (t.VPC != vpc) continue;
    if (best == nullptr || (bastionLike(t.Name) && !bastionLike(best->Name))) best = &t;
  }
  return best == nullptr ? std::string() : best->ID;
}

rdsVPCResult rdsVPC(const Context& ctx, std::string_view profile, std::string_view region,
                    std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::string h = asciiLower(host);
  if (!isRDSHost(h)) return {};
  auto instances = ask(ctx, kVPCPhase, profile, region, {"rds", "describe-db-instances"});
  if (!instances) return {.VPC = {}, .Note = std::string(kVPCUnavailable)};
  std::map<std::string, std::string> vpcOf;
  for (const Json& in : list(*instances, "DBInstances")) {
    const std::string vpc = text(member(in, "DBSubnetGroup"), "VpcId");
    if (sameHost(text(member(in, "Endpoint"), "Address"), h)) return {.VPC = vpc, .Note = {}};
    vpcOf[text(in, "DBInstanceIdentifier")] = vpc;
  }
  auto clusters = ask(ctx, kVPCPhase, profile, region, {"rds", "describe-db-clusters"});
  if (!clusters) return {.VPC = {}, .Note = std::string(kVPCUnavailable)};
  for (const Json& cl : list(*clusters, "DBClusters")) {
    bool match = sameHost(text(cl, "Endpoint"), h) || sameHost(text(cl, "ReaderEndpoint"), h);
    for (const Json& custom : list(cl, "CustomEndpoints")) {
      if (custom.is_string() && sameHost(custom.get<std::string>(), h)) match = true;
    }
    if (!match) continue;
    for (const Json& m : list(cl, "DBClusterMembers")) {
      auto it = vpcOf.find(text(m, "DBInstanceIdentifier"));
      if (it != vpcOf.end() && !it->second.empty()) return {.VPC = it->second, .Note = {}};
    }
  }
  return {.VPC = {},
          .Note =
              "The database host is not an RDS endpoint in this account and region; no "
              "target suggested."};
}

Result<SSMTargets> ListSSMTargets(const Context& ctx, std::string_view profile,
                                  std::string_view region, std::string_view host) {
  VANTEL_TRY(
      Json online,
      ask(ctx, kListPhase, profile, region,
          {"ssm", "describe-instance-information", "--filters", "Key=PingStatus,Values=Online"},
          "AWS denied listing managed instances (ssm:DescribeInstanceInformation); enter "
          "the instance ID manually",
          "SSM targets could not be listed; enter the instance ID manually, or run aws ssm "
          "describe-instance-information for details"));
  static const re2::RE2 idPattern("^(i|mi)-[0-9a-f]{8,17}$");
  SSMTargets out;
  std::vector<std::string> ec2IDs;
  for (const Json& in : list(online, "InstanceInformationList")) {
    if (out.Targets.size() >= kMaxSSMTargets) break;
    const std::string id = text(in, "InstanceId");
    if (!re2::RE2::FullMatch(id, idPattern)) continue;
    out.Targets.push_back(SSMTarget{id, text(in, "ComputerName"), {}});
    if (id.starts_with("i-")) ec2IDs.push_back(id);
  }
  if (!ec2IDs.empty()) {
    std::vector<std::string> args = {"ec2", "describe-instances", "--instance-ids"};
    args.insert(args.end(), ec2IDs.begin(), ec2IDs.end());
    auto described = ask(ctx, kListPhase, profile, region, std::move(args));
    if (!described) {
      out.Note = "Instance names and VPCs unavailable (ec2:DescribeInstances denied or failed).";
    } else {
      for (const Json& r : list(*described, "Reservations")) {
        for (const Json& in : list(r, "Instances")) {
          const std::string id = text(in, "InstanceId");
          std::string name;
          for (const Json& tag : list(in, "Tags")) {
            if (text(tag, "Key") == "Name" && !text(tag, "Value").empty()) {
              name = text(tag, "Value");
            }
          }
          for (SSMTarget& t : out.Targets) {
            if (t.ID != id) continue;
            t.VPC = text(in, "VpcId");
            if (!name.empty()) t.Name = name;
          }
        }
      }
    }
  }
  const rdsVPCResult vpc = rdsVPC(ctx, profile, region, host);
  if (!vpc.VPC.empty()) {
    out.Suggested = suggestTarget(out.Targets, vpc.VPC);
    if (out.Suggested.empty()) {
      out.Note = "No online SSM target is in the database's VPC; choose one that can reach it.";
    }
  } else if (out.Note.empty()) {
    out.Note = vpc.Note;
  }
  const std::string& first = out.Suggested;
  std::ranges::stable_sort(out.Targets, [&](const SSMTarget& a, const SSMTarget& b) {
    const bool sa = !first.empty() && a.ID == first;
    const bool sb = !first.empty() && b.ID == first;
    if (sa != sb) return sa;
    return asciiLower(a.Name + a.ID) < asciiLower(b.Name + b.ID);
  });
  return out;
}

}  // namespace vantel::db
