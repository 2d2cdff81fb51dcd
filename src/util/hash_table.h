// HashTable: keyed entries kept in a dense array in insertion order, found in
// O(1) expected time through an open-addressing index over that array.
// Replacing a key keeps its position; deleting moves the last entry into the
// hole. Callers number things by table order, so that order is part of the
// contract, while the index layout is free to change.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace korvex {

// The classic name hash: for each character add its low six bits, then
// rotate the 32-bit sum left by five. Returns the sum mod n (n > 0).
std::uint32_t HashStringValue(std::string_view text);
inline unsigned hash_string(std::string_view text, unsigned n) { return HashStringValue(text) % n; }

namespace hash_table_detail {

template <typename T>
concept PointerLike = requires(const T& entry) {
  *entry;
};

template <typename T>
decltype(auto) Deref(const T& entry) {
  if constexpr (PointerLike<T>) {
    return *entry;
  } else {
    return (entry);
  }
}

template <typename T>
concept HasName = requires(const T& entry) {
  { Deref(entry).name() } -> std::convertible_to<std::string_view>;
};

template <typename T>
concept HasIntKey = requires(const T& entry) {
  { Deref(entry).key() } -> std::convertible_to<int>;
};

}  // namespace hash_table_detail

// How a table finds the key of an entry, hashes it and compares keys. The
// default serves entries (or pointers to entries) with a name() or a key().
template <typename Entry>
struct DefaultHashKey;

template <typename Entry>
requires hash_table_detail::HasName<Entry>
struct DefaultHashKey<Entry> {
  using Key = std::string_view;
  static Key KeyOf(const Entry& entry) { return hash_table_detail::Deref(entry).name(); }
  static std::uint32_t Hash(Key key) { return HashStringValue(key); }
  static bool Equal(Key a, Key b) { return a == b; }
};

template <typename Entry>
requires(!hash_table_detail::HasName<Entry> &&
         hash_table_detail::HasIntKey<Entry>) struct DefaultHashKey<Entry> {
  using Key = int;
  static Key KeyOf(const Entry& entry) { return hash_table_detail::Deref(entry).key(); }
  static std::uint32_t Hash(Key key) { return static_cast<std::uint32_t>(key); }
  static bool Equal(Key a, Key b) { return a == b; }
};

template <typename Entry, typename KeyPolicy = DefaultHashKey<Entry>>
class HashTable {
 public:
  using Key = typename KeyPolicy::Key;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  HashTable() = default;
  explicit HashTable(int initial_slots) { entries_.reserve(std::max(initial_slots, 8)); }
  HashTable(HashTable&& other) noexcept { *this = std::move(other); }
  HashTable& operator=(HashTable&& other) noexcept {
    if (this != &other) {
      entries_ = std::exchange(other.entries_, {});
      index_ = std::exchange(other.index_, {});
      used_cells_ = std::exchange(other.used_cells_, 0);
    }
    return *this;
  }
  HashTable(const HashTable&) = default;
  HashTable& operator=(const HashTable&) = default;

  // Appends an entry with a new key, or replaces the entry with the same key
  // in its position. Returns the position.
  int AddEntry(Entry entry) {
    const Key key = KeyPolicy::KeyOf(entry);
    const Probe probe = Find(key);
    if (probe.position >= 0) {
      // The old entry dies after the table is consistent again.
      Entry old = std::exchange(entries_[probe.position], std::move(entry));
      return probe.position;
    }
    std::size_t cell = probe.free_cell;
    if (NeedsRebuild()) {
      Rebuild(entries_.size() + 1);
      cell = Find(key).free_cell;
    }
    return Append(std::move(entry), cell);
  }

  // Removes the entry with the key; the last entry takes its position.
  // Returns 0, or -1 when the key is absent.
  int DeleteEntry(Key key) {
    const Probe probe = Find(key);
    if (probe.position < 0) return -1;
    const int hole = probe.position;
    const int last = static_cast<int>(entries_.size()) - 1;
    index_[probe.cell] = kDeleted;
    Entry doomed = std::move(entries_[hole]);
    if (hole != last) {
      index_[CellOfPosition(last)] = hole;
      entries_[hole] = std::move(entries_[last]);
    }
    entries_.pop_back();
    return 0;
  }

  const Entry* QueryEntry(Key key) const {
    const int position = Find(key).position;
    return position < 0 ? nullptr : &entries_[position];
  }
  Entry* QueryEntry(Key key) {
    const int position = Find(key).position;
    return position < 0 ? nullptr : &entries_[position];
  }
  int GetEntryIndex(Key key) const { return Find(key).position; }
  const Entry* GetEntryByIndex(int index) const {
    return InRange(index) ? &entries_[index] : nullptr;
  }
  Entry* GetEntryByIndex(int index) { return InRange(index) ? &entries_[index] : nullptr; }
  int NumberOfEntries() const { return static_cast<int>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }

  // Removes every entry, last first.
  void Clear() {
    while (!entries_.empty()) entries_.pop_back();
    index_.clear();
    used_cells_ = 0;
  }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  static constexpr int kNeverUsed = -1;
  static constexpr int kDeleted = -2;
  static constexpr std::size_t kMinCells = 16;

  // Where a key was found (position and cell), or the cell to insert it in.
  struct Probe {
    int position = -1;
    std::size_t cell = 0;
    std::size_t free_cell = 0;
  };

  bool InRange(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < entries_.size();
  }

  // Fibonacci hashing spreads weak hashes (the name hash leaves the low bits
  // of short names empty) over a power-of-two index.
  std::size_t HomeCell(Key key) const {
    const std::uint64_t mixed = std::uint64_t{KeyPolicy::Hash(key)} * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> 32) & (index_.size() - 1);
  }

  Probe Find(Key key) const {
    Probe probe;
    if (index_.empty()) return probe;
    const std::size_t mask = index_.size() - 1;
    bool free_seen = false;
    // The index always keeps never-used cells, so the walk ends.
    for (std::size_t cell = HomeCell(key);; cell = (cell + 1) & mask) {
      const int slot = index_[cell];
      if (slot == kNeverUsed) {
        if (!free_seen) probe.free_cell = cell;
        return probe;
      }
      if (slot == kDeleted) {
        if (!free_seen) probe.free_cell = cell;
        free_seen = true;
      } else if (KeyPolicy::Equal(KeyPolicy::KeyOf(entries_[slot]), key)) {
        probe.position = slot;
        probe.cell = cell;
        return probe;
      }
    }
  }

  std::size_t CellOfPosition(int position) const {
    const std::size_t mask = index_.size() - 1;
    std::size_t cell = HomeCell(KeyPolicy::KeyOf(entries_[position]));
    while (index_[cell] != position) cell = (cell + 1) & mask;
    return cell;
  }

  // Keeps at most half of the cells in use (live or deleted).
  bool NeedsRebuild() const { return (used_cells_ + 1) * 2 > index_.size(); }

  void Rebuild(std::size_t live_entries) {
    std::size_t cells = kMinCells;
    while (cells < live_entries * 4) cells *= 2;
    index_.assign(cells, kNeverUsed);
    used_cells_ = entries_.size();
    const std::size_t mask = cells - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      std::size_t cell = HomeCell(KeyPolicy::KeyOf(entries_[i]));
      while (index_[cell] != kNeverUsed) cell = (cell + 1) & mask;
      index_[cell] = static_cast<int>(i);
    }
  }

  int Append(Entry entry, std::size_t cell) {
    const int position = static_cast<int>(entries_.size());
    if (index_[cell] == kNeverUsed) ++used_cells_;
    index_[cell] = position;
    entries_.push_back(std::move(entry));
    return position;
  }

  std::vector<Entry> entries_;
  std::vector<int> index_;      // cells: an entry position, kNeverUsed or kDeleted
  std::size_t used_cells_ = 0;  // cells that are not kNeverUsed
};

// Visits positions 0, 1, ... of a table as it is at each step.
template <typename Table>
class HashTableIterator {
 public:
  explicit HashTableIterator(const Table& table) : table_(table) {}
  void Reset() { position_ = 0; }
  void operator++() { ++position_; }
  void operator++(int) { ++position_; }
  auto Current() const { return table_.GetEntryByIndex(position_); }

 private:
  const Table& table_;
  int position_ = 0;
};

// Visits the entries of the moment (taken at construction and at Reset),
// ordered by `less`.
template <typename Entry, typename KeyPolicy = DefaultHashKey<Entry>>
class HashTableSortedIterator {
 public:
  using Table = HashTable<Entry, KeyPolicy>;
  using Less = bool (*)(const Entry&, const Entry&);

  HashTableSortedIterator(const Table& table, Less less) : table_(table), less_(less) { Reset(); }
  void Reset() {
    sorted_.clear();
    for (const Entry& entry : table_) sorted_.push_back(&entry);
    std::sort(sorted_.begin(), sorted_.end(),
              [this](const Entry* a, const Entry* b) { return less_(*a, *b); });
    position_ = 0;
  }
  void operator++() { ++position_; }
  void operator++(int) { ++position_; }
  const Entry* Current() const { return position_ < sorted_.size() ? sorted_[position_] : nullptr; }

 private:
  const Table& table_;
  Less less_;
  std::vector<const Entry*> sorted_;
  std::size_t position_ = 0;
};

}  // namespace korvex
