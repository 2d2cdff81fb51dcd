// Expression normalisation: statement functions are expanded in place and
// their definitions removed; n-ary MAX and MIN become nested two-argument
// calls; a user function called inside an expression, and a floating actual
// argument of a user procedure that is not a variable, are computed into a
// temporary by an assignment just before the statement. Later analyses then
// meet calls only as whole right-hand sides or CALL statements, with
// variables as their floating arguments.
#include <cctype>
#include <string>
#include <string_view>

#include "options/binding_opt.h"
#include "options/registered_options.h"
#include "rewrite/ftx_passes.h"
#include "semantics/symbol_table.h"
#include "semantics/type_checker.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/string_table.h"
#include "treetools/tree_tool.h"
#include "treetools/type_letters.h"
#include "treetools/var_tool.h"
#include "util/reports.h"

namespace korvex {
namespace {

constexpr std::string_view kTempPattern = "@t@d";

const RegisterOption kSliceOption("AD_SLICE");

// Intrinsics whose calls with many arguments are nested into calls with two.
struct NaryIntrinsic {
  const char* name;
  int min_to_split;  // argument count from which the call is nested
};
constexpr NaryIntrinsic kNaryIntrinsics[] = {
    {"max", 3}, {"min", 3}, {"amax1", 3}, {"dmax1", 3}, {"amin1", 3}, {"dmin1", 3},
};

std::string LeafText(AST_INDEX leaf) { return string_table_get_text(ast_get_symbol(leaf)); }

// What one unit's rewrite works with.
struct UnitRewrite {
  SymDescriptor& sd;
  VarTool& vars;
  std::string slice{};
  bool own_options = false;             // false: the run's AD_SLICE decides
  AST_INDEX statement = ast_null_node;  // the statement being walked
};

int StorageClass(SymDescriptor& sd, AST_INDEX name) {
  const fst_index_t row = fst_QueryIndex(sd, LeafText(name));
  return row < 0 ? 0 : static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS));
}

bool IsInvocation(AST_INDEX node) { return ast_get_node_type(node) == INVOCATION; }

bool IsIntrinsicCall(SymDescriptor& sd, AST_INDEX invocation) {
  return (StorageClass(sd, ast_get_son_n(invocation, 1)) & (SC_INTRINSIC | SC_GENERIC)) != 0;
}

bool IsStatementFunctionCall(SymDescriptor& sd, AST_INDEX invocation) {
  return (StorageClass(sd, ast_get_son_n(invocation, 1)) & SC_STMT_FUNC) != 0;
}

bool IsCallOfCallStatement(AST_INDEX invocation) {
  const AST_INDEX father = ast_get_father(invocation);
  return ast_get_node_type(father) == CALL && ast_get_son_n(father, 2) == invocation;
}

bool IsWholeRightHandSide(AST_INDEX node) {
  const AST_INDEX father = ast_get_father(node);
  return ast_get_node_type(father) == ASSIGNMENT && ast_get_son_n(father, 3) == node;
}

// The invocation whose argument list holds `node`; null when none does.
AST_INDEX InvocationOfArgument(AST_INDEX node) {
  if (!in_list(node)) return ast_null_node;
  const AST_INDEX owner = tree_out(node);
  if (!IsInvocation(owner) || ast_get_son_n(owner, 2) != list_head(node)) return ast_null_node;
  return owner;
}

bool IsFloating(const UnitRewrite& unit, int type) {
  return unit.own_options ? isFloatingType(type, unit.slice) : isFloatingType(type);
}

// f(a1, ..., an) becomes f(a1, f(a2, ... f(an-1, an))).
void NestNaryCall(AST_INDEX invocation) {
  const std::string name = LeafText(ast_get_son_n(invocation, 1));
  const AST_INDEX args = ast_get_son_n(invocation, 2);
  int min_to_split = 0;
  for (const NaryIntrinsic& entry : kNaryIntrinsics) {
    if (name == entry.name) min_to_split = entry.min_to_split;
  }
  if (min_to_split == 0 || list_length(args) < min_to_split) return;
  AST_INDEX inner = list_remove_last(args);
  while (list_length(args) > 1) {
    const AST_INDEX pair = list_create(list_remove_last(args));
    list_insert_last(pair, inner);
    inner = gen_node(INVOCATION, tree_copy_with_type(ast_get_son_n(invocation, 1)), pair);
    ast_put_real_type(inner, ast_get_real_type(invocation));
    ast_put_converted_type(inner, ast_get_real_type(invocation));
  }
  list_insert_last(args, inner);
}

// Computes `node` into a new temporary before the statement and puts the
// temporary in its place.
void Hoist(UnitRewrite& unit, AST_INDEX node) {
  const int type = ast_get_real_type(node);
  // A temporary of a character type would need the value's length; a
  // default one would cut the value to one character.
  if (type == TYPE_CHARACTER || type == TYPE_UNKNOWN || type == TYPE_ERROR) return;
  const int number = unit.vars.AllocateTemp(type, kTempPattern);
  const AST_INDEX temp = unit.vars.TempIdent(type, ast_null_node, number, 0, kTempPattern);
  ast_put_real_type(temp, type);
  ast_put_converted_type(temp, ast_get_converted_type(node));
  ast_put_converted_type(node, type);
  tree_replace(node, temp);
  const AST_INDEX target = tree_copy_with_type(temp);
  ast_put_converted_type(target, type);
  const AST_INDEX assignment = gen_node(ASSIGNMENT, ast_null_node, target, node);
  list_insert_before(unit.statement, assignment);
  // A jump to the statement must compute the value again.
  if (is_f77_executable_stmt(unit.statement) && ast_get_son_n(unit.statement, 1) != ast_null_node) {
    ast_put_son_n(assignment, 1, ftx_take_son(unit.statement, 1));
  }
}

void RewriteNode(UnitRewrite& unit, AST_INDEX node);

void RewriteSubtree(UnitRewrite& unit, AST_INDEX root) {
  for (const AST_INDEX node : ftx_postorder(root)) {
    if (ast_is_live(node)) RewriteNode(unit, node);
  }
}

// Rule for an invocation: expand a statement function, nest an n-ary
// intrinsic, hoist a user function called inside an expression. Returns
// the node that now stands in the invocation's place.
AST_INDEX RewriteInvocation(UnitRewrite& unit, AST_INDEX invocation) {
  if (IsCallOfCallStatement(invocation)) return invocation;
  if (IsStatementFunctionCall(unit.sd, invocation)) {
    const AST_INDEX expansion = stmt_func_invocation_to_expression(unit.sd, invocation);
    if (expansion != ast_null_node) {
      tree_replace(invocation, expansion);
      tree_free(invocation);
      RewriteSubtree(unit, expansion);
      return ast_null_node;  // the expansion has had its walk
    }
  }
  if (IsIntrinsicCall(unit.sd, invocation)) {
    NestNaryCall(invocation);
  } else if (!IsWholeRightHandSide(invocation)) {
    Hoist(unit, invocation);
  }
  return invocation;
}

void RewriteNode(UnitRewrite& unit, AST_INDEX node) {
  if (IsInvocation(node)) {
    node = RewriteInvocation(unit, node);
    if (node == ast_null_node || !ast_is_live(node)) return;
  }
  const AST_INDEX owner = InvocationOfArgument(node);
  if (owner == ast_null_node || IsIntrinsicCall(unit.sd, owner)) return;
  const int type = ast_get_node_type(node);
  if (type == IDENTIFIER || type == SUBSCRIPT || type == RETURN_LABEL) return;
  if (IsFloating(unit, ast_get_real_type(node))) Hoist(unit, node);
}

// The expressions a statement evaluates itself (not those of the statements
// it contains): the conditions of an IF's guards, or every son that is not
// a statement list.
std::vector<AST_INDEX> ExpressionsOf(AST_INDEX stmt) {
  std::vector<AST_INDEX> roots;
  if (ast_get_node_type(stmt) == IF) {
    for (AST_INDEX guard = list_first(ast_get_son_n(stmt, 3)); guard != ast_null_node;
         guard = list_next(guard)) {
      if (ast_get_son_n(guard, 2) != ast_null_node) roots.push_back(ast_get_son_n(guard, 2));
    }
    return roots;
  }
  const int sons = ast_son_count(ast_get_node_type(stmt));
  for (int i = 1; i <= sons; ++i) {
    const AST_INDEX son = ast_get_son_n(stmt, i);
    if (son == ast_null_node || is_statement(list_first(son))) continue;
    roots.push_back(son);
  }
  return roots;
}

std::vector<AST_INDEX> ExecutableStatements(AST_INDEX unit) {
  std::vector<AST_INDEX> statements;
  for (const AST_INDEX node : ftx_preorder(ftx_unit_statements(unit))) {
    if (ast_get_node_type(node) != GUARD && is_f77_executable_stmt(node))
      statements.push_back(node);
  }
  return statements;
}

void DeleteStatementFunctions(AST_INDEX unit) {
  for (const AST_INDEX node : ftx_preorder(ftx_unit_statements(unit))) {
    if (ast_get_node_type(node) != STMT_FUNCTION) continue;
    list_remove_node(node);
    tree_free(node);
  }
}

// The symbols of each unit, in the order the units were checked.
std::vector<SymDescriptor*> UnitSymbols(TableDescriptor& td) {
  std::vector<SymDescriptor*> tables;
  for (const auto& [entry, sd] : td.SubPgmHt) {
    bool seen = false;
    for (const SymDescriptor* known : tables) seen = seen || known == sd.get();
    if (!seen) tables.push_back(sd.get());
  }
  return tables;
}

void RewriteUnit(AST_INDEX unit, SymDescriptor& sd, const BindingOpt* options) {
  TreeTool tree_tool(unit);
  VarTool vars(sd, tree_tool, "", "");
  UnitRewrite rewrite{sd, vars};
  const char* slice = options != nullptr ? options->BindingGetOpt("AD_SLICE") : nullptr;
  rewrite.own_options = options != nullptr;
  if (slice != nullptr) {
    for (const char* c = slice; *c != '\0'; ++c) {
      rewrite.slice.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
    }
  }
  for (const AST_INDEX stmt : ExecutableStatements(unit)) {
    vars.ResetTempVarCounters(kTempPattern);
    rewrite.statement = stmt;
    for (const AST_INDEX root : ExpressionsOf(stmt)) RewriteSubtree(rewrite, root);
  }
  DeleteStatementFunctions(unit);
}

}  // namespace

void ftx_adRewrite(ftx_state_t* state) {
  FTX_LOG(0, "in ftx_adRewrite\n");
  RewriteTree& tree = ftx_tree(state);
  if (tree.td == nullptr) KORVEX_FAILED_ASSERTION("ftx_adRewrite: the module has no symbol tables");
  const std::vector<SymDescriptor*> tables = UnitSymbols(*tree.td);
  std::size_t next = 0;
  for (AST_INDEX unit = list_first(ast_get_son_n(tree.root, 1)); unit != ast_null_node;
       unit = list_next(unit)) {
    const int type = ast_get_node_type(unit);
    if (type != FUNCTION && type != PROGRAM && type != SUBROUTINE && type != BLOCK_DATA) continue;
    if (next >= tables.size()) KORVEX_FAILED_ASSERTION("ftx_adRewrite: a unit has no symbols");
    SymDescriptor& sd = *tables[next++];
    if (type != BLOCK_DATA) RewriteUnit(unit, sd, tree.options);
  }
  if (tree.recheck && !tree.recheck()) {
    KORVEX_FAILED_ASSERTION("ftx_adRewrite: the rewritten module does not check");
  }
}

}  // namespace korvex
