// The per-statement maps of the derivative compilation.
#include "treetools/statement_maps.h"

#include <memory>

namespace korvex {

namespace {

// Adds the new entry (replacing one with the same key in its position) and
// returns it with its own class.
template <typename Info, typename Table, typename... Args>
Info* AddInfo(Table& table, Args&&... args) {
  auto info = std::make_unique<Info>(std::forward<Args>(args)...);
  // Taken before the move, which leaves info null. The table owns the entry, so the pointer is
  // good only as long as the entry stays there.
  Info* added = info.get();
  table.AddEntry(std::move(info));
  return added;
}

}  // namespace

NameToExprInfo* NameToExprMap::Add(std::string_view name, int type, AST_INDEX def, AST_INDEX expr) {
  return AddInfo<NameToExprInfo>(*this, std::string(name), type, def, expr);
}

// The downcast relies on the table holding NameToExprInfo objects, which is what Add puts in; the
// other Query methods depend on their own Add in the same way.
NameToExprInfo* NameToExprMap::Query(std::string_view name) const {
  return static_cast<NameToExprInfo*>(QueryEntry(name));
}

VarToBarInfo* VarToBarMap::Add(std::string_view name, AST_INDEX bar, int type, int counter) {
  return AddInfo<VarToBarInfo>(*this, std::string(name), bar, type, counter);
}

VarToBarInfo* VarToBarMap::Query(std::string_view name) const {
  return static_cast<VarToBarInfo*>(QueryEntry(name));
}

IntToExprInfo* IntToExprMap::Add(int number, AST_INDEX expr) {
  return AddInfo<IntToExprInfo>(*this, number, expr);
}

IntToExprInfo* IntToExprMap::Query(int number) const {
  return static_cast<IntToExprInfo*>(QueryEntry(number));
}

NameToUseCountInfo* NameToUseCountMap::Add(std::string_view name, int counter) {
  return AddInfo<NameToUseCountInfo>(*this, std::string(name), counter);
}

NameToUseCountInfo* NameToUseCountMap::Query(std::string_view name) const {
  return static_cast<NameToUseCountInfo*>(QueryEntry(name));
}

// Looks up without adding, so asking for an unknown name leaves the table and its order unchanged.
int NameToUseCountMap::UseCount(std::string_view name) const {
  const NameToUseCountInfo* info = Query(name);
  return info == nullptr ? 0 : info->counter;
}

// For a new name, weights 2 and then 3 store 2 and then raise the same entry to 5, whereas Add
// would replace the count.
void NameToUseCountMap::AddUses(std::string_view name, int weight) {
  NameToUseCountInfo* info = Query(name);
  if (info == nullptr) {
    Add(name, weight);
  } else {
    info->counter += weight;
  }
}

DefToUseCountInfo* DefToUseCountMap::Add(AST_INDEX def, int counter) {
  return AddInfo<DefToUseCountInfo>(*this, def, counter);
}

// The handle is cast to int just as the DefToUseCountInfo constructor does, so counts belong to a
// node, not to the name it carries.
DefToUseCountInfo* DefToUseCountMap::Query(AST_INDEX def) const {
  return static_cast<DefToUseCountInfo*>(QueryEntry(static_cast<int>(def)));
}

}  // namespace korvex
