// Gradients of variables that share storage, COMMON and EQUIVALENCE of
// gradients.
#include "codegen/gradient_decls.h"

#include <set>
#include <vector>

#include "codegen/interface_rewrite.h"
#include "codegen/interface_rewrite_support.h"
#include "language/type_codes.h"
#include "semantics/storage_queries.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/parse_core.h"
#include "treetools/tree_builders.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Makes gradients follow the storage of their variables. Each variable that has a gradient is
// traced to the leader of its storage, and every variable with the same leader is then given a
// gradient too. Only after that are the COMMON and EQUIVALENCE statements of the procedure
// repeated for the gradients, since each member they name must have one by then. With sparse
// gradients each derivative block is also compared with the layout recorded for the same block in
// earlier procedures.
fst_index_t LeaderOf(SymDescriptor& sd, fst_index_t row) {
  fst_index_t leader = -1;
  int offset = 0;
  int size = 0;
  fst_Symbol_To_EquivLeader_Offset_Size(sd, row, leader, offset, size);
  return leader;
}

bool IsVariable(SymDescriptor& sd, fst_index_t row) {
  const fst_word oc = fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS);
  return (oc & OC_IS_DATA) != 0 && (oc & OC_IS_EXECUTABLE) == 0;
}

// The leaders of the storage of every variable with a gradient.
std::set<fst_index_t> GradientLeaders(ProcGradients& gradients) {
  SymDescriptor& sd = gradients.symbols();
  const VariableMap& vars = gradients.vt().AugmentedVars();
  std::set<fst_index_t> leaders;
  for (int i = 0; i < vars.NumberOfEntries(); ++i) {
    const Variable* var = vars.At(i);
    // Other augmented variables, such as leading dimensions, are no gradients and must not pull
    // their base variable's storage in.
    if (var->tag() != kDenseGradientTag && var->tag() != kSparseGradientTag) continue;
    const fst_index_t row = fst_QueryIndex(sd, var->base_name());
    // A base name without a row in the symbol table, such as a temporary, has no declared storage
    // to share.
    if (row < 0 || !IsVariable(sd, row)) continue;
    const fst_index_t leader = LeaderOf(sd, row);
    if (leader >= 0) leaders.insert(leader);
  }
  return leaders;
}

// Gives every variable stored with one of `leaders` a gradient; returns
// their names.
StringSet ForceGradients(ProcGradients& gradients, const std::set<fst_index_t>& leaders) {
  SymDescriptor& sd = gradients.symbols();
  StringSet members;
  for (fst_index_t row = 0; row < fst_MaxIndex(sd); ++row) {
    // A variable without a leader gives -1, which GradientLeaders never puts into the set, so it
    // is passed over.
    if (!IsVariable(sd, row) || leaders.count(LeaderOf(sd, row)) == 0) continue;
    const std::string& name = fst_GetName(sd, row);
    members.Add(name);
    // Called for its effect: the first request creates and registers the gradient. The variable's
    // type isn't tested, because storage has to line up whatever the member holds.
    gradients.Gradient(name);
  }
  return members;
}

// Multiplies the extents: bounds (0:4, 3) give 5 * 3 = 15. A scalar counts as 1, and so does an
// array with any bound that isn't constant.
int ElementCount(SymDescriptor& sd, fst_index_t row) {
  const std::vector<ArrayBound>* bounds = fst_GetBounds(sd, row);
  if (bounds == nullptr) return 1;
  int count = 1;
  for (const ArrayBound& bound : *bounds) {
    if (!fst_bound_is_const_lb(bound) || !fst_bound_is_const_ub(bound)) return 1;
    count *= bound.ub.value.const_val - bound.lb.value.const_val + 1;
  }
  return count;
}

// Sparse: one handle per element, so the block's element layout decides
// which handle stands for which storage.
void CheckSparseLayout(ProcGradients& gradients, const std::string& block, AST_INDEX members) {
  // Dense gradients have the shape and type of their variables, so there is nothing to compare.
  if (gradients.dense() || gradients.common_layouts() == nullptr) return;
  SymDescriptor& sd = gradients.symbols();
  std::vector<std::pair<int, int>> runs;
  for (AST_INDEX m = list_first(members); m != ast_null_node; m = list_next(m)) {
    const fst_index_t row = fst_QueryIndex(sd, IdentName(ast_get_son_n(m, 1)));
    const int count = ElementCount(sd, row);
    const int size = static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_SIZE));
    // Stored as (element size, count): 40 bytes in 5 elements become (8, 5). The test on count
    // keeps the division away from zero.
    runs.emplace_back(count > 0 ? size / count : size, count);
  }
  gradients.common_layouts()->Check(block, ElementLayoutText(runs), sd.name);
}

// COMMON /g_b/ with the gradients of /b/'s members, for every block in L.
AST_INDEX DerivativeCommon(ProcGradients& gradients, AST_INDEX stmt, const StringSet& blocks) {
  VarTool& vt = gradients.vt();
  AST_INDEX result = ast_null_node;
  for (AST_INDEX elt = list_first(ast_get_son_n(stmt, 2)); elt != ast_null_node;
       elt = list_next(elt)) {
    const AST_INDEX name = ast_get_son_n(elt, 1);
    // Blank COMMON has no name node and goes by "//".
    const std::string block = name == ast_null_node ? "//" : IdentName(name);
    // The set holds names of storage leaders, so this relies on a COMMON member's leader being the
    // row of its block.
    if (!blocks.IsMember(block)) continue;
    const int number = vt.AllocateAugmentedIdent(TYPE_NONE, kCommonBlockPattern, block);
    const std::string derivative = vt.TempName(TYPE_NONE, number, kCommonBlockPattern, block);
    // The block is saved as a whole, since ProcGradients::Gradient adds no SAVE for variables in
    // COMMON.
    vt.AddSave(derivative);
    const AST_INDEX members = list_create(ast_null_node);
    for (AST_INDEX m = list_first(ast_get_son_n(elt, 2)); m != ast_null_node; m = list_next(m)) {
      const std::string member = IdentName(ast_get_son_n(m, 1));
      KORVEX_ASSERT(vt.IsSymbol(member));
      const AST_INDEX gradient =
          TreeTool_gen_ID(TypeOfGradient(gradients, member), gradients.Gradient(member));
      // Members keep the order of the original block, so gradients correspond by position across
      // procedures. The dimensions are left out here; they belong to the gradient's own
      // declaration.
      list_insert_last(
          members, gen_node(ARRAY_DECL_LEN, gradient, ast_null_node, ast_null_node, ast_null_node));
    }
    CheckSparseLayout(gradients, block, ast_get_son_n(elt, 2));
    const AST_INDEX leaf = gen_leaf(IDENTIFIER, derivative.c_str(), kClassCommonName);
    const AST_INDEX new_elt = gen_node(COMMON_ELT, leaf, members);
    // The statement is built at the first matching block, so a COMMON without one yields null, and
    // several matching blocks share a single statement.
    if (result == ast_null_node) {
      result = gen_node(COMMON, ast_null_node, ListOf({new_elt}));
    } else {
      list_insert_last(ast_get_son_n(result, 2), new_elt);
    }
  }
  return result;
}

// The EQUIVALENCE sets of gradients of the sets that lead with a member of M.
void DerivativeEquivalences(ProcGradients& gradients, AST_INDEX stmt, const StringSet& members,
                            AST_INDEX sets) {
  for (AST_INDEX set = list_first(ast_get_son_n(stmt, 2)); set != ast_null_node;
       set = list_next(set)) {
    const AST_INDEX refs = ast_get_son_n(set, 1);
    const AST_INDEX first = list_first(refs);
    // Testing the first reference is enough: all variables of a set share storage, so
    // ForceGradients has treated them alike.
    if (first == ast_null_node || !members.IsMember(IdentName(TreeTool_GetVar(first)))) continue;
    const AST_INDEX gradient_refs = list_create(ast_null_node);
    for (AST_INDEX ref = first; ref != ast_null_node; ref = list_next(ref)) {
      // In vector mode x(3) becomes g_x(1,3), the start of that element's derivatives. A sparse
      // handle array has no extra dimension, so it keeps the subscript (3).
      list_insert_last(gradient_refs,
                       gradients.dense() ? gradients.UnityRef(ref) : gradients.PlainRef(ref));
    }
    list_insert_last(sets, gen_node(EQUIV_ELT, gradient_refs));
  }
}

}  // namespace

void SparseCommonLayouts::Check(std::string_view block, const std::string& layout,
                                std::string_view proc) {
  const auto found = seen_.find(block);
  // The first procedure to declare a block sets the layout that all later ones are measured
  // against.
  if (found == seen_.end()) {
    seen_[std::string(block)] = Seen{layout, std::string(proc)};
    return;
  }
  if (found->second.layout == layout) return;
  KORVEX_FATAL(Format(
      "Sparse gradients of COMMON block %s need the same element layout in every\n"
      "procedure, but %s has elements %s and %s has elements %s (count*bytes).\n"
      "Declare the block with the same element types everywhere, or use the dense flavour.\n",
      std::string(block).c_str(), found->second.proc.c_str(), found->second.layout.c_str(),
      std::string(proc).c_str(), layout.c_str()));
}

// Merges neighbours of equal size: (8,1), (4,2), (4,1) give "1*8 3*4". Two procedures that cut the
// same elements into different variables therefore compare equal, while sizes 8, 4, 8 remain three
// runs because order matters. The input pairs are (size, count); the runs hold them the other way
// round.
std::string ElementLayoutText(const std::vector<std::pair<int, int>>& sizes_and_counts) {
  std::vector<std::pair<int, int>> runs;  // (count, size)
  for (const auto& [size, count] : sizes_and_counts) {
    if (!runs.empty() && runs.back().second == size) {
      runs.back().first += count;
    } else {
      runs.emplace_back(count, size);
    }
  }
  std::string text;
  for (const auto& [count, size] : runs) {
    if (!text.empty()) text += ' ';
    text += Format("%d*%d", count, size);
  }
  return text;
}

void DeclareGradients(ProcTransInfo& info, ProcGradients& gradients) {
  SymDescriptor& sd = gradients.symbols();
  const std::set<fst_index_t> leaders = GradientLeaders(gradients);
  // No gradient has declared storage, so there is nothing to repeat.
  if (leaders.empty()) return;
  StringSet leader_names;
  for (fst_index_t leader : leaders) leader_names.Add(fst_GetName(sd, leader));
  // Has to come before the statement loop, which expects a gradient for every member it meets.
  const StringSet members = ForceGradients(gradients, leaders);
  std::vector<AST_INDEX> commons;
  const AST_INDEX sets = list_create(ast_null_node);
  for (AST_INDEX stmt : StatementsOf(info.scope())) {
    const int kind = ast_get_node_type(stmt);
    if (kind == COMMON) {
      const AST_INDEX common = DerivativeCommon(gradients, stmt, leader_names);
      if (common != ast_null_node) commons.push_back(common);
    } else if (kind == EQUIVALENCE) {
      DerivativeEquivalences(gradients, stmt, members, sets);
    }
  }
  for (AST_INDEX common : commons) gradients.vt().AddCommonStmt(common);
  // An EQUIVALENCE needs at least one set, so an unused list is freed instead of being declared.
  if (list_empty(sets)) {
    tree_free(sets);
  } else {
    gradients.vt().AddEquivalenceStmt(gen_node(EQUIVALENCE, ast_null_node, sets));
  }
}

}  // namespace korvex
