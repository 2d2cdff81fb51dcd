// Statement-class predicates, each a set of node types.
#include <algorithm>
#include <initializer_list>

#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"

namespace korvex {
namespace {

// Classifies statements and operators by node type alone. A predicate tests either membership in
// one of the tables below or a range of node types, and both helpers answer false for a node that
// does not exist. The smp predicates start from their f77 counterparts and add further types. The
// range tests rest on the order of the node type constants, so a constant added or moved can
// change an answer here.
constexpr int kF77SpecificationStmts[] = {
    // initial
    IMPLICIT, PARAMETER, ENTRY, FORMAT,
    // other
    COMMON, DIMENSION, EQUIVALENCE, TYPE_STATEMENT, EXTERNAL, INTRINSIC, SAVE, NAMELIST,
    // final
    DATA, STMT_FUNCTION};

constexpr int kSmpOnlyExecutableStmts[] = {
    TASK, PARALLEL, PARALLEL_CASE, DO_ALL, LOCK,         UNLOCK,   WAIT,
    POST, CLEAR,    SET_BARRIER,   BLOCK,  PARALLELLOOP, STOPLOOP,
};

constexpr int kF77IoStmts[] = {
    BACKSPACE_SHORT, BACKSPACE_LONG, CLOSE,     ENDFILE_SHORT, ENDFILE_LONG, INQUIRE, OPEN,
    PRINT,           READ_SHORT,     READ_LONG, REWIND_SHORT,  REWIND_LONG,  WRITE,
};

constexpr int kLoops[] = {DO, DO_ALL, PARALLELLOOP};

template <std::size_t N>
bool TypeIn(AST_INDEX node, const int (&types)[N]) {
  if (ast_node(node) == nullptr) return false;
  const int type = ast_get_node_type(node);
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// Both ends count as inside the range.
bool TypeInRange(AST_INDEX node, int low, int high) {
  if (ast_node(node) == nullptr) return false;
  const int type = ast_get_node_type(node);
  return type >= low && type <= high;
}

// Son 4 is read as a loop control, so the callers check first that the node is a DO.
bool HasInductiveControl(AST_INDEX node) {
  return ast_get_node_type(ast_get_son_n(node, 4)) == INDUCTIVE;
}

}  // namespace

bool is_f77_subprogram_stmt(AST_INDEX node) { return TypeInRange(node, FUNCTION, BLOCK_DATA); }

bool is_f77_specification_stmt(AST_INDEX node) { return TypeIn(node, kF77SpecificationStmts); }

bool is_f77_executable_stmt(AST_INDEX node) {
  // The inner range is cut out of the outer one: its types lie among the statements but are not
  // executable.
  if (!TypeInRange(node, ENTRY, WRITE) || TypeInRange(node, IMPLIED_DO, STMT_FUNCTION)) {
    return false;
  }
  return ast_get_node_type(node) != DO || HasInductiveControl(node);
}

bool is_smp_specification_stmt(AST_INDEX node) {
  return is_f77_specification_stmt(node) || ast_get_node_type(node) == TASK_COMMON;
}

bool is_smp_executable_stmt(AST_INDEX node) {
  if (is_f77_executable_stmt(node) || TypeIn(node, kSmpOnlyExecutableStmts)) return true;
  // A DO without inductive control is refused by is_f77_executable_stmt, so it is accepted here.
  return ast_get_node_type(node) == DO && !HasInductiveControl(node);
}

bool is_f77_operator(AST_INDEX node) { return TypeInRange(node, SUBSCRIPT, UNARY_NOT); }

bool is_f77_io_statement(AST_INDEX node) { return TypeIn(node, kF77IoStmts); }

bool is_loop(AST_INDEX node) { return TypeIn(node, kLoops); }

}  // namespace korvex
