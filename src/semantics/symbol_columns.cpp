// The column table: rows by name, named columns of words.
#include "semantics/symbol_columns.h"

#include "util/reports.h"

namespace korvex {

// Keeps rows and columns that are both found by name, with one word per row in each column. Insert
// extends the name list, the row index and all columns together, while Get, Put and InitColumn
// reach their column through ColumnFor, which creates it on demand. KillColumn and the destructor
// hand owned values to the column's release procedure, so whatever that procedure uses must
// outlive the table.
SymbolColumns::~SymbolColumns() {
  for (Column& column : columns_) ReleaseValues(column);
}

int SymbolColumns::Find(std::string_view name) const {
  const auto found = rows_.find(name);
  return found == rows_.end() ? -1 : found->second;
}

int SymbolColumns::Insert(std::string_view name) {
  const int existing = Find(name);
  if (existing >= 0) return existing;
  const int row = RowCount();
  names_.emplace_back(name);
  rows_.emplace(std::string(name), row);
  for (Column& column : columns_) column.values.push_back(column.initial);
  return row;
}

const std::string& SymbolColumns::NameOf(int row) const {
  static const std::string kNone;
  return row >= 0 && row < RowCount() ? names_[row] : kNone;
}

int SymbolColumns::ColumnFor(std::string_view column) {
  const auto found = column_positions_.find(column);
  if (found != column_positions_.end()) return found->second;
  if (static_cast<int>(columns_.size()) >= kMaxColumns) {
    KORVEX_FATAL("SymTable design problem: field hash table overflow\n");
  }
  const int position = static_cast<int>(columns_.size());
  Column fresh;
  fresh.name = std::string(column);
  // Existing rows get a value too, so the column's length stays equal to RowCount() and a row
  // number can index it directly.
  fresh.values.assign(names_.size(), 0);
  columns_.push_back(std::move(fresh));
  column_positions_.emplace(std::string(column), position);
  return position;
}

SymbolColumns::Word SymbolColumns::Get(int row, std::string_view column) {
  // The column is created even when the row turns out to be outside the table.
  const int position = ColumnFor(column);
  if (row < 0 || row >= RowCount()) return 0;
  return columns_[position].values[row];
}

void SymbolColumns::Put(int row, std::string_view column, Word value) {
  const int position = ColumnFor(column);
  if (row < 0 || row >= RowCount()) return;
  columns_[position].values[row] = value;
}

void SymbolColumns::InitColumn(std::string_view column, Word initial, Release release) {
  Column& target = columns_[ColumnFor(column)];
  // Rows that still hold the old initial value were never written: they take
  // the new one, as rows created from now on will.
  for (Word& value : target.values) {
    // The test is by value: going from 0 to -1, {0, 7, 0} becomes {-1, 7, -1}, even if one of
    // those zeros was stored by Put.
    if (value == target.initial) value = initial;
  }
  target.initial = initial;
  target.release = std::move(release);
}

void SymbolColumns::ReleaseValues(Column& column) {
  if (!column.release) return;
  for (const Word value : column.values) {
    if (value != column.initial) column.release(value);
  }
  // Resetting to the initial value keeps a second call from releasing the same words again.
  column.values.assign(column.values.size(), column.initial);
}

void SymbolColumns::KillColumn(std::string_view column) {
  const auto found = column_positions_.find(column);
  if (found == column_positions_.end()) return;
  const int position = found->second;
  ReleaseValues(columns_[position]);
  columns_.erase(columns_.begin() + position);
  // Erasing shifts later columns down, so the index is rebuilt: with A, B, C at 0, 1, 2, killing B
  // moves C to 1.
  column_positions_.clear();
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
    column_positions_.emplace(columns_[i].name, i);
  }
}

bool SymbolColumns::HasColumn(std::string_view column) const {
  return column_positions_.find(column) != column_positions_.end();
}

std::vector<std::string> SymbolColumns::ColumnNames() const {
  std::vector<std::string> names;
  names.reserve(columns_.size());
  for (const Column& column : columns_) names.push_back(column.name);
  return names;
}

}  // namespace korvex
