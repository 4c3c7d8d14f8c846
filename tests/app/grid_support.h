// Helpers for the grid bridge tests: cells and rows built in place, the addressed grid's state,
// and a recorder for the screens' setters that the bridge reaches through its entry table.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/loop/driver.h"
#include "gui/conn_record.h"

namespace vantel::app::testing {

// Bytes is taken from the string before it is moved into the cell; after the move `s` no longer
// holds a known length. Tests that need a clipped cell overwrite Bytes and set Truncated
// afterwards.
inline db::Cell textCell(std::string s) {
  db::Cell c;
  c.Bytes = static_cast<int32_t>(s.size());
  c.Data = std::move(s);
  c.Kind = db::Kind::Text;
  return c;
}
inline db::Cell intCell(long v) {
  db::Cell c;
  c.Data = std::to_string(v);
  // The size counts the characters of the decimal text, not the width of a long: -12 is stored as
  // "-12" with 3 bytes.
  c.Bytes = static_cast<int32_t>(c.Data.size());
  c.Kind = db::Kind::Int;
  return c;
}
// `n` rows of one int column counting from `first`.
inline std::vector<db::Row> narrowRows(int n, int first = 1) {
  std::vector<db::Row> rows;
  // `n` must not be negative, since the cast would turn it into a huge size and reserve would
  // throw. With n = 3 and first = 5 the rows hold 5, 6 and 7; zero gives no rows.
  rows.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) rows.push_back({intCell(first + i)});
  return rows;
}
// Nullability has three states: true, false, and std::nullopt for a column whose nullability is
// not known.
inline db::Column column(std::string name, std::string type = "INTEGER",
                         std::optional<bool> nullable = true) {
  db::Column c;
  c.Name = std::move(name);
  c.DatabaseType = std::move(type);
  c.Nullable = nullable;
  return c;
}
inline std::vector<db::Column> columnsNamed(std::vector<std::string> names) {
  std::vector<db::Column> cols;
  for (auto& n : names) cols.push_back(column(n));
  return cols;
}

// The addressed connection's Data grid.
inline const gui_results& grid() { return g_gui.target->results; }
inline std::string gridText(int row, int column) {
  const gui_results& r = grid();
  // Cells lie row by row in one flat array, so with 2 columns row 1, column 1 is cells[3]. Nothing
  // checks the range here: the caller must pass a row and column that are loaded. A null text
  // reads as an empty string.
  const char* t =
      r.cells[static_cast<size_t>(row) * static_cast<size_t>(r.cols) + static_cast<size_t>(column)]
          .text;
  return t ? t : "";
}

struct screensLog {
  std::vector<std::pair<int, int>> schemaColumns;  // (table, rows)
  std::vector<std::string> schemaNames;
  std::vector<std::string> tables;
  std::vector<std::tuple<int, int, std::string>> references;
  std::vector<std::tuple<std::uint64_t, int, std::string>> planResets;
  int planNodes = 0;
  std::vector<std::string> answers, errors;
  std::vector<std::pair<int, std::string>> steps;
  std::vector<int> sides;

  // The setters capture this object's address, so the log must stay in place and outlive every
  // call the driver makes through them. Attaching a second log replaces the first one's setters.
  void attach(driver& d) {
    resultScreens& s = d.grid.screens;
    s.sideUse = [this](int tab) { sides.push_back(tab); };
    s.schemaColumns = [this](int t, int n) { schemaColumns.emplace_back(t, n); };
    s.schemaColumn = [this](int, const std::string& n) { schemaNames.push_back(n); };
    s.tableSet = [this](int, const std::string& n) { tables.push_back(n); };
    s.referenceSet = [this](int row, int t, const std::string& c) {
      references.emplace_back(row, t, c);
    };
    s.planReset = [this](std::uint64_t id, int n, const std::string& notice) {
      planResets.emplace_back(id, n, notice);
    };
    s.planNode = [this](int, int, const std::string&, const std::string&) { ++planNodes; };
    s.planAnswer = [this](const std::string& a) { answers.push_back(a); };
    s.planStep = [this](int n, const std::string& e) { steps.emplace_back(n, e); };
    s.planError = [this](const std::string& e) { errors.push_back(e); };
  }
};

}  // namespace vantel::app::testing
