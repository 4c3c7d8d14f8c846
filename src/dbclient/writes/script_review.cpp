/*
 * Builds what a user reads and confirms before a script runs. One pass over the statements tallies
 * their kinds, collects the numbers of the risky ones, asks the preview for row counts and grows
 * the listing; the summary, warnings and confirmation phrase are then derived from those tallies.
 * ReviewScript only binds reviewStatements to a live workspace, so the review itself works over
 * whatever preview it is handed.
 */
#include "dbclient/writes/script_review.h"

#include <fmt/format.h>

#include <optional>

#include "dbclient/sql/params.h"

namespace vantel::db {

namespace {

// A kind without a wording of its own comes back as the same view, so the result lives no longer
// than the argument; the caller copies it into a string at once.
std::string_view headerWord(std::string_view kind) {
  if (kind == "schema") return "schema change";
  if (kind == "drop") return "DESTRUCTIVE";
  return kind;
}

// Lower case throughout, since the word lands inside a sentence such as "2 write, 1 destructive".
std::string_view summaryWord(std::string_view kind) {
  if (kind == "schema") return "schema change";
  if (kind == "drop") return "destructive";
  return kind;
}

// Changes ASCII capitals only, which lie 32 below their small letters; text starting with a digit
// or another byte stays as it is.
std::string lowerFirst(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

// Counted is tested first because Matched is quoted only from a finished count. Inserts come
// before the general form, as they have no total to compare with; an update with Matched 3 and
// Total 10 reads "Matches 3 of 10 rows".
std::string impactText(const WriteImpact& impact) {
  if (!impact.Counted) return "Impact unavailable: " + impact.Reason;
  if (impact.Insert) {
    if (impact.OnConflict) {
      return fmt::format(
          "Inserts up to {} row(s); on a conflict, rows are skipped or existing ones changed",
          impact.Matched);
    }
    return fmt::format("Inserts {} row(s)", impact.Matched);
  }
  return fmt::format("Matches {} of {} rows", impact.Matched, impact.Total);
}

// Gives at most one warning, the first that applies, so a statement flagged both NoWhere and
// AllRows is reported just for its absent WHERE.
std::string statementWarning(const WriteImpact& impact) {
  if (impact.NoWhere) return "NO WHERE: changes every row.";
  if (impact.AllRows) return "ALL ROWS: matches every row.";
  if (impact.MayChangeAll) return "IMPACT UNKNOWN: may change every row.";
  return {};
}

// " (statement 1, 2 and 3 more)"; empty for a one-statement script.
std::string statementList(const std::vector<size_t>& numbers, size_t total) {
  // With a single statement its number would tell the reader nothing.
  if (total == 1) return {};
  std::string out = " (statement ";
  // With 23 numbers, the first 20 are printed and the tail reads " and 3 more".
  for (size_t i = 0; i < numbers.size() && i < kReviewListed; ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(numbers[i]);
  }
  if (numbers.size() > kReviewListed) {
    out += fmt::format(" and {} more", numbers.size() - kReviewListed);
  }
  return out + ")";
}

}  // namespace

ScriptReview reviewStatements(const std::vector<ScriptStatement>& statements,
                              std::string_view dialect, bool transactionOpen,
                              const impactPreview& preview) {
  ScriptReview review;
  const size_t total = statements.size();
  // The position here is the index into counts and also the order of the parts in the summary
  // message.
  constexpr std::string_view kKinds[] = {"read", "write", "schema", "drop"};
  size_t counts[4] = {};
  std::vector<size_t> truncates, drops, code, settings;
  std::string firstCode;
  std::vector<std::string> impactWarnings;
  std::string lastWarning;  // the statement warning of a one-statement script
  std::optional<std::string> message;
  bool unbounded = false;
  int countedWrites = 0;
  std::string listing;
  bool listingClosed = false;

  for (size_t i = 0; i < total; ++i) {
    const ScriptStatement& s = statements[i];
    const size_t n = i + 1;
    for (size_t k = 0; k < 4; ++k) {
      if (s.Kind == kKinds[k]) ++counts[k];
    }
    std::string header(headerWord(s.Kind));
    // Both share the kind "drop" but get different warnings and phrases, so the label tells them
    // apart.
    if (s.Kind == "drop") {
      (s.Label.starts_with("TRUNCATE") ? truncates : drops).push_back(n);
    }
    // The label is tested before the kind, so DO and CALL never reach the preview, whatever kind
    // they carry.
    if (s.Label == "DO" || s.Label == "CALL") {
      code.push_back(n);
      // The first such label becomes the phrase: a CALL followed by a DO is confirmed with "CALL".
      if (firstCode.empty()) firstCode = s.Label;
      header = "runs code that cannot be checked";
      if (total == 1) {
        message =
            "Impact unavailable: the app cannot see what a " + s.Label + " statement changes.";
      }
    } else if (s.Label == "SET") {
      settings.push_back(n);
      header = "session setting";
      if (total == 1) message = "Changes a session setting; no rows change.";
    } else if (s.Kind == "write") {
      WriteImpact impact;
      const bool countable = s.Label == "INSERT" || s.Label == "UPDATE" || s.Label == "DELETE";
      // The counter moves only for countable labels, so other writes are previewed without using
      // up the quota; the 11th INSERT, UPDATE or DELETE is the first one left uncounted.
      if (countable && ++countedWrites > kReviewCounted) {
        // The text spells out 10, so it has to change together with kReviewCounted.
        impact.Reason = "Only the first 10 INSERT, UPDATE and DELETE statements are counted.";
        impact.Insert = s.Label == "INSERT";
        // An uncounted UPDATE or DELETE is presumed able to touch every row, which can call for
        // the "ALL ROWS" phrase below.
        impact.MayChangeAll = !impact.Insert;
      } else {
        impact = preview(s.SQL, s.Params);
      }
      const std::string text = impactText(impact);
      if (impact.NoWhere || impact.AllRows) review.AllRows = true;
      const std::string warning = statementWarning(impact);
      if (total == 1) {
        message = text;
        // Kept apart from impactWarnings because a lone statement needs no "Statement 1:" prefix;
        // it is added after the other warnings.
        lastWarning = warning;
      } else if (impact.Counted || !warning.empty()) {
        // In a header the reason reads on from the impact text, lower case too.
        header += "; " + (impact.Counted ? lowerFirst(text)
                                         : "impact unavailable: " + lowerFirst(impact.Reason));
        if (!warning.empty()) impactWarnings.push_back(fmt::format("Statement {}: {}", n, warning));
      }
      if (impact.MayChangeAll) unbounded = true;
    }
    // The size is checked before appending, so the statement that crosses the limit is still
    // listed whole: at 59,000 bytes a 5,000-byte statement is added, and the listing then stops.
    // The loop itself goes on, so tallies and warnings still cover the whole script.
    if (!listingClosed && listing.size() <= kReviewListingBytes) {
      if (total > 1) {
        listing +=
            fmt::format("-- {} of {} (line {}) / {} / {}\n", n, total, s.Line, s.Label, header);
      }
      listing += s.SQL;
      if (total > 1) listing += ";\n\n";
      // When the last statement crosses the limit nothing is left out, so no note is due; the same
      // test keeps statements[i + 1] in range.
      if (listing.size() > kReviewListingBytes && n < total) {
        listing += fmt::format(
            "-- Statements {} to {} (lines {} to {}) are not listed here; they run as written "
            "in the draft and are counted above.",
            n + 1, total, statements[i + 1].Line, statements.back().Line);
        listingClosed = true;
      }
    }
  }

  while (!listing.empty() && listing.back() == '\n') listing.pop_back();
  review.SQL = std::move(listing);
  // The parameter note is made once for the script, from the first statement's parameters.
  if (!statements.empty() && !statements.front().Params.empty()) {
    review.SQL += "\n\n" + ParamsNote(statements.front().Params);
  }
  // A lone read or schema change has set no message and gets the summary too, as in "1
  // statement(s): 1 read." After this block message always holds a value.
  if (total > 1 || !message) {
    std::string parts;
    for (size_t k = 0; k < 4; ++k) {
      if (counts[k] == 0) continue;
      if (!parts.empty()) parts += ", ";
      parts += fmt::format("{} {}", counts[k], summaryWord(kKinds[k]));
    }
    message = fmt::format("{} statement(s): {}.", total, parts);
    // Previews are taken before anything runs, so a DELETE's count leaves out rows that an earlier
    // INSERT of the same script will add.
    if (total > 1) *message += " Row counts are from before the script runs.";
  }
  review.Message = std::move(*message);
  review.Note = TransactionNote(statements, dialect, transactionOpen);

  std::vector<std::string> warnings;
  if (!code.empty()) {
    warnings.push_back("DO/CALL" + statementList(code, total) +
                       ": runs code this app cannot check; it may drop tables, delete rows or "
                       "change privileges.");
  }
  if (!truncates.empty()) {
    warnings.push_back("TRUNCATE" + statementList(truncates, total) + ": removes every row.");
  }
  if (!drops.empty()) {
    warnings.push_back("DROP" + statementList(drops, total) +
                       ": permanently removes objects and their data.");
  }
  warnings.insert(warnings.end(), impactWarnings.begin(), impactWarnings.end());
  if (!settings.empty()) {
    warnings.push_back("SET" + statementList(settings, total) +
                       ": later writes on this connection run with this setting until it "
                       "reconnects; row counts are from the default settings.");
  }
  if (!lastWarning.empty()) warnings.push_back(lastWarning);
  for (const std::string& w : warnings) {
    if (!review.Warning.empty()) review.Warning += ' ';
    review.Warning += w;
  }

  // One phrase covers the whole script, picked in this order: a script with both TRUNCATE and DROP
  // asks for "DROP".
  if (!drops.empty()) {
    review.Phrase = "DROP";
  } else if (!truncates.empty()) {
    review.Phrase = "TRUNCATE";
  } else if (!code.empty()) {
    review.Phrase = firstCode;
  } else if (unbounded) {
    review.Phrase = "ALL ROWS";
  }
  return review;
}

ScriptReview ReviewScript(Workspace& workspace, const Context& ctx,
                          const std::vector<ScriptStatement>& statements) {
  // Captures by reference are enough, since the preview is called only while reviewStatements
  // runs.
  impactPreview preview = [&](std::string_view sql, const ParamValues& params) {
    return PreviewWrite(workspace, ctx, sql, params);
  };
  return reviewStatements(statements, workspace.Dialect(), workspace.Transaction().first, preview);
}

}  // namespace vantel::db
