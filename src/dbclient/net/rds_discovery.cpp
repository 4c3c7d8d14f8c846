/*
 * Asks AWS for instances, clusters, proxies and SSM targets at the same time, then merges the
 * answers into one sorted list. Each candidate, whatever its source, passes through the offer
 * lambda, which drops what cannot be opened and fills the gaps. Clusters come first and look up
 * their members among the instances; standalone instances and proxies follow. A failed instance
 * listing ends the call, while the other listings may fail and only shorten the result. The note
 * is chosen last, from which listings failed.
 */
#include "dbclient/net/rds_discovery.h"

#include <algorithm>
#include <map>
#include <thread>

#include "base/json.h"
#include "dbclient/drivers/engines.h"
#include "dbclient/net/aws_answer.h"
#include "dbclient/net/aws_auth.h"
#include "dbclient/sql/ascii.h"

namespace vantel::db {

namespace {

constexpr std::string_view kPhase = "Listing RDS databases";

// A port that is absent or not an integer becomes empty text, which offer later replaces with the
// engine's default.
std::string port(const Json& object, const char* key) {
  const Json& m = jsonMember(object, key);
  return m.is_number_integer() ? std::to_string(m.get<long long>()) : std::string();
}

// An RDS engine name without a match gives an empty ID, and offer drops such an entry.
std::string engineID(std::string_view rdsName) {
  const Engine* e = EngineByRDS(rdsName);
  return e == nullptr ? std::string() : std::string(e->ID);
}

}  // namespace

Result<RDSDiscovery> DiscoverRDS(const Context& ctx, std::string_view profile,
                                 std::string_view region) {
  Result<Json> instances = Json(), clusters = Json(), proxies = Json(), proxyEndpoints = Json();
  Result<SSMTargets> targets = SSMTargets{};
  {
    // Each thread writes only its own results, so no lock is needed. The jthreads join at the
    // closing brace, and nothing may read the results before that.
    std::jthread a([&] {
      instances = askAWS(
          ctx, kPhase, profile, region, {"rds", "describe-db-instances"},
          "AWS denied listing databases (rds:DescribeDBInstances); ask for read access to RDS");
    });
    std::jthread b([&] {
      clusters = askAWS(ctx, kPhase, profile, region, {"rds", "describe-db-clusters"});
    });
    std::jthread c([&] {
      proxies = askAWS(ctx, kPhase, profile, region, {"rds", "describe-db-proxies"});
      // Proxy endpoints are asked for only once the proxies are known to be listable, which is why
      // both calls share a thread.
      if (proxies) {
        proxyEndpoints =
            askAWS(ctx, kPhase, profile, region, {"rds", "describe-db-proxy-endpoints"});
      }
    });
    std::jthread d([&] { targets = ListSSMTargets(ctx, profile, region, ""); });
  }
  if (!instances) return Fail(std::move(instances).error());

  RDSDiscovery out;
  if (targets) out.Targets = targets->Targets;

  // The map points into *instances, so that document must stay alive and unchanged while clusters
  // are processed.
  std::map<std::string, const Json*> instanceByID;
  for (const Json& in : jsonList(*instances, "DBInstances")) {
    instanceByID[jsonText(in, "DBInstanceIdentifier")] = &in;
  }
  // Takes its entry by value, so it can fill in fields without touching the caller's. The size cap
  // counts entries in the order found, before sorting: past 200 the later sources, proxies last,
  // are cut, not the last names.
  auto offer = [&](RDSDatabase r) {
    const Engine* e = EngineByID(r.Engine);
    if (r.Engine.empty() || e == nullptr || !e->RDSDiscovery || r.Host.empty() ||
        out.Databases.size() >= kMaxRDSDatabases) {
      return;
    }
    if (r.Port.empty() || r.Port == "0") r.Port = std::string(e->DefaultPort);
    r.Region = rdsRegion(r.Host);
    if (r.Database.empty()) r.Database = std::string(e->DefaultDatabase);
    // What AWS reports is cleared when the engine cannot use that way of signing in.
    if (!e->AWSIAM) r.IAM = false;
    if (!e->AWSSecret) r.SecretARN.clear();
    r.Target = suggestTarget(out.Targets, r.VPC);
    for (const SSMTarget& t : out.Targets) {
      if (!r.Target.empty() && t.ID == r.Target) {
        r.TargetLabel = t.Name;
        break;
      }
    }
    out.Databases.push_back(std::move(r));
  };

  if (clusters) {
    for (const Json& cl : jsonList(*clusters, "DBClusters")) {
      const std::string id = jsonText(cl, "DBClusterIdentifier");
      // Holds what the endpoints of one cluster share; each endpoint below copies it and sets its
      // own kind, name and host.
      RDSDatabase base;
      base.Status = jsonText(cl, "Status");
      base.Engine = engineID(jsonText(cl, "Engine"));
      base.Port = port(cl, "Port");
      base.Database = jsonText(cl, "DatabaseName");
      base.Username = jsonText(cl, "MasterUsername");
      base.IAM = jsonFlag(cl, "IAMDatabaseAuthenticationEnabled");
      base.SecretARN = jsonText(jsonMember(cl, "MasterUserSecret"), "SecretArn");
      base.Public = jsonFlag(cl, "PubliclyAccessible");
      const Json& members = jsonList(cl, "DBClusterMembers");
      // The VPC and the public flag are also taken from the member instances: one public member
      // marks the whole cluster, and the first VPC found is kept.
      for (const Json& m : members) {
        auto it = instanceByID.find(jsonText(m, "DBInstanceIdentifier"));
        if (it == instanceByID.end()) continue;
        if (jsonFlag(*it->second, "PubliclyAccessible")) base.Public = true;
        const std::string vpc = jsonText(jsonMember(*it->second, "DBSubnetGroup"), "VpcId");
        if (base.VPC.empty()) base.VPC = vpc;
      }
      RDSDatabase writer = base;
      writer.Kind = "writer";
      writer.Name = id;
      writer.Host = jsonText(cl, "Endpoint");
      offer(std::move(writer));
      // With exactly one member the reader endpoint would lead to the same instance as the writer,
      // so it is left out.
      if (const std::string reader = jsonText(cl, "ReaderEndpoint");
          !reader.empty() && members.size() != 1) {
        RDSDatabase r = base;
        r.Kind = "reader";
        r.Name = id + " (reader)";
        r.Host = reader;
        offer(std::move(r));
      }
      for (const Json& custom : jsonList(cl, "CustomEndpoints")) {
        if (!custom.is_string()) continue;
        const std::string host = custom.get<std::string>();
        RDSDatabase r = base;
        r.Kind = "custom";
        // The first label of the host tells custom endpoints apart: cluster shop with a host whose
        // first label is sales becomes shop (sales).
        r.Name = id + " (" + host.substr(0, host.find('.')) + ")";
        r.Host = host;
        offer(std::move(r));
      }
    }
  }

  for (const Json& in : jsonList(*instances, "DBInstances")) {
    // Cluster members are represented by their cluster's endpoints. They are skipped even when the
    // cluster listing failed, which is one reason for the note about missing clusters.
    if (!jsonText(in, "DBClusterIdentifier").empty()) continue;
    RDSDatabase r;
    r.Kind = "instance";
    r.Name = jsonText(in, "DBInstanceIdentifier");
    r.Status = jsonText(in, "DBInstanceStatus");
    r.Engine = engineID(jsonText(in, "Engine"));
    r.Host = jsonText(jsonMember(in, "Endpoint"), "Address");
    r.Port = port(jsonMember(in, "Endpoint"), "Port");
    r.Database = jsonText(in, "DBName");
    r.Username = jsonText(in, "MasterUsername");
    r.VPC = jsonText(jsonMember(in, "DBSubnetGroup"), "VpcId");
    r.Public = jsonFlag(in, "PubliclyAccessible");
    r.IAM = jsonFlag(in, "IAMDatabaseAuthenticationEnabled");
    r.SecretARN = jsonText(jsonMember(in, "MasterUserSecret"), "SecretArn");
    offer(std::move(r));
  }

  if (proxies) {
    for (const Json& px : jsonList(*proxies, "DBProxies")) {
      RDSDatabase p;
      p.Kind = "proxy";
      p.Name = jsonText(px, "DBProxyName");
      p.Status = jsonText(px, "Status");
      // AWS writes the family in capitals, such as MYSQL, while the look-up is by lowercase name.
      // No port is set for a proxy, so offer supplies the default.
      p.Engine = engineID(asciiLower(jsonText(px, "EngineFamily")));
      p.Host = jsonText(px, "Endpoint");
      p.VPC = jsonText(px, "VpcId");
      // One entry that requires IAM is enough to set the flag; the first non-empty secret wins.
      for (const Json& auth : jsonList(px, "Auth")) {
        if (jsonText(auth, "IAMAuth") == "REQUIRED") p.IAM = true;
        if (p.SecretARN.empty()) p.SecretARN = jsonText(auth, "SecretArn");
      }
      // Passed as a copy, because p is still the template for the extra endpoints below.
      offer(p);
      if (!proxyEndpoints) continue;
      for (const Json& ep : jsonList(*proxyEndpoints, "DBProxyEndpoints")) {
        // The answer covers the endpoints of all proxies, so they are matched by proxy name. The
        // default endpoint was already offered as the proxy itself.
        if (jsonText(ep, "DBProxyName") != p.Name || jsonFlag(ep, "IsDefault")) continue;
        RDSDatabase r = p;
        r.Name = p.Name + " (" + jsonText(ep, "DBProxyEndpointName") + ")";
        r.Host = jsonText(ep, "Endpoint");
        r.VPC = jsonText(ep, "VpcId");
        r.Status = jsonText(ep, "Status");
        if (jsonText(ep, "TargetRole") == "READ_ONLY") r.Kind = "proxy reader";
        offer(std::move(r));
      }
    }
  }

  // Names are compared without regard to ASCII case; equal ones keep the order in which they were
  // found.
  std::ranges::stable_sort(out.Databases, [](const RDSDatabase& a, const RDSDatabase& b) {
    return asciiLower(a.Name) < asciiLower(b.Name);
  });
  // Only one note fits, so a failed target listing takes precedence over missing clusters or
  // proxies.
  if (!targets) {
    out.Note = "SSM targets could not be listed; private databases need one.";
  } else if (!clusters || !proxies) {
    out.Note = "Some Aurora clusters or RDS Proxies may be missing (listing denied or failed).";
  } else {
    out.Note = targets->Note;
  }
  return out;
}

}  // namespace vantel::db
