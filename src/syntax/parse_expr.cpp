// Expressions with Fortran 77 precedence. Operators, operands and the open
// parentheses, argument lists and substring bounds are kept on explicit
// stacks, so that deeply nested expressions cannot exhaust the call stack.
#include <cstddef>
#include <vector>

#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/parse_core.h"

namespace korvex {
namespace {

// Binding strength: ** 9, * / 8, unary - 7, binary + - 6, // 5,
// relational 4, .not. 3, .and. 2, .or. 1, .eqv. .neqv. 0.
struct OperatorEntry {
  int token;
  int node_type;
  // A larger number binds tighter.
  int precedence;
};

// Tokens that are not here end the operand-operator run, and OperatorStep then treats them as a
// separator, a closing or the end.
constexpr OperatorEntry kBinaryOperators[] = {
    {TOK_POWER, BINARY_EXPONENT, 9}, {TOK_STAR, BINARY_TIMES, 8},  {TOK_SLASH, BINARY_DIVIDE, 8},
    {TOK_PLUS, BINARY_PLUS, 6},      {TOK_MINUS, BINARY_MINUS, 6}, {TOK_CONCAT, BINARY_CONCAT, 5},
    {TOK_EQ, BINARY_EQ, 4},          {TOK_NE, BINARY_NE, 4},       {TOK_GE, BINARY_GE, 4},
    {TOK_GT, BINARY_GT, 4},          {TOK_LE, BINARY_LE, 4},       {TOK_LT, BINARY_LT, 4},
    {TOK_AND, BINARY_AND, 2},        {TOK_OR, BINARY_OR, 1},       {TOK_EQV, BINARY_EQV, 0},
    {TOK_NEQV, BINARY_NEQV, 0},
};

// Between * and +: -a*b groups as -(a*b) because Reduce(8) leaves the 7 pending, while -a+b groups
// as (-a)+b because Reduce(6) applies it.
constexpr int kUnaryMinusPrecedence = 7;
// .not. a .eq. b negates the comparison (3 is below 4), and .not. a .and. b negates just a (3 is
// above 2).
constexpr int kNotPrecedence = 3;
constexpr int kNoNode = -1;  // unary plus builds nothing

const OperatorEntry* FindBinary(int token) {
  for (const OperatorEntry& entry : kBinaryOperators) {
    if (entry.token == token) return &entry;
  }
  return nullptr;
}

struct PendingOperator {
  int node_type;
  int precedence;
  bool unary;
};

// kArgs becomes a substring once a colon is met; kSubstringOnly fails without one, so a(i)(j) is
// rejected.
enum class FrameKind { kTop, kParen, kArgs, kSubstringOnly };

// An open parenthesis: a parenthesised expression (or complex constant), the
// argument list of a name, or the substring bounds after an array element.
struct Frame {
  FrameKind kind = FrameKind::kTop;
  AST_INDEX base = ast_null_node;  // the name or array element before the parenthesis
  std::vector<AST_INDEX> items;
  // Stack heights when the parenthesis opened. Entries below them belong to outer frames and must
  // not be touched until this frame closes.
  std::size_t operand_base = 0;
  std::size_t operator_base = 0;
  bool colon = false;  // substring bounds: items[0] is the lower bound (or null)
};

// Character and logical constants are left out, so they cannot be part of a complex constant.
bool IsNumericConstant(AST_INDEX node) {
  if (ast_get_node_type(node) != CONSTANT) return false;
  const int string_class = str_get_type(ast_get_symbol(node));
  return string_class == kClassInteger || string_class == kClassReal ||
         string_class == kClassDouble;
}

class ExpressionParser {
 public:
  explicit ExpressionParser(ParserCore& core) : core_(core) {}

  // Alternates between two states: an operand is due, or an operator. The steps flip want_operand
  // themselves when their state is done, and a failure in the core ends the loop.
  AST_INDEX Parse() {
    Open(FrameKind::kTop, ast_null_node);
    bool want_operand = true;
    while (!core_.failed()) {
      const bool done = want_operand ? OperandStep(want_operand) : OperatorStep(want_operand);
      if (done) return FinishTop();
    }
    return ast_null_node;
  }

 private:
  Frame& Top() { return frames_.back(); }

  // True when nothing has been read since the frame opened or since its last comma or colon.
  bool ItemEmpty() {
    return operands_.size() == Top().operand_base && operators_.size() == Top().operator_base;
  }

  void Open(FrameKind kind, AST_INDEX base) {
    Frame frame;
    frame.kind = kind;
    frame.base = base;
    frame.operand_base = operands_.size();
    frame.operator_base = operators_.size();
    frames_.push_back(std::move(frame));
  }

  // Returns true when the expression ends here (only possible in the top frame).
  bool OperandStep(bool& want_operand) {
    const ParseToken& token = core_.Peek();
    switch (token.code) {
      case TOK_MINUS:
      case TOK_PLUS: {
        const bool minus = core_.Take().code == TOK_MINUS;
        // Pushed without Reduce, since a prefix operator has no operand yet and must not disturb
        // those waiting to its left.
        operators_.push_back({minus ? UNARY_MINUS : kNoNode, kUnaryMinusPrecedence, true});
        return false;
      }
      case TOK_NOT:
        core_.Take();
        operators_.push_back({UNARY_NOT, kNotPrecedence, true});
        return false;
      case TOK_NAME:
      case TOK_FUNCTION:
        return NameOperand(want_operand);
      case TOK_LPAR:
        core_.Take();
        Open(FrameKind::kParen, ast_null_node);
        return false;
      case TOK_COLON:
        if (!ColonAllowed()) break;
        core_.Take();
        // s(:n) has no lower bound, so null takes its place.
        StartUpperBound(ast_null_node);
        return false;
      case TOK_RPAR:
        // Accepts f() and s(2:). In f(a,) an item is already stored and there is no colon, so it
        // falls through to the failure; f(-) fails because an operator is pending.
        if (Top().kind == FrameKind::kArgs && ItemEmpty() && (Top().colon || Top().items.empty())) {
          core_.Take();
          CloseFrame(ast_null_node, want_operand);
          return false;
        }
        if (Top().kind == FrameKind::kSubstringOnly && ItemEmpty() && Top().colon) {
          core_.Take();
          CloseFrame(ast_null_node, want_operand);
          return false;
        }
        break;
      default:
        if (ParserCore::IsConstantToken(token.code)) {
          operands_.push_back(core_.Constant(core_.Take()));
          want_operand = false;
          return false;
        }
        break;
    }
    core_.Fail();
    return false;
  }

  bool NameOperand(bool& want_operand) {
    ParseToken name = core_.Take();
    // A name that begins with "function" may reach us split in two.
    if (name.code == TOK_FUNCTION) {
      if (core_.Peek().code != TOK_NAME) {
        core_.Fail();
        return false;
      }
      name.text += core_.Take().text;
    }
    const AST_INDEX id = core_.Identifier(name.text);
    if (core_.Accept(TOK_LPAR)) {
      // want_operand stays true: the first argument or the closing parenthesis comes next.
      Open(FrameKind::kArgs, id);
      return false;
    }
    operands_.push_back(id);
    want_operand = false;
    return false;
  }

  bool OperatorStep(bool& want_operand) {
    const int code = core_.Peek().code;
    if (const OperatorEntry* entry = FindBinary(code)) {
      core_.Take();
      // ** groups from the right, every other operator from the left.
      const bool right = entry->node_type == BINARY_EXPONENT;
      // In a-b-c the second minus calls Reduce(6), which applies the first: (a-b)-c. In a**b**c
      // the call is Reduce(10), so the first ** of strength 9 waits: a**(b**c).
      Reduce(entry->precedence + (right ? 1 : 0));
      operators_.push_back({entry->node_type, entry->precedence, false});
      want_operand = true;
      return false;
    }
    // The token that ends the expression, such as = or a comma, stays unread for the caller.
    if (Top().kind == FrameKind::kTop) return true;
    if (code == TOK_COMMA && (Top().kind == FrameKind::kArgs || Top().kind == FrameKind::kParen) &&
        !Top().colon) {
      core_.Take();
      Top().items.push_back(FinishItem());
      want_operand = true;
      return false;
    }
    if (code == TOK_COLON && ColonAllowed()) {
      core_.Take();
      StartUpperBound(FinishItem());
      want_operand = true;
      return false;
    }
    if (code == TOK_RPAR) {
      core_.Take();
      CloseFrame(FinishItem(), want_operand);
      return false;
    }
    core_.Fail();
    return false;
  }

  bool ColonAllowed() {
    const Frame& frame = Top();
    return (frame.kind == FrameKind::kArgs || frame.kind == FrameKind::kSubstringOnly) &&
           !frame.colon && frame.items.empty();
  }

  void StartUpperBound(AST_INDEX lower) {
    Top().colon = true;
    // Stored even when null, so that items[0] exists for Substring; a filled items also makes
    // ColonAllowed refuse a second colon.
    Top().items.push_back(lower);
  }

  // Applies pending operators of the current frame that bind at least as
  // tightly as `precedence`.
  void Reduce(int precedence) {
    // The operator_base test keeps an inner parenthesis from applying operators written before it.
    while (operators_.size() > Top().operator_base && operators_.back().precedence >= precedence &&
           !core_.failed()) {
      const PendingOperator op = operators_.back();
      operators_.pop_back();
      const std::size_t needed = op.unary ? 1 : 2;
      if (operands_.size() < Top().operand_base + needed) {
        core_.Fail();
        return;
      }
      // The right operand was pushed last, so it comes off first.
      const AST_INDEX right = operands_.back();
      operands_.pop_back();
      if (op.unary) {
        // Unary plus passes its operand on unchanged.
        operands_.push_back(op.node_type == kNoNode ? right : core_.Node(op.node_type, {right}));
        continue;
      }
      const AST_INDEX left = operands_.back();
      operands_.pop_back();
      operands_.push_back(core_.Node(op.node_type, {left, right}));
    }
  }

  // The finished expression of the current item, or null when it is empty.
  AST_INDEX FinishItem() {
    // The lowest strength is 0, so -1 applies all operators the frame still holds.
    Reduce(-1);
    if (core_.failed()) return ast_null_node;
    if (ItemEmpty()) return ast_null_node;
    if (operands_.size() != Top().operand_base + 1 || operators_.size() != Top().operator_base) {
      core_.Fail();
      return ast_null_node;
    }
    const AST_INDEX item = operands_.back();
    operands_.pop_back();
    return item;
  }

  void CloseFrame(AST_INDEX last, bool& want_operand) {
    // FinishItem may have failed while the argument was computed.
    if (core_.failed()) return;
    // The frame is popped before the result is pushed, so the result counts as an operand of the
    // enclosing frame.
    Frame frame = std::move(Top());
    frames_.pop_back();
    AST_INDEX result = ast_null_node;
    switch (frame.kind) {
      case FrameKind::kParen:
        result = CloseParen(frame, last);
        break;
      case FrameKind::kArgs:
        result = frame.colon ? Substring(frame, last) : Subscript(frame, last);
        break;
      case FrameKind::kSubstringOnly:
        result = frame.colon ? Substring(frame, last) : ast_null_node;
        if (!frame.colon) core_.Fail();
        break;
      case FrameKind::kTop:
        core_.Fail();
        break;
    }
    if (core_.failed()) return;
    // An array element may be followed by substring bounds.
    if (ast_get_node_type(result) == SUBSCRIPT && core_.Accept(TOK_LPAR)) {
      Open(FrameKind::kSubstringOnly, result);
      // Turns a(i)(2:3) into a SUBSTRING over the SUBSCRIPT; the operand is pushed when this
      // second frame closes.
      want_operand = true;
      return;
    }
    operands_.push_back(result);
    want_operand = false;
  }

  // One expression in parentheses keeps its node and gets the parens flag, with no node of its
  // own. Two make a complex constant, and both must be numeric constants: (1.0,-2.0) passes,
  // (x,1.0) fails.
  AST_INDEX CloseParen(Frame& frame, AST_INDEX last) {
    if (last == ast_null_node) {
      core_.Fail();
      return ast_null_node;
    }
    if (frame.items.empty()) {
      ast_put_parens(last, true);
      return last;
    }
    if (frame.items.size() != 1) {
      core_.Fail();
      return ast_null_node;
    }
    const AST_INDEX real = SignedConstant(frame.items[0]);
    const AST_INDEX imaginary = SignedConstant(last);
    if (real == ast_null_node || imaginary == ast_null_node) {
      core_.Fail();
      return ast_null_node;
    }
    return core_.Node(COMPLEX_CONSTANT, {real, imaginary});
  }

  // A numeric constant, or a negated one turned into a constant whose text
  // carries the sign; null for anything else.
  AST_INDEX SignedConstant(AST_INDEX node) {
    if (IsNumericConstant(node)) return node;
    if (ast_get_node_type(node) != UNARY_MINUS) return ast_null_node;
    const AST_INDEX inner = ast_get_son_n(node, 1);
    // A constant in parentheses, as in -(2.0), is not merged.
    if (!IsNumericConstant(inner) || ast_get_parens(inner)) return ast_null_node;
    const STR_INDEX symbol = ast_get_symbol(inner);
    const std::string text = std::string("-") + string_table_get_text(symbol);
    const AST_INDEX merged = core_.Leaf(CONSTANT, text, str_get_type(symbol));
    // Freed last, after text and class were read through its symbol. Its index stays in made_,
    // where FreeIfUnlinked tests for life first.
    tree_free(node);
    return merged;
  }

  AST_INDEX Subscript(Frame& frame, AST_INDEX last) {
    if (last == ast_null_node && !frame.items.empty()) {
      core_.Fail();
      return ast_null_node;
    }
    for (const AST_INDEX item : frame.items) {
      if (item == ast_null_node) {
        core_.Fail();
        return ast_null_node;
      }
    }
    std::vector<AST_INDEX> args = std::move(frame.items);
    // f() yields a SUBSCRIPT with an empty list, not a null one.
    if (last != ast_null_node) args.push_back(last);
    return core_.Node(SUBSCRIPT, {frame.base, core_.List(args)});
  }

  AST_INDEX Substring(Frame& frame, AST_INDEX upper) {
    // items[0] is there because StartUpperBound alone sets colon and stores the bound at once;
    // upper is null for s(2:).
    return core_.Node(SUBSTRING, {frame.base, frame.items[0], upper});
  }

  AST_INDEX FinishTop() {
    const AST_INDEX result = FinishItem();
    if (result == ast_null_node) core_.Fail();
    return core_.failed() ? ast_null_node : result;
  }

  ParserCore& core_;
  std::vector<Frame> frames_;
  std::vector<AST_INDEX> operands_;
  std::vector<PendingOperator> operators_;
};

}  // namespace

AST_INDEX ParserCore::ParseExpr() {
  // Lets callers chain several parses and test for failure once at the end.
  if (failed()) return ast_null_node;
  return ExpressionParser(*this).Parse();
}

}  // namespace korvex
