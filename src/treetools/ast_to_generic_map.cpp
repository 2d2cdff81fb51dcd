// The node-to-object map of a procedure's translation.
#include "treetools/ast_to_generic_map.h"

#include <memory>

namespace korvex {

void AstToGenericMap::Add(AST_INDEX node, IntegerObject* object) {
  AddEntry(std::make_unique<AstToGenericInfo>(node, object));
}

IntegerObject* AstToGenericMap::Query(AST_INDEX node) const {
  const auto* info = static_cast<AstToGenericInfo*>(QueryEntry(static_cast<int>(node)));
  return info == nullptr ? nullptr : info->object();
}

}  // namespace korvex
