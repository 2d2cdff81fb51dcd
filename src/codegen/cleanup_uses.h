// The bookkeeping of the clean-up of one derivative block: how often each
// definition is used, which definitions may be substituted into their uses,
// the substitution itself and the statements it makes unnecessary.
#pragma once

#include <string_view>
#include <vector>

#include "syntax/ast.h"
#include "treetools/statement_maps.h"

namespace korvex {

// Weights of a use: inside a gradient loop a use counts twice, so that a
// definition used once there is substituted only when it is trivial.
inline constexpr int kUseWeight = 1;
inline constexpr int kLoopUseWeight = 2;

// Whether argument `position` (1-based) of a call of `name` with
// `num_args` arguments is written by the call: the result and the partials
// of an intrinsic handler, the gradient of a sparse operation. A
// first-derivative handler with other than 3 or 5 arguments is a fatal
// error report.
bool ArgIsModified(std::string_view name, int position, int num_args);

class CleanupUses {
 public:
  // Backward pass: `ident` (an IDENTIFIER) is defined here; its count is
  // the uses seen after it, and earlier uses start a new count. A definition
  // recorded twice is a fatal error report.
  void RecordDefinition(AST_INDEX ident);
  // Backward pass: every IDENTIFIER of `expr` is used with `weight`.
  void CountUses(AST_INDEX expr, int weight);

  // Forward pass: replaces every identifier of `expr` that has an available
  // definition by a copy of its expression and returns what stands in
  // `expr`'s place. A definition whose count drops to 0 is discarded. A
  // definition whose type differs from an argument's or subscript's is
  // converted to the identifier's type there, as its assignment did.
  AST_INDEX ExpandUses(AST_INDEX expr, int weight);
  // The definitions whose expression mentions `name` become unavailable, and
  // so does `name`'s own.
  void Invalidate(std::string_view name);
  // No definition may be substituted any more.
  void InvalidateAll();
  // Offers the assignment `ident` = `expr` for substitution: taken when the
  // expression is trivial or used once, and is neither a conversion nor
  // mentions `ident` itself.
  void OfferDefinition(AST_INDEX ident, AST_INDEX expr);
  // The count of a recorded definition; an unrecorded one is an assertion
  // report.
  int UseCount(AST_INDEX ident) const;

  // Takes the statement out of its list; it is freed by FreeDiscarded.
  void Discard(AST_INDEX stmt);
  void FreeDiscarded();

 private:
  AST_INDEX Substitute(AST_INDEX ident, NameToExprInfo& entry, int weight);

  NameToUseCountMap pending_uses_;
  DefToUseCountMap def_uses_;
  NameToExprMap available_;
  std::vector<AST_INDEX> discarded_;
};

}  // namespace korvex
