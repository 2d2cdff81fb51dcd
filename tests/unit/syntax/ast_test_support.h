// Shared fixture of the syntax-tree tests: a fresh tree table, selected for
// the test, and small builders for leaves and statements.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "syntax/ast.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"

namespace korvex::testing_support {

inline constexpr int kIdentifierClass = 13;
inline constexpr int kIntegerClass = 4;

class AstTest : public ::testing::Test {
 protected:
  // The builders below take no table argument: they work on the selected table, so the selection
  // has to be made before a node is built. The earlier selection is kept for TearDown.
  void SetUp() override {
    table_ = ast_create(&fortran_nodeinfo, 100, 100);
    previous_ = ast_select(table_.get());
  }
  void TearDown() override {
    // The table is destroyed first and the earlier selection put back after it, so that no
    // destroyed table stays selected once the test ends.
    ast_destroy(std::move(table_));
    ast_restore_selection(previous_);
  }

  static AST_INDEX Id(const char* name) { return gen_leaf(IDENTIFIER, name, kIdentifierClass); }
  static AST_INDEX Const(const char* text) { return gen_leaf(CONSTANT, text, kIntegerClass); }
  static AST_INDEX Text(AST_INDEX leaf) { return ast_get_symbol(leaf); }
  static std::string TextOf(AST_INDEX leaf) { return string_table_get_text(ast_get_symbol(leaf)); }
  static AST_INDEX Assign(const char* target, AST_INDEX value) {
    // The label slot, son 1, stays null, so the target is son 2 and the value son 3.
    return gen_node(ASSIGNMENT, ast_null_node, Id(target), value);
  }
  static AST_INDEX Binary(int type, AST_INDEX a, AST_INDEX b) { return gen_node(type, a, b); }
  // An empty initializer gives a list node without elements, not ast_null_node.
  static AST_INDEX List(std::initializer_list<AST_INDEX> elements) {
    const AST_INDEX list = list_create(ast_null_node);
    for (AST_INDEX e : elements) list_insert_last(list, e);
    return list;
  }
  // DO I = 1, N with the given body.
  static AST_INDEX DoLoop(AST_INDEX body) {
    const AST_INDEX control = gen_node(INDUCTIVE, Id("i"), Const("1"), Id("n"), ast_null_node);
    // The control node becomes son 4 and the body son 5; body should be a list node.
    return gen_node(DO, ast_null_node, ast_null_node, ast_null_node, control, body);
  }

  std::unique_ptr<Asttab> table_;
  Asttab* previous_ = nullptr;
};

}  // namespace korvex::testing_support
