// The string table of a tree: entries are never interned, every store makes a
// new one; freed entries are recycled through a free list.
#include "syntax/string_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvex {
namespace {

// The table the string operations work on; chosen by selecting a tree table.
Strtab*& CurrentStrtab() {
  // One selection for the whole process, returned by reference so that callers can assign it. The
  // pointer does not own the table.
  static Strtab* current = nullptr;
  return current;
}

Str_table_entry* EntryAt(STR_INDEX index) {
  Strtab* table = CurrentStrtab();
  // The bound is the high-water mark, not the capacity: entries above it were never handed out.
  // Freed entries lie below it and are still found.
  if (table == nullptr || index >= table->stats.high_water_mark) return nullptr;
  return &table->entries[index];
}

// Counts the terminating null, so an empty text takes 1 byte, as str_open records for entry 0.
std::uint32_t TextBytes(const std::string& text) {
  return static_cast<std::uint32_t>(text.size()) + 1;
}

}  // namespace

std::unique_ptr<Strtab> str_open_empty(int n) {
  auto table = std::make_unique<Strtab>();
  // The size must not be 0, because the table grows by doubling it.
  const std::uint32_t size = n > 0 ? static_cast<std::uint32_t>(n) : 1;
  table->stats.size = size;
  table->entries.resize(size);
  return table;
}

std::unique_ptr<Strtab> str_open(int n) {
  auto table = str_open_empty(n);
  // Entry 0 is taken from the start, so the first stored string gets index 1. That leaves 0 free
  // to mean the end of the free list and, in string_table_put_text, that no table is selected.
  Str_table_entry& empty = table->entries[0];
  empty.type = 1;
  empty.in_use = 1;
  table->stats.in_use = 1;
  table->stats.high_water_mark = 1;
  table->stats.bytes_used = 1;
  return table;
}

// The selection is dropped before the table is destroyed on return, so it cannot be left pointing
// at freed memory.
void str_close(std::unique_ptr<Strtab> table) { str_deselect(table.get()); }

Strtab* str_select(Strtab* table) {
  Strtab* previous = CurrentStrtab();
  if (table != nullptr) CurrentStrtab() = table;
  return previous;
}

void str_restore_selection(Strtab* table) { CurrentStrtab() = table; }

void str_deselect(const Strtab* table) {
  if (table != nullptr && CurrentStrtab() == table) CurrentStrtab() = nullptr;
}

STR_INDEX string_table_put_text(const char* text, int type) {
  Strtab* table = CurrentStrtab();
  if (table == nullptr) return 0;
  Str_stats& stats = table->stats;
  STR_INDEX index;
  // Freed entries are used first, the last one freed before the others; the high-water mark moves
  // only when the list is empty.
  if (table->str_free_list != 0) {
    index = table->str_free_list;
    table->str_free_list = table->entries[index].next;
  } else {
    if (stats.high_water_mark >= stats.size) {
      stats.size *= 2;
      table->entries.resize(stats.size);
    }
    index = stats.high_water_mark++;
  }
  // Taken only after the possible resize, which may move the entries and invalidate earlier
  // references.
  Str_table_entry& entry = table->entries[index];
  entry.text = text != nullptr ? text : "";
  entry.type = type;
  entry.next = 0;
  // A new entry has no references yet. The holder counts itself with str_reuse_symbol; releasing
  // the entry before that runs into the abort in string_table_free_symbol.
  entry.in_use = 0;
  stats.in_use++;
  stats.total_allocs++;
  stats.bytes_used += TextBytes(entry.text);
  return index;
}

const char* string_table_get_text(STR_INDEX index) {
  const Str_table_entry* entry = EntryAt(index);
  return entry != nullptr ? entry->text.c_str() : "";
}

void string_table_set_text(STR_INDEX index, std::string text) {
  Str_table_entry* entry = EntryAt(index);
  if (entry == nullptr) return;
  Str_stats& stats = CurrentStrtab()->stats;
  // Replaces the old text's share by the new one's before the text changes: "ab" to "abcd" takes
  // off 3 bytes and adds 5.
  stats.bytes_used = stats.bytes_used - TextBytes(entry->text) + TextBytes(text);
  entry->text = std::move(text);
}

void str_reuse_symbol(STR_INDEX index) {
  Str_table_entry* entry = EntryAt(index);
  if (entry != nullptr) entry->in_use++;
}

void string_table_free_symbol(STR_INDEX index) {
  Str_table_entry* entry = EntryAt(index);
  if (entry == nullptr) return;
  if (entry->in_use == 0) {
    std::fprintf(stderr, "oops..freeing a freed string....\n");
    std::fprintf(stderr, "%5u: %3u [count = %d] '%s'\n", index, static_cast<unsigned>(entry->type),
                 static_cast<int>(entry->in_use), entry->text.c_str());
    std::abort();
  }
  // Other holders remain, so only the count drops; text and index stay valid for them.
  if (entry->in_use > 1) {
    entry->in_use--;
    return;
  }
  Strtab* table = CurrentStrtab();
  // Must come before the text is cleared, or the old length would be lost.
  table->stats.bytes_used -= TextBytes(entry->text);
  entry->text.clear();
  entry->type = 0;
  entry->in_use = 0;
  entry->next = table->str_free_list;
  table->str_free_list = index;
  table->stats.in_use--;
  table->stats.total_frees++;
}

int str_get_type(STR_INDEX index) {
  const Str_table_entry* entry = EntryAt(index);
  return entry != nullptr ? entry->type : 0;
}

void str_put_type(STR_INDEX index, int type) {
  Str_table_entry* entry = EntryAt(index);
  if (entry != nullptr) entry->type = type;
}

int str_get_count(STR_INDEX index) {
  const Str_table_entry* entry = EntryAt(index);
  return entry != nullptr ? entry->in_use : 0;
}

}  // namespace korvex
