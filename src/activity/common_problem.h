// The common-block problem: for every procedure of the call graph, which
// common blocks must be treated as present there (included) and, for each,
// the pieces that matter there. A block declared where it is used is cut
// into the pieces used there and below; a block carried only to keep it
// present (between two procedures that declare it) is one undivided piece.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "interproc/call_graph.h"
#include "interproc/flow_graph_annot.h"
#include "util/interval_tree.h"
#include "util/named_object_table.h"

namespace korvex {

// The whole block, [INT32_MIN, INT32_MAX].
inline constexpr int kWholeBlockLo = INT32_MIN;
inline constexpr int kWholeBlockHi = INT32_MAX;

// Length of [lo, hi] in 32-bit wrap-around arithmetic: hi - lo + 1, and
// 0xFFFFFFFF for the whole block.
std::uint32_t LengthCompute(int lo, int hi);
// The last offset of the piece (offset, size), wrapping around.
int PieceEnd(std::int32_t offset, std::uint32_t size);

class CommonMapEntry : public NamedObject {
 public:
  CommonMapEntry() = default;  // empty, for reading
  CommonMapEntry(std::string block, std::uint32_t size, int counter)
      : NamedObject(std::move(block)), counter(counter), size(size) {}

  const char* ClassName() const override { return "CommonMapEntry"; }
  // counter, size, then the interval tree.
  int WriteUpCall(FormattedFile& file) const override;
  int ReadUpCall(FormattedFile& file) override;

  bool Included() const { return counter == 2; }

  int counter = 0;  // 0, 1 or 2
  std::uint32_t size = 0;
  IntervalTree it;
};

class CommonMap : public NamedObjectTable {
 public:
  const char* ClassName() const override { return "CommonMap"; }
  std::unique_ptr<NamedObject> NewEntry() const override {
    return std::make_unique<CommonMapEntry>();
  }
  CommonMapEntry* Lookup(std::string_view block) const {
    return static_cast<CommonMapEntry*>(QueryEntry(block));
  }
  CommonMapEntry* At(int index) const {
    return static_cast<CommonMapEntry*>(GetEntryByIndex(index));
  }
};

class CommonAnnot : public CallGraphAnnot {
 public:
  CommonAnnot();
  const char* ClassName() const override { return "CommonAnnot"; }
  int WriteUpCall(FormattedFile& file) const override { return map.Write(file); }
  int ReadUpCall(FormattedFile& file) override { return map.Read(file); }

  CommonMap map;
};

// Solves the problem over the whole graph (its root must be set).
void SolveCommonProblem(CallGraph& graph);

}  // namespace korvex
