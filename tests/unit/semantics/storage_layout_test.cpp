// Array bounds (constant, symbolic for formal arrays, star), datum sizes and
// common-block layout, with the errors a declaration can earn.
#include <gtest/gtest.h>

#include <functional>

#include "language/type_codes.h"
#include "unit_builder.h"

namespace korvex {
namespace {

using testing_support::UnitTest;

class StorageLayoutTest : public UnitTest {
 protected:
  // An array without bounds yields an empty vector, which is static because a reference to it is
  // returned. Indexing the result is valid only when bounds exist, so a test should first assert
  // the size or that the unit has no errors.
  const std::vector<ArrayBound>& Bounds(const char* name) {
    const std::vector<ArrayBound>* bounds = fst_GetBounds(sd(), Row(name));
    static const std::vector<ArrayBound> kNone;
    return bounds == nullptr ? kNone : *bounds;
  }
};

TEST_F(StorageLayoutTest, ConstantBoundsAndSize) {
  // REAL A(10, 0:4); DOUBLE PRECISION D(-2:2); CHARACTER*3 S(4); INTEGER K
  Declare(REAL, "a", List({Dim(ast_null_node, Int("10")), Dim(Int("0"), Int("4"))}));
  // The lower bound is a negation node over 2, not a literal, so the bound has to be evaluated as
  // a constant expression.
  Declare(DOUBLE_PRECISION, "d", List({Dim(Neg(Int("2")), Int("2"))}));
  Declare(CHARACTER, "s", List({Dim(ast_null_node, Int("4"))}), Int("3"));
  Declare(INTEGER, "k");
  FinishUnit();
  ASSERT_FALSE(Erroneous());

  const std::vector<ArrayBound>& a = Bounds("a");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_TRUE(fst_bound_is_const_lb(a[0]) && fst_bound_is_const_ub(a[0]));
  // A dimension written without a lower bound starts at 1.
  EXPECT_EQ(a[0].lb.value.const_val, 1);
  EXPECT_EQ(a[0].ub.value.const_val, 10);
  EXPECT_EQ(a[1].lb.value.const_val, 0);
  EXPECT_EQ(a[1].ub.value.const_val, 4);
  // Sizes are element count times element size: A has 10 * 5 elements of 4 bytes, D runs from -2
  // to 2 and so has 5 of 8 bytes, and S has 4 strings of 3 characters.
  EXPECT_EQ(Field("a", SYMTAB_SIZE), 200);
  EXPECT_EQ(Field("a", SYMTAB_DIM_BOUNDS), 1);
  EXPECT_EQ(Field("d", SYMTAB_SIZE), 40);
  EXPECT_EQ(Field("s", SYMTAB_SIZE), 12);
  EXPECT_EQ(Field("k", SYMTAB_SIZE), 4);
}

TEST_F(StorageLayoutTest, NamedConstantsInBounds) {
  // PARAMETER (N = 3, M = N * 2); REAL A(N, M:M+1)
  Parameter("n", Int("3"));
  Parameter("m", Bin(BINARY_TIMES, Id("n"), Int("2")));
  Declare(REAL, "a",
          List({Dim(ast_null_node, Id("n")), Dim(Id("m"), Bin(BINARY_PLUS, Id("m"), Int("1")))}));
  FinishUnit();
  ASSERT_FALSE(Erroneous());
  // M is 3 * 2 = 6, so the second dimension runs from 6 to 7 and has two elements. With the three
  // of N that makes 24 bytes.
  EXPECT_EQ(Bounds("a")[1].lb.value.const_val, 6);
  EXPECT_EQ(Bounds("a")[1].ub.value.const_val, 7);
  EXPECT_EQ(Field("a", SYMTAB_SIZE), 4 * 3 * 2);
}

TEST_F(StorageLayoutTest, FormalArraysTakeSymbolicAndStarBounds) {
  // SUBROUTINE S(A, N, B, C, L): REAL A(N), B(N, *), C(0:*); COMMON /P/ L; REAL E(L)
  Formal("a");
  Formal("n");
  Formal("b");
  Formal("c");
  // L is neither a formal nor a constant. Its place in a common block is what makes it acceptable
  // in the bound of E, which is built here as 2 * L.
  Common("/p/", {"l"});
  // The node is kept because the test later checks that the bound refers to this very node and not
  // to a copy.
  const AST_INDEX n_bound = Id("n");
  Declare(REAL, "a", List({Dim(ast_null_node, n_bound)}));
  Declare(REAL, "b", List({Dim(ast_null_node, Id("n")), Dim(ast_null_node, Star())}));
  Declare(REAL, "c", List({Dim(Int("0"), Star())}));
  Formal("e");
  Declare(REAL, "e", List({Dim(ast_null_node, Bin(BINARY_TIMES, Int("2"), Id("l")))}));
  FinishUnit();
  ASSERT_FALSE(Erroneous());

  ASSERT_EQ(Bounds("a").size(), 1u);
  EXPECT_EQ(Bounds("a")[0].lb.type, constant);
  EXPECT_EQ(Bounds("a")[0].ub.type, symbolic_expn_ast_index);
  EXPECT_EQ(Bounds("a")[0].ub.value.ast, n_bound);
  EXPECT_EQ(Field("a", SYMTAB_SIZE), -2);
  EXPECT_EQ(Bounds("b")[1].ub.type, star);
  EXPECT_EQ(Field("b", SYMTAB_SIZE), -2);
  EXPECT_EQ(Bounds("c")[0].lb.value.const_val, 0);
  EXPECT_EQ(Bounds("c")[0].ub.type, star);
  EXPECT_EQ(Bounds("e")[0].ub.type, symbolic_expn_ast_index);
}

TEST_F(StorageLayoutTest, BoundErrors) {
  struct Case {
    const char* text;
    bool formal;
    // The dimensions are built by a function because their nodes must be created after the SetUp
    // of their own case. The function also stores in culprit the node that should carry the error:
    // the whole dimension for A(5:1), where the two bounds conflict, and the upper bound
    // expression in the other cases.
    std::function<AST_INDEX(AST_INDEX& culprit)> dims;
    int code;
  };
  const Case cases[] = {
      {"local A(N)", false,
       [](AST_INDEX& culprit) { return List({Dim(ast_null_node, culprit = Id("n"))}); }, 19},
      {"A(*) in a main program", false,
       [](AST_INDEX& culprit) { return List({Dim(ast_null_node, culprit = Star())}); }, 19},
      {"A(5:1)", false,
       [](AST_INDEX& culprit) { return List({culprit = Dim(Int("5"), Int("1"))}); }, 42},
      {"formal A(F(1))", true,
       [](AST_INDEX& culprit) {
         return List({Dim(ast_null_node, culprit = Sub("f", {Int("1")}))});
       },
       19},
      {"formal A(X) with X a local", true,
       [](AST_INDEX& culprit) { return List({Dim(ast_null_node, culprit = Id("x"))}); }, 19},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    if (c.formal) Formal("a");
    AST_INDEX culprit = ast_null_node;
    fst_Index(sd(), "x");  // a local variable
    // The culprit is set while the arguments of this call are evaluated, so it is valid by the
    // time the errors are looked up.
    Declare(REAL, "a", c.dims(culprit));
    FinishUnit();
    EXPECT_EQ(SemanticErrorCodeOf(culprit), c.code) << c.text;
    // One bad dimension costs the array its whole set of bounds; no partial list is kept.
    EXPECT_EQ(fst_GetBounds(sd(), Row("a")), nullptr) << c.text;
    EXPECT_TRUE(Erroneous()) << c.text;
  }
}

TEST_F(StorageLayoutTest, ZeroDivisorInAParameterUsedAsABound) {
  // PARAMETER (N = 1/0); DIMENSION A(N)
  const AST_INDEX division = Bin(BINARY_DIVIDE, Int("1"), Int("0"));
  Parameter("n", division);
  const AST_INDEX bound = Id("n");
  Dimension("a", List({Dim(ast_null_node, bound)}));
  FinishUnit();
  EXPECT_EQ(SemanticErrorCodeOf(division), 8);
  EXPECT_EQ(SemanticErrorCodeOf(bound), 19);
}

TEST_F(StorageLayoutTest, RecursiveParameterUsedAsABound) {
  // PARAMETER (M = N + 1, N = M); DIMENSION A(M)
  const AST_INDEX inner = Id("m");
  Parameter("m", Bin(BINARY_PLUS, Id("n"), Int("1")));
  Parameter("n", inner);
  const AST_INDEX bound = Id("m");
  Dimension("a", List({Dim(ast_null_node, bound)}));
  FinishUnit();
  EXPECT_EQ(SemanticErrorCodeOf(inner), 28);
  EXPECT_EQ(SemanticErrorCodeOf(bound), 19);
}

TEST_F(StorageLayoutTest, DimensionCountLimit) {
  // Nineteen dimensions are accepted; the twentieth fails the array.
  AST_INDEX nineteen = List({});
  // The two lists get separate dimension nodes, because a node can be linked into one list at a
  // time. The loop brings both to 19, and the insertion after it makes the second one 20.
  AST_INDEX twenty = List({});
  for (int i = 0; i < 19; ++i) {
    nineteen = list_insert_last(nineteen, Dim(ast_null_node, Int("1")));
    twenty = list_insert_last(twenty, Dim(ast_null_node, Int("1")));
  }
  twenty = list_insert_last(twenty, Dim(ast_null_node, Int("1")));
  Declare(REAL, "a", nineteen);
  Declare(REAL, "b", twenty);
  // Just the pass for array declarations is run here, as the test looks at bounds and needs no
  // layout.
  PostProcessArrayDecls(sd());
  ASSERT_NE(fst_GetBounds(sd(), Row("a")), nullptr);
  EXPECT_EQ(fst_GetBounds(sd(), Row("a"))->size(), 19u);
  EXPECT_EQ(fst_GetBounds(sd(), Row("b")), nullptr);
}

TEST_F(StorageLayoutTest, DimensionsAfterAStarFailAFormalArray) {
  Formal("a");
  // A star leaves the extent open, so it is acceptable in the last dimension, as in B(N, *).
  // Followed by another dimension, it would leave the position of later elements undetermined.
  Declare(REAL, "a", List({Dim(ast_null_node, Star()), Dim(ast_null_node, Int("2"))}));
  PostProcessArrayDecls(sd());
  EXPECT_EQ(fst_GetBounds(sd(), Row("a")), nullptr);
}

TEST_F(StorageLayoutTest, AdjustableDimensionExpressions) {
  // K, N and M stand for the three sorts of name a bound may use: a named constant, a formal and a
  // common member. "local" has a row but is none of these, and "unknown" is not entered
  // beforehand.
  Parameter("k", Int("2"));
  Formal("n");
  Formal("v");
  Common("/c/", {"m"});
  fst_Index(sd(), "local");
  // V is a formal like N, but its dimensions rule it out, both by its bare name and as the element
  // V(1).
  Declare(REAL, "v", List({Dim(ast_null_node, Int("3"))}));
  struct Case {
    const char* text;
    AST_INDEX expr;
    bool expected;
  };
  const Case cases[] = {
      {"7", Int("7"), true},
      {"-n", Neg(Id("n")), true},
      {"k*n+m", Bin(BINARY_PLUS, Bin(BINARY_TIMES, Id("k"), Id("n")), Id("m")), true},
      {"n**2/m-1",
       Bin(BINARY_MINUS, Bin(BINARY_DIVIDE, Bin(BINARY_EXPONENT, Id("n"), Int("2")), Id("m")),
           Int("1")),
       true},
      {"local", Id("local"), false},
      {"unknown", Id("unknown"), false},
      {"v (an array)", Id("v"), false},
      {"n//m", Bin(BINARY_CONCAT, Id("n"), Id("m")), false},
      {"v(1)", Sub("v", {Int("1")}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isDimExpr(sd(), c.expr), c.expected) << c.text;
}

TEST_F(StorageLayoutTest, CommonMembersAreLaidOutBackToBack) {
  // INTEGER I; DOUBLE PRECISION D; REAL R(3); COMMON /C/ I, D, R
  Declare(INTEGER, "i");
  Declare(DOUBLE_PRECISION, "d");
  Declare(REAL, "r", List({Dim(ast_null_node, Int("3"))}));
  // D lands on offset 4, which is no multiple of its 8 bytes: members follow one another without
  // padding. The running total is 4 after I, 12 after D and 24 after the 12 bytes of R.
  const fst_index_t block = Common("/c/", {"i", "d", "r"});
  FinishUnit();
  ASSERT_FALSE(Erroneous());
  EXPECT_EQ(Field("i", SYMTAB_EQ_OFFSET), 0);
  EXPECT_EQ(Field("d", SYMTAB_EQ_OFFSET), 4);
  EXPECT_EQ(Field("r", SYMTAB_EQ_OFFSET), 12);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), block, SYMTAB_SIZE), 24);
}

// A member whose size is not positive cannot be given its bytes in the
// block: the COMMON statement is in error, by the cause.
TEST_F(StorageLayoutTest, CommonMemberWithoutSizeIsAnError) {
  struct Case {
    const char* text;
    std::function<void()> declare;
    int code;
  };
  // A length of (*) is taken from the caller, which a variable that is not a formal does not have.
  // The second array would need 100000 * 100000 * 4 = 40,000,000,000 bytes, more than a 32-bit
  // size can hold.
  const Case cases[] = {
      {"CHARACTER*(*) C, not a formal", [this] { Declare(CHARACTER, "c", ast_null_node, Star()); },
       45},
      {"REAL C(100000, 100000)",
       [this] {
         Declare(REAL, "c",
                 List({Dim(ast_null_node, Int("100000")), Dim(ast_null_node, Int("100000"))}));
       },
       20},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    c.declare();
    // The faulty member stands between two ordinary ones, so the block has a member after it whose
    // offset depends on the missing size.
    const fst_index_t block = Common("/c/", {"i", "c", "j"});
    FinishUnit();
    // The test did not build the COMMON statement itself, so it fetches the node from the block's
    // row, where the error is expected to be.
    const auto statement =
        static_cast<AST_INDEX>(fst_GetFieldByIndex(sd(), block, SYMTAB_COMMON_STMT));
    EXPECT_TRUE(Erroneous()) << c.text;
    EXPECT_EQ(SemanticErrorCodeOf(statement), c.code) << c.text;
  }
}

TEST_F(StorageLayoutTest, HugeArrayCountsAsUnknownSize) {
  // The array would take 80,000,000,000 bytes. Its size must come out as -2, like that of an
  // adjustable array, and not as a product that has wrapped around.
  Declare(DOUBLE_PRECISION, "big",
          List({Dim(ast_null_node, Int("100000")), Dim(ast_null_node, Int("100000"))}));
  FinishUnit();
  EXPECT_EQ(Field("big", SYMTAB_SIZE), -2);
}

}  // namespace
}  // namespace korvex
