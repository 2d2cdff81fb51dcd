// Fixture of the intrinsic-name and clean-up tests: one subroutine "s"
// parsed from fixed-form text and type-checked, its translation tools, the
// run's options (AD_SLICE "rdcz" unless a test binds more), and the text of
// statements.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "options/binding_opt.h"
#include "semantics/type_checker.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "syntax/ast_tree.h"
#include "treetools/kvt_util.h"
#include "treetools/trans_info.h"
#include "unit/treetools/tree_tool_test_support.h"

namespace korvex::testing_support {

class CodegenTest : public TreeToolTest {
 protected:
  void SetUp() override {
    TreeToolTest::SetUp();
    saved_options_ = std::move(GlobalBindingOpt);
    GlobalBindingOpt = std::make_unique<BindingOpt>();
    GlobalBindingOpt->AddBinding("AD_SLICE", "rdcz");
  }

  void TearDown() override {
    info_.reset();
    checked_.reset();
    GlobalBindingOpt = std::move(saved_options_);
    TreeToolTest::TearDown();
  }

  static void Bind(const char* name, const char* value) {
    GlobalBindingOpt->AddBinding(name, value);
  }

  // Parses and type-checks subroutine s.
  AST_INDEX Unit(std::initializer_list<const char*> lines) {
    return Unit(std::vector<std::string>(lines.begin(), lines.end()));
  }
  AST_INDEX Unit(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    unit_ = Parse({text.c_str()});
    checked_ = fst_Open(nullptr);
    FortTreeTypeCheck(*checked_, root());
    EXPECT_FALSE(fst_TreeIsErroneous(*checked_));
    symbols_ = fst_GetTable(*checked_, "s");
    EXPECT_NE(symbols_, nullptr);
    return unit_;
  }

  SymDescriptor& Symbols() { return *symbols_; }

  // The translation tools of s, prefix g and separator _.
  ProcTransInfo& Info() {
    if (!info_) info_ = std::make_unique<ProcTransInfo>("s", unit_, *symbols_, "g", "_");
    return *info_;
  }

  // Ends the translation of s: declarations made, anchors taken away.
  void TearDownInfo() { info_.reset(); }

  // The n-th (1-based) executable statement of s.
  AST_INDEX Exec(int n) const {
    int seen = 0;
    for (AST_INDEX s = list_first(get_stmts_in_scope(unit_)); s != ast_null_node;
         s = list_next(s)) {
      if (!IsExecutable(s)) continue;
      if (++seen == n) return s;
    }
    ADD_FAILURE() << "no executable statement " << n;
    return ast_null_node;
  }

  // The right-hand side of the n-th executable statement.
  AST_INDEX Rhs(int n) const { return ast_get_son_n(Exec(n), 3); }

  // Brackets the executable statements of s with the placeholders.
  void Bracket() {
    AST_INDEX last = ast_null_node;
    for (AST_INDEX s = list_first(get_stmts_in_scope(unit_)); s != ast_null_node;
         s = list_next(s)) {
      if (IsExecutable(s)) last = s;
    }
    start_ = insertStartPlaceholder(Exec(1));
    end_ = insertEndPlaceholder(last);
  }
  AST_INDEX start() const { return start_; }
  AST_INDEX end() const { return end_; }

  // The text of the statements between the placeholders.
  std::string Block() const {
    std::string text;
    for (AST_INDEX s = list_next(start_); s != end_; s = list_next(s)) text += Text(s);
    return text;
  }

 private:
  static bool IsExecutable(AST_INDEX s) {
    const int kind = ast_get_node_type(s);
    return kind == ASSIGNMENT || kind == CALL || kind == DO || kind == CONTINUE || kind == PRINT ||
           kind == READ_SHORT || kind == READ_LONG || kind == WRITE;
  }

  std::unique_ptr<BindingOpt> saved_options_;
  std::unique_ptr<TableDescriptor> checked_;
  std::unique_ptr<ProcTransInfo> info_;
  SymDescriptor* symbols_ = nullptr;
  AST_INDEX unit_ = ast_null_node;
  AST_INDEX start_ = ast_null_node;
  AST_INDEX end_ = ast_null_node;
};

}  // namespace korvex::testing_support
