// The machinery shared by the statement parser: a token buffer over the
// statement lexer (with look-ahead and rewinding), the first error of the
// statement, node constructors that remember what they built so that a failed
// statement leaves nothing behind, and the expression parser.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/ast.h"
#include "syntax/lexer.h"

namespace korvex {

struct ParseToken {
  int code = TOK_EOF;
  std::string text;
  int iokwd = IOERROR;
};

class ParserCore {
 public:
  explicit ParserCore(StatementLexer& lexer) : lexer_(lexer) {}

  // --- tokens ---
  const ParseToken& Peek(std::size_t ahead = 0);
  ParseToken Take();
  bool Accept(int code);
  // Takes a token of `code` or fails the statement.
  bool Expect(int code);
  std::size_t Mark() const { return pos_; }
  void Reset(std::size_t mark) { pos_ = mark; }
  // Lexer switches; they act on tokens not yet read from the lexer.
  void SetIOControl(bool on) { lexer_.lx1_InIOControl = on; }
  void NeedKeyword() { lexer_.lx1_NeedKwd = true; }
  void SetIntOnly(bool on) { lexer_.lx1_IntOnly = on; }
  StatementLexer& lexer() { return lexer_; }

  // --- failure ---
  // Fails the statement; the first message given is kept.
  void Fail(std::string_view message = {});
  bool failed() const { return failed_; }
  const std::string& message() const { return message_; }

  // --- nodes ---
  AST_INDEX Leaf(int node_type, std::string_view text, int string_class);
  AST_INDEX Node(int node_type, std::initializer_list<AST_INDEX> sons);
  AST_INDEX List(const std::vector<AST_INDEX>& elements);
  AST_INDEX Identifier(std::string_view name);
  AST_INDEX LabelDef(int number);
  // A label reference from the text of an integer constant.
  AST_INDEX LabelRef(std::string_view digits);
  AST_INDEX Constant(const ParseToken& token);
  // Frees every subtree built for this statement that is not linked into
  // another node, except the roots in `keep`.
  void FreeUnlinked(std::initializer_list<AST_INDEX> keep);
  template <class Container>
  void FreeUnlinkedExcept(const Container& keep);

  // --- expressions ---
  // An expression; null after failing the statement. Deep nesting is handled
  // with explicit stacks, not recursion.
  AST_INDEX ParseExpr();
  // A variable: name, array element or substring.
  AST_INDEX ParseVariable();
  // An integer constant where a label belongs, as a LABEL_REF.
  AST_INDEX ParseLabelRef();
  // A constant, optionally signed (the sign joins the constant's text).
  AST_INDEX ParseSignedConstant();

  static bool IsConstantToken(int code);

 private:
  bool IsLive(AST_INDEX node) const;
  void FreeIfUnlinked(AST_INDEX node);

  StatementLexer& lexer_;
  std::vector<ParseToken> tokens_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  std::string message_;
  std::vector<AST_INDEX> made_;
};

template <class Container>
void ParserCore::FreeUnlinkedExcept(const Container& keep) {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    bool kept = false;
    for (const AST_INDEX k : keep) kept = kept || k == *it;
    if (!kept) FreeIfUnlinked(*it);
  }
  made_.clear();
}

// String classes of leaves.
inline constexpr int kClassText = 2;
inline constexpr int kClassCommonName = 3;
inline constexpr int kClassInteger = 4;
inline constexpr int kClassReal = 5;
inline constexpr int kClassDouble = 6;
inline constexpr int kClassLogical = 8;
inline constexpr int kClassCharacter = 10;
inline constexpr int kClassFormat = 12;
inline constexpr int kClassIdentifier = 13;
inline constexpr int kClassLabelDef = 14;
inline constexpr int kClassLabelRef = 15;
inline constexpr int kClassExact = 19;
inline constexpr int kClassInteger2 = 20;
inline constexpr int kClassLetter = 21;
inline constexpr int kClassNamelistName = 22;

}  // namespace korvex
