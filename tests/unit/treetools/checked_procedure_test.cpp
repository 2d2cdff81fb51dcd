// Generated names and declarations on procedures whose symbol tables come
// from the type checker: clashes with declared names, dimension lists of
// declared arrays, types of symbols and function result variables.
#include <gtest/gtest.h>

#include <memory>

#include "language/type_codes.h"
#include "semantics/type_checker.h"
#include "syntax/ast_tree.h"
#include "tree_tool_test_support.h"
#include "treetools/kvt_util.h"
#include "treetools/trans_info.h"
#include "treetools/tree_builders.h"

namespace korvex::testing_support {
namespace {

// Adds the type checker's symbol tables to the tree fixture. The fixture owns them, so a reference
// returned by Check is valid until the next Check or TearDown.
class CheckedProcedure : public TreeToolTest {
 protected:
  // Type-checks the parsed module and returns the symbols of `unit`.
  SymDescriptor& Check(const char* unit) {
    checked_ = fst_Open(nullptr);
    FortTreeTypeCheck(*checked_, root());
    // ASSERT needs a function returning void, so these checks only record a failure and the code
    // goes on.
    EXPECT_FALSE(fst_TreeIsErroneous(*checked_));
    SymDescriptor* symbols = fst_GetTable(*checked_, unit);
    EXPECT_NE(symbols, nullptr);
    return *symbols;
  }

  void TearDown() override {
    // The symbol tables go before the base class takes down its own state, the tree they were
    // built from included.
    checked_.reset();
    TreeToolTest::TearDown();
  }

  // The gradient of `name` as the dense flavour declares it: type of the
  // variable, its declared dimensions.
  static void Gradient(VarTool& vt, const char* name) {
    const TypeAndLength type = kvtUtil_GetTypeAndLength(vt.symbols(), name);
    // Allocation picks a number for which the generated name is free; the same number must then be
    // passed on to build the identifier.
    const int number = vt.AllocateAugmentedIdent(type.type, "@p@v", name);
    tree_free(
        vt.AugmentedIdent(type.type, type.length, number, 7, "@p@v", name, vt.DeclaredDims(name)));
  }

 private:
  std::unique_ptr<TableDescriptor> checked_;
};

TEST_F(CheckedProcedure, GradientsAvoidDeclaredNamesAndCopyDeclaredShapes) {
  const AST_INDEX unit = Parse({
      "      subroutine s(x, y, n)",
      "      integer n",
      "      real x(n, 0:2), y, g_y, r1_v",
      "      double precision c",
      "      character*8 t",
      "      common /b/ c",
      "      y = x(1, 0) + c + g_y + r1_v",
      "      t = 'abc'",
      "      end",
  });
  SymDescriptor& symbols = Check("s");
  {
    // The block ends the life of info before the text of the unit is compared.
    ProcTransInfo info("s", unit, symbols, "g", "_");
    VarTool& vt = info.tva();
    // With prefix g and separator _, x gives g_x, but y cannot have g_y, which the source
    // declares, and becomes g__y.
    for (const char* name : {"x", "y", "c", "t"}) Gradient(vt, name);
    EXPECT_EQ(vt.TempName(TYPE_NONE, 1, "/@p@v/", "/b/"), "/g_b/");
    EXPECT_EQ(vt.AllocateAugmentedIdent(TYPE_NONE, "/@p@v/", "/b/"), 1);
    EXPECT_EQ(vt.AllocateAugmentedIdent(TYPE_NONE, "/@p@v/", "/g_b/"), 1);
    // A scalar and the name of the subroutine have no dimension list, which is reported as the
    // null node.
    EXPECT_EQ(vt.DeclaredDims("n"), ast_null_node);
    EXPECT_EQ(vt.DeclaredDims("s"), ast_null_node);
    // The first real temporary would be r1_v, a name the source already declares, so number 2 is
    // returned.
    EXPECT_EQ(vt.AllocateTemp(TYPE_REAL, "@t@d$v"), 2);
    EXPECT_FALSE(TreeTool_IsFunctionEntry(symbols, "s"));
  }
  // The new declarations stand after the existing ones and before the first executable statement.
  // g_x copies the bounds (n, 0:2) and g_t the length 8. Names and numbers that were only asked
  // for, such as the second temporary, leave no declaration.
  EXPECT_EQ(Text(unit),
            "      subroutine s(x, y, n)\n"
            "        integer n\n"
            "        real x(n, 0:2), y, g_y, r1_v\n"
            "        double precision c\n"
            "        character*8 t\n"
            "        common /b/ c\n"
            "        real g_x(n, 0:2), g__y\n"
            "        double precision g_c\n"
            "        character g_t*8\n"
            "        y = x(1, 0) + c + g_y + r1_v\n"
            "        t = 'abc'\n"
            "      end\n");
}

// Inside a function, both its name and the names of its ENTRY statements can be assigned as
// results; the argument x has the same type but is no result.
TEST_F(CheckedProcedure, AFunctionNameAndItsEntriesAreResultVariables) {
  Parse({
      "      double precision function f(x)",
      "      double precision x, e",
      "      f = x",
      "      return",
      "      entry e(x)",
      "      e = 2*x",
      "      end",
  });
  SymDescriptor& symbols = Check("f");
  EXPECT_TRUE(TreeTool_IsFunctionEntry(symbols, "f"));
  EXPECT_TRUE(TreeTool_IsFunctionEntry(symbols, "e"));
  EXPECT_FALSE(TreeTool_IsFunctionEntry(symbols, "x"));
  EXPECT_EQ(kvtUtil_GetTypeAndLength(symbols, "f").type, TYPE_DOUBLE_PRECISION);
}

}  // namespace
}  // namespace korvex::testing_support
