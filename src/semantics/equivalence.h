// Equivalence classes of a program unit: the EQUIVALENCE groups merged into
// classes with every member's byte offset from its class leader, the
// consistency checks, the flattening of the classes to their roots and the
// inverted map that the storage queries read.
#pragma once

#include "semantics/symbol_table.h"
#include "syntax/ast.h"

namespace korvex {

// One variable reference of an EQUIVALENCE group, located.
struct equiv_struct {
  AST_INDEX node = ast_null_node;  // IDENTIFIER, SUBSCRIPT or SUBSTRING
  fst_index_t name = -1;           // the referenced variable's row
  fst_index_t leader = -1;         // the top of its parent chain
  int eq_offset = 0;               // the variable's offset from the leader
  int height = 1;                  // rows on the chain, the variable included
  int high = 0;                    // size plus the chain's positive offsets
  int equiv_pt = 0;                // the referenced element's offset in the variable
  bool leader_is_common = false;
  int storage_class = 0;
};

// Queues an EQUIVALENCE statement for the unit's end (newest first).
void fst_AddPendingEquivalence(SymDescriptor& sd, AST_INDEX statement);

// Processes the pending EQUIVALENCE statements (while the module's tree is
// not erroneous), empties the list, then flattens the classes and builds the
// inverted map.
void PostProcessEquivalences(SymDescriptor& sd);

// Locates a reference; false (with the error recorded) when it cannot stand
// in an EQUIVALENCE.
bool find_leader(SymDescriptor& sd, AST_INDEX ref, equiv_struct& located);
// The byte offset of the referenced element or substring within its variable.
int compute_size(SymDescriptor& sd, const equiv_struct& located);

// Points every row at its class root with the offset from it, settles
// storage classes and grows common blocks over equivalenced variables.
void FlattenEquivalences(SymDescriptor& sd);
// Builds the unit's EQmap from the flattened parents.
void InvertEqMap(SymDescriptor& sd);

}  // namespace korvex
