// Typing of expressions: constants, operators, names, array elements,
// substrings and labels. Every expression node gets a real type (the type of
// its value) and a converted type (the type its context wants).
#include "language/semantic_errors.h"
#include "language/type_codes.h"
#include "language/type_rules.h"
#include "semantics/constant_eval.h"
#include "semantics/semantic_error_recording.h"
#include "semantics/type_checker.h"
#include "semantics/type_checker_internal.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"

namespace korvex {

namespace {

using namespace tc;

// Types expression trees from the leaves up. tcExprCheck dispatches on the node type; an operator
// first checks its sons, asks the type rules for operand and result types, converts the sons and
// then types itself. Names take their type from their symbol row, and the walk from a name up to
// its statement decides whether a procedure or a whole array may stand there. A check can replace
// the node it was given, as when a subscripted name without dimensions becomes an INVOCATION, so
// callers fetch a son again after checking it.
bool IsBinaryOperator(int node_type) {
  return node_type >= BINARY_EXPONENT && node_type <= BINARY_NEQV;
}

// Checks son `n` of `father` and returns the son now in that place.
AST_INDEX CheckSon(SymDescriptor& sd, AST_INDEX father, int n) {
  // The son's handle is not kept across the check, since CheckSubscript may put an INVOCATION in
  // its place.
  tcExprCheck(sd, ast_get_son_n(father, n));
  return ast_get_son_n(father, n);
}

int CheckBinary(SymDescriptor& sd, AST_INDEX node) {
  const AST_INDEX left = CheckSon(sd, node, 1);
  const AST_INDEX right = CheckSon(sd, node, 2);
  // Maps node types to operators by distance: BINARY_EXPONENT becomes 0, the next node type 1, and
  // so on. The two enumerations therefore have to stay in the same order.
  const auto op = static_cast<BinaryOperator>(ast_get_node_type(node) - BINARY_EXPONENT);
  const BinaryOperatorTypes types =
      TypesOfBinaryOperator(op, ast_get_converted_type(left), ast_get_converted_type(right));
  if (types.result == TYPE_ERROR) {
    tc_ERROR(sd, node, SEM_TYPE_INVALID_IN_CONTEXT);
    // The error is kept as the real type, while the converted type, which an enclosing operator
    // reads, is only unknown. The operands stay unconverted.
    SetTypes(node, TYPE_ERROR, TYPE_UNKNOWN);
    return TYPE_UNKNOWN;
  }
  // Each operand has its own target type, so one side may be converted while the other keeps its
  // type.
  Convert(left, types.left);
  Convert(right, types.right);
  SetTypes(node, types.result, types.result);
  return types.result;
}

int CheckUnary(SymDescriptor& sd, AST_INDEX node) {
  const AST_INDEX operand = CheckSon(sd, node, 1);
  // tcExprCheck sends only UNARY_MINUS and UNARY_NOT here, so anything other than minus is NOT.
  const UnaryOperator op =
      ast_get_node_type(node) == UNARY_MINUS ? UnaryOperator::kMinus : UnaryOperator::kNot;
  const UnaryOperatorTypes types = TypesOfUnaryOperator(op, ast_get_converted_type(operand));
  if (types.result == TYPE_ERROR) {
    tc_ERROR(sd, node, SEM_TYPE_INVALID_IN_CONTEXT);
    SetTypes(node, TYPE_ERROR, TYPE_UNKNOWN);
    return TYPE_UNKNOWN;
  }
  Convert(operand, types.operand);
  SetTypes(node, types.result, types.result);
  return types.result;
}

int CheckConstant(AST_INDEX node) {
  // The string class of the leaf's symbol settles the type; no symbol row is involved.
  const int type = ConstantTypeOfStringClass(str_get_type(ast_get_symbol(node)));
  SetTypes(node, type, type);
  return type;
}

int CheckComplexConstant(SymDescriptor& sd, AST_INDEX node) {
  const AST_INDEX real_part = CheckSon(sd, node, 1);
  const AST_INDEX imaginary_part = CheckSon(sd, node, 2);
  // One double precision part is enough to make both double: in (1, 2.0D0) the integer 1 is
  // converted to double precision too.
  const bool double_part = ast_get_converted_type(real_part) == TYPE_DOUBLE_PRECISION ||
                           ast_get_converted_type(imaginary_part) == TYPE_DOUBLE_PRECISION;
  const int part = double_part ? TYPE_DOUBLE_PRECISION : TYPE_REAL;
  // Relies on the type codes placing each complex type two above the type of its parts.
  const int complex = part + 2;
  int real_type = complex;
  if (!isConstantExpr(sd, real_part) || !isConstantExpr(sd, imaginary_part)) {
    tc_ERROR(sd, node, SEM_INVALID_COMPLEX_CONSTANT);
    // Only the real type records the error; the converted type remains complex, so the surrounding
    // expression is typed as if the constant were good.
    real_type = TYPE_ERROR;
  }
  SetTypes(node, real_type, complex);
  Convert(real_part, part);
  Convert(imaginary_part, part);
  return complex;
}

// Whether `node` stands somewhere inside an EQUIVALENCE statement.
bool InEquivalence(AST_INDEX node) {
  for (AST_INDEX up = tree_out(node); up != ast_null_node; up = tree_out(up)) {
    // Tested before is_statement because an EQUIVALENCE is itself a statement, and the other order
    // would end the walk with false.
    if (Is(up, EQUIVALENCE)) return true;
    if (is_statement(up)) return false;
  }
  return false;
}

bool IsAssignedVariable(AST_INDEX node) {
  const AST_INDEX father = ast_get_father(node);
  // Son 2 of an ASSIGNMENT is its target. Only the target node itself matches, not a name or
  // subscript inside it.
  return Is(father, ASSIGNMENT) && ast_get_son_n(father, 2) == node;
}

// The procedure-name rule: a procedure name may not stand as a term, except
// a function's (or entry's) own name, which is its result variable.
void CheckProcedureAsTerm(SymDescriptor& sd, AST_INDEX identifier, fst_index_t row) {
  if ((ObjectClass(sd, row) & OC_IS_EXECUTABLE) == 0) return;
  const int storage = StorageClass(sd, row);
  // In FUNCTION F the name F carries SC_FUNCTION and SC_CURRENT_PROC and may be used as a
  // variable. An entry of a subroutine lacks SC_FUNCTION and is reported.
  const bool result_variable =
      (storage & SC_FUNCTION) != 0 && (storage & (SC_ENTRY | SC_CURRENT_PROC)) != 0;
  if (result_variable) return;
  tc_ERROR(sd, identifier, SEM_PROCEDURE_AS_TERM);
  // Changes only the converted type, so CheckIdentifier has to set both types before the walk that
  // leads here.
  ast_put_converted_type(identifier, TYPE_UNKNOWN);
}

// Where an identifier stands: the statement the walk up from it reached
// (null when a declaration or an invocation ended the walk first), and
// whether it lies in an I/O list.
struct IdentifierContext {
  AST_INDEX statement = ast_null_node;
  bool io = false;
};

// Under these fathers a name is being declared, not used, so the walk ends without naming a
// statement.
bool IsDeclarationContext(int node_type) {
  return node_type == FUNCTION || node_type == SUBROUTINE || node_type == ARRAY_DECL_LEN ||
         node_type == EXTERNAL || node_type == INTRINSIC || node_type == ENTRY;
}

// These statements may take a whole array as an item, as in PRINT *, A.
bool IsIoList(int node_type) {
  return node_type == PRINT || node_type == READ_SHORT || node_type == READ_LONG ||
         node_type == WRITE;
}

// Walks from an identifier up to its statement, applying the procedure-name
// rule once it is known to stand in an expression.
IdentifierContext WalkToStatement(SymDescriptor& sd, AST_INDEX node, fst_index_t row) {
  IdentifierContext context;
  bool rule_applied = false;
  auto apply_rule = [&] {
    // The walk asks for the rule at each level it climbs; the flag keeps one misuse from being
    // reported several times.
    if (!rule_applied) CheckProcedureAsTerm(sd, node, row);
    rule_applied = true;
  };
  AST_INDEX current = node;
  while (current != ast_null_node && !is_statement(current)) {
    // An element reaches its father through the head of its list, so the walk moves to the head
    // first.
    if (in_list(current)) {
      current = list_head(current);
      continue;
    }
    const AST_INDEX father = ast_get_father(current);
    const int father_type = father == ast_null_node ? NULL_NODE : ast_get_node_type(father);
    if (father == ast_null_node || IsDeclarationContext(father_type)) return context;
    // In CALL S(G) the name is itself an argument. In CALL S(G+1) the rule was already applied at
    // the plus, and the name does not count as a passed procedure.
    if (father_type == INVOCATION) {
      // Only a name that is itself an actual argument is a passed procedure.
      if (in_list(node) && list_head(node) == current && ast_get_son_n(father, 2) == current &&
          (ObjectClass(sd, row) & OC_IS_EXECUTABLE) != 0) {
        CheckProcedureArgument(sd, node, row);
      }
      return context;
    }
    // Son 2 of a STMT_FUNCTION is the name being defined, which is not a term.
    if (father_type != STMT_FUNCTION || ast_get_son_n(father, 2) != node) apply_rule();
    // The father is examined before it becomes current; the loop ends on reaching a statement, so
    // a PRINT would otherwise never be noticed.
    context.io = context.io || IsIoList(father_type);
    current = father;
  }
  context.statement = current;
  return context;
}

}  // namespace

namespace tc {

int CheckIdentifier(SymDescriptor& sd, AST_INDEX node) {
  const fst_index_t row = FindOrInsert(sd, node);
  const int type = RowType(sd, row);
  SetTypes(node, type, type);
  // A row with none of the low four class bits set becomes data through this use. A name already
  // classed, say as a procedure, keeps its class.
  if ((ObjectClass(sd, row) & 0xF) == 0) SetObjectClass(sd, row, ObjectClass(sd, row) | OC_IS_DATA);
  const IdentifierContext context = WalkToStatement(sd, node, row);
  // With A(10), B = A + 1 is reported. CALL S(A) is not, since its walk yields no statement, nor
  // is PRINT *, A, thanks to the io flag.
  if (context.statement != ast_null_node && Dimensions(sd, row) > 0 && !context.io &&
      !is_supported_smp_specification_stmt(context.statement)) {
    tc_ERROR(sd, node, SEM_WRONG_SUBSCRIPT_COUNT);  // a whole array used as a term
  }
  // Read back from the node because the walk may have changed the converted type to unknown.
  return ast_get_converted_type(node);
}

int CheckSubscript(SymDescriptor& sd, AST_INDEX node) {
  const AST_INDEX name = ast_get_son_n(node, 1);
  const fst_index_t row = FindOrInsert(sd, name);
  const int type = RowType(sd, row);
  SetTypes(node, type, type);
  SetTypes(name, type, type);
  const int dimensions = Dimensions(sd, row);
  // A dimension count in the row is what marks the name as an array; without one the same syntax
  // can only be a function call.
  if (dimensions > 0) {
    const AST_INDEX subscripts = ast_get_son_n(node, 2);
    const int count = is_list(subscripts) ? list_length(subscripts) : 0;
    for (int i = 1; i <= count; ++i) {
      tcExprCheck(sd, list_retrieve(subscripts, i));
      // Retrieved again instead of being kept from the line before, as the check may have
      // exchanged the subscript.
      Convert(list_retrieve(subscripts, i), TYPE_INTEGER);
    }
    if (count != dimensions) tc_ERROR(sd, node, SEM_WRONG_SUBSCRIPT_COUNT);
    return type;
  }
  // A call can be neither assigned to nor equivalenced, so in these places the missing dimensions
  // are the error.
  if (IsAssignedVariable(node) || InEquivalence(node)) {
    tc_ERROR(sd, node, SEM_WRONG_SUBSCRIPT_COUNT);
    return type;
  }
  // In X = F(2) with no dimensions for F, the node is exchanged for an INVOCATION, and the new
  // node is the one checked.
  return CheckInvocation(sd, ExchangeReference(node, INVOCATION), false);
}

int CheckSubstring(SymDescriptor& sd, AST_INDEX node) {
  AST_INDEX string = ast_get_son_n(node, 1);
  if (Is(string, SUBSCRIPT)) {
    CheckSubscript(sd, string);
    // If the subscript turned out to be a call, this is now an INVOCATION, for which no name is
    // found below, and the substring is reported as invalid.
    string = ast_get_son_n(node, 1);
  }
  AST_INDEX name = ast_null_node;
  if (Is(string, IDENTIFIER)) name = string;
  if (Is(string, SUBSCRIPT)) name = ast_get_son_n(string, 1);
  if (name == ast_null_node) {
    tc_ERROR(sd, node, SEM_INVALID_SUBSTRING);
    return TYPE_UNKNOWN;
  }
  const fst_index_t row = FindOrInsert(sd, name);
  const int type = RowType(sd, row);
  // A plain name is typed here without CheckIdentifier, so the test for a whole array used as a
  // term does not run.
  if (Is(string, IDENTIFIER)) {
    SetTypes(string, type, type);
    if ((ObjectClass(sd, row) & 0xF) == 0)
      SetObjectClass(sd, row, ObjectClass(sd, row) | OC_IS_DATA);
  }
  if (type != TYPE_CHARACTER) tc_ERROR(sd, node, SEM_INCOMPATIBLE_TYPE_DECLARATION);
  SetTypes(node, type, type);
  for (int n = 2; n <= 3; ++n) {
    const AST_INDEX bound = ast_get_son_n(node, n);
    // Either bound may be left out: C(:5) skips son 2 and checks only son 3.
    if (bound == ast_null_node || Is(bound, PLACE_HOLDER)) continue;
    const AST_INDEX checked = CheckSon(sd, node, n);
    if (ast_get_converted_type(checked) != TYPE_INTEGER) Convert(checked, TYPE_INTEGER);
  }
  return type;
}

int CheckLabelRef(SymDescriptor& sd, AST_INDEX node) {
  const fst_index_t row =
      tcSymInsert(sd, LeafText(node), TYPE_LABEL, ast_null_node, ast_null_node, ast_null_node);
  PutField(sd, row, SYMTAB_REF_STMT, static_cast<fst_word>(out(node)));
  SetObjectClass(sd, row, OC_IS_EXECUTABLE);
  SetStorageClass(sd, row, SC_STMT_LABEL);
  SetTypes(node, TYPE_LABEL, TYPE_LABEL);
  return TYPE_LABEL;
}

int CheckLabelDef(SymDescriptor& sd, AST_INDEX node) {
  const fst_index_t row =
      tcSymInsert(sd, LeafText(node), TYPE_LABEL, ast_null_node, ast_null_node, ast_null_node);
  const AST_INDEX statement = out(node);
  // For a label this field holds the defining statement, or kTypedByReference while there have
  // only been references. A GOTO 10 ahead of label 10 is therefore no duplicate, nor is checking
  // the same definition twice.
  const fst_word defined_on = Field(sd, row, SYMTAB_TYPE_STMT);
  if (defined_on != kTypedByReference && defined_on != static_cast<fst_word>(statement)) {
    tc_ERROR(sd, node, SEM_DUPLICATE_LABEL);
  }
  PutField(sd, row, SYMTAB_TYPE_STMT, static_cast<fst_word>(statement));
  SetObjectClass(sd, row, OC_IS_EXECUTABLE);
  SetStorageClass(sd, row, SC_STMT_LABEL);
  SetTypes(node, TYPE_LABEL, TYPE_LABEL);
  return TYPE_LABEL;
}

}  // namespace tc

int tcExprCheck(SymDescriptor& sd, AST_INDEX node) {
  // An absent son is allowed and gives 0, so callers need not test for it first.
  if (node == ast_null_node) return 0;
  const int node_type = ast_get_node_type(node);
  if (IsBinaryOperator(node_type)) return CheckBinary(sd, node);
  switch (node_type) {
    case PLACE_HOLDER:
      SetTypes(node, TYPE_UNKNOWN, TYPE_UNKNOWN);
      return TYPE_UNKNOWN;
    // These leaves keep the type they already carry.
    case TEXT:
    case RETURN_LABEL:
      return ast_get_converted_type(node);
    case SUBSCRIPT:
      return CheckSubscript(sd, node);
    case SUBSTRING:
      return CheckSubstring(sd, node);
    case INVOCATION:
      return CheckInvocation(sd, node, false);
    case IDENTIFIER:
      return CheckIdentifier(sd, node);
    case LABEL_DEF:
      return CheckLabelDef(sd, node);
    case LABEL_REF:
      return CheckLabelRef(sd, node);
    case CONSTANT:
      return CheckConstant(node);
    case COMPLEX_CONSTANT:
      return CheckComplexConstant(sd, node);
    case UNARY_MINUS:
    case UNARY_NOT:
      return CheckUnary(sd, node);
    default:
      // A node type without a rule is reported as an error of the checker's own logic, not of the
      // program's types.
      tc_ERROR(sd, node, SEM_TYPE_CHECKER_LOGIC);
      return TYPE_UNKNOWN;
  }
}

AST_INDEX identifier_in_var_ref(AST_INDEX ref) {
  if (Is(ref, IDENTIFIER)) return ref;
  if (Is(ref, SUBSCRIPT)) return ast_get_son_n(ref, 1);
  // Recurses because a substring can be taken of an array element: C(2)(1:3) leads through the
  // SUBSCRIPT to C.
  if (Is(ref, SUBSTRING)) return identifier_in_var_ref(ast_get_son_n(ref, 1));
  return ast_null_node;
}

}  // namespace korvex
