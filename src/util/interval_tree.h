// IntervalTree: tagged closed intervals [lo, hi] of 32-bit integers in a
// red-black tree ordered by lo, answering which intervals overlap a range.
// Storage layouts put one interval per member of a common block or
// equivalence class, and the order of the overlap walk (ascending lo, the
// latest inserted first among equal lo) numbers the variables built from
// them, so that order is part of the contract. Closed intervals that share
// any point overlap, a single shared end point included.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace korvex {

class FormattedFile;

// A symbol index or an object, whichever the caller stores.
using IntervalTag = std::intptr_t;

struct Interval {
  IntervalTag tag = 0;
  int lo = 0;
  int hi = 0;
  bool operator==(const Interval&) const = default;
};

class IntervalTree {
 public:
  using Visitor = std::function<void(IntervalTag tag, int lo, int hi)>;

  // Adds one interval; equal intervals may be stored more than once.
  void Insert(IntervalTag tag, int lo, int hi);
  int Size() const { return static_cast<int>(nodes_.size()); }
  bool Empty() const { return nodes_.empty(); }
  void Clear();
  // Nodes on the longest path from the root (0 when empty); the balancing
  // keeps it within twice the binary logarithm of Size() + 1.
  int Height() const { return HeightBelow(root_); }

  // Calls visit for every stored interval that shares a point with [lo, hi],
  // in ascending lo (among equal lo, the latest inserted first). visit must
  // not change the tree; IntervalOverlapIterator serves callers that do.
  void ApplyToOverlaps(int lo, int hi, const Visitor& visit) const;
  std::vector<Interval> Overlaps(int lo, int hi) const;

  // True when an interval equal to [lo, hi] is stored.
  bool ContainsInterval(int lo, int hi) const;
  // True when a stored interval [l, h] holds [lo, hi] (l <= lo and h >= hi).
  bool ContainedInterval(int lo, int hi) const;

  // "[lo,hi] overlaps " then "tag:[lo,hi] " per overlap and a newline, to
  // standard error.
  void DumpOverlaps(int lo, int hi) const;

  // The count, then tag, lo and hi of every interval in walk order.
  int Write(FormattedFile& file) const;
  // Empties the tree and reads the intervals back so that they walk in the
  // order written; the first item that cannot be read ends it (-1), keeping
  // what was read.
  int Read(FormattedFile& file);

 private:
  static constexpr int kNil = -1;
  static constexpr int kLeft = 0;
  static constexpr int kRight = 1;

  struct Node {
    Interval interval;
    int min_lo = 0;  // over the node's whole subtree
    int max_hi = 0;
    int child[2] = {kNil, kNil};  // kLeft, kRight
    int parent = kNil;
    bool red = true;
  };

  using Intervals = std::vector<Interval>;
  static int ReadIntervals(FormattedFile& file, Intervals& read);
  int HeightBelow(int node) const;
  bool IsRed(int node) const { return node != kNil && nodes_[node].red; }
  void UpdateSummary(int node);
  void Rotate(int node, int side);
  void ReplaceChild(int parent, int old_child, int new_child);
  void FixAfterInsert(int node);
  void WalkOverlaps(int node, int lo, int hi, const Visitor& visit) const;
  bool SearchContaining(int node, int lo, int hi, bool exact) const;

  // Nodes never move or die before Clear, so indices serve as links.
  std::vector<Node> nodes_;
  int root_ = kNil;
};

// Collects the overlaps of [lo, hi] at construction; Next yields them in walk
// order and false at the end; Reset starts again from the first.
class IntervalOverlapIterator {
 public:
  IntervalOverlapIterator(const IntervalTree& tree, int lo, int hi)
      : overlaps_(tree.Overlaps(lo, hi)) {}
  bool Next(IntervalTag& tag, int& lo, int& hi);
  void Reset() { position_ = 0; }

 private:
  std::vector<Interval> overlaps_;
  std::size_t position_ = 0;
};

inline void CIntervalTreeInsert(IntervalTree& tree, IntervalTag tag, int lo, int hi) {
  tree.Insert(tag, lo, hi);
}

}  // namespace korvex
