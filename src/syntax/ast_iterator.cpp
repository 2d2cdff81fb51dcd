// Single-level node iterators and the stack-based tree iterator.
#include "syntax/ast_iterator.h"

#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "util/reports.h"

namespace korvex {

// --- sons ---------------------------------------------------------------------

AstSonsIterator::AstSonsIterator(AST_INDEX node, AstIterDirection direction)
    : AstNodeIterator(node, direction), nSons(0), curSon(0) {
  // Null and list nodes keep a count of 0, so Current() is null from the start. The count must be
  // known before Reset(), which begins at nSons when walking backwards.
  if (ast_node(node) != nullptr && !is_list_node(node)) {
    nSons = ast_son_count(ast_get_node_type(node));
  }
  Reset();
}

void AstSonsIterator::SkipNullSons() {
  const int step = direction == AST_ITER_FORWARD ? 1 : -1;
  // The range is checked before the son is read, and the loop may stop just outside it, at 0 or
  // nSons + 1, which means exhausted. With sons a, null, b, a forward step from 1 lands on 2 and
  // is moved on to 3.
  while (curSon >= 1 && curSon <= nSons && ast_get_son_n(node, curSon) == ast_null_node) {
    curSon += step;
  }
}

AST_INDEX AstSonsIterator::Current() const {
  if (curSon < 1 || curSon > nSons) return ast_null_node;
  // A replacement hides the son only until the next step or Reset(); the tree itself is not
  // changed here.
  return replaced_ != ast_null_node ? replaced_ : ast_get_son_n(node, curSon);
}

void AstSonsIterator::operator++() {
  replaced_ = ast_null_node;
  curSon += direction == AST_ITER_FORWARD ? 1 : -1;
  SkipNullSons();
}

void AstSonsIterator::Reset() {
  replaced_ = ast_null_node;
  curSon = direction == AST_ITER_FORWARD ? 1 : nSons;
  SkipNullSons();
}

// Stepping goes by son number, so the walk continues from the same position whatever the
// replacement is. The list iterator differs: it steps from the replacement's own neighbours.
void AstSonsIterator::ReplaceCurrent(AST_INDEX replacement) { replaced_ = replacement; }

// --- list elements ------------------------------------------------------------

AstListElementsIterator::AstListElementsIterator(AST_INDEX list, AstIterDirection direction)
    : AstNodeIterator(list, direction), current(ast_null_node) {
  Reset();
}

void AstListElementsIterator::operator++() {
  // The neighbour is looked up only now, so links changed while the element was current are
  // followed.
  current = direction == AST_ITER_FORWARD ? list_next(current) : list_prev(current);
}

void AstListElementsIterator::Reset() {
  current = direction == AST_ITER_FORWARD ? list_first(node) : list_last(node);
}

// --- one node, ancestors ------------------------------------------------------

AstSimpleNodeIterator::AstSimpleNodeIterator(AST_INDEX node)
    : AstNodeIterator(node, AST_ITER_FORWARD), done_(node == ast_null_node) {}

AstAncestorsIterator::AstAncestorsIterator(AST_INDEX node)
    : AstNodeIterator(node, AST_ITER_FORWARD), current_(node) {}

void AstAncestorsIterator::operator++() {
  // The list head is a stop of its own: from an element the walk goes to the head, and from there
  // to the father.
  current_ = in_list(current_) ? list_head(current_) : tree_out(current_);
}

// --- whole trees --------------------------------------------------------------

namespace {

AstIterDirection Opposite(AstIterDirection direction) {
  return direction == AST_ITER_FORWARD ? AST_ITER_BACKWARD : AST_ITER_FORWARD;
}

}  // namespace

// For a root R with sons A and B, pre-order gives R A B, and backwards B A R, which is a
// post-order walk taking B before A. Unordered is walked like pre-order.
AstIterator::AstIterator(AST_INDEX root, TraversalOrder order, AstIterWalkType walk_type,
                         AstIterDirection direction)
    : root_(root), order_(order), walk_type_(walk_type), direction_(direction) {
  // Reading a pre-order sequence backwards is a post-order walk over the
  // siblings in the other direction, and the other way round.
  const bool reversed = order == ReversePreOrder || order == ReversePostOrder;
  if (reversed) direction_ = Opposite(direction);
  post_order_ = order == PostOrder || order == ReversePreOrder;
  // This comes last because building the first level uses both the direction and the post-order
  // flag.
  StartAtRoot();
}

// Null is returned instead of an empty iterator, so a level that gets pushed has a current node.
// The stepping code relies on this and does not test a new level for being empty.
std::unique_ptr<AstNodeIterator> AstIterator::ChildrenOf(AST_INDEX node) const {
  if (ast_node(node) == nullptr) return nullptr;
  if (walk_type_ == AST_ITER_STMTS_ONLY) {
    if (!is_compound(node)) return nullptr;
    const AST_INDEX body = gen_get_stmt_list(node);
    if (list_empty(body)) return nullptr;
    return std::make_unique<AstListElementsIterator>(body, direction_);
  }
  if (is_list(node)) {
    if (list_empty(node)) return nullptr;
    return std::make_unique<AstListElementsIterator>(node, direction_);
  }
  if (is_list_node(node)) return nullptr;
  auto sons = std::make_unique<AstSonsIterator>(node, direction_);
  // A node may have son positions that are all null; it then counts as a leaf.
  if (sons->Current() == ast_null_node) return nullptr;
  return sons;
}

// In a statement walk the root may be a statement or a list that begins with one, and the list
// itself is not visited. Other roots leave the stack empty, so the traversal is over at once.
void AstIterator::StartAtRoot() {
  stack_.clear();
  if (ast_node(root_) == nullptr) return;
  if (walk_type_ == AST_ITER_FULL_WALK) {
    stack_.push_back(std::make_unique<AstSimpleNodeIterator>(root_));
  } else if (is_list(root_) && is_statement(list_first(root_))) {
    stack_.push_back(std::make_unique<AstListElementsIterator>(root_, direction_));
  } else if (is_statement(root_)) {
    stack_.push_back(std::make_unique<AstSimpleNodeIterator>(root_));
  }
  // A post-order walk yields children first, so it begins at the deepest node reached through
  // first children, not at the root.
  if (post_order_) DescendToFirstLeaf();
}

AST_INDEX AstIterator::Current() const {
  return stack_.empty() ? ast_null_node : stack_.back()->Current();
}

void AstIterator::ReplaceCurrent(AST_INDEX replacement) {
  if (!stack_.empty()) stack_.back()->ReplaceCurrent(replacement);
}

void AstIterator::Advance(AstIterAdvanceDirective directive) {
  KORVEX_ASSERT(order_ == PreOrder);
  StepPreOrder(directive == AST_ITER_CONTINUE);
}

void AstIterator::operator++() {
  if (post_order_) {
    StepPostOrder();
  } else {
    StepPreOrder(true);
  }
}

void AstIterator::Reset() { StartAtRoot(); }

void AstIterator::StepPreOrder(bool descend) {
  if (stack_.empty()) return;
  if (descend) {
    // Children are looked up when stepping off a node, not when reaching it, so a replacement set
    // by ReplaceCurrent has its own children visited.
    if (auto children = ChildrenOf(Current())) {
      stack_.push_back(std::move(children));
      return;
    }
  }
  ++*stack_.back();
  while (!stack_.empty() && stack_.back()->Current() == ast_null_node) {
    stack_.pop_back();
    // The parent was already yielded before its children, so it is stepped past at once. This can
    // end several levels in one step: after the last node under A, the walk moves to A's sibling
    // B, or further up if there is none.
    if (!stack_.empty()) ++*stack_.back();
  }
}

void AstIterator::DescendToFirstLeaf() {
  while (!stack_.empty()) {
    auto children = ChildrenOf(Current());
    if (children == nullptr) return;
    stack_.push_back(std::move(children));
  }
}

void AstIterator::StepPostOrder() {
  if (stack_.empty()) return;
  ++*stack_.back();
  if (stack_.back()->Current() != ast_null_node) {
    // The new sibling may have children, and they must be yielded before it.
    DescendToFirstLeaf();
    return;
  }
  // This level is done: its parent, still current one level up, comes next.
  stack_.pop_back();
}

}  // namespace korvex
