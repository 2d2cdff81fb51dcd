// The per-tree string table: the texts of identifiers, constants, labels and
// comments that leaves refer to by index. Entries are reference counted and
// recycled through a free list; the table in force is the one selected with
// its tree table (or str_select).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvex {

using STR_INDEX = std::uint32_t;

struct Str_table_entry {
  std::string text;
  int type = 0;              // class code chosen by whoever stores the string
  STR_INDEX next = 0;        // link of the free list
  std::uint16_t in_use = 0;  // reference count
};

struct Str_stats {
  std::uint32_t size = 0;  // capacity
  std::uint32_t in_use = 0;
  std::uint32_t total_allocs = 0;
  std::uint32_t total_frees = 0;
  std::uint32_t high_water_mark = 0;
  std::uint32_t bytes_used = 0;
};

struct Strtab {
  Str_stats stats;
  std::vector<Str_table_entry> entries;  // entries.size() == stats.size
  STR_INDEX str_free_list = 0;           // 0: empty
};

// A table of n entries (at least 1) holding only the empty string at index 0.
std::unique_ptr<Strtab> str_open(int n);
// A table rebuilt by an importer: n entries, nothing filled in.
std::unique_ptr<Strtab> str_open_empty(int n);
void str_close(std::unique_ptr<Strtab> table);
// Makes `table` current and returns the previous one; null only returns the current.
Strtab* str_select(Strtab* table);
// Makes exactly `table` current, null included (restores a saved selection).
void str_restore_selection(Strtab* table);
// Forgets `table` as the current one if it is (used when a table goes away).
void str_deselect(const Strtab* table);

STR_INDEX string_table_put_text(const char* text, int type);
// The text at `index`; "" for an index outside the table.
const char* string_table_get_text(STR_INDEX index);
void string_table_set_text(STR_INDEX index, std::string text);
void str_reuse_symbol(STR_INDEX index);
void string_table_free_symbol(STR_INDEX index);
int str_get_type(STR_INDEX index);
void str_put_type(STR_INDEX index, int type);
// Reference count of the entry at `index` (0 outside the table).
int str_get_count(STR_INDEX index);

}  // namespace korvex
