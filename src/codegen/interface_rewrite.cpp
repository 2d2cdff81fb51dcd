// Rewriting of procedure interfaces: entry points, call sites, entry
// references, type and EXTERNAL clean-up.
#include "codegen/interface_rewrite.h"

#include <set>
#include <string>
#include <vector>

#include "codegen/combine_gradient_loops.h"
#include "codegen/interface_rewrite_support.h"
#include "language/type_codes.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "treetools/interface_desc.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"
#include "treetools/type_letters.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Rewrites the interface of a procedure into that of its derivative, guided by the
// InterfaceDescEntry attached to entry points and calls; a node without one stays as it is.
// Entries and calls get their extra arguments by the same rules and in the same order, so a change
// on one side needs the same change on the other. RewriteCallsitesAndEntries does both, and
// RewriteEntryRefs renames the entries afterwards. The clean-up functions drop type and EXTERNAL
// declarations of names replaced by derivatives, and EliminateUnneededVariables removes
// temporaries that the resulting tree does not need.
const InterfaceDescEntry* DescriptionOf(ProcTransInfo& info, AST_INDEX node) {
  return info.a2g().QueryAs<InterfaceDescEntry>(node);
}

bool Active(VariableState state) { return state != VarBottom; }

// Appends the gradient formal of `var` (and its leading dimension).
void AppendGradientFormal(ProcGradients& gradients, AST_INDEX list, std::string_view var) {
  const std::string gradient = gradients.Gradient(var);
  list_insert_last(list, TreeTool_gen_ID(TypeOfGradient(gradients, var), gradient));
  if (const AST_INDEX ldg = gradients.LeadingDimActual(var); ldg != ast_null_node) {
    list_insert_last(list, ldg);
  }
}

// The result gradient (and its leading dimension) of an entry of `type`.
void AppendResultGradient(ProcGradients& gradients, AST_INDEX list, std::string_view entry) {
  list_insert_last(
      list, TreeTool_gen_ID(TypeOfGradient(gradients, entry), gradients.GradientName(entry)));
  if (gradients.vector() && !gradients.flags().suppress_ldg) {
    list_insert_last(list, gradients.ResultLeadingDimIdent(SymbolTypeOf(gradients, entry)));
  }
}

// Called once the list is complete, so that the column count ends up ahead of the other arguments.
// Entries and calls both come through here, which keeps the position the same on both sides.
void PutNumColsFirst(ProcGradients& gradients, AST_INDEX list) {
  if (gradients.vector() && !gradients.flags().suppress_num_cols) {
    list_insert_first(list, gradients.NumColsIdent());
  }
}

// The derivative name of a procedure passed as an argument, recorded EXTERNAL.
AST_INDEX DerivativeActual(ProcGradients& gradients, AST_INDEX actual) {
  const std::string name = IdentName(actual);
  const std::string derivative = gradients.DerivativeName(name);
  RecordExternal(gradients, name, derivative);
  return TreeTool_gen_ID(ast_get_real_type(actual), derivative);
}

// Copies the called function's result gradient into the gradient of the
// assignment's left-hand side, converting between their types.
AST_INDEX CopyCallResult(ProcGradients& gradients, AST_INDEX lhs, int function_type,
                         const std::string& result) {
  const int lhs_type = ast_get_real_type(lhs);
  if (gradients.dense()) {
    const AST_INDEX source =
        gradients.vector()
            ? TreeTool_BuildSubscript(function_type, result, ListOf({gradients.IterationIdent()}))
            : TreeTool_gen_ID(function_type, result);
    // The dense copy is an ordinary assignment, so Fortran converts between the two types itself;
    // the sparse case below needs a conversion routine.
    return WrapInGradientLoop(gradients, TreeTool_BuildAssignment(gradients.LoopRef(lhs), source));
  }
  const AST_INDEX args = ListOf({gradients.PlainRef(lhs), TreeTool_gen_ID(TYPE_INTEGER, result)});
  std::string operation = Format("%cspcp", SparseTypeLetter(lhs_type));
  if (lhs_type != function_type) {
    const char* conversion = KvtUtil_CoercionName(lhs_type);
    const char* applied = SparseApplyOperation(conversion, function_type);
    KORVEX_ASSERT(applied != nullptr);
    operation = applied;
    const bool to_complex = lhs_type == TYPE_COMPLEX || lhs_type == TYPE_DOUBLE_COMPLEX;
    const bool from_real = function_type == TYPE_REAL || function_type == TYPE_DOUBLE_PRECISION;
    // A complex target made from a real result takes a second source, and there is no gradient for
    // it, so the no-gradient handle fills the place.
    if (to_complex && from_real) list_insert_last(args, gradients.NoHandle());
  }
  return TreeTool_BuildCall("AD_SPARSE_" + operation, args);
}

// The result gradient of an active function call: a fresh gradient of the
// function's type, so that the call never writes a gradient it also reads
// (x = f(x)) and never gets one of another type (d = f(x) with REAL f).
void AppendCallResult(ProcGradients& gradients, AST_INDEX invocation, AST_INDEX list) {
  // The call must be the whole right-hand side of an assignment, because the copy needs a target
  // and a statement to follow: y = f(x) is accepted, y = 2*f(x) is not.
  const AST_INDEX assignment = ast_get_father(invocation);
  KORVEX_ASSERT(ast_get_node_type(assignment) == ASSIGNMENT &&
                ast_get_son_n(assignment, 3) == invocation);
  // GradientifyInvocation may already have renamed this identifier, so the type is read from the
  // node and not looked up by name.
  const int function_type = ast_get_real_type(ast_get_son_n(invocation, 1));
  const std::string result = gradients.CallResultGradient(function_type);
  list_insert_last(list, TreeTool_gen_ID(gradients.dense() ? function_type : TYPE_INTEGER, result));
  if (gradients.vector() && !gradients.flags().suppress_ldg) {
    list_insert_last(list, gradients.PmaxIdent());
  }
  const AST_INDEX lhs = ast_get_son_n(assignment, 2);
  // The callee expects the argument in any case, but a target that is not floating has no gradient
  // to copy into.
  if (!isFloatingType(ast_get_real_type(lhs))) return;
  TreeTool_InsertStmtAfter(CopyCallResult(gradients, lhs, function_type, result), assignment);
}

// The dummy entry that makes the result gradients of every noted type formals.
void InsertDummyEntry(ProcTransInfo& info, ProcGradients& gradients,
                      const std::set<int>& result_types) {
  VarTool& vt = info.tva();
  const std::string& proc = info.name();
  const int number = vt.AllocateAugmentedIdent(TYPE_INTEGER, kDummyEntryPattern, proc);
  const std::string name = IdentName(vt.AugmentedIdent(TYPE_INTEGER, ast_null_node, number,
                                                       kDummyEntryTag, kDummyEntryPattern, proc));
  const AST_INDEX formals = list_create(ast_null_node);
  // The set holds each type once, so no formal is listed twice even when several entries return
  // the same type.
  for (int type : result_types) {
    list_insert_last(formals, gradients.ResultGradientIdent(type));
    // A leading dimension is listed only where it is a variable.
    if (gradients.vector() && !gradients.flags().suppress_ldg) {
      list_insert_last(formals, gradients.ResultLeadingDimIdent(type));
    }
  }
  TreeTool& tt = info.tt();
  tt.InsertBeforeFirstDeclStmt(TreeTool_BuildComment(""));
  tt.InsertBeforeFirstDeclStmt(
      TreeTool_BuildComment("       KORVEX has inserted dummy entry point to force"));
  tt.InsertBeforeFirstDeclStmt(
      TreeTool_BuildComment("       gradients for function results to be treated as "));
  tt.InsertBeforeFirstDeclStmt(TreeTool_BuildComment("       formal arguments."));
  tt.InsertBeforeFirstDeclStmt(TreeTool_BuildComment(""));
  tt.InsertBeforeFirstDeclStmt(
      gen_node(ENTRY, ast_null_node, TreeTool_gen_ID(TYPE_INTEGER, name), formals));
  tt.InsertBeforeFirstDeclStmt(TreeTool_BuildComment(""));
}

}  // namespace

// --- entry points and call sites ----------------------------------------------------

StringSet GradientFormalNames(ProcTransInfo& info) {
  // Reads the formals by their original positions, so it must run before GradientifyEntry adds
  // arguments. Procedure formals are left out because they are replaced by a derivative name and
  // get no gradient.
  StringSet names;
  for (AST_INDEX node : NodesOf(info.scope())) {
    const int kind = ast_get_node_type(node);
    if (kind != SUBROUTINE && kind != FUNCTION && kind != ENTRY) continue;
    const InterfaceDescEntry* desc = DescriptionOf(info, node);
    if (desc == nullptr) continue;
    int position = 0;
    for (AST_INDEX f = list_first(get_formals_in_entry(node)); f != ast_null_node;
         f = list_next(f)) {
      ++position;
      if (position <= desc->GetNumArgs() && Active(desc->GetArgState(position)) &&
          !desc->GetArgProcParamFlag(position)) {
        names.Add(IdentName(f));
      }
    }
  }
  return names;
}

// Moves the formals one by one into a new list. In the vector flavour with nothing suppressed,
// f(x, n) with x and the result active and n inactive becomes: column count, x, gradient of x, its
// leading dimension, n, gradient of f, its leading dimension.
void GradientifyEntry(ProcTransInfo& info, ProcGradients& gradients, AST_INDEX entry) {
  const InterfaceDescEntry* desc = DescriptionOf(info, entry);
  if (desc == nullptr) return;
  AST_INDEX old_formals = get_formals_in_entry(entry);
  const AST_INDEX formals = list_create(ast_null_node);
  int position = 0;
  while (old_formals != ast_null_node && !list_empty(old_formals)) {
    const AST_INDEX formal = list_remove_first(old_formals);
    ++position;
    if (position > desc->GetNumArgs() || !Active(desc->GetArgState(position))) {
      list_insert_last(formals, formal);
    } else if (desc->GetArgProcParamFlag(position)) {
      // The derivative takes the place of the procedure instead of joining it, so the old
      // identifier is freed, after its name and type have been read.
      list_insert_last(formals, TreeTool_gen_ID(ast_get_real_type(formal),
                                                gradients.DerivativeName(IdentName(formal))));
      tree_free(formal);
    } else {
      const std::string name = IdentName(formal);
      list_insert_last(formals, formal);
      AppendGradientFormal(gradients, formals, name);
    }
  }
  // Index 0 stands for the function result; arguments count from 1.
  if (Active(desc->GetArgState(0))) {
    AppendResultGradient(gradients, formals, IdentName(get_name_in_entry(entry)));
  }
  PutNumColsFirst(gradients, formals);
  if (old_formals != ast_null_node) tree_free(TreeTool_TreeClip(old_formals));
  put_formals_in_entry(entry, formals);
}

// Mirrors GradientifyEntry argument by argument. The callee is renamed on the state of the whole
// interface, while each actual follows its own state, so an active call can still have arguments
// passed through unchanged.
void GradientifyInvocation(ProcTransInfo& info, ProcGradients& gradients, AST_INDEX invocation) {
  const InterfaceDescEntry* desc = DescriptionOf(info, invocation);
  if (desc == nullptr) return;
  if (Active(desc->GetInterfaceState())) {
    const AST_INDEX callee = ast_get_son_n(invocation, 1);
    const std::string name = IdentName(callee);
    const std::string derivative = gradients.DerivativeName(name);
    RecordExternal(gradients, name, derivative);
    RenameIdent(callee, derivative);
  }
  AST_INDEX old_actuals = ast_get_son_n(invocation, 2);
  const AST_INDEX actuals = list_create(ast_null_node);
  int position = 0;
  while (old_actuals != ast_null_node && !list_empty(old_actuals)) {
    const AST_INDEX actual = list_remove_first(old_actuals);
    ++position;
    if (position > desc->GetNumArgs() || !Active(desc->GetArgState(position))) {
      list_insert_last(actuals, actual);
    } else if (desc->GetArgProcParamFlag(position)) {
      list_insert_last(actuals, DerivativeActual(gradients, actual));
      tree_free(actual);
    } else {
      list_insert_last(actuals, actual);
      AppendGradientActual(gradients, actuals, actual);
    }
  }
  // Needs the invocation still in place under its assignment, as the copy of the result is
  // inserted after that statement.
  if (Active(desc->GetArgState(0))) AppendCallResult(gradients, invocation, actuals);
  PutNumColsFirst(gradients, actuals);
  if (old_actuals != ast_null_node) tree_free(TreeTool_TreeClip(old_actuals));
  ast_put_son_n(invocation, 2, actuals);
}

void RewriteCallsitesAndEntries(ProcTransInfo& info, ProcGradients& gradients) {
  std::set<int> result_types;
  bool entry_statement = false;
  for (AST_INDEX node : NodesOf(info.scope())) {
    const int kind = ast_get_node_type(node);
    if (kind == SUBROUTINE || kind == FUNCTION || kind == ENTRY) {
      const InterfaceDescEntry* desc = DescriptionOf(info, node);
      if (desc == nullptr) continue;
      if (Active(desc->GetArgState(0))) {
        // Looked up by the original name, so this has to happen before RewriteEntryRefs renames
        // the entries.
        result_types.insert(SymbolTypeOf(gradients, IdentName(get_name_in_entry(node))));
        entry_statement = entry_statement || kind == ENTRY;
      }
      GradientifyEntry(info, gradients, node);
    } else if (kind == INVOCATION) {
      GradientifyInvocation(info, gradients, node);
    }
  }
  // Decided after the loop, when the active result types of all entries have been collected, the
  // function's own included.
  if (gradients.dense() && entry_statement) InsertDummyEntry(info, gradients, result_types);
}

void RewriteEntryRefs(ProcTransInfo& info, ProcGradients& gradients) {
  for (AST_INDEX node : NodesOf(info.scope())) {
    if (ast_get_node_type(node) != IDENTIFIER) continue;
    const std::string name = IdentName(node);
    if (!info.active_or_forced_entries().IsMember(name)) continue;
    // In Fortran the function name is also the result variable in the body, so assignments to it
    // have to change together with the heading.
    RenameIdent(node, DeclareEntryDerivative(gradients, name));
  }
}

// --- type and EXTERNAL clean-up ---------------------------------------------------------

void EliminateFunctionTypes(ProcTransInfo& info) {
  const AST_INDEX scope = info.scope();
  if (ast_get_node_type(scope) != FUNCTION) return;
  // Compares the name in the heading with the original entry names, so it finds nothing once
  // RewriteEntryRefs has renamed the heading.
  if (!info.active_or_forced_entries().IsMember(IdentName(get_name_in_entry(scope)))) return;
  const AST_INDEX type = ast_get_son_n(scope, 3);
  if (type == ast_null_node) return;
  ast_put_son_n(scope, 3, ast_null_node);
  tree_free(type);
}

void EliminateEntryOrCalleeTypes(ProcTransInfo& info) {
  const StringSet kept = CalleesStillCalled(info);
  for (AST_INDEX stmt : StatementsOf(info.scope())) {
    if (ast_get_node_type(stmt) != TYPE_STATEMENT) continue;
    RemoveNames(stmt, 3, [&](const std::string& name) {
      if (info.active_or_forced_entries().IsMember(name)) return true;
      // A callee keeps its type as long as a call under its original name remains; an entry loses
      // it regardless.
      return info.active_or_forced_callees().IsMember(name) && !kept.IsMember(name);
    });
  }
}

void EliminateExternals(ProcTransInfo& info) {
  const StringSet used = ExternalsUsed(info);
  const StringSet kept = CalleesStillCalled(info);
  for (AST_INDEX stmt : StatementsOf(info.scope())) {
    if (ast_get_node_type(stmt) != EXTERNAL) continue;
    RemoveNames(stmt, 2, [&](const std::string& name) {
      // An unused name goes whatever its kind. A used one goes only if it is an active callee no
      // longer called by its own name.
      if (!used.IsMember(name)) return true;
      return info.active_or_forced_callees().IsMember(name) && !kept.IsMember(name);
    });
  }
}

// --- unused temporaries ---------------------------------------------------------------------

void EliminateUnneededVariables(ProcTransInfo& info) {
  VarTool& vt = info.tva();
  StringSet named;
  for (AST_INDEX node : NodesOf(info.scope())) {
    if (ast_get_node_type(node) == IDENTIFIER) named.Add(IdentName(node));
  }
  // The gradients of hoisted temporaries that merged gradient loops no
  // longer use.
  std::vector<std::string> unused_gradients;
  // Names are gathered first and deleted afterwards, because deleting inside the loop would change
  // the table that is being indexed.
  for (int i = 0; i < vt.AugmentedVars().NumberOfEntries(); ++i) {
    const std::string& name = vt.AugmentedVars().At(i)->name();
    if (!named.IsMember(name) && IsHoistedGradient(vt, name)) unused_gradients.push_back(name);
  }
  // Done before the dimensions are read, so that a deleted gradient does not keep the temporaries
  // in its own dimensions alive.
  for (const std::string& name : unused_gradients) vt.DeleteAugmentedIdent(name);
  // Names in the dimensions of what stays declared stay too.
  AddNamesInDims(vt.AugmentedVars(), named);
  std::vector<std::string> unused;
  for (int i = 0; i < vt.TempVars().NumberOfEntries(); ++i) {
    const Variable* temp = vt.TempVars().At(i);
    if (!named.IsMember(temp->name())) unused.push_back(temp->name());
  }
  StringSet kept_dims;
  for (int i = 0; i < vt.TempVars().NumberOfEntries(); ++i) {
    const Variable* temp = vt.TempVars().At(i);
    if (named.IsMember(temp->name())) AddNamesInDims(*temp, kept_dims);
  }
  for (const std::string& name : unused) {
    // A temporary can be absent from the code and still be needed: if t is used and declared
    // t(n1), n1 stays because it appears in a kept dimension.
    if (!kept_dims.IsMember(name)) vt.DeleteTempIdent(name);
  }
}

}  // namespace korvex
