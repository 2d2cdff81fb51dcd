// Helpers of the interface rewrites.
#include "codegen/interface_rewrite_support.h"

#include <set>

#include "language/type_codes.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "treetools/interface_desc.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"
#include "treetools/type_letters.h"
#include "util/reports.h"

namespace korvex {
namespace {

// Shared groundwork for the interface rewrites: snapshots of a procedure's nodes and statements,
// in-place renaming, recording of derivative names, and the name sets that decide which
// declarations must stay. CalleesStillCalled combines several of these: it skips declarations,
// since they mention a name without calling it, and skips the nodes RenamedNodes finds, so what
// remains are uses under the original name. The walks return vectors instead of live iterators,
// which lets callers change the tree while looping over the result. RemoveNames then edits the
// declaration lists.
bool IsDeclaration(int kind) {
  return kind == TYPE_STATEMENT || kind == EXTERNAL || kind == INTRINSIC || kind == DIMENSION ||
         kind == SAVE || kind == COMMON || kind == EQUIVALENCE || kind == PARAMETER ||
         kind == IMPLICIT || kind == DATA;
}

// The nodes of an active call site that get derivative names.
std::set<AST_INDEX> RenamedNodes(ProcTransInfo& info) {
  // Nodes are collected rather than names, because one callee can be renamed at an active call
  // site and keep its own name at another.
  std::set<AST_INDEX> renamed;
  for (AST_INDEX node : NodesOf(info.scope())) {
    if (ast_get_node_type(node) != INVOCATION) continue;
    const auto* desc = info.a2g().QueryAs<InterfaceDescEntry>(node);
    if (desc == nullptr) continue;
    // The callee and its arguments are judged separately: a procedure passed as an argument has
    // its own state and flag.
    if (desc->GetInterfaceState() != VarBottom) renamed.insert(ast_get_son_n(node, 1));
    int position = 0;
    for (AST_INDEX a = list_first(ast_get_son_n(node, 2)); a != ast_null_node; a = list_next(a)) {
      ++position;
      // Descriptor positions count from 1; actuals beyond the described number are left alone.
      if (position <= desc->GetNumArgs() && desc->GetArgState(position) != VarBottom &&
          desc->GetArgProcParamFlag(position)) {
        renamed.insert(a);
      }
    }
  }
  return renamed;
}

}  // namespace

std::string IdentName(AST_INDEX ident) { return string_table_get_text(ast_get_symbol(ident)); }

void RenameIdent(AST_INDEX ident, const std::string& name) {
  // The old symbol must outlive the next line, which reads its string class, and is released only
  // once the node holds the new one.
  const STR_INDEX old = ast_get_symbol(ident);
  ast_put_symbol(ident, string_table_put_text(name.c_str(), str_get_type(old)));
  string_table_free_symbol(old);
}

AST_INDEX ListOf(std::initializer_list<AST_INDEX> elements) {
  const AST_INDEX list = list_create(ast_null_node);
  for (AST_INDEX element : elements) list_insert_last(list, element);
  return list;
}

std::vector<AST_INDEX> NodesOf(AST_INDEX root) {
  std::vector<AST_INDEX> nodes;
  // Callers may pass an absent subtree, such as the dimensions of a scalar, and get an empty
  // vector.
  if (root == ast_null_node) return nodes;
  for (AstIterator it(root); it.Current() != ast_null_node; ++it) nodes.push_back(it.Current());
  return nodes;
}

std::vector<AST_INDEX> StatementsOf(AST_INDEX scope) {
  std::vector<AST_INDEX> statements;
  for (AstIterator it(scope, PreOrder, AST_ITER_STMTS_ONLY); it.Current() != ast_null_node; ++it) {
    // The procedure's own scope node is left out, so callers see only what lies inside it.
    if (it.Current() != scope) statements.push_back(it.Current());
  }
  return statements;
}

int SymbolTypeOf(ProcGradients& gradients, std::string_view name) { return gradients.TypeOf(name); }

int TypeOfGradient(ProcGradients& gradients, std::string_view name) {
  // In sparse mode the gradient is an INTEGER whatever the type of the variable.
  return gradients.dense() ? gradients.TypeOf(name) : TYPE_INTEGER;
}

void RecordExternal(ProcGradients& gradients, std::string_view callee,
                    const std::string& derivative) {
  VarTool& vt = gradients.vt();
  // A callee missing from the symbol table, or present with an unknown type, is recorded with
  // TYPE_NONE.
  int type = TYPE_NONE;
  AST_INDEX length = ast_null_node;
  if (vt.IsSymbol(callee)) {
    const TypeAndLength tl = kvtUtil_GetTypeAndLength(vt.symbols(), callee);
    if (tl.type != TYPE_UNKNOWN) type = tl.type;
    length = tl.length;
  }
  vt.AddExternal(derivative, type, length,
                 gradients.dense() ? kDenseDerivativeTag : kSparseDerivativeTag);
}

std::string DeclareEntryDerivative(ProcGradients& gradients, std::string_view entry) {
  VarTool& vt = gradients.vt();
  const std::string derivative = gradients.DerivativeName(entry);
  // Subroutine entries have no type to declare, and a name already augmented must not be declared
  // twice; both still return the name.
  if (vt.IsAugmentedVar(derivative) || !gradients.IsFunctionEntry(entry)) return derivative;
  const TypeAndLength tl = kvtUtil_GetTypeAndLength(vt.symbols(), entry);
  // The name itself is the pattern: it holds no pattern characters.
  tree_free(vt.AugmentedIdent(tl.type, tl.length, 1,
                              gradients.dense() ? kDenseDerivativeTag : kSparseDerivativeTag,
                              derivative));
  return derivative;
}

void AppendGradientActual(ProcGradients& gradients, AST_INDEX list, AST_INDEX actual) {
  const int kind = ast_get_node_type(actual);
  KORVEX_ASSERT(kind == IDENTIFIER || kind == SUBSCRIPT);
  // INTEGER and other nonfloating actuals carry no gradient, so the list stays as it is.
  if (!isFloatingType(ast_get_real_type(actual))) return;
  if (!gradients.dense()) {
    list_insert_last(list, gradients.PlainRef(actual));
    return;
  }
  list_insert_last(list, gradients.UnityRef(actual));
  // The leading dimension must directly follow its gradient; it is left out when there is none to
  // pass.
  const AST_INDEX ldg = gradients.LeadingDimActual(IdentName(TreeTool_GetVar(actual)));
  if (ldg != ast_null_node) list_insert_last(list, ldg);
}

StringSet CalleesStillCalled(ProcTransInfo& info) {
  const std::set<AST_INDEX> renamed = RenamedNodes(info);
  StringSet kept;
  for (AST_INDEX stmt : StatementsOf(info.scope())) {
    // Nested scopes are skipped as statements, but the statements within them are in the collected
    // list themselves.
    if (IsDeclaration(ast_get_node_type(stmt)) || is_scope(stmt)) continue;
    for (AST_INDEX node : NodesOf(stmt)) {
      if (ast_get_node_type(node) != IDENTIFIER || renamed.count(node) != 0) continue;
      const std::string name = IdentName(node);
      if (info.active_or_forced_callees().IsMember(name)) kept.Add(name);
    }
  }
  return kept;
}

StringSet ExternalsUsed(ProcTransInfo& info) {
  SymDescriptor& symbols = info.tva().symbols();
  StringSet used;
  for (AST_INDEX stmt : StatementsOf(info.scope())) {
    if (ast_get_node_type(stmt) == EXTERNAL) continue;
    for (AST_INDEX node : NodesOf(stmt)) {
      if (ast_get_node_type(node) != IDENTIFIER) continue;
      const std::string name = IdentName(node);
      const fst_index_t row = fst_QueryIndex(symbols, name);
      // Identifiers without a symbol table row cannot be classified and are not counted.
      if (row < 0) continue;
      if ((fst_GetFieldByIndex(symbols, row, SYMTAB_STORAGE_CLASS) & SC_EXTERNAL) != 0) {
        used.Add(name);
      }
    }
  }
  return used;
}

void RemoveNames(AST_INDEX stmt, int son, const std::function<bool(const std::string&)>& drop) {
  const AST_INDEX list = ast_get_son_n(stmt, son);
  // Matches are gathered first, since unlinking an element during the walk would lose its
  // successor.
  std::vector<AST_INDEX> dropped;
  for (AST_INDEX e = list_first(list); e != ast_null_node; e = list_next(e)) {
    const AST_INDEX name = ast_get_node_type(e) == IDENTIFIER ? e : ast_get_son_n(e, 1);
    if (drop(IdentName(name))) dropped.push_back(e);
  }
  for (AST_INDEX e : dropped) tree_free(list_remove_node(e));
  // A list that was empty from the start keeps its statement. After a removal here the caller must
  // not touch `stmt` again.
  if (!dropped.empty() && list_first(list) == ast_null_node) tree_free(list_remove_node(stmt));
}

void AddNamesInDims(const Variable& var, StringSet& names) {
  // Bounds such as N in X(N,M+1) count wherever they occur in the dimension expressions, here N
  // and M.
  for (AST_INDEX node : NodesOf(var.dims())) {
    if (ast_get_node_type(node) == IDENTIFIER) names.Add(IdentName(node));
  }
}

void AddNamesInDims(const VariableMap& vars, StringSet& names) {
  for (int i = 0; i < vars.NumberOfEntries(); ++i) AddNamesInDims(*vars.At(i), names);
}

}  // namespace korvex
