// The statement lexer: reads one statement text (a fixed-form card with its
// continuations joined by end-of-line marks), squeezes out blanks, classifies
// the statement by its keyword and hands out its tokens to the parser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "syntax/lexer_tables.h"

namespace korvex {

// States of the lexer within one statement.
enum LEXSTATES : int { NEWSTMT = 0, FIRSTTOKEN = 1, OTHERTOKEN = 2, RETEOS = 3, RETEOF = 4 };

// Text characters are 16 bits wide: the character in the low byte, display
// attributes in the high byte. This bit marks placeholder text.
inline constexpr char16_t kPlaceholderMark = 0x200;

// The lexer's messages, which become the statement's error message.
inline constexpr std::string_view kNondigitLabelMessage = "Nondigit in statement number field.";
inline constexpr std::string_view kUnbalancedQuotesMessage = "Unbalanced quotes";
inline constexpr std::string_view kHollerithTooBigMessage = "Holerith size too big.";

class StatementLexer {
 public:
  // Starts a statement. The plain form carries no placeholder marks.
  void SetScan(std::u16string_view text);
  void SetScan(std::string_view text);
  // The next token code; TOK_EOF (-1) after the end of statement.
  int NextToken();
  // Ends the statement early: the next token is the end of statement.
  void Flush();
  // The rest of the statement (squeezed, constants in quotes); the next token
  // is then the end of statement.
  std::string GetLine();
  // Records a message for the statement; only the first one is kept.
  void Error(std::string_view message);
  const std::string& ErrorMessage() const { return first_error_; }

  // Results of the last token and statement, read by the parser.
  std::string lx1_Token;   // text of the token
  int lx1_TokenLen = 0;    // its length
  int lx1_StatNumber = 0;  // statement label, 0 when none
  bool lx1_PlaceholderStatLabel = false;
  int lx1_IOKwd = IOERROR;  // KwdOpt of the last TOK_IOKWD

  // Switches set by the parser.
  bool lx1_InIOControl = false;  // inside an I/O control list
  bool lx1_NeedKwd = false;      // read the next name as a keyword (cleared once used)
  bool lx1_IntOnly = false;      // numbers are integers only

  // The lexer's state (LEXSTATES).
  int lexstate = RETEOF;

 private:
  // One cell of the squeezed statement: a character, or a whole character or
  // Hollerith constant (then `constant` indexes constants_).
  struct Cell {
    char16_t ch = 0;
    int constant = -1;
  };
  enum class IfPhase { kNone, kAwaitingCondition, kInCondition };

  int ReadCard();
  bool ReadLabelField(std::size_t& start);
  bool Crunch(std::size_t start);
  bool CrunchCharacterConstant(std::size_t& i);
  int CrunchHollerith(std::size_t& i);
  bool HollerithMayStartHere() const;
  int Classify();
  int ClassifyIf();
  int ClassifyByKeyword();
  int NextOtherToken();
  int ScanToken();
  int ScanFormatText();
  int ScanPlaceholder();
  int ScanConstant();
  int ScanPunctuation();
  int ScanSymbolicRelation();
  bool IsPartOfRelation(std::size_t i) const;
  int ScanDotOperator();
  int ScanWord();
  int ScanNumber();
  bool IntegerExpected() const;
  // The first keyword (or the keyword `only`) that the text at `at` begins with.
  const KeywordEntry* MatchKeyword(std::size_t at, std::string_view only = {}) const;
  int TakeKeyword(const KeywordEntry& entry);
  int EmitKeyword(const KeywordEntry& entry);

  char16_t At(std::size_t i) const { return i < text_.size() ? text_[i].ch : 0; }
  bool IsPlain(std::size_t i, char c) const;
  bool StartsWith(std::size_t at, std::string_view word) const;
  std::string TextOf(std::size_t from, std::size_t to) const;
  int Emit(int token, std::size_t length);

  std::u16string card_;
  std::vector<Cell> text_;
  std::vector<std::u16string> constants_;
  std::size_t pos_ = 0;
  int paren_level_ = 0;
  std::string first_error_;
  int statement_token_ = TOK_NONE;  // keyword token of the statement
  int tokens_since_keyword_ = 0;    // tokens returned since the keyword
  int last_token_ = TOK_NONE;
  IfPhase if_phase_ = IfPhase::kNone;
  bool while_follows_ = false;
};

// The lexer interface under the names the parser uses.
inline void lx1_SetScan(StatementLexer& lexer, std::string_view text) { lexer.SetScan(text); }
inline void lx1_SetScan(StatementLexer& lexer, std::u16string_view text) { lexer.SetScan(text); }
inline int lx1_NextToken(StatementLexer& lexer) { return lexer.NextToken(); }
inline void lx1_Flush(StatementLexer& lexer) { lexer.Flush(); }
inline std::string lx1_GetLine(StatementLexer& lexer) { return lexer.GetLine(); }

}  // namespace korvex
