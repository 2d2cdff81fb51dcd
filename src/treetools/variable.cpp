// Generated-name records and the pattern counters.
#include "treetools/variable.h"

#include "syntax/ast_tree.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Null means no tree and stays null, so scalars and types without a length need no special case in
// the constructor.
AST_INDEX CopyOrNull(AST_INDEX tree) {
  return tree == ast_null_node ? ast_null_node : tree_copy_with_type(tree);
}

// Frees a private copy unless its table went away before the record (the
// handle may then name another table's node).
void FreeCopy(AST_INDEX tree, const Asttab* owner) {
  if (tree != ast_null_node && ast_owner(tree) == owner) tree_free(tree);
}

}  // namespace

// copies_owner_ has to be the table that is current while dims_ and length_ are copied, because
// the destructor compares against it.
Variable::Variable(std::string name, int type, int tag, VariableKind kind, AST_INDEX dims,
                   AST_INDEX length, std::string base_name)
    : NamedObject(std::move(name)),
      type_(type),
      tag_(tag),
      kind_(kind),
      dims_(CopyOrNull(dims)),
      length_(CopyOrNull(length)),
      copies_owner_(ast_current()),
      base_name_(std::move(base_name)) {}

Variable::~Variable() {
  FreeCopy(dims_, copies_owner_);
  FreeCopy(length_, copies_owner_);
}

std::unique_ptr<Variable> Variable::Clone() const {
  // Going through the constructor copies both trees again, into the table current now, which may
  // differ from that of this record.
  return std::make_unique<Variable>(name(), type_, tag_, kind_, dims_, length_, base_name_);
}

int& Counters::operator[](int type) {
  KORVEX_ASSERT(type >= 0 && type < kNumTypeCodes);
  return counters_[static_cast<std::size_t>(type)];
}

Counters& CountersSet::Of(std::string_view pattern) {
  // The cast relies on the set holding nothing but Counters.
  if (NamedObject* found = QueryEntry(pattern)) return *static_cast<Counters*>(found);
  auto counters = std::make_unique<Counters>(std::string(pattern));
  // The reference is taken before the move empties the pointer; the object itself stays where it
  // is.
  Counters& result = *counters;
  AddEntry(std::move(counters));
  return result;
}

}  // namespace korvex
