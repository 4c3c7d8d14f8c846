#include "dbclient/net/rds_discovery.h"

#include <algorithm>
#include <map>
#include <thread>

#include "base/json.h"
#include "dbclient/core/engines.h"
#include "dbclient/net/ascii.h"
#include "dbclient/net/aws_auth.h"
#include "dbclient/net/aws_cli.h"

namespace vantel::db {

namespace {

constexpr std::string_view kPhase = "Listing RDS databases";

struct lookup {
  Json document;
  Status status;
};

Status fetch(const Context& ctx, std::string_view profile, std::string_view region,
             std::vector<std::string> args, std::string_view denied, lookup* out) {
  awsNativeCall call{
      .phase = kPhase,
      .profile = profile,
      .region = region,
      .destination = {.text = nullptr,
                      .decode = [out](const Json& document) -> Status {
                        out->document = document;
                        return Ok();
                      }},
      .deniedMessage = denied,
      .fallbackMessage = {},
      .args = std::move(args),
  };
  out->status = runAWS(ctx, call);
  return out->status;
}

const Json& member(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

std::string text(const Json& object, const char* key) {
  const Json& m = member(object, key);
  return m.is_string() ? m.get<std::string>() : std::string();
}

bool flag(const Json& object, const char* key) {
  const Json& m = member(object, key);
  return m.is_boolean() && m.get<bool>();
}

std::string port(const Json& object, const char* key) {
  const Json& m = member(object, key);
  return m.is_number_integer() ? std::to_string(m.get<long long>()) : std::string();
}

const Json& list(const Json& object, const char* key) {
  static const Json empty = Json::array();
  const Json& m = member(object, key);
  return m.is_array() ? m : empty;
}

std::string engineID(std::string_view rdsName) {
  const Engine* e = EngineByRDS(rdsName);
  return e == nullptr ? std::string() : std::string(e->ID);
}

}  // namespace

Result<RDSDiscovery> DiscoverRDS(const Context& ctx, std::string_view profile,
                                 std::string_view region) {
  lookup instances, clusters, proxies, proxyEndpoints;
  Result<SSMTargets> targets = SSMTargets{};
  {
    std::jthread a([&] {
      (void)fetch(ctx, profile, region, {"rds", "describe-db-instances"},
                  "AWS denied listing databases (rds:DescribeDBInstances); ask for read access "
                  "to RDS",
                  &instances);
    });
    std::jthread b([&] {
      (void)fetch(ctx, profile, region, {"rds", "describe-db-clusters"}, {}, &clusters);
    });
    std::jthread c([&] {
      if (fetch(ctx, profile, region, {"rds", "describe-db-proxies"}, {}, &proxies)) {
        (void)fetch(ctx, profile, region, {"rds", "describe-db-proxy-endpoints"}, {},
                    &proxyEndpoints);
      }
    });
    std::jthread d([&] { targets = ListSSMTargets(ctx, profile, region, ""); });
  }
  if (!instances.status) return Fail(std::move(instances.status).error());

  RDSDiscovery out;
  if (targets) out.Targets = targets->Targets;

  std::map<std::string, const Json*> instanceByID;
  for (const Json& in : list(instances.document, "DBInstances")) {
    instanceByID[text(in, "DBInstanceIdentifier")] = &in;
  }
  auto offer = [&](RDSDatabase r) {
    const Engine* e = EngineByID(r.Engine);
    if (r.Engine.empty() || e == nullptr || !e->RDSDiscovery || r.Host.empty() ||
        out.Databases.size() >= kMaxRDSDatabases) {
      return;
    }
    if (r.Port.empty() || r.Port == "0") r.Port = std::string(e->DefaultPort);
    r.Region = rdsRegion(r.Host);
    if (r.Database.empty()) r.Database = std::string(e->DefaultDatabase);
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

  if (clusters.status) {
    for (const Json& cl : list(clusters.document, "DBClusters")) {
      const std::string id = text(cl, "DBClusterIdentifier");
      RDSDatabase base;
      base.Status = text(cl, "Status");
      base.Engine = engineID(text(cl, "Engine"));
      base.Port = port(cl, "Port");
      base.Database = text(cl, "DatabaseName");
      base.Username = text(cl, "MasterUsername");
      base.IAM = flag(cl, "IAMDatabaseAuthenticationEnabled");
      base.SecretARN = text(member(cl, "MasterUserSecret"), "SecretArn");
      base.Public = flag(cl, "PubliclyAccessible");
      const Json& members = list(cl, "DBClusterMembers");
      for (const Json& m : members) {
        auto it = instanceByID.find(text(m, "DBInstanceIdentifier"));
        if (it == instanceByID.end()) continue;
        if (flag(*it->second, "PubliclyAccessible")) base.Public = true;
        const std::string vpc = text(member(*it->second, "DBSubnetGroup"), "VpcId");
        if (base.VPC.empty()) base.VPC = vpc;
      }
      RDSDatabase writer = base;
      writer.Kind = "writer";
      writer.Name = id;
      writer.Host = text(cl, "Endpoint");
      offer(std::move(writer));
      if (const std::string reader = text(cl, "ReaderEndpoint");
          !reader.empty() && members.size() != 1) {
        RDSDatabase r = base;
        r.Kind = "reader";
        r.Name = id + " (reader)";
        r.Host = reader;
        offer(std::move(r));
      }
      for (const Json& custom : list(cl, "CustomEndpoints")) {
        if (!custom.is_string()) continue;
        const std::string host = custom.get<std::string>();
        RDSDatabase r = base;
        r.Kind = "custom";
        r.Name = id + " (" + host.substr(0, host.find('.')) + ")";
        r.Host = host;
        offer(std::move(r));
      }
    }
  }

  for (const Json& in : list(instances.document, "DBInstances")) {
    if (!text(in, "DBClusterIdentifier").empty()) continue;
    RDSDatabase r;
    r.Kind = "instance";
    r.Name = text(in, "DBInstanceIdentifier");
    r.Status = text(in, "DBInstanceStatus");
    r.Engine = engineID(text(in, "Engine"));
    r.Host = text(member(in, "Endpoint"), "Address");
    r.Port = port(member(in, "Endpoint"), "Port");
    r.Database = text(in, "DBName");
    r.Username = text(in, "MasterUsername");
    r.VPC = text(member(in, "DBSubnetGroup"), "VpcId");
    r.Public = flag(in, "PubliclyAccessible");
    r.IAM = flag(in, "IAMDatabaseAuthenticationEnabled");
    r.SecretARN = text(member(in, "MasterUserSecret"), "SecretArn");
    offer(std::move(r));
  }

  if (proxies.status) {
    for (const Json& px : list(proxies.document, "DBProxies")) {
      RDSDatabase p;
      p.Kind = "proxy";
      p.Name = text(px, "DBProxyName");
      p.Status = text(px, "Status");
      p.Engine = engineID(asciiLower(text(px, "EngineFamily")));
      p.Host = text(px, "Endpoint");
      p.VPC = text(px, "VpcId");
      for (const Json& auth : list(px, "Auth")) {
        if (text(auth, "IAMAuth") == "REQUIRED") p.IAM = true;
        if (p.SecretARN.empty()) p.SecretARN = text(auth, "SecretArn");
      }
      offer(p);
      if (!proxyEndpoints.status) continue;
      for (const Json& ep : list(proxyEndpoints.document, "DBProxyEndpoints")) {
        if (text(ep, "DBProxyName") != p.Name || flag(ep, "IsDefault")) continue;
        RDSDatabase r = p;
        r.Name = p.Name + " (" + text(ep, "DBProxyEndpointName") + ")";
        r.Host = text(ep, "Endpoint");
        r.VPC = text(ep, "VpcId");
        r.Status = text(ep, "Status");
        if (text(ep, "TargetRole") == "READ_ONLY") r.Kind = "proxy reader";
        offer(std::move(r));
      }
    }
  }

  std::ranges::stable_sort(out.Databases, [](const RDSDatabase& a, const RDSDatabase& b) {
    return asciiLower(a.Name) < asciiLower(b.Name);
  });
  if (!targets) {
    out.Note = "SSM targets could not be listed; private databases need one.";
  } else if (!clusters.status || !proxies.status) {
    out.Note = "Some Aurora clusters or RDS Proxies may be missing (listing denied or failed).";
  } else {
    out.Note = targets->Note;
  }
  return out;
}

}  // namespace vantel::db
