// Generated names from patterns, their numbering against the procedure's
// symbols, the records of generated names, and the declarations VarTool
// writes for them, checked on small parsed procedures.
#include "treetools/var_tool.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "language/type_codes.h"
#include "syntax/ast_tree.h"
#include "tree_tool_test_support.h"
#include "treetools/tree_builders.h"
#include "treetools/tree_tool.h"

namespace korvex::testing_support {
namespace {

// Runs VarTool on top of a TreeTool: a test opens both on a procedure, allocates numbers, makes
// identifiers from patterns and closes the tools to read the declarations written. Allocation
// picks a number whose name is not yet a symbol, making an identifier records its name, and
// destroying the VarTool declares the recorded names that are still undeclared. The symbol table
// is the fixture's own and is not filled by parsing, so a test must enter the names it wants taken
// through Symbols.
class VarToolTest : public TreeToolTest {
 protected:
  AST_INDEX EmptySubroutine() { return Parse({"      subroutine s", "      end"}); }

  // A VarTool with prefix g and separator _ on `unit`.
  void Open(AST_INDEX unit, std::string_view prefix = "g", std::string_view sep = "_") {
    unit_ = unit;
    tt_ = std::make_unique<TreeTool>(unit);
    vt_ = std::make_unique<VarTool>(sd(), *tt_, prefix, sep);
  }

  // Destroys the tools (declaring what is left) and returns the procedure.
  std::string Close() {
    Destroy();
    return Text(unit_);
  }
  // The VarTool goes first because its last declarations are written through the TreeTool, whose
  // destructor then clears the anchors and empty type statements.
  void Destroy() {
    vt_.reset();
    tt_.reset();
  }

  // Covers tests that never call Close; after Close both resets do nothing. The base TearDown must
  // come last because it destroys the tree table that the tools still use.
  void TearDown() override {
    vt_.reset();
    tt_.reset();
    TreeToolTest::TearDown();
  }

  VarTool& vt() { return *vt_; }

  // Allocates and makes the gradient name of `name` ("@p@v").
  std::string Gradient(const char* name, int type = TYPE_REAL) {
    const int number = vt().AllocateAugmentedIdent(type, "@p@v", name);
    const AST_INDEX id = vt().AugmentedIdent(type, ast_null_node, number, 7, "@p@v", name);
    const std::string text = TextOf(id);
    tree_free(id);
    return text;
  }

  // Allocates and makes a numbered temporary of `pattern`.
  std::string Temp(int type, const char* pattern, int tag = 2) {
    const int number = vt().AllocateTemp(type, pattern);
    const AST_INDEX id = vt().TempIdent(type, ast_null_node, number, tag, pattern);
    const std::string text = TextOf(id);
    tree_free(id);
    return text;
  }

 private:
  AST_INDEX unit_ = ast_null_node;
  std::unique_ptr<TreeTool> tt_;
  std::unique_ptr<VarTool> vt_;
};

struct NameCase {
  const char* pattern;
  int type;
  int number;
  const char* name;  // null: no name given
  const char* expected;
};

// In these patterns @p gives the prefix followed by the separator repeated number times, @v the
// given name, @t the type letter, @d the number, and $ a single separator. So @p@v with number 2
// and x gives g__x, while @t@d$w with number 12 gives z12_w. Slashes around a given name are
// dropped before it is put in, so /b/ becomes /g_b/.
constexpr NameCase kNameCases[] = {
    {"@p@v", TYPE_REAL, 1, "x", "g_x"},
    {"@p@v", TYPE_REAL, 2, "x", "g__x"},
    {"ld@p@v", TYPE_INTEGER, 1, "x", "ldg_x"},
    {"@pi$", TYPE_INTEGER, 1, nullptr, "g_i_"},
    {"@ppmax$", TYPE_INTEGER, 1, nullptr, "g_pmax_"},
    {"@t@d$v", TYPE_DOUBLE_PRECISION, 2, nullptr, "d2_v"},
    {"@t@d$w", TYPE_DOUBLE_COMPLEX, 12, nullptr, "z12_w"},
    {"@p@tres$", TYPE_COMPLEX, 1, nullptr, "g_cres_"},
    {"@p@tres$", TYPE_INTEGER, 1, nullptr, "g_ires_"},
    {"ld@prres$", TYPE_INTEGER, 1, nullptr, "ldg_rres_"},
    {"/@p@v/", TYPE_NONE, 1, "/b/", "/g_b/"},
    {"/@p@v/", TYPE_NONE, 1, "//", "/g_/"},
    {"dummy$@v$", TYPE_INTEGER, 1, "f", "dummy_f_"},
    {"@t@d", TYPE_LOGICAL, 3, nullptr, "l3"},
    {"g$@v$", TYPE_REAL, 1, "x", "g_x_"},
};

TEST_F(VarToolTest, TempNameExpandsEveryPatternElement) {
  Open(EmptySubroutine());
  for (const NameCase& c : kNameCases) {
    // A missing name is passed as nullopt and not as a string, since a pattern with @v requires a
    // name.
    const VarTool::OptionalName name =
        c.name != nullptr ? VarTool::OptionalName(c.name) : std::nullopt;
    EXPECT_EQ(vt().TempName(c.type, c.number, c.pattern, name), c.expected) << c.pattern;
  }
}

TEST_F(VarToolTest, EmptyPrefixAndSeparatorExpandToNothing) {
  Open(EmptySubroutine(), "", "");
  EXPECT_EQ(vt().TempName(TYPE_REAL, 1, "@t@d"), "r1");
  EXPECT_EQ(vt().TempName(TYPE_DOUBLE_PRECISION, 2, "@t@d$v"), "d2v");
  EXPECT_EQ(vt().TempName(TYPE_REAL, 3, "@p@v", "x"), "x");
}

TEST_F(VarToolTest, OnlyTheFirstCharacterOfPrefixAndSeparatorCounts) {
  Open(EmptySubroutine(), "grad", "_x");
  // Only g and _ are taken from the two strings; number 2 doubles the separator.
  EXPECT_EQ(vt().TempName(TYPE_REAL, 2, "@p@v", "y"), "g__y");
}

TEST_F(VarToolTest, GradientNameSkipsNamesThatAreSymbols) {
  Open(EmptySubroutine());
  Symbols({"x", "y", "g_x"});
  // Number 1 would give g_x, which is a symbol, so number 2 is allocated and the name becomes
  // g__x.
  EXPECT_EQ(Gradient("x"), "g__x");
  EXPECT_EQ(Gradient("y"), "g_y");
  // The same name asked again gives the same number: generated names are
  // not symbols.
  EXPECT_EQ(Gradient("y"), "g_y");
  EXPECT_TRUE(vt().IsAugmentedVar("g__x"));
  EXPECT_EQ(vt().AugmentedVarTag("g__x"), 7);
  // Being a symbol that fits the pattern is not enough; only names made through the tool are
  // recorded.
  EXPECT_FALSE(vt().IsAugmentedVar("g_x"));
}

TEST_F(VarToolTest, TemporariesCountPerTypeAndPatternAndSkipSymbols) {
  Open(EmptySubroutine());
  Symbols({"r2_v"});
  EXPECT_EQ(Temp(TYPE_REAL, "@t@d$v"), "r1_v");
  // The counter moves to 2, finds r2_v among the symbols and goes on to 3.
  EXPECT_EQ(Temp(TYPE_REAL, "@t@d$v"), "r3_v");
  EXPECT_EQ(Temp(TYPE_DOUBLE_PRECISION, "@t@d$v"), "d1_v");
  EXPECT_EQ(Temp(TYPE_DOUBLE_PRECISION, "@t@d$v"), "d2_v");
  // Another pattern has its own counter, so this starts at 1 although r3_v was already handed out.
  EXPECT_EQ(Temp(TYPE_REAL, "@t@d$b", 3), "r1_b");
  // Reset per statement: the same names come back and are recorded once.
  vt().ResetTempVarCounters("@t@d$v");
  EXPECT_EQ(Temp(TYPE_REAL, "@t@d$v"), "r1_v");
  // The reset named only the other pattern, so this counter goes on from 1 to 2.
  EXPECT_EQ(Temp(TYPE_REAL, "@t@d$b", 3), "r2_b");
  // The distinct names are r1_v, r3_v, d1_v, d2_v, r1_b and r2_b; the repeated r1_v adds no entry.
  EXPECT_EQ(vt().TempVars().NumberOfEntries(), 6);
  EXPECT_EQ(vt().TempVarTag("r1_b"), 3);
  EXPECT_EQ(vt().TempVarTag("d2_v"), 2);
  EXPECT_EQ(Temp(TYPE_INTEGER, "@pi$", 9), "g_i_");
}

TEST_F(VarToolTest, IdentifiersAreNewNodesOfTheGivenType) {
  Open(EmptySubroutine());
  // The number is given directly here, as making an identifier does not need a previous
  // allocation. The same name twice still gives two nodes, and each has to be freed by the caller.
  const AST_INDEX a = vt().TempIdent(TYPE_DOUBLE_PRECISION, ast_null_node, 1, 2, "@t@d$v");
  const AST_INDEX b = vt().TempIdent(TYPE_DOUBLE_PRECISION, ast_null_node, 1, 2, "@t@d$v");
  EXPECT_NE(a, b);
  EXPECT_EQ(ast_get_node_type(a), IDENTIFIER);
  EXPECT_EQ(ast_get_real_type(b), TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(ast_get_converted_type(b), TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(vt().TempVars().Query("d1_v")->base_name(), "");
  tree_free(a);
  tree_free(b);
  const AST_INDEX g = vt().AugmentedIdent(TYPE_REAL, ast_null_node, 1, 7, "@p@v", "x");
  // The record keeps the variable the name was derived from, here x for g_x.
  EXPECT_EQ(vt().AugmentedVars().Query("g_x")->base_name(), "x");
  EXPECT_EQ(vt().AugmentedVars().Query("g_x")->kind(), VariableIsAugmented);
  tree_free(g);
}

// The cases are a missing name for @v, an unknown element, a lone @ at the end, type codes on both
// sides of the valid range, and tags asked for names that were never recorded.
TEST_F(VarToolTest, MisusedPatternsAreAssertionReports) {
  Open(EmptySubroutine());
  EXPECT_DEATH(vt().TempName(TYPE_REAL, 1, "@p@v"), "Assertion failed: file");
  EXPECT_DEATH(vt().TempName(TYPE_REAL, 1, "@q"), "Assertion failed: file");
  EXPECT_DEATH(vt().TempName(TYPE_REAL, 1, "x@"), "Assertion failed: file");
  EXPECT_DEATH(vt().TempName(15, 1, "@t@d"), "Assertion failed: file");
  EXPECT_DEATH(vt().AllocateTemp(-1, "@t@d"), "Assertion failed: file");
  EXPECT_DEATH(vt().TempVarTag("r1_v"), "Assertion failed: file");
  EXPECT_DEATH(vt().AugmentedVarTag("g_x"), "Assertion failed: file");
}

TEST_F(VarToolTest, APatternThatCannotMakeAnotherNameStopsInsteadOfLooping) {
  Open(EmptySubroutine(), "", "");
  Symbols({"dummy_f_", "x", "r1", "pmax"});
  // Names that change with the number skip the taken ones.
  EXPECT_EQ(vt().AllocateTemp(TYPE_REAL, "@t@d"), 2);
  // Nothing in this pattern depends on the number, so every attempt would give dummy_f_ again and
  // the search could never end.
  EXPECT_DEATH(vt().AllocateAugmentedIdent(TYPE_INTEGER, "dummy_@v_", "f"),
               "The generated name dummy_f_ is already a symbol of procedure unit;\n"
               "no other name can be made from the pattern \"dummy_@v_\"");
  // Without a separator "@p" gives the same name for every number.
  EXPECT_DEATH(vt().AllocateAugmentedIdent(TYPE_REAL, "@p@v", "x"), "The generated name x is");
  EXPECT_DEATH(vt().AllocateTemp(TYPE_INTEGER, "@ppmax$"), "The generated name pmax is");
}

TEST_F(VarToolTest, DeclaresEverythingUndeclaredInItsPlace) {
  const AST_INDEX unit = Parse({
      "      subroutine s(x, n)",
      "      integer n",
      "      real x(n)",
      "      data k /1/",
      "      x(1) = 2.0",
      "      end",
  });
  Open(unit);
  Symbols({"x", "n", "k"});
  const AST_INDEX dims = List({gen_node(DIM, ast_null_node, TreeTool_gen_ID(TYPE_INTEGER, "n"))});
  const AST_INDEX eight = TreeTool_BuildIntegerConstant(8);
  // The identifiers are freed at once because the declarations come from the records. This one is
  // recorded as a parameter variable, so it gets an integer statement of its own above the one for
  // g_ires_.
  tree_free(vt().TempParamIdent(TYPE_INTEGER, ast_null_node, 1, 11, "@ppmax$"));
  tree_free(vt().TempIdent(TYPE_REAL, ast_null_node, 1, 2, "@t@d$v"));
  tree_free(vt().TempIdent(TYPE_INTEGER, eight, 1, 6, "@p@tres$"));
  tree_free(vt().AugmentedIdent(TYPE_REAL, ast_null_node, 1, 7, "@p@v", "x", dims));
  tree_free(vt().AugmentedIdent(TYPE_DOUBLE_PRECISION, ast_null_node, 1, 12, "@p@v", "f"));
  // Intrinsics and externals come out newest first: sin above dble and g_t above g_h.
  vt().AddIntrinsic("dble", 0);
  vt().AddIntrinsic("sin", 0);
  // With a type, g_h also joins g_f in the double precision statement; g_t has TYPE_NONE and
  // appears only as external.
  vt().AddExternal("g_h", TYPE_DOUBLE_PRECISION, ast_null_node, 12);
  vt().AddExternal("g_t", TYPE_NONE, ast_null_node, 12);
  vt().AddSave("g_k");
  // A name saved twice is listed once.
  vt().AddSave("g_k");
  // The copies are the VarTool's own: the caller's trees may go.
  tree_free(dims);
  tree_free(eight);
  EXPECT_EQ(Close(),
            "      subroutine s(x, n)\n"
            "        integer n\n"
            "        real x(n)\n"
            "        integer g_pmax_\n"
            "        integer g_ires_*8\n"
            "        real r1_v, g_x(n)\n"
            "        double precision g_f, g_h\n"
            "        save g_k\n"
            "        external g_t\n"
            "        external g_h\n"
            "        intrinsic sin\n"
            "        intrinsic dble\n"
            "        data k /1/\n"
            "        x(1) = 2.0\n"
            "      end\n");
}

TEST_F(VarToolTest, TwelveGradientsNeedTwoTypeStatements) {
  const AST_INDEX unit = Parse({"      subroutine s", "      a = 1.0", "      end"});
  Open(unit);
  for (const char* name : {"a", "b", "c", "d", "e", "f", "h", "o", "p", "q", "r", "t"}) {
    Gradient(name);
    // The second Gradient call returns the same name as the first, since generated names do not
    // count as taken, and each variable is still declared once. Twelve names split into 10 and 2,
    // with the newer save statement on top but the newer type statement below.
    vt().AddSave(Gradient(name));
  }
  EXPECT_EQ(Close(),
            "      subroutine s\n"
            "        real g_a, g_b, g_c, g_d, g_e, g_f, g_h, g_o, g_p, g_q\n"
            "        real g_r, g_t\n"
            "        save g_r, g_t\n"
            "        save g_a, g_b, g_c, g_d, g_e, g_f, g_h, g_o, g_p, g_q\n"
            "        a = 1.0\n"
            "      end\n");
}

TEST_F(VarToolTest, LastDeclarationsGoIntoTheProcedureTableWhateverTableIsCurrent) {
  const AST_INDEX unit = Parse({"      subroutine s", "      end"});
  Open(unit);
  EXPECT_EQ(Temp(TYPE_REAL, "@t@d$v"), "r1_v");
  std::unique_ptr<Asttab> other = ast_create(&fortran_nodeinfo, 100, 100);
  // Selecting another table before the tools are destroyed shows that the VarTool switches to the
  // procedure's table for its last declarations and then back again.
  Asttab* const previous = ast_select(other.get());
  Destroy();
  EXPECT_EQ(ast_current(), other.get());
  // A zero count proves that no node was created in the wrong table.
  EXPECT_EQ(other->stats.total_allocs, 0u);
  // The procedure's table must be selected again before its tree is unparsed and before the other
  // table is destroyed at the end of the test.
  ast_restore_selection(previous);
  EXPECT_EQ(Text(unit),
            "      subroutine s\n"
            "        real r1_v\n"
            "      end\n");
}

TEST_F(VarToolTest, DeletedTemporariesAreNotDeclared) {
  const AST_INDEX unit = Parse({"      subroutine s", "      end"});
  Open(unit);
  EXPECT_EQ(Temp(TYPE_REAL, "@t@d$v"), "r1_v");
  EXPECT_EQ(Temp(TYPE_REAL, "@t@d$v"), "r2_v");
  // Deleting removes the record, and with it the pending declaration; r2_v keeps its number.
  vt().DeleteTempIdent("r1_v");
  EXPECT_FALSE(vt().IsTempVar("r1_v"));
  EXPECT_TRUE(vt().IsTempVar("r2_v"));
  EXPECT_EQ(Close(),
            "      subroutine s\n"
            "        real r2_v\n"
            "      end\n");
}

TEST_F(VarToolTest, DeclaresEachNameOnceAcrossRepeatedDeclarations) {
  const AST_INDEX unit = Parse({"      subroutine s", "      end"});
  Open(unit);
  Temp(TYPE_REAL, "@t@d$v");
  vt().DeclareUndeclared();
  // After the reset the next two calls give r1_v, already declared above, and r2_v, which is new.
  // The second round must therefore add only r2_v, and Close must not repeat g_x.
  vt().ResetTempVarCounters("@t@d$v");
  Temp(TYPE_REAL, "@t@d$v");
  Temp(TYPE_REAL, "@t@d$v");
  vt().AddSave("g_x");
  vt().DeclareUndeclared();
  vt().AddSave("g_x");
  EXPECT_EQ(Close(),
            "      subroutine s\n"
            "        real r1_v, r2_v\n"
            "        save g_x\n"
            "      end\n");
}

TEST_F(VarToolTest, IntrinsicsAndExternalsThatAreSymbolsAreLeftAlone) {
  const AST_INDEX unit = Parse({"      subroutine s", "      end"});
  Open(unit);
  Symbols({"real", "g_f"});
  // A name that is already a symbol is not recorded, so g_f gets neither a type nor an external
  // statement. The cmplx added twice gives one statement.
  vt().AddIntrinsic("real", 0);
  vt().AddExternal("g_f", TYPE_REAL, ast_null_node, 12);
  vt().AddIntrinsic("cmplx", 0);
  vt().AddIntrinsic("cmplx", 0);
  EXPECT_FALSE(vt().IsIntrinsicVar("real"));
  EXPECT_FALSE(vt().IsExternalVar("g_f"));
  EXPECT_EQ(Close(),
            "      subroutine s\n"
            "        intrinsic cmplx\n"
            "      end\n");
}

TEST_F(VarToolTest, DeclaredDimsOnlyForArrays) {
  Open(EmptySubroutine());
  const AST_INDEX dims = List({gen_node(DIM, ast_null_node, TreeTool_BuildIntegerConstant(10))});
  Symbols({"a", "x"});
  const fst_index_t a = fst_QueryIndex(sd(), "a");
  fst_PutFieldByIndex(sd(), a, SYMTAB_DIM_LIST, static_cast<fst_word>(dims));
  fst_PutFieldByIndex(sd(), a, SYMTAB_NUM_DIMS, 1);
  const fst_index_t f = fst_Index(sd(), "f");
  // This row has a dimension list, but its class includes OC_IS_EXECUTABLE and no dimension count
  // is set, so the list alone must not make f an array.
  fst_PutFieldByIndex(sd(), f, SYMTAB_OBJECT_CLASS, OC_IS_EXECUTABLE | OC_IS_DATA);
  fst_PutFieldByIndex(sd(), f, SYMTAB_DIM_LIST, static_cast<fst_word>(dims));
  // The result is the very node stored in the symbol table, not a copy, so a caller must not free
  // it. The test frees it once, after the last query.
  EXPECT_EQ(vt().DeclaredDims("a"), dims);
  EXPECT_EQ(vt().DeclaredDims("x"), ast_null_node);
  EXPECT_EQ(vt().DeclaredDims("f"), ast_null_node);
  // A name without a row in the symbol table gives the null node instead of an assertion.
  EXPECT_EQ(vt().DeclaredDims("nothing"), ast_null_node);
  tree_free(dims);
}

}  // namespace
}  // namespace korvex::testing_support
