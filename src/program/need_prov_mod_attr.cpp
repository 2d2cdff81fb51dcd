// A module's needs and provides sets as a cached attribute.
#include "program/need_prov_mod_attr.h"

#include "program/fort_tree_mod_attr.h"
#include "repository/attributed_file.h"

namespace korvex {

// Keeps a module's needs and provides sets, either read from the cache or copied out of its
// checked tree. Both sets are present or both are null, and a null pair is refused on writing, so
// a failed computation cannot be stored as an empty interface.
int NeedProvModAttr::ReadUpCall(FormattedFile& file) {
  needs = std::make_unique<NeedProvSet>();
  provs = std::make_unique<NeedProvSet>();
  if (needs->Read(file) != 0 || provs->Read(file) != 0) {
    needs.reset();
    provs.reset();
    return -1;
  }
  return 0;
}

int NeedProvModAttr::WriteUpCall(FormattedFile& file) const {
  if (needs == nullptr || provs == nullptr) return -1;
  if (needs->Write(file) != 0 || provs->Write(file) != 0) return -1;
  return 0;
}

int NeedProvFortModAttr::ComputeUpCall() {
  auto* treeAttr = File()->AttachAttributeAs<FortTreeModAttr>(kFortTreeModAttr);
  if (treeAttr == nullptr) return -1;
  treeAttr->AstSelect();
  FortTree& tree = treeAttr->Tree();
  const NeedProvSet* treeNeeds = ft_GetNeeds(tree);
  const NeedProvSet* treeProvs = ft_GetProvs(tree);
  const bool complete = treeNeeds != nullptr && treeProvs != nullptr;
  if (complete) {
    // Copied, since the sets belong to the tree, which is detached just below.
    needs = std::make_unique<NeedProvSet>(*treeNeeds);
    provs = std::make_unique<NeedProvSet>(*treeProvs);
  }
  // Runs on both paths, so the tree is released even when a set was missing.
  File()->DetachAttribute(treeAttr, CACHE_FLUSH_IMMEDIATE);
  return complete ? 0 : -1;
}

void NeedProvFortModAttr::DetachUpCall() {
  File()->DetachAttributeIfUnreferenced(kFortTreeModAttr);
}

}  // namespace korvex
