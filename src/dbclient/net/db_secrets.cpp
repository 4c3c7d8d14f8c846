/*
 * Asks AWS for the RDS instances, the RDS clusters and the account's secrets at the same time,
 * then merges the three answers into one list of unique ARNs. Clusters go in first, then
 * instances, then the other secrets with database-looking ones ahead, so the entry cap drops the
 * least likely ones. The first entry for an ARN fixes its label; later RDS finds only add hosts to
 * it. Failed RDS look-ups are passed over.
 */
#include "dbclient/net/db_secrets.h"

#include <algorithm>
#include <thread>

#include "base/json.h"
#include "dbclient/drivers/engines.h"
#include "dbclient/net/aws_answer.h"
#include "dbclient/net/aws_auth.h"
#include "dbclient/sql/ascii.h"

namespace vantel::db {

namespace {

constexpr std::string_view kPhase = "Listing AWS secrets";

// A plain substring test: "mysql-prod" counts through "sql", and "sandbox" through "db". A wrong
// guess costs little, since the answer only decides the sort order. The text is lower-cased but
// the words are not, so an engine's word has to be lower case to match.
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
      // The cap stops new entries only; an ARN already listed still gets its hosts when the list
      // is full.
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
  // The pointer leads into out_ and holds only until the next push_back, which may move the
  // entries.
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
  // Only the length of the last part is tested: "orders-AbC123" becomes "orders", while
  // "orders-db" stays whole. A hyphen at the very front is left alone, so the name never becomes
  // empty here.
  const size_t hyphen = name.rfind('-');
  if (hyphen != std::string_view::npos && hyphen != 0 && name.size() - hyphen - 1 == 6) {
    name = name.substr(0, hyphen);
  }
  return std::string(name);
}

Result<std::vector<DBSecret>> ListDBSecrets(const Context& ctx, std::string_view profile,
                                            std::string_view region, std::string_view host) {
  const std::string rgn = region.empty() ? rdsRegion(host) : std::string(region);
  // Each thread writes its own result and borrows the locals by reference. The jthreads join at
  // the end of the inner block, so the results must not be read before it closes.
  Result<Json> instances = Json(), clusters = Json(), secrets = Json();
  {
    std::jthread a([&] {
      instances = askAWS(ctx, kPhase, profile, rgn, {"rds", "describe-db-instances"});
    });
    std::jthread b([&] {
      clusters = askAWS(ctx, kPhase, profile, rgn, {"rds", "describe-db-clusters"});
    });
    std::jthread c([&] {
      secrets = askAWS(
          ctx, kPhase, profile, rgn, {"secretsmanager", "list-secrets", "--max-items", "1000"},
          "AWS denied listing secrets (secretsmanager:ListSecrets); enter the secret's ARN or name",
          "secrets could not be listed; enter the secret's ARN or name");
    });
  }
  secretList out;
  // Clusters come before instances so that a secret reported by both is labelled with the
  // cluster's name and then gains the instance's address as a further host.
  if (clusters) {
    for (const Json& cl : jsonList(*clusters, "DBClusters")) {
      std::vector<std::string> hosts = {jsonText(cl, "Endpoint"), jsonText(cl, "ReaderEndpoint")};
      for (const Json& custom : jsonList(cl, "CustomEndpoints")) {
        if (custom.is_string()) hosts.push_back(custom.get<std::string>());
      }
      const Json& secret = jsonMember(cl, "MasterUserSecret");
      out.managed(jsonText(secret, "SecretArn"), jsonText(cl, "DBClusterIdentifier"), hosts);
    }
  }
  if (instances) {
    for (const Json& in : jsonList(*instances, "DBInstances")) {
      const Json& endpoint = jsonMember(in, "Endpoint");
      const Json& secret = jsonMember(in, "MasterUserSecret");
      out.managed(jsonText(secret, "SecretArn"), jsonText(in, "DBInstanceIdentifier"),
                  {jsonText(endpoint, "Address")});
    }
  }
  if (!secrets) {
    if (out.empty()) return Fail(std::move(secrets).error());
    return out.take();
  }
  struct candidate {
    std::string arn, label;
    bool db = false;
  };
  std::vector<candidate> candidates;
  for (const Json& s : jsonList(*secrets, "SecretList")) {
    const std::string name = jsonText(s, "Name");
    // A secret counts as a database's when RDS owns it or a tag names its RDS source; the word
    // test is the fallback for the rest.
    candidate c{jsonText(s, "ARN"), name, jsonText(s, "OwningService") == "rds"};
    for (const Json& tag : jsonList(s, "Tags")) {
      const std::string key = jsonText(tag, "Key");
      if (key != "aws:rds:primaryDBInstanceArn" && key != "aws:rds:primaryDBClusterArn") continue;
      std::string value = jsonText(tag, "Value");
      // Keeps the resource name at the end of the tag's ARN:
      // "arn:aws:rds:eu-west-1:123456789012:cluster:orders" gives "orders", which goes before the
      // secret's own name in the label.
      if (const size_t colon = value.rfind(':'); colon != std::string::npos) {
        value.erase(0, colon + 1);
      }
      c.label = value + " · " + name;
      c.db = true;
    }
    if (!c.db) c.db = looksLikeDatabase(name + " " + jsonText(s, "Description"));
    candidates.push_back(std::move(c));
  }
  // Sorting comes before adding because other() refuses entries once the list is full. Equal
  // labels keep the order of the AWS answer.
  std::ranges::stable_sort(candidates, [](const candidate& x, const candidate& y) {
    if (x.db != y.db) return x.db;
    return asciiLower(x.label) < asciiLower(y.label);
  });
  // Secrets already listed through RDS are skipped here by their ARN, so they keep their hosts and
  // label.
  for (const candidate& c : candidates) out.other(c.arn, c.label);
  return out.take();
}

}  // namespace vantel::db
