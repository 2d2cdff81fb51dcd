// Constant integer evaluation with wrap-around, constant character lengths.
#include "semantics/constant_eval.h"

#include <cstdint>
#include <string_view>

#include "language/semantic_errors.h"
#include "language/type_codes.h"
#include "semantics/semantic_error_recording.h"
#include "syntax/string_table.h"

namespace korvex {

namespace {

// Process-wide: the type checker reads it after an evaluation, and evaluations
// nest only through named constants, which save and restore it.
int g_evaluation_flag = 0;

// A zero divisor is reported with the code the error table shares with an
// incompatible declaration: the table has no message of its own for it.
constexpr int kZeroDivisorError = SEM_INCOMPATIBLE_TYPE_DECLARATION;

// The only place where an error sets both the flag and the record on the node. It calls
// fst_RecordSemanticError and not tc_ERROR, which keeps the promise in the header that the unit's
// Errors count does not change.
void RecordEvaluationError(SymDescriptor& sd, AST_INDEX node, int code) {
  g_evaluation_flag = -1;
  fst_RecordSemanticError(sd, node, code);
}

// Signed overflow is undefined in C++; the arithmetic is done on unsigned
// words and converted back, which wraps modulo 2^32.
std::uint32_t Word(int value) { return static_cast<std::uint32_t>(value); }
int Signed(std::uint32_t word) { return static_cast<int>(word); }

int Power(int base, int exponent) {
  if (base == 0 || base == 1) return base;
  // Parity is tested against 0 because in C++ the remainder of a negative odd number is -1:
  // (-1)**(-3) has -3 % 2 == -1 and gives -1.
  if (exponent < 0) {
    // 1/base**n truncates to 0 except for a base of -1, which stays +-1.
    if (base == -1) return (exponent % 2 == 0) ? 1 : -1;
    return 0;
  }
  std::uint32_t result = 1;
  std::uint32_t square = Word(base);
  // Squares the base once per exponent bit and multiplies in the squares whose bit is set. For
  // 3**5 the bits are 101: result becomes 3, square goes 9, 81, and the last bit gives 3 * 81 =
  // 243. Unsigned words make overflow wrap.
  for (std::uint32_t bits = Word(exponent); bits != 0; bits >>= 1) {
    if ((bits & 1u) != 0) result *= square;
    square *= square;
  }
  return Signed(result);
}

int Divide(SymDescriptor& sd, AST_INDEX node, int left, int right) {
  if (right == 0) {
    // Failed operands evaluate to 0, so a zero divisor may only be the echo of an earlier error.
    // In 1/n with a non-constant n the error on n is already recorded, and no second one is added.
    if (g_evaluation_flag == 0) RecordEvaluationError(sd, node, kZeroDivisorError);
    g_evaluation_flag = -1;
    return 0;
  }
  if (right == -1) return Signed(0u - Word(left));  // INT_MIN / -1 wraps to INT_MIN
  // C++ division truncates toward zero as Fortran requires: -7/2 gives -3.
  return left / right;
}

int DecimalValue(const char* text) {
  std::uint32_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    // Characters other than digits are skipped, and too large a number wraps: "4294967297" is 2^32
    // + 1 and yields 1.
    if (*c >= '0' && *c <= '9') value = value * 10u + static_cast<std::uint32_t>(*c - '0');
  }
  return Signed(value);
}

std::string_view TextOf(AST_INDEX node) { return string_table_get_text(ast_get_symbol(node)); }

void TypeConstant(AST_INDEX node) {
  const int type = ConstantTypeOfStringClass(str_get_type(ast_get_symbol(node)));
  ast_put_real_type(node, type);
  // A converted type that is already set is kept, so typing the leaf again does not undo a
  // conversion chosen for it.
  if (ast_get_converted_type(node) == TYPE_UNKNOWN) ast_put_converted_type(node, type);
}

int EvalNode(SymDescriptor& sd, AST_INDEX node);

// Evaluates a named constant's value expression as an evaluation of its own,
// so that an error inside it is told apart from one found before it.
bool EvalNested(SymDescriptor& sd, AST_INDEX expr, int& value) {
  // The flag starts from 0 so that only errors inside this expression count. In n + k with a bad n
  // and a good k, k still succeeds and its value is stored, and the flag then returns to -1 for
  // the sum.
  const int saved = g_evaluation_flag;
  g_evaluation_flag = 0;
  value = EvalNode(sd, expr);
  const bool failed = g_evaluation_flag != 0;
  g_evaluation_flag = (saved != 0 || failed) ? -1 : 0;
  return !failed;
}

// A named constant is evaluated on first use and its value kept in its row. The status column also
// detects cycles: if a is defined by b and b by a, evaluating a meets a again while it is marked
// kParamEvaluating.
int EvalIdentifier(SymDescriptor& sd, AST_INDEX node) {
  const fst_index_t row = fst_QueryIndex(sd, TextOf(node));
  // A name that is not in the table has a negative row, which fst_IsNamedConstant answers with
  // false.
  if (!fst_IsNamedConstant(sd, row)) {
    RecordEvaluationError(sd, node, SEM_NON_CONSTANT_IN_INT_EXPR);
    return 0;
  }
  const int status = fst_GetFieldByIndex(sd, row, SYMTAB_PARAM_STATUS);
  if (status == kParamEvaluated) return fst_GetFieldByIndex(sd, row, SYMTAB_PARAM_VALUE);
  if (status == kParamEvaluating) {
    RecordEvaluationError(sd, node, SEM_RECURSIVE_PARAMETER);
    return 0;
  }
  // Must be set before the nested evaluation, or a constant defined through itself would recurse
  // without end.
  fst_PutFieldByIndex(sd, row, SYMTAB_PARAM_STATUS, kParamEvaluating);
  int value = 0;
  const auto expr = static_cast<AST_INDEX>(fst_GetFieldByIndex(sd, row, SYMTAB_EXPR));
  if (!EvalNested(sd, expr, value)) {
    // The mark is taken back on failure. Left in place, it would make the next use look like a
    // recursive definition.
    fst_PutFieldByIndex(sd, row, SYMTAB_PARAM_STATUS, kParamNotEvaluated);
    return 0;
  }
  fst_PutFieldByIndex(sd, row, SYMTAB_PARAM_STATUS, kParamEvaluated);
  fst_PutFieldByIndex(sd, row, SYMTAB_PARAM_VALUE, value);
  return value;
}

int EvalConstant(SymDescriptor& sd, AST_INDEX node) {
  // The leaf may not have been typed yet, so its type is derived from its text before it is
  // tested.
  TypeConstant(node);
  if (ast_get_real_type(node) != TYPE_INTEGER) {
    RecordEvaluationError(sd, node, SEM_NON_INTEGER_IN_INT_EXPR);
    return 0;
  }
  return DecimalValue(string_table_get_text(ast_get_symbol(node)));
}

int EvalNode(SymDescriptor& sd, AST_INDEX node) {
  switch (ast_get_node_type(node)) {
    case BINARY_EXPONENT: {
      const int exponent = EvalNode(sd, ast_get_son_n(node, 2));
      const int base = EvalNode(sd, ast_get_son_n(node, 1));
      return Power(base, exponent);
    }
    case BINARY_TIMES:
    case BINARY_PLUS:
    case BINARY_MINUS:
    case BINARY_DIVIDE: {
      // Both operands are evaluated even if the first fails, so errors in either one are recorded.
      const int left = EvalNode(sd, ast_get_son_n(node, 1));
      const int right = EvalNode(sd, ast_get_son_n(node, 2));
      switch (ast_get_node_type(node)) {
        case BINARY_TIMES:
          return Signed(Word(left) * Word(right));
        case BINARY_PLUS:
          return Signed(Word(left) + Word(right));
        case BINARY_MINUS:
          return Signed(Word(left) - Word(right));
        default:
          return Divide(sd, node, left, right);
      }
    }
    case UNARY_MINUS:
      // Negation on words makes the smallest integer work: 2147483648 wraps to -2147483648 when
      // read, and negating it wraps to the same value.
      return Signed(0u - Word(EvalNode(sd, ast_get_son_n(node, 1))));
    case CONSTANT:
      return EvalConstant(sd, node);
    case IDENTIFIER:
      return EvalIdentifier(sd, node);
    default:
      RecordEvaluationError(sd, node, SEM_UNEXPECTED_NODE_IN_EXPRESSION);
      return 0;
  }
}

// Characters of a constant in the lexer's quoted form: the text between the
// quotes, where a backslash and the character after it stand for one.
int QuotedLength(std::string_view quoted) {
  // Without two quotes there is no inner text, and the subtraction below would wrap around for an
  // empty view.
  if (quoted.size() < 2) return 0;
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  int length = 0;
  for (std::size_t i = 0; i < inner.size(); ++i, ++length) {
    // Steps over the escaped character so that the pair counts once: the inner text a\'b has four
    // characters and length 3. A lone backslash at the end counts as one.
    if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
  }
  return length;
}

bool IsCharacterConstant(AST_INDEX node) {
  if (ast_get_real_type(node) == TYPE_UNKNOWN) TypeConstant(node);
  return ast_get_real_type(node) == TYPE_CHARACTER;
}

}  // namespace

int ErrorInEvaluation() { return g_evaluation_flag; }

int evalConstantIntExpr(SymDescriptor& sd, AST_INDEX expr, int& value) {
  // Starts a fresh evaluation by clearing the shared flag. Nested evaluations must go through
  // EvalNested instead, since a call here would wipe out an error already found by the outer one.
  g_evaluation_flag = 0;
  value = EvalNode(sd, expr);
  // The operators go on computing after an error, so the number they arrive at is discarded.
  if (g_evaluation_flag != 0) value = 0;
  return g_evaluation_flag;
}

bool fst_IsNamedConstant(SymDescriptor& sd, fst_index_t row) {
  if (row < 0) return false;
  return fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS) == OC_IS_DATA &&
         fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS) == SC_CONSTANT;
}

// Adds up lengths without building the text: 'ab'//'cde' gives 2 + 3 = 5. On failure length is 0,
// and the error is recorded once, at the innermost part that failed.
bool ConstCharExprLength(SymDescriptor& sd, AST_INDEX expr, int& length) {
  length = 0;
  switch (ast_get_node_type(expr)) {
    case BINARY_CONCAT: {
      int left = 0;
      int right = 0;
      if (!ConstCharExprLength(sd, ast_get_son_n(expr, 1), left)) return false;
      if (!ConstCharExprLength(sd, ast_get_son_n(expr, 2), right)) return false;
      length = left + right;
      return true;
    }
    case CONSTANT:
      if (!IsCharacterConstant(expr)) break;
      length = QuotedLength(TextOf(expr));
      return true;
    case IDENTIFIER: {
      const fst_index_t row = fst_QueryIndex(sd, TextOf(expr));
      if (!fst_IsNamedConstant(sd, row)) break;
      if (fst_GetFieldByIndex(sd, row, SYMTAB_PARAM_STATUS) == kParamEvaluating) {
        fst_RecordSemanticError(sd, expr, SEM_RECURSIVE_PARAMETER);
        return false;
      }
      // The status serves here only as a guard against recursion, shared with EvalIdentifier.
      fst_PutFieldByIndex(sd, row, SYMTAB_PARAM_STATUS, kParamEvaluating);
      const auto value = static_cast<AST_INDEX>(fst_GetFieldByIndex(sd, row, SYMTAB_EXPR));
      const bool ok = ConstCharExprLength(sd, value, length);
      // Reset on success as well, because no length is stored. Marking the row kParamEvaluated
      // would make EvalIdentifier return a SYMTAB_PARAM_VALUE that was not computed here.
      fst_PutFieldByIndex(sd, row, SYMTAB_PARAM_STATUS, kParamNotEvaluated);
      return ok;
    }
    default:
      break;
  }
  tc_ERROR(sd, expr, SEM_ILLEGAL_CHARACTER_CONSTANT);
  return false;
}

// Looks at the form only and evaluates nothing. True does not promise that evalConstantIntExpr
// succeeds: .not. of a constant passes here, while EvalNode reports UNARY_NOT as an unexpected
// node.
bool isConstantExpr(SymDescriptor& sd, AST_INDEX node) {
  const int type = ast_get_node_type(node);
  if (type == CONSTANT) return true;
  if (type == IDENTIFIER) return fst_IsNamedConstant(sd, fst_QueryIndex(sd, TextOf(node)));
  if (type == UNARY_MINUS || type == UNARY_NOT) return isConstantExpr(sd, ast_get_son_n(node, 1));
  // Depends on the numbering of node types: the binary operators must stay together between
  // BINARY_EXPONENT and BINARY_NEQV.
  if (type >= BINARY_EXPONENT && type <= BINARY_NEQV) {
    return isConstantExpr(sd, ast_get_son_n(node, 1)) && isConstantExpr(sd, ast_get_son_n(node, 2));
  }
  return false;
}

int ConstantTypeOfStringClass(int string_class) {
  struct ClassType {
    int string_class;
    int type;
  };
  // The keys must match the classes that str_get_type returns. Two classes share TYPE_INTEGER, and
  // EvalConstant accepts either.
  static constexpr ClassType kConstantTypes[] = {
      {4, TYPE_INTEGER},          {20, TYPE_INTEGER}, {5, TYPE_REAL},
      {6, TYPE_DOUBLE_PRECISION}, {8, TYPE_LOGICAL},  {10, TYPE_CHARACTER},
      {19, TYPE_EXACT_PRECISION},
  };
  for (const ClassType& entry : kConstantTypes) {
    if (entry.string_class == string_class) return entry.type;
  }
  // A class without an entry gives TYPE_UNKNOWN, which EvalConstant then reports as a non-integer.
  return TYPE_UNKNOWN;
}

}  // namespace korvex
