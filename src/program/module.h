// Module: the common base of the classes of source files that a composition
// names. It adds nothing to an attributed file; generic code that works on
// any kind of source file (the program checks, the summaries) takes it.
#pragma once

#include "repository/attributed_file.h"

namespace korvex {

class Module : public AttributedFile {
 public:
  const char* ClassName() const override { return "Module"; }
};

}  // namespace korvex
