/*
 * Carries a CSV import between the dialog's gui_import_* calls and the database layer's types. The
 * dialog's choices become a request, and the preview read for it is pushed back with a column
 * mapping. csvImport::review then checks that the dialog still matches that preview and turns the
 * mapping into a plan and a script to confirm. During and after the run, the counters behind
 * `progress` feed the progress line and decide the wording of the final message.
 */
#include "app/transfer/csv_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "app/loop/with_string.h"
#include "base/context.h"
#include "base/text.h"
#include "dbclient/sql/text.h"
#include "gui/gui_jobs.h"

namespace vantel::app {

namespace {

// The row count of the preview's file in the dialog's words.
std::string rowCount(const db::CSVPreview& p, const std::string& estimateBase) {
  // EstimatedRows is used only when the count is not exact, and the text then names what the
  // estimate rests on.
  if (p.Exact) return GroupDigits(p.Rows) + " rows";
  return "about " + GroupDigits(p.EstimatedRows) + " rows (" + estimateBase + ")";
}

// The estimate is made from the first MiB of the file at most.
constexpr int64_t kEstimateBase = 1'048'576;

// Words for the characters importDelimiter returns; the comma is the fallback in both.
const char* delimiterName(char32_t d) {
  switch (d) {
    case U';':
      return "semicolon";
    case U'\t':
      return "tab";
    case U'|':
      return "pipe";
    default:
      return "comma";
  }
}

// Out-of-range modes are clamped, not refused: -1 reads as 0, and 7 reads as 4, which shows the
// quoted NullText.
std::string nullWording(const db::CSVOptions& o) {
  const int mode = std::clamp(o.Null, 0, 4);
  switch (mode) {
    case 0:
      return "empty field or \\N";
    case 1:
      return "\\N";
    case 2:
      return "empty field";
    case 3:
      return "never";
    default:
      return Quote(o.NullText);
  }
}

// NullText counts under every mode, so editing it outdates a preview even where nullWording would
// not show it.
bool sameOptions(const db::CSVOptions& a, const db::CSVOptions& b) {
  return a.Delimiter == b.Delimiter && a.Header == b.Header && a.Null == b.Null &&
         a.NullText == b.NullText;
}

// Order matters because a mapping holds positions in this list. Lists of different lengths compare
// unequal, as std::equal is given both ends.
bool sameColumns(const std::vector<db::TableColumn>& a, const std::vector<db::TableColumn>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.Name == y.Name && x.Type == y.Type && x.NotNull == y.NotNull;
  });
}

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters pass through whole and the
// locale has no say.
std::string lowerASCII(std::string s) {
  for (char& ch : s) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return s;
}

// A run that met its deadline is worded as a cancelled one.
bool cancelled(const Error& e) { return e.Is(kCanceled) || e.Is(kDeadlineExceeded); }

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

// The dots come on top of `max`: with 120, a longer text gives up to 123 bytes.
std::string shortened(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  std::string out(CutUTF8(text, max));
  out += "...";
  return out;
}

char32_t importDelimiter(int index) {
  switch (index) {
    case 1:
      return U';';
    case 2:
      return U'\t';
    case 3:
      return U'|';
    default:
      return U',';
  }
}

int importBatch(int index) {
  switch (index) {
    case 0:
      return 100;
    case 1:
      return 500;
    case 3:
      return 5000;
    default:
      return 1000;
  }
}

// The dialog's table index is looked up in `tables`, so that must be the list the dialog was
// filled from. When `error` is set, the table, path and options have not been filled in.
importChoice importRequest(const std::vector<std::string>& tables) {
  importChoice out;
  const int table = gui_import_table();
  if (table < 0 || static_cast<size_t>(table) >= tables.size()) {
    out.error = "choose a table";
    return out;
  }
  out.table = tables[static_cast<size_t>(table)];
  out.path = gui_import_path();
  out.options.Delimiter = importDelimiter(gui_import_delimiter());
  out.options.Header = gui_import_header() != 0;
  out.options.Null = gui_import_null();
  out.options.NullText = gui_import_null_text();
  return out;
}

void importPreviewToC(const std::optional<Error>& error, const db::CSVPreview* previous,
                      const db::CSVPreview& next) {
  // An error empties the dialog's preview by sending zero counts, and `next` is not read.
  if (error) {
    withString(db::ErrorText(*error), [](const char* e) { gui_import_preview(0, 0, 0, 0, "", e); });
    return;
  }
  const int fields = static_cast<int>(next.Header.size());
  std::vector<int> mapping = next.Mapping;
  // Gives each CSV field an entry, as the loops below index by field: with 5 fields and 3
  // suggestions, the last two become -1, which review treats as skipped.
  mapping.resize(next.Header.size(), -1);
  // Read before the new preview replaces the dialog's.
  if (previous != nullptr && previous->Header == next.Header &&
      sameColumns(previous->Columns, next.Columns) && gui_import_fields() == fields) {
    // The user's choices, skips included, replace the suggestions in `next`. The test of
    // gui_import_fields ensures the dialog holds as many fields as are read here.
    for (int i = 0; i < fields; ++i) mapping[static_cast<size_t>(i)] = gui_import_map(i);
  }
  // The estimate names the smaller of file size and 1 MiB: a 300,000-byte file is cited with its
  // own size, a 5 MiB file with 1 MiB.
  const std::string summary = fmt::format(
      "{} · {} · {} columns", ByteSize(next.Size),
      rowCount(next, "estimated from the first " + ByteSize(std::min(next.Size, kEstimateBase))),
      fields);
  withString(summary, [&](const char* s) {
    gui_import_preview(fields, static_cast<int>(next.Sample.size()),
                       static_cast<int>(next.Columns.size()), next.Size, s, "");
  });
  for (int i = 0; i < fields; ++i) {
    const std::string name = shortened(db::DisplayText(next.Header[static_cast<size_t>(i)]), 120);
    withString(name,
               [&](const char* n) { gui_import_name(i, n, mapping[static_cast<size_t>(i)]); });
  }
  for (size_t r = 0; r < next.Sample.size(); ++r) {
    const auto& row = next.Sample[r];
    for (size_t j = 0; j < row.size(); ++j) {
      // The null flags may cover fewer rows or cells than the sample; a cell without a flag counts
      // as not null. The bounds are tested first, so no missing entry is read.
      const bool isNull = r < next.Null.size() && j < next.Null[r].size() && next.Null[r][j];
      withString(shortened(db::DisplayText(row[j]), 160), [&](const char* t) {
        gui_import_cell(static_cast<int>(r), static_cast<int>(j), t, isNull);
      });
    }
  }
  for (size_t i = 0; i < next.Columns.size(); ++i) {
    const db::TableColumn& col = next.Columns[i];
    std::string text = col.Name + "  ·  " + lowerASCII(col.Type);
    if (col.NotNull) text += " NOT NULL";
    withString(shortened(db::DisplayText(text), 200),
               [&](const char* t) { gui_import_column(static_cast<int>(i), t); });
  }
}

// Builds the plan in `next` and stores it in `plan` only after db::ImportReview has succeeded.
// Each earlier return sets `error` and leaves the former plan in place, so callers must look at
// `error` before they use `plan`.
importReview csvImport::review(db::Workspace& ws, const std::string& requestTable,
                               const std::string& requestPath,
                               const db::CSVOptions& requestOptions) {
  importReview out;
  const int fields = static_cast<int>(preview.Header.size());
  if (requestTable != table || requestPath != path || !sameOptions(requestOptions, options) ||
      gui_import_fields() != fields) {
    out.error = "the preview is out of date; press Read file again";
    return out;
  }
  db::ImportPlan next;
  next.Table = table;
  next.Path = path;
  next.Options = options;
  next.Fields = fields;
  // Batch size and commit mode are not part of the check above: they affect how rows are inserted,
  // not how the file was read, so the dialog's present values are taken.
  next.Batch = importBatch(gui_import_batch());
  next.KeepBatches = gui_import_keep() != 0;
  std::vector<std::string> mapped, skipped;
  for (int i = 0; i < fields; ++i) {
    const std::string header = db::DisplayText(preview.Header[static_cast<size_t>(i)]);
    const int m = gui_import_map(i);
    // Any index outside the preview's columns means the field is skipped, not that the review
    // fails.
    if (m < 0 || static_cast<size_t>(m) >= preview.Columns.size()) {
      skipped.push_back(header);
      continue;
    }
    const std::string& column = preview.Columns[static_cast<size_t>(m)].Name;
    // A target column can take its value from one CSV field only, so a second field mapped to it
    // ends the review.
    if (std::find(next.Columns.begin(), next.Columns.end(), column) != next.Columns.end()) {
      out.error = "two CSV columns map to " + db::DisplayText(column) + "; skip one of them";
      return out;
    }
    // Source and Columns run in parallel: if field 0 is skipped and fields 1 and 2 map to id and
    // name, Source is {1, 2} and Columns is {id, name}.
    next.Source.push_back(i);
    next.Columns.push_back(column);
    mapped.push_back(header + " → " + db::DisplayText(column));
  }
  Result<db::reviewedImport> script = db::ImportReview(ws, next);
  if (!script) {
    out.error = db::ErrorText(script.error());
    return out;
  }
  plan = std::move(next);

  const std::string rows = rowCount(preview, "the whole file");
  // The rows per INSERT come from the reviewed script, not straight from the batch size chosen in
  // the dialog.
  out.message = fmt::format(
      "Insert {} into {}, up to {} rows per INSERT, {}.", rows, db::DisplayText(table),
      GroupDigits(script->Rows),
      plan.KeepBatches ? "committing after each batch" : "in one transaction: all rows or none");
  std::vector<std::string> lines;
  lines.push_back("-- File: " + db::DisplayText(path) + " (" + ByteSize(preview.Size) + ")");
  lines.push_back(std::string("-- Read as: ") + delimiterName(options.Delimiter) +
                  "-delimited, double quotes, " +
                  (options.Header ? "header row skipped" : "no header row") +
                  ", NULL = " + nullWording(options));
  lines.push_back(
      fmt::format("-- Columns ({} of {}): {}", mapped.size(), fields, join(mapped, ", ")));
  if (!skipped.empty()) lines.push_back("-- Skipped CSV columns: " + join(skipped, ", "));
  lines.push_back("");
  lines.push_back(script->SQL);
  // The cut falls at the end, so a long script loses its tail while the lines describing the file
  // stay in front. Only the displayed text is shortened; `plan` is unaffected.
  out.sql = std::string(CutUTF8(join(lines, "\n"), kReviewSQLBytes));
  if (plan.KeepBatches) {
    out.note =
        "Each batch commits as it finishes: a bad row or a cancel leaves the earlier batches in "
        "the table.";
  }
  return out;
}

void csvImport::progressToC(SteadyTime now) const {
  // Without counters there is nothing to report, and the dialog keeps what it shows.
  if (!progress) return;
  const double seconds = std::chrono::duration<double>(now - started).count();
  gui_import_progress(progress->Rows.load(), progress->Committed.load(), progress->Bytes.load(),
                      seconds);
}

// The committed count picks the wording of a failure. With 2,000 rows committed, the message says
// that those stay; with 0 it says the table is unchanged. A run without counters reads as 0 for
// both figures.
importOutcome csvImport::finish(const std::string& target, const Status& status,
                                SteadyTime now) const {
  const int64_t sent = progress ? progress->Rows.load() : 0;
  const int64_t committed = progress ? progress->Committed.load() : 0;
  const std::string into = db::DisplayText(target);
  importOutcome out;
  if (status) {
    out.message = fmt::format("{} rows inserted into {} and committed in {}.", GroupDigits(sent),
                              into, ElapsedText(now - started));
    out.message = std::string(CutUTF8(out.message, kFinalMessageBytes));
    return out;
  }
  out.failed = true;
  const std::string kept =
      fmt::format(" {} rows from earlier batches stay committed.", GroupDigits(committed));
  const Error& e = status.error();
  if (cancelled(e)) {
    out.message = committed > 0 ? "Cancelled. The current batch was rolled back." + kept
                                : fmt::format(
                                      "Cancelled and rolled back: {} inserted rows were "
                                      "undone. The table is unchanged.",
                                      GroupDigits(sent));
  } else if (committed == 0) {
    out.message = "Rolled back, the table is unchanged: " + db::ErrorText(e) +
                  ". Fix the file or the mapping, then try again.";
  } else {
    out.message = "Stopped: " + db::ErrorText(e) + "." + kept +
                  " Fix the file and import the remaining rows.";
  }
  // Advice at the end of the message is the first thing lost when a long error text fills the
  // line.
  out.message = std::string(CutUTF8(out.message, kFinalMessageBytes));
  return out;
}

}  // namespace vantel::app
