// The run's table of derivative names of procedures.
#include "codegen/program_derivative_names.h"

#include <algorithm>
#include <memory>

namespace korvex {
namespace {

// One table per run, like the options it is chosen with.
std::unique_ptr<ProgramDerivativeNames>& RunTable() {
  // Starts out null and is built on the first call; returning a reference lets
  // SetRunDerivativeNames replace the table in place.
  static std::unique_ptr<ProgramDerivativeNames> table;
  return table;
}

}  // namespace

void ProgramDerivativeNames::SetModuleProcedures(const std::string& modulePath,
                                                 const std::vector<std::string>& procedures) {
  std::vector<std::string> sorted = procedures;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // A second call for the same module replaces its list. Procedures {"g", "f", "g"} are stored as
  // {"f", "g"}, which gives ForModule its order.
  moduleProcedures_[modulePath] = std::move(sorted);
}

DerivativeNameList ProgramDerivativeNames::ForModule(std::string_view modulePath) const {
  DerivativeNameList list;
  const auto found = moduleProcedures_.find(modulePath);
  if (found == moduleProcedures_.end()) return list;
  for (const std::string& procedure : found->second) {
    // Names are looked up at call time, and a procedure without a chosen name is left out.
    if (const std::string* chosen = names_.Find(procedure)) list.emplace_back(procedure, *chosen);
  }
  return list;
}

void SetRunDerivativeNames(ProgramDerivativeNames names) {
  // Destroys the previous table, so pointers obtained earlier from RunDerivativeNames become
  // invalid.
  RunTable() = std::make_unique<ProgramDerivativeNames>(std::move(names));
}

const ProgramDerivativeNames* RunDerivativeNames() { return RunTable().get(); }

}  // namespace korvex
