// Expressions written back: parentheses from precedence and from the source,
// leaves, character constants, and expressions too deep for recursion.
#include <gtest/gtest.h>

#include <functional>

#include "syntax/unparse_templates.h"
#include "unparse_test_support.h"

namespace korvex {
namespace {

using testing_support::UnparseTest;

// Checks the text of expressions, the styles and positions that go with it, and the template
// language. The expression tests build trees by hand and compare the rendered text, mostly through
// tables of ExprCase. The later tests need no tree: they run the template interpreter with a
// recording output class, and then walk through the node and line templates to see that each can
// be read to its end.
class UnparseExpressionTest : public UnparseTest {
 protected:
  static AST_INDEX A() { return Id("a"); }
  static AST_INDEX B() { return Id("b"); }
  static AST_INDEX C() { return Id("c"); }
};

struct ExprCase {
  const char* expected;
  // A function instead of a finished node, so that each tree is built just when its case runs.
  std::function<AST_INDEX()> build;
};

TEST_F(UnparseExpressionTest, ParenthesesFollowPrecedenceAndGrouping) {
  // Operands of equal precedence show the grouping rule: the left one stays bare and the right one
  // gets parentheses, so "a - b - c" groups from the left and "a - (b - c)" does not. For ** the
  // sides are exchanged, because it groups from the right.
  const ExprCase cases[] = {
      {"a - (b - c)", [] { return Binary(BINARY_MINUS, A(), Binary(BINARY_MINUS, B(), C())); }},
      {"a - b - c", [] { return Binary(BINARY_MINUS, Binary(BINARY_MINUS, A(), B()), C()); }},
      {"a - (b + c)", [] { return Binary(BINARY_MINUS, A(), Binary(BINARY_PLUS, B(), C())); }},
      {"a / (b * c)", [] { return Binary(BINARY_DIVIDE, A(), Binary(BINARY_TIMES, B(), C())); }},
      {"a * b / c", [] { return Binary(BINARY_DIVIDE, Binary(BINARY_TIMES, A(), B()), C()); }},
      {"a + b * c", [] { return Binary(BINARY_PLUS, A(), Binary(BINARY_TIMES, B(), C())); }},
      {"(a + b) * c", [] { return Binary(BINARY_TIMES, Binary(BINARY_PLUS, A(), B()), C()); }},
      {"a ** b ** c",
       [] { return Binary(BINARY_EXPONENT, A(), Binary(BINARY_EXPONENT, B(), C())); }},
      {"(a ** b) ** c",
       [] { return Binary(BINARY_EXPONENT, Binary(BINARY_EXPONENT, A(), B()), C()); }},
      {"a ** (b * c)", [] { return Binary(BINARY_EXPONENT, A(), Binary(BINARY_TIMES, B(), C())); }},
      // Unary operators: always parenthesised below another unary operator,
      // and as the second operand of a binary one.
      {"-(a ** 2)", [] { return Unary(UNARY_MINUS, Binary(BINARY_EXPONENT, A(), Const("2"))); }},
      {"(-a) ** 2", [] { return Binary(BINARY_EXPONENT, Unary(UNARY_MINUS, A()), Const("2")); }},
      {"a * (-b)", [] { return Binary(BINARY_TIMES, A(), Unary(UNARY_MINUS, B())); }},
      {"-a + b", [] { return Binary(BINARY_PLUS, Unary(UNARY_MINUS, A()), B()); }},
      {"-(a + b)", [] { return Unary(UNARY_MINUS, Binary(BINARY_PLUS, A(), B())); }},
      {"-(-a)", [] { return Unary(UNARY_MINUS, Unary(UNARY_MINUS, A())); }},
      {"a // (b // c)", [] { return Binary(BINARY_CONCAT, A(), Binary(BINARY_CONCAT, B(), C())); }},
      {"a + b .lt. c", [] { return Binary(BINARY_LT, Binary(BINARY_PLUS, A(), B()), C()); }},
      // Logical operators: .not. binds tighter than .and., .and. than .or.,
      // .or. than .eqv./.neqv.
      {".not. a .and. b", [] { return Binary(BINARY_AND, Unary(UNARY_NOT, A()), B()); }},
      {".not. (a .and. b)", [] { return Unary(UNARY_NOT, Binary(BINARY_AND, A(), B())); }},
      {"a .and. b .or. c", [] { return Binary(BINARY_OR, Binary(BINARY_AND, A(), B()), C()); }},
      {"a .and. (b .or. c)", [] { return Binary(BINARY_AND, A(), Binary(BINARY_OR, B(), C())); }},
      {"a .or. (b .eqv. c)", [] { return Binary(BINARY_OR, A(), Binary(BINARY_EQV, B(), C())); }},
      {"a .eqv. b .neqv. c", [] { return Binary(BINARY_NEQV, Binary(BINARY_EQV, A(), B()), C()); }},
      {".not. (a .eq. b)", [] { return Unary(UNARY_NOT, Binary(BINARY_EQ, A(), B())); }},
      // The source's own parentheses are kept, on operators and on leaves.
      {"(a * b) + c",
       [] { return Binary(BINARY_PLUS, Parens(Binary(BINARY_TIMES, A(), B())), C()); }},
      {"(a) + (1)", [] { return Binary(BINARY_PLUS, Parens(A()), Parens(Const("1"))); }},
      {"(a + b)", [] { return Parens(Binary(BINARY_PLUS, A(), B())); }},
  };
  for (const ExprCase& c : cases) {
    // Expr renders the built tree, so the whole chain from node to text is compared, blanks
    // included.
    EXPECT_EQ(Expr(c.build()), c.expected);
  }
}

TEST_F(UnparseExpressionTest, ReferencesConstantsAndLeaves) {
  const ExprCase cases[] = {
      {"a(i, j + 1)",
       [] {
         // The subscripts are separated by a comma and a blank, and an operator inside one needs
         // no parentheses, since its father is not an operator.
         return Sub("a", {Id("i"), Binary(BINARY_PLUS, Id("j"), Const("1"))});
       }},
      {"s(2:n)", [] { return gen_node(SUBSTRING, Id("s"), Const("2"), Id("n")); }},
      {"s(:n)", [] { return gen_node(SUBSTRING, Id("s"), ast_null_node, Id("n")); }},
      {"(1.0, -2.5)", [] { return gen_node(COMPLEX_CONSTANT, Const("1.0"), Const("-2.5")); }},
      {"'it''s'", [] { return Str("'it\\'s'"); }},
      {"'a\\b'", [] { return Str("'a\\b'"); }},
      {"f()", [] { return Sub("f", {}); }},
  };
  for (const ExprCase& c : cases) {
    EXPECT_EQ(Expr(c.build()), c.expected);
  }
}

TEST_F(UnparseExpressionTest, NeedsParensAnswersOnlyForOperatorsUnderOperators) {
  const AST_INDEX inner = Binary(BINARY_PLUS, A(), B());
  const AST_INDEX leaf = C();
  // Building the product gives inner and leaf their father, on which the answer depends; asked
  // before this line, inner would have no operator above it.
  const AST_INDEX outer = Binary(BINARY_TIMES, inner, leaf);
  EXPECT_TRUE(unp_NeedsParens(inner));
  EXPECT_FALSE(unp_NeedsParens(leaf));
  EXPECT_FALSE(unp_NeedsParens(outer));  // its father is no operator
  EXPECT_FALSE(unp_NeedsParens(ast_null_node));
}

// One call per level would need 20000 nested calls and could exhaust the stack, so this depth
// shows that the renderer keeps its own state.
TEST_F(UnparseExpressionTest, DeepExpressionsRenderWithoutRecursion) {
  constexpr int kDepth = 20000;
  AST_INDEX expr = A();
  for (int i = 0; i < kDepth; ++i) expr = Unary(UNARY_MINUS, expr);
  const std::string text = Expr(expr);
  // The innermost operator gives "-a", two characters, and each of the other 19999 adds "-(" and
  // ")", so the length is 2 + 3 * 19999 = 59999.
  ASSERT_EQ(text.size(), static_cast<std::size_t>(3 * kDepth - 2 + 1));
  EXPECT_EQ(text.substr(0, 6), "-(-(-(");
  // 19999 pairs of "-(" and the last minus stand before the operand, which puts it at index 39999.
  EXPECT_EQ(text[2 * kDepth - 1], 'a');
  EXPECT_EQ(text.substr(text.size() - 3), ")))");
}

TEST_F(UnparseExpressionTest, StylesMarkEmphasisErrorsAndPlaceholders) {
  const AST_INDEX name = Id("v");
  ast_put_display(name, 0x800);
  UnparseLine line;
  line.node = Assign("x", name);
  RenderedText text;
  unp1_Unparse(line, text);
  ASSERT_EQ(text.size(), 11u);
  // A rendered character has its style in the high byte and its code in the low byte. The line is
  // "      x = v", so index 10 is the name, and the blank before it must carry no style.
  EXPECT_EQ(text[10], static_cast<char16_t>((kStyleBold << 8) | 'v'));
  EXPECT_EQ(text[9], static_cast<char16_t>(' '));

  // A missing value shows the name of its category in italics.
  line.node = gen_new_node(ASSIGNMENT);
  EXPECT_EQ(unp1_UnparseText(line), "      var = expr");
  unp1_Unparse(line, text);
  // Index 6 is the "v" of "var". Index 9 is the blank after it, which belongs to the assignment
  // and is not italic.
  EXPECT_EQ(text[6] >> 8, kStyleItalic);
  EXPECT_EQ(text[9] >> 8, 0);

  line.node = gen_new_node(CALL);
  EXPECT_EQ(unp1_UnparseText(line), "      call invocation");
  // The same empty INVOCATION is named by its place: "subr-name" below a CALL, "func-name" as the
  // value of an assignment.
  line.node = gen_node(CALL, ast_null_node, gen_new_node(INVOCATION));
  EXPECT_EQ(unp1_UnparseText(line), "      call subr-name(arg)");
  line.node = gen_node(ASSIGNMENT, ast_null_node, Id("y"), gen_new_node(INVOCATION));
  EXPECT_EQ(unp1_UnparseText(line), "      y = func-name(arg)");
  line.node = gen_node(GOTO, ast_null_node, ph_from_mtype(META_LBL_REF));
  EXPECT_EQ(unp1_UnparseText(line), "      goto lbl");
}

TEST_F(UnparseExpressionTest, MapsNodesToCharactersAndBack) {
  const AST_INDEX sum = Binary(BINARY_PLUS, A(), B());
  const AST_INDEX times = Binary(BINARY_TIMES, sum, C());
  UnparseLine line;
  line.node = Assign("x", times);
  ASSERT_EQ(unp1_UnparseText(line), "      x = (a + b) * c");
  int first = 0;
  int last = 0;
  ASSERT_TRUE(unp1_NodeToText(line, sum, first, last));
  // Both ends are inclusive and take in the parentheses around the sum, at 10 and 16.
  EXPECT_EQ(first, 10);
  EXPECT_EQ(last, 16);
  // A position gives the innermost node that wrote the character: 11 is the operand a, 13 the plus
  // sign and so the sum, 18 the star and so the product. Past the end of the line there is no
  // node.
  EXPECT_EQ(unp1_TextToNode(line, 11), ast_get_son_n(sum, 1));
  EXPECT_EQ(unp1_TextToNode(line, 13), sum);
  EXPECT_EQ(unp1_TextToNode(line, 18), times);
  EXPECT_EQ(unp1_TextToNode(line, 99), ast_null_node);
  // A node that is not part of the line is reported by the return value.
  EXPECT_FALSE(unp1_NodeToText(line, Id("elsewhere"), first, last));
}

// An output procedure table that records what the interpreter asked for.
class RecordingProcedures : public FormatProcedures {
 public:
  std::string out;
  bool Evaluate(std::string_view name, int part) override {
    out += "<" + std::string(name) + std::to_string(part) + ">";
    // Conditions on part 1 hold and the others fail, so a template chooses the outcome by the
    // number it names. The call is recorded first, which shows that conditions inside a skipped
    // group are never asked.
    return part == 1;
  }
  void OutputChar(char ch) override { out += ch; }
  void OutputText() override { out += "[text]"; }
  void OutputPart(int part) override { out += "[" + std::to_string(part) + "]"; }
  void MoveToIndent() override { out += "[@]"; }
  void ToggleStyle(int style) override { out += "[style" + std::to_string(style) + "]"; }
};

TEST(TemplateLanguage, InterpretsEveryConstruct) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"%1 = %2", "[1] = [2]"},
      {"@go%s", "[@]go[text]"},
      {"{exists(%1)yes}{exists(%2)no}.", "<exists1>yes<exists2>."},
      {"{!exists(%2)neg}", "<exists2>neg"},
      {"{x(%2)a{y(%1)b}c}d", "<x2>d"},  // a false group skips nested groups
      {"{x(%1)a{y(%2)b}c}d", "<x1>a<y2>cd"},
      {"\\b\\i\\u\\r\\h", "[style1][style2][style4][style8][style16]"},
      {"\\%val(%1)", "%val([1])"},
      {"{x(%2)\\}}z", "<x2>z"},  // an escaped brace does not end the group
      {"\tunit", "\tunit"},
  };
  for (const auto& c : cases) {
    RecordingProcedures procedures;
    EXPECT_EQ(ftt_format(c.text, procedures), 0);
    // For "{x(%1)a{y(%2)b}c}d" the outer group is entered and writes a, the inner one fails and
    // drops b, and the text goes on with c and d.
    EXPECT_EQ(procedures.out, c.expected) << c.text;
  }
}

TEST(TemplateLanguage, EveryTemplateIsWellFormed) {
  class AlwaysFalse : public TemplatePredicates {
   public:
    // With this answer the plain groups are skipped and the negated ones are entered; AlwaysTrue
    // does the opposite. Both are needed to reach the text of each kind of group.
    bool Evaluate(std::string_view, int) override { return false; }
  };
  class AlwaysTrue : public TemplatePredicates {
   public:
    bool Evaluate(std::string_view, int) override { return true; }
  };
  auto drain = [](std::string_view text, TemplatePredicates& predicates) {
    // The cursor keeps its position in the template, so every walk starts with a new one and must
    // arrive at the end event.
    TemplateCursor cursor(text);
    int events = 0;
    while (cursor.Next(predicates).kind != TemplateEventKind::kEnd) ++events;
    return events;
  };
  AlwaysFalse no;
  AlwaysTrue yes;
  for (int type = 0; type < kNumNodeTypes; ++type) {
    const std::string_view text = unp_NodeTemplate(type);
    // Some node types have no template of their own, as the checks on DO and FUNCTION below show,
    // and are passed over.
    if (text.empty()) continue;
    drain(text, no);
    drain(text, yes);
  }
  // Keys start at 1 and the loop stops at kStatementPlaceholder, so a line template added after
  // that one is not covered until the bound is moved.
  for (int key = 1; key <= static_cast<int>(LineTemplate::kStatementPlaceholder); ++key) {
    const std::string_view text = unp_LineTemplate(static_cast<LineTemplate>(key));
    EXPECT_FALSE(text.empty()) << key;
    drain(text, no);
    drain(text, yes);
  }
  EXPECT_TRUE(unp_NodeTemplate(DO).empty());
  EXPECT_TRUE(unp_NodeTemplate(FUNCTION).empty());
}

}  // namespace
}  // namespace korvex
