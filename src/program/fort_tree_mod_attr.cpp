// The checked tree of a module as a cached attribute.
#include "program/fort_tree_mod_attr.h"

#include "program/dependent_options.h"
#include "program/fort_text_tree_mod_attr.h"
#include "repository/attributed_file.h"
#include "semantics/fort_tree_type_check.h"

namespace korvex {

FortTreeModAttr::FortTreeModAttr(AttributedFile* file) : Attribute(file) {
  ft_Init();
  ft_ = ft_Create(ft_TypeCheckerFactory());
  ft_AstSelect(*ft_);
}

FortTreeModAttr::~FortTreeModAttr() {
  ft_Close(std::move(ft_));
  ft_Fini();
}

bool FortTreeModAttr::DependentOptionUpCall(std::string_view optionName) const {
  return IsOneOf(kTreeOptions, optionName);
}

// The module text fills the tree while it computes; it is not needed after.
int FortTreeModAttr::ComputeUpCall() {
  Attribute* text = File()->AttachAttribute(kFortTextTreeModAttr);
  if (text == nullptr) return -1;
  File()->DetachAttribute(text, CACHE_FLUSH_LRU);
  return 0;
}

void FortTreeModAttr::DetachUpCall() {
  File()->DetachAttributeIfUnreferenced(kFortTextTreeModAttr);
}

int FortTreeModAttr::ReadUpCall(FormattedFile& file) { return ft_Read(*ft_, file); }

int FortTreeModAttr::WriteUpCall(FormattedFile& file) const { return ft_Write(*ft_, file); }

}  // namespace korvex
