// The statement lexer.
#include "syntax/lexer.h"

#include <algorithm>

#include "syntax/source_lines.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {

namespace {

// Turns one statement, given as a card of 16-bit characters, into the token stream the statement
// parser reads. SetScan stores the card and must come first; the first NextToken call then reads
// the label field, crunches the rest into cells without blanks, and classifies the statement from
// its whole text, since Fortran keywords are not reserved. Later calls cut tokens off the cells at
// pos_, steered by lexstate, by the parenthesis level and by the lx1_ switches. Every token scan
// ends in a code returned to the caller, with its spelling left in lx1_Token.
constexpr std::size_t kLabelColumns = 5;

bool IsMarked(char16_t c) { return (c & kPlaceholderMark) != 0; }
char Low(char16_t c) { return static_cast<char>(c & 0xff); }
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool IsLower(char16_t c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char16_t c) { return c >= 'A' && c <= 'Z'; }
bool IsNameStart(char16_t c) { return IsLower(c) || c == '$' || c == '_'; }
bool IsNameChar(char16_t c) { return IsNameStart(c) || IsDigit(c); }
char16_t ToLower(char16_t c) { return IsUpper(c) ? static_cast<char16_t>(c - 'A' + 'a') : c; }

// Blanks, tabs and line ends vanish from a statement outside constants.
bool IsBlankLike(char16_t c) {
  return c == ' ' || c == '\t' || c == kEndOfLineMark || c == '\n' || c == '\r';
}

bool IsCommentMark(char16_t c) { return c == '!' || c == '*' || c == 'C' || c == 'c'; }

char16_t Escaped(char16_t c) {
  switch (c) {
    case '0':
      return 0;
    case 'b':
      return 8;
    case 'f':
      return 12;
    case 'n':
      return 10;
    case 't':
      return 9;
    case 'v':
      return 11;
    default:
      return c;
  }
}

bool IsControl(char16_t c) { return (c & 0xff) < 0x20 || (c & 0xff) == 0x7f; }

// A constant in single quotes with a newline as \n and other control
// characters as blanks; an inner quote as \' for the parser, doubled in format
// text.
std::string QuotedConstant(const std::u16string& value, std::string_view inner_quote = "\\'") {
  std::string out = "'";
  for (const char16_t c : value) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\'') {
      // The value it's comes out as 'it\'s' with the default argument and as 'it''s' when the
      // caller passes two quotes.
      out += inner_quote;
    } else if (IsControl(c)) {
      out += ' ';
    } else {
      out += Low(c);
    }
  }
  return out + "'";
}

bool IsTypeKeyword(int token) {
  switch (token) {
    case TOK_INTEGER:
    case TOK_REAL:
    case TOK_LOGICAL:
    case TOK_COMPLEX:
    case TOK_CHARACTER:
    case TOK_DOUBLEPRECISION:
    case TOK_DOUBLECOMPLEX:
      return true;
    default:
      return false;
  }
}

bool TakesLabelFirst(int token) {
  switch (token) {
    case TOK_DO:
    case TOK_FORALL:
    case TOK_PARALLELLOOP:
    case TOK_ASSIGN:
    case TOK_GOTO:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Resets all state carried from token to token, including the switches lx1_InIOControl,
// lx1_NeedKwd and lx1_IntOnly, so a setting made for one statement cannot leak into the next. The
// card is only stored here; cells and constants stay empty until NextToken runs in state NEWSTMT.
void StatementLexer::SetScan(std::u16string_view text) {
  card_.assign(text);
  text_.clear();
  constants_.clear();
  pos_ = 0;
  paren_level_ = 0;
  first_error_.clear();
  statement_token_ = TOK_NONE;
  tokens_since_keyword_ = 0;
  last_token_ = TOK_NONE;
  if_phase_ = IfPhase::kNone;
  while_follows_ = false;
  lx1_Token.clear();
  lx1_TokenLen = 0;
  lx1_StatNumber = 0;
  lx1_PlaceholderStatLabel = false;
  lx1_IOKwd = IOERROR;
  lx1_InIOControl = false;
  lx1_NeedKwd = false;
  lx1_IntOnly = false;
  lexstate = NEWSTMT;
}

void StatementLexer::SetScan(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  // The cast keeps the high byte zero. A negative char would otherwise widen with all its high
  // bits set and could pass for a marked placeholder character.
  for (const char c : text) wide.push_back(static_cast<unsigned char>(c));
  SetScan(std::u16string_view(wide));
}

void StatementLexer::Error(std::string_view message) {
  // Only the first message since SetScan is kept, so a follow-up error cannot hide the cause.
  if (first_error_.empty()) first_error_ = std::string(message);
}

void StatementLexer::Flush() {
  // Drops the rest of the statement: the next token is TOK_EOS, then TOK_EOF. In state RETEOF the
  // end was already delivered, and leaving the state alone avoids a second TOK_EOS.
  if (lexstate != RETEOF) lexstate = RETEOS;
}

std::string StatementLexer::GetLine() {
  // Before the first token nothing has been crunched, so the raw card is returned with its blanks
  // and letter case. Afterwards only cells are left, and the rest comes back lower-cased, without
  // blanks and with its constants quoted again.
  if (lexstate == NEWSTMT) {
    std::string rest;
    for (const char16_t c : card_) rest += Low(c);
    lexstate = RETEOS;
    return rest;
  }
  std::string rest = TextOf(pos_, text_.size());
  pos_ = text_.size();
  return rest;
}

int StatementLexer::NextToken() {
  // The usual path is NEWSTMT, OTHERTOKEN, RETEOF. FIRSTTOKEN occurs after the closed condition of
  // an IF, where the rest is classified as a statement of its own. TOK_EOS is delivered once, and
  // each later call gives TOK_EOF until SetScan.
  switch (lexstate) {
    case NEWSTMT:
      return ReadCard();
    case FIRSTTOKEN:
      if (pos_ >= text_.size()) {
        lexstate = RETEOF;
        return Emit(TOK_EOS, 0);
      }
      return Classify();
    case OTHERTOKEN:
      return NextOtherToken();
    case RETEOS:
      lexstate = RETEOF;
      return Emit(TOK_EOS, 0);
    case RETEOF:
      lx1_Token.clear();
      lx1_TokenLen = 0;
      return TOK_EOF;
    default:
      KORVEX_FAILED_ASSERTION(Format("impossible lexstate %d\n", lexstate));
  }
}

// ---- the card: comment, empty statement, label field ----

int StatementLexer::ReadCard() {
  // Set ahead of the early returns, so that a comment, an empty card or an error is followed by
  // TOK_EOS. Classify replaces it with OTHERTOKEN when there is a statement to scan.
  lexstate = RETEOS;
  // The first column alone decides: CALL X written from column 1 is a comment. This test has to
  // precede the label field, where the letter would be rejected as a nondigit.
  if (!card_.empty() && IsCommentMark(card_.front())) {
    std::string text;
    for (const char16_t c : card_) {
      if (c != '\n' && c != kEndOfLineMark) text += Low(c);
    }
    lx1_Token = text;
    lx1_TokenLen = static_cast<int>(text.size());
    return TOK_COMMENT;
  }
  bool blank = true;
  for (const char16_t c : card_) blank = blank && IsBlankLike(c);
  if (blank) return Emit(TOK_EMPTY, 0);
  std::size_t start = 0;
  if (!ReadLabelField(start)) {
    Error(kNondigitLabelMessage);
    return Emit(TOK_ERROR, 0);
  }
  if (!Crunch(start)) return Emit(TOK_ERROR, 0);
  return Classify();
}

// Columns 1-5 hold the label, column 6 the continuation mark; a tab ends the
// field early. Returns false on a character that is no digit.
bool StatementLexer::ReadLabelField(std::size_t& start) {
  std::size_t i = 0;
  for (std::size_t column = 0; column < kLabelFieldColumns && i < card_.size(); ++column, ++i) {
    const char16_t c = card_[i];
    if (c == '\t') {
      ++i;
      break;
    }
    // The line end is not consumed; Crunch starts on it and drops it as a blank.
    if (c == kEndOfLineMark || c == '\n') break;
    // The continuation column is passed over whatever it holds. With at most five digits the label
    // cannot exceed 99999, and blanks between digits do not count, so "1 0" reads as 10.
    if (column >= kLabelColumns) continue;
    if (IsMarked(c)) {
      lx1_PlaceholderStatLabel = true;
    } else if (IsDigit(c)) {
      lx1_StatNumber = lx1_StatNumber * 10 + (c - '0');
    } else if (c != ' ') {
      return false;
    }
  }
  start = i;
  return true;
}

// ---- crunching ----

bool StatementLexer::Crunch(std::size_t i) {
  // Each cell holds either one character or, through its index, a whole entry of constants_: X =
  // 'A b' becomes the cells x, = and one constant cell whose value keeps its blank and case. A
  // comment after ! is skipped up to the line-end mark, not past the card, so continuation lines
  // behind it are still read.
  text_.clear();
  constants_.clear();
  while (i < card_.size()) {
    const char16_t c = card_[i];
    if (IsMarked(c)) {
      text_.push_back({c});
      ++i;
    } else if (IsBlankLike(c)) {
      ++i;
    } else if (c == '!') {
      while (i < card_.size() && card_[i] != kEndOfLineMark) ++i;
    } else if (c == '\'' || c == '"') {
      if (!CrunchCharacterConstant(i)) return false;
    } else {
      if (IsDigit(c) && HollerithMayStartHere()) {
        const int hollerith = CrunchHollerith(i);
        if (hollerith < 0) return false;
        // CrunchHollerith has already moved i behind the constant; falling through would store a
        // character that follows it as an unchecked cell.
        if (hollerith > 0) continue;
      }
      text_.push_back({ToLower(c)});
      ++i;
    }
  }
  return true;
}

// Moves i only on success, to just behind the closing quote. Line-end marks are left out, so a
// constant may run over continuation lines, and a doubled quote of the opening kind gives one:
// 'it''s' is stored as it's. Reaching the end of the card without a closing quote is an error.
bool StatementLexer::CrunchCharacterConstant(std::size_t& i) {
  const char16_t quote = card_[i];
  std::u16string value;
  for (std::size_t j = i + 1; j < card_.size(); ++j) {
    const char16_t c = card_[j];
    if (c == kEndOfLineMark) continue;
    if (c == quote) {
      if (j + 1 < card_.size() && card_[j + 1] == quote) {
        value += quote;
        ++j;
        continue;
      }
      text_.push_back({'\'', static_cast<int>(constants_.size())});
      constants_.push_back(std::move(value));
      i = j + 1;
      return true;
    }
    if (c == '\\') {
      while (j + 1 < card_.size() && card_[j + 1] == kEndOfLineMark) ++j;
      if (j + 1 >= card_.size()) break;
      value += Escaped(card_[++j]);
      continue;
    }
    value += c;
  }
  Error(kUnbalancedQuotesMessage);
  return false;
}

// A Hollerith count may follow a slash, an opening parenthesis, a comma, an
// equals sign or a period, and in a DATA-like statement an asterisk.
bool StatementLexer::HollerithMayStartHere() const {
  if (text_.empty() || text_.back().constant >= 0) return false;
  const char16_t previous = text_.back().ch;
  switch (previous) {
    case '/':
    case '(':
    case ',':
    case '=':
    case '.':
      return true;
    case '*':
      // After an asterisk the digits normally are a factor. In a statement beginning with d they
      // may follow a repeat count, as in DATA A/2*3HABC/. Only the first letter is tested.
      return text_.front().constant < 0 && text_.front().ch == 'd';
    default:
      return false;
  }
}

// Returns 1 after taking a Hollerith constant, 0 when the digits at `i` do not
// start one, -1 when it is longer than the statement.
int StatementLexer::CrunchHollerith(std::size_t& i) {
  std::size_t j = i;
  int count = 0;
  int digits = 0;
  for (; j < card_.size() && (IsDigit(card_[j]) || IsBlankLike(card_[j])); ++j) {
    if (!IsDigit(card_[j])) continue;
    // Counts have at most three digits, so 999 is the largest; a longer run of digits is an
    // ordinary number.
    if (++digits > 3) return 0;
    count = count * 10 + (card_[j] - '0');
  }
  if (count == 0 || j >= card_.size() || (card_[j] != 'h' && card_[j] != 'H')) {
    return 0;
  }
  std::u16string value;
  // The count measures stored characters, not card positions: blanks count, an escape such as \n
  // counts as one, and line-end marks count as none. 5HA B C therefore takes "A B C".
  for (++j; static_cast<int>(value.size()) < count; ++j) {
    while (j < card_.size() && card_[j] == kEndOfLineMark) ++j;
    if (j >= card_.size()) {
      Error(kHollerithTooBigMessage);
      return -1;
    }
    if (card_[j] == '\\') {
      while (j + 1 < card_.size() && card_[j + 1] == kEndOfLineMark) ++j;
      if (j + 1 < card_.size()) ++j;
      value += Escaped(card_[j]);
    } else {
      value += card_[j];
    }
  }
  // The cell has the same form as that of a quoted constant, so later steps no longer tell the two
  // spellings apart.
  text_.push_back({'\'', static_cast<int>(constants_.size())});
  constants_.push_back(std::move(value));
  i = j;
  return 1;
}

// ---- classification ----

int StatementLexer::Classify() {
  lexstate = OTHERTOKEN;
  paren_level_ = 0;
  tokens_since_keyword_ = 0;
  if_phase_ = IfPhase::kNone;
  while_follows_ = false;
  if (StartsWith(pos_, "if(")) return ClassifyIf();
  // An equals sign outside parentheses means an assignment, unless a comma outside parentheses and
  // a loop keyword at the start say otherwise. DO 10 I = 1,5 has both and is a DO statement; DO 10
  // I = 1.5 has no comma and assigns to the variable do10i.
  bool equals = false;
  bool comma = false;
  int level = 0;
  for (std::size_t i = pos_; i < text_.size(); ++i) {
    if (IsPlain(i, '(')) ++level;
    if (IsPlain(i, ')')) --level;
    if (level == 0 && IsPlain(i, '=') && !IsPartOfRelation(i)) equals = true;
    if (level == 0 && IsPlain(i, ',')) comma = true;
  }
  if (equals) {
    if (comma) {
      for (const std::string_view word : {"forall", "parallelloop", "do"}) {
        // The match is dereferenced unchecked, so KeywordTable must contain each of these three
        // words in exactly this spelling.
        if (StartsWith(pos_, word)) return TakeKeyword(*MatchKeyword(pos_, word));
      }
    }
    statement_token_ = TOK_ASSIGNMENT;
    return Emit(TOK_ASSIGNMENT, 0);
  }
  return ClassifyByKeyword();
}

// Tells the statements starting with if( apart by what follows the matching parenthesis: IF(I) = 3
// assigns to an array element, IF(X) 10,20,30 is an arithmetic IF, and anything else is TOK_IF. If
// the parenthesis is never closed, close stays at the end of the text and the result is TOK_IF.
int StatementLexer::ClassifyIf() {
  std::size_t close = text_.size();
  int level = 0;
  for (std::size_t i = pos_ + 2; i < text_.size(); ++i) {
    if (IsPlain(i, '(')) ++level;
    if (IsPlain(i, ')') && --level == 0) {
      close = i;
      break;
    }
  }
  const std::size_t after = close + 1;
  int kind = TOK_IF;
  if (after < text_.size()) {
    if (IsPlain(after, '=') && !IsPartOfRelation(after)) {
      statement_token_ = TOK_ASSIGNMENT;
      return Emit(TOK_ASSIGNMENT, 0);
    }
    if (text_[after].constant < 0 && IsDigit(text_[after].ch)) kind = TOK_ARITHIF;
    // A placeholder here may stand for a label or for a statement; a comma anywhere after it
    // settles for the arithmetic form.
    if (IsMarked(At(after))) {
      for (std::size_t i = after; i < text_.size(); ++i) {
        if (IsPlain(i, ',')) kind = TOK_ARITHIF;
      }
    }
  }
  statement_token_ = kind;
  // The phase is set for TOK_IF only, because the labels of an arithmetic IF must not be
  // classified as a new statement.
  if (kind == TOK_IF) if_phase_ = IfPhase::kAwaitingCondition;
  return Emit(kind, 2);
}

int StatementLexer::ClassifyByKeyword() {
  if (const KeywordEntry* entry = MatchKeyword(pos_)) {
    if (entry->token != TOK_GOTO) return TakeKeyword(*entry);
    const std::size_t after = pos_ + entry->text.size();
    int kind = TOK_GOTO;
    if (IsPlain(after, '(')) {
      kind = TOK_COMPUTEDGOTO;
    } else {
      // A comma marks the form with a label list, as in GOTO K,(10,20). Without one the kind stays
      // TOK_GOTO, whether a label or a variable follows.
      for (std::size_t i = after; i < text_.size(); ++i) {
        if (IsPlain(i, ',')) kind = TOK_ASSIGNEDGOTO;
      }
    }
    statement_token_ = kind;
    return Emit(kind, entry->text.size());
  }
  if (IsMarked(At(pos_))) {
    statement_token_ = ScanPlaceholder();
    return statement_token_;
  }
  lexstate = RETEOS;
  return Emit(TOK_ERROR, 0);
}

// The first table entry that is a prefix of the text wins, so a longer keyword must stand before
// any shorter one it begins with; do placed ahead of dowhile would hide the latter. A nonempty
// `only` limits the search to that entry.
const KeywordEntry* StatementLexer::MatchKeyword(std::size_t at, std::string_view only) const {
  for (const KeywordEntry& entry : KeywordTable()) {
    if (!only.empty() && entry.text != only) continue;
    if (StartsWith(at, entry.text)) return &entry;
  }
  return nullptr;
}

int StatementLexer::TakeKeyword(const KeywordEntry& entry) {
  statement_token_ = entry.token;
  if (entry.token == TOK_ELSEIF) if_phase_ = IfPhase::kAwaitingCondition;
  return EmitKeyword(entry);
}

// dowhile and its kin give their first part now and while next.
int StatementLexer::EmitKeyword(const KeywordEntry& entry) {
  constexpr std::string_view kWhile = "while";
  if (!entry.while_follows) return Emit(entry.token, entry.text.size());
  while_follows_ = true;
  // For dowhile the length is 7 - 5 = 2, so "do" is taken now and "while" stays in the text for
  // NextOtherToken.
  return Emit(entry.token, entry.text.size() - kWhile.size());
}

// ---- tokens after the keyword ----

int StatementLexer::NextOtherToken() {
  if (pos_ >= text_.size()) {
    lexstate = RETEOF;
    return Emit(TOK_EOS, 0);
  }
  int token = TOK_NONE;
  if (while_follows_ && StartsWith(pos_, "while")) {
    token = Emit(TOK_WHILE, 5);
  } else if (statement_token_ == TOK_ASSIGN && tokens_since_keyword_ == 1 &&
             StartsWith(pos_, "to")) {
    token = Emit(TOK_TO, 2);
  } else if (statement_token_ == TOK_FORMAT && tokens_since_keyword_ == 0) {
    token = ScanFormatText();
  } else {
    token = ScanToken();
  }
  // These are updated after the scan because IntegerExpected needs the count and the last token as
  // they were before the current one.
  while_follows_ = false;
  ++tokens_since_keyword_;
  last_token_ = token;
  // The opening parenthesis has already raised paren_level_ to 1, so the test below does not fire
  // on it. For IF(A(1)) X=2 the level runs 1, 2, 1, 0, and the condition ends at the last
  // parenthesis.
  if (if_phase_ == IfPhase::kAwaitingCondition && token == TOK_LPAR) {
    if_phase_ = IfPhase::kInCondition;
  }
  if (if_phase_ == IfPhase::kInCondition && paren_level_ == 0) {
    // The condition is closed: what follows is a statement of its own.
    if_phase_ = IfPhase::kNone;
    lexstate = FIRSTTOKEN;
  }
  return token;
}

int StatementLexer::ScanToken() {
  const Cell& cell = text_[pos_];
  if (IsMarked(cell.ch)) return ScanPlaceholder();
  if (cell.constant >= 0) return ScanConstant();
  const char16_t c = cell.ch;
  // The order of these tests matters. A period before a digit starts a number such as .5, any
  // other an operator such as .eq.; symbolic relations come before punctuation so that /= is not
  // cut into a slash and an equals sign.
  if (c == '.' && !IsDigit(At(pos_ + 1))) return ScanDotOperator();
  if (IsNameStart(c)) return ScanWord();
  if (IsDigit(c) || c == '.') return ScanNumber();
  if (const int token = ScanSymbolicRelation(); token != TOK_NONE) return token;
  if (const int token = ScanPunctuation(); token != TOK_NONE) return token;
  return Emit(TOK_ERROR, 1);
}

int StatementLexer::ScanPlaceholder() {
  // The whole run of marked characters is looked up as one name, so two placeholders need an
  // unmarked character between them to be told apart.
  std::size_t end = pos_;
  while (end < text_.size() && IsMarked(text_[end].ch)) ++end;
  const std::string name = TextOf(pos_, end);
  for (const TextTokenEntry& entry : PlaceholderTable()) {
    if (entry.text == name) return Emit(TOK_PLACEHOLDER + entry.token, end - pos_);
  }
  return Emit(TOK_ERROR, end - pos_);
}

int StatementLexer::ScanConstant() { return Emit(TOK_SCON, 1); }

// Hands over the rest of the statement as a single token, since edit descriptors do not follow the
// token rules. Hollerith constants come out quoted: FORMAT(3HABC,I5) gives ('ABC',i5).
int StatementLexer::ScanFormatText() {
  std::string format;
  for (std::size_t i = pos_; i < text_.size(); ++i) {
    const Cell& cell = text_[i];
    format += cell.constant >= 0 ? QuotedConstant(constants_[cell.constant], "''")
                                 : std::string(1, Low(cell.ch));
  }
  pos_ = text_.size();
  lx1_Token = std::move(format);
  lx1_TokenLen = static_cast<int>(lx1_Token.size());
  return TOK_FORMAT_TEXT;
}

int StatementLexer::ScanPunctuation() {
  for (const TextTokenEntry& entry : PunctuationTable()) {
    // The first matching entry wins, so a longer symbol must precede its own prefixes in the
    // table. The level kept here is what NextOtherToken uses to find the end of an IF condition.
    if (!StartsWith(pos_, entry.text)) continue;
    if (entry.token == TOK_LPAR) ++paren_level_;
    if (entry.token == TOK_RPAR) --paren_level_;
    return Emit(entry.token, entry.text.size());
  }
  return TOK_NONE;
}

// "/=" cannot be a slash that closes a DATA, COMMON or SAVE list followed
// by an equals sign: no Fortran 77 statement has that, and neither "<" nor
// ">" has any other use outside a character constant.
int StatementLexer::ScanSymbolicRelation() {
  for (const TextTokenEntry& entry : SymbolicRelationTable()) {
    if (StartsWith(pos_, entry.text)) return Emit(entry.token, entry.text.size());
  }
  return TOK_NONE;
}

// Whether the equals sign at i belongs to ==, /=, <= or >=, and so does not
// make the statement an assignment.
bool StatementLexer::IsPartOfRelation(std::size_t i) const {
  if (IsPlain(i + 1, '=')) return true;
  if (i == 0) return false;
  return IsPlain(i - 1, '=') || IsPlain(i - 1, '/') || IsPlain(i - 1, '<') || IsPlain(i - 1, '>');
}

int StatementLexer::ScanDotOperator() {
  for (const TextTokenEntry& entry : DotOperatorTable()) {
    if (StartsWith(pos_, entry.text)) return Emit(entry.token, entry.text.size());
  }
  return Emit(TOK_ERROR, 1);
}

int StatementLexer::ScanWord() {
  if (lx1_NeedKwd) {
    // The request holds for one word only and is cleared even if no keyword matches; the word is
    // then read as a name.
    lx1_NeedKwd = false;
    if (const KeywordEntry* entry = MatchKeyword(pos_)) return EmitKeyword(*entry);
  }
  std::size_t end = pos_;
  while (end < text_.size() && text_[end].constant < 0 && IsNameChar(text_[end].ch)) ++end;
  const std::string name = TextOf(pos_, end);
  if (lx1_InIOControl && IsPlain(end, '=')) {
    const int kwd = kwd_name(name);
    if (kwd < IOERROR) {
      lx1_IOKwd = kwd;
      return Emit(TOK_IOKWD, end - pos_);
    }
  }
  constexpr std::string_view kFunction = "function";
  // REAL FUNCTION F(X) leaves functionf(x) after the type. The word is split when a letter follows
  // "function" and a parenthesis follows the word, and the next call delivers f as the name.
  if (name.size() > kFunction.size() && name.starts_with(kFunction) &&
      IsLower(static_cast<unsigned char>(name[kFunction.size()])) && IsPlain(end, '(')) {
    return Emit(TOK_FUNCTION, kFunction.size());
  }
  return Emit(TOK_NAME, end - pos_);
}

// Labels after DO, ASSIGN and GOTO and the length after a type keyword's "*"
// are integers even when letters follow (DO 10 D1 = ..., REAL*8 D1).
bool StatementLexer::IntegerExpected() const {
  if (lx1_IntOnly) return true;
  if (tokens_since_keyword_ == 0) return TakesLabelFirst(statement_token_);
  return tokens_since_keyword_ == 1 && last_token_ == TOK_STAR && IsTypeKeyword(statement_token_);
}

int StatementLexer::ScanNumber() {
  auto is_digit_at = [this](std::size_t i) {
    return i < text_.size() && text_[i].constant < 0 && IsDigit(text_[i].ch);
  };
  auto is_letter_at = [this](std::size_t i) {
    return i < text_.size() && text_[i].constant < 0 && IsLower(text_[i].ch);
  };
  std::size_t end = pos_;
  while (end < text_.size() && is_digit_at(end)) ++end;
  bool real = false;
  // A period followed by two letters belongs to an operator, so 1.EQ.2 gives the integer 1 first.
  // In 1.E5 only one letter follows, and the period is part of the number.
  if (IsPlain(end, '.') && !(is_letter_at(end + 1) && is_letter_at(end + 2))) {
    real = true;
    ++end;
    while (end < text_.size() && is_digit_at(end)) ++end;
  }
  int token = real ? TOK_RCON : TOK_ICON;
  if (!IntegerExpected() && (IsPlain(end, 'e') || IsPlain(end, 'd'))) {
    std::size_t exponent = end + 1;
    if (IsPlain(exponent, '+') || IsPlain(exponent, '-')) ++exponent;
    // The exponent is taken only if a digit follows the letter and optional sign; otherwise end
    // stays in front of the letter, which starts the next token.
    if (exponent < text_.size() && is_digit_at(exponent)) {
      token = IsPlain(end, 'd') ? TOK_DCON : TOK_RCON;
      end = exponent;
      while (end < text_.size() && is_digit_at(end)) ++end;
    }
  }
  return Emit(token, end - pos_);
}

// ---- helpers ----

bool StatementLexer::IsPlain(std::size_t i, char c) const {
  // The constant check is needed because a constant's cell carries a quote as its character. An
  // index past the end yields false, which lets callers look ahead without a bounds check.
  return i < text_.size() && text_[i].constant < 0 && text_[i].ch == static_cast<unsigned char>(c);
}

bool StatementLexer::StartsWith(std::size_t at, std::string_view word) const {
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (!IsPlain(at + k, word[k])) return false;
  }
  return true;
}

std::string StatementLexer::TextOf(std::size_t from, std::size_t to) const {
  std::string out;
  for (std::size_t i = from; i < to && i < text_.size(); ++i) {
    const Cell& cell = text_[i];
    out += cell.constant >= 0 ? QuotedConstant(constants_[cell.constant])
                              : std::string(1, Low(cell.ch));
  }
  return out;
}

int StatementLexer::Emit(int token, std::size_t length) {
  // Length counts cells, while lx1_TokenLen counts characters of the spelling: the constant 'abc'
  // is one cell but five characters. A length of 0 leaves pos_ in place, so TOK_ASSIGNMENT
  // announces the statement without consuming its left side.
  lx1_Token = TextOf(pos_, pos_ + length);
  lx1_TokenLen = static_cast<int>(lx1_Token.size());
  pos_ = std::min(pos_ + length, text_.size());
  return token;
}

}  // namespace korvex
