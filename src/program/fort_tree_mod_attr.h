// FortTreeModAttr: the checked tree of a module. Computing it reads the
// module's source through the module text (FortTextTreeModAttr), which fills
// the tree as a side effect; the two keep each other alive and are released
// together.
#pragma once

#include <memory>
#include <string_view>

#include "repository/attribute.h"
#include "semantics/fort_tree.h"

namespace korvex {

inline constexpr const char* kFortTreeModAttr = "FortTreeModAttr";

class FortTreeModAttr : public Attribute {
 public:
  // Creates an empty (uninitialised) tree and makes it the current one.
  explicit FortTreeModAttr(AttributedFile* file);
  ~FortTreeModAttr() override;

  bool DependentOptionUpCall(std::string_view optionName) const override;
  int ComputeUpCall() override;
  void DetachUpCall() override;
  int ReadUpCall(FormattedFile& file) override;
  int WriteUpCall(FormattedFile& file) const override;

  void AstSelect() { ft_AstSelect(*ft_); }
  FortTree& Tree() const { return *ft_; }

 private:
  std::unique_ptr<FortTree> ft_;
};

}  // namespace korvex
