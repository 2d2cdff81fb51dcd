// Symbol tables: the column table, descriptors and entry names, implicit
// typing, row insertion by the checker, common-block membership and the
// storage queries of a unit without equivalences.
#include <gtest/gtest.h>

#include <string>

#include "language/type_codes.h"
#include "semantics/storage_queries.h"
#include "semantics/symbol_columns.h"
#include "unit_builder.h"

namespace korvex {
namespace {

using testing_support::UnitTest;

TEST(SymbolColumnsTest, RowsKeepInsertionOrderAndColumnsStartAtTheirInitialValue) {
  SymbolColumns table;
  // Find answers -1 for an unknown name and adds no row, while Insert of a known name returns the
  // row it already has.
  EXPECT_EQ(table.Find("x"), -1);
  EXPECT_EQ(table.RowCount(), 0);
  EXPECT_EQ(table.Insert("x"), 0);
  EXPECT_EQ(table.Insert("y"), 1);
  EXPECT_EQ(table.Insert("x"), 0);
  EXPECT_EQ(table.RowCount(), 2);
  EXPECT_EQ(table.NameOf(1), "y");
  EXPECT_EQ(table.NameOf(7), "");

  // Reading an unknown column creates it with 0 in every row.
  EXPECT_FALSE(table.HasColumn("weight"));
  EXPECT_EQ(table.Get(1, "weight"), 0);
  EXPECT_TRUE(table.HasColumn("weight"));

  // The initial value reaches rows that exist already as well as later ones: row 1 reads -1
  // without a write, and so does row 2, inserted afterwards. The 5 put into row 0 has to survive
  // that insertion.
  table.InitColumn("parent", -1, {});
  table.Put(0, "parent", 5);
  EXPECT_EQ(table.Insert("z"), 2);
  EXPECT_EQ(table.Get(0, "parent"), 5);
  EXPECT_EQ(table.Get(1, "parent"), -1);
  EXPECT_EQ(table.Get(2, "parent"), -1);

  // Rows outside the table read 0 and ignore writes.
  table.Put(9, "parent", 3);
  EXPECT_EQ(table.Get(9, "parent"), 0);
  // Columns are listed in the order they came into being, and "weight" was created by nothing more
  // than a read.
  EXPECT_EQ(table.ColumnNames(), (std::vector<std::string>{"weight", "parent"}));
}

TEST(SymbolColumnsTest, ReleaseProcedureSeesOwnedValuesOnKillAndDestruction) {
  // The vector is declared outside the inner block because the table's destructor still writes to
  // it.
  std::vector<int> released;
  {
    SymbolColumns table;
    table.Insert("a");
    table.Insert("b");
    table.Insert("c");
    table.InitColumn("owned", 0, [&](SymbolColumns::Word value) { released.push_back(value); });
    // This procedure negates its value, so the result shows which of the two columns released it.
    table.InitColumn("kept", 0, [&](SymbolColumns::Word value) { released.push_back(-value); });
    table.Put(0, "owned", 11);
    table.Put(2, "owned", 13);
    table.Put(1, "kept", 7);
    // Row 1 of "owned" was not written and still holds the initial 0. The procedure is not called
    // for it, which is why 11 and 13 are the whole result.
    table.KillColumn("owned");
    EXPECT_EQ(released, (std::vector<int>{11, 13}));
    EXPECT_FALSE(table.HasColumn("owned"));
    // The remaining column is still found after the removal.
    EXPECT_EQ(table.Get(1, "kept"), 7);
  }
  // Destruction releases the column that is left, giving -7. The values of the killed column must
  // not be released a second time.
  EXPECT_EQ(released, (std::vector<int>{11, 13, -7}));
}

TEST(SymbolColumnsTest, TheColumnAfterTheLastOneStopsTheRun) {
  SymbolColumns table;
  table.Insert("x");
  // Reading an unknown column creates it, so this loop fills the table to its limit and the next
  // new name ends the program with code 255.
  for (int i = 0; i < SymbolColumns::kMaxColumns; ++i) table.Get(0, "c" + std::to_string(i));
  EXPECT_EXIT(table.Get(0, "one too many"), ::testing::ExitedWithCode(255),
              "SymTable design problem: field hash table overflow");
}

class SymbolTableTest : public UnitTest {};

TEST_F(SymbolTableTest, DefaultImplicitRules) {
  struct Case {
    const char* name;
    int type;
    int length;
  };
  const Case cases[] = {{"x", TYPE_REAL, 4},    {"a", TYPE_REAL, 4},    {"h", TYPE_REAL, 4},
                        {"i", TYPE_INTEGER, 4}, {"n", TYPE_INTEGER, 4}, {"o", TYPE_REAL, 4},
                        {"z", TYPE_REAL, 4},    {"$tmp", TYPE_REAL, 4}, {"Kount", TYPE_INTEGER, 4},
                        {"Xval", TYPE_REAL, 4}, {"_x", TYPE_UNKNOWN, 0}};
  for (const Case& c : cases) {
    // Code 0 with three null nodes says nothing about the type, so it has to come from the
    // implicit rule of the first letter.
    const fst_index_t row =
        tcSymInsert(sd(), c.name, 0, ast_null_node, ast_null_node, ast_null_node);
    EXPECT_EQ(fst_GetFieldByIndex(sd(), row, SYMTAB_TYPE), c.type) << c.name;
    EXPECT_EQ(fst_GetFieldByIndex(sd(), row, SYMTAB_CHAR_LENGTH), c.length) << c.name;
    EXPECT_EQ(fst_GetFieldByIndex(sd(), row, SYMTAB_TYPE_STMT), kTypedImplicitly) << c.name;
  }
}

TEST_F(SymbolTableTest, ImplicitOverrideChangesTheRuleOfItsLetterOnly) {
  // The rules are keyed by the lower-case first letter. The change is made before the rows are
  // inserted, because a row takes its type from the rule at insertion.
  sd().implicits['x'] = typedecl{true, TYPE_DOUBLE_PRECISION, 8};
  const fst_index_t x = tcSymInsert(sd(), "xx", 0, ast_null_node, ast_null_node, ast_null_node);
  const fst_index_t y = tcSymInsert(sd(), "yy", 0, ast_null_node, ast_null_node, ast_null_node);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), x, SYMTAB_TYPE), TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), x, SYMTAB_CHAR_LENGTH), 8);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), y, SYMTAB_TYPE), TYPE_REAL);
  fst_SetDefaultImplicits(sd());
  EXPECT_EQ(fst_ImplicitRule(sd(), "xx").type, TYPE_REAL);
  // The reset clears the mark as well as the type, so the letter no longer looks as if an IMPLICIT
  // statement had set it.
  EXPECT_FALSE(fst_ImplicitRule(sd(), "xx").seen);
}

TEST_F(SymbolTableTest, QueryIndexInsertsNothingAndIndexInsertsWithClassZero) {
  EXPECT_EQ(fst_QueryIndex(sd(), "ghost"), -1);
  EXPECT_EQ(fst_MaxIndex(sd()), 0);
  EXPECT_EQ(sd().Table.RowCount(), 0);
  // The first row has index 0, which is why "no such row" and "no parent" have to be -1.
  const fst_index_t row = fst_Index(sd(), "ghost");
  EXPECT_EQ(row, 0);
  EXPECT_EQ(fst_Index(sd(), "ghost"), 0);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), row, SYMTAB_OBJECT_CLASS), 0);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), row, SYMTAB_STORAGE_CLASS), SC_LOCAL);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), row, SYMTAB_CHAR_LENGTH), -1);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), row, SYMTAB_PARENT), -1);
  // The row is typed at once by the implicit rule for G, although no declaration has been seen.
  EXPECT_EQ(fst_GetFieldByIndex(sd(), row, SYMTAB_TYPE), TYPE_REAL);
}

TEST_F(SymbolTableTest, FieldsByNameInsertTheName) {
  fst_PutField(sd(), "k", SYMTAB_PARAM_VALUE, 42);
  EXPECT_EQ(fst_QueryIndex(sd(), "k"), 0);
  EXPECT_EQ(fst_GetField(sd(), "k", SYMTAB_PARAM_VALUE), 42);
  // Even a read by name inserts the name: "other" gets row 1 and reads 0. Code that must leave the
  // table alone has to use fst_QueryIndex.
  EXPECT_EQ(fst_GetField(sd(), "other", SYMTAB_PARAM_VALUE), 0);
  EXPECT_EQ(fst_QueryIndex(sd(), "other"), 1);
  fst_InitField(sd(), "mark", 9, {});
  EXPECT_EQ(fst_GetField(sd(), "k", "mark"), 9);
  fst_KillField(sd(), "mark");
  EXPECT_FALSE(sd().Table.HasColumn("mark"));

  std::vector<std::string> seen;
  fst_ForAll(sd(),
             [&](SymDescriptor& unit, fst_index_t row) { seen.push_back(fst_GetName(unit, row)); });
  EXPECT_EQ(seen, (std::vector<std::string>{"k", "other"}));
  int total = 0;
  fst_ForAllV(
      sd(), [](SymDescriptor&, fst_index_t row, int& sum, int step) { sum += row + step; }, total,
      10);
  // The visitor adds row plus 10 for rows 0 and 1, so 10 + 11 = 21. The total gets back to the
  // test because it is passed on by reference.
  EXPECT_EQ(total, 21);
  EXPECT_EQ(fst_ProcName(sd()), "unit");
}

TEST_F(SymbolTableTest, RowInsertionByDeclarationsAndReferences) {
  // A function header without a type: implicit, typeStmt -1.
  const AST_INDEX untyped =
      gen_node(FUNCTION, ast_null_node, ast_null_node, ast_null_node, Id("kf"), List({}), List({}));
  // The header is passed as the declaring node but its type son is null, so the first letter K
  // decides and the type counts as implicit.
  const fst_index_t kf = tcSymInsert(sd(), "kf", 0, untyped, ast_null_node, ast_null_node);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), kf, SYMTAB_TYPE), TYPE_INTEGER);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), kf, SYMTAB_TYPE_STMT), kTypedImplicitly);

  // A typed header: its type, typeStmt the header.
  const AST_INDEX typed = gen_node(FUNCTION, ast_null_node, ast_null_node,
                                   TypeLen(DOUBLE_PRECISION), Id("f"), List({}), List({}));
  const fst_index_t f = tcSymInsert(sd(), "f", 0, typed, ast_null_node, ast_null_node);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), f, SYMTAB_TYPE), TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), f, SYMTAB_CHAR_LENGTH), 8);
  EXPECT_EQ(static_cast<AST_INDEX>(fst_GetFieldByIndex(sd(), f, SYMTAB_TYPE_STMT)), typed);

  // A type statement, also over an existing row, with the declarator's length winning.
  const fst_index_t c = tcSymInsert(sd(), "c", 0, ast_null_node, ast_null_node, ast_null_node);
  // This stands for CHARACTER*4 C*12. The row keeps its index while its implicit real type is
  // replaced, and the 12 of the declarator wins over the 4 of the statement.
  const fst_index_t declared = Declare(CHARACTER, "c", ast_null_node, Int("4"), Int("12"));
  EXPECT_EQ(declared, c);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), c, SYMTAB_TYPE), TYPE_CHARACTER);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), c, SYMTAB_CHAR_LENGTH), 12);
  EXPECT_GT(fst_GetFieldByIndex(sd(), c, SYMTAB_TYPE_STMT), 0);

  // A new row with an explicit code and no declaring node (a CALL, a label).
  const fst_index_t s =
      tcSymInsert(sd(), "s", TYPE_NONE, ast_null_node, ast_null_node, ast_null_node);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), s, SYMTAB_TYPE), TYPE_NONE);
  // A type given by code alone, without a declaring node, is marked as coming from a reference.
  // That keeps it apart from an implicit type and from a declared one, which holds its statement's
  // node.
  EXPECT_EQ(fst_GetFieldByIndex(sd(), s, SYMTAB_TYPE_STMT), kTypedByReference);
  const fst_index_t label =
      tcSymInsert(sd(), "100", TYPE_LABEL, ast_null_node, ast_null_node, ast_null_node);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), label, SYMTAB_CHAR_LENGTH), 4);

  // Existing rows: 11 retypes, 0 keeps, a conflicting code is reported and kept.
  tcSymInsert(sd(), "kf", TYPE_NONE, ast_null_node, ast_null_node, ast_null_node);
  // The implicit integer gives way to TYPE_NONE, as happens when a name already in the table turns
  // out to be called as a subroutine.
  EXPECT_EQ(fst_GetFieldByIndex(sd(), kf, SYMTAB_TYPE), TYPE_NONE);
  tcSymInsert(sd(), "f", 0, ast_null_node, ast_null_node, ast_null_node);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), f, SYMTAB_TYPE), TYPE_DOUBLE_PRECISION);
  ::testing::internal::CaptureStderr();
  // The declared type stays, and the conflict is written to the error stream without stopping the
  // run.
  tcSymInsert(sd(), "f", TYPE_LOGICAL, ast_null_node, ast_null_node, ast_null_node);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tcSymInsert(f) old:DOUBLE_PRECISION,new:LOGICAL?\n");
  EXPECT_EQ(fst_GetFieldByIndex(sd(), f, SYMTAB_TYPE), TYPE_DOUBLE_PRECISION);
}

TEST_F(SymbolTableTest, NamedCommonChainsItsMembers) {
  const fst_index_t block = Common("/a/", {"x", "y"});
  EXPECT_EQ(fst_GetName(sd(), block), "/a/");
  EXPECT_EQ(fst_GetFieldByIndex(sd(), block, SYMTAB_STORAGE_CLASS), SC_NAMED_COMMON);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), block, SYMTAB_OBJECT_CLASS), OC_IS_COMMON_NAME);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), block, SYMTAB_COMMON_COUNT), 2);
  // The members form a linked chain of rows: the block points to X, X to Y, and Y ends it with -1.
  // The block also records its last member, so a further COMMON statement can append without
  // walking the chain.
  EXPECT_EQ(fst_GetFieldByIndex(sd(), block, SYMTAB_NEXT_COMMON), Row("x"));
  EXPECT_EQ(Field("x", SYMTAB_NEXT_COMMON), Row("y"));
  EXPECT_EQ(Field("y", SYMTAB_NEXT_COMMON), -1);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), block, SYMTAB_LAST_NAME), Row("y"));
  EXPECT_EQ(Field("x", SYMTAB_PARENT), block);
  EXPECT_EQ(Field("y", SYMTAB_PARENT), block);
  EXPECT_EQ(Field("x", SYMTAB_OBJECT_CLASS), OC_IS_DATA);
  EXPECT_EQ(fst_CommonMembers(sd(), block), (std::vector<fst_index_t>{Row("x"), Row("y")}));

  // A second COMMON statement for the same block appends to the chain.
  Common("/a/", {"z"});
  EXPECT_EQ(fst_CommonMembers(sd(), block),
            (std::vector<fst_index_t>{Row("x"), Row("y"), Row("z")}));

  const fst_index_t blank = Common("//", {"w"});
  EXPECT_EQ(fst_GetFieldByIndex(sd(), blank, SYMTAB_STORAGE_CLASS), SC_BLANK_COMMON);
}

TEST(TableDescriptorTest, EntryNamesReachTheirUnitAndTheModuleIsCheckedOnFirstQuery) {
  int checks = 0;
  // The function given to fst_Open plays the part of the type checker: it fills the module with
  // units and entry names and raises the entry count itself.
  auto td = fst_Open(nullptr, [&](TableDescriptor& module) {
    ++checks;
    SymDescriptor* main = SymDescriptorAlloc(module, "f");
    ++module.NumberOfModuleEntries;
    EXPECT_TRUE(fst_AddEntryName(module, "g", *main));
    ++module.NumberOfModuleEntries;
    SymDescriptor* other = SymDescriptorAlloc(module, "s");
    ++module.NumberOfModuleEntries;
    // A unit whose name is taken is checked but not reachable by name.
    SymDescriptor* twin = SymDescriptorAlloc(module, "s");
    EXPECT_NE(twin, other);
    // The name "g" already belongs to the first unit, so it is refused for another one, and the
    // caller does not count it.
    EXPECT_FALSE(fst_AddEntryName(module, "g", *other));
  });
  // Opening the module does not run the check. The first lookup does, and the further lookups
  // below reuse its result.
  EXPECT_EQ(checks, 0);
  SymDescriptor* f = fst_GetTable(*td, "f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(fst_GetTable(*td, "g"), f);
  // The unit is reachable by its own name and by "g", and one reference is counted for each.
  EXPECT_EQ(f->reference_cnt, 2);
  EXPECT_EQ(fst_GetTable(*td, "nothing"), nullptr);
  // The three entries are "f", "g" and the first "s". The twin has a descriptor but adds no name.
  EXPECT_EQ(fst_NumberOfModuleEntries(*td), 3);
  EXPECT_EQ(fst_NumEntryPoints(*td), 3);
  EXPECT_EQ(fst_ProcName(*fst_GetTable(*td, "s")), "s");

  // The check runs again from the start. The count of entry points is still 3 afterwards, so the
  // names of the first run must have been dropped before it; otherwise "f", "g" and "s" would be
  // found taken.
  fst_Recompute(*td);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(fst_NumEntryPoints(*td), 3);
  // Ownership of the module passes to fst_Close, so neither td nor a unit pointer obtained from it
  // may be used after this.
  fst_Close(std::move(td));
}

TEST_F(SymbolTableTest, StorageQueriesOfUnknownRows) {
  // The outputs start at 7, so a leader of -1 shows that the query really wrote it. Offset and
  // size are not checked, because they mean nothing without a leader.
  fst_index_t leader = 7;
  int offset = 7;
  int size = 7;
  fst_Symbol_To_EquivLeader_Offset_Size(sd(), -1, leader, offset, size);
  EXPECT_EQ(leader, -1);
  // A row that exists but was added after the map was built has no leader.
  fst_Index(sd(), "late");
  fst_Symbol_To_EquivLeader_Offset_Size(sd(), 0, leader, offset, size);
  EXPECT_EQ(leader, -1);
}

TEST_F(SymbolTableTest, ElementSizes) {
  // The position in this array is the type code. A size of 0 marks a code without storage of its
  // own, and a code below the range gives 0 as well instead of reading outside the table.
  const int expected[] = {0, 4, 4, 8, 8, 16, 4, 4, 1, 0, 0, 0, 0, 0, 0};
  for (int code = 0; code < 15; ++code) {
    EXPECT_EQ(base_type_to_size_in_bytes(code), expected[code]) << code;
  }
  EXPECT_EQ(base_type_to_size_in_bytes(-1), 0);
}

}  // namespace
}  // namespace korvex
