// Checks of single statements: the dispatch by statement kind, assignments,
// calls, loops, IF constructs, PRIVATE, and the generic check that types the
// expressions of every other statement.
#include <string>

#include "language/semantic_errors.h"
#include "language/type_codes.h"
#include "language/type_rules.h"
#include "semantics/semantic_error_recording.h"
#include "semantics/type_checker.h"
#include "semantics/type_checker_internal.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"

namespace korvex {

namespace {

using namespace tc;

// Node kinds that tcExprCheck takes as a whole. The range test relies on the numbering of node
// types: whatever is numbered from SUBSCRIPT to UNARY_NOT counts as an expression, so a new kind
// placed between them is included too.
bool IsGenericallyTyped(int node_type) {
  return (node_type >= SUBSCRIPT && node_type <= UNARY_NOT) || node_type == PLACE_HOLDER ||
         node_type == LABEL_DEF || node_type == LABEL_REF || node_type == COMPLEX_CONSTANT ||
         node_type == CONSTANT || node_type == TEXT || node_type == IDENTIFIER ||
         node_type == RETURN_LABEL;
}

// The label position need not hold a definition; anything but a LABEL_DEF is passed over.
void CheckLabel(SymDescriptor& sd, AST_INDEX label) {
  if (Is(label, LABEL_DEF)) CheckLabelDef(sd, label);
}

void CheckAssignment(SymDescriptor& sd, AST_INDEX statement) {
  tcExprCheck(sd, ast_get_son_n(statement, 2));
  tcExprCheck(sd, ast_get_son_n(statement, 3));
  // The sides are read from the statement again after both checks, since checking may have put
  // another node in place of the one passed in, as with an array reference exchanged for a
  // SUBSCRIPT.
  const AST_INDEX left = ast_get_son_n(statement, 2);
  const AST_INDEX right = ast_get_son_n(statement, 3);
  // Works on the converted types, which take account of conversions already applied inside each
  // side.
  const AssignmentTypes types =
      TypesOfAssignment(ast_get_converted_type(left), ast_get_converted_type(right));
  if (!types.compatible) {
    tc_ERROR(sd, statement, SEM_INCOMPATIBLE_ASSIGNMENT);
    return;
  }
  // Only the right side is converted; the left side is the target and keeps its type. After an
  // incompatible assignment no conversion is made at all.
  Convert(right, types.right);
}

void ConvertToLogical(AST_INDEX expression) {
  // A conversion is requested only when the type is not yet LOGICAL, so a condition that already
  // has that type is left untouched.
  if (ast_get_converted_type(expression) != TYPE_LOGICAL) Convert(expression, TYPE_LOGICAL);
}

// An absent bound can appear as a null node or as a PLACE_HOLDER, and both mean there is nothing
// to check.
bool IsDoBound(AST_INDEX node) { return node != ast_null_node && !Is(node, PLACE_HOLDER); }

void CheckInductiveControl(SymDescriptor& sd, AST_INDEX control) {
  tcExprCheck(sd, ast_get_son_n(control, 1));
  // The variable is checked before the bounds because its type is what each of them is converted
  // to.
  const int variable_type = ast_get_converted_type(ast_get_son_n(control, 1));
  for (int n = 2; n <= 4; ++n) {
    if (!IsDoBound(ast_get_son_n(control, n))) continue;
    tcExprCheck(sd, ast_get_son_n(control, n));
    const AST_INDEX bound = ast_get_son_n(control, n);
    const int type = ast_get_converted_type(bound);
    if (type != TYPE_INTEGER && type != TYPE_REAL && type != TYPE_DOUBLE_PRECISION) {
      tc_ERROR(sd, out(bound), SEM_BAD_DO_EXPRESSION_TYPE);
    }
    // In "do i = 1, x" with an INTEGER i and a REAL x, the first bound stays as it is and x is
    // converted to INTEGER. The conversion is also requested after a bad type was reported.
    if (type != variable_type) Convert(bound, variable_type);
  }
}

void CheckLoop(SymDescriptor& sd, AST_INDEX statement) {
  tcExprCheck(sd, ast_get_son_n(statement, 3));
  CheckLabel(sd, ast_get_son_n(statement, 2));
  const AST_INDEX control = ast_get_son_n(statement, 4);
  // A missing control is mapped to PLACE_HOLDER so that it reaches the default branch without
  // asking a null node for its type.
  switch (control == ast_null_node ? PLACE_HOLDER : ast_get_node_type(control)) {
    case CONDITIONAL:
      tcExprCheck(sd, ast_get_son_n(control, 1));
      ConvertToLogical(ast_get_son_n(control, 1));
      break;
    case INDUCTIVE:
      CheckInductiveControl(sd, control);
      break;
    // The repeat expression is typed but not converted, unlike the condition of the CONDITIONAL
    // form.
    case REPETITIVE:
      tcExprCheck(sd, ast_get_son_n(control, 1));
      break;
    default:
      // The error needs a node to hang on, so the statement stands in when the control is null.
      tc_ERROR(sd, control != ast_null_node ? control : statement, SEM_INCOMPLETE_PROGRAM);
      break;
  }
  const AST_INDEX body = ast_get_son_n(statement, 5);
  // DO_ALL shares the plain body check with DO; only PARALLELLOOP has a body check of its own.
  if (Is(statement, PARALLELLOOP)) {
    CheckParallelLoopBody(sd, body);
  } else {
    CheckLoopBody(sd, body);
  }
}

// Takes the arms in source order and, within each, the label, the condition and then the
// statements.
void CheckBlockIf(SymDescriptor& sd, AST_INDEX statement) {
  CheckLabel(sd, ast_get_son_n(statement, 2));
  for (const AST_INDEX guard : Elements(ast_get_son_n(statement, 3))) {
    CheckLabel(sd, ast_get_son_n(guard, 1));
    // An arm without a condition is the ELSE arm, so there is nothing to type.
    if (ast_get_son_n(guard, 2) != ast_null_node) {
      tcExprCheck(sd, ast_get_son_n(guard, 2));
      ConvertToLogical(ast_get_son_n(guard, 2));
    }
    CheckLoopBody(sd, ast_get_son_n(guard, 3));
  }
}

bool IsPrivateScope(AST_INDEX node) {
  return Is(node, PARALLEL) || Is(node, PARALLEL_CASE) || Is(node, DO_ALL) ||
         Is(node, PARALLELLOOP);
}

// The node index of the construct becomes part of the column name: scope 57 gives the
// SYMTAB_PRIVATE_SCOPES name followed by " 57". Two constructs therefore never share a column, and
// the same name may be private in both.
std::string PrivateScopeColumn(AST_INDEX scope) {
  return std::string(SYMTAB_PRIVATE_SCOPES) + " " + std::to_string(scope);
}

void CheckPrivate(SymDescriptor& sd, AST_INDEX statement) {
  // What counts is the node that directly encloses the statement. In any other context the names
  // are not looked at, so no rows or columns are created for them.
  const AST_INDEX scope = tree_out(statement);
  if (!IsPrivateScope(scope)) {
    tc_ERROR(sd, statement, SEM_PRIVATE_BAD_CONTEXT);
    return;
  }
  for (const AST_INDEX name : Elements(ast_get_son_n(statement, 2))) {
    const fst_index_t row = FindOrInsert(sd, name);
    const int object_class = ObjectClass(sd, row);
    // A name with no class yet becomes data here. The other branches exclude each other, so a name
    // gets at most one of these three errors, and it is still recorded as private below.
    if (object_class == 0) {
      SetObjectClass(sd, row, OC_IS_DATA);
    } else if ((object_class & OC_IS_EXECUTABLE) != 0) {
      tc_ERROR(sd, name, SEM_PRIVATE_NON_DATA);
    } else if (IsFormal(object_class)) {
      tc_ERROR(sd, name, SEM_PRIVATE_ARGUMENT);
    } else if ((StorageClass(sd, row) & SC_GLOBAL) != 0) {
      tc_ERROR(sd, name, SEM_PRIVATE_COMMON);
    }
    // One column per construct records the names private to it.
    const std::string column = PrivateScopeColumn(scope);
    // Also catches a repeat within one statement: in "private a, a" the first a sets the column
    // and the second finds it set.
    if (Field(sd, row, column.c_str()) != 0) {
      tc_ERROR(sd, name, SEM_PRIVATE_ALREADY_PRIVATE);
    } else {
      PutField(sd, row, column.c_str(), 1);
      // The column without a scope suffix tells that the name is private to some construct,
      // without saying which.
      PutField(sd, row, SYMTAB_PRIVATE_SCOPES, 1);
    }
  }
}

// Statement kinds with no rules of their own beyond typed expressions. A kind that is neither
// listed here nor given a case in CheckStatement ends in SEM_TYPE_CHECKER_LOGIC.
bool UsesGenericCheck(int node_type) {
  switch (node_type) {
    case FORMAT:
    case ASSIGN:
    case BACKSPACE_SHORT:
    case BACKSPACE_LONG:
    case CLOSE:
    case CONTINUE:
    case ENDFILE_SHORT:
    case ENDFILE_LONG:
    case ASSIGNED_GOTO:
    case COMPUTED_GOTO:
    case GOTO:
    case ARITHMETIC_IF:
    case INQUIRE:
    case OPEN:
    case PAUSE:
    case PRINT:
    case READ_SHORT:
    case READ_LONG:
    case RETURN:
    case REWIND_SHORT:
    case REWIND_LONG:
    case STOP:
    case WRITE:
    case NAMELIST:
    case PLACE_HOLDER:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace tc {

void GenericCheck(SymDescriptor& sd, AST_INDEX node) {
  // The callback returns false to keep the walk out of a subtree. That is needed after
  // tcExprCheck, which deals with the whole expression, as descending further would check its
  // operands a second time.
  WalkTree(node, [&](AST_INDEX current) {
    const int node_type = ast_get_node_type(current);
    if (IsGenericallyTyped(node_type)) {
      tcExprCheck(sd, current);
      return false;
    }
    if (node_type != COMMON_ELT) return true;
    // Only the second son of a COMMON_ELT is checked; its first son is deliberately kept away from
    // tcExprCheck by ending the walk here.
    GenericCheck(sd, ast_get_son_n(current, 2));
    return false;
  });
}

void CheckStatement(SymDescriptor& sd, AST_INDEX statement) {
  const int node_type = ast_get_node_type(statement);
  // A PLACE_HOLDER stands for a missing statement and has no label son to fetch.
  if (node_type != PLACE_HOLDER) CheckLabel(sd, ast_get_son_n(statement, 1));
  switch (node_type) {
    case COMMON:
      return CheckCommon(sd, statement);
    case DIMENSION:
      return CheckDimension(sd, statement);
    case EQUIVALENCE:
      return CheckEquivalence(sd, statement);
    case TYPE_STATEMENT:
      return CheckTypeStatement(sd, statement);
    case EXTERNAL:
      return CheckExternal(sd, statement);
    case IMPLICIT:
      return CheckImplicit(sd, statement);
    case INTRINSIC:
      return CheckIntrinsic(sd, statement);
    case PARAMETER:
      return CheckParameter(sd, statement);
    case SAVE:
      return CheckSave(sd, statement);
    case ENTRY:
      return CheckEntry(sd, statement);
    case DATA:
      return CheckData(sd, statement);
    case STMT_FUNCTION:
      return CheckStmtFunctionDefinition(sd, statement);
    case ASSIGNMENT:
      return CheckAssignment(sd, statement);
    case CALL:
      // The type returned by the invocation is dropped, since a CALL has no value.
      CheckInvocation(sd, ast_get_son_n(statement, 2), true);
      return;
    case DO:
    case DO_ALL:
    case PARALLELLOOP:
      return CheckLoop(sd, statement);
    case IF:
      return CheckBlockIf(sd, statement);
    case LOGICAL_IF:
      tcExprCheck(sd, ast_get_son_n(statement, 2));
      return CheckLogicalIfBody(sd, ast_get_son_n(statement, 3));
    case PRIVATE:
      return CheckPrivate(sd, statement);
    default:
      break;
  }
  // Also reached by PLACE_HOLDER, which IsGenericallyTyped accepts, so an empty statement does not
  // count as an unknown kind.
  if (UsesGenericCheck(node_type)) {
    GenericCheck(sd, statement);
  } else {
    tc_ERROR(sd, statement, SEM_TYPE_CHECKER_LOGIC);
  }
}

}  // namespace tc
}  // namespace korvex
