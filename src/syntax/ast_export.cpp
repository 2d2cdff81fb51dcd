// Export and import of trees in their binary cache form. Integers are written
// little-endian whatever the host, so cached trees move between machines.
#include "syntax/ast_export.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "syntax/ast_list.h"
#include "util/reports.h"

namespace korvex {
namespace {

constexpr unsigned char kMagic[4] = {0x00, 0x00, 0x0A, 0x02};
constexpr std::uint16_t kStreamNull = 1;
constexpr std::uint16_t kStreamList = 2;
constexpr std::size_t kHeaderWords = 11;
constexpr std::size_t kTableWords = 11;
constexpr std::size_t kStrHeaderWords = 6;
constexpr std::size_t kEntryBytes = 16;
// Bounds that keep a corrupt header from asking for absurd amounts of memory.
constexpr std::uint32_t kMaxStringEntries = 1u << 26;
constexpr std::uint32_t kMaxStringBytes = 1u << 30;

// Collects little-endian bytes and hands them to the file in large blocks.
class ByteWriter {
 public:
  explicit ByteWriter(FormattedFile& file) : file_(file) {}

  void U8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value));
    U8(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value));
    U16(static_cast<std::uint16_t>(value >> 16));
  }
  void Bytes(const void* data, std::size_t size) {
    bytes_.append(static_cast<const char*>(data), size);
  }
  // Writes out what is collected once enough has gathered (or always when forced).
  void Flush(bool force = false) {
    if (!force && bytes_.size() < (1u << 16)) return;
    if (file_.db_buffered_write(bytes_.data(), bytes_.size()) != 0) failed_ = true;
    bytes_.clear();
  }
  bool failed() const { return failed_; }

 private:
  FormattedFile& file_;
  std::string bytes_;
  bool failed_ = false;
};

class ByteReader {
 public:
  explicit ByteReader(FormattedFile& file) : file_(file) {}

  bool Bytes(void* data, std::size_t size) {
    if (ok_ && file_.db_buffered_read(data, size) != 0) ok_ = false;
    return ok_;
  }
  std::uint8_t U8() {
    unsigned char b[1] = {0};
    Bytes(b, 1);
    return b[0];
  }
  std::uint16_t U16() {
    unsigned char b[2] = {0, 0};
    Bytes(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }
  std::uint32_t U32() {
    unsigned char b[4] = {0, 0, 0, 0};
    Bytes(b, 4);
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
           (std::uint32_t{b[3]} << 24);
  }
  // The bytes left in the file, against which sizes read from it are checked
  // before anything is made that large; the most possible when the file
  // cannot tell.
  std::uint64_t Remaining() {
    constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
    std::FILE* stream = file_.file().stream();
    const long here = stream != nullptr ? std::ftell(stream) : -1;
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return kUnknown;
    const long end = std::ftell(stream);
    if (std::fseek(stream, here, SEEK_SET) != 0) ok_ = false;
    return end > here ? static_cast<std::uint64_t>(end - here) : 0;
  }
  bool ok() const { return ok_; }
  void Fail() { ok_ = false; }

 private:
  FormattedFile& file_;
  bool ok_ = true;
};

std::uint32_t LoadU32(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// --- export ---------------------------------------------------------------------

void WriteNodeStream(ByteWriter& out, AST_INDEX root) {
  std::vector<AST_INDEX> pending{root};
  while (!pending.empty()) {
    const AST_INDEX node = pending.back();
    pending.pop_back();
    const AstNode* n = ast_node(node);
    if (n == nullptr) {
      out.U16(kStreamNull);
    } else if (is_list(node)) {
      out.U16(kStreamList);
      out.U32(static_cast<std::uint32_t>(list_length(node)));
      for (AST_INDEX elem = list_last(node); elem != ast_null_node; elem = list_prev(elem)) {
        pending.push_back(elem);
      }
    } else {
      out.U16(n->node_type);
      out.U32(ast_get_error_code(node));
      out.U8(n->type);
      out.U8(n->status);
      out.U32(n->scratch);
      out.U16(n->display);
      out.U16(n->meta_type);
      const int sons = ast_son_count(n->node_type & kNodeTypeMask);
      if (sons <= 0) {
        out.U32(n->sons[0]);
      } else {
        for (int i = sons; i >= 1; --i) pending.push_back(n->sons[i - 1]);
      }
    }
    out.Flush();
  }
}

// The texts of the referenced entries (each with its zero byte) and the
// offset of each entry's text among them.
struct PackedTexts {
  std::string bytes;
  std::vector<std::uint32_t> offsets;
};

PackedTexts PackTexts(const Strtab& strtab) {
  PackedTexts packed;
  packed.offsets.assign(strtab.entries.size(), 0);
  for (std::uint32_t i = 0; i < strtab.stats.high_water_mark; ++i) {
    const Str_table_entry& entry = strtab.entries[i];
    if (entry.in_use == 0) continue;
    packed.offsets[i] = static_cast<std::uint32_t>(packed.bytes.size());
    packed.bytes.append(entry.text);
    packed.bytes.push_back('\0');
  }
  return packed;
}

void WriteStringTable(ByteWriter& out, const Strtab& strtab, const PackedTexts& packed) {
  const Str_stats& s = strtab.stats;
  for (std::uint32_t word :
       {s.size, s.in_use, s.total_allocs, s.total_frees, s.high_water_mark, s.bytes_used}) {
    out.U32(word);
  }
  out.Bytes(packed.bytes.data(), packed.bytes.size());
  out.Flush();
  for (std::size_t i = 0; i < strtab.entries.size(); ++i) {
    const Str_table_entry& entry = strtab.entries[i];
    out.U32(entry.in_use != 0 ? packed.offsets[i] : 0);
    out.U32(static_cast<std::uint32_t>(entry.type));
    out.U32(entry.next);
    out.U16(entry.in_use);
    out.U16(0);
    out.Flush();
  }
  out.U32(strtab.str_free_list);
}

}  // namespace

int ast_export2(FormattedFile& file, AST_INDEX root) {
  const Asttab* table = ast_current();
  if (table == nullptr || table->strtab == nullptr) return -1;
  const Strtab& strtab = *table->strtab;
  const PackedTexts packed = PackTexts(strtab);
  ByteWriter out(file);
  out.Bytes(kMagic, sizeof kMagic);
  // The byte count of the texts is what a reader takes in one block: it is
  // the size of the texts written, which leaves out strings never referenced.
  const std::uint32_t header[kHeaderWords] = {1,
                                              1,
                                              static_cast<std::uint32_t>(std::time(nullptr)),
                                              0,
                                              0,
                                              strtab.stats.size,
                                              strtab.stats.high_water_mark,
                                              static_cast<std::uint32_t>(packed.bytes.size()),
                                              root,
                                              0,
                                              0};
  for (std::uint32_t word : header) out.U32(word);
  const Ast_stats& stats = table->stats;
  const std::uint32_t record[kTableWords] = {
      0, stats.total_allocs,       stats.total_frees,       0, 0,          stats.side_array_width,
      0, stats.SideArrayTableSize, stats.SideArrayTableHWM, 0, table->root};
  for (std::uint32_t word : record) out.U32(word);
  WriteNodeStream(out, root);
  WriteStringTable(out, strtab, packed);
  out.Flush(true);
  return out.failed() ? -1 : 0;
}

// --- import ---------------------------------------------------------------------

namespace {

// A node (or list) whose sons are still to be read from the stream.
struct PendingSons {
  AST_INDEX node;
  bool is_list;
  std::uint32_t remaining;
  int next_son;
};

// Reads one node record; a node with sons or elements is queued for them, a
// leaf's symbol is kept to be checked against the string table read last.
AST_INDEX ReadNodeRecord(ByteReader& in, std::vector<PendingSons>& pending,
                         std::vector<STR_INDEX>& symbols) {
  const std::uint16_t word = in.U16();
  if (!in.ok() || word == kStreamNull) return ast_null_node;
  if (word == kStreamList) {
    const AST_INDEX list = list_create(ast_null_node);
    const std::uint32_t count = in.U32();
    if (count > 0) pending.push_back({list, true, count, 0});
    return list;
  }
  // List heads and cells come only as list records: a node record of the list
  // type (or of a freed node) is damage, and linking under it would follow its
  // sons as cells.
  const int type = word & kNodeTypeMask;
  const bool plain = type != LIST_OF_NODES && type != FREED_NODE;
  const int sons = plain ? ast_son_count(type) : -1;
  const AST_INDEX node = sons >= 0 ? ast_alloc(type) : ast_null_node;
  if (node == ast_null_node) {
    in.Fail();
    return ast_null_node;
  }
  AstNode* n = ast_node(node);
  const std::uint32_t error_code = in.U32();
  n->type = in.U8();
  n->status = in.U8();
  n->scratch = in.U32();
  n->display = in.U16();
  n->meta_type = in.U16();
  ast_put_error_code(node, error_code);
  if (sons == 0) {
    n->sons[0] = in.U32();  // reference counts come with the string table
    symbols.push_back(n->sons[0]);
  } else {
    pending.push_back({node, false, static_cast<std::uint32_t>(sons), 1});
  }
  return node;
}

// Links a child read from the stream under its parent; false when the pair
// cannot come from a sound tree. A list element is never null nor itself a
// list: inserting a list splices its elements in and frees its head, which
// the stream still fills afterwards.
bool LinkSon(const PendingSons& parent, int son, AST_INDEX child) {
  if (parent.is_list) {
    if (child == ast_null_node || is_list_node(child)) return false;
    list_insert_last(parent.node, child);
    return true;
  }
  ast_node(parent.node)->sons[son - 1] = child;
  if (AstNode* c = ast_node(child)) c->father = parent.node;
  return true;
}

AST_INDEX ReadNodeStream(ByteReader& in, std::vector<STR_INDEX>& symbols) {
  std::vector<PendingSons> pending;
  const AST_INDEX root = ReadNodeRecord(in, pending, symbols);
  while (in.ok() && !pending.empty()) {
    PendingSons& top = pending.back();
    if (top.remaining == 0) {
      pending.pop_back();
      continue;
    }
    top.remaining--;
    const PendingSons parent = top;
    const int son = top.next_son++;
    const AST_INDEX child = ReadNodeRecord(in, pending, symbols);
    if (in.ok() && !LinkSon(parent, son, child)) in.Fail();
  }
  return root;
}

// The next string stored takes the head of the free list: a damaged list
// (an entry out of the table, one in use, a cycle) would index past the
// table or hand out a string still referenced.
bool FreeListIsSound(const Strtab& strtab) {
  const std::uint32_t limit = strtab.stats.high_water_mark;
  std::uint32_t steps = 0;
  for (STR_INDEX index = strtab.str_free_list; index != 0; index = strtab.entries[index].next) {
    if (index >= limit || strtab.entries[index].in_use != 0 || ++steps > limit) return false;
  }
  return true;
}

// Every leaf names an entry in use, and none more often than the entry's
// count: renaming a leaf frees its string, which must be neither free
// already nor still shown by another leaf. The empty string at index 0
// stands for every leaf without a text and is not counted per leaf.
bool LeafSymbolsAreSound(const Strtab& strtab, std::vector<STR_INDEX>& symbols) {
  std::sort(symbols.begin(), symbols.end());
  for (auto first = symbols.begin(); first != symbols.end();) {
    const STR_INDEX symbol = *first;
    const auto last = std::upper_bound(first, symbols.end(), symbol);
    if (symbol >= strtab.stats.high_water_mark) return false;
    const std::uint16_t count = strtab.entries[symbol].in_use;
    if (count == 0 || (symbol != 0 && last - first > count)) return false;
    first = last;
  }
  return true;
}

bool ReadStringTable(ByteReader& in, Strtab& strtab, std::uint32_t text_bytes) {
  Str_stats& s = strtab.stats;
  s.size = in.U32();
  s.in_use = in.U32();
  s.total_allocs = in.U32();
  s.total_frees = in.U32();
  s.high_water_mark = in.U32();
  s.bytes_used = in.U32();
  s.size = static_cast<std::uint32_t>(strtab.entries.size());
  if (!in.ok() || s.high_water_mark > s.size || text_bytes > kMaxStringBytes) return false;
  std::vector<char> texts(text_bytes);
  std::vector<unsigned char> raw(strtab.entries.size() * kEntryBytes);
  if (!in.Bytes(texts.data(), texts.size()) || !in.Bytes(raw.data(), raw.size())) return false;
  // Each text ends with a zero byte, and an entry's text starts right after
  // one (or at the start): anything else is a damaged table.
  if (!texts.empty() && texts.back() != '\0') return false;
  for (std::size_t i = 0; i < strtab.entries.size(); ++i) {
    const unsigned char* p = raw.data() + i * kEntryBytes;
    Str_table_entry& entry = strtab.entries[i];
    const std::uint32_t offset = LoadU32(p);
    entry.type = static_cast<int>(LoadU32(p + 4));
    entry.next = LoadU32(p + 8);
    entry.in_use = static_cast<std::uint16_t>(p[12] | (p[13] << 8));
    entry.text.clear();
    if (i >= s.high_water_mark || entry.in_use == 0) continue;
    if (offset >= texts.size() || (offset > 0 && texts[offset - 1] != '\0')) return false;
    const char* start = texts.data() + offset;
    entry.text.assign(start, strnlen(start, texts.size() - offset));
  }
  strtab.str_free_list = in.U32();
  return in.ok() && FreeListIsSound(strtab);
}

}  // namespace

AST_INDEX ast_import2(const AstNodeInfo* nodeinfo, FormattedFile& file,
                      std::unique_ptr<Asttab>& table) {
  table.reset();
  ByteReader in(file);
  unsigned char magic[4];
  if (!in.Bytes(magic, sizeof magic)) return ast_null_node;
  // A file that is not a tree (a damaged or foreign cache file) is a failed
  // read, so the caller recomputes the tree instead of ending the run.
  if (magic[2] != 0x0A) return ast_null_node;
  std::uint32_t header[kHeaderWords];
  for (std::uint32_t& word : header) word = in.U32();
  const std::uint32_t str_size = header[5];
  const std::uint32_t str_bytes = header[7];
  if (!in.ok() || str_size == 0 || str_size > kMaxStringEntries) return ast_null_node;
  // A damaged header may claim a string table far larger than the file: the
  // table's entries and texts must fit in what is left of it.
  if (std::uint64_t{str_size} * kEntryBytes + str_bytes > in.Remaining()) return ast_null_node;

  auto fresh = ast_open(nodeinfo);
  fresh->strtab = str_open_empty(static_cast<int>(str_size));
  Strtab* previous_strings = str_select(nullptr);
  Asttab* previous = ast_select(fresh.get());
  std::uint32_t record[kTableWords];
  for (std::uint32_t& word : record) word = in.U32();
  fresh->stats.total_allocs = record[1];
  fresh->stats.total_frees = record[2];
  std::vector<STR_INDEX> symbols;
  const AST_INDEX root = in.ok() ? ReadNodeStream(in, symbols) : ast_null_node;
  const bool complete = in.ok() && ReadStringTable(in, *fresh->strtab, str_bytes) &&
                        LeafSymbolsAreSound(*fresh->strtab, symbols);
  ast_restore_selection(previous);
  str_restore_selection(previous_strings);
  if (!complete) return ast_null_node;  // the partial table goes away here
  fresh->root = root;
  table = std::move(fresh);
  return root;
}

}  // namespace korvex
