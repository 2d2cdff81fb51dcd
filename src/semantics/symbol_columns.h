// The column table behind a program unit's symbols: rows numbered from 0 in
// insertion order and found by name, and columns of 32-bit words created by
// name on first use. Columns are named rather than fixed fields so that later
// stages can hang their own facts on a symbol without changing the table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvex {

class SymbolColumns {
 public:
  using Word = std::int32_t;
  using Release = std::function<void(Word value)>;

  // A table holds at most this many columns.
  static constexpr int kMaxColumns = 255;

  SymbolColumns() = default;
  SymbolColumns(const SymbolColumns&) = delete;
  SymbolColumns& operator=(const SymbolColumns&) = delete;
  ~SymbolColumns();

  int RowCount() const { return static_cast<int>(names_.size()); }
  // The row of `name`, or -1.
  int Find(std::string_view name) const;
  // The row of `name`, appended when absent; a new row reads every column's
  // initial value.
  int Insert(std::string_view name);
  // The key of a row; "" outside the table.
  const std::string& NameOf(int row) const;

  // Reading or writing a column that does not exist creates it with the
  // initial value 0. A row outside the table reads 0 and ignores writes.
  Word Get(int row, std::string_view column);
  void Put(int row, std::string_view column, Word value);
  // Gives a column (created when absent) an initial value for rows that have
  // not been written and a release procedure for values that differ from it.
  void InitColumn(std::string_view column, Word initial, Release release);
  // Releases the column's values and removes it.
  void KillColumn(std::string_view column);
  bool HasColumn(std::string_view column) const;
  // Column names in creation order.
  std::vector<std::string> ColumnNames() const;

 private:
  struct Column {
    std::string name;
    Word initial = 0;
    Release release;
    std::vector<Word> values;  // one per row
  };

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  using NameIndex = std::unordered_map<std::string, int, TextHash, std::equal_to<>>;

  // The column's position, created when absent.
  int ColumnFor(std::string_view column);
  static void ReleaseValues(Column& column);

  std::vector<std::string> names_;
  NameIndex rows_;
  std::vector<Column> columns_;
  NameIndex column_positions_;
};

}  // namespace korvex
