// The module text as a cached attribute: importing, parsing and checking a
// module's source file.
#include "program/fort_text_tree_mod_attr.h"

#include <cstdio>

#include "options/binding_opt.h"
#include "program/fort_tree_mod_attr.h"
#include "repository/attributed_file.h"
#include "rewrite/patch_up_tree.h"
#include "util/paths.h"

namespace korvex {

ft_States CheckWithText(FortTree& tree, FortTextTree& text) {
  const AST_INDEX root = ft_Root(tree);
  ftt_TreeWillChange(text, root);
  const ft_States state = ft_Check(tree);
  ftt_TreeChanged(text, root);
  return state;
}

FortTextTreeModAttr::FortTextTreeModAttr(AttributedFile* file) : Attribute(file) {
  ftAttr_ = file->AttachAttributeAs<FortTreeModAttr>(kFortTreeModAttr);
  if (ftAttr_ == nullptr) return;
  ftAttr_->AstSelect();
  FortTree& tree = ftAttr_->Tree();
  errors_ = std::make_unique<FortTreeErrors>(tree);
  ftt_ = ftt_Create(tree.asttab.get(), components_.Hooks(errors_.get()));
}

FortTextTreeModAttr::~FortTextTreeModAttr() {
  ftt_Close(std::move(ftt_));
  if (ftAttr_ != nullptr) File()->DetachAttribute(ftAttr_, CACHE_FLUSH_LRU);
}

int FortTextTreeModAttr::ComputeUpCall() {
  if (ftAttr_ == nullptr || ftt_ == nullptr) return -1;
  FortTree& tree = ftAttr_->Tree();
  // A tree read from the cache already holds the module.
  if (ft_GetState(tree) != ft_UNINITIALIZED) return 0;
  const char* path = File()->ReferenceFilePathName();
  std::fprintf(stderr, "Adding module %s ...\n", LastPathComponent(path).c_str());
  ftAttr_->AstSelect();
  if (ftt_ImportFromTextFile(path, *ftt_) != 0) return -1;
  ft_SetRoot(tree, tree.asttab->root);
  ft_ResetStateToInitialized(tree);
  if (CheckWithText(tree, *ftt_) == ft_ERRONEOUS) return 0;
  ftx_PrepareCheckedTree(File(), tree, *ftt_, GlobalBindingOpt.get());
  ft_ResetStateToInitialized(tree);
  return 0;
}

// Lines are never read over a tree that was computed afresh: the text's tags
// would name nodes of another tree.
int FortTextTreeModAttr::ReadUpCall(FormattedFile& file) {
  if (ftAttr_ == nullptr || ftt_ == nullptr) return -1;
  if (ft_GetState(ftAttr_->Tree()) == ft_UNINITIALIZED) return -1;
  return ftt_Read(*ftt_, file);
}

int FortTextTreeModAttr::WriteUpCall(FormattedFile& file) const {
  if (ftt_ == nullptr) return -1;
  return ftt_Write(*ftt_, file);
}

}  // namespace korvex
