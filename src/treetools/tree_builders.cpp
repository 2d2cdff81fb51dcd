// Tree builders of the translation and the type fixing behind them.
#include "treetools/tree_builders.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "language/type_codes.h"
#include "language/type_rules.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/parse_core.h"
#include "syntax/string_table.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {

namespace {

// The spelling of the zero and the one of each numeric type. A complex
// constant has a real and an imaginary part, each a constant of `part_type`.
struct NumericConstant {
  TypeCode type;
  // Equal to `type` in the rows of non-complex types; for a complex type it is the type of the two
  // parts.
  TypeCode part_type;
  int part_class;
  const char* zero_real;
  // Null here and in `one_imaginary` marks a type without parts: BuildNumericConstant then returns
  // the real part as the whole constant.
  const char* zero_imaginary;
  const char* one_real;
  const char* one_imaginary;
};

constexpr NumericConstant kNumericConstants[] = {
    {TYPE_INTEGER, TYPE_INTEGER, kClassInteger, "0", nullptr, "1", nullptr},
    {TYPE_REAL, TYPE_REAL, kClassReal, "0.0", nullptr, "1.0", nullptr},
    {TYPE_DOUBLE_PRECISION, TYPE_DOUBLE_PRECISION, kClassDouble, "0.0d0", nullptr, "1.0d0",
     nullptr},
    {TYPE_COMPLEX, TYPE_REAL, kClassReal, "0.0", "0.0", "1.0", "0.0"},
    {TYPE_DOUBLE_COMPLEX, TYPE_DOUBLE_PRECISION, kClassDouble, "0.0d0", "0.0d0", "1.0d0", "0.0d0"},
};

// Nodes that hold expressions without being expressions or statements: the
// walk of FixTypes ends at them, as there is no type of theirs to compute.
constexpr int kExpressionHolders[] = {
    INDUCTIVE,      CONDITIONAL, REPETITIVE,  DIM,          PARAM_ELT,       IMPLIED_DO,
    DATA_ELT,       EQUIV_ELT,   COMMON_ELT,  RETURN_LABEL, VALUE_PARAMETER, REPEAT,
    ARRAY_DECL_LEN, TYPE_LEN,    UNIT,        POSTING,      POST_TO,         POST_INC,
    NAMELIST_ELT,   DECL,        NML_SPECIFY,
};

// Leaves: their types are set when they are made.
constexpr int kLeaves[] = {IDENTIFIER, CONSTANT, COMPLEX_CONSTANT, STAR, LABEL_REF, LABEL_DEF,
                           TEXT,       LETTER};

template <std::size_t N>
bool OneOf(int node_type, const int (&types)[N]) {
  return std::find(std::begin(types), std::end(types), node_type) != std::end(types);
}

// Besides the table, the node types numbered from EXIST_QUERY to ERR_SPECIFY count as holders, so
// this test depends on that range staying contiguous.
bool IsExpressionHolder(int node_type) {
  return OneOf(node_type, kExpressionHolders) ||
         (node_type >= EXIST_QUERY && node_type <= ERR_SPECIFY);
}

// Equal real and converted types mean that no conversion is asked for. An operator or assignment
// put above the node later may overwrite the converted type through FixTypes.
void SetTypes(AST_INDEX node, int type) {
  ast_put_real_type(node, type);
  ast_put_converted_type(node, type);
}

AST_INDEX TypedLeaf(int node_type, const char* text, int string_class, int type) {
  const AST_INDEX leaf = gen_leaf(node_type, text, string_class);
  SetTypes(leaf, type);
  return leaf;
}

// Null for a type without a row, such as LOGICAL or CHARACTER; the two callers report that case
// before they use the row.
const NumericConstant* NumericConstantOf(int type) {
  for (const NumericConstant& row : kNumericConstants) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

// For DOUBLE_COMPLEX and the texts "1.0d0" and "0.0d0" this makes two DOUBLE_PRECISION constants
// and joins them under a COMPLEX_CONSTANT typed DOUBLE_COMPLEX. For INTEGER the imaginary text is
// null and the single leaf "1" comes back.
AST_INDEX BuildNumericConstant(const NumericConstant& row, const char* real_part,
                               const char* imaginary_part) {
  const AST_INDEX real = TypedLeaf(CONSTANT, real_part, row.part_class, row.part_type);
  if (imaginary_part == nullptr) return real;
  const AST_INDEX imaginary = TypedLeaf(CONSTANT, imaginary_part, row.part_class, row.part_type);
  const AST_INDEX complex = gen_node(COMPLEX_CONSTANT, real, imaginary);
  SetTypes(complex, row.type);
  return complex;
}

// Being noreturn lets callers dereference a looked-up row right after their null check. The
// message goes to stderr first because the assertion report carries just file and line.
[[noreturn]] void ReportAndAssert(const std::string& message, const char* file, unsigned line) {
  std::fputs(message.c_str(), stderr);
  AssertionReport(file, line);
}

// Depends on the binary operator node types being numbered without gaps; FixBinary relies on the
// same numbering.
bool IsBinaryOperator(int node_type) {
  return node_type >= BINARY_EXPONENT && node_type <= BINARY_NEQV;
}

bool IsUnaryOperator(int node_type) { return node_type == UNARY_MINUS || node_type == UNARY_NOT; }

void FixBinary(AST_INDEX node) {
  const int kind = ast_get_node_type(node);
  const AST_INDEX left = ast_get_son_n(node, 1);
  const AST_INDEX right = ast_get_son_n(node, 2);
  // The operator is the node type's offset from BINARY_EXPONENT, so BinaryOperator must list its
  // values in the same order as the node types. Reordering one of them alone would apply the wrong
  // type rule.
  const auto op = static_cast<BinaryOperator>(kind - BINARY_EXPONENT);
  const BinaryOperatorTypes types =
      TypesOfBinaryOperator(op, ast_get_real_type(left), ast_get_real_type(right));
  ast_put_real_type(node, types.result);
  // Operands that don't fit the operator mark the node itself with TYPE_ERROR and keep the
  // converted types they had.
  if (types.result == TYPE_ERROR) return;
  if (kind == BINARY_EXPONENT) {
    // An INTEGER exponent stays INTEGER whatever the result type: in x ** 2 with a REAL x, the 2
    // is not converted to REAL. An exponent of another type is converted to the result type.
    const bool integer_exponent = ast_get_real_type(right) == TYPE_INTEGER;
    ast_put_converted_type(right, integer_exponent ? TYPE_INTEGER : types.result);
    return;
  }
  ast_put_converted_type(left, types.left);
  ast_put_converted_type(right, types.right);
}

void FixUnary(AST_INDEX node) {
  const auto op =
      ast_get_node_type(node) == UNARY_MINUS ? UnaryOperator::kMinus : UnaryOperator::kNot;
  const AST_INDEX operand = ast_get_son_n(node, 1);
  const UnaryOperatorTypes types = TypesOfUnaryOperator(op, ast_get_real_type(operand));
  ast_put_real_type(node, types.result);
  if (types.result != TYPE_ERROR) ast_put_converted_type(operand, types.operand);
}

// Recomputes the real type of one expression node from its sons.
void FixTypesInternal(AST_INDEX node) {
  const int kind = ast_get_node_type(node);
  if (OneOf(kind, kLeaves)) return;
  if (IsBinaryOperator(kind)) {
    FixBinary(node);
  } else if (IsUnaryOperator(kind)) {
    FixUnary(node);
  } else if (kind == SUBSCRIPT || kind == SUBSTRING || kind == INVOCATION) {
    // A reference has the type of its first son, the array, string or function name. Subscripts
    // and arguments have no influence on it.
    ast_put_real_type(node, ast_get_real_type(ast_get_son_n(node, 1)));
  } else {
    // A node type that is neither a leaf, an operator nor a reference ends here. A new kind of
    // node that can stand above an expression must therefore be handled above or be listed in
    // kExpressionHolders.
    ReportAndAssert(
        Format("FixTypesInternal stumbles over node of type %s\n", ast_node_type_name(kind)),
        __FILE__, __LINE__);
  }
  // A new node has no context yet that converts it: it stands for itself.
  if (ast_get_converted_type(node) == TYPE_UNKNOWN) {
    // When the walk goes on to an operator above, FixBinary or FixUnary may replace this value by
    // the conversion that operator wants.
    ast_put_converted_type(node, ast_get_real_type(node));
  }
}

// Son 1 is the label, so the two sides are sons 2 and 3. In x = 1 with a REAL x, the constant
// keeps its real type INTEGER and gets the converted type REAL.
void FixAssignment(AST_INDEX assignment) {
  const AST_INDEX lhs = ast_get_son_n(assignment, 2);
  const AST_INDEX rhs = ast_get_son_n(assignment, 3);
  if (rhs != ast_null_node) ast_put_converted_type(rhs, ast_get_real_type(lhs));
}

// An existing list is used itself, not copied, so it becomes part of the node being built. A
// single node is wrapped, and null gives an empty list.
AST_INDEX ListOf(AST_INDEX list_or_node) {
  if (list_or_node == ast_null_node) return list_create(ast_null_node);
  return is_list(list_or_node) ? list_or_node : list_create(list_or_node);
}

// The statement that holds `node`; a GUARD stands for its IF.
AST_INDEX EnclosingStatement(AST_INDEX node) {
  // Starts at the node itself, so a position that is already a statement is its own answer.
  AST_INDEX statement = node;
  while (statement != ast_null_node && !is_statement(statement)) statement = tree_out(statement);
  if (ast_get_node_type(statement) == GUARD) statement = tree_out(statement);
  return statement;
}

// A FORMAT keeps its label because input and output statements refer to the format by it. DATA and
// ENTRY are excluded too, as their labels are no targets for a jump.
bool CarriesMovableLabel(AST_INDEX statement) {
  const int kind = ast_get_node_type(statement);
  return is_smp_executable_stmt(statement) && kind != DATA && kind != FORMAT && kind != ENTRY &&
         ast_get_son_n(statement, 1) != ast_null_node;
}

// A COMMENT is ruled out because its son 1 is its text, not a label. A statement with a label of
// its own keeps it, and then nothing is moved.
bool TakesLabel(AST_INDEX statement) {
  return is_statement(statement) && ast_get_node_type(statement) != COMMENT &&
         ast_get_son_n(statement, 1) == ast_null_node;
}

void MoveLabel(AST_INDEX from, AST_INDEX to) {
  const AST_INDEX label = ast_get_son_n(from, 1);
  // Cleared before the label is attached elsewhere, so that the label node never hangs under two
  // statements at once.
  ast_put_son_n(from, 1, ast_null_node);
  ast_put_son_n(to, 1, label);
}

}  // namespace

AST_INDEX TreeTool_gen_ID(int type, std::string_view name) {
  // The copy into a string supplies the terminating NUL that a string_view doesn't promise.
  return TypedLeaf(IDENTIFIER, std::string(name).c_str(), kClassIdentifier, type);
}

AST_INDEX TreeTool_BuildAZero(int type) {
  const NumericConstant* row = NumericConstantOf(type);
  if (row == nullptr) {
    ReportAndAssert(Format("TreeTool_BuildAZero invoked with type %s\n", TypeName(type)), __FILE__,
                    __LINE__);
  }
  return BuildNumericConstant(*row, row->zero_real, row->zero_imaginary);
}

AST_INDEX TreeTool_BuildAOne(int type) {
  const NumericConstant* row = NumericConstantOf(type);
  if (row == nullptr) {
    ReportAndAssert(Format("TreeTool_BuildAOne invoked with type %s\n", TypeName(type)), __FILE__,
                    __LINE__);
  }
  return BuildNumericConstant(*row, row->one_real, row->one_imaginary);
}

AST_INDEX TreeTool_BuildIntegerConstant(int value) {
  // A negative value stays one leaf: -3 becomes the constant "-3", without a UNARY_MINUS node.
  return TypedLeaf(CONSTANT, std::to_string(value).c_str(), kClassInteger, TYPE_INTEGER);
}

AST_INDEX TreeTool_BuildStringConstant(std::string_view text) {
  return TypedLeaf(CONSTANT, std::string(text).c_str(), kClassCharacter, TYPE_CHARACTER);
}

AST_INDEX TreeTool_BuildComment(std::string_view text) {
  // No blank is put between the mark and the text: " begin" gives "C begin", while "begin" gives
  // "Cbegin".
  const std::string line = kGeneratedCommentMark + std::string(text);
  return gen_node(COMMENT, gen_leaf(TEXT, line.c_str(), kClassText));
}

std::string TreeTool_GetCommentText(AST_INDEX comment) {
  KORVEX_ASSERT(ast_get_node_type(comment) == COMMENT);
  const AST_INDEX text = ast_get_son_n(comment, 1);
  // A comment made with a null son, as the anchors of TreeTool are, has no TEXT leaf and gives the
  // empty string.
  if (ast_get_node_type(text) != TEXT) return {};
  return string_table_get_text(ast_get_symbol(text));
}

AST_INDEX TreeTool_BuildAssignment(AST_INDEX lhs, AST_INDEX rhs) {
  const AST_INDEX assignment = gen_node(ASSIGNMENT, ast_null_node, lhs, rhs);
  // Starting at the right-hand side, the walk climbs to the assignment, where FixAssignment sets
  // the conversion. The left-hand side isn't visited, so its real type must be set beforehand.
  FixTypes(rhs);
  return assignment;
}

AST_INDEX TreeTool_BuildExprNode(int op, AST_INDEX left, AST_INDEX right) {
  AST_INDEX node = ast_null_node;
  if (IsBinaryOperator(op)) {
    node = gen_node(op, left, right);
  } else if (IsUnaryOperator(op)) {
    KORVEX_ASSERT(right == ast_null_node);
    node = gen_node(op, left);
  } else {
    KORVEX_ASSERT(false);
  }
  // The types come from the operands' real types, which must be set before the call. The new node
  // has no father yet, so the walk ends with it.
  FixTypes(node);
  return node;
}

AST_INDEX TreeTool_BuildInvocation(int type, std::string_view name, AST_INDEX args) {
  KORVEX_ASSERT(type != TYPE_UNKNOWN);
  // The result type is put on the function's name; FixTypes then copies it from there to the
  // invocation.
  const AST_INDEX invocation = gen_node(INVOCATION, TreeTool_gen_ID(type, name), ListOf(args));
  FixTypes(invocation);
  return invocation;
}

AST_INDEX TreeTool_BuildSubscript(AST_INDEX array, AST_INDEX subscripts) {
  const int type = ast_get_real_type(array);
  KORVEX_ASSERT(type != TYPE_UNKNOWN && type != TYPE_NONE);
  // The array node itself becomes a son of the new node. A caller that still needs it elsewhere
  // must pass in a copy.
  const AST_INDEX subscript = gen_node(SUBSCRIPT, array, ListOf(subscripts));
  FixTypes(subscript);
  return subscript;
}

AST_INDEX TreeTool_BuildSubscript(int type, std::string_view name, AST_INDEX subscripts) {
  KORVEX_ASSERT(type != TYPE_UNKNOWN && type != TYPE_NONE);
  return TreeTool_BuildSubscript(TreeTool_gen_ID(type, name), subscripts);
}

AST_INDEX TreeTool_BuildCall(std::string_view name, AST_INDEX args) {
  const AST_INDEX invocation = gen_node(INVOCATION, TreeTool_gen_ID(TYPE_NONE, name),
                                        args == ast_null_node ? ast_null_node : ListOf(args));
  ast_put_real_type(invocation, TYPE_NONE);
  ast_put_converted_type(invocation, TYPE_NONE);
  return gen_node(CALL, ast_null_node, invocation);
}

AST_INDEX TreeTool_BuildInductiveDo(AST_INDEX var, AST_INDEX start, AST_INDEX end, AST_INDEX step,
                                    AST_INDEX body) {
  // A null step stays a null son. INDUCTIVE is among the expression holders, so a type walk that
  // starts in a loop bound ends here and never converts the bound to the type of the variable.
  const AST_INDEX control = gen_node(INDUCTIVE, var, start, end, step);
  return gen_node(DO, ast_null_node, ast_null_node, ast_null_node, control, ListOf(body));
}

AST_INDEX TreeTool_TreeReplace(AST_INDEX old, AST_INDEX replacement) {
  tree_replace(old, replacement);
  // The new expression may differ in type from the old one, so the operators around it are
  // recomputed up to the statement. With REAL put for an INTEGER operand, an INTEGER sum becomes
  // REAL, and so does the conversion of its other operand.
  FixTypes(replacement);
  return replacement;
}

AST_INDEX TreeTool_TreeReplaceWithPlaceholder(AST_INDEX old) {
  // FixTypes isn't run, so the expressions above keep the types they had with `old`.
  return tree_replace(old, ast_alloc(STAR));
}

AST_INDEX TreeTool_TreeClip(AST_INDEX node) {
  if (in_list(node)) return list_remove_node(node);
  const AST_INDEX father = ast_get_father(node);
  const int son = ast_which_son(father, node);
  // The slot is set to null rather than closed up, so the father's other sons keep their numbers.
  if (son > 0) ast_put_son_n(father, son, ast_null_node);
  return node;
}

void TreeTool_InsertStmtBefore(AST_INDEX stmt, AST_INDEX at, bool move_label) {
  const AST_INDEX statement = EnclosingStatement(at);
  // With `10 x = 1` as the position and an unlabelled y = 2 as the new statement, the result is
  // `10 y = 2` followed by x = 1. If either test fails, the label stays and the statement is
  // inserted all the same.
  if (move_label && CarriesMovableLabel(statement) && TakesLabel(stmt)) MoveLabel(statement, stmt);
  KORVEX_ASSERT(list_insert_before(statement, stmt) != ast_null_node);
}

void TreeTool_InsertStmtAfter(AST_INDEX stmt, AST_INDEX at) {
  const AST_INDEX statement = EnclosingStatement(at);
  KORVEX_ASSERT(list_insert_after(statement, stmt) != ast_null_node);
}

AST_INDEX TreeTool_MakeBinary(AST_INDEX invocation) {
  KORVEX_ASSERT(ast_get_node_type(invocation) == INVOCATION);
  const AST_INDEX args = ast_get_son_n(invocation, 2);
  // Two arguments or fewer need no nesting. The return also guarantees that `rest` below has at
  // least two elements, so front() is valid.
  if (list_length(args) <= 2) return invocation;
  const AST_INDEX function = ast_get_son_n(invocation, 1);
  std::vector<AST_INDEX> rest;
  while (list_length(args) > 1) rest.push_back(list_remove_last(args));
  // rest holds an, an-1, ..., a2: fold from the right.
  AST_INDEX nested = rest.front();
  // For f(a, b, c, d), `rest` is d, c, b and `args` keeps a. The loop makes f(c, d), then f(b,
  // f(c, d)), and the call after it appends that to `args`, giving f(a, f(b, f(c, d))).
  for (std::size_t i = 1; i < rest.size(); ++i) {
    const AST_INDEX pair = list_insert_last(list_create(rest[i]), nested);
    // The name is copied for the inner calls, since the original node stays under the outer
    // invocation. The copy keeps its type, from which the inner call gets its own.
    nested = gen_node(INVOCATION, tree_copy_with_type(function), pair);
    FixTypesInternal(nested);
  }
  list_insert_last(args, nested);
  // Run once the nesting hangs in the tree, so that the expressions around the invocation are
  // brought up to date as well.
  FixTypes(invocation);
  return invocation;
}

AST_INDEX TreeTool_GetVar(AST_INDEX reference) {
  AST_INDEX node = reference;
  // For a(i)(1:3) the loop goes from SUBSTRING to SUBSCRIPT to the identifier a. A constant, an
  // operator or an INVOCATION stops it and gives null.
  while (ast_get_node_type(node) == SUBSCRIPT || ast_get_node_type(node) == SUBSTRING) {
    node = ast_get_son_n(node, 1);
  }
  return ast_get_node_type(node) == IDENTIFIER ? node : ast_null_node;
}

bool TreeTool_IsFunctionEntry(SymDescriptor& sd, std::string_view name) {
  const fst_index_t row = fst_QueryIndex(sd, name);
  if (row < 0) return false;
  const int storage = fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS);
  // SC_FUNCTION alone isn't enough: a function that is merely called has neither SC_ENTRY nor
  // SC_CURRENT_PROC and gives false. A subroutine's entry fails the first test.
  return (storage & SC_FUNCTION) != 0 && (storage & (SC_ENTRY | SC_CURRENT_PROC)) != 0;
}

// Works from the inside out, because the type of a node is read from the real types of its sons.
// In x = a + 1 with a REAL a, starting at the 1, the leaf is left alone, the sum becomes REAL and
// the 1 is converted to REAL, and the assignment then converts the sum to the type of x.
void FixTypes(AST_INDEX node) {
  for (AST_INDEX current = node; current != ast_null_node; current = tree_out(current)) {
    // Argument and subscript lists lie between an expression and its reference; they have no type
    // and are stepped over.
    if (is_list_node(current)) continue;
    if (is_statement(current)) {
      if (ast_get_node_type(current) == ASSIGNMENT) FixAssignment(current);
      return;
    }
    if (IsExpressionHolder(ast_get_node_type(current))) return;
    FixTypesInternal(current);
  }
}

}  // namespace korvex
