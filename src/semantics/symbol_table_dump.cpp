// Diagnostic dumps of symbol tables.
#include "semantics/symbol_table_dump.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "semantics/storage_queries.h"
#include "util/string_buffer.h"

namespace korvex {

namespace {

// Identifies an object in the dump the way a debugger would: by address.
unsigned IdentityOf(const void* object) {
  // The cast keeps only as many low bits as an unsigned holds. With 32 bits, an object at
  // 0x7f12345678 is shown as 12345678.
  return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

void DumpRows(SymDescriptor& sd, StringBuffer& out) {
  out.Append("Dump of Symbol Table (%x)\n", IdentityOf(&sd.Table));
  out.Append("%-10s %-12s  %-30s  %-10s  %-10s\n", "Index", "Name", "Field", "Dec Value",
             "Hex Value");
  const std::vector<std::string> columns = sd.Table.ColumnNames();
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) {
    out.Append("0x%-8x %-12s\n", static_cast<unsigned>(row), fst_GetName(sd, row).c_str());
    for (const std::string& column : columns) {
      const fst_word value = sd.Table.Get(row, column);
      // The two empty strings fill the Index and Name columns, so that the values line up under
      // the header. Each value is shown signed and in hex, so a field of -1 reads as -1 and, with
      // 32-bit words, as 0xffffffff.
      out.Append("  %-8s %-12s  %-30s  %-10d  0x%-8x\n", "", "", column.c_str(), value,
                 static_cast<unsigned>(value));
    }
  }
}

void DumpCommonBlocks(SymDescriptor& sd, StringBuffer& out) {
  out.Append("\nCOMMON BLOCKS:\n");
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) {
    // The object class is a set of bits, so the row is tested with a mask and not for equality.
    if ((sd.Table.Get(row, SYMTAB_OBJECT_CLASS) & OC_IS_COMMON_NAME) == 0) continue;
    out.Append("`%s' size %d\n", fst_GetName(sd, row).c_str(), sd.Table.Get(row, SYMTAB_SIZE));
    for (const fst_index_t member : fst_CommonMembers(sd, row)) {
      out.Append("    %-12s offset %d length %d\n", fst_GetName(sd, member).c_str(),
                 sd.Table.Get(member, SYMTAB_EQ_OFFSET), sd.Table.Get(member, SYMTAB_SIZE));
    }
  }
}

// A data symbol that shares storage through EQUIVALENCE (not merely COMMON).
bool IsEquivalenced(SymDescriptor& sd, fst_index_t row) {
  // The equivalence map can cover fewer rows than the symbol table. This test has to come before
  // LeaderTable is indexed; with a map of size 0 no row counts as equivalenced.
  if (row >= sd.EQmap.tablesize) return false;
  if ((sd.Table.Get(row, SYMTAB_OBJECT_CLASS) & OC_IS_DATA) == 0) return false;
  const fst_index_t leader = sd.EQmap.LeaderTable[row].leader;
  if (leader < 0) return false;
  // A leader that is no common block name can only stand for an EQUIVALENCE group, so a nonzero
  // variable count is enough.
  if ((sd.Table.Get(leader, SYMTAB_OBJECT_CLASS) & OC_IS_COMMON_NAME) == 0) {
    return sd.EQmap.LeaderTable[leader].varcount > 0;
  }
  // A common block groups its ordinary members too, so more evidence is needed: a negative offset,
  // or more variables in the group than the block's own member count. With varcount 4 and a member
  // count of 3, each data row of the group is listed; with 3 and 3, only rows with a negative
  // offset are.
  return sd.Table.Get(row, SYMTAB_EQ_OFFSET) < 0 ||
         sd.EQmap.LeaderTable[leader].varcount > sd.Table.Get(leader, SYMTAB_COMMON_COUNT);
}

void DumpEquivalences(SymDescriptor& sd, StringBuffer& out) {
  out.Append("\nEQUIVALENCE (symbol,offset,size) pair list \n");
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) {
    if (!IsEquivalenced(sd, row)) continue;
    out.Append("%s:", fst_GetName(sd, row).c_str());
    const int size = sd.Table.Get(row, SYMTAB_SIZE);
    // A size of zero or less covers no storage, so the query is skipped and the row ends up with
    // "no overlapping variables".
    const std::vector<fst_index_t> overlapping =
        size > 0 ? fst_Symbol_Offset_Size_To_VarSymbols(sd, row, 0, size)
                 : std::vector<fst_index_t>{};
    bool any = false;
    for (const fst_index_t other : overlapping) {
      // The symbol overlaps itself, so a result that holds nothing else still counts as no
      // overlap.
      if (other == row) continue;
      out.Append(" (%s,%d,%d)", fst_GetName(sd, other).c_str(),
                 sd.Table.Get(other, SYMTAB_EQ_OFFSET), sd.Table.Get(other, SYMTAB_SIZE));
      any = true;
    }
    if (!any) out.Append(" no overlapping variables");
    out.Append("\n");
  }
}

}  // namespace

std::string fst_DumpTableText(SymDescriptor& sd) {
  StringBuffer out;
  out.Append("SYMBOL TABLE for %s\n", sd.name.c_str());
  DumpRows(sd, out);
  DumpCommonBlocks(sd, out);
  DumpEquivalences(sd, out);
  return out.str();
}

std::string fst_DumpText(TableDescriptor& td) {
  StringBuffer out;
  std::vector<const SymDescriptor*> dumped;
  for (auto& [name, sd] : td.SubPgmHt) {
    // Several entry names can lead to the same descriptor. Comparing pointers dumps it once, while
    // the loop below still lists each name.
    if (std::find(dumped.begin(), dumped.end(), sd.get()) != dumped.end()) continue;
    dumped.push_back(sd.get());
    out.Append(fst_DumpTableText(*sd));
  }
  out.Append("\nMODULE HASH TABLE DUMP\n");
  out.Append("\t%-20s\t%-10s\n", "Entry Name", "SymDescriptor");
  for (auto& [name, sd] : td.SubPgmHt) {
    // This is the address of the descriptor, whereas DumpRows prints that of its Table member.
    // Match aliases by this column, where they show the same number.
    out.Append("\t%-20s\t0x%-8x\n", name.c_str(), IdentityOf(sd.get()));
  }
  return out.str();
}

// The text goes through fputs and not as a printf format, so a percent sign in it is printed as it
// stands.
void fst_Dump(TableDescriptor& td) { std::fputs(fst_DumpText(td).c_str(), stderr); }

}  // namespace korvex
