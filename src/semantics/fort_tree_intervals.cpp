// Storage interval trees of a unit: one per common block and one per
// equivalence class led by a local variable, holding the byte range of every
// data object stored there, tagged with its symbol row.
#include "semantics/fort_tree.h"
#include "semantics/storage_queries.h"
#include "util/reports.h"

namespace korvex {

namespace {

int ObjectClass(SymDescriptor& sd, fst_index_t row) {
  return static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS));
}

bool IsData(SymDescriptor& sd, fst_index_t row) { return (ObjectClass(sd, row) & OC_IS_DATA) != 0; }

fst_index_t LeaderOf(const SymDescriptor& sd, fst_index_t row) {
  if (row >= sd.EQmap.tablesize) return -1;
  return sd.EQmap.LeaderTable[static_cast<std::size_t>(row)].leader;
}

}  // namespace

void ft_BuildIntervalTrees(SymDescriptor* symbols) {
  KORVEX_ASSERT(symbols != nullptr);
  SymDescriptor& sd = *symbols;
  const fst_index_t rows = sd.Table.RowCount();
  for (fst_index_t row = 0; row < rows; ++row) {
    const bool common = (ObjectClass(sd, row) & OC_IS_COMMON_NAME) != 0;
    if (common || (IsData(sd, row) && LeaderOf(sd, row) == row)) fst_NewIntervalTree(sd, row);
  }
  for (fst_index_t row = 0; row < rows; ++row) {
    if (!IsData(sd, row)) continue;
    fst_index_t leader = -1;
    int offset = 0;
    int size = 0;
    fst_Symbol_To_EquivLeader_Offset_Size(sd, row, leader, offset, size);
    IntervalTree* tree = leader >= 0 ? fst_GetIntervalTree(sd, leader) : nullptr;
    if (tree == nullptr) {
      KORVEX_FAILED_ASSERTION("data object " + fst_GetName(sd, row) +
                              " has no storage class to place it in");
    }
    tree->Insert(row, offset, offset + size - 1);
  }
}

}  // namespace korvex
