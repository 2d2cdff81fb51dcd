// The diagnostic dump of a module's symbol tables: every row with every
// column, the common blocks with their members, the equivalenced symbols
// with what overlaps them, and the entry names.
#pragma once

#include <string>

#include "semantics/symbol_table.h"

// Builds with -DKORVEX_DUMP_SYMBOL_TABLES=1 dump every module's symbol tables
// after it is checked.
#ifndef KORVEX_DUMP_SYMBOL_TABLES
#define KORVEX_DUMP_SYMBOL_TABLES 0
#endif

namespace korvex {

inline constexpr bool kDumpSymbolTablesAfterCheck = KORVEX_DUMP_SYMBOL_TABLES != 0;

// The dump of one unit: rows and columns, common blocks, equivalences.
std::string fst_DumpTableText(SymDescriptor& sd);
// The dump of a module: each unit once, then the entry names.
std::string fst_DumpText(TableDescriptor& td);
// Writes fst_DumpText to standard error.
void fst_Dump(TableDescriptor& td);

}  // namespace korvex
