// The derivative names of the program's procedures for the current run,
// chosen once before any module is translated so that every caller and the
// callee agree on them, and the part of them each module's code depends on
// (recorded in its translation state: a module whose names changed is
// translated again).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codegen/gradient_names.h"

namespace korvex {

// Procedure name -> derivative name, as a module's code uses them.
using DerivativeNameList = std::vector<std::pair<std::string, std::string>>;

class ProgramDerivativeNames {
 public:
  DerivativeNames& names() { return names_; }
  const DerivativeNames& names() const { return names_; }
  // Records that module `modulePath` names `procedures` (its own, the ones
  // it calls or passes); their chosen names form the module's list.
  void SetModuleProcedures(const std::string& modulePath,
                           const std::vector<std::string>& procedures);
  // Sorted by procedure; empty for a module not recorded.
  DerivativeNameList ForModule(std::string_view modulePath) const;

 private:
  DerivativeNames names_;
  std::map<std::string, std::vector<std::string>, std::less<>> moduleProcedures_;
};

// The table of this run (null until the driver sets one: each procedure's
// derivative names are then chosen against its own symbols).
void SetRunDerivativeNames(ProgramDerivativeNames names);
const ProgramDerivativeNames* RunDerivativeNames();

}  // namespace korvex
