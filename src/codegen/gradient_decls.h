// Storage association of gradients: every variable that shares storage
// with a differentiated variable gets a gradient, a COMMON block with
// gradients gets its derivative block /g_b/ with the members' gradients in
// order, and EQUIVALENCE sets are repeated for the gradients.
//
// Sparse handles are one per element whatever the element's size, so a
// derivative block is only consistent across procedures whose blocks have
// the same element layout; SparseCommonLayouts refuses a program where two
// procedures disagree.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvex {

// The element layout of each sparse derivative COMMON block seen so far in
// the run, with the procedure that first declared it.
class SparseCommonLayouts {
 public:
  // Records the layout of `block` in `proc`; a layout that differs from the
  // one recorded before ends the run with a fatal error report naming both
  // procedures.
  void Check(std::string_view block, const std::string& layout, std::string_view proc);

 private:
  struct Seen {
    std::string layout;
    std::string proc;
  };
  std::map<std::string, Seen, std::less<>> seen_;
};

// The layout text of a sequence of element sizes: runs written "count*size"
// separated by blanks ("1*8" for one DOUBLE PRECISION, "2*4" for two REALs).
std::string ElementLayoutText(const std::vector<std::pair<int, int>>& sizes_and_counts);

}  // namespace korvex
