// Lowering of an active assignment's right-hand side into single-operation
// assignments to value temporaries (r1_v, d2_v, ...), and the state one
// statement's expansion keeps: the independents (value temporaries loaded
// from active references), the active temporaries and the bars. Also the one
// test "contains an active variable" that lowering, handler rewriting and the
// gradient accumulation share.
#pragma once

#include <string>
#include <vector>

#include "semantics/symbol_table.h"
#include "syntax/ast.h"
#include "treetools/statement_maps.h"
#include "treetools/var_tool.h"
#include "util/string_set.h"

namespace korvex {

// Patterns and tags of the temporaries of one statement.
inline constexpr std::string_view kHoistPattern = "@t@d$w";
inline constexpr int kHoistTag = 1;
inline constexpr std::string_view kValuePattern = "@t@d$v";
inline constexpr int kValueTag = 2;
inline constexpr std::string_view kBarPattern = "@t@d$b";
inline constexpr int kBarTag = 3;

// Whether `expr` holds a reference to a variable of `actives` (or, when
// given, to a temporary of `active_temps`). Only floating subexpressions
// count: the search never enters a subscript, a non-floating argument or any
// other non-floating subexpression, so tab(int(x)) and nint(x) hold none.
bool ContainsActive(AST_INDEX expr, const StringSet& actives,
                    const StringSet* active_temps = nullptr);

// The arguments of an INVOCATION, in order.
std::vector<AST_INDEX> InvocationArguments(AST_INDEX invocation);

// The name of an IDENTIFIER.
std::string IdentifierText(AST_INDEX ident);

// What the expansion of one assignment keeps.
struct StatementState {
  StatementState(VarTool& vt, const StringSet& actives) : vt(vt), actives(actives) {}

  VarTool& vt;
  const StringSet& actives;
  NameToExprMap independents;  // value temporary -> the active reference loaded
  StringSet active_temps;      // value temporaries that depend on an active variable
  VarToBarMap bars;            // value temporary -> its bar

  bool Active(AST_INDEX expr) const { return ContainsActive(expr, actives, &active_temps); }
  // Whether `name` is a value temporary of the procedure.
  bool IsValueTemp(std::string_view name) const;
};

// Lowers `rhs` (a right-hand side standing in its assignment) into value
// assignments, returned in order; the last one's temporary holds the whole
// right-hand side. Empty when lowering is not worth it: a plain active
// reference, a conversion or special intrinsic of plain arguments (a linear
// call), or an expression without an active variable (a constant of the
// statement). The expression itself is not changed.
std::vector<AST_INDEX> CompileExpr(StatementState& state, AST_INDEX rhs);

}  // namespace korvex
