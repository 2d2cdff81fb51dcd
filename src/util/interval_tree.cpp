// The red-black interval tree: insertion with rebalancing and subtree
// summaries, the overlap walk, the containment searches and the persisted form.
#include "util/interval_tree.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "util/formatted_file.h"

namespace korvex {

static_assert(sizeof(long) == sizeof(IntervalTag), "tags are persisted as long items");

void IntervalTree::Clear() {
  nodes_.clear();
  root_ = kNil;
}

int IntervalTree::HeightBelow(int node) const {
  if (node == kNil) return 0;
  return 1 +
         std::max(HeightBelow(nodes_[node].child[kLeft]), HeightBelow(nodes_[node].child[kRight]));
}

void IntervalTree::UpdateSummary(int node) {
  Node& n = nodes_[node];
  n.min_lo = n.interval.lo;
  n.max_hi = n.interval.hi;
  for (const int child : n.child) {
    if (child == kNil) continue;
    n.min_lo = std::min(n.min_lo, nodes_[child].min_lo);
    n.max_hi = std::max(n.max_hi, nodes_[child].max_hi);
  }
}

void IntervalTree::ReplaceChild(int parent, int old_child, int new_child) {
  nodes_[new_child].parent = parent;
  if (parent == kNil) {
    root_ = new_child;
  } else if (nodes_[parent].child[kLeft] == old_child) {
    nodes_[parent].child[kLeft] = new_child;
  } else {
    nodes_[parent].child[kRight] = new_child;
  }
}

// Moves node down to `side` (kLeft or kRight) under its child on the other
// side. A rotation keeps the in-order sequence and the set of intervals under
// the rotated position, so only the two rotated nodes need new summaries.
void IntervalTree::Rotate(int node, int side) {
  const int other = 1 - side;
  const int pivot = nodes_[node].child[other];
  const int moved = nodes_[pivot].child[side];
  nodes_[node].child[other] = moved;
  if (moved != kNil) nodes_[moved].parent = node;
  ReplaceChild(nodes_[node].parent, node, pivot);
  nodes_[pivot].child[side] = node;
  nodes_[node].parent = pivot;
  UpdateSummary(node);
  UpdateSummary(pivot);
}

void IntervalTree::Insert(IntervalTag tag, int lo, int hi) {
  const int added = static_cast<int>(nodes_.size());
  Node node;
  node.interval = Interval{tag, lo, hi};
  node.min_lo = lo;
  node.max_hi = hi;
  // Descend: right only past a smaller lo, so equal lo goes left and the
  // latest of equal intervals comes first in order. Every node passed gets
  // the new interval in its subtree.
  int parent = kNil;
  int side = kLeft;
  for (int at = root_; at != kNil;) {
    Node& n = nodes_[at];
    n.min_lo = std::min(n.min_lo, lo);
    n.max_hi = std::max(n.max_hi, hi);
    parent = at;
    side = n.interval.lo < lo ? kRight : kLeft;
    at = n.child[side];
  }
  node.parent = parent;
  nodes_.push_back(node);
  if (parent == kNil) {
    root_ = added;
  } else {
    nodes_[parent].child[side] = added;
  }
  FixAfterInsert(added);
}

void IntervalTree::FixAfterInsert(int node) {
  while (IsRed(nodes_[node].parent)) {
    int parent = nodes_[node].parent;
    const int grand = nodes_[parent].parent;  // exists: a red node is no root
    const int side = nodes_[grand].child[kLeft] == parent ? kLeft : kRight;
    const int other = 1 - side;
    const int uncle = nodes_[grand].child[other];
    if (IsRed(uncle)) {
      nodes_[parent].red = false;
      nodes_[uncle].red = false;
      nodes_[grand].red = true;
      node = grand;
      continue;
    }
    if (node == nodes_[parent].child[other]) {
      Rotate(parent, side);
      node = parent;
      parent = nodes_[node].parent;
    }
    nodes_[parent].red = false;
    nodes_[grand].red = true;
    Rotate(grand, other);
  }
  nodes_[root_].red = false;
}

// Closed intervals meet when each begins no later than the other ends. Only
// comparisons are used, so the extreme values cannot overflow.
void IntervalTree::WalkOverlaps(int node, int lo, int hi, const Visitor& visit) const {
  const Node& n = nodes_[node];
  if (n.child[kLeft] != kNil && lo <= nodes_[n.child[kLeft]].max_hi)
    WalkOverlaps(n.child[kLeft], lo, hi, visit);
  if (n.interval.lo <= hi && lo <= n.interval.hi) {
    visit(n.interval.tag, n.interval.lo, n.interval.hi);
  }
  if (n.child[kRight] != kNil && nodes_[n.child[kRight]].min_lo <= hi)
    WalkOverlaps(n.child[kRight], lo, hi, visit);
}

void IntervalTree::ApplyToOverlaps(int lo, int hi, const Visitor& visit) const {
  if (root_ != kNil) WalkOverlaps(root_, lo, hi, visit);
}

std::vector<Interval> IntervalTree::Overlaps(int lo, int hi) const {
  std::vector<Interval> found;
  ApplyToOverlaps(lo, hi, [&found](IntervalTag tag, int l, int h) {
    found.push_back(Interval{tag, l, h});
  });
  return found;
}

// A subtree can hold a match only when its smallest lo is at most lo and its
// largest hi at least hi; that holds for equality and for containment alike.
bool IntervalTree::SearchContaining(int node, int lo, int hi, bool exact) const {
  if (node == kNil) return false;
  const Node& n = nodes_[node];
  if (n.min_lo > lo || n.max_hi < hi) return false;
  const Interval& i = n.interval;
  if (exact ? (i.lo == lo && i.hi == hi) : (i.lo <= lo && i.hi >= hi)) return true;
  // Everything left of a node begins no later than it, so an equal lo is
  // never to the left of a node that begins before lo.
  if ((!exact || i.lo >= lo) && SearchContaining(n.child[kLeft], lo, hi, exact)) return true;
  return SearchContaining(n.child[kRight], lo, hi, exact);
}

bool IntervalTree::ContainsInterval(int lo, int hi) const {
  return SearchContaining(root_, lo, hi, true);
}

bool IntervalTree::ContainedInterval(int lo, int hi) const {
  return SearchContaining(root_, lo, hi, false);
}

void IntervalTree::DumpOverlaps(int lo, int hi) const {
  std::fprintf(stderr, "[%d,%d] overlaps ", lo, hi);
  ApplyToOverlaps(lo, hi, [](IntervalTag tag, int l, int h) {
    std::fprintf(stderr, "%" PRIdPTR ":[%d,%d] ", tag, l, h);
  });
  std::fputc('\n', stderr);
}

int IntervalTree::Write(FormattedFile& file) const {
  if (file.Write(Size()) != 0) return -1;
  int result = 0;
  ApplyToOverlaps(INT32_MIN, INT32_MAX, [&](IntervalTag tag, int lo, int hi) {
    if (result != 0) return;
    if (file.Write(static_cast<long>(tag)) != 0 || file.Write(lo) != 0 || file.Write(hi) != 0) {
      result = -1;
    }
  });
  return result;
}

// Inserting in the order read would reverse every run of equal lo (the latest
// inserted comes first), so a tree read back would walk differently from the
// tree written. Inserting the items last to first makes the walk the file
// order, stably sorted by lo: for a file from Write, the original walk.
int IntervalTree::Read(FormattedFile& file) {
  Clear();
  Intervals read;
  const int result = ReadIntervals(file, read);
  for (auto it = read.rbegin(); it != read.rend(); ++it) Insert(it->tag, it->lo, it->hi);
  return result;
}

int IntervalTree::ReadIntervals(FormattedFile& file, Intervals& read) {
  int count = 0;
  if (file.Read(count) != 0 || count < 0) return -1;
  for (int i = 0; i < count; ++i) {
    long tag = 0;
    int lo = 0;
    int hi = 0;
    if (file.Read(tag) != 0 || file.Read(lo) != 0 || file.Read(hi) != 0) return -1;
    read.push_back(Interval{static_cast<IntervalTag>(tag), lo, hi});
  }
  return 0;
}

bool IntervalOverlapIterator::Next(IntervalTag& tag, int& lo, int& hi) {
  if (position_ >= overlaps_.size()) return false;
  const Interval& next = overlaps_[position_++];
  tag = next.tag;
  lo = next.lo;
  hi = next.hi;
  return true;
}

}  // namespace korvex
