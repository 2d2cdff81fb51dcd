// Storage questions that the analyses ask of a unit's symbols after layout:
// which class a symbol belongs to, where it sits in it, and which symbols
// share a given byte range of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "semantics/symbol_table.h"

namespace korvex {

// The row's equivalence leader (-1 when the row is -1 or outside the map),
// its "eq_offset: int" and its "size: int".
void fst_Symbol_To_EquivLeader_Offset_Size(SymDescriptor& sd, fst_index_t row, fst_index_t& leader,
                                           int& offset, int& size);

// The symbols whose storage overlaps bytes [offset, offset+size) of `row`
// (offset relative to the row itself), in class order; empty when none.
std::vector<fst_index_t> fst_Symbol_Offset_Size_To_VarSymbols(SymDescriptor& sd, fst_index_t row,
                                                              int offset, int size);

// Flags of entry_name_symdesc_name_To_leader_offset_size_vtype.
inline constexpr int kVarIsEntryFormal = 0x01;
inline constexpr int kVarInCommon = 0x02;
inline constexpr int kVarLocal = 0x04;
inline constexpr int kVarExternal = 0x10;

// Leader name, offset, size and kind flags of `name` as seen from `entry`;
// false when `name` is a formal of the unit that is not a formal of `entry`.
bool entry_name_symdesc_name_To_leader_offset_size_vtype(std::string_view entry, SymDescriptor& sd,
                                                         std::string_view name,
                                                         std::string& leaderName, int& offset,
                                                         int& size, int& flags);

}  // namespace korvex
