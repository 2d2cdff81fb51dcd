// Equivalence leaders, offsets and overlapping symbols.
#include "semantics/storage_queries.h"

#include "util/reports.h"

namespace korvex {

namespace {

// Reads the leaders, chains, offsets and sizes that layout has left in a unit and answers where a
// symbol lies and what shares its bytes. The basic query gives a row's leader, offset and size,
// and the other two build on it. The overlap query turns a range relative to a symbol into one
// relative to its class and tests the members against it; the query by name adds flags that tell
// how the name is seen from an entry.
bool IsFormal(SymDescriptor& sd, fst_index_t row) {
  return (fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS) &
          (OC_IS_FORMAL_PAR | OC_IS_ENTRY_FORMAL)) != 0;
}

// The leader's class: for a common block its members in COMMON order and
// then the variables equivalenced into it; otherwise the leader and its chain.
std::vector<fst_index_t> ClassMembers(SymDescriptor& sd, fst_index_t leader) {
  const EquivalenceMap& map = sd.EQmap;
  const int limit = map.LeaderTable[leader].varcount;
  const bool common =
      (fst_GetFieldByIndex(sd, leader, SYMTAB_OBJECT_CLASS) & OC_IS_COMMON_NAME) != 0;
  std::vector<fst_index_t> members =
      common ? fst_CommonMembers(sd, leader) : std::vector<fst_index_t>{leader};
  // A variable can be both in the COMMON list and on the chain; the marks keep it from being
  // listed twice.
  std::vector<bool> listed(map.tablesize, false);
  for (const fst_index_t member : members) {
    if (member < map.tablesize) listed[member] = true;
  }
  int seen = 0;
  for (fst_index_t row = map.EqChainNext[leader]; row >= 0; row = map.EqChainNext[row]) {
    // The chain may have no more links than the leader's varcount; a cycle would exceed it.
    KORVEX_ASSERT(++seen <= limit);
    if (!listed[row]) members.push_back(row);
  }
  return members;
}

}  // namespace

void fst_Symbol_To_EquivLeader_Offset_Size(SymDescriptor& sd, fst_index_t row, fst_index_t& leader,
                                           int& offset, int& size) {
  // A negative row leaves these defaults. A row beyond the map still gets its offset and size from
  // its fields, and only the leader stays -1.
  leader = -1;
  offset = 0;
  size = 0;
  if (row < 0) return;
  if (row < sd.EQmap.tablesize) leader = sd.EQmap.LeaderTable[row].leader;
  offset = fst_GetFieldByIndex(sd, row, SYMTAB_EQ_OFFSET);
  size = fst_GetFieldByIndex(sd, row, SYMTAB_SIZE);
}

std::vector<fst_index_t> fst_Symbol_Offset_Size_To_VarSymbols(SymDescriptor& sd, fst_index_t row,
                                                              int offset, int size) {
  fst_index_t leader = -1;
  int own_offset = 0;
  int own_size = 0;
  fst_Symbol_To_EquivLeader_Offset_Size(sd, row, leader, own_offset, own_size);
  KORVEX_ASSERT(leader >= 0);
  // A formal stands for itself, whatever range was asked for.
  if (IsFormal(sd, leader)) return {leader};
  // With an own offset of 8, offset 4 and size 4 the range is [12, 16) of the class. A member at 8
  // with size 8 overlaps it, and one at 16 does not, because ranges that only touch do not count.
  const int lo = offset + (row == leader ? 0 : own_offset);
  const int hi = lo + size;
  std::vector<fst_index_t> overlapping;
  for (const fst_index_t member : ClassMembers(sd, leader)) {
    // The common block's name is a leader but no variable, so it is left out of the result.
    if (member == leader &&
        (fst_GetFieldByIndex(sd, leader, SYMTAB_OBJECT_CLASS) & OC_IS_COMMON_NAME) != 0) {
      continue;
    }
    const int member_lo = member == leader ? 0 : fst_GetFieldByIndex(sd, member, SYMTAB_EQ_OFFSET);
    const int member_size = fst_GetFieldByIndex(sd, member, SYMTAB_SIZE);
    if (member_lo < hi && lo < member_lo + member_size) overlapping.push_back(member);
  }
  return overlapping;
}

// Both names must have rows in the unit. When the result is false, flags is 0 and the other
// outputs are left as the caller had them.
bool entry_name_symdesc_name_To_leader_offset_size_vtype(std::string_view entry, SymDescriptor& sd,
                                                         std::string_view name,
                                                         std::string& leaderName, int& offset,
                                                         int& size, int& flags) {
  const fst_index_t entry_row = fst_QueryIndex(sd, entry);
  KORVEX_ASSERT(entry_row >= 0);
  const fst_index_t row = fst_QueryIndex(sd, name);
  KORVEX_ASSERT(row >= 0);
  flags = 0;
  if (IsFormal(sd, row)) {
    const FormalParams* formals = fst_GetFormals(sd, entry_row);
    if (formals == nullptr || formals->PositionOf(name) == 0) return false;
    flags |= kVarIsEntryFormal;
  }
  if ((fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS) & SC_EXTERNAL) != 0) {
    flags |= kVarExternal;
  }
  fst_index_t leader = -1;
  fst_Symbol_To_EquivLeader_Offset_Size(sd, row, leader, offset, size);
  if (leader < 0) {
    // Procedure names passed as formals or declared EXTERNAL have no storage
    // class of their own: they stand for themselves.
    KORVEX_ASSERT(flags != 0);
    leader = row;
  }
  leaderName = fst_GetName(sd, leader);
  // Common or local is decided only if no flag is set yet, so an entry formal or an external
  // carries neither kVarInCommon nor kVarLocal.
  if (flags == 0) {
    const bool common =
        (fst_GetFieldByIndex(sd, leader, SYMTAB_OBJECT_CLASS) & OC_IS_COMMON_NAME) != 0;
    flags = common ? kVarInCommon : kVarLocal;
  }
  return true;
}

}  // namespace korvex
