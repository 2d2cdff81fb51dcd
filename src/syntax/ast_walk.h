// Walkers over statements, expressions and the identifiers of a statement.
// They keep their own stacks, so long lists and deep nesting are safe.
#pragma once

#include "syntax/ast.h"

namespace korvex {

// Results a callback of walk_statements_v returns to steer the walk.
inline constexpr int WALK_CONTINUE = 1;
inline constexpr int WALK_SKIP_CHILDREN = 2;
inline constexpr int WALK_ABORT = 3;
inline constexpr int WALK_FROM_OLD_PREV = 4;
inline constexpr int WALK_FROM_OLD_NEXT = 5;

using StmtWalkFn = int (*)(AST_INDEX stmt, int level, void* data);
using ExprWalkFn = int (*)(AST_INDEX node, void* data);

// Walks the statements under `node`: `pre` before a statement's body, `post`
// after it (either may be null). A result other than 1 from `pre` skips the
// body and `post`; within a list, results 1-5 choose where to go on (see the
// constants above). DO and PARALLELLOOP bodies are walked one level deeper.
int walk_statements_v(AST_INDEX node, int level, StmtWalkFn pre, StmtWalkFn post, void* data);

// Walks an expression (or each element of a list): `pre` result 1 descends
// into the sons and then calls `post`; 3 stops the whole walk; anything else
// skips the sons. Returns 3 when stopped, else 1.
int walk_expression(AST_INDEX node, ExprWalkFn pre, ExprWalkFn post, void* data);

enum ReferenceAccessType {
  at_invalid = 0,
  at_decl = 1,
  at_invoc = 2,
  at_noaccess = 3,
  at_decl_dim_ref = 4,
  at_ref = 5,
  at_mod = 6,
};

using IdWalkFn = void (*)(AST_INDEX identifier, ReferenceAccessType access, void* data);

// Reports each identifier of one statement with how the statement uses it.
void walkIDsInStmt(AST_INDEX stmt, IdWalkFn callback, void* data);

}  // namespace korvex
