// Fixture of the name and declaration tests: a tree table selected for the
// test, small Fortran procedures parsed from fixed-form text, a hand-made
// symbol table for them, and the unparsed text of a procedure.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "semantics/symbol_table.h"
#include "syntax/ast.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/structure_parser.h"
#include "syntax/unparser.h"

namespace korvex::testing_support {

class TreeToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = ast_create(&fortran_nodeinfo, 100, 100);
    previous_ = ast_select(table_.get());
    td_ = fst_Open(nullptr);
    sd_ = SymDescriptorAlloc(*td_, "unit");
  }

  void TearDown() override {
    td_.reset();
    ast_destroy(std::move(table_));
    ast_restore_selection(previous_);
  }

  SymDescriptor& sd() { return *sd_; }
  // The GLOBAL node of the last parsed module.
  AST_INDEX root() const { return root_; }

  // Parses fixed-form source lines (label field included) and returns the
  // first program unit.
  AST_INDEX Parse(std::initializer_list<const char*> lines) {
    char path[] = "/tmp/korvex_treetools_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::FILE* file = fdopen(fd, "w");
    for (const char* line : lines) std::fprintf(file, "%s\n", line);
    std::fclose(file);
    root_ = ParseFortranFile(path);
    std::remove(path);
    EXPECT_NE(root_, ast_null_node);
    return list_first(ast_get_son_n(root_, 1));
  }

  // Gives the procedure's symbol table a row for each name (typed `type`).
  void Symbols(std::initializer_list<const char*> names, int type = 2) {
    for (const char* name : names) {
      const fst_index_t row = fst_Index(sd(), name);
      fst_PutFieldByIndex(sd(), row, SYMTAB_TYPE, type);
      fst_PutFieldByIndex(sd(), row, SYMTAB_OBJECT_CLASS, OC_IS_DATA);
    }
  }

  // The unparsed lines of a subtree, each followed by a newline.
  static std::string Text(AST_INDEX node) {
    std::string text;
    for (const std::string& line : unp_UnparseToStrings(node)) text += line + "\n";
    return text;
  }

  static std::string TextOf(AST_INDEX leaf) { return string_table_get_text(ast_get_symbol(leaf)); }

  static AST_INDEX List(std::initializer_list<AST_INDEX> elements) {
    const AST_INDEX list = list_create(ast_null_node);
    for (AST_INDEX element : elements) list_insert_last(list, element);
    return list;
  }

 private:
  std::unique_ptr<Asttab> table_;
  Asttab* previous_ = nullptr;
  std::unique_ptr<TableDescriptor> td_;
  SymDescriptor* sd_ = nullptr;
  AST_INDEX root_ = ast_null_node;
};

}  // namespace korvex::testing_support
