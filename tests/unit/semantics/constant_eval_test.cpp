// Constant evaluation: integer expressions with wrap-around and every error
// code, named constants with their cache and recursion guard, lengths of
// constant character expressions, and type specifications.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "language/semantic_errors.h"
#include "language/type_codes.h"
#include "semantics/type_length.h"
#include "syntax/ast_tree.h"
#include "unit_builder.h"

namespace korvex {
namespace {

using testing_support::UnitTest;

// Builds expression trees by hand, evaluates them and checks the status, the value, the error code
// left on particular nodes and the values cached in the symbol table. Value serves expressions
// that must succeed; tests of failures call evalConstantIntExpr or ConstCharExprLength directly
// and keep a handle on the node that should carry the code. The last tests go on to ParseTypeLen,
// which turns a type specification into a type and a byte length, and to the way a code spreads
// from an expression to the statements around it. State in sd() carries over between the calls of
// one test, so their order matters.
class ConstantEvalTest : public UnitTest {
 protected:
  int Value(AST_INDEX expr) {
    // The unlikely start value shows up in the failure message if the evaluator reports success
    // without storing a result.
    int value = -12345;
    EXPECT_EQ(evalConstantIntExpr(sd(), expr, value), 0);
    return value;
  }
};

TEST_F(ConstantEvalTest, IntegerArithmetic) {
  struct Case {
    const char* text;
    // A function rather than a finished node, so each tree is built only when its row is reached.
    std::function<AST_INDEX()> build;
    int expected;
  };
  // A negative exponent gives the truncated reciprocal: 2**(-1) is 0, while 1 and -1 keep their
  // magnitude and take the sign from the parity of the exponent. 0**0 counts as 0. Division
  // truncates toward zero, so -7/2 is -3 and not -4.
  const Case cases[] = {
      {"2**10", [] { return Bin(BINARY_EXPONENT, Int("2"), Int("10")); }, 1024},
      {"2**(-1)", [] { return Bin(BINARY_EXPONENT, Int("2"), Neg(Int("1"))); }, 0},
      {"0**0", [] { return Bin(BINARY_EXPONENT, Int("0"), Int("0")); }, 0},
      {"1**(-5)", [] { return Bin(BINARY_EXPONENT, Int("1"), Neg(Int("5"))); }, 1},
      {"(-1)**(-3)", [] { return Bin(BINARY_EXPONENT, Neg(Int("1")), Neg(Int("3"))); }, -1},
      {"(-1)**(-2)", [] { return Bin(BINARY_EXPONENT, Neg(Int("1")), Neg(Int("2"))); }, 1},
      {"(-3)**3", [] { return Bin(BINARY_EXPONENT, Neg(Int("3")), Int("3")); }, -27},
      {"7/2", [] { return Bin(BINARY_DIVIDE, Int("7"), Int("2")); }, 3},
      {"-7/2", [] { return Bin(BINARY_DIVIDE, Neg(Int("7")), Int("2")); }, -3},
      {"7/(-2)", [] { return Bin(BINARY_DIVIDE, Int("7"), Neg(Int("2"))); }, -3},
      {"2+3*4", [] { return Bin(BINARY_PLUS, Int("2"), Bin(BINARY_TIMES, Int("3"), Int("4"))); },
       14},
      {"10-12", [] { return Bin(BINARY_MINUS, Int("10"), Int("12")); }, -2},
      // 32-bit wrap-around.
      {"2147483647+1", [] { return Bin(BINARY_PLUS, Int("2147483647"), Int("1")); }, INT_MIN},
      {"65536*65536", [] { return Bin(BINARY_TIMES, Int("65536"), Int("65536")); }, 0},
      {"2**31", [] { return Bin(BINARY_EXPONENT, Int("2"), Int("31")); }, INT_MIN},
      {"3**21", [] { return Bin(BINARY_EXPONENT, Int("3"), Int("21")); }, 1870418611},
      {"-(-2147483647-1)", [] { return Neg(Bin(BINARY_MINUS, Neg(Int("2147483647")), Int("1"))); },
       INT_MIN},
      {"(-2147483647-1)/(-1)",
       [] {
         // The smallest integer is written as -2147483647-1, since 2147483648 does not fit in 32
         // bits as a positive number. Its quotient by -1 does not fit either and must wrap back to
         // INT_MIN; a plain int division in C++ would be undefined for these operands.
         return Bin(BINARY_DIVIDE, Bin(BINARY_MINUS, Neg(Int("2147483647")), Int("1")),
                    Neg(Int("1")));
       },
       INT_MIN},
      {"4294967297", [] { return Int("4294967297"); }, 1},
  };
  // Wrapped results keep the low 32 bits. 3**21 is 10460353203, and taking off twice 2**32 leaves
  // 1870418611; the literal 4294967297 is 2**32 + 1 and reads as 1.
  for (const Case& c : cases) {
    EXPECT_EQ(Value(c.build()), c.expected) << c.text;
    // Wrapping is no error, so even the overflowing rows must leave the tree unmarked.
    EXPECT_FALSE(Erroneous()) << c.text;
  }
}

TEST_F(ConstantEvalTest, ErrorCodesLandOnTheOffendingNode) {
  struct Case {
    const char* text;
    // Returns the whole tree and stores in culprit the node that should carry the code, which can
    // be the root or one operand.
    std::function<AST_INDEX(AST_INDEX& culprit)> build;
    int code;
  };
  // The code sits on the smallest node that explains it: 8 on the division rather than on its
  // zero, 31 on the real or character constant, 30 on a name that is no named constant, and 29 on
  // a subscripted reference or a .NOT. as a whole.
  const Case cases[] = {
      {"1/0", [](AST_INDEX& culprit) { return culprit = Bin(BINARY_DIVIDE, Int("1"), Int("0")); },
       8},
      {"2*1.5",
       [](AST_INDEX& culprit) { return Bin(BINARY_TIMES, Int("2"), culprit = RealConst("1.5")); },
       31},
      {"'ab'", [](AST_INDEX& culprit) { return culprit = Str("'ab'"); }, 31},
      {"k+1", [](AST_INDEX& culprit) { return Bin(BINARY_PLUS, culprit = Id("k"), Int("1")); }, 30},
      {"f(1)", [](AST_INDEX& culprit) { return culprit = Sub("f", {Int("1")}); }, 29},
      {".not. 1", [](AST_INDEX& culprit) { return culprit = gen_node(UNARY_NOT, Int("1")); }, 29},
  };
  for (const Case& c : cases) {
    AST_INDEX culprit = ast_null_node;
    const AST_INDEX expr = c.build(culprit);
    int value = 99;
    EXPECT_EQ(evalConstantIntExpr(sd(), expr, value), -1) << c.text;
    // A failure overwrites the result with 0, which is also a valid value, so callers have to test
    // the status. The start value 99 makes the overwrite visible.
    EXPECT_EQ(value, 0) << c.text;
    EXPECT_EQ(ErrorInEvaluation(), -1) << c.text;
    EXPECT_EQ(SemanticErrorCodeOf(culprit), c.code) << c.text;
  }
  // Evaluation errors are left to the caller to count.
  EXPECT_EQ(sd().Errors, 0);
  EXPECT_TRUE(Erroneous());
}

TEST_F(ConstantEvalTest, OnlyTheFirstZeroDivisorIsReported) {
  const AST_INDEX first = Bin(BINARY_DIVIDE, Int("1"), Int("0"));
  const AST_INDEX second = Bin(BINARY_DIVIDE, Int("2"), Int("0"));
  int value = 5;
  // The left operand fails first and raises the flag that ErrorInEvaluation reads. The division on
  // the right then gets no code of its own, although it is just as invalid.
  EXPECT_EQ(evalConstantIntExpr(sd(), Bin(BINARY_PLUS, first, second), value), -1);
  EXPECT_EQ(SemanticErrorCodeOf(first), 8);
  EXPECT_EQ(SemanticErrorCodeOf(second), 0);
  // A new evaluation starts with a clear flag.
  EXPECT_EQ(Value(Int("3")), 3);
  EXPECT_EQ(ErrorInEvaluation(), 0);
}

TEST_F(ConstantEvalTest, NamedConstantsAreEvaluatedOnceAndCached) {
  // The expression of n refers to m before m is defined. That works because a named constant is
  // evaluated only when it is used: m gives 21, n gives 42 and n+1 gives 43.
  const fst_index_t n = Parameter("n", Bin(BINARY_TIMES, Int("2"), Id("m")));
  const fst_index_t m = Parameter("m", Int("21"));
  EXPECT_EQ(Value(Bin(BINARY_PLUS, Id("n"), Int("1"))), 43);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), n, SYMTAB_PARAM_STATUS), kParamEvaluated);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), n, SYMTAB_PARAM_VALUE), 42);
  // Evaluating n cached m as well, as a by-product.
  EXPECT_EQ(fst_GetFieldByIndex(sd(), m, SYMTAB_PARAM_VALUE), 21);
  // The cached value is used: changing the expression does not matter now.
  fst_PutFieldByIndex(sd(), n, SYMTAB_EXPR, static_cast<fst_word>(Int("0")));
  EXPECT_EQ(Value(Id("n")), 42);
  // Constancy reaches beyond integer arithmetic: a comparison of two constants qualifies. One
  // variable operand disqualifies the whole expression, and so does a subscript on a named
  // constant.
  EXPECT_TRUE(isConstantExpr(sd(), Bin(BINARY_EQ, Id("n"), Neg(Int("1")))));
  EXPECT_FALSE(isConstantExpr(sd(), Bin(BINARY_EQ, Id("n"), Id("x"))));
  EXPECT_FALSE(isConstantExpr(sd(), Sub("n", {Int("1")})));
}

TEST_F(ConstantEvalTest, RecursiveNamedConstantsAreReportedOnTheInnerReference) {
  // PARAMETER (M = N + 1, N = M)
  const AST_INDEX inner_m = Id("m");
  const fst_index_t m = Parameter("m", Bin(BINARY_PLUS, Id("n"), Int("1")));
  const fst_index_t n = Parameter("n", inner_m);
  int value = 7;
  // Evaluating m leads to n, whose expression leads back to m while m is still marked as under
  // evaluation. The code therefore goes on the reference stored in n, not on the node passed here.
  EXPECT_EQ(evalConstantIntExpr(sd(), Id("m"), value), -1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(SemanticErrorCodeOf(inner_m), 28);
  // Neither is left marked as under evaluation, nor cached.
  EXPECT_EQ(fst_GetFieldByIndex(sd(), m, SYMTAB_PARAM_STATUS), kParamNotEvaluated);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), n, SYMTAB_PARAM_STATUS), kParamNotEvaluated);
}

TEST_F(ConstantEvalTest, AnErrorBeforeANamedConstantDoesNotSpoilItsValue) {
  const fst_index_t k = Parameter("k", Int("5"));
  int value = 0;
  // The name x fails first, so the error flag is already up when k is reached. The value cached
  // for k must still be 5, not the 0 that stands for the failed sum.
  EXPECT_EQ(evalConstantIntExpr(sd(), Bin(BINARY_PLUS, Id("x"), Id("k")), value), -1);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), k, SYMTAB_PARAM_STATUS), kParamEvaluated);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), k, SYMTAB_PARAM_VALUE), 5);
}

TEST_F(ConstantEvalTest, CharacterLengths) {
  int length = -1;
  // PARAMETER (C = 'AB' // 'CDE')
  Parameter("c", Bin(BINARY_CONCAT, Str("'AB'"), Str("'CDE'")));
  EXPECT_TRUE(ConstCharExprLength(sd(), Id("c"), length));
  EXPECT_EQ(length, 5);
  // The length 2 + 3 comes from walking the expression, so asking for it does not mark c as
  // evaluated.
  EXPECT_EQ(Field("c", SYMTAB_PARAM_STATUS), kParamNotEvaluated);
  EXPECT_TRUE(ConstCharExprLength(sd(), Bin(BINARY_CONCAT, Id("c"), Str("''")), length));
  EXPECT_EQ(length, 5);
  // An escaped quote or newline in the lexer's quoted form is one character.
  EXPECT_TRUE(ConstCharExprLength(sd(), Str("'IT\\'S'"), length));
  EXPECT_EQ(length, 4);
  EXPECT_TRUE(ConstCharExprLength(sd(), Str("'a\\nb'"), length));
  EXPECT_EQ(length, 3);
  EXPECT_FALSE(Erroneous());
  EXPECT_EQ(sd().Errors, 0);
}

TEST_F(ConstantEvalTest, CharacterLengthErrors) {
  int length = 0;
  const AST_INDEX number = Int("3");
  EXPECT_FALSE(ConstCharExprLength(sd(), Bin(BINARY_CONCAT, Str("'a'"), number), length));
  EXPECT_EQ(SemanticErrorCodeOf(number), 46);
  // Unlike a failed integer evaluation, a failed length is counted in sd().Errors at once.
  EXPECT_EQ(sd().Errors, 1);

  const AST_INDEX variable = Id("v");
  EXPECT_FALSE(ConstCharExprLength(sd(), variable, length));
  EXPECT_EQ(SemanticErrorCodeOf(variable), 46);
  EXPECT_EQ(sd().Errors, 2);

  // PARAMETER (S = S // 'x')
  const AST_INDEX inner = Id("s");
  Parameter("s", Bin(BINARY_CONCAT, inner, Str("'x'")));
  // The outer reference opens s, and the one inside its own expression finds it open. The mark
  // comes off again on the way out, so s ends as not evaluated.
  EXPECT_FALSE(ConstCharExprLength(sd(), Id("s"), length));
  EXPECT_EQ(SemanticErrorCodeOf(inner), 28);
  EXPECT_EQ(Field("s", SYMTAB_PARAM_STATUS), kParamNotEvaluated);
}

TEST_F(ConstantEvalTest, TypeSpecifications) {
  struct Case {
    const char* text;
    int type_leaf;
    std::function<AST_INDEX()> length;
    int type;
    int bytes;
    int error;
  };
  const auto none = [] { return ast_null_node; };
  // A length that is refused with 10 is still returned: INTEGER*3 gives 3 bytes, and REAL*16 stays
  // TYPE_REAL with 16. An accepted length can change the type, as REAL*8 becomes
  // TYPE_DOUBLE_PRECISION. CHARACTER*(*) is valid and gives 0 bytes.
  const Case cases[] = {
      {"INTEGER", INTEGER, none, TYPE_INTEGER, 4, 0},
      {"INTEGER*2", INTEGER, [] { return Int("2"); }, TYPE_INTEGER, 2, 0},
      {"INTEGER*3", INTEGER, [] { return Int("3"); }, TYPE_INTEGER, 3, 10},
      {"LOGICAL*1", LOGICAL, [] { return Int("1"); }, TYPE_LOGICAL, 1, 0},
      {"REAL*8", REAL, [] { return Int("8"); }, TYPE_DOUBLE_PRECISION, 8, 0},
      {"REAL*16", REAL, [] { return Int("16"); }, TYPE_REAL, 16, 10},
      {"DOUBLE PRECISION", DOUBLE_PRECISION, none, TYPE_DOUBLE_PRECISION, 8, 0},
      {"COMPLEX*16", COMPLEX, [] { return Int("16"); }, TYPE_DOUBLE_COMPLEX, 16, 0},
      {"DOUBLE COMPLEX", DOUBLE_COMPLEX, none, TYPE_DOUBLE_COMPLEX, 16, 0},
      {"CHARACTER", CHARACTER, none, TYPE_CHARACTER, 1, 0},
      {"CHARACTER*(*)", CHARACTER, [] { return Star(); }, TYPE_CHARACTER, 0, 0},
      {"CHARACTER*(2*5)", CHARACTER, [] { return Bin(BINARY_TIMES, Int("2"), Int("5")); },
       TYPE_CHARACTER, 10, 0},
      {"EVENT", EVENT, none, TYPE_EVENT, 0, 0},
      {"EVENT*4", EVENT, [] { return Int("4"); }, TYPE_EVENT, 4, 10},
  };
  for (const Case& c : cases) {
    const AST_INDEX length = c.length();
    int type = -1;
    int bytes = -1;
    ParseTypeLen(sd(), TypeLen(c.type_leaf, length), ast_null_node, type, bytes);
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(bytes, c.bytes) << c.text;
    // Rows without a length ask about ast_null_node here, which has to answer 0.
    EXPECT_EQ(SemanticErrorCodeOf(length), c.error) << c.text;
  }
}

TEST_F(ConstantEvalTest, LengthThatIsNoConstant) {
  // CHARACTER*(N) C with N a variable: 30 on N first, then 64; N keeps 30.
  const AST_INDEX n = Id("n");
  const AST_INDEX statement = gen_node(
      TYPE_STATEMENT, ast_null_node, TypeLen(CHARACTER, n),
      List({gen_node(ARRAY_DECL_LEN, Id("c"), ast_null_node, ast_null_node, ast_null_node)}));
  int type = 0;
  int length = 0;
  // The specification is taken out of a complete statement, so that there is a statement for the
  // code to spread to.
  ParseTypeLen(sd(), ast_get_son_n(statement, 2), ast_null_node, type, length);
  EXPECT_EQ(type, TYPE_CHARACTER);
  // A length of -1 tells a failed length apart from the 0 of CHARACTER*(*).
  EXPECT_EQ(length, -1);
  EXPECT_EQ(SemanticErrorCodeOf(n), 64);
  // The statement holds on to the first code that reached it, 30, while the name shows the later
  // 64. Only one of the two is counted.
  EXPECT_EQ(SemanticErrorCodeOf(statement), 30);
  EXPECT_EQ(sd().Errors, 1);

  // The declarator's own length wins over the statement's.
  ParseTypeLen(sd(), TypeLen(CHARACTER, Int("3")), Int("7"), type, length);
  EXPECT_EQ(length, 7);
  // A node that is no type specification.
  const AST_INDEX wrong = Id("real");
  ParseTypeLen(sd(), wrong, ast_null_node, type, length);
  EXPECT_EQ(type, TYPE_UNKNOWN);
  EXPECT_EQ(SemanticErrorCodeOf(wrong), 12);
}

TEST_F(ConstantEvalTest, ErrorsShowOnTheStatementAndTheIfThatControlsIt) {
  // IF (L) X = 1/0, with an earlier error on the statement kept.
  const AST_INDEX division = Bin(BINARY_DIVIDE, Int("1"), Int("0"));
  const AST_INDEX assignment = gen_node(ASSIGNMENT, ast_null_node, Id("x"), division);
  const AST_INDEX logical_if = gen_node(LOGICAL_IF, ast_null_node, Id("l"), List({assignment}));
  int value = 0;
  evalConstantIntExpr(sd(), division, value);
  EXPECT_EQ(SemanticErrorCodeOf(division), 8);
  EXPECT_EQ(SemanticErrorCodeOf(assignment), 8);
  EXPECT_EQ(SemanticErrorCodeOf(logical_if), 8);
  const AST_INDEX later = Id("k");
  const AST_INDEX sum = Bin(BINARY_PLUS, later, Int("1"));
  // The new expression takes the place of the old one under the same assignment, so its error
  // climbs to a statement that already carries a code.
  tree_replace(division, sum);
  evalConstantIntExpr(sd(), sum, value);
  EXPECT_EQ(SemanticErrorCodeOf(later), 30);
  // The first code stays: 30 is recorded on the name but does not replace 8 on the statement.
  EXPECT_EQ(SemanticErrorCodeOf(assignment), 8);

  // The first GUARD of a block IF shows its errors on the IF too.
  const AST_INDEX condition = Bin(BINARY_DIVIDE, Int("1"), Int("0"));
  const AST_INDEX guard = gen_node(GUARD, ast_null_node, condition, List({}));
  const AST_INDEX block_if = gen_node(IF, ast_null_node, ast_null_node, List({guard}));
  // The condition is never evaluated here, so 90 can reach the block IF only through its GUARD.
  tc_ERROR(sd(), guard, 90);
  EXPECT_EQ(SemanticErrorCodeOf(block_if), 90);
  // A code outside the message table is recorded as the invalid-code error.
  const AST_INDEX odd = Id("odd");
  tc_ERROR(sd(), odd, 4711);
  EXPECT_EQ(SemanticErrorCodeOf(odd), 97);
}

}  // namespace
}  // namespace korvex
