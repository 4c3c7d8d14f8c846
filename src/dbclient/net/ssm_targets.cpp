/*
 * Gathers the online SSM instances for a picker and works out which of them sits in the database's
 * VPC. ListSSMTargets runs the aws queries one after another: the managed instances first, then
 * EC2 for names and VPCs, then rdsVPC for the VPC behind the database host. suggestTarget joins
 * the two sides by comparing VPC IDs, and the chosen ID then steers the final sort. After the
 * first query a failure costs only names or the suggestion, and the reason travels in the note.
 */
#include "dbclient/net/ssm_targets.h"

#include <algorithm>
#include <map>

#include "base/json.h"
#include "dbclient/net/aws_answer.h"
#include "dbclient/net/aws_auth.h"
#include "dbclient/sql/ascii.h"
#include "re2/re2.h"

namespace vantel::db {

namespace {

constexpr std::string_view kListPhase = "Listing SSM targets";
constexpr std::string_view kVPCPhase = "Finding database VPC";
constexpr std::string_view kVPCUnavailable =
    "Database VPC unavailable (rds:DescribeDBInstances denied or failed); no target suggested.";

// The second argument must already be lower case; only the first is folded here. An empty address
// matches nothing.
bool sameHost(std::string_view a, const std::string& lowerHost) {
  return !a.empty() && asciiLower(a) == lowerHost;
}

}  // namespace

// A substring test without regard to case, so "Prod-Bastion-1" and "jumpbox" both count.
bool bastionLike(std::string_view name) {
  const std::string n = asciiLower(name);
  return n.find("bastion") != std::string::npos || n.find("tunnel") != std::string::npos ||
         n.find("jump") != std::string::npos;
}

// For targets "web", "Bastion-a" and "jump-b" in the VPC, "web" is taken first, "Bastion-a"
// replaces it, and "jump-b" does not because the current best is already bastion-like. An empty
// VPC must return early, or it would equal the empty VPC of targets EC2 knows nothing about.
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
  // A fully qualified name may end in a dot, which would defeat the exact comparisons below.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::string h = asciiLower(host);
  if (!isRDSHost(h)) return {};
  auto instances = askAWS(ctx, kVPCPhase, profile, region, {"rds", "describe-db-instances"});
  if (!instances) return {.VPC = {}, .Note = std::string(kVPCUnavailable)};
  // Instance identifier to VPC, filled while looking for a direct match; the cluster pass needs it
  // because it takes a cluster's VPC from its members.
  std::map<std::string, std::string> vpcOf;
  for (const Json& in : jsonList(*instances, "DBInstances")) {
    const std::string vpc = jsonText(jsonMember(in, "DBSubnetGroup"), "VpcId");
    if (sameHost(jsonText(jsonMember(in, "Endpoint"), "Address"), h))
      return {.VPC = vpc, .Note = {}};
    vpcOf[jsonText(in, "DBInstanceIdentifier")] = vpc;
  }
  auto clusters = askAWS(ctx, kVPCPhase, profile, region, {"rds", "describe-db-clusters"});
  if (!clusters) return {.VPC = {}, .Note = std::string(kVPCUnavailable)};
  for (const Json& cl : jsonList(*clusters, "DBClusters")) {
    // A cluster can be reached by its writer, reader or custom endpoints, and any one of them
    // identifies it.
    bool match =
        sameHost(jsonText(cl, "Endpoint"), h) || sameHost(jsonText(cl, "ReaderEndpoint"), h);
    for (const Json& custom : jsonList(cl, "CustomEndpoints")) {
      if (custom.is_string() && sameHost(custom.get<std::string>(), h)) match = true;
    }
    if (!match) continue;
    // The first member with a known VPC decides; members absent from the instance list or without
    // a VPC are passed over.
    for (const Json& m : jsonList(cl, "DBClusterMembers")) {
      auto it = vpcOf.find(jsonText(m, "DBInstanceIdentifier"));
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
      askAWS(ctx, kListPhase, profile, region,
             {"ssm", "describe-instance-information", "--filters", "Key=PingStatus,Values=Online"},
             "AWS denied listing managed instances (ssm:DescribeInstanceInformation); enter "
             "the instance ID manually",
             "SSM targets could not be listed; enter the instance ID manually, or run aws ssm "
             "describe-instance-information for details"));
  // IDs that do not have this form are dropped, so what goes on the EC2 command line below is
  // plain instance IDs.
  static const re2::RE2 idPattern("^(i|mi)-[0-9a-f]{8,17}$");
  SSMTargets out;
  std::vector<std::string> ec2IDs;
  for (const Json& in : jsonList(online, "InstanceInformationList")) {
    if (out.Targets.size() >= kMaxSSMTargets) break;
    const std::string id = jsonText(in, "InstanceId");
    if (!re2::RE2::FullMatch(id, idPattern)) continue;
    out.Targets.push_back(SSMTarget{id, jsonText(in, "ComputerName"), {}});
    // EC2 is asked only about its own instances; "mi-" machines keep their computer name and an
    // empty VPC.
    if (id.starts_with("i-")) ec2IDs.push_back(id);
  }
  if (!ec2IDs.empty()) {
    std::vector<std::string> args = {"ec2", "describe-instances", "--instance-ids"};
    args.insert(args.end(), ec2IDs.begin(), ec2IDs.end());
    auto described = askAWS(ctx, kListPhase, profile, region, std::move(args));
    if (!described) {
      out.Note = "Instance names and VPCs unavailable (ec2:DescribeInstances denied or failed).";
    } else {
      for (const Json& r : jsonList(*described, "Reservations")) {
        for (const Json& in : jsonList(r, "Instances")) {
          const std::string id = jsonText(in, "InstanceId");
          std::string name;
          for (const Json& tag : jsonList(in, "Tags")) {
            if (jsonText(tag, "Key") == "Name" && !jsonText(tag, "Value").empty()) {
              name = jsonText(tag, "Value");
            }
          }
          for (SSMTarget& t : out.Targets) {
            if (t.ID != id) continue;
            t.VPC = jsonText(in, "VpcId");
            // The computer name from the first query stays when EC2 has no non-empty Name tag.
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
    // An earlier note about EC2 takes precedence over the one from the VPC lookup.
    out.Note = vpc.Note;
  }
  const std::string& first = out.Suggested;
  // The suggested target goes first, the rest by lower-cased name. Appending the ID orders equal
  // names and lets a nameless target sort by its ID. The reference to the suggestion stays valid
  // because only the target list is rearranged.
  std::ranges::stable_sort(out.Targets, [&](const SSMTarget& a, const SSMTarget& b) {
    const bool sa = !first.empty() && a.ID == first;
    const bool sb = !first.empty() && b.ID == first;
    if (sa != sb) return sa;
    return asciiLower(a.Name + a.ID) < asciiLower(b.Name + b.ID);
  });
  return out;
}

}  // namespace vantel::db
