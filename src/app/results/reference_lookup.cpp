/*
 * Passes foreign-key information to the grid as C strings: column marks for a shown dataset, and
 * the preview of the row a key refers to. installReferences hooks the marking into the grid
 * services, through which showDataset calls it while a dataset is being pushed.
 */
#include "app/results/reference_lookup.h"

#include <string>

#include "app/loop/cell_batch.h"
#include "app/loop/with_string.h"
#include "dbclient/sql/text.h"
#include "gui/gui_explorer.h"
#include "gui/gui_results.h"

namespace vantel::app {
namespace {

// No error gives an empty text. Cancellation and timeout get fixed sentences; other errors keep
// their own text.
std::string lookupErrorText(const std::optional<Error>& error) {
  if (!error) return "";
  if (error->Is(kCanceled)) return std::string(kLookupCancelled);
  if (error->Is(kDeadlineExceeded)) return std::string(kLookupTimedOut);
  return db::ErrorText(*error);
}

}  // namespace

void referencesToC(const std::vector<db::Reference>& references) {
  for (const db::Reference& r : references) {
    std::string label = db::DisplayText(r.Label());
    // A reference over several columns puts the same label on each of its source columns.
    for (int column : r.Sources)
      withString(label, [&](const char* l) { gui_column_reference(column, r.Guess ? 1 : 0, l); });
  }
}

void referencePreviewToC(const std::optional<Error>& error, const db::ReferencePreview& preview) {
  std::string errorText = lookupErrorText(error);
  const db::ResultSet& result = preview.Result;
  // Zero after an error or without a row, which also keeps the loop below from calling front() on
  // an empty list. Only the first row is previewed, whatever the match count.
  int fields = !error && !result.Rows.empty() ? static_cast<int>(result.Columns.size()) : 0;
  std::string table = db::DisplayText(preview.Reference.Table);
  withString(preview.Title, [&](const char* title) {
    withString(preview.Note, [&](const char* note) {
      withString(table, [&](const char* t) {
        withString(preview.Filter, [&](const char* filter) {
          withString(errorText, [&](const char* e) {
            gui_reference_preview(title, note, t, filter, e, preview.Reference.Guess ? 1 : 0,
                                  static_cast<int>(preview.Matches), fields);
          });
        });
      });
    });
  });
  for (int i = 0; i < fields; ++i) {
    auto k = static_cast<size_t>(i);
    const db::Row& row = result.Rows.front();
    db::Cell none;
    // A row shorter than the column list falls back to an empty cell, so the grid still receives
    // as many fields as the preview call announced.
    const db::Cell& cell = k < row.size() ? row[k] : none;
    withString(db::DisplayText(result.Columns[k].Name), [&](const char* name) {
      withString(cell.Display(), [&](const char* value) {
        gui_reference_field(i, name, value, gridKindOf(cell.Kind));
      });
    });
  }
}

void installReferences(driver& d) {
  d.grid.services.referencesToC = [](const std::vector<db::Reference>& references) {
    referencesToC(references);
  };
}

}  // namespace vantel::app
