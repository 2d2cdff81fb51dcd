// A module's common-block summaries as a cached attribute.
#include "program/commons_mod_attr.h"

#include "program/fort_tree_mod_attr.h"
#include "repository/attributed_file.h"

namespace korvex {
namespace {

// Keeps a module's common-block summaries as a table whose concrete class stays unknown here: one
// hook makes an empty table to read into, the other collects a filled one from the tree. All
// attributes share this single set of hooks, which is constructed on first use.
CommonSummariesHooks& Hooks() {
  static CommonSummariesHooks hooks;
  return hooks;
}

}  // namespace

void SetCommonSummariesHooks(const CommonSummariesHooks& hooks) { Hooks() = hooks; }

const CommonSummariesHooks& GetCommonSummariesHooks() { return Hooks(); }

int CommonsModAttr::ReadUpCall(FormattedFile& file) {
  mcs.reset();
  if (Hooks().newTable == nullptr) return -1;
  std::unique_ptr<NamedObjectTable> table = Hooks().newTable();
  if (table == nullptr || table->Read(file) != 0) return -1;
  // Handed over only after a complete read, so every failure above leaves mcs null.
  mcs = std::move(table);
  return 0;
}

int CommonsModAttr::WriteUpCall(FormattedFile& file) const {
  if (mcs == nullptr) return -1;
  return mcs->Write(file);
}

int CommonsFortModAttr::ComputeUpCall() {
  if (Hooks().collect == nullptr) return -1;
  auto* treeAttr = File()->AttachAttributeAs<FortTreeModAttr>(kFortTreeModAttr);
  if (treeAttr == nullptr) return -1;
  treeAttr->AstSelect();
  mcs = Hooks().collect(treeAttr->Tree());
  // Detached before the result is judged, so the tree is released even when collecting gives no
  // table.
  File()->DetachAttribute(treeAttr, CACHE_FLUSH_LRU);
  return mcs != nullptr ? 0 : -1;
}

void CommonsFortModAttr::DetachUpCall() { File()->DetachAttributeIfUnreferenced(kFortTreeModAttr); }

}  // namespace korvex
