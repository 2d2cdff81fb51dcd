// Real and converted types of checked expressions, the exchange of array
// elements and function references, and statement functions with their
// expansion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/type_codes.h"
#include "syntax/ast_tree.h"
#include "syntax/string_table.h"
#include "type_checker_test_support.h"

namespace korvex {
namespace {

using testing_support::CheckedModule;

// Statements are wrapped in a subroutine, checked by CheckedModule, and the types are then read
// off the checked tree, mostly from the right side of the last statement. Two tables cover
// operators with their operands and the result types of references. The single tests after them
// build nodes by hand, check a tree twice, or look at which node type a form such as A(I) ends up
// with. The expansion tests work on a typed copy of the right side and free the tree that the
// expansion returns, so the module's own tree stays as checked.
std::vector<std::string> InSubroutine(const std::vector<std::string>& body) {
  std::vector<std::string> lines{"SUBROUTINE T(P, N)"};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("END");
  return lines;
}

std::string Types(AST_INDEX node) {
  return std::string(ast_node_type_name(ast_get_node_type(node))) + " " +
         TypeShortName(ast_get_real_type(node)) + "->" +
         TypeShortName(ast_get_converted_type(node));
}

// Compares constants by spelling, not by value: "3.0" would not match "3.00". The node must be a
// leaf that carries a symbol.
std::string Text(AST_INDEX leaf) { return string_table_get_text(ast_get_symbol(leaf)); }

// The right side of the last statement of the body.
AST_INDEX LastRightSide(CheckedModule& module) {
  // The list ends with the last statement of the body, not with END, so that statement has to be
  // an assignment: son 3 is its right side and son 2 its left side.
  const AST_INDEX body = get_stmts_in_scope(module.Unit(1));
  return ast_get_son_n(list_last(body), 3);
}

// The right side must have two sons, which holds for binary operators and for complex constants.
struct ExpressionCase {
  const char* name;
  std::vector<std::string> body;
  // The right side of the last assignment, then its first and second sons.
  std::string node;
  std::string left;
  std::string right;
};

// The rows show where a conversion lands. In X * 2 the constant becomes real, INT->REAL, but in X
// ** 2 the exponent stays INT->INT. In I .LT. D both operands meet at double precision while the
// result is logical. The outer node's converted type comes from the variable assigned: X ** 2 is
// REAL->DBLP because D is double precision.
const ExpressionCase kExpressionCases[] = {
    {"IntegerPlusReal",
     {"INTEGER I", "X = I + 2.0"},
     "BINARY_PLUS REAL->REAL",
     "IDENTIFIER INT->REAL",
     "CONSTANT REAL->REAL"},
    {"RealToInteger",
     {"I = X * 2"},
     "BINARY_TIMES REAL->INT",
     "IDENTIFIER REAL->REAL",
     "CONSTANT INT->REAL"},
    {"PowerKeepsIntegerExponent",
     {"DOUBLE PRECISION D", "D = X ** 2"},
     "BINARY_EXPONENT REAL->DBLP",
     "IDENTIFIER REAL->REAL",
     "CONSTANT INT->INT"},
    {"ComparisonCommonType",
     {"LOGICAL L", "DOUBLE PRECISION D", "L = I .LT. D"},
     "BINARY_LT LGCL->LGCL",
     "IDENTIFIER INT->DBLP",
     "IDENTIFIER DBLP->DBLP"},
    {"ComplexTimesReal",
     {"COMPLEX C", "C = C * X"},
     "BINARY_TIMES CPLX->CPLX",
     "IDENTIFIER CPLX->CPLX",
     "IDENTIFIER REAL->CPLX"},
    {"DoubleComplexConstant",
     {"COMPLEX*16 Z", "Z = (1, 2.0D0)"},
     "COMPLEX_CONSTANT DCPX->DCPX",
     "CONSTANT INT->DBLP",
     "CONSTANT DBLP->DBLP"},
    {"Concatenation",
     {"CHARACTER*4 C, D", "C = D // 'AB'"},
     "BINARY_CONCAT CHAR->CHAR",
     "IDENTIFIER CHAR->CHAR",
     "CONSTANT CHAR->CHAR"},
};

class ExpressionTypes : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(ExpressionTypes, OperatorAndOperands) {
  const ExpressionCase& c = GetParam();
  CheckedModule module(InSubroutine(c.body));
  // A row must be valid Fortran, since an expression in error can have the type ERR, which would
  // make the comparisons below hard to read.
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  const AST_INDEX node = LastRightSide(module);
  EXPECT_EQ(Types(node), c.node);
  EXPECT_EQ(Types(ast_get_son_n(node, 1)), c.left);
  EXPECT_EQ(Types(ast_get_son_n(node, 2)), c.right);
}

INSTANTIATE_TEST_SUITE_P(TypeChecker, ExpressionTypes, ::testing::ValuesIn(kExpressionCases),
                         [](const ::testing::TestParamInfo<ExpressionCase>& info) {
                           return std::string(info.param.name);
                         });

// Just the outermost node is compared, so a row says nothing about the types of its arguments.
struct ReferenceCase {
  const char* name;
  std::vector<std::string> body;
  std::string node;  // the right side of the last statement
};

// Whether G(1) is SUBSCRIPT or INVOCATION depends on the declaration: REAL G(3) makes it an
// element, INTEGER G leaves it a function. In the Specific row D is undeclared and so real, which
// gives DBLP->REAL for DSQRT.
const ReferenceCase kReferenceCases[] = {
    {"GenericOfDouble", {"DOUBLE PRECISION D", "D = ABS(D)"}, "INVOCATION DBLP->DBLP"},
    {"AbsOfComplex", {"X = ABS((1.0, 2.0))"}, "INVOCATION REAL->REAL"},
    {"ConjugateKeepsDoublePrecision", {"COMPLEX*16 Z", "Z = CONJG(Z)"}, "INVOCATION DCPX->DCPX"},
    {"ConjugateOfComplex", {"COMPLEX C", "C = CONJG(C)"}, "INVOCATION CPLX->CPLX"},
    {"GenericOfIntegers", {"I = MAX(I, 2, N)"}, "INVOCATION INT->INT"},
    {"FixedResultGeneric", {"INTEGER I", "Y = REAL(I)"}, "INVOCATION REAL->REAL"},
    {"Specific", {"D = DSQRT(1D0)"}, "INVOCATION DBLP->REAL"},
    {"UserFunction", {"INTEGER G", "X = G(1)"}, "INVOCATION INT->REAL"},
    {"ArrayElement", {"REAL G(3)", "Y = G(1)"}, "SUBSCRIPT REAL->REAL"},
    {"FunctionOfArrayElement", {"REAL G(3)", "Y = F(G(1))"}, "INVOCATION REAL->REAL"},
};

class ReferenceTypes : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceTypes, ResultType) {
  const ReferenceCase& c = GetParam();
  CheckedModule module(InSubroutine(c.body));
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  // The converted half covers the assignment too: G(1) of an integer function assigned to X reads
  // INT->REAL.
  EXPECT_EQ(Types(LastRightSide(module)), c.node);
}

INSTANTIATE_TEST_SUITE_P(TypeChecker, ReferenceTypes, ::testing::ValuesIn(kReferenceCases),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) {
                           return std::string(info.param.name);
                         });

// The parser builds complex constants of constant parts only; a part that
// is a variable is still refused when such a node is built.
TEST(TypeCheckerExpressions, ComplexConstantNeedsConstantParts) {
  // The statement itself does not matter; the module supplies a selected tree table for the nodes
  // built below and a symbol table to check them against.
  CheckedModule module(InSubroutine({"X = 1.0"}));
  // Symbol tables hold names in lower case, though the source says SUBROUTINE T.
  SymDescriptor& sd = module.Symbols("t");
  // Stands for (1, -2.0), showing that a signed constant is accepted as a part.
  const AST_INDEX good = gen_node(COMPLEX_CONSTANT, gen_leaf(CONSTANT, "1", 4),
                                  gen_node(UNARY_MINUS, gen_leaf(CONSTANT, "2.0", 5)));
  EXPECT_EQ(tcExprCheck(sd, good), TYPE_COMPLEX);
  EXPECT_EQ(Types(good), "COMPLEX_CONSTANT CPLX->CPLX");
  EXPECT_EQ(Types(ast_get_son_n(good, 1)), "CONSTANT INT->REAL");
  EXPECT_EQ(SemanticErrorCodeOf(good), 0);
  const AST_INDEX bad =
      gen_node(COMPLEX_CONSTANT, gen_leaf(CONSTANT, "1", 4), gen_leaf(IDENTIFIER, "x", 13));
  // The return value is complex even for a refused constant. The failure shows in the real type
  // ERR and in the code on the node, so a caller cannot detect it from the result alone.
  EXPECT_EQ(tcExprCheck(sd, bad), TYPE_COMPLEX);
  EXPECT_EQ(Types(bad), "COMPLEX_CONSTANT ERR->CPLX");
  EXPECT_EQ(SemanticErrorCodeOf(bad), SEM_INVALID_COMPLEX_CONSTANT);
  // Neither tree hangs below the module's root, so the test frees both itself, while the table
  // that holds them is still selected.
  tree_free(good);
  tree_free(bad);
}

// G(2) inside an argument list must end up as an array element, while the enclosing F(...) stays a
// function reference.
TEST(TypeCheckerForms, ArrayArgumentBecomesElementAndStays) {
  CheckedModule module(InSubroutine({"REAL G(3)", "Y = F(G(2))"}));
  const AST_INDEX call = LastRightSide(module);
  // Son 1 of an invocation is the function name and son 2 the list of arguments; a SUBSCRIPT is
  // laid out the same way.
  const AST_INDEX argument = list_first(ast_get_son_n(call, 2));
  EXPECT_EQ(Types(argument), "SUBSCRIPT REAL->REAL");
  EXPECT_EQ(Types(list_first(ast_get_son_n(argument, 2))), "CONSTANT INT->INT");
  // A second check meets the repaired forms and changes nothing.
  module.Check();
  // Check() replaces the symbol tables but keeps the tree, so the right side is fetched anew below
  // to see what the second pass left there. A SymDescriptor taken before the call must not be used
  // after it.
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  EXPECT_EQ(Types(ast_get_son_n(LastRightSide(module), 0 + 1)), "IDENTIFIER REAL->REAL");
  EXPECT_EQ(ast_get_node_type(list_first(ast_get_son_n(LastRightSide(module), 2))), SUBSCRIPT);
}

// A has no array declaration and no executable statement comes first, so A(I) = 0 defines a
// function. The actual 2 is an integer like the dummy I, hence no type error, and the result is
// real by A's implicit type.
TEST(TypeCheckerForms, ElementAssignmentInDeclarationsIsStatementFunction) {
  CheckedModule module(InSubroutine({"A(I) = 0", "X = A(2)"}));
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  EXPECT_EQ(ast_get_node_type(module.Statement(1, 1)), STMT_FUNCTION);
  EXPECT_EQ(Types(LastRightSide(module)), "INVOCATION REAL->REAL");
  EXPECT_EQ(module.Field("t", "a", SYMTAB_STORAGE_CLASS), SC_STMT_FUNC);
}

// The counterpart of the test above: the declaration REAL A(3) alone turns the same statement into
// an assignment. It is statement 2 because the declaration counts as statement 1.
TEST(TypeCheckerForms, StatementFunctionOfArrayIsAssignment) {
  CheckedModule module(InSubroutine({"REAL A(3)", "A(I) = 0"}));
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  const AST_INDEX statement = module.Statement(1, 2);
  EXPECT_EQ(ast_get_node_type(statement), ASSIGNMENT);
  EXPECT_EQ(Types(ast_get_son_n(statement, 2)), "SUBSCRIPT REAL->REAL");
}

// X = 1.0 ends the part where definitions may stand, so F(X) is taken as an element of F, which
// has no dimensions, and the subscript count is wrong.
TEST(TypeCheckerForms, StatementFunctionAfterExecutableIsAssignment) {
  CheckedModule module(InSubroutine({"X = 1.0", "F(X) = X * 2"}));
  EXPECT_EQ(ast_get_node_type(module.Statement(1, 2)), ASSIGNMENT);
  EXPECT_EQ(module.Codes(), std::vector<int>{SEM_WRONG_SUBSCRIPT_COUNT});
}

// Covers both ways of nesting: F inside the definition of G, and F inside an actual argument. Y
// becomes 3.0, so F(Y) gives 3.0 * 2, and Z becomes F(1.5), which gives 1.5 * 2.
TEST(TypeCheckerStatementFunctions, ExpansionSubstitutesActualsThroughNestedDefinitions) {
  CheckedModule module(InSubroutine({"F(X) = X * 2", "G(Y, Z) = F(Y) + Z", "W = G(3.0, F(1.5))"}));
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  SymDescriptor& sd = module.Symbols("t");
  const AST_INDEX expression = tree_copy_with_type(LastRightSide(module));
  // Go on with the returned index, not with the one passed in: the root was an invocation of G and
  // is now the sum.
  const AST_INDEX expanded = expand_stmt_funcs(sd, expression);
  // ((3.0 * 2) + (1.5 * 2)): every invocation is gone, the actuals stand in
  // for the dummies.
  ASSERT_EQ(ast_get_node_type(expanded), BINARY_PLUS);
  const AST_INDEX left = ast_get_son_n(expanded, 1);
  const AST_INDEX right = ast_get_son_n(expanded, 2);
  ASSERT_EQ(ast_get_node_type(left), BINARY_TIMES);
  EXPECT_EQ(Text(ast_get_son_n(left, 1)), "3.0");
  ASSERT_EQ(ast_get_node_type(right), BINARY_TIMES);
  EXPECT_EQ(Text(ast_get_son_n(right, 1)), "1.5");
  EXPECT_EQ(Types(expanded), "BINARY_PLUS REAL->REAL");
  tree_free(expanded);
}

// Two edge cases: a definition that is just its dummy, so the actual 2.5 replaces the whole
// reference, and one without dummies, where C() becomes 4.5.
TEST(TypeCheckerStatementFunctions, IdentityAndConstantDefinitionsExpand) {
  CheckedModule module(InSubroutine({"F(X) = X", "C() = 4.5", "W = F(2.5) + C()"}));
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  const AST_INDEX expanded =
      expand_stmt_funcs(module.Symbols("t"), tree_copy_with_type(LastRightSide(module)));
  ASSERT_EQ(ast_get_node_type(expanded), BINARY_PLUS);
  EXPECT_EQ(Text(ast_get_son_n(expanded, 1)), "2.5");
  EXPECT_EQ(Text(ast_get_son_n(expanded, 2)), "4.5");
  tree_free(expanded);
}

// With two actuals for one dummy there is no valid substitution, so the reference is left as an
// INVOCATION and the error code stays the only sign.
TEST(TypeCheckerStatementFunctions, WrongArgumentCountStaysUnexpanded) {
  CheckedModule module(InSubroutine({"F(X) = X * 2", "W = F(1.0, 2.0)"}));
  EXPECT_EQ(module.Codes(), std::vector<int>{SEM_STMT_FUNC_ARG_COUNT});
  const AST_INDEX expression = tree_copy_with_type(LastRightSide(module));
  const AST_INDEX expanded = expand_stmt_funcs(module.Symbols("t"), expression);
  EXPECT_EQ(ast_get_node_type(expanded), INVOCATION);
  tree_free(expanded);
}

// Checks what expansion relies on: the number of dummies, their positions and the stored body.
TEST(TypeCheckerStatementFunctions, DefinitionRecordsDummiesAndExpansion) {
  CheckedModule module(InSubroutine({"F(X, Y) = X - Y", "W = F(1.0, 2.0)"}));
  SymDescriptor& sd = module.Symbols("t");
  const fst_index_t row = fst_QueryIndex(sd, "f");
  EXPECT_EQ(fst_GetFieldByIndex(sd, row, SYMTAB_NARGS), 2);
  ASSERT_NE(fst_GetFormals(sd, row), nullptr);
  // Positions count from 1, so the second dummy is at 2.
  EXPECT_EQ(fst_GetFormals(sd, row)->PositionOf("y"), 2);
  // Both bits must be set; masking lets the field hold others as well.
  EXPECT_EQ(module.Field("t", "x", SYMTAB_OBJECT_CLASS) & (OC_IS_STMT_FUNC_DUMMY | OC_IS_DATA),
            OC_IS_STMT_FUNC_DUMMY | OC_IS_DATA);
  // The table stores the expansion's tree index as a plain word, so it needs a cast back before
  // use as a node.
  const auto expansion =
      static_cast<AST_INDEX>(fst_GetFieldByIndex(sd, row, SYMTAB_EXPANDED_STMT_FUNC));
  ASSERT_NE(expansion, ast_null_node);
  EXPECT_EQ(ast_get_node_type(expansion), BINARY_MINUS);
}

}  // namespace
}  // namespace korvex
