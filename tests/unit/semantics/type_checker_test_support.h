// Helpers of the type checker tests: a module parsed from statement texts or
// a Fortran file into a tree table of its own, type-checked, with the
// semantic error codes its statements got and the symbols of its units.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "language/semantic_errors.h"
#include "semantics/semantic_error_recording.h"
#include "semantics/symbol_table.h"
#include "semantics/type_checker.h"
#include "syntax/ast.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/source_lines.h"
#include "syntax/structure_parser.h"

namespace korvex::testing_support {

// One semantic error found on a statement.
struct StatementError {
  int node_type;
  int code;
};

class CheckedModule {
 public:
  // `lines` are statements; one that starts with digits and a blank carries
  // those digits as its label ("10 CONTINUE").
  explicit CheckedModule(const std::vector<std::string>& lines)
      : table_(ast_create(&fortran_nodeinfo, 100, 100)), previous_(ast_select(table_.get())) {
    std::vector<std::string> cards;
    for (const std::string& line : lines) cards.push_back(Card(line));
    root_ = ParseModuleTexts(cards);
    Check();
  }

  // A fixed-form source file.
  explicit CheckedModule(const char* path)
      : table_(ast_create(&fortran_nodeinfo, 100, 100)), previous_(ast_select(table_.get())) {
    root_ = ParseFortranFile(path);
    if (root_ != ast_null_node) Check();
  }

  ~CheckedModule() {
    td_.reset();
    ast_restore_selection(previous_);
  }
  CheckedModule(const CheckedModule&) = delete;
  CheckedModule& operator=(const CheckedModule&) = delete;

  AST_INDEX root() const { return root_; }
  TableDescriptor& td() { return *td_; }
  bool Erroneous() { return fst_TreeIsErroneous(*td_); }

  // Checks the tree again from empty symbol tables.
  void Check() {
    td_ = fst_Open(nullptr);
    FortTreeTypeCheck(*td_, root_);
  }

  AST_INDEX Unit(int i) const { return list_retrieve(ast_get_son_n(root_, 1), i); }
  // Statement i (from 1) of unit u's body.
  AST_INDEX Statement(int u, int i) const { return list_retrieve(get_stmts_in_scope(Unit(u)), i); }

  SymDescriptor& Symbols(const char* unit) {
    SymDescriptor* sd = fst_GetTable(*td_, unit);
    EXPECT_NE(sd, nullptr) << unit;
    return *sd;
  }

  fst_word Field(const char* unit, const char* name, const char* column) {
    SymDescriptor& sd = Symbols(unit);
    const fst_index_t row = fst_QueryIndex(sd, name);
    EXPECT_GE(row, 0) << name;
    return fst_GetFieldByIndex(sd, row, column);
  }

  // The semantic codes of all statements, in tree order.
  std::vector<StatementError> Errors() const {
    std::vector<StatementError> found;
    Collect(root_, found);
    return found;
  }

  // The distinct codes of Errors(), in order of first appearance.
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const StatementError& error : Errors()) {
      bool seen = false;
      for (const int code : codes) seen = seen || code == error.code;
      if (!seen) codes.push_back(error.code);
    }
    return codes;
  }

 private:
  static std::string Card(const std::string& line) {
    std::string label;
    std::string text = line;
    const std::size_t digits = line.find_first_not_of("0123456789");
    if (digits != 0 && digits != std::string::npos && line[digits] == ' ') {
      label = line.substr(0, digits);
      text = line.substr(digits + 1);
    }
    label.resize(kLabelFieldColumns, ' ');
    return label + text + std::string(1, kEndOfLineMark);
  }

  static void Collect(AST_INDEX node, std::vector<StatementError>& found) {
    if (node == ast_null_node) return;
    if (is_list(node)) {
      for (AST_INDEX e = list_first(node); e != ast_null_node; e = list_next(e)) Collect(e, found);
      return;
    }
    if (is_statement(node) && SemanticErrorCodeOf(node) != 0) {
      found.push_back({ast_get_node_type(node), SemanticErrorCodeOf(node)});
    }
    const int sons = ast_son_count(ast_get_node_type(node));
    for (int n = 1; n <= sons; ++n) Collect(ast_get_son_n(node, n), found);
  }

  std::unique_ptr<Asttab> table_;
  Asttab* previous_ = nullptr;
  std::unique_ptr<TableDescriptor> td_;
  AST_INDEX root_ = ast_null_node;
};

}  // namespace korvex::testing_support
