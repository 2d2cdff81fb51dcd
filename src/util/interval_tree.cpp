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
  return 1 + std::max(HeightBelow(nodes_[node].left), HeightBelow(nodes_[node].right));
}

void IntervalTree::UpdateSummary(int node) {
  Node& n = nodes_[node];
  n.min_lo = n.interval.lo;
  n.max_hi = n.interval.hi;
  for (const int child : {n.left, n.right}) {
    if (child == kNil) continue;
    n.min_lo = std::min(n.min_lo, nodes_[child].min_lo);
    n.max_hi = std::max(n.max_hi, nodes_[child].max_hi);
  }
}

void IntervalTree::ReplaceChild(int parent, int old_child, int new_child) {
  nodes_[new_child].parent = parent;
  if (parent == kNil) {
    root_ = new_child;
  } else if (nodes_[parent].left == old_child) {
    nodes_[parent].left = new_child;
  } else {
    nodes_[parent].right = new_child;
  }
}

// A rotation keeps the in-order sequence and the set of intervals under the
// rotated position, so only the two rotated nodes need new summaries.
void IntervalTree::RotateLeft(int node) {
  const int pivot = nodes_[node].right;
  nodes_[node].right = nodes_[pivot].left;
  if (nodes_[pivot].left != kNil) nodes_[nodes_[pivot].left].parent = node;
  ReplaceChild(nodes_[node].parent, node, pivot);
  nodes_[pivot].left = node;
  nodes_[node].parent = pivot;
  UpdateSummary(node);
  UpdateSummary(pivot);
}

void IntervalTree::RotateRight(int node) {
  const int pivot = nodes_[node].left;
  nodes_[node].left = nodes_[pivot].right;
  if (nodes_[pivot].right != kNil) nodes_[nodes_[pivot].right].parent = node;
  ReplaceChild(nodes_[node].parent, node, pivot);
  nodes_[pivot].right = node;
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
  bool as_left = false;
  for (int at = root_; at != kNil;) {
    Node& n = nodes_[at];
    n.min_lo = std::min(n.min_lo, lo);
    n.max_hi = std::max(n.max_hi, hi);
    parent = at;
    as_left = !(n.interval.lo < lo);
    at = as_left ? n.left : n.right;
  }
  node.parent = parent;
  nodes_.push_back(node);
  if (parent == kNil) {
    root_ = added;
  } else if (as_left) {
    nodes_[parent].left = added;
  } else {
    nodes_[parent].right = added;
  }
  FixAfterInsert(added);
}

void IntervalTree::FixAfterInsert(int node) {
  while (IsRed(nodes_[node].parent)) {
    int parent = nodes_[node].parent;
    const int grand = nodes_[parent].parent;  // exists: a red node is no root
    const bool parent_is_left = nodes_[grand].left == parent;
    const int uncle = parent_is_left ? nodes_[grand].right : nodes_[grand].left;
    if (IsRed(uncle)) {
      nodes_[parent].red = false;
      nodes_[uncle].red = false;
      nodes_[grand].red = true;
      node = grand;
      continue;
    }
    if (parent_is_left && node == nodes_[parent].right) {
      RotateLeft(parent);
      node = parent;
      parent = nodes_[node].parent;
    } else if (!parent_is_left && node == nodes_[parent].left) {
      RotateRight(parent);
      node = parent;
      parent = nodes_[node].parent;
    }
    nodes_[parent].red = false;
    nodes_[grand].red = true;
    if (parent_is_left) {
      RotateRight(grand);
    } else {
      RotateLeft(grand);
    }
  }
  nodes_[root_].red = false;
}

// Closed intervals meet when each begins no later than the other ends. Only
// comparisons are used, so the extreme values cannot overflow.
void IntervalTree::WalkOverlaps(int node, int lo, int hi, const Visitor& visit) const {
  const Node& n = nodes_[node];
  if (n.left != kNil && lo <= nodes_[n.left].max_hi) WalkOverlaps(n.left, lo, hi, visit);
  if (n.interval.lo <= hi && lo <= n.interval.hi) {
    visit(n.interval.tag, n.interval.lo, n.interval.hi);
  }
  if (n.right != kNil && nodes_[n.right].min_lo <= hi) WalkOverlaps(n.right, lo, hi, visit);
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
  if ((!exact || i.lo >= lo) && SearchContaining(n.left, lo, hi, exact)) return true;
  return SearchContaining(n.right, lo, hi, exact);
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
