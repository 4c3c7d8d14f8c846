#include "dbclient/net/db_secrets.h"

#include <algorithm>
#include <thread>

#include "base/json.h"
#include "dbclient/core/engines.h"
#include "dbclient/net/ascii.h"
#include "dbclient/net/aws_auth.h"
#include "dbclient/net/aws_cli.h"

namespace vantel::db {

namespace {

constexpr std::string_view kPhase = "Listing AWS secrets";

struct lookup {
  Json document;
  Status status;
};

// Runs one command line into `out` (the document, or its failure).
void fetch(const Context& ctx, std::string_view profile, std::string_view region,
           std::vector<std::string> args, std::string_view denied, std::string_view failed,
           lookup* out) {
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
      .fallbackMessage = failed,
      .args = std::move(args),
  };
  out->status = runAWS(ctx, call);
}

std::string text(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const Json& list(const Json& document, const char* key) {
  static const Json empty = Json::array();
  if (!document.is_object()) return empty;
  auto it = document.find(key);
  return it != document.end() && it->is_array() ? *it : empty;
}

bool looksLikeDatabase(std::string_view nameAndDescription) {
  const std::string t = asciiLower(nameAndDescription);
  std::vector<std::string_view> words = {"rds", "db", "database", "aurora", "sql"};
  for (const Engine& e : Engines()) {
    for (std::string_view w : e.SecretWords) words.push_back(w);
  }
  return std::ranges::any_of(words,
                             [&](std::string_view w) { return t.find(w) != std::string::npos; });
}

// The list under construction: unique ARNs, at most kMaxDBSecrets entries.
class secretList {
 public:
  // Adds an RDS-managed secret and its host; the host goes to an entry listed before too.
  void managed(const std::string& arn, const std::string& owner,
               const std::vector<std::string>& hosts) {
    DBSecret* entry = find(arn);
    if (entry == nullptr) {
      if (arn.empty() || out_.size() >= kMaxDBSecrets) return;
      out_.push_back(DBSecret{arn, owner + " · " + secretName(arn), {}});
      entry = &out_.back();
    }
    for (const std::string& h : hosts) {
      if (!h.empty()) entry->Hosts.push_back(asciiLower(h));
    }
  }
  void other(const std::string& arn, const std::string& label) {
    if (arn.empty() || find(arn) != nullptr || out_.size() >= kMaxDBSecrets) return;
    out_.push_back(DBSecret{arn, label, {}});
  }
  std::vector<DBSecret> take() { return std::move(out_); }
  bool empty() const { return out_.empty(); }

 private:
  DBSecret* find(const std::string& arn) {
    auto it = std::ranges::find(out_, arn, &DBSecret::ARN);
    return it == out_.end() ? nullptr : &*it;
  }
  std::vector<DBSecret> out_;
};

}  // namespace

std::string secretName(std::string_view arn) {
  std::string_view name = arn;
  if (const size_t colon = name.rfind(':'); colon != std::string_view::npos) {
    name.remove_prefix(colon + 1);
  }
  const size_t hyphen = name.rfind('-');
  if (hyphen != std::string_view::npos && hyphen != 0 && name.size() - hyphen - 1 == 6) {
    name = name.substr(0, hyphen);
  }
  return std::string(name);
}

Result<std::vector<DBSecret>> ListDBSecrets(const Context& ctx, std::string_view profile,
                                            std::string_view region, std::string_view host) {
  const std::string rgn = region.empty() ? rdsRegion(host) : std::string(region);
  lookup instances, clusters, secrets;
  {
    std::jthread a(fetch, std::cref(ctx), profile, std::string_view(rgn),
                   std::vector<std::string>{"rds", "describe-db-instances"}, "", "", &instances);
    std::jthread b(fetch, std::cref(ctx), profile, std::string_view(rgn),
                   std::vector<std::string>{"rds", "describe-db-clusters"}, "", "", &clusters);
    std::jthread c(
        fetch, std::cref(ctx), profile, std::string_view(rgn),
        std::vector<std::string>{"secretsmanager", "list-secrets", "--max-items", "1000"},
        "AWS denied listing secrets (secretsmanager:ListSecrets); enter the secret's ARN or name",
        "secrets could not be listed; enter the secret's ARN or name", &secrets);
  }
  secretList out;
  if (clusters.status) {
    for (const Json& cl : list(clusters.document, "DBClusters")) {
      std::vector<std::string> hosts = {text(cl, "Endpoint"), text(cl, "ReaderEndpoint")};
      for (const Json& custom : list(cl, "CustomEndpoints")) {
        if (custom.is_string()) hosts.push_back(custom.get<std::string>());
      }
      const Json secret = cl.is_object() ? cl.value("MasterUserSecret", Json()) : Json();
      out.managed(text(secret, "SecretArn"), text(cl, "DBClusterIdentifier"), hosts);
    }
  }
  if (instances.status) {
    for (const Json& in : list(instances.document, "DBInstances")) {
      const Json endpoint = in.is_object() ? in.value("Endpoint", Json()) : Json();
      const Json secret = in.is_object() ? in.value("MasterUserSecret", Json()) : Json();
      out.managed(text(secret, "SecretArn"), text(in, "DBInstanceIdentifier"),
                  {text(endpoint, "Address")});
    }
  }
  if (!secrets.status) {
    if (out.empty()) return Fail(std::move(secrets.status).error());
    return out.take();
  }
  struct candidate {
    std::string arn, label;
    bool db = false;
  };
  std::vector<candidate> candidates;
  for (const Json& s : list(secrets.document, "SecretList")) {
    const std::string name = text(s, "Name");
    candidate c{text(s, "ARN"), name, text(s, "OwningService") == "rds"};
    for (const Json& tag : list(s, "Tags")) {
      const std::string key = text(tag, "Key");
      if (key != "aws:rds:primaryDBInstanceArn" && key != "aws:rds:primaryDBClusterArn") continue;
      std::string value = text(tag, "Value");
      if (const size_t colon = value.rfind(':'); colon != std::string::npos) {
        value.erase(0, colon + 1);
      }
      c.label = value + " · " + name;
      c.db = true;
    }
    if (!c.db) c.db = looksLikeDatabase(name + " " + text(s, "Description"));
    candidates.push_back(std::move(c));
  }
  std::ranges::stable_sort(candidates, [](const candidate& x, const candidate& y) {
    if (x.db != y.db) return x.db;
    return asciiLower(x.label) < asciiLower(y.label);
  });
  for (const candidate& c : candidates) out.other(c.arn, c.label);
  return out.take();
}

}  // namespace vantel::db
