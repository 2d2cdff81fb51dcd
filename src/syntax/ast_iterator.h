// Node iterators: single-level iterators over the sons of a node, the
// elements of a list, one node, or the ancestors of a node; and AstIterator,
// a stack of them giving whole-tree traversals in several orders.
#pragma once

#include <memory>
#include <vector>

#include "syntax/ast.h"

namespace korvex {

enum AstIterDirection { AST_ITER_FORWARD = 0, AST_ITER_BACKWARD = 1 };
enum TraversalOrder {
  Unordered = 0,
  PreOrder = 1,
  PostOrder = 2,
  ReversePreOrder = 3,   // the pre-order sequence backwards
  ReversePostOrder = 4,  // the post-order sequence backwards
};
enum AstIterWalkType { AST_ITER_FULL_WALK = 0, AST_ITER_STMTS_ONLY = 1 };
enum AstIterAdvanceDirective { AST_ITER_SKIP_CHILDREN = 0, AST_ITER_CONTINUE = 1 };

// Base of the single-level iterators. Current() is null once exhausted.
class AstNodeIterator {
 public:
  AstNodeIterator(AST_INDEX node, AstIterDirection direction) : node(node), direction(direction) {}
  virtual ~AstNodeIterator() = default;

  virtual AST_INDEX Current() const = 0;
  virtual void operator++() = 0;
  virtual void Reset() = 0;
  // Makes `replacement` the current node; the next step goes on from it.
  virtual void ReplaceCurrent(AST_INDEX replacement) = 0;

  AST_INDEX node;
  AstIterDirection direction;
};

// The non-null sons of a node.
class AstSonsIterator : public AstNodeIterator {
 public:
  AstSonsIterator(AST_INDEX node, AstIterDirection direction = AST_ITER_FORWARD);
  AST_INDEX Current() const override;
  void operator++() override;
  void Reset() override;
  void ReplaceCurrent(AST_INDEX replacement) override;

  int nSons;
  int curSon;  // 1-based; 0 or nSons + 1 when exhausted

 private:
  void SkipNullSons();
  AST_INDEX replaced_ = ast_null_node;
};

// The elements of a list.
class AstListElementsIterator : public AstNodeIterator {
 public:
  AstListElementsIterator(AST_INDEX list, AstIterDirection direction = AST_ITER_FORWARD);
  AST_INDEX Current() const override { return current; }
  void operator++() override;
  void Reset() override;
  void ReplaceCurrent(AST_INDEX replacement) override { current = replacement; }

  AST_INDEX current;
};

// Yields one node once.
class AstSimpleNodeIterator : public AstNodeIterator {
 public:
  explicit AstSimpleNodeIterator(AST_INDEX node);
  AST_INDEX Current() const override { return done_ ? ast_null_node : node; }
  void operator++() override { done_ = true; }
  void Reset() override { done_ = false; }
  void ReplaceCurrent(AST_INDEX replacement) override { node = replacement; }

 private:
  bool done_;
};

// From a node upwards: the node itself, then from an element to its list
// head and from any other node to its logical father (tree_out).
class AstAncestorsIterator : public AstNodeIterator {
 public:
  explicit AstAncestorsIterator(AST_INDEX node);
  AST_INDEX Current() const override { return current_; }
  void operator++() override;
  void Reset() override { current_ = node; }
  void ReplaceCurrent(AST_INDEX replacement) override { current_ = replacement; }

 private:
  AST_INDEX current_;
};

// A whole-tree traversal. With AST_ITER_FULL_WALK every node is visited
// (a list's children are its elements, another node's its non-null sons);
// with AST_ITER_STMTS_ONLY only statements (a compound statement's children
// are the elements of its inner statement list).
class AstIterator {
 public:
  AstIterator(AST_INDEX root, TraversalOrder order = PreOrder,
              AstIterWalkType walk_type = AST_ITER_FULL_WALK,
              AstIterDirection direction = AST_ITER_FORWARD);

  AST_INDEX Current() const;
  void ReplaceCurrent(AST_INDEX replacement);
  // Steps on; only a pre-order iterator may skip the current node's children.
  void Advance(AstIterAdvanceDirective directive);
  void operator++();
  void Reset();

 private:
  std::unique_ptr<AstNodeIterator> ChildrenOf(AST_INDEX node) const;
  void StartAtRoot();
  void StepPreOrder(bool descend);
  void StepPostOrder();
  void DescendToFirstLeaf();

  AST_INDEX root_;
  TraversalOrder order_;
  AstIterWalkType walk_type_;
  AstIterDirection direction_;  // sibling order actually walked
  bool post_order_;             // yields a node after its children
  std::vector<std::unique_ptr<AstNodeIterator>> stack_;
};

}  // namespace korvex
