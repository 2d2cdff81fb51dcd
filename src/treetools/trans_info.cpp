// Per-procedure translation context.
#include "treetools/trans_info.h"

namespace korvex {

// Members are built in declaration order, so the TreeTool already exists when the VarTool is given
// a reference to it.
ProcTransInfo::ProcTransInfo(std::string name, AST_INDEX scope, SymDescriptor& symbols,
                             std::string_view prefix, std::string_view separator)
    : NamedObject(std::move(name)),
      scope_(scope),
      tt_(std::make_unique<TreeTool>(scope)),
      tva_(std::make_unique<VarTool>(symbols, *tt_, prefix, separator)),
      a2g_(std::make_unique<AstToGenericMap>()),
      active_or_forced_entries_(std::make_unique<StringSet>()),
      active_or_forced_callees_(std::make_unique<StringSet>()) {}

ProcTransInfo::~ProcTransInfo() {
  // The VarTool's last declarations go through the TreeTool.
  tva_.reset();
  tt_.reset();
  // Left to implicit destruction, the map and sets would go before the two tools, since members
  // die in reverse order of declaration.
  a2g_.reset();
  active_or_forced_entries_.reset();
  active_or_forced_callees_.reset();
}

}  // namespace korvex
