// The statement lists of program units and compound statements: which
// statements may stand where, in which order, and the exchanges between
// array-element assignments and statement-function definitions that the
// position of a statement decides.
#include "language/semantic_errors.h"
#include "semantics/semantic_error_recording.h"
#include "semantics/type_checker.h"
#include "semantics/type_checker_internal.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"

namespace korvex {

namespace {

using namespace tc;

// In the declaration part an assignment to an element of a name that is no
// array defines a statement function, and a "statement function" of an
// array is an assignment.
AST_INDEX RepairDeclarationPartForm(SymDescriptor& sd, AST_INDEX statement) {
  if (Is(statement, ASSIGNMENT) && Is(ast_get_son_n(statement, 2), SUBSCRIPT)) {
    const AST_INDEX name = ast_get_son_n(ast_get_son_n(statement, 2), 1);
    const fst_index_t row = fst_QueryIndex(sd, LeafText(name));
    // A name without a row counts as no array. The answer depends on the table, so a DIMENSION of
    // A must have been checked before A(I) = X is reached; otherwise the statement becomes a
    // definition.
    if (row < 0 || Dimensions(sd, row) == 0) return CoerceAssignmentToStmtFunc(sd, statement);
  } else if (Is(statement, STMT_FUNCTION)) {
    const fst_index_t row = fst_QueryIndex(sd, LeafText(ast_get_son_n(statement, 2)));
    if (row >= 0 && Dimensions(sd, row) > 0) return CoerceStmtFuncToAssignment(sd, statement);
  }
  return statement;
}

// After the declaration part a statement function cannot be defined.
AST_INDEX RepairExecutablePartForm(SymDescriptor& sd, AST_INDEX statement) {
  return Is(statement, STMT_FUNCTION) ? CoerceStmtFuncToAssignment(sd, statement) : statement;
}

// Calls `check` on each element of `list`, which may replace the element;
// the walk goes on after the replacement.
template <class Check>
void ForEachStatement(AST_INDEX list, Check check) {
  if (!is_list(list)) return;
  for (AST_INDEX statement = list_first(list); statement != ast_null_node;) {
    // `check` has to return the node that is now in the list: the Coerce functions free the
    // statement they replace, so list_next on the old handle would start from a dead node.
    statement = check(statement);
    statement = list_next(statement);
  }
}

// COMMENT is not listed because CheckBlockDataBody passes it before asking.
bool IsAllowedInBlockData(AST_INDEX statement) {
  switch (ast_get_node_type(statement)) {
    case COMMON:
    case DIMENSION:
    case EQUIVALENCE:
    case TYPE_STATEMENT:
    case IMPLICIT:
    case PARAMETER:
    case SAVE:
    case DATA:
      return true;
    default:
      return false;
  }
}

// Narrows the supported executable statements to those that can hang on a LOGICAL_IF: loops, a
// block IF and a nested LOGICAL_IF are refused, and so are ENTRY, DATA and FORMAT.
bool IsAllowedInLogicalIf(AST_INDEX statement) {
  if (!is_supported_smp_executable_stmt(statement)) return false;
  switch (ast_get_node_type(statement)) {
    case ENTRY:
    case DATA:
    case FORMAT:
    case DO:
    case IF:
    case LOGICAL_IF:
    case DO_ALL:
    case PARALLELLOOP:
      return false;
    default:
      return true;
  }
}

}  // namespace

// Loops count as executable here, so a DO, DO_ALL or PARALLELLOOP ends the declaration part in
// CheckProcedureBody.
bool is_supported_smp_executable_stmt(AST_INDEX node) {
  return is_f77_executable_stmt(node) || Is(node, DO) || Is(node, DO_ALL) || Is(node, PARALLELLOOP);
}

bool is_supported_smp_specification_stmt(AST_INDEX node) {
  return is_f77_specification_stmt(node) || Is(node, PRIVATE);
}

namespace tc {

// Takes statements as declarations until the first supported executable one sets executable_part,
// which is not reset. The part decides how A(I) = X is read, so statements must be checked in list
// order, each declaration being entered before the next statement is judged.
void CheckProcedureBody(SymDescriptor& sd, AST_INDEX list) {
  bool data_seen = false;
  bool executable_part = false;
  bool order_error = false;
  ForEachStatement(list, [&](AST_INDEX statement) {
    if (Is(statement, COMMENT)) return statement;
    // DATA and ENTRY may stand in both parts and do not end the declaration part, so they are
    // handled before the part is looked at.
    if (Is(statement, DATA) || Is(statement, ENTRY)) {
      CheckStatement(sd, statement);
      data_seen = data_seen || Is(statement, DATA);
      return statement;
    }
    if (!executable_part) {
      // The form is repaired before the statement is classified, because the repaired node type
      // decides which branch below applies.
      statement = RepairDeclarationPartForm(sd, statement);
      if (is_f77_specification_stmt(statement)) {
        CheckStatement(sd, statement);
        // order_error is shared with the out-of-order error below, so a body gets one ordering
        // error at most: DATA followed by two PARAMETER statements reports only the first.
        if (Is(statement, PARAMETER) && data_seen && !order_error) {
          tc_ERROR(sd, statement, SEM_PARAMETER_AFTER_DATA);
          order_error = true;
        }
      } else if (is_supported_smp_executable_stmt(statement)) {
        CheckStatement(sd, statement);
        executable_part = true;
      } else {
        tc_ERROR(sd, statement, SEM_NOT_SHARED_MEMORY_DIALECT);
      }
      return statement;
    }
    // From here on the statement-function form is turned back into an assignment to an element, so
    // it is checked as that and not reported as a late definition.
    statement = RepairExecutablePartForm(sd, statement);
    if (is_supported_smp_executable_stmt(statement)) {
      CheckStatement(sd, statement);
    } else if (is_f77_specification_stmt(statement)) {
      if (!order_error) tc_ERROR(sd, statement, SEM_STATEMENT_OUT_OF_ORDER);
      order_error = true;
    } else {
      tc_ERROR(sd, statement, SEM_NOT_SHARED_MEMORY_DIALECT);
    }
    return statement;
  });
}

// No form is repaired here, since neither an assignment nor a statement function is allowed; the
// order of the statements is not checked either.
void CheckBlockDataBody(SymDescriptor& sd, AST_INDEX list) {
  ForEachStatement(list, [&](AST_INDEX statement) {
    if (Is(statement, COMMENT)) return statement;
    if (IsAllowedInBlockData(statement)) {
      CheckStatement(sd, statement);
    } else {
      tc_ERROR(sd, statement, SEM_NOT_IN_BLOCK_DATA);
    }
    return statement;
  });
}

// A loop body has no declaration part, so the executable form applies from its first statement.
// ENTRY is refused by name, whatever the executable test says of it, and each misplaced statement
// gets its own error.
void CheckLoopBody(SymDescriptor& sd, AST_INDEX list) {
  ForEachStatement(list, [&](AST_INDEX statement) {
    statement = RepairExecutablePartForm(sd, statement);
    if (Is(statement, COMMENT)) return statement;
    if (is_supported_smp_executable_stmt(statement) && !Is(statement, ENTRY)) {
      CheckStatement(sd, statement);
    } else {
      tc_ERROR(sd, statement, SEM_NOT_ALLOWED_IN_CONTEXT);
    }
    return statement;
  });
}

// PRIVATE must come before the first executable statement. Of several late ones only the first is
// reported: PRIVATE, an assignment and two more PRIVATE give one error.
void CheckParallelLoopBody(SymDescriptor& sd, AST_INDEX list) {
  bool executable_part = false;
  bool order_error = false;
  ForEachStatement(list, [&](AST_INDEX statement) {
    statement = RepairExecutablePartForm(sd, statement);
    if (Is(statement, COMMENT)) return statement;
    // Tested ahead of the executable statements so that a DATA does not set executable_part and a
    // PRIVATE may still follow it.
    if (Is(statement, DATA)) {
      CheckStatement(sd, statement);
    } else if (Is(statement, PRIVATE)) {
      if (!executable_part) {
        CheckStatement(sd, statement);
      } else if (!order_error) {
        tc_ERROR(sd, statement, SEM_STATEMENT_OUT_OF_ORDER);
        order_error = true;
      }
    } else if (is_supported_smp_executable_stmt(statement) && !Is(statement, ENTRY)) {
      CheckStatement(sd, statement);
      executable_part = true;
    } else {
      tc_ERROR(sd, statement, SEM_NOT_ALLOWED_IN_CONTEXT);
    }
    return statement;
  });
}

// Looks at the first element only; a missing or empty list passes without an error.
void CheckLogicalIfBody(SymDescriptor& sd, AST_INDEX list) {
  if (!is_list(list) || list_empty(list)) return;
  const AST_INDEX statement = RepairExecutablePartForm(sd, list_first(list));
  if (IsAllowedInLogicalIf(statement)) {
    CheckStatement(sd, statement);
  } else {
    tc_ERROR(sd, statement, SEM_NOT_ALLOWED_IN_LOGICAL_IF);
  }
}

}  // namespace tc
}  // namespace korvex
