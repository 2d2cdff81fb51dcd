// Use counts, substitution of definitions into their uses and the statements
// discarded on the way, for the clean-up of one derivative block.
#include "codegen/cleanup_uses.h"

#include <string>

#include "codegen/cleanup_simplify.h"
#include "codegen/intrinsic_names.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "syntax/ast_tree.h"
#include "syntax/ast_walk.h"
#include "syntax/string_table.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

std::string NameOf(AST_INDEX ident) { return string_table_get_text(ast_get_symbol(ident)); }

int CollectIdentifier(AST_INDEX node, void* found) {
  if (ast_get_node_type(node) == IDENTIFIER)
    static_cast<std::vector<AST_INDEX>*>(found)->push_back(node);
  return WALK_CONTINUE;
}

// Every IDENTIFIER of a subtree, in pre-order.
std::vector<AST_INDEX> Identifiers(AST_INDEX tree) {
  std::vector<AST_INDEX> found;
  walk_expression(tree, CollectIdentifier, nullptr, &found);
  return found;
}

bool Mentions(AST_INDEX tree, std::string_view name) {
  for (AST_INDEX ident : Identifiers(tree)) {
    if (NameOf(ident) == name) return true;
  }
  return false;
}

// Identifiers that name a value rather than a function or an array: not
// the function of an invocation nor the array of a subscript.
bool NamesAValue(AST_INDEX ident) {
  const AST_INDEX father = ast_get_father(ident);
  const int kind = ast_get_node_type(father);
  return !((kind == INVOCATION || kind == SUBSCRIPT) && ast_get_son_n(father, 1) == ident);
}

}  // namespace

bool ArgIsModified(std::string_view name, int position, int num_args) {
  if (IsHandlerFirstName(name)) {
    if (num_args == 3) return position >= 2;
    if (num_args == 5) return position >= 3;
    StringBuffer message;
    message.Append("ArgIsModified invoked with procedure %s\n", std::string(name).c_str());
    message.Append("which unexpectedly has %d arguments.\n", num_args);
    KORVEX_FATAL(message.str());
  }
  // The value form writes only its result, the last argument.
  if (IsHandlerFvalName(name)) return position == num_args;
  if (IsSparseOperationName(name)) return position == 1;
  return false;
}

void CleanupUses::RecordDefinition(AST_INDEX ident) {
  const std::string name = NameOf(ident);
  if (def_uses_.Query(ident) != nullptr) {
    KORVEX_FATAL(Format("DefToUseCountInfo unexpectedly found for %s\n", name.c_str()));
  }
  def_uses_.Add(ident, pending_uses_.UseCount(name));
  pending_uses_.Add(name, 0);
}

void CleanupUses::CountUses(AST_INDEX expr, int weight) {
  for (AST_INDEX ident : Identifiers(expr)) pending_uses_.AddUses(NameOf(ident), weight);
}

int CleanupUses::UseCount(AST_INDEX ident) const {
  const DefToUseCountInfo* info = def_uses_.Query(ident);
  KORVEX_ASSERT(info != nullptr);
  return info->counter;
}

AST_INDEX CleanupUses::ExpandUses(AST_INDEX expr, int weight) {
  AST_INDEX result = expr;
  // The copies put in are not walked: they were expanded when their own
  // definitions were.
  for (AST_INDEX ident : Identifiers(expr)) {
    if (!NamesAValue(ident)) continue;
    NameToExprInfo* entry = available_.Query(NameOf(ident));
    if (entry == nullptr || !entry->available) continue;
    const AST_INDEX copy = Substitute(ident, *entry, weight);
    if (ident == result) result = copy;
  }
  return result;
}

AST_INDEX CleanupUses::Substitute(AST_INDEX ident, NameToExprInfo& entry, int weight) {
  AST_INDEX copy = tree_copy_with_type(entry.expr);
  const int type = ast_get_real_type(ident);
  const bool placed = in_list(ident) || tree_out(ident) != ast_null_node;
  if (placed) TreeTool_TreeReplace(ident, copy);
  // An argument is passed by reference and a subscript must keep its type:
  // convert to the variable's type as its assignment would have.
  if (in_list(copy) && ast_get_real_type(copy) != type) {
    if (KvtUtil_CoercionName(type) == nullptr) KORVEX_FATAL("Internal error. Coercion needed.\n");
    copy = KvtUtil_Coerce(copy, type);
  }
  tree_free(ident);
  DefToUseCountInfo* count = def_uses_.Query(entry.def);
  KORVEX_ASSERT(count != nullptr);
  count->counter -= weight;
  if (count->counter <= 0) {
    entry.available = false;
    Discard(ast_get_father(entry.def));
  }
  return copy;
}

void CleanupUses::Invalidate(std::string_view name) {
  for (int i = 0; i < available_.NumberOfEntries(); ++i) {
    auto* entry = static_cast<NameToExprInfo*>(available_.GetEntryByIndex(i));
    if (entry->available && (entry->name() == name || Mentions(entry->expr, name))) {
      entry->available = false;
    }
  }
}

void CleanupUses::InvalidateAll() {
  for (int i = 0; i < available_.NumberOfEntries(); ++i) {
    static_cast<NameToExprInfo*>(available_.GetEntryByIndex(i))->available = false;
  }
}

void CleanupUses::OfferDefinition(AST_INDEX ident, AST_INDEX expr) {
  if (isCoercionInvocation(expr)) return;
  if (!isTrivial(expr) && UseCount(ident) != 1) return;
  // x = f(x) stands for the old x: substituted for a later x, it would read
  // the new one wherever the definition survives.
  const std::string name = NameOf(ident);
  if (Mentions(expr, name)) return;
  available_.Add(name, ast_get_real_type(ident), ident, expr);
}

void CleanupUses::Discard(AST_INDEX stmt) {
  TreeTool_TreeClip(stmt);
  discarded_.push_back(stmt);
}

void CleanupUses::FreeDiscarded() {
  for (AST_INDEX stmt : discarded_) tree_free(stmt);
  discarded_.clear();
}

}  // namespace korvex
