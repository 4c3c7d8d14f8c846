/*
 * Builds the texts of a feedback report: the Markdown body, a prefilled new-issue address, and a
 * diagnostics snapshot with a crash excerpt. The repository comes from the environment or the
 * build, and buildGitHubIssueURL validates it again before using it. That function encodes the
 * form fields around the diagnostics and, when the address grows too long, searches for the
 * longest diagnostics prefix that fits. The functions share no mutable state, so they need no
 * fixed order of calls.
 */
#include "desktop/feedback/feedback.h"

#include <re2/re2.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "base/text.h"
#include "base/text_space.h"
#include "desktop/logs/crash_log.h"
#include "desktop/logs/log_text.h"
#include "desktop/logs/sanitize.h"
#include "desktop/logs/version_line.h"
#include "desktop/update/build_settings.h"
#include "desktop/update/check.h"
#include "stores/startup_tables.h"

#ifndef VANTEL_FEEDBACK_REPO_BUILTIN
// A build can define its own repository; this value applies only when it does not.
#define VANTEL_FEEDBACK_REPO_BUILTIN "Vantel/vantel"
#endif

namespace vantel::desktop::feedback {
namespace {

constexpr std::string_view kFence = "```";

bool keptInForm(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Must agree with appendFormEscaped byte for byte, because the search for the cut relies on these
// sizes instead of encoding each candidate.
std::size_t formEscapedSize(unsigned char c) { return keptInForm(c) || c == ' ' ? 1 : 3; }

void addSection(std::string& out, std::string_view heading, std::string_view body) {
  // The separator is skipped for an empty report, so with a blank description the text starts at
  // the first heading.
  if (!out.empty()) out += "\n\n";
  out += heading;
  out += "\n\n";
  out += body;
}

std::string fenced(std::string_view text) {
  std::string out(kFence);
  out += '\n';
  out += text;
  out += '\n';
  out += kFence;
  return out;
}

}  // namespace

bool validGitHubRepo(std::string_view repo) {
  const std::string_view trimmed = TrimSpace(repo);
  if (trimmed.find("..") != std::string_view::npos) return false;
  return RE2::PartialMatch(trimmed, store::issueRepositoryPattern());
}

std::string configuredFeedbackRepo() {
  const char* env = std::getenv("VANTEL_FEEDBACK_REPO");
  // An unset variable must not reach string_view as a null pointer. A variable of white space
  // alone counts as unset.
  std::string_view chosen = TrimSpace(env != nullptr ? std::string_view(env) : "");
  if (chosen.empty()) chosen = TrimSpace(VANTEL_FEEDBACK_REPO_BUILTIN);
  return validGitHubRepo(chosen) ? std::string(chosen) : std::string();
}

std::string buildFeedbackMarkdown(std::string_view /*kind*/, std::string_view /*title*/,
                                  std::string_view description, bool includeSystem,
                                  bool includeLogs, bool includeCrash, std::string_view systemInfo,
                                  std::string_view diagnostics, std::string_view crash) {
  std::string out(TrimSpace(description));
  if (const std::string_view s = TrimSpace(systemInfo); includeSystem && !s.empty()) {
    addSection(out, "### Environment", fenced(s));
  }
  if (const std::string_view s = TrimSpace(diagnostics); includeLogs && !s.empty()) {
    addSection(out, "### Recent diagnostic log", fenced(s));
  }
  if (const std::string_view s = TrimSpace(crash); includeCrash && !s.empty()) {
    // The blank line after the summary lets GitHub render the fenced block as Markdown inside the
    // HTML element.
    std::string body = "<details>\n<summary>crash-previous.log</summary>\n\n";
    body += fenced(s);
    body += "\n</details>";
    addSection(out, "### Last crash report", body);
  }
  return out;
}

std::string reportWithTitle(std::string_view title, std::string_view body) {
  const std::string_view t = TrimSpace(title);
  if (t.empty()) return std::string(body);
  std::string out = "# ";
  out += t;
  out += "\n\n";
  out += body;
  return out;
}

void appendFormEscaped(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : value) {
    // Where char is signed, a byte above 127 would be negative and index outside kHex. As
    // unsigned, 0xC3 splits into 12 and 3 and gives %C3.
    const auto c = static_cast<unsigned char>(ch);
    if (keptInForm(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
}

IssueURL buildGitHubIssueURL(std::string_view repo, const std::vector<std::string>& engines,
                             std::string_view diagnostics, std::string_view kind,
                             std::string_view title, std::string_view description,
                             bool includeSystem) {
  if (!validGitHubRepo(repo)) return {};
  // A kind other than "feature" is handled as a bug report, which also decides the field that
  // receives the description.
  const bool feature = kind == "feature";
  std::map<std::string, std::string, std::less<>> fields;
  fields["template"] = feature ? "feature_request.yml" : "bug_report.yml";
  if (const std::string_view t = TrimSpace(title); !t.empty()) fields["title"] = t;
  if (const std::string_view d = TrimSpace(description); !d.empty()) {
    fields[feature ? "description" : "actual"] = d;
  }
  if (includeSystem) {
    fields["version"] = "Vantel " + std::string(BuildVersion());
    fields["os"] = kOS;
    if (!engines.empty()) {
      std::string joined;
      for (const std::string& e : engines) {
        if (!joined.empty()) joined += ", ";
        joined += e;
      }
      fields["engine"] = std::move(joined);
    }
  }

  // The address is head + [diagnostics field] + tail: the fields that sort before and after
  // "diagnostics" are encoded once, so the search below only sizes the candidate.
  constexpr std::string_view kDiagKey = "diagnostics";
  std::string head(kTrackerSite);
  head += '/';
  head += TrimSpace(repo);
  head += "/issues/new?";
  std::string tail;
  bool headHasField = false;
  for (const auto& [key, value] : fields) {
    // "actual" and "description" sort before "diagnostics"; engine, os, template, title and
    // version sort after it and go to tail.
    const bool before = key < kDiagKey;
    std::string& out = before ? head : tail;
    if (!before || headHasField) out += '&';
    headHasField = headHasField || before;
    out += key;
    out += '=';
    appendFormEscaped(out, value);
  }
  // Each field of tail starts with "&", which goes when nothing stands before it.
  auto assemble = [&](std::optional<std::string_view> diag) {
    std::string url = head;
    if (diag) {
      if (headHasField) url += '&';
      url += kDiagKey;
      url += '=';
      appendFormEscaped(url, *diag);
      url += tail;
    } else {
      url += std::string_view(tail).substr(headHasField || tail.empty() ? 0 : 1);
    }
    return url;
  };

  if (diagnostics.empty()) return {assemble(std::nullopt), false};
  // The complete text is tried first, so an address of up to kMaxIssueURL characters keeps its
  // diagnostics unchanged.
  std::string whole = assemble(diagnostics);
  if (whole.size() <= kMaxIssueURL) return {std::move(whole), false};

  // encoded[i]: the encoded size of the complete, valid characters among the first i bytes,
  // which is what the prefix of i bytes keeps once its invalid bytes are dropped.
  std::vector<std::size_t> encoded(diagnostics.size() + 1, 0);
  for (std::size_t i = 0; i < diagnostics.size();) {
    const DecodedRune d = DecodeRune(diagnostics.substr(i));
    std::size_t add = 0;
    // An error rune of size 1 marks an invalid byte, which adds nothing; a genuine U+FFFD takes
    // three bytes and is counted.
    if (!(d.rune == kRuneError && d.size == 1)) {
      for (std::size_t k = 0; k < d.size; ++k) {
        add += formEscapedSize(static_cast<unsigned char>(diagnostics[i + k]));
      }
    }
    // A prefix that ends inside a character is worth no more than the one before it. For "aé" the
    // table reads 0, 1, 1, 7, since é encodes to six characters.
    for (std::size_t k = 1; k < d.size; ++k) encoded[i + k] = encoded[i];
    encoded[i + d.size] = encoded[i] + add;
    i += d.size;
  }
  std::size_t noteSize = 0;
  for (const char c : kCutNote) noteSize += formEscapedSize(static_cast<unsigned char>(c));
  // What the address costs without any diagnostics text: head, separator, key with its "=", the
  // encoded note and tail.
  const std::size_t fixed =
      head.size() + (headHasField ? 1 : 0) + kDiagKey.size() + 1 + noteSize + tail.size();

  std::size_t low = 0;
  std::size_t high = diagnostics.size();
  while (low < high) {
    // The sizes never decrease, so a binary search finds the largest fitting prefix. Rounding up
    // is needed: with low 3 and high 4, rounding down would pick 3 again and never end. If not
    // even one byte fits, low ends at 0 and only the note is left.
    const std::size_t middle = (low + high + 1) / 2;
    if (fixed + encoded[middle] > kMaxIssueURL) {
      high = middle - 1;
    } else {
      low = middle;
    }
  }
  // The cut may fall inside a character; dropping the invalid remainder brings the text to the
  // size that was calculated.
  std::string candidate = logs::dropInvalidUTF8(diagnostics.substr(0, low));
  candidate += kCutNote;
  return {assemble(candidate), true};
}

std::string crashExcerpt(std::string_view report) {
  std::string out;
  std::size_t added = 0;
  std::size_t index = 0;
  while (true) {
    const std::size_t lf = report.find('\n');
    const std::string_view piece = report.substr(0, lf);
    // Checked before a line is added, so the last line goes in whole and may pass the byte limit:
    // at 2047 bytes one more is still taken.
    if (index >= kMaxCrashExcerptLines || added >= kMaxCrashExcerptBytes) {
      out += kCrashExcerptClipped;
      out += '\n';
      break;
    }
    const std::string line = applog::SanitizeMessage(piece);
    if (!line.empty()) {
      out += line;
      out += '\n';
      added += line.size() + 1;
    }
    // Lines that are empty after sanitising count towards the line limit too, though they add no
    // bytes.
    ++index;
    if (lf == std::string_view::npos) break;
    report.remove_prefix(lf + 1);
  }
  return out;
}

std::string agentDiagnosticsSnapshot(const std::filesystem::path& configFolder,
                                     const std::vector<std::string>& engines, applog::Log* log,
                                     int count) {
  std::string out = systemInfoText(engines, update::Configured());
  const std::vector<applog::Entry> entries =
      log != nullptr ? log->Recent(count) : std::vector<applog::Entry>{};
  out += "\nRecent diagnostic log (" + std::to_string(entries.size()) + " entries):\n";
  out += applog::FormatText(entries);
  out += '\n';
  // Without a folder the snapshot ends here and says nothing about crashes, unlike the "none"
  // written when no report is found or it is empty.
  if (configFolder.empty()) return out;
  const std::optional<std::string> crash = readCrashReport(configFolder);
  if (!crash || crash->empty()) {
    out += "\nLast crash report: none\n";
    return out;
  }
  out += "\nLast crash report (crash-previous.log, sanitized excerpt):\n";
  out += crashExcerpt(*crash);
  return out;
}

}  // namespace vantel::desktop::feedback
