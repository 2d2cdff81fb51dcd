// The entry points of a checked module as the summaries see them: every
// FUNCTION, SUBROUTINE and PROGRAM unit and every ENTRY statement in source
// order, each with the unit whose statements it runs, and the symbol facts
// the summaries read.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "semantics/symbol_table.h"
#include "syntax/ast.h"

namespace korvex {

struct SummaryEntryPoint {
  AST_INDEX node;  // the unit node, or the ENTRY statement
  AST_INDEX unit;  // the unit that contains it
  std::string name;
  std::optional<std::string> parent;  // the unit's name for an ENTRY
};

// Calls `visit` for every entry point under the module root, a unit before
// its ENTRY statements. BLOCK DATA units have none.
void ForEachSummaryEntryPoint(AST_INDEX root,
                              const std::function<void(const SummaryEntryPoint&)>& visit);

// The text of a leaf; "" for anything else.
std::string SummaryLeafText(AST_INDEX leaf);

// Object and storage class of a symbol row.
struct SummarySymbol {
  fst_index_t row = -1;
  int objectClass = 0;
  int storageClass = 0;

  bool Found() const { return row >= 0; }
  bool IsDummy() const { return (objectClass & (OC_IS_FORMAL_PAR | OC_IS_ENTRY_FORMAL)) != 0; }
  bool IsProcedure() const { return (objectClass & OC_IS_EXECUTABLE) != 0; }
  bool IsVariable() const { return (objectClass & OC_IS_DATA) != 0; }
  bool IsCommonBlock() const { return (objectClass & OC_IS_COMMON_NAME) != 0; }
  bool Has(int storageBits) const { return (storageClass & storageBits) != 0; }
};

SummarySymbol LookupSummarySymbol(SymDescriptor& sd, const std::string& name);

}  // namespace korvex
