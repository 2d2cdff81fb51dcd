// EQUIVALENCE groups, class merging, flattening and the inverted map.
#include "semantics/equivalence.h"

#include <cstdint>
#include <vector>

#include "language/semantic_errors.h"
#include "semantics/constant_eval.h"
#include "semantics/semantic_error_recording.h"
#include "semantics/storage_layout.h"
#include "syntax/ast_list.h"
#include "syntax/string_table.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Works out which variables of a program unit share storage and at what byte offsets, keeping the
// result in the parent and offset columns of the symbol table. PostProcessEquivalences drives the
// work: a group's references are located one by one, and the class of each later one is joined to
// the first one's class or checked against it. Classes grow as trees, so a variable's offset is
// the sum of the offsets up its chain. Flattening turns these sums into direct links to the root.
// The inverted map comes last because it takes a row's parent to be its class leader.
int Field(SymDescriptor& sd, fst_index_t row, const char* column) {
  return fst_GetFieldByIndex(sd, row, column);
}

void SetField(SymDescriptor& sd, fst_index_t row, const char* column, int value) {
  fst_PutFieldByIndex(sd, row, column, value);
}

bool IsCommonBlock(SymDescriptor& sd, fst_index_t row) {
  return (Field(sd, row, SYMTAB_OBJECT_CLASS) & OC_IS_COMMON_NAME) != 0;
}

// The IDENTIFIER that names the variable of a reference, or null.
AST_INDEX ReferencedName(AST_INDEX ref) {
  switch (ast_get_node_type(ref)) {
    case IDENTIFIER:
      return ref;
    case SUBSCRIPT:
      return ast_get_son_n(ref, 1);
    case SUBSTRING: {
      // A substring of an array element nests two levels: in C(2)(3:5) the first son of the
      // SUBSTRING is the SUBSCRIPT, and the first son of that is C.
      const AST_INDEX string = ast_get_son_n(ref, 1);
      return ast_get_node_type(string) == SUBSCRIPT ? ast_get_son_n(string, 1) : string;
    }
    default:
      return ast_null_node;
  }
}

// Walks the parent chain of located.name, filling leader, offset and height.
void WalkChain(SymDescriptor& sd, equiv_struct& located) {
  // Everything derived from the chain is reset here, so a located reference can be walked again
  // after a merge. The name, storage class and equiv_pt are left as they were.
  located.height = 1;
  located.eq_offset = 0;
  located.high = Field(sd, located.name, SYMTAB_SIZE);
  fst_index_t row = located.name;
  for (int steps = 0;; ++steps) {
    KORVEX_ASSERT(steps <= sd.Table.RowCount());  // parent chains never cycle
    const fst_index_t parent = Field(sd, row, SYMTAB_PARENT);
    // A negative parent marks the root. The loop ends before the root's offset is read, so that
    // column does not count for a root.
    if (parent < 0) break;
    const int offset = Field(sd, row, SYMTAB_EQ_OFFSET);
    // If A lies 4 bytes from B and B lies 8 bytes from C, walking from A gives eq_offset 12,
    // height 3 and leader C.
    located.eq_offset += offset;
    if (offset > 0) located.high += offset;
    ++located.height;
    row = parent;
  }
  located.leader = row;
  located.leader_is_common = IsCommonBlock(sd, row);
}

// An evaluator result of 0 means success. The error is recorded on the whole reference rather than
// on the subscript expression.
bool ConstantSubscript(SymDescriptor& sd, AST_INDEX expr, AST_INDEX ref, int& value) {
  if (evalConstantIntExpr(sd, expr, value) == 0) return true;
  tc_ERROR(sd, ref, SEM_NON_CONSTANT_EQUIVALENCE_SUBSCRIPT);
  return false;
}

// Offset in bytes of the array element `subscript` names; false on error.
bool ElementOffset(SymDescriptor& sd, fst_index_t row, AST_INDEX subscript, AST_INDEX ref,
                   std::int64_t& offset) {
  offset = 0;
  const std::vector<ArrayBound>* bounds = fst_GetBounds(sd, row);
  const AST_INDEX subscripts = ast_get_son_n(subscript, 2);
  // The counts must agree before the loop below, which steps through the bounds and the subscript
  // list side by side and tests only the bounds for their end.
  if (bounds == nullptr || static_cast<int>(bounds->size()) != list_length(subscripts)) {
    tc_ERROR(sd, ref, SEM_WRONG_SUBSCRIPT_COUNT);
    return false;
  }
  // Elements are laid out with the first subscript varying fastest, so the stride starts at 1 and
  // grows by the extent of each dimension passed. For A(10,5) and the reference A(3,2) the sum is
  // (3-1)*1 + (2-1)*10 = 12 elements.
  std::int64_t stride = 1;
  AST_INDEX expr = list_first(subscripts);
  for (const ArrayBound& bound : *bounds) {
    int value = 0;
    if (!ConstantSubscript(sd, expr, ref, value)) return false;
    // The lower bound and the extent enter the arithmetic as numbers, so a bound that is not
    // constant gets the same error as a subscript that is not.
    if (!fst_bound_is_const_lb(bound) || !fst_bound_is_const_ub(bound)) {
      tc_ERROR(sd, ref, SEM_NON_CONSTANT_EQUIVALENCE_SUBSCRIPT);
      return false;
    }
    offset += (static_cast<std::int64_t>(value) - bound.lb.value.const_val) * stride;
    stride *= static_cast<std::int64_t>(bound.ub.value.const_val) - bound.lb.value.const_val + 1;
    expr = list_next(expr);
  }
  // Turns the element count into bytes: 12 elements with a length of 4 give 48.
  offset *= Field(sd, row, SYMTAB_CHAR_LENGTH);
  return true;
}

// Compares the addresses two references give the same storage.
void ReportEquivConflict(SymDescriptor& sd, const equiv_struct& first, const equiv_struct& other) {
  // Both sides are distances from the same leader, so the comparison holds only for references
  // whose chains end at the same row. PairReferences checks that first.
  if (first.eq_offset + first.equiv_pt != other.eq_offset + other.equiv_pt) {
    tc_ERROR(sd, first.node, SEM_INCONSISTENT_EQUIVALENCE);
  }
}

void MergeClasses(SymDescriptor& sd, const equiv_struct& first, const equiv_struct& other) {
  // A common block's row has to stay the root, since its members are placed relative to it.
  // Otherwise the taller tree becomes the parent, which keeps chains short, and on equal height
  // the first reference's class wins. Two common blocks do not get here.
  const bool first_is_parent =
      first.leader_is_common || (!other.leader_is_common && first.height >= other.height);
  const equiv_struct& parent = first_is_parent ? first : other;
  const equiv_struct& child = first_is_parent ? other : first;
  // A child variable whose class lacks SC_LOCAL passes its storage class up to the parent's
  // leader, unless the parent variable is already SC_GLOBAL. Writing the leader's row is enough,
  // because SettleStorage later gives the root's class to the data members.
  if (!parent.leader_is_common && (child.storage_class & SC_LOCAL) == 0 &&
      (parent.storage_class & SC_GLOBAL) == 0) {
    SetField(sd, parent.leader, SYMTAB_STORAGE_CLASS, child.storage_class);
  }
  SetField(sd, child.leader, SYMTAB_PARENT, parent.leader);
  // Places the child's leader so that both referenced elements fall on the same byte. With 4-byte
  // elements and two unmerged arrays, pairing A(3) with B(1) puts B at 8 - 0 = 8 from A, while
  // pairing A(1) with B(3) puts it at 0 - 8 = -8. Negative offsets are therefore normal here.
  SetField(sd, child.leader, SYMTAB_EQ_OFFSET,
           (parent.eq_offset + parent.equiv_pt) - (child.eq_offset + child.equiv_pt));
}

// The first reference is taken by value, so that walking its chain again leaves the caller's copy
// alone. The other one was located just before the call and needs no second walk.
void PairReferences(SymDescriptor& sd, equiv_struct first, const equiv_struct& other) {
  WalkChain(sd, first);  // earlier pairs of the group may have moved its class
  if (first.leader_is_common && other.leader_is_common) {
    if (first.leader == other.leader) {
      ReportEquivConflict(sd, first, other);
    } else {
      tc_ERROR(sd, other.node, SEM_EQUIVALENCE_ACROSS_COMMON);
    }
  } else if (first.leader == other.leader) {
    // Already in one class: linking the leader to itself would make a cycle, so the two addresses
    // are compared instead.
    ReportEquivConflict(sd, first, other);
  } else {
    MergeClasses(sd, first, other);
  }
}

// find_leader must run first, because the size check and compute_size both use the row it stores.
// A subscript error in compute_size does not fail the call: equiv_pt is then 0 and the error is
// already recorded.
bool Locate(SymDescriptor& sd, AST_INDEX ref, equiv_struct& located) {
  if (!find_leader(sd, ref, located)) return false;
  // A datum without a known positive size cannot share storage.
  if (!CheckSizedForStorage(sd, located.name, ref)) return false;
  located.equiv_pt = compute_size(sd, located);
  return true;
}

void ProcessGroup(SymDescriptor& sd, AST_INDEX group) {
  const AST_INDEX refs = ast_get_son_n(group, 1);
  AST_INDEX ref = list_first(refs);
  equiv_struct first;
  // Later references are paired with the first one, so without it the whole group is dropped. A
  // later reference that fails is skipped on its own.
  if (!Locate(sd, ref, first)) return;
  for (ref = list_next(ref); ref != ast_null_node; ref = list_next(ref)) {
    equiv_struct other;
    if (!Locate(sd, ref, other)) continue;
    PairReferences(sd, first, other);
  }
}

void ProcessStatement(SymDescriptor& sd, AST_INDEX statement) {
  const AST_INDEX groups = ast_get_son_n(statement, 2);
  for (AST_INDEX group = list_first(groups); group != ast_null_node; group = list_next(group)) {
    if (ast_get_node_type(group) == EQUIV_ELT) ProcessGroup(sd, group);
  }
}

// The rows from `row` up to its root, `row` first.
std::vector<fst_index_t> ChainToRoot(SymDescriptor& sd, fst_index_t row) {
  std::vector<fst_index_t> chain{row};
  for (fst_index_t parent = Field(sd, row, SYMTAB_PARENT); parent >= 0;
       parent = Field(sd, parent, SYMTAB_PARENT)) {
    KORVEX_ASSERT(static_cast<int>(chain.size()) <= sd.Table.RowCount());
    chain.push_back(parent);
  }
  return chain;
}

// A datum that reaches in front of its common block's start.
void ReportBackwardExtension(SymDescriptor& sd, fst_index_t row, fst_index_t block) {
  AST_INDEX where = static_cast<AST_INDEX>(Field(sd, row, SYMTAB_DIM_LIST));
  // A scalar has no dimension list: its declaration, else the block's COMMON.
  if (where == ast_null_node && Field(sd, row, SYMTAB_TYPE_STMT) > 0) {
    where = static_cast<AST_INDEX>(Field(sd, row, SYMTAB_TYPE_STMT));
  }
  if (where == ast_null_node) where = static_cast<AST_INDEX>(Field(sd, block, SYMTAB_COMMON_STMT));
  tc_ERROR(sd, where, SEM_EQUIVALENCE_EXTENDS_COMMON_BACKWARD);
}

void SettleStorage(SymDescriptor& sd, fst_index_t row, fst_index_t root) {
  // The row's offset must already be relative to the root, because the common block tests below
  // use it as a position within the block.
  const int object_class = Field(sd, row, SYMTAB_OBJECT_CLASS);
  const int storage_class = Field(sd, row, SYMTAB_STORAGE_CLASS);
  const bool root_is_common = IsCommonBlock(sd, root);
  const int root_class = Field(sd, root, SYMTAB_STORAGE_CLASS);
  if ((object_class & OC_IS_EXECUTABLE) != 0) {
    SetField(sd, row, SYMTAB_STORAGE_CLASS, storage_class & ~SC_STATIC);
  } else if ((object_class & OC_IS_DATA) != 0) {
    SetField(sd, row, SYMTAB_STORAGE_CLASS,
             root_is_common ? (root_class | (storage_class & ~(SC_STATIC | SC_LOCAL)) | SC_GLOBAL)
                            : root_class);
  }
  if (!root_is_common) return;
  const int offset = Field(sd, row, SYMTAB_EQ_OFFSET);
  const int size = Field(sd, row, SYMTAB_SIZE);
  if (offset < 0) ReportBackwardExtension(sd, row, root);
  // A block of 40 bytes with a 16-byte member at offset 32 grows to 48. A member without a
  // positive size leaves the block as it is.
  if (size > 0 && offset + size > Field(sd, root, SYMTAB_SIZE)) {
    SetField(sd, root, SYMTAB_SIZE, offset + size);
  }
}

}  // namespace

void fst_AddPendingEquivalence(SymDescriptor& sd, AST_INDEX statement) {
  sd.pending_equivalences.insert(sd.pending_equivalences.begin(), statement);
}

bool find_leader(SymDescriptor& sd, AST_INDEX ref, equiv_struct& located) {
  located = equiv_struct{};
  located.node = ref;
  const AST_INDEX name = ReferencedName(ref);
  // This covers both reference forms that ReferencedName does not handle and handled forms whose
  // inner son is not a plain name.
  if (name == ast_null_node || ast_get_node_type(name) != IDENTIFIER) {
    tc_ERROR(sd, ref, SEM_TYPE_INVALID_IN_CONTEXT);
    return false;
  }
  located.name = fst_Index(sd, string_table_get_text(ast_get_symbol(name)));
  located.storage_class = Field(sd, located.name, SYMTAB_STORAGE_CLASS);
  if ((located.storage_class & (SC_CONSTANT | 0x2)) != 0) {
    tc_ERROR(sd, ref, SEM_INVALID_EQUIVALENCE_VARIABLE);
    return false;
  }
  if ((Field(sd, located.name, SYMTAB_OBJECT_CLASS) & (OC_IS_FORMAL_PAR | OC_IS_ENTRY_FORMAL)) !=
      0) {
    tc_ERROR(sd, ref, SEM_EQUIVALENCE_OF_DUMMY);
    return false;
  }
  WalkChain(sd, located);
  return true;
}

int compute_size(SymDescriptor& sd, const equiv_struct& located) {
  const AST_INDEX ref = located.node;
  std::int64_t offset = 0;
  switch (ast_get_node_type(ref)) {
    case SUBSCRIPT:
      if (!ElementOffset(sd, located.name, ref, ref, offset)) return 0;
      break;
    case SUBSTRING: {
      const AST_INDEX string = ast_get_son_n(ref, 1);
      // The parts add up: for an array C(5) with elements of 8 characters, C(2)(3:5) lies at 8 + 2
      // = 10. The end of the substring does not affect the address and is not read.
      if (ast_get_node_type(string) == SUBSCRIPT &&
          !ElementOffset(sd, located.name, string, ref, offset)) {
        return 0;
      }
      const AST_INDEX start = ast_get_son_n(ref, 2);
      // A substring without a start begins at character 1, which adds nothing.
      int first = 1;
      if (start != ast_null_node && !ConstantSubscript(sd, start, ref, first)) return 0;
      offset += static_cast<std::int64_t>(first) - 1;
      break;
    }
    default:
      break;
  }
  return static_cast<int>(offset);
}

void PostProcessEquivalences(SymDescriptor& sd) {
  // Taken before the groups are processed, so that errors found in the EQUIVALENCE statements
  // themselves do not prevent flattening and the map.
  const bool was_erroneous = sd.parent_td != nullptr && fst_TreeIsErroneous(*sd.parent_td);
  std::vector<AST_INDEX> pending;
  // The swap empties the unit's list even when the loop stops early, so no statement is processed
  // twice.
  pending.swap(sd.pending_equivalences);
  for (const AST_INDEX statement : pending) {
    if (sd.parent_td != nullptr && fst_TreeIsErroneous(*sd.parent_td)) break;
    ProcessStatement(sd, statement);
  }
  // Offsets and sizes are only meaningful when the layout passes ran.
  if (was_erroneous) return;
  FlattenEquivalences(sd);
  InvertEqMap(sd);
}

void FlattenEquivalences(SymDescriptor& sd) {
  std::vector<bool> flattened(sd.Table.RowCount(), false);
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) {
    if (flattened[row] || Field(sd, row, SYMTAB_PARENT) < 0) continue;
    const std::vector<fst_index_t> chain = ChainToRoot(sd, row);
    const fst_index_t root = chain.back();
    // From the row nearest the root downwards, so each parent is done first.
    for (std::size_t i = chain.size() - 1; i-- > 0;) {
      const fst_index_t member = chain[i];
      if (flattened[member]) continue;
      const fst_index_t parent = chain[i + 1];
      // A direct child of the root already has its final offset. Any other member adds its
      // parent's, which is root-relative by now: with A at 4 from B and B at 8 from C, B keeps 8
      // and A becomes 12.
      if (parent != root) {
        SetField(sd, member, SYMTAB_PARENT, root);
        SetField(sd, member, SYMTAB_EQ_OFFSET,
                 Field(sd, member, SYMTAB_EQ_OFFSET) + Field(sd, parent, SYMTAB_EQ_OFFSET));
      }
      SettleStorage(sd, member, root);
      flattened[member] = true;
    }
  }
}

void InvertEqMap(SymDescriptor& sd) {
  EquivalenceMap& map = sd.EQmap;
  const int rows = sd.Table.RowCount();
  map.tablesize = rows;
  // Rows that are neither class members nor common blocks keep these initial values.
  map.LeaderTable.assign(rows, EquivalenceMap::LeaderEntry{});
  map.EqChainNext.assign(rows, -1);
  for (fst_index_t row = 0; row < rows; ++row) {
    const int object_class = Field(sd, row, SYMTAB_OBJECT_CLASS);
    const int storage_class = Field(sd, row, SYMTAB_STORAGE_CLASS);
    // The result variable of a function or entry takes part in storage although its row need not
    // be marked as data.
    const bool function_result =
        (storage_class & SC_FUNCTION) != 0 && (storage_class & (SC_ENTRY | SC_CURRENT_PROC)) != 0;
    const bool member = (object_class & OC_IS_DATA) != 0 || function_result;
    const fst_index_t parent = Field(sd, row, SYMTAB_PARENT);
    if (member && parent >= 0) {
      // Storage classes of a class normally agree after flattening; a
      // function result that shares storage with a SAVEd variable keeps its
      // own class rather than stopping the run.
      map.LeaderTable[row].leader = parent;
      ++map.LeaderTable[parent].varcount;
      // Inserts the row directly behind its leader. With leader 2 and members 3 and 5 the chain
      // ends up as 2, 5, 3, -1, and the leader's varcount has gone up by two, as it does not count
      // itself.
      map.EqChainNext[row] = map.EqChainNext[parent];
      map.EqChainNext[parent] = row;
    } else if (member || (object_class & OC_IS_COMMON_NAME) != 0) {
      // Only the leader field is written, because members with lower row numbers may already have
      // raised this row's varcount.
      map.LeaderTable[row].leader = row;
    }
  }
}

}  // namespace korvex
