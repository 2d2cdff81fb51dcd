// The errors a module text shows for a tree that has only been parsed:
// statements that did not parse, constructs closed wrongly or not at all, and
// any semantic code already recorded on a node. Tools that stop before the
// semantic check (fortran-roundtrip) use it as the module text's error hook.
#pragma once

#include <string>

#include "syntax/fort_text_tree.h"

namespace korvex {

class ParseErrorLines : public FortTextErrors {
 public:
  bool IsErroneous(AST_INDEX node, int bracket) override;
  // Messages begin with ">>> ".
  std::string ErrorMessage(AST_INDEX node, int bracket) override;
};

}  // namespace korvex
