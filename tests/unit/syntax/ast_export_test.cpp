// Binary export and import of trees: the exact byte layout, a full round trip
// of every field and string index, and damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ast_test_support.h"
#include "syntax/ast_export.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_tree.h"

namespace korvex {
namespace {

using testing_support::AstTest;

// Scratch files live in the build tree, which the next run overwrites, so
// that no run leaves anything in the system's temporary folder.
std::string TempPath(const char* name) {
  const std::filesystem::path dir =
      std::filesystem::path(KORVEX_BIN_DIR).parent_path() / "test-work";
  std::filesystem::create_directories(dir);
  return (dir / (std::string("korvex_ast_") + name)).string();
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

int Export(const std::string& path, AST_INDEX root) {
  FormattedFile file;
  if (file.Open(path.c_str(), "w") != 0) return -1;
  const int result = ast_export2(file, root);
  file.Close();
  return result;
}

AST_INDEX Import(const std::string& path, std::unique_ptr<Asttab>& table) {
  FormattedFile file;
  if (file.Open(path.c_str(), "r") != 0) return ast_null_node;
  const AST_INDEX root = ast_import2(&fortran_nodeinfo, file, table);
  file.Close();
  return root;
}

struct Bytes {
  std::vector<unsigned char> v;
  Bytes& u8(unsigned x) {
    v.push_back(static_cast<unsigned char>(x));
    return *this;
  }
  Bytes& u16(unsigned x) { return u8(x & 0xFF).u8(x >> 8); }
  Bytes& u32(std::uint32_t x) { return u16(x & 0xFFFF).u16(x >> 16); }
  Bytes& text(const char* s) {
    for (; *s; ++s) u8(static_cast<unsigned char>(*s));
    return u8(0);
  }
};

TEST(AstExportLayout, SmallTreeIsWrittenByteForByte) {
  auto table = ast_create(&fortran_nodeinfo, 2, 2);
  Asttab* previous = ast_select(table.get());
  const AST_INDEX x = gen_leaf(IDENTIFIER, "x", 13);
  const AST_INDEX neg = gen_node(UNARY_MINUS, x);
  ast_put_real_type(x, 2);
  ast_put_converted_type(x, 3);
  ast_put_status(x, 1);
  ast_put_scratch(x, 0x01020304);
  ast_put_display(x, 0x8001);
  ast_put_meta_type(x, META_NAME);
  ast_put_error_code(x, 0x00010002);
  const AST_INDEX list = list_create(neg);
  ast_setroot(table.get(), list);
  const std::string path = TempPath("layout");
  ASSERT_EQ(Export(path, list), 0);

  Bytes expected;
  expected.u8(0).u8(0).u8(0x0A).u8(2);
  expected.u32(1)
      .u32(1)
      .u32(0 /* time */)
      .u32(0)
      .u32(0)
      .u32(2)
      .u32(2)
      .u32(3)
      .u32(list)
      .u32(0)
      .u32(0);
  expected.u32(0).u32(4).u32(0).u32(0).u32(0).u32(12).u32(0).u32(128).u32(0).u32(0).u32(list);
  expected.u16(2).u32(1);  // the list and its one element
  expected.u16(UNARY_MINUS).u32(0).u8(0).u8(0).u32(0).u16(0).u16(0);
  expected.u16(IDENTIFIER | 0x8000)
      .u32(0x00010002)
      .u8(0x32)
      .u8(1)
      .u32(0x01020304)
      .u16(0x8001)
      .u16(META_NAME)
      .u32(1);
  expected.u32(2).u32(2).u32(1).u32(0).u32(2).u32(3);
  expected.text("").text("x");
  expected.u32(0).u32(1).u32(0).u16(1).u16(0);
  expected.u32(1).u32(13).u32(0).u16(1).u16(0);
  expected.u32(0);

  std::vector<unsigned char> actual = ReadBytes(path);
  ASSERT_EQ(actual.size(), expected.v.size());
  for (int i = 12; i < 16; ++i) actual[i] = 0;  // the writing time
  EXPECT_EQ(actual, expected.v);
  ast_destroy(std::move(table));
  ast_restore_selection(previous);
}

struct NodeFields {
  int type;
  std::uint32_t error;
  int type_byte, status, display, meta;
  std::uint32_t scratch;
  STR_INDEX symbol;
  std::string text;
};

std::vector<NodeFields> Fields(AST_INDEX root) {
  std::vector<NodeFields> out;
  for (AstIterator it(root); it.Current() != ast_null_node; ++it) {
    const AST_INDEX n = it.Current();
    if (is_list(n)) {
      out.push_back({LIST_OF_NODES, 0, 0, 0, 0, 0, 0, static_cast<STR_INDEX>(list_length(n)), ""});
      continue;
    }
    out.push_back({ast_get_node_type(n), ast_get_error_code(n), ast_get_type_byte(n),
                   ast_get_status(n), ast_get_display(n), ast_get_meta_type(n), ast_get_scratch(n),
                   ast_get_symbol(n), string_table_get_text(ast_get_symbol(n))});
  }
  return out;
}

bool operator==(const NodeFields& a, const NodeFields& b) {
  return a.type == b.type && a.error == b.error && a.type_byte == b.type_byte &&
         a.status == b.status && a.display == b.display && a.meta == b.meta &&
         a.scratch == b.scratch && a.symbol == b.symbol && a.text == b.text;
}

TEST_F(AstTest, ExportThenImportReproducesTheTree) {
  // A freed string leaves a gap in the indices, and a string stored but never
  // referenced is not written: both must keep every other index in place.
  const STR_INDEX gap = string_table_put_text("gone", 13);
  str_reuse_symbol(gap);
  string_table_put_text("unreferenced", 2);
  const AST_INDEX sub = gen_node(
      SUBROUTINE, gen_leaf(LABEL_DEF, "10", 14), ast_null_node, Id("s"), List({Id("a"), Id("b")}),
      List({Assign("a", Binary(BINARY_PLUS, Id("b"), Const("1.5"))), ast_alloc(CONTINUE)}));
  const AST_INDEX global = gen_node(GLOBAL, List({sub, gen_node(COMMENT, ast_null_node)}));
  int i = 0;
  for (AstIterator it(global); it.Current() != ast_null_node; ++it, ++i) {
    const AST_INDEX n = it.Current();
    if (is_list_node(n)) continue;
    ast_put_scratch(n, 1000u + i);
    ast_put_real_type(n, i % 11);
    ast_put_converted_type(n, (i + 3) % 11);
    ast_put_display(n, (i * 37) & 0xFFFF);
    if (i % 3 == 0) ast_put_error_code(n, 0x10000u * i + 1);
  }
  string_table_free_symbol(gap);
  const int base = ast_attach_side_array(table_.get(), 2, nullptr);
  ast_put_side_array(base, sub, 0, 99);
  ast_setroot(table_.get(), global);
  const std::vector<NodeFields> before = Fields(global);
  const Str_stats strings_before = table_->strtab->stats;
  const std::uint32_t allocs = table_->stats.total_allocs;

  const std::string path = TempPath("roundtrip");
  ASSERT_EQ(Export(path, global), 0);
  std::unique_ptr<Asttab> imported;
  const AST_INDEX root = Import(path, imported);
  ASSERT_NE(root, ast_null_node);
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(ast_current(), table_.get());  // the selection is restored
  EXPECT_EQ(imported->root, root);

  ast_select(imported.get());
  EXPECT_EQ(Fields(root), before);
  const Str_stats& strings_after = imported->strtab->stats;
  EXPECT_EQ(strings_after.size, strings_before.size);
  EXPECT_EQ(strings_after.in_use, strings_before.in_use);
  EXPECT_EQ(strings_after.high_water_mark, strings_before.high_water_mark);
  EXPECT_EQ(strings_after.bytes_used, strings_before.bytes_used);
  EXPECT_EQ(imported->strtab->str_free_list, gap);
  EXPECT_EQ(str_get_count(ast_get_symbol(get_name_in_entry(list_first(ast_get_son_n(root, 1))))),
            1);
  EXPECT_GE(imported->stats.total_allocs, allocs);
  // Fathers and cells are rebuilt; side arrays are not kept.
  const AST_INDEX sub2 = list_first(ast_get_son_n(root, 1));
  EXPECT_EQ(tree_out(sub2), root);
  EXPECT_EQ(ast_get_father(get_name_in_entry(sub2)), sub2);
  EXPECT_EQ(ast_get_side_array(0, sub2, 0), 0);
  // The imported tree is a working tree: it exports to the same bytes.
  const std::string again = TempPath("roundtrip2");
  ASSERT_EQ(Export(again, root), 0);
  std::vector<unsigned char> first = ReadBytes(path);
  std::vector<unsigned char> second = ReadBytes(again);
  ASSERT_EQ(first.size(), second.size());
  for (int k = 12; k < 16; ++k) first[k] = second[k] = 0;  // the writing times
  for (int k = 36; k < 40; ++k) first[k] = second[k] = 0;  // the root handles
  // The table record holds counts of this session's allocations and arrays.
  for (int k = 48; k < 92; ++k) first[k] = second[k] = 0;
  EXPECT_EQ(first, second);
  ast_select(table_.get());
}

TEST_F(AstTest, ImportOfEmptyOrDamagedFilesYieldsNothing) {
  const std::string empty = TempPath("empty");
  WriteBytes(empty, {});
  std::unique_ptr<Asttab> table;
  EXPECT_EQ(Import(empty, table), ast_null_node);
  EXPECT_EQ(table, nullptr);

  const std::string good = TempPath("good");
  ASSERT_EQ(Export(good, Assign("x", Const("1"))), 0);
  const std::vector<unsigned char> bytes = ReadBytes(good);
  for (std::size_t cut : {std::size_t{10}, std::size_t{60}, std::size_t{100}, bytes.size() - 1}) {
    const std::string truncated = TempPath("truncated");
    WriteBytes(truncated, std::vector<unsigned char>(bytes.begin(), bytes.begin() + cut));
    EXPECT_EQ(Import(truncated, table), ast_null_node) << cut;
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(ast_current(), table_.get());
  }

  std::vector<unsigned char> wrong = bytes;
  wrong[2] = 'x';
  const std::string bad = TempPath("bad_magic");
  WriteBytes(bad, wrong);
  // Not a tree: a failed read, so a damaged cache file is recomputed.
  EXPECT_EQ(Import(bad, table), ast_null_node);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(ast_current(), table_.get());
}

// A cached tree whose root is a list of the given elements over the string
// table "" (index 0) and "x" (index 1, referenced `count` times): damage in
// the node stream must fail the read, never crash it.
std::vector<unsigned char> ListOfElements(const std::vector<Bytes>& elements, unsigned count = 1) {
  Bytes b;
  b.u8(0).u8(0).u8(0x0A).u8(2);
  for (std::uint32_t word : {1u, 1u, 0u, 0u, 0u, 2u, 2u, 3u, 0u, 0u, 0u}) b.u32(word);
  for (int i = 0; i < 11; ++i) b.u32(0);
  b.u16(2).u32(static_cast<std::uint32_t>(elements.size()));
  for (const Bytes& element : elements) b.v.insert(b.v.end(), element.v.begin(), element.v.end());
  b.u32(2).u32(2).u32(1).u32(0).u32(2).u32(3);
  b.text("").text("x");
  b.u32(0).u32(1).u32(0).u16(1).u16(0);
  b.u32(1).u32(13).u32(0).u16(count).u16(0);
  b.u32(0);
  return b.v;
}

std::vector<unsigned char> OneElementList(const Bytes& element) {
  return ListOfElements({element});
}

Bytes Leaf(unsigned word, std::uint32_t symbol = 1) {
  return Bytes().u16(word).u32(0).u8(0).u8(0).u32(0).u16(0).u16(0).u32(symbol);
}

TEST_F(AstTest, ImportRefusesListsLinkedInconsistently) {
  const std::string path = TempPath("list_damage");
  std::unique_ptr<Asttab> table;
  WriteBytes(path, OneElementList(Leaf(IDENTIFIER)));
  const AST_INDEX sound = Import(path, table);
  ASSERT_NE(sound, ast_null_node);  // the frame itself is a sound tree
  ast_select(table.get());
  EXPECT_STREQ(string_table_get_text(ast_get_symbol(list_first(sound))), "x");
  ast_select(table_.get());

  const Bytes leaf = Leaf(IDENTIFIER);
  Bytes inner_list = Bytes().u16(2).u32(1);
  inner_list.v.insert(inner_list.v.end(), leaf.v.begin(), leaf.v.end());
  const struct {
    const char* damage;
    Bytes element;
  } cases[] = {
      {"a list as an element", inner_list},
      {"a null element", Bytes().u16(1)},
      // A node record of the list type holds a stream word where the first
      // cell belongs.
      {"a node record of the list type", Leaf(LIST_OF_NODES | 0x8000)},
      {"a node record of a freed node", Leaf(FREED_NODE)},
  };
  for (const auto& c : cases) {
    WriteBytes(path, OneElementList(c.element));
    EXPECT_EQ(Import(path, table), ast_null_node) << c.damage;
    EXPECT_EQ(table, nullptr) << c.damage;
    EXPECT_EQ(ast_current(), table_.get()) << c.damage;
  }
}

TEST_F(AstTest, ImportRefusesADamagedStringFreeList) {
  // The next string stored would take the free list's head: one past the
  // table, or one still in use, must fail the read.
  const std::string path = TempPath("free_list");
  std::unique_ptr<Asttab> table;
  for (std::uint32_t head : {2u, 1u, 0xFFFFFFFFu}) {
    std::vector<unsigned char> bytes = OneElementList(Leaf(IDENTIFIER));
    for (int k = 0; k < 4; ++k) bytes[bytes.size() - 4 + k] = (head >> (8 * k)) & 0xFF;
    WriteBytes(path, bytes);
    EXPECT_EQ(Import(path, table), ast_null_node) << head;
    EXPECT_EQ(table, nullptr) << head;
  }
}

TEST_F(AstTest, ImportRefusesLeavesThatDoNotMatchTheStringTable) {
  // The tail of ListOfElements: the texts "\0x\0", two entries of 16 bytes
  // (offset, type, next, count) and the free list head.
  constexpr std::size_t kTextsFromEnd = 3 + 2 * 16 + 4;
  constexpr std::size_t kEntryOneFromEnd = 16 + 4;
  const auto patch = [](std::vector<unsigned char> bytes, std::size_t from_end,
                        std::vector<unsigned char> with) {
    std::copy(with.begin(), with.end(), bytes.end() - static_cast<std::ptrdiff_t>(from_end));
    return bytes;
  };
  const Bytes x = Leaf(IDENTIFIER);
  const struct {
    const char* damage;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"a symbol one past the table", OneElementList(Leaf(IDENTIFIER, 2))},
      {"a symbol far past the table", OneElementList(Leaf(IDENTIFIER, 0xFFFFFFFF))},
      // Renaming the leaf would free a string that is free already.
      {"a symbol of a free entry", patch(OneElementList(x), kEntryOneFromEnd - 12, {0, 0})},
      // Renaming one leaf would free the string the other still shows.
      {"more leaves than the entry's count", ListOfElements({x, x}, 1)},
      {"a text starting inside another", patch(OneElementList(x), kEntryOneFromEnd, {2, 0, 0, 0})},
      {"texts without their last end", patch(OneElementList(x), kTextsFromEnd - 2, {'y'})},
  };
  const std::string path = TempPath("leaf_damage");
  std::unique_ptr<Asttab> table;
  for (const auto& c : cases) {
    WriteBytes(path, c.bytes);
    EXPECT_EQ(Import(path, table), ast_null_node) << c.damage;
    EXPECT_EQ(table, nullptr) << c.damage;
    EXPECT_EQ(ast_current(), table_.get()) << c.damage;
  }
  // Sound: two leaves sharing an entry counted twice, and a leaf of the
  // empty string at index 0 (whose count is not kept per reference).
  for (const auto& bytes : {ListOfElements({x, x}, 2), ListOfElements({x, Leaf(CONSTANT, 0)})}) {
    WriteBytes(path, bytes);
    const AST_INDEX root = Import(path, table);
    ASSERT_NE(root, ast_null_node);
    ast_select(table.get());
    EXPECT_STREQ(string_table_get_text(ast_get_symbol(list_first(root))), "x");
    ast_select(table_.get());
  }
}

TEST_F(AstTest, ExportNeedsASelectedTable) {
  const AST_INDEX x = Id("x");
  ast_restore_selection(nullptr);
  FormattedFile file;
  ASSERT_EQ(file.Open(TempPath("none").c_str(), "w"), 0);
  EXPECT_EQ(ast_export2(file, x), -1);
  ast_select(table_.get());
}

}  // namespace
}  // namespace korvex
