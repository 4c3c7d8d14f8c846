/*
 * Turns stored and discovered connection data into display text and passes it to the interface
 * through plain C calls, and runs the AWS look-ups that supply part of that data. A look-up takes
 * a context and a profile and returns an update together with an error or, for some, a notice; it
 * pushes nothing to the screen itself. The toC overloads write such an update out later, resetting
 * a list before its rows are added. Engines travel to the interface as positions in db::Engines(),
 * so that order links the RDS rows to the engine table.
 */
#include "app/connect/profile_lists.h"

#include <string.h>

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "dbclient/drivers/engines.h"
#include "dbclient/net/aws_failure.h"
#include "dbclient/net/ssh_config.h"
#include "dbclient/sql/text.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_connections.h"
#include "gui/gui_updates.h"
#include "stores/profile_store.h"
#include "stores/project.h"

namespace vantel::app {
namespace {

constexpr std::string_view kDot = " \u00b7 ";

// Sizes of a profile list entry's texts and of an export entry's.
constexpr std::size_t kEntryID = 64, kEntryLabel = 180, kEntryDetail = 256, kEntryGroup = 80,
                      kEntryColor = 16, kExportDetail = 320;

// `s` cut to a buffer of `cap` bytes (with its NUL) without splitting a character.
std::string cut(std::string_view s, std::size_t cap) { return std::string(CutUTF8(s, cap - 1)); }

// The size comes from the destination array itself, so changing a field's length in gui_rds_row
// changes the cut with it. One byte is kept for the NUL.
template <std::size_t N>
void put(char (&dst)[N], std::string_view s) {
  const std::string_view c = CutUTF8(s, N - 1);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!c.empty()) memcpy(dst, c.data(), c.size());
  dst[c.size()] = 0;
}

std::string trimmed(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t first = s.find_first_not_of(kSpace);
  // Blank text has to leave here: substr with npos as its start would throw.
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(kSpace) - first + 1));
}

std::string entryLabel(const db::Profile& p) { return p.Name + " [" + p.Environment + "]"; }

// Project profiles are looked up in the user's own store too, by ID, so a shared entry can carry a
// group, colour and favourite mark. Without a store or a match the default meta is used.
void addEntry(const db::Profile& p, const store::profileStore* profiles, bool shared) {
  store::profileMeta meta;
  if (profiles) {
    if (auto it = profiles->Meta.find(p.ID); it != profiles->Meta.end()) meta = it->second;
  }
  // The cut strings are temporaries that live until this call returns, so their pointers are good
  // for the length of the call and no longer.
  gui_profile_add(cut(p.ID, kEntryID).c_str(), cut(entryLabel(p), kEntryLabel).c_str(),
                  cut(exportSummary(p), kEntryDetail).c_str(), cut(meta.Group, kEntryGroup).c_str(),
                  cut(meta.Color, kEntryColor).c_str(), meta.Favorite ? 1 : 0, shared ? 1 : 0);
}

// Position of the engine in db::Engines(), or -1 when the ID is not there; callers must test for
// that before indexing.
int engineIndex(std::string_view id) {
  const auto engines = db::Engines();
  for (std::size_t i = 0; i < engines.size(); ++i) {
    if (engines[i].ID == id) return static_cast<int>(i);
  }
  return -1;
}

// "PostgreSQL, MySQL or MariaDB": the engines that offer RDS discovery.
std::string rdsEngineNames() {
  std::vector<std::string_view> names;
  for (const db::Engine& e : db::Engines()) {
    if (e.RDSDiscovery) names.push_back(e.Name);
  }
  // Chosen to fit the sentence in discoverRDS, which then reads "No supported databases in this
  // account and region."
  if (names.empty()) return "supported";
  std::string out(names[0]);
  for (std::size_t i = 1; i < names.size(); ++i) {
    // With three names, i = 1 gives ", " and i = 2, the last, gives " or "; with two names " or "
    // is the only separator.
    out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters because tolower is undefined for negative values, which
  // bytes of non-ASCII names can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// An engine ID that EngineByID does not know is worded like a server, not like a file. For
// example, host db, port 5432, database app, TLS mode require and no tunnel give "db:5432/app",
// then "TLS require", then "direct", with the engine ID in front and kDot between the parts.
std::string exportSummary(const db::Profile& p) {
  const db::Engine* e = db::EngineByID(p.Engine);
  if (e && e->File()) return p.Engine + std::string(kDot) + p.Path;
  std::string address = p.Host;
  if (!p.Port.empty()) address += ":" + p.Port;
  if (!p.Database.empty()) address += "/" + p.Database;
  // Stays "direct" for any Tunnel value other than the two tested below.
  std::string route = "direct";
  if (p.Tunnel == "ssh") route = "via SSH " + p.SSHHost;
  if (p.Tunnel == "aws-ssm") route = "via AWS SSM " + p.SSMTarget;
  return p.Engine + std::string(kDot) + address + std::string(kDot) + "TLS " + p.TLS +
         std::string(kDot) + route;
}

// Entries go out with the project's shared profiles first and the user's own after them. The
// export list needs both a store and a project. applyProfileCompletion holds the profile lock
// around this call, since both arguments point into the driver.
void profilesToC(const store::profileStore* profiles, const store::project* project) {
  // A store that is not present counts as no store at all, so the reset reports 0 and neither
  // groups nor personal profiles follow.
  if (profiles && !profiles->present()) profiles = nullptr;
  gui_profiles_reset(profiles ? 1 : 0);
  if (profiles) {
    for (const std::string& g : profiles->Groups)
      gui_profile_group_add(cut(g, kEntryGroup).c_str());
  }
  std::vector<db::Profile> shared;
  if (project) {
    shared = project->profiles();
    for (const db::Profile& p : shared) addEntry(p, profiles, true);
  }
  // Called with or without a project, and ahead of the early returns below, so neither a missing
  // store nor a closed project skips it.
  gui_project_reset();
  if (project) {
    gui_project_set(project->file.Name.c_str(), static_cast<int>(shared.size()),
                    project->context.empty() ? 0 : 1);
  }
  if (!profiles) return;
  for (const db::Profile& p : profiles->Profiles) addEntry(p, profiles, false);
  if (!project) return;
  for (const db::Profile& p : profiles->Profiles) {
    // An empty note means the profile can be exported: the row then shows its summary and the flag
    // 1. Otherwise the reason takes the summary's place and the flag is 0.
    const std::string reason = project->exportNote(p);
    const std::string text = reason.empty() ? exportSummary(p) : reason;
    gui_project_export_add(cut(entryLabel(p), kEntryLabel).c_str(),
                           cut(text, kExportDetail).c_str(), reason.empty() ? 1 : 0);
  }
}

void awsProfilesToC(const std::vector<db::AWSProfile>& profiles) {
  gui_aws_profiles_reset();
  for (const db::AWSProfile& p : profiles)
    gui_aws_profile_add(p.Name.c_str(), p.Region.c_str(), p.SSO ? 1 : 0);
}

void sshHostsToC() {
  gui_ssh_hosts_reset();
  for (const db::SSHHost& h : db::SSHHosts()) {
    std::string label = h.Alias;
    // The bracket appears only when the host name adds something to the alias. Alias web with host
    // name web.internal, port 2222 and jump gate reads "web  (web.internal:2222) via gate";
    // without a differing host name the port is left out of the label but still passed on its own.
    if (!h.HostName.empty() && h.HostName != h.Alias) {
      label += "  (" + h.HostName;
      if (!h.Port.empty()) label += ":" + h.Port;
      label += ")";
    }
    if (!h.ProxyJump.empty()) label += " via " + h.ProxyJump;
    gui_ssh_host_add(h.Alias.c_str(), db::DisplayText(label).c_str(), h.User.c_str(),
                     h.Port.c_str(), h.ProxyJump.c_str(), h.Key.c_str());
  }
}

void toC(const awsUpdate& u) {
  awsProfilesToC(u.profiles);
  // Missing targets and an empty list are told apart: 0 says there is no result to show, 1 says a
  // look-up succeeded, even if it found nothing.
  if (!u.targets) {
    gui_ssm_targets_reset(0);
  } else {
    gui_ssm_targets_reset(1);
    for (const db::SSMTarget& t : u.targets->targets) {
      std::string label = t.Name.empty() ? t.ID : t.Name + " (" + t.ID + ")";
      // The test for an empty ID keeps a target without one from matching an empty suggestion,
      // which is what discoverRDS supplies.
      const bool suggested = !t.ID.empty() && t.ID == u.targets->suggested;
      if (suggested) label += " - same VPC as the database";
      gui_ssm_target_add(t.ID.c_str(), db::DisplayText(label).c_str(), suggested ? 1 : 0);
    }
  }
  gui_aws_sso(u.sso);
}

void toC(const secretsUpdate& u) {
  if (!u.secrets) {
    gui_db_secrets_reset(0);
  } else {
    gui_db_secrets_reset(1);
    for (const db::DBSecret& s : *u.secrets) {
      std::string hosts;
      // Hosts are joined by single spaces with none in front: "a" and "b" become "a b".
      for (const std::string& h : s.Hosts) hosts += (hosts.empty() ? "" : " ") + h;
      gui_db_secret_add(s.ARN.c_str(), db::DisplayText(s.Label).c_str(), hosts.c_str());
    }
  }
  gui_aws_sso(u.sso);
}

void toC(const rdsUpdate& u) {
  gui_rds_reset(1);
  const auto engines = db::Engines();
  for (const db::RDSDatabase& d : u.discovery.Databases) {
    const int index = engineIndex(d.Engine);
    // The row stores the engine as an index, so a database whose engine is not in the table cannot
    // be shown.
    if (index < 0) continue;
    const db::Engine& e = engines[static_cast<std::size_t>(index)];
    gui_rds_row row{};
    int auth = 0;
    std::string method = "password";
    // IAM wins over a stored secret when both are possible, and either needs support from the
    // engine as well as the database. The codes are 0 for a password, 1 for IAM and 2 for Secrets
    // Manager.
    if (d.IAM && e.AWSIAM) {
      auth = 1;
      method = "IAM";
    } else if (!d.SecretARN.empty() && e.AWSSecret) {
      auth = 2;
      method = "Secrets Manager";
    }
    std::string route = "direct";
    row.tunnel = 0;
    // A database that is not public gets the SSM tunnel even when no target is known; the detail
    // text then says one is needed.
    if (!d.Public) {
      row.tunnel = 2;
      route = d.Target.empty() ? "needs an SSM target"
                               : trimmed("via " + d.TargetLabel + " " + d.Target);
    }
    const std::string name = lower(d.Name);
    // The numbers follow the order development, staging, production. The match is on any part of
    // the lowered name, so "Orders-STAGING" gives 1, and "prod" is tested first, so a name holding
    // both words gives 2.
    row.environment = name.find("prod") != std::string::npos   ? 2
                      : name.find("stag") != std::string::npos ? 1
                                                               : 0;
    std::string label = d.Name + std::string(kDot) + std::string(e.Name) + " " + d.Kind;
    if (!d.Status.empty() && d.Status != "available") label += " (" + d.Status + ")";
    put(row.label, db::DisplayText(label));
    put(row.detail, d.Host + std::string(kDot) + method + std::string(kDot) + route);
    put(row.name, d.Name);
    put(row.host, d.Host);
    put(row.port, d.Port);
    put(row.database, d.Database);
    put(row.username, d.Username);
    // The secret is passed only when it is the chosen method; a database using IAM leaves the
    // field empty even if it has one.
    put(row.aws_secret, auth == 2 ? d.SecretARN : std::string());
    put(row.ssm_target, d.Target);
    put(row.aws_region, d.Region);
    row.engine = index;
    row.auth = auth;
    gui_rds_add(&row);
  }
}

targetsLookup listTargets(const Context& ctx, const db::Profile& p) {
  targetsLookup out;
  // Filled before the look-up so that the error return below still carries the AWS profiles.
  out.update.profiles = db::AWSProfiles();
  Result<db::SSMTargets> got = db::ListSSMTargets(ctx, p.AWSProfile, p.AWSRegion, p.Host);
  if (!got) {
    // Set only when the failure is a missing SSO sign-in, with the code of the action that ran
    // into it; toC hands it to the interface.
    if (got.error().Is(db::errSSOSignIn)) out.update.sso = GUI_ACTION_LIST_SSM_TARGETS;
    out.error = std::unexpected(got.error());
    return out;
  }
  out.notice = std::to_string(got->Targets.size()) + " online SSM targets.";
  // At most one sentence is added, in this order: the chosen target is confirmed, another is
  // suggested, or the look-up's own note is shown.
  if (!p.SSMTarget.empty() && got->Suggested == p.SSMTarget) {
    out.notice += " The chosen target is in the database's VPC.";
  } else if (!got->Suggested.empty()) {
    std::string name;
    for (const db::SSMTarget& t : got->Targets) {
      if (t.ID == got->Suggested) name = t.Name;
    }
    // An unnamed target leaves a leading space, which trimmed removes: " i-1" becomes "i-1".
    out.notice +=
        " Suggested (same VPC as the database): " + trimmed(name + " " + got->Suggested) + ".";
  } else if (!got->Note.empty()) {
    out.notice += " " + got->Note;
  }
  // Must come last, because the notice above still reads the targets and the suggestion that are
  // moved away here.
  out.update.targets = targetList{std::move(got->Targets), std::move(got->Suggested)};
  return out;
}

secretsLookup listSecrets(const Context& ctx, const db::Profile& p) {
  secretsLookup out;
  Result<std::vector<db::DBSecret>> got = db::ListDBSecrets(ctx, p.AWSProfile, p.AWSRegion, p.Host);
  if (!got) {
    if (got.error().Is(db::errSSOSignIn)) out.update.sso = GUI_ACTION_LIST_AWS_SECRETS;
    out.error = std::unexpected(got.error());
    return out;
  }
  // On failure secrets stays unset, which toC reports as no result instead of an empty list.
  out.update.secrets = std::move(*got);
  return out;
}

rdsLookup discoverRDS(const Context& ctx, const db::Profile& p) {
  rdsLookup out;
  out.update.profiles = db::AWSProfiles();
  Result<db::RDSDiscovery> got = db::DiscoverRDS(ctx, p.AWSProfile, p.AWSRegion);
  if (!got) {
    if (got.error().Is(db::errSSOSignIn)) out.update.sso = GUI_ACTION_DISCOVER_RDS;
    out.error = std::unexpected(got.error());
    return out;
  }
  // Copied, not moved, since the whole discovery goes into out.rds below. The suggestion is empty
  // because this look-up is not made for one host.
  out.update.targets = targetList{got->Targets, {}};
  out.notice = got->Databases.empty()
                   ? "No " + rdsEngineNames() + " databases in this account and region."
                   : std::to_string(got->Databases.size()) +
                         " databases found. Pick one to fill in the connection.";
  if (!got->Note.empty()) out.notice += " " + got->Note;
  // The move follows the notice, which reads both the database list and the note.
  out.rds = rdsUpdate{std::move(*got)};
  return out;
}

}  // namespace vantel::app
