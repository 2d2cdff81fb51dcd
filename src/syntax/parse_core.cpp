// Tokens, failure and node building of the statement parser.
#include "syntax/parse_core.h"

#include <string>

#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/parse_errors.h"

namespace korvex {

// Feeds the statement parser with tokens and builds its nodes. Peek reads from the lexer only as
// far as asked and keeps what it read in tokens_, so Take and Accept just move pos_ and Reset can
// go back. The returned reference holds until a deeper Peek makes the vector grow. A failure sets
// a flag and raises nothing, so callers carry on until they test failed(). Leaf, Node and List
// enter what they build in made_, which FreeUnlinkedExcept later walks to free what no tree took
// up.
const ParseToken& ParserCore::Peek(std::size_t ahead) {
  while (tokens_.size() <= pos_ + ahead) {
    const int code = lx1_NextToken(lexer_);
    tokens_.push_back({code, lexer_.lx1_Token, lexer_.lx1_IOKwd});
  }
  return tokens_[pos_ + ahead];
}

ParseToken ParserCore::Take() {
  ParseToken token = Peek();
  ++pos_;
  return token;
}

bool ParserCore::Accept(int code) {
  if (Peek().code != code) return false;
  ++pos_;
  return true;
}

bool ParserCore::Expect(int code) {
  if (Accept(code)) return true;
  Fail();
  return false;
}

void ParserCore::Fail(std::string_view message) {
  // A bare Fail() leaves the message empty, and a later call with text may still fill it; once
  // there is text it stays.
  if (!failed_ || (message_.empty() && !message.empty())) message_ = std::string(message);
  failed_ = true;
}

AST_INDEX ParserCore::Leaf(int node_type, std::string_view text, int string_class) {
  // gen_leaf needs a terminating NUL, which a string_view does not promise.
  const std::string copy(text);
  const AST_INDEX leaf = gen_leaf(node_type, copy.c_str(), string_class);
  made_.push_back(leaf);
  return leaf;
}

AST_INDEX ParserCore::Node(int node_type, std::initializer_list<AST_INDEX> sons) {
  const AST_INDEX node = gen_node(node_type, sons);
  made_.push_back(node);
  return node;
}

AST_INDEX ParserCore::List(const std::vector<AST_INDEX>& elements) {
  const AST_INDEX list = list_create(ast_null_node);
  made_.push_back(list);
  for (const AST_INDEX element : elements) list_insert_last(list, element);
  return list;
}

AST_INDEX ParserCore::Identifier(std::string_view name) {
  return Leaf(IDENTIFIER, name, kClassIdentifier);
}

AST_INDEX ParserCore::LabelDef(int number) {
  return Leaf(LABEL_DEF, std::to_string(number), kClassLabelDef);
}

AST_INDEX ParserCore::LabelRef(std::string_view digits) {
  // "0010" becomes "10" and "000" becomes "0", matching the text LabelDef makes from a number.
  const std::size_t first = digits.find_first_not_of('0');
  const std::string_view stripped = first == std::string_view::npos ? "0" : digits.substr(first);
  return Leaf(LABEL_REF, stripped, kClassLabelRef);
}

bool ParserCore::IsConstantToken(int code) {
  switch (code) {
    case TOK_ICON:
    case TOK_RCON:
    case TOK_DCON:
    case TOK_SCON:
    case TOK_TRUE:
    case TOK_FALSE:
      return true;
    default:
      return false;
  }
}

AST_INDEX ParserCore::Constant(const ParseToken& token) {
  switch (token.code) {
    case TOK_ICON:
      return Leaf(CONSTANT, token.text, kClassInteger);
    case TOK_RCON:
      return Leaf(CONSTANT, token.text, kClassReal);
    case TOK_DCON:
      return Leaf(CONSTANT, token.text, kClassDouble);
    case TOK_SCON:
      return Leaf(CONSTANT, token.text, kClassCharacter);
    case TOK_TRUE:
      return Leaf(CONSTANT, ".true.", kClassLogical);
    case TOK_FALSE:
      return Leaf(CONSTANT, ".false.", kClassLogical);
    default:
      Fail();
      return ast_null_node;
  }
}

AST_INDEX ParserCore::ParseLabelRef() {
  if (Peek().code != TOK_ICON) {
    Fail();
    return ast_null_node;
  }
  return LabelRef(Take().text);
}

AST_INDEX ParserCore::ParseSignedConstant() {
  bool negative = false;
  if (Peek().code == TOK_MINUS || Peek().code == TOK_PLUS) negative = Take().code == TOK_MINUS;
  const ParseToken token = Take();
  if (!IsConstantToken(token.code)) {
    Fail();
    return ast_null_node;
  }
  if (!negative) return Constant(token);
  ParseToken signed_token = token;
  // The tokens - and 5 give one constant with text "-5"; a plus is dropped.
  signed_token.text.insert(signed_token.text.begin(), '-');
  return Constant(signed_token);
}

AST_INDEX ParserCore::ParseVariable() {
  // Parses a whole expression and checks its root: a(i) passes, a+b fails. An = is no operator, so
  // the target of an assignment ends before it.
  const AST_INDEX var = ParseExpr();
  if (failed()) return ast_null_node;
  const int type = ast_get_node_type(var);
  if (type != IDENTIFIER && type != SUBSCRIPT && type != SUBSTRING) {
    Fail();
    return ast_null_node;
  }
  return var;
}

bool ParserCore::IsLive(AST_INDEX node) const { return ast_is_live(node); }

void ParserCore::FreeIfUnlinked(AST_INDEX node) {
  // Freeing a root also frees the sons listed in made_, so they must be tested for life before
  // their father is asked for.
  if (!IsLive(node)) return;
  if (ast_get_father(node) != ast_null_node) return;
  tree_free(node);
}

void ParserCore::FreeUnlinked(std::initializer_list<AST_INDEX> keep) { FreeUnlinkedExcept(keep); }

}  // namespace korvex
