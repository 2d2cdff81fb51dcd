// Builds one program unit's declarations the way the type checker enters
// them (rows, classes, dimension lists, common membership, pending
// EQUIVALENCE statements) from small syntax trees, and runs the end-of-unit
// storage passes in the checker's order.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "semantics/constant_eval.h"
#include "semantics/equivalence.h"
#include "semantics/semantic_error_recording.h"
#include "semantics/storage_layout.h"
#include "semantics/symbol_table.h"
#include "syntax/ast.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/string_table.h"

namespace korvex::testing_support {

// Gives each test an empty syntax tree table and one symbol table, which the declaration helpers
// fill side by side: they build the statement's nodes and store handles to them in the symbol
// rows. Nodes go into the currently selected tree table, so the helpers work only between SetUp
// and TearDown. A test declares its names, calls FinishUnit once all declarations are in, and then
// reads the results with Field. Helpers called for the same name update the same row, so their
// order can matter.
class UnitTest : public ::testing::Test {
 public:
  void SetUp() override {
    table_ = ast_create(&fortran_nodeinfo, 100, 100);
    previous_ = ast_select(table_.get());
    td_ = fst_Open(nullptr);
    sd_ = SymDescriptorAlloc(*td_, "unit");
  }

  // The symbol rows hold handles into the tree, so their descriptor goes first. The earlier
  // selection is put back before the table is destroyed, so that the selection does not point at a
  // dead table.
  void TearDown() override {
    td_.reset();
    ast_restore_selection(previous_);
    table_.reset();
  }

  SymDescriptor& sd() { return *sd_; }

  // --- leaves and expressions ---
  static AST_INDEX Id(const char* name) { return gen_leaf(IDENTIFIER, name, 13); }
  static AST_INDEX Int(const char* text) { return gen_leaf(CONSTANT, text, 4); }
  static AST_INDEX RealConst(const char* text) { return gen_leaf(CONSTANT, text, 5); }
  static AST_INDEX Str(const char* quoted) { return gen_leaf(CONSTANT, quoted, 10); }
  static AST_INDEX Star() { return ast_alloc(STAR); }
  static AST_INDEX Bin(int type, AST_INDEX left, AST_INDEX right) {
    return gen_node(type, left, right);
  }
  static AST_INDEX Neg(AST_INDEX x) { return gen_node(UNARY_MINUS, x); }
  static AST_INDEX List(std::initializer_list<AST_INDEX> items) {
    AST_INDEX list = list_create(ast_null_node);
    // The handle returned by each insertion replaces the old one; callers must use the final
    // handle.
    for (const AST_INDEX item : items) list = list_insert_last(list, item);
    return list;
  }
  static AST_INDEX Dim(AST_INDEX lower, AST_INDEX upper) { return gen_node(DIM, lower, upper); }
  static AST_INDEX Sub(const char* name, std::initializer_list<AST_INDEX> subscripts) {
    return gen_node(SUBSCRIPT, Id(name), List(subscripts));
  }
  static AST_INDEX TypeLen(int type_leaf, AST_INDEX length = ast_null_node) {
    return gen_node(TYPE_LEN, ast_alloc(type_leaf), length);
  }

  // --- declarations ---
  // A type statement declaring `name` (with dimensions when `dims` is a list).
  fst_index_t Declare(int type_leaf, const char* name, AST_INDEX dims = ast_null_node,
                      AST_INDEX type_length = ast_null_node, AST_INDEX own_length = ast_null_node) {
    const AST_INDEX decl = gen_node(ARRAY_DECL_LEN, Id(name), own_length, dims, ast_null_node);
    const AST_INDEX statement =
        gen_node(TYPE_STATEMENT, ast_null_node, TypeLen(type_leaf, type_length), List({decl}));
    // The type node is fetched back from the statement, so the row refers to the very node in the
    // tree and not to a copy.
    const fst_index_t row =
        tcSymInsert(sd(), name, 0, statement, ast_get_son_n(statement, 2), own_length);
    if (dims != ast_null_node) GiveDimensions(row, dims, statement);
    return row;
  }

  // A DIMENSION statement for `name` (typed implicitly when new).
  fst_index_t Dimension(const char* name, AST_INDEX dims) {
    const AST_INDEX decl = gen_node(ARRAY_DECL_LEN, Id(name), ast_null_node, dims, ast_null_node);
    const AST_INDEX statement = gen_node(DIMENSION, ast_null_node, List({decl}));
    const fst_index_t row = tcSymInsert(sd(), name, 0, ast_null_node, ast_null_node, ast_null_node);
    GiveDimensions(row, dims, statement);
    return row;
  }

  void GiveDimensions(fst_index_t row, AST_INDEX dims, AST_INDEX statement) {
    fst_PutFieldByIndex(sd(), row, SYMTAB_DIM_LIST, static_cast<fst_word>(dims));
    fst_PutFieldByIndex(sd(), row, SYMTAB_NUM_DIMS, list_length(dims));
    fst_PutFieldByIndex(sd(), row, SYMTAB_DIM_STMT, static_cast<fst_word>(statement));
    const int object_class = fst_GetFieldByIndex(sd(), row, SYMTAB_OBJECT_CLASS);
    // The mask keeps only bits 0x4000 and 0x1000 of the old class: 0x5001 becomes 0x5000 |
    // OC_IS_DATA. A bit outside the mask that an earlier helper set is lost here.
    fst_PutFieldByIndex(sd(), row, SYMTAB_OBJECT_CLASS, (object_class & 0x5000) | OC_IS_DATA);
  }

  // Marks `name` as a formal argument of the unit.
  fst_index_t Formal(const char* name) {
    const fst_index_t row = fst_Index(sd(), name);
    const int object_class = fst_GetFieldByIndex(sd(), row, SYMTAB_OBJECT_CLASS);
    // Adds its bit to the class already there, unlike Parameter, which replaces the class.
    fst_PutFieldByIndex(sd(), row, SYMTAB_OBJECT_CLASS, object_class | OC_IS_FORMAL_PAR);
    return row;
  }

  // PARAMETER (name = value), inside a statement so errors reach a statement.
  fst_index_t Parameter(const char* name, AST_INDEX value) {
    const AST_INDEX element = gen_node(PARAM_ELT, Id(name), value);
    // The handle is kept in the fixture because the row stores only the value, not the statement
    // around it.
    parameter_statements_.push_back(gen_node(PARAMETER, ast_null_node, List({element})));
    const fst_index_t row = fst_Index(sd(), name);
    // Both classes are overwritten, so bits set by an earlier declaration of the name are dropped;
    // its other columns stay as they were.
    fst_PutFieldByIndex(sd(), row, SYMTAB_OBJECT_CLASS, OC_IS_DATA);
    fst_PutFieldByIndex(sd(), row, SYMTAB_STORAGE_CLASS, SC_CONSTANT);
    fst_PutFieldByIndex(sd(), row, SYMTAB_EXPR, static_cast<fst_word>(value));
    return row;
  }

  // COMMON /block/ names...
  fst_index_t Common(const char* block, std::initializer_list<const char*> names) {
    const AST_INDEX block_name = gen_leaf(IDENTIFIER, block, 3);
    AST_INDEX vars = list_create(ast_null_node);
    for (const char* name : names) {
      vars = list_insert_last(
          vars, gen_node(ARRAY_DECL_LEN, Id(name), ast_null_node, ast_null_node, ast_null_node));
    }
    const AST_INDEX statement =
        gen_node(COMMON, ast_null_node, List({gen_node(COMMON_ELT, block_name, vars)}));
    const fst_index_t block_row = fst_CommonBlock(sd(), block, block_name);
    fst_PutFieldByIndex(sd(), block_row, SYMTAB_COMMON_STMT, static_cast<fst_word>(statement));
    for (const char* name : names) {
      const fst_index_t row =
          tcSymInsert(sd(), name, 0, ast_null_node, ast_null_node, ast_null_node);
      const int storage_class = fst_GetFieldByIndex(sd(), row, SYMTAB_STORAGE_CLASS);
      // A row with no storage class yet becomes a plain common member; otherwise the global bit
      // joins what is there, so a static name ends up with both.
      fst_PutFieldByIndex(sd(), row, SYMTAB_STORAGE_CLASS,
                          storage_class == 0 ? SC_NAMED_COMMON : storage_class | SC_GLOBAL);
      fst_PutFieldByIndex(sd(), row, SYMTAB_COMMON_STMT, static_cast<fst_word>(statement));
      // Members are added in the order of the names, which in Fortran fixes their order in the
      // block's storage.
      fst_AddCommonMember(sd(), block_row, row);
    }
    return block_row;
  }

  // EQUIVALENCE (group), (group)...; every name it uses gets a row.
  AST_INDEX Equivalence(std::initializer_list<AST_INDEX> groups) {
    AST_INDEX elements = list_create(ast_null_node);
    for (const AST_INDEX group : groups) {
      elements = list_insert_last(elements, gen_node(EQUIV_ELT, group));
    }
    const AST_INDEX statement = gen_node(EQUIVALENCE, ast_null_node, elements);
    for (const AST_INDEX group : groups) {
      for (AST_INDEX ref = list_first(group); ref != ast_null_node; ref = list_next(ref)) {
        InsertReferencedName(ref);
      }
    }
    // The statement is only queued here; the classes are worked out in FinishUnit, when sizes and
    // common blocks have been dealt with.
    fst_AddPendingEquivalence(sd(), statement);
    return statement;
  }

  void InsertReferencedName(AST_INDEX ref) {
    AST_INDEX name = ref;
    // Peels off the wrappers to reach the name: V(2) takes one step, a substring of an array
    // element such as C(1)(2:3) takes two. A reference that does not end in an identifier gets no
    // row.
    while (ast_get_node_type(name) == SUBSCRIPT || ast_get_node_type(name) == SUBSTRING) {
      name = ast_get_son_n(name, 1);
    }
    if (ast_get_node_type(name) != IDENTIFIER) return;
    tcSymInsert(sd(), string_table_get_text(ast_get_symbol(name)), 0, ast_null_node, ast_null_node,
                ast_null_node);
  }

  // The end of the unit: data rows become data objects, then the storage
  // passes run in the checker's order, each only on an error-free tree.
  void FinishUnit() {
    fst_ForAll(sd(), [](SymDescriptor& unit, fst_index_t row) {
      const int object_class = fst_GetFieldByIndex(unit, row, SYMTAB_OBJECT_CLASS);
      const int storage_class = fst_GetFieldByIndex(unit, row, SYMTAB_STORAGE_CLASS);
      // Procedure names and common block names are not variables, and constants need no storage,
      // so their rows keep their class.
      if ((object_class & (OC_IS_EXECUTABLE | OC_IS_COMMON_NAME)) != 0) return;
      if ((storage_class & SC_CONSTANT) != 0) return;
      fst_PutFieldByIndex(unit, row, SYMTAB_OBJECT_CLASS, object_class | OC_IS_DATA);
    });
    // The error state is asked again before each step because the step before may have marked the
    // tree. The order matters: sizes depend on the array dimensions, and a common block's layout
    // on the sizes of its members.
    if (!Erroneous()) PostProcessArrayDecls(sd());
    if (!Erroneous()) AssignVariableSizes(sd());
    if (!Erroneous()) LayoutCommonBlocks(sd());
    PostProcessEquivalences(sd());
  }

  bool Erroneous() { return fst_TreeIsErroneous(*td_); }

  fst_word Field(const char* name, const char* column) {
    const fst_index_t row = fst_QueryIndex(sd(), name);
    EXPECT_GE(row, 0) << name;
    return fst_GetFieldByIndex(sd(), row, column);
  }

  // Hands back the lookup result as it is; Field, by contrast, reports a negative index as a test
  // failure with the name.
  fst_index_t Row(const char* name) { return fst_QueryIndex(sd(), name); }

  std::unique_ptr<Asttab> table_;
  Asttab* previous_ = nullptr;
  std::unique_ptr<TableDescriptor> td_;
  // Not owned: it points to the unit allocated in td_ and must not be used after TearDown.
  SymDescriptor* sd_ = nullptr;
  std::vector<AST_INDEX> parameter_statements_;
};

}  // namespace korvex::testing_support
