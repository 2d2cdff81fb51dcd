// FortTextTreeModAttr: the module text (one line per statement or comment)
// over the module's checked tree. Computing it imports the source file,
// parses it into the tree, checks the tree and, when it is correct, applies
// the preparatory rewrites (patch_up_tree), which later stages rely on. It
// holds the tree attribute for its whole life, and its cached form is read
// only over a tree that was itself read from the cache, so that text and
// tree are always computed together.
#pragma once

#include <memory>
#include <string_view>

#include "repository/attribute.h"
#include "semantics/fort_tree.h"
#include "syntax/fort_text_tree.h"
#include "syntax/fortran_text_hooks.h"

namespace korvex {

class FortTreeModAttr;

inline constexpr const char* kFortTextTreeModAttr = "FortTextTreeModAttr";

class FortTextTreeModAttr : public Attribute {
 public:
  // Attaches the tree attribute and creates the module text over its tree.
  explicit FortTextTreeModAttr(AttributedFile* file);
  ~FortTextTreeModAttr() override;

  bool DependentOptionUpCall(std::string_view) const override { return false; }
  int ComputeUpCall() override;
  int ReadUpCall(FormattedFile& file) override;
  int WriteUpCall(FormattedFile& file) const override;

  FortTextTree* Text() const { return ftt_.get(); }
  FortTreeModAttr* TreeAttr() const { return ftAttr_; }

 private:
  FortTreeModAttr* ftAttr_ = nullptr;  // attached for the attribute's whole life
  FortranTextComponents components_;
  std::unique_ptr<FortTreeErrors> errors_;
  std::unique_ptr<FortTextTree> ftt_;
};

// Checks the tree and tells the module text before and after, since a check
// marks errors on the lines' nodes.
ft_States CheckWithText(FortTree& tree, FortTextTree& text);

}  // namespace korvex
