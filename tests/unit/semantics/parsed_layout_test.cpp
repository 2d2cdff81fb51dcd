// Storage layout of units parsed from Fortran: the declarations of a parsed
// unit are entered the way the type checker enters them, so the passes run
// on the tree shapes the parser really builds and errors reach the real
// statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/ast_tree.h"
#include "syntax/source_lines.h"
#include "syntax/structure_parser.h"
#include "unit_builder.h"

namespace korvex {
namespace {

using testing_support::UnitTest;

std::string TextOf(AST_INDEX node) { return string_table_get_text(ast_get_symbol(node)); }

// A statement card as the statement reader delivers it: blank label field,
// the text, the end-of-line mark.
std::string Card(const std::string& text) {
  // The text has to begin after the label columns. Without the blanks its first characters would
  // sit in the label field and be read as a statement label.
  return std::string(kLabelFieldColumns, ' ') + text + std::string(1, kEndOfLineMark);
}

// Check drives the fixture: it walks the parsed body in source order, Enter sorts the statements
// by kind, and Declarator is the common path for names declared by type, DIMENSION and COMMON
// statements. The son numbers used here are those of the parser's nodes, so a change of node shape
// has to be followed in these helpers.
class ParsedLayoutTest : public UnitTest {
 protected:
  // Parses a subroutine made of `statements` and returns its node.
  AST_INDEX ParseSubroutine(const std::vector<std::string>& statements) {
    std::vector<std::string> texts{Card("SUBROUTINE S(F)")};
    for (const std::string& statement : statements) texts.push_back(Card(statement));
    texts.push_back(Card("END"));
    return FirstUnit(ParseModuleTexts(texts));
  }

  static AST_INDEX FirstUnit(AST_INDEX global) {
    EXPECT_NE(global, ast_null_node);
    return list_first(ast_get_son_n(global, 1));
  }

  static AST_INDEX Statement(AST_INDEX unit, int i) {
    return list_retrieve(get_stmts_in_scope(unit), i);
  }

  // Enters the unit's formals and declarations, then ends the unit.
  void Check(AST_INDEX unit) {
    // Formals are taken from son 4 of a subroutine node and are entered before the body, so a
    // declaration of W finds its row already there. Other kinds of unit go straight to their body.
    if (ast_get_node_type(unit) == SUBROUTINE) {
      const AST_INDEX formals = ast_get_son_n(unit, 4);
      for (AST_INDEX f = list_first(formals); f != ast_null_node; f = list_next(f)) {
        Formal(TextOf(f).c_str());
      }
    }
    const AST_INDEX body = get_stmts_in_scope(unit);
    for (AST_INDEX s = list_first(body); s != ast_null_node; s = list_next(s)) Enter(s);
    // Layout waits until the whole body is entered, because statements depend on one another: in
    // COMMON /C/ X, REAL Y(4), EQUIVALENCE (X, Y(2)) the offsets need the block, the dimensions
    // and the equivalence together.
    FinishUnit();
  }

  void Enter(AST_INDEX statement) {
    switch (ast_get_node_type(statement)) {
      case TYPE_STATEMENT:
      case DIMENSION:
        // The declarators are son 2 of a DIMENSION statement but son 3 of a type statement, where
        // son 2 holds the type that Declarator passes on.
        ForEach(ast_get_son_n(statement, ast_get_node_type(statement) == DIMENSION ? 2 : 3),
                [&](AST_INDEX decl) { Declarator(statement, decl); });
        break;
      case COMMON:
        ForEach(ast_get_son_n(statement, 2),
                [&](AST_INDEX element) { EnterCommon(statement, element); });
        break;
      case PARAMETER:
        // A named constant is stored as its unevaluated expression node. PARAMETER (M = N + 1, N =
        // M) can therefore be entered without trouble, and the cycle shows up when the unit is
        // finished.
        ForEach(ast_get_son_n(statement, 2), [&](AST_INDEX element) {
          const std::string name = TextOf(ast_get_son_n(element, 1));
          const fst_index_t row =
              tcSymInsert(sd(), name, 0, ast_null_node, ast_null_node, ast_null_node);
          fst_PutFieldByIndex(sd(), row, SYMTAB_OBJECT_CLASS, OC_IS_DATA);
          fst_PutFieldByIndex(sd(), row, SYMTAB_STORAGE_CLASS, SC_CONSTANT);
          fst_PutFieldByIndex(sd(), row, SYMTAB_EXPR,
                              static_cast<fst_word>(ast_get_son_n(element, 2)));
        });
        break;
      case EQUIVALENCE:
        ForEach(ast_get_son_n(statement, 2), [&](AST_INDEX group) {
          // The names are inserted before the statement is queued, since a name such as B in
          // EQUIVALENCE (A(I), B) may have no declaration of its own. The statement is queued
          // once, however many groups it has.
          ForEach(ast_get_son_n(group, 1), [&](AST_INDEX ref) { InsertReferencedName(ref); });
        });
        fst_AddPendingEquivalence(sd(), statement);
        break;
      default:
        break;
    }
  }

  template <class Visit>
  static void ForEach(AST_INDEX list, Visit visit) {
    for (AST_INDEX item = list_first(list); item != ast_null_node; item = list_next(item)) {
      visit(item);
    }
  }

  // Sons of a declarator are its name, its length and its dimensions. A type statement passes
  // itself, its type and the length to tcSymInsert. DIMENSION and COMMON pass code 0 and null
  // nodes, which leaves the type of an existing row alone and gives a new row its implicit type.
  fst_index_t Declarator(AST_INDEX statement, AST_INDEX decl) {
    const std::string name = TextOf(ast_get_son_n(decl, 1));
    const bool typed = ast_get_node_type(statement) == TYPE_STATEMENT;
    const fst_index_t row =
        typed ? tcSymInsert(sd(), name, 0, statement, ast_get_son_n(statement, 2),
                            ast_get_son_n(decl, 2))
              : tcSymInsert(sd(), name, 0, ast_null_node, ast_null_node, ast_null_node);
    const AST_INDEX dims = ast_get_son_n(decl, 3);
    // A scalar may have a null node or an empty list here. Both skip GiveDimensions, so REAL A
    // after DIMENSION A(5) adds no second set of dimensions.
    if (dims != ast_null_node && !list_empty(dims)) GiveDimensions(row, dims, statement);
    return row;
  }

  void EnterCommon(AST_INDEX statement, AST_INDEX element) {
    const AST_INDEX block_name = ast_get_son_n(element, 1);
    const std::string name = block_name == ast_null_node ? "//" : TextOf(block_name);
    const fst_index_t block = fst_CommonBlock(sd(), name, block_name);
    // The block's row remembers the COMMON statement, which gives a layout error of the block a
    // node to be reported on.
    fst_PutFieldByIndex(sd(), block, SYMTAB_COMMON_STMT, static_cast<fst_word>(statement));
    ForEach(ast_get_son_n(element, 2), [&](AST_INDEX decl) {
      const fst_index_t row = Declarator(statement, decl);
      const int storage_class = fst_GetFieldByIndex(sd(), row, SYMTAB_STORAGE_CLASS);
      // A row without a storage class becomes a common member. Otherwise SC_GLOBAL is added with a
      // bitwise or, so the bits already set, such as those of a formal, survive.
      fst_PutFieldByIndex(sd(), row, SYMTAB_STORAGE_CLASS,
                          storage_class == 0 ? SC_NAMED_COMMON : storage_class | SC_GLOBAL);
      // Members are added in list order, and that order fixes their offsets: I, D, X get 0, 4 and
      // 12.
      fst_AddCommonMember(sd(), block, row);
    });
  }
};

TEST_F(ParsedLayoutTest, FixtureUnitIsLaidOut) {
  const AST_INDEX global =
      ParseFortranFile(std::string(KORVEX_TEST_FIXTURES) + "/semantics/storage.f");
  ASSERT_NE(global, ast_null_node);
  Check(FirstUnit(global));
  ASSERT_FALSE(Erroneous());

  // REAL W(N, *) of a subroutine with formals W and N.
  const std::vector<ArrayBound>* w = fst_GetBounds(sd(), Row("w"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ((*w)[0].ub.type, symbolic_expn_ast_index);
  EXPECT_EQ(TextOf((*w)[0].ub.value.ast), "n");
  EXPECT_EQ((*w)[1].ub.type, star);
  // The size depends on N and on the star, neither of which is known here, so it reads -2 instead
  // of a byte count.
  EXPECT_EQ(Field("w", SYMTAB_SIZE), -2);

  EXPECT_EQ(Field("a", SYMTAB_SIZE), 200);
  // The nine elements come from M = 4, as 4 * 2 + 1 = 9, at 4 bytes for each element.
  EXPECT_EQ(Field("v", SYMTAB_SIZE), 4 * 9);  // K = M * 2 + 1
  EXPECT_EQ(Field("c", SYMTAB_SIZE), 30);

  // COMMON /BLK/ I, D, X, then Y(4) equivalenced onto X.
  const fst_index_t block = Row("/blk/");
  ASSERT_GE(block, 0);
  EXPECT_EQ(Field("i", SYMTAB_EQ_OFFSET), 0);
  EXPECT_EQ(Field("d", SYMTAB_EQ_OFFSET), 4);
  EXPECT_EQ(Field("x", SYMTAB_EQ_OFFSET), 12);
  EXPECT_EQ(Field("y", SYMTAB_PARENT), block);
  EXPECT_EQ(Field("y", SYMTAB_EQ_OFFSET), 12);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), block, SYMTAB_SIZE), 28);

  // COMMON Z, L: the blank block, static by nature.
  const fst_index_t blank = Row("//");
  ASSERT_GE(blank, 0);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), blank, SYMTAB_STORAGE_CLASS), SC_BLANK_COMMON);
  EXPECT_EQ(fst_CommonMembers(sd(), blank), (std::vector<fst_index_t>{Row("z"), Row("l")}));
  EXPECT_EQ(Field("l", SYMTAB_EQ_OFFSET), 4);
  EXPECT_EQ(fst_GetFieldByIndex(sd(), blank, SYMTAB_SIZE), 8);

  // Without a common block the parent is another variable: B starts 8 bytes into A, and T starts
  // 12 bytes into C.
  EXPECT_EQ(Field("b", SYMTAB_PARENT), Row("a"));
  EXPECT_EQ(Field("b", SYMTAB_EQ_OFFSET), 8);
  EXPECT_EQ(Field("t", SYMTAB_PARENT), Row("c"));
  EXPECT_EQ(Field("t", SYMTAB_EQ_OFFSET), 12);
}

TEST_F(ParsedLayoutTest, ErrorsReachTheirStatements) {
  struct Case {
    std::vector<std::string> statements;
    int statement;  // position of the statement that shows the error, from 1
    int code;
  };
  // A bad PARAMETER appears twice because it earns two errors, one on its own statement and 19 on
  // the DIMENSION that uses it. In the case with code 52, laying Y(2) on X at offset 0 would put
  // Y(1) at -4, before the start of the block. The last case relies on F being the formal in the
  // header that ParseSubroutine writes.
  const Case cases[] = {
      {{"DIMENSION A(5:1)"}, 1, 42},
      {{"DIMENSION A(*)"}, 1, 19},
      {{"PARAMETER (N = 1/0)", "DIMENSION A(N)"}, 1, 8},
      {{"PARAMETER (N = 1/0)", "DIMENSION A(N)"}, 2, 19},
      {{"PARAMETER (M = N + 1, N = M)", "DIMENSION A(M)"}, 1, 28},
      {{"PARAMETER (M = N + 1, N = M)", "DIMENSION A(M)"}, 2, 19},
      {{"COMMON /C/ X, Y", "EQUIVALENCE (X, Y)"}, 2, 27},
      {{"COMMON /C1/ X /C2/ Y", "EQUIVALENCE (X, Y)"}, 2, 24},
      {{"COMMON /C/ X", "REAL Y(4)", "EQUIVALENCE (X, Y(2))"}, 2, 52},
      {{"REAL A(2)", "EQUIVALENCE (A(I), B)"}, 2, 30},
      {{"REAL A(2, 2)", "EQUIVALENCE (A(1), B)"}, 2, 15},
      {{"EQUIVALENCE (F, B)"}, 1, 43},
  };
  for (const Case& c : cases) {
    // The cases reuse names such as A, N and X, so each needs a new unit. The framework has
    // already called SetUp and will call TearDown at the end, which keeps the pairs balanced.
    TearDown();
    SetUp();
    const AST_INDEX unit = ParseSubroutine(c.statements);
    Check(unit);
    EXPECT_EQ(SemanticErrorCodeOf(Statement(unit, c.statement)), c.code)
        << c.statements.back() << " (statement " << c.statement << ")";
  }
}

}  // namespace
}  // namespace korvex
