// EQUIVALENCE groups: locating references, merging classes, conflicts, the
// common-block rules, flattening, the inverted map and the storage queries
// built on it, and the diagnostic dump of a laid-out unit.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "language/type_codes.h"
#include "semantics/storage_queries.h"
#include "semantics/symbol_table_dump.h"
#include "unit_builder.h"

namespace korvex {
namespace {

using testing_support::UnitTest;

// Lays out small units built by hand and checks where each variable ends up in storage. A test
// declares variables and common blocks, queues groups with Equivalence and calls FinishUnit, which
// merges the groups and builds EQmap; parents, offsets and leaders are meaningful only after that
// call. Results are read from the symbol rows, from EQmap and through the storage queries. Offsets
// are in bytes from the start of the leader, which is either a variable or the row of a common
// block.
AST_INDEX Group(std::initializer_list<AST_INDEX> refs) { return UnitTest::List(refs); }

class EquivalenceTest : public UnitTest {
 protected:
  fst_index_t Leader(const char* name) {
    // Starts at -2 because -1 is a real answer, given for rows without storage such as statement
    // labels.
    fst_index_t leader = -2;
    int offset = 0;
    int size = 0;
    fst_Symbol_To_EquivLeader_Offset_Size(sd(), Row(name), leader, offset, size);
    return leader;
  }
  std::vector<fst_index_t> Rows(std::initializer_list<const char*> names) {
    std::vector<fst_index_t> rows;
    // Keeps the order of the names, since the tests compare the order of the rows as well as their
    // presence.
    for (const char* name : names) rows.push_back(Row(name));
    return rows;
  }
  std::vector<fst_index_t> Chain(const char* leader) {
    std::vector<fst_index_t> chain;
    // Starts at the successor of the leader, so the leader itself is not in the result. A negative
    // row ends the chain.
    for (fst_index_t row = sd().EQmap.EqChainNext[Row(leader)]; row >= 0;
         row = sd().EQmap.EqChainNext[row]) {
      chain.push_back(row);
    }
    return chain;
  }
  static AST_INDEX Elem(const char* name, int i) {
    return Sub(name, {Int(std::to_string(i).c_str())});
  }
};

TEST_F(EquivalenceTest, ElementOfOneArrayStartsAnother) {
  // REAL A(10), B(5); EQUIVALENCE (A(3), B(1))
  Declare(REAL, "a", List({Dim(ast_null_node, Int("10"))}));
  Declare(REAL, "b", List({Dim(ast_null_node, Int("5"))}));
  Equivalence({Group({Elem("a", 3), Elem("b", 1)})});
  FinishUnit();
  ASSERT_FALSE(Erroneous());
  EXPECT_EQ(Field("b", SYMTAB_PARENT), Row("a"));
  // A(3) lies two 4-byte elements into a, and b starts there.
  EXPECT_EQ(Field("b", SYMTAB_EQ_OFFSET), 8);
  EXPECT_EQ(Leader("b"), Row("a"));
  EXPECT_EQ(Leader("a"), Row("a"));
  // The leader is not counted, so a class of two has a varcount of 1.
  EXPECT_EQ(sd().EQmap.LeaderTable[Row("a")].varcount, 1);
  EXPECT_TRUE(sd().pending_equivalences.empty());

  fst_index_t leader = -1;
  int offset = 0;
  int size = 0;
  fst_Symbol_To_EquivLeader_Offset_Size(sd(), Row("b"), leader, offset, size);
  EXPECT_EQ(offset, 8);
  EXPECT_EQ(size, 20);
  // B(1) lies on A(3); A(1) has nothing else on it.
  EXPECT_EQ(fst_Symbol_Offset_Size_To_VarSymbols(sd(), Row("b"), 0, 4), Rows({"a", "b"}));
  EXPECT_EQ(fst_Symbol_Offset_Size_To_VarSymbols(sd(), Row("a"), 0, 4), Rows({"a"}));
  // In bytes of the class, a covers 0 to 39 and b covers 8 to 27. The range 36 to 39 is past the
  // end of b, while 24 to 27 is its last element, B(5), lying on A(7).
  EXPECT_EQ(fst_Symbol_Offset_Size_To_VarSymbols(sd(), Row("a"), 36, 4), Rows({"a"}));
  EXPECT_EQ(fst_Symbol_Offset_Size_To_VarSymbols(sd(), Row("a"), 24, 4), Rows({"a", "b"}));
}

TEST_F(EquivalenceTest, ClassesMergeAcrossStatementsAndChainFromTheHighestRow) {
  // REAL A(4), B(4), C(4), D
  // EQUIVALENCE (A(2), B(1)), (C(1), D)
  // EQUIVALENCE (B(3), C(2))
  // The later statement is taken first: C joins B, then B joins A, then D.
  Declare(REAL, "a", List({Dim(ast_null_node, Int("4"))}));
  Declare(REAL, "b", List({Dim(ast_null_node, Int("4"))}));
  Declare(REAL, "c", List({Dim(ast_null_node, Int("4"))}));
  Declare(REAL, "d");
  Equivalence({Group({Elem("a", 2), Elem("b", 1)}), Group({Elem("c", 1), Id("d")})});
  Equivalence({Group({Elem("b", 3), Elem("c", 2)})});
  FinishUnit();
  ASSERT_FALSE(Erroneous());
  for (const char* name : {"b", "c", "d"}) {
    // Parents are flattened: c first joined b, yet it now names a directly, and its offset counts
    // from a.
    EXPECT_EQ(Field(name, SYMTAB_PARENT), Row("a")) << name;
    EXPECT_EQ(Leader(name), Row("a")) << name;
  }
  // A(2) puts b at 4. B(3) is 8 bytes into b and C(2) is 4 bytes into c, so c starts 4 bytes after
  // b, at 8. D shares C(1) and therefore lies at 8 too.
  EXPECT_EQ(Field("b", SYMTAB_EQ_OFFSET), 4);
  EXPECT_EQ(Field("c", SYMTAB_EQ_OFFSET), 8);
  EXPECT_EQ(Field("d", SYMTAB_EQ_OFFSET), 8);
  // Rows are numbered in order of declaration here, so a chain from the highest row down reads d,
  // c, b.
  EXPECT_EQ(Chain("a"), Rows({"d", "c", "b"}));
  EXPECT_EQ(sd().EQmap.LeaderTable[Row("a")].varcount, 3);
  // The 4 bytes of d are bytes 8 to 11 of the class, which the other three cover as well. The
  // answer lists the leader first and the others in chain order.
  EXPECT_EQ(fst_Symbol_Offset_Size_To_VarSymbols(sd(), Row("d"), 0, 4), Rows({"a", "d", "c", "b"}));
}

TEST_F(EquivalenceTest, ElementAndSubstringOffsets) {
  // REAL M(3, 4), S; CHARACTER*10 C(3); CHARACTER*4 T, U
  // EQUIVALENCE (M(2, 3), S), (C(2)(3:4), T), (C(1)(5:), U)
  Declare(REAL, "m", List({Dim(ast_null_node, Int("3")), Dim(ast_null_node, Int("4"))}));
  Declare(REAL, "s");
  Declare(CHARACTER, "c", List({Dim(ast_null_node, Int("3"))}), Int("10"));
  Declare(CHARACTER, "t", ast_null_node, Int("4"));
  Declare(CHARACTER, "u", ast_null_node, Int("4"));
  Equivalence({Group({Sub("m", {Int("2"), Int("3")}), Id("s")}),
               Group({gen_node(SUBSTRING, Elem("c", 2), Int("3"), Int("4")), Id("t")}),
               Group({gen_node(SUBSTRING, Elem("c", 1), Int("5"), ast_null_node), Id("u")})});
  FinishUnit();
  ASSERT_FALSE(Erroneous());
  // Fortran stores arrays column by column, so M(2, 3) is one element plus two columns of three
  // further on: 7 elements, 28 bytes.
  EXPECT_EQ(Field("s", SYMTAB_EQ_OFFSET), (1 + 2 * 3) * 4);
  // C(2) starts at 10, and its third character is 2 bytes on.
  EXPECT_EQ(Field("t", SYMTAB_EQ_OFFSET), 12);
  // Only the start of a substring matters for the offset, so the open upper bound does no harm.
  EXPECT_EQ(Field("u", SYMTAB_EQ_OFFSET), 4);
}

TEST_F(EquivalenceTest, ArrayReachingBeforeItsCommonBlock) {
  // COMMON /C/ X; REAL Y(4); EQUIVALENCE (X, Y(2))
  const AST_INDEX y_dims = List({Dim(ast_null_node, Int("4"))});
  Declare(REAL, "y", y_dims);
  const fst_index_t block = Common("/c/", {"x"});
  Equivalence({Group({Id("x"), Elem("y", 2)})});
  FinishUnit();
  EXPECT_EQ(Field("y", SYMTAB_PARENT), block);
  // Y(2) lies on x at offset 0, so Y(1) would have to lie 4 bytes before the block. The offset is
  // kept as computed although it is an error.
  EXPECT_EQ(Field("y", SYMTAB_EQ_OFFSET), -4);
  // For an array the code goes on its dimension list, which is why that node was kept.
  EXPECT_EQ(SemanticErrorCodeOf(y_dims), 52);
  // Y reaches from -4 to 11. Only the part from 0 on counts, so the block has 12 bytes and not 16.
  EXPECT_EQ(fst_GetFieldByIndex(sd(), block, SYMTAB_SIZE), 12);
}

TEST_F(EquivalenceTest, ScalarReachingBeforeItsCommonBlockIsReportedToo) {
  // COMMON /C/ X; REAL A(4), S; EQUIVALENCE (X, A(2)), (S, A(1))
  Declare(REAL, "a", List({Dim(ast_null_node, Int("4"))}));
  Declare(REAL, "s");
  // A scalar has no dimension list to carry the code, so the test looks at the statement that gave
  // s its type. The row stores that node as a plain number, hence the cast.
  const auto s_declaration = static_cast<AST_INDEX>(Field("s", SYMTAB_TYPE_STMT));
  Common("/c/", {"x"});
  Equivalence({Group({Id("x"), Elem("a", 2)}), Group({Id("s"), Elem("a", 1)})});
  FinishUnit();
  // S never names the block. It shares A(1), and a starts at -4 because A(2) lies on x.
  EXPECT_EQ(Field("s", SYMTAB_EQ_OFFSET), -4);
  EXPECT_EQ(SemanticErrorCodeOf(s_declaration), 52);
}

TEST_F(EquivalenceTest, VariablesEquivalencedIntoCommonGrowTheBlockAndShareItsClass) {
  // COMMON /C/ X; REAL T(5); EQUIVALENCE (X, T(1)); COMMON // W; REAL V; EQUIVALENCE (W, V)
  Declare(REAL, "t", List({Dim(ast_null_node, Int("5"))}));
  const fst_index_t block = Common("/c/", {"x"});
  const fst_index_t blank = Common("//", {"w"});
  Equivalence({Group({Id("x"), Elem("t", 1)}), Group({Id("w"), Id("v")})});
  FinishUnit();
  ASSERT_FALSE(Erroneous());
  // The five elements of t start at x, so the block grows from 4 to 20 bytes.
  EXPECT_EQ(fst_GetFieldByIndex(sd(), block, SYMTAB_SIZE), 20);
  EXPECT_EQ(Field("t", SYMTAB_STORAGE_CLASS), SC_NAMED_COMMON);
  EXPECT_EQ(Field("v", SYMTAB_STORAGE_CLASS), SC_BLANK_COMMON);
  // In common storage the row of the block leads, for its listed member x and for the equivalenced
  // t alike.
  EXPECT_EQ(Leader("t"), block);
  EXPECT_EQ(Leader("v"), blank);
  EXPECT_EQ(Leader("x"), block);
  EXPECT_EQ(sd().EQmap.LeaderTable[block].leader, block);
  // Asking about X sees T, which is no member of the block's COMMON list.
  EXPECT_EQ(fst_Symbol_Offset_Size_To_VarSymbols(sd(), Row("x"), 0, 4), Rows({"x", "t"}));
  EXPECT_EQ(fst_Symbol_Offset_Size_To_VarSymbols(sd(), Row("t"), 8, 4), Rows({"t"}));
}

TEST_F(EquivalenceTest, CommonMembersOverlapByOffset) {
  // COMMON /C/ X, Y(2), Z
  Declare(REAL, "y", List({Dim(ast_null_node, Int("2"))}));
  Common("/c/", {"x", "y", "z"});
  FinishUnit();
  // The block holds x at bytes 0 to 3, y at 4 to 11 and z at 12 to 15.
  EXPECT_EQ(fst_Symbol_Offset_Size_To_VarSymbols(sd(), Row("y"), 0, 8), Rows({"y"}));
  // Offsets count from the start of y, and a negative one reaches back: bytes 2 to 9 of the block
  // touch x and y.
  EXPECT_EQ(fst_Symbol_Offset_Size_To_VarSymbols(sd(), Row("y"), -2, 8), Rows({"x", "y"}));
  EXPECT_EQ(fst_Symbol_Offset_Size_To_VarSymbols(sd(), Row("y"), 4, 8), Rows({"y", "z"}));
  // Bytes 16 to 19 are past the end of the block, so the answer is empty even though z was the
  // symbol asked about.
  EXPECT_TRUE(fst_Symbol_Offset_Size_To_VarSymbols(sd(), Row("z"), 4, 4).empty());
}

TEST_F(EquivalenceTest, Conflicts) {
  struct Case {
    const char* text;
    // Receives the fixture as a parameter, since the lambdas in the table capture nothing, and
    // stores in culprit the reference that should carry the code.
    std::function<void(UnitTest& unit, AST_INDEX& culprit)> build;
    int code;
  };
  const Case cases[] = {
      {"COMMON /C/ X, Y; EQUIVALENCE (X, Y)",
       [](UnitTest& unit, AST_INDEX& culprit) {
         unit.Common("/c/", {"x", "y"});
         // Members of one block already have fixed places, x at 0 and y at 4, so they cannot share
         // one.
         unit.Equivalence({Group({culprit = Id("x"), Id("y")})});
       },
       27},
      {"COMMON /C1/ X /C2/ Y; EQUIVALENCE (X, Y)",
       [](UnitTest& unit, AST_INDEX& culprit) {
         unit.Common("/c1/", {"x"});
         unit.Common("/c2/", {"y"});
         // Joining the two would tie separate blocks together; the code goes on the reference that
         // brings in the second block.
         unit.Equivalence({Group({Id("x"), culprit = Id("y")})});
       },
       24},
      {"REAL A(2), B; EQUIVALENCE (A(1), B), (A(2), B)",
       [](UnitTest& unit, AST_INDEX& culprit) {
         unit.Declare(REAL, "a", List({Dim(ast_null_node, Int("2"))}));
         // The first group puts b at offset 0 of a, and the second asks for offset 4. The code
         // lands in the second group, on its first reference.
         unit.Equivalence(
             {Group({Elem("a", 1), Id("b")}), Group({culprit = Elem("a", 2), Id("b")})});
       },
       27},
      {"REAL A(2), B; EQUIVALENCE (A(I), B)",
       [](UnitTest& unit, AST_INDEX& culprit) {
         unit.Declare(REAL, "a", List({Dim(ast_null_node, Int("2"))}));
         unit.Equivalence({Group({culprit = Sub("a", {Id("i")}), Id("b")})});
       },
       44},
      {"REAL A(2, 2); EQUIVALENCE (A(1), B)",
       [](UnitTest& unit, AST_INDEX& culprit) {
         unit.Declare(REAL, "a",
                      List({Dim(ast_null_node, Int("2")), Dim(ast_null_node, Int("2"))}));
         // One subscript is given for an array of two dimensions.
         unit.Equivalence({Group({culprit = Elem("a", 1), Id("b")})});
       },
       15},
      {"SUBROUTINE S(F); EQUIVALENCE (F, B)",
       [](UnitTest& unit, AST_INDEX& culprit) {
         unit.Formal("f");
         unit.Equivalence({Group({culprit = Id("f"), Id("b")})});
       },
       43},
      {"PARAMETER (K = 1); EQUIVALENCE (B, K)",
       [](UnitTest& unit, AST_INDEX& culprit) {
         unit.Parameter("k", Int("1"));
         unit.Equivalence({Group({Id("b"), culprit = Id("k")})});
       },
       25},
      {"EQUIVALENCE (B, 1)",
       [](UnitTest& unit, AST_INDEX& culprit) {
         unit.Equivalence({Group({Id("b"), culprit = Int("1")})});
       },
       12},
  };
  for (const Case& c : cases) {
    // Each row needs an empty unit. Without the reset, names and blocks of earlier rows would
    // still be there and could cause other errors.
    TearDown();
    SetUp();
    AST_INDEX culprit = ast_null_node;
    c.build(*this, culprit);
    FinishUnit();
    EXPECT_EQ(SemanticErrorCodeOf(culprit), c.code) << c.text;
    // The queue is emptied even when a group fails.
    EXPECT_TRUE(sd().pending_equivalences.empty()) << c.text;
  }
}

TEST_F(EquivalenceTest, NonConstantSubscriptAlsoReportsTheVariable) {
  Declare(REAL, "a", List({Dim(ast_null_node, Int("2"))}));
  const AST_INDEX i = Id("i");
  const AST_INDEX ref = Sub("a", {i});
  Equivalence({Group({ref, Id("b")})});
  FinishUnit();
  // Two nodes carry codes: 44 on the whole reference, and 30 from the evaluator on the name inside
  // it.
  EXPECT_EQ(SemanticErrorCodeOf(ref), 44);
  EXPECT_EQ(SemanticErrorCodeOf(i), 30);
}

TEST_F(EquivalenceTest, AnErroneousTreeOnlyEmptiesThePendingList) {
  Declare(REAL, "a", List({Dim(Int("5"), Int("1"))}));  // error 42
  Equivalence({Group({Id("a"), Id("b")})});
  FinishUnit();
  EXPECT_TRUE(Erroneous());
  EXPECT_TRUE(sd().pending_equivalences.empty());
  // With an error already in the tree nothing is merged and no map is built: b keeps the parent
  // -1, and EQmap has no rows to ask about.
  EXPECT_EQ(Field("b", SYMTAB_PARENT), -1);
  EXPECT_EQ(sd().EQmap.tablesize, 0);
}

TEST_F(EquivalenceTest, StorageClassesAfterMerging) {
  // X is SAVEd (static, not local); EQUIVALENCE (Y, X) makes the class static.
  // Both are typed, so that they have a size to share.
  const fst_index_t x = fst_Index(sd(), "x");
  fst_PutFieldByIndex(sd(), x, SYMTAB_TYPE, TYPE_REAL);
  fst_PutFieldByIndex(sd(), x, SYMTAB_CHAR_LENGTH, 4);
  const fst_index_t y = fst_Index(sd(), "y");
  fst_PutFieldByIndex(sd(), y, SYMTAB_TYPE, TYPE_REAL);
  fst_PutFieldByIndex(sd(), y, SYMTAB_CHAR_LENGTH, 4);
  fst_PutFieldByIndex(sd(), x, SYMTAB_STORAGE_CLASS, SC_STATIC);
  Equivalence({Group({Id("y"), Id("x")})});
  FinishUnit();
  ASSERT_FALSE(Erroneous());
  // Y is named first and becomes the leader. The static class was set on the joined variable x, so
  // it has to travel up to y.
  EXPECT_EQ(Field("x", SYMTAB_PARENT), Row("y"));
  EXPECT_EQ(Field("y", SYMTAB_STORAGE_CLASS), SC_STATIC);
  EXPECT_EQ(Field("x", SYMTAB_STORAGE_CLASS), SC_STATIC);
}

TEST_F(EquivalenceTest, InvertedMapLeadersOfEveryKindOfRow) {
  // FUNCTION F(A) with a common block, a label and an external.
  const fst_index_t f = fst_Index(sd(), "f");
  fst_PutFieldByIndex(sd(), f, SYMTAB_OBJECT_CLASS, OC_IS_EXECUTABLE | OC_IS_DATA);
  // As a function, f is a procedure and also the variable that holds its result, so it has storage
  // and leads itself.
  fst_PutFieldByIndex(sd(), f, SYMTAB_STORAGE_CLASS, SC_FUNCTION | SC_CURRENT_PROC | SC_LOCAL);
  fst_PutFieldByIndex(sd(), f, SYMTAB_CHAR_LENGTH, 4);
  Formal("a");
  const fst_index_t block = Common("/c/", {"x"});
  const fst_index_t label = fst_Index(sd(), "10");
  fst_PutFieldByIndex(sd(), label, SYMTAB_OBJECT_CLASS, OC_IS_EXECUTABLE);
  fst_PutFieldByIndex(sd(), label, SYMTAB_STORAGE_CLASS, SC_STMT_LABEL);
  FinishUnit();
  ASSERT_FALSE(Erroneous());
  // The map has an entry for each row of the table, labels and blocks included, so a row number
  // can index it directly.
  EXPECT_EQ(sd().EQmap.tablesize, sd().Table.RowCount());
  EXPECT_EQ(Leader("f"), f);
  EXPECT_EQ(Leader("a"), Row("a"));
  EXPECT_EQ(Leader("x"), block);
  EXPECT_EQ(Leader("/c/"), block);
  EXPECT_EQ(Leader("10"), -1);
  // A formal stands alone whatever range is asked for.
  EXPECT_EQ(fst_Symbol_Offset_Size_To_VarSymbols(sd(), Row("a"), 100, 4), Rows({"a"}));
}

TEST_F(EquivalenceTest, LeaderOffsetSizeAndKindAsSeenFromAnEntry) {
  // SUBROUTINE S(A, P) ... ENTRY E(A); COMMON /C/ X; REAL L; EXTERNAL P
  const fst_index_t s = fst_Index(sd(), "s");
  fst_PutFieldByIndex(sd(), s, SYMTAB_OBJECT_CLASS, OC_IS_EXECUTABLE);
  fst_PutFieldByIndex(sd(), s, SYMTAB_STORAGE_CLASS, SC_SUBROUTINE | SC_CURRENT_PROC);
  // The lists of formals differ: s takes a and p, while e takes only a. The checks below depend on
  // this difference.
  FormalParams& s_formals = fst_NewFormals(sd(), s);
  s_formals.Add("a", 1);
  s_formals.Add("p", 2);
  const fst_index_t e = fst_Index(sd(), "e");
  fst_PutFieldByIndex(sd(), e, SYMTAB_OBJECT_CLASS, OC_IS_EXECUTABLE);
  fst_PutFieldByIndex(sd(), e, SYMTAB_STORAGE_CLASS, SC_ENTRY | SC_SUBROUTINE);
  fst_NewFormals(sd(), e).Add("a", 1);
  Formal("a");
  const fst_index_t p = Formal("p");
  // P is a formal and a procedure at once, which is why its flags combine two bits when it is seen
  // from s.
  fst_PutFieldByIndex(sd(), p, SYMTAB_OBJECT_CLASS, OC_IS_FORMAL_PAR | OC_IS_EXECUTABLE);
  fst_PutFieldByIndex(sd(), p, SYMTAB_STORAGE_CLASS, SC_EXTERNAL);
  Declare(REAL, "l", List({Dim(ast_null_node, Int("3"))}));
  Common("/c/", {"y", "x"});
  FinishUnit();
  ASSERT_FALSE(Erroneous());

  std::string leader;
  int offset = -1;
  int size = -1;
  int flags = -1;
  EXPECT_TRUE(entry_name_symdesc_name_To_leader_offset_size_vtype("e", sd(), "a", leader, offset,
                                                                  size, flags));
  EXPECT_EQ(leader, "a");
  EXPECT_EQ(flags, kVarIsEntryFormal);
  // P belongs to the unit but is no argument of e, so for a call through e the query answers
  // false.
  EXPECT_FALSE(entry_name_symdesc_name_To_leader_offset_size_vtype("e", sd(), "p", leader, offset,
                                                                   size, flags));
  EXPECT_TRUE(entry_name_symdesc_name_To_leader_offset_size_vtype("s", sd(), "p", leader, offset,
                                                                  size, flags));
  EXPECT_EQ(leader, "p");
  EXPECT_EQ(flags, kVarIsEntryFormal | kVarExternal);
  EXPECT_TRUE(entry_name_symdesc_name_To_leader_offset_size_vtype("e", sd(), "x", leader, offset,
                                                                  size, flags));
  EXPECT_EQ(leader, "/c/");
  // Y comes first in the block and takes 4 bytes, so x lies at 4.
  EXPECT_EQ(offset, 4);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(flags, kVarInCommon);
  EXPECT_TRUE(entry_name_symdesc_name_To_leader_offset_size_vtype("s", sd(), "l", leader, offset,
                                                                  size, flags));
  EXPECT_EQ(leader, "l");
  EXPECT_EQ(size, 12);
  EXPECT_EQ(flags, kVarLocal);
}

TEST_F(EquivalenceTest, DumpOfALaidOutUnit) {
  // REAL B(2); COMMON /C/ X; EQUIVALENCE (X, B(1)); and a local Q.
  Declare(REAL, "b", List({Dim(ast_null_node, Int("2"))}));
  Common("/c/", {"x"});
  // Q gets a row but no partner, so it must not appear in the pair list at the end of the dump.
  fst_Index(sd(), "q");
  Equivalence({Group({Id("x"), Elem("b", 1)})});
  FinishUnit();
  ASSERT_FALSE(Erroneous());
  const std::string text = fst_DumpTableText(sd());

  // Searching backwards from position 0 can match only at the very start, so this is a test of the
  // prefix.
  EXPECT_EQ(text.rfind("SYMBOL TABLE for unit\nDump of Symbol Table (", 0), 0u) << text;
  EXPECT_NE(text.find(")\nIndex      Name          Field                           Dec Value   "
                      "Hex Value \n0x0        b           \n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n                         storage_class: int              12          "
                      "0xc       \n"),
            std::string::npos)
      << text;
  // The hexadecimal column shows -1 as a 32-bit two's complement number.
  EXPECT_NE(text.find("\n                         parent: fst_index_t             -1          "
                      "0xffffffff\n"),
            std::string::npos)
      << text;
  const std::size_t common = text.find("\nCOMMON BLOCKS:\n");
  ASSERT_NE(common, std::string::npos);
  // The rest of the text is compared exactly, so these two sections must come last. B makes the
  // block 8 bytes long, and each line of the pair list names the partner with its own size: 4 for
  // x, 8 for b.
  EXPECT_EQ(text.substr(common),
            "\nCOMMON BLOCKS:\n"
            "`/c/' size 8\n"
            "    x            offset 0 length 4\n"
            "\nEQUIVALENCE (symbol,offset,size) pair list \n"
            "b: (x,0,4)\n"
            "x: (b,0,8)\n");

  // The module dump adds the entry names.
  const std::string module = fst_DumpText(*td_);
  const std::size_t names = module.find("\nMODULE HASH TABLE DUMP\n");
  ASSERT_NE(names, std::string::npos);
  // The descriptor column holds a hexadecimal value that the test does not fix, hence a pattern in
  // place of a plain comparison. It has to match all the remaining text, so nothing may follow the
  // single entry.
  const std::regex entry(
      "\nMODULE HASH TABLE DUMP\n\tEntry Name          \tSymDescriptor\n"
      "\tunit                \t0x[0-9a-f]+ *\n");
  EXPECT_TRUE(std::regex_match(module.substr(names), entry)) << module.substr(names);
}

}  // namespace
}  // namespace korvex
