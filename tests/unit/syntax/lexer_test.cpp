// The statement lexer: golden token streams, the lexer's messages and the
// parser's switches.
#include <gtest/gtest.h>

#include <string>

#include "syntax/lexer.h"
#include "syntax/source_lines.h"
#include "syntax/statement_reader.h"

namespace korvex {
namespace {

// A string rather than a char, so that it can be appended to literals and to the result of Card.
// Every card of a statement ends in this mark, so a test makes a continuation by adding more text
// and another kEol after a Card.
const std::string kEol(1, kEndOfLineMark);

// A statement text as the reader delivers it: label field, text, end mark.
std::string Card(const std::string& text, const std::string& label = "") {
  // The resize pads a short label with blanks, or cuts a long one, so the statement text starts in
  // the same column whatever the label is.
  std::string card = label;
  card.resize(kLabelFieldColumns, ' ');
  return card + text + kEol;
}

// Tells which tokens are printed with their text. For the others the token name says everything,
// as with do or the comma.
bool HasText(int token) {
  switch (token) {
    case TOK_NAME:
    case TOK_ICON:
    case TOK_RCON:
    case TOK_DCON:
    case TOK_SCON:
    case TOK_FORMAT_TEXT:
    case TOK_IOKWD:
    case TOK_COMMENT:
    case TOK_ERROR:
      return true;
    default:
      return false;
  }
}

// The text comes from the lexer's current state and not from the token number, so this has to run
// before the next token is fetched. A token with an empty text still gets its parentheses, as in
// ERROR().
std::string Describe(int token, const StatementLexer& lexer) {
  std::string out(lx1_TokenName(token));
  if (HasText(token)) out += "(" + lexer.lx1_Token + ")";
  return out;
}

// Lexes a whole statement; `after_first` runs after the first token so a test
// can set the parser's switches.
template <typename Text>
std::string Lex(StatementLexer& lexer, const Text& text,
                const std::function<void(StatementLexer&)>& after_first = {}) {
  lx1_SetScan(lexer, text);
  std::string out;
  // The bound stops a lexer that never reports TOK_EOF. The result then ends in " ...", which
  // matches no expected stream, so the test fails instead of hanging.
  for (int n = 0; n < 200; ++n) {
    const int token = lx1_NextToken(lexer);
    if (token == TOK_EOF) return out;
    if (!out.empty()) out += ' ';
    out += Describe(token, lexer);
    // The hook runs once, after the first token has been described, so a switch it sets takes
    // effect from the second token on.
    if (n == 0 && after_first) after_first(lexer);
  }
  return out + " ...";
}

// Uses a new lexer for each call, so no label, message or switch carries over from one statement
// to the next.
std::string Lex(const std::string& text) {
  StatementLexer lexer;
  return Lex(lexer, text);
}

struct LexCase {
  std::string text;
  std::string tokens;
};

// Blanks do not separate words here, so the lexer must look ahead to choose a statement kind. In
// DO 10 I = 1, 10 the comma makes a loop; DO 10 I = 1.10 has none and assigns 1.10 to do10i.
// Likewise IF (X) = 1 assigns to an element of if. In 1.EQ.2 the dot belongs to the operator, so 1
// stays an integer. String and Hollerith constants both become SCON, with an inner apostrophe
// written as \', while format text keeps its doubled quotes.
TEST(LexerTest, GoldenTokenStreams) {
  const LexCase cases[] = {
      // DO statement versus assignment
      {Card("DO 10 I = 1, 10"), "do ICON(10) NAME(i) = ICON(1) , ICON(10) EOS"},
      {Card("DO 10 I = 1.10"), "ASSIGNMENT NAME(do10i) = RCON(1.10) EOS"},
      {Card("DO 10, I = 1, N"), "do ICON(10) , NAME(i) = ICON(1) , NAME(n) EOS"},
      {Card("DO 10 D1 = 1, N"), "do ICON(10) NAME(d1) = ICON(1) , NAME(n) EOS"},
      {Card("DO WHILE (X .LT. 1)"), "do while ( NAME(x) .lt. ICON(1) ) EOS"},
      {Card("DOALL WHILE (X)"), "forall while ( NAME(x) ) EOS"},
      {Card("PARALLEL LOOP WHILE (X)"), "parallelloop while ( NAME(x) ) EOS"},
      {Card("FORALL I = 1, N"), "forall NAME(i) = ICON(1) , NAME(n) EOS"},
      {Card("END DO"), "enddo EOS"},
      // IF forms
      {Card("IF (X) 10, 20, 30"), "ARITHIF ( NAME(x) ) ICON(10) , ICON(20) , ICON(30) EOS"},
      {Card("IF (X) = 1"), "ASSIGNMENT NAME(if) ( NAME(x) ) = ICON(1) EOS"},
      {Card("IF (L) X = 1"), "IF ( NAME(l) ) ASSIGNMENT NAME(x) = ICON(1) EOS"},
      {Card("IF (C) GOTO 10"), "IF ( NAME(c) ) goto ICON(10) EOS"},
      {Card("IF (A(I) .GT. 0) THEN"), "IF ( NAME(a) ( NAME(i) ) .gt. ICON(0) ) then EOS"},
      {Card("ELSE IF (C) THEN"), "elseif ( NAME(c) ) then EOS"},
      {Card("IF (C) CALL F(A(1), 2)"),
       "IF ( NAME(c) ) call NAME(f) ( NAME(a) ( ICON(1) ) , ICON(2) ) EOS"},
      // GOTO forms, ASSIGN
      {Card("GO TO 10"), "goto ICON(10) EOS"},
      {Card("GOTO (10, 20), I"), "COMPUTEDGOTO ( ICON(10) , ICON(20) ) , NAME(i) EOS"},
      {Card("GO TO K, (10, 20)"), "ASSIGNEDGOTO NAME(k) , ( ICON(10) , ICON(20) ) EOS"},
      {Card("ASSIGN 10 TO K"), "assign ICON(10) to NAME(k) EOS"},
      // declarations and FUNCTION
      {Card("REAL FUNCTION F(X)"), "real function NAME(f) ( NAME(x) ) EOS"},
      {Card("REAL FUNCTIONF(X)"), "real function NAME(f) ( NAME(x) ) EOS"},
      {Card("REAL*8 D1, E2"), "real * ICON(8) NAME(d1) , NAME(e2) EOS"},
      {Card("DOUBLE PRECISION FUNCTION DNRM2(N)"),
       "doubleprecision function NAME(dnrm2) ( NAME(n) ) EOS"},
      {Card("Character*(*) Name"), "character * ( * ) NAME(name) EOS"},
      {Card("SUBROUTINE S(A, *)"), "subroutine NAME(s) ( NAME(a) , * ) EOS"},
      {Card("END"), "end EOS"},
      // constants
      {Card("X = 3HABC"), "ASSIGNMENT NAME(x) = SCON('ABC') EOS"},
      {Card("X = 1.E2 + 1D0 - 2.5e-3"),
       "ASSIGNMENT NAME(x) = RCON(1.e2) + DCON(1d0) - RCON(2.5e-3) EOS"},
      {Card("L = 1.EQ.2"), "ASSIGNMENT NAME(l) = ICON(1) .eq. ICON(2) EOS"},
      {Card("X = .5 + 1."), "ASSIGNMENT NAME(x) = RCON(.5) + RCON(1.) EOS"},
      {Card("C = 'It''s'"), "ASSIGNMENT NAME(c) = SCON('It\\'s') EOS"},
      {Card("C = \"say \"\"hi\"\"\""), "ASSIGNMENT NAME(c) = SCON('say \"hi\"') EOS"},
      {Card("C = 'A!B' ! comment"), "ASSIGNMENT NAME(c) = SCON('A!B') EOS"},
      {Card("C = 'a\\nb\\tc\\'d'"), "ASSIGNMENT NAME(c) = SCON('a\\nb c\\'d') EOS"},
      {Card("DATA X /5HHELLO/, Y /2*3HA'C/"),
       "data NAME(x) / SCON('HELLO') / , NAME(y) / ICON(2) * SCON('A\\'C') / EOS"},
      {Card("CALL F(2HAB, X*2)"), "call NAME(f) ( SCON('AB') , NAME(x) * ICON(2) ) EOS"},
      {Card("X = 1234H + 12345678901234567890"),
       "ASSIGNMENT NAME(x) = ICON(1234) NAME(h) + ICON(12345678901234567890) EOS"},
      {Card("L = X.EQ.1HA"), "ASSIGNMENT NAME(l) = NAME(x) .eq. SCON('A') EOS"},
      // format text
      {Card("FORMAT (1X, 'It''s', 5HHELLO, F10.2)", "10"),
       "format FORMAT_TEXT((1x,'It''s','HELLO',f10.2)) EOS"},
      // operators
      {Card("Y = X**2 // Z"), "ASSIGNMENT NAME(y) = NAME(x) ** ICON(2) // NAME(z) EOS"},
      {Card("L = A .AND. .NOT. B .OR. .TRUE. .NEQV. .false."),
       "ASSIGNMENT NAME(l) = NAME(a) .and. .not. NAME(b) .or. .true. .neqv. .false. EOS"},
      {Card("A(1:2) = B%C"), "ASSIGNMENT NAME(a) ( ICON(1) : ICON(2) ) = NAME(b) % NAME(c) EOS"},
      {Card("X = Y.Z"), "ASSIGNMENT NAME(x) = NAME(y) ERROR(.) NAME(z) EOS"},
      {Card("X = A & B"), "ASSIGNMENT NAME(x) = NAME(a) ERROR(&) NAME(b) EOS"},
      {Card("X$_1 = 1"), "ASSIGNMENT NAME(x$_1) = ICON(1) EOS"},
      // cards: comments, empty cards, labels, continuations
      {"C  a comment\n", "COMMENT(C  a comment) EOS"},
      {"!     \n", "COMMENT(!     ) EOS"},
      {"\n", "EMPTY EOS"},
      {"      " + kEol, "EMPTY EOS"},
      {"10\tX = 1" + kEol, "ASSIGNMENT NAME(x) = ICON(1) EOS"},
      {Card("X = 1 +") + "2" + kEol, "ASSIGNMENT NAME(x) = ICON(1) + ICON(2) EOS"},
      {Card("C = 'AB") + "CD'" + kEol, "ASSIGNMENT NAME(c) = SCON('ABCD') EOS"},
      {Card("X = 4HAB") + "CD" + kEol, "ASSIGNMENT NAME(x) = SCON('ABCD') EOS"},
      {Card("X = 1 ! one") + "+ 2" + kEol, "ASSIGNMENT NAME(x) = ICON(1) + ICON(2) EOS"},
      {"      X = 1 ! no end mark", "ASSIGNMENT NAME(x) = ICON(1) EOS"},
      {Card("FOO BAR"), "ERROR() EOS"},
      {Card("", "10"), "ERROR() EOS"},
  };
  for (const LexCase& c : cases) EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
}

// From the file through the reader to the lexer: constants keep their case,
// quotes and the blanks that pad a card to column 72.
TEST(LexerTest, ConstantsOfAFixtureFile) {
  // Gets one stream for each text the reader delivers, comments included, in file order. In the
  // last call the constant takes six characters, AB and the four blanks that pad the card, so the
  // CD of the next card is left over as a name.
  std::vector<std::string> streams;
  TextTraversalHandlers handlers;
  handlers.line = [&](const std::string& text) { streams.push_back(Lex(text)); };
  // A nonzero result ends the test here, before the streams of a file that was not read properly
  // are compared.
  ASSERT_EQ(ftt_TraverseText(std::string(KORVEX_TEST_FIXTURES) + "/syntax/constants.f", handlers),
            0);
  const std::vector<std::string> expected = {
      "program NAME(const) EOS",
      "character * ICON(8) NAME(a) , NAME(b) EOS",
      "data NAME(a) / SCON('HELLO') / , NAME(b) / SCON('It\\'s') / EOS",
      "data NAME(c) / ICON(2) * SCON('ABC') / EOS",
      "format FORMAT_TEXT((1x,'HELLO','It''s',i5)) EOS",
      "ASSIGNMENT NAME(b) = SCON('say \"hi\"') EOS",
      "COMMENT(C     a Hollerith constant that ends exactly at column 72) EOS",
      "call NAME(show) ( SCON('ABCD') ) EOS",
      "COMMENT(C     a short card is padded: the constant takes the blanks up to column 72) EOS",
      "call NAME(show) ( SCON('AB    ') NAME(cd) ) EOS",
      "end EOS",
  };
  EXPECT_EQ(streams, expected);
}

// Leading zeros and inner blanks do not count: 00120 gives 120, and 1 2 before a tab gives 12. One
// lexer serves all three statements, so the last check also shows that an unlabelled statement
// resets the number to 0 instead of keeping 12.
TEST(LexerTest, StatementLabels) {
  StatementLexer lexer;
  Lex(lexer, Card("CONTINUE", "00120"));
  EXPECT_EQ(lexer.lx1_StatNumber, 120);
  Lex(lexer, "1 2\tX = 1" + kEol);
  EXPECT_EQ(lexer.lx1_StatNumber, 12);
  Lex(lexer, Card("CONTINUE"));
  EXPECT_EQ(lexer.lx1_StatNumber, 0);
  EXPECT_EQ(lexer.ErrorMessage(), "");
}

// An error found while scanning replaces the whole statement: for C = 'ABC not even the ASSIGNMENT
// token comes out, only ERROR and EOS. In 10HABC the count asks for 10 characters where 3 are
// left. The last case checks that a correct statement leaves the message empty.
TEST(LexerTest, ErrorMessages) {
  const struct {
    std::string text;
    std::string tokens;
    std::string message;
  } cases[] = {
      {Card("X = 1", "1A"), "ERROR() EOS", "Nondigit in statement number field."},
      {Card("C = 'ABC"), "ERROR() EOS", "Unbalanced quotes"},
      {Card("X = 10HABC"), "ERROR() EOS", "Holerith size too big."},
      {Card("X = 1"), "ASSIGNMENT NAME(x) = ICON(1) EOS", ""},
  };
  for (const auto& c : cases) {
    StatementLexer lexer;
    EXPECT_EQ(Lex(lexer, c.text), c.tokens) << c.text;
    EXPECT_EQ(lexer.ErrorMessage(), c.message) << c.text;
  }
}

// A later error on the same statement is dropped, so the message names the first cause and not
// what followed from it. Scanning a new statement clears it.
TEST(LexerTest, OnlyTheFirstMessageIsKept) {
  StatementLexer lexer;
  Lex(lexer, Card("C = 'ABC"));
  lexer.Error("syntax error");
  EXPECT_EQ(lexer.ErrorMessage(), "Unbalanced quotes");
  Lex(lexer, Card("X = 1"));
  EXPECT_EQ(lexer.ErrorMessage(), "");
}

// Each switch changes how the same characters are read. With lx1_InIOControl set, UNIT, FMT and
// END inside the parentheses are I/O keywords, but ERROR after them is a plain name, although the
// test never clears the switch itself.
TEST(LexerTest, ParserSwitches) {
  StatementLexer lexer;
  EXPECT_EQ(Lex(lexer, Card("READ (UNIT=5, FMT=*, END=99) X, ERROR"),
                [](StatementLexer& l) { l.lx1_InIOControl = true; }),
            "read ( IOKWD(unit) = ICON(5) , IOKWD(fmt) = * , IOKWD(end) = ICON(99) ) NAME(x) , "
            "NAME(error) EOS");
  // Still the index of END, the last I/O keyword read; the plain name ERROR that follows did not
  // change it.
  EXPECT_EQ(lexer.lx1_IOKwd, IOEND);
  // Makes REAL, which is not the first word of the statement, come out as a keyword. The letters A
  // and H after it are names again.
  EXPECT_EQ(
      Lex(lexer, Card("IMPLICIT REAL (A-H)"), [](StatementLexer& l) { l.lx1_NeedKwd = true; }),
      "implicit real ( NAME(a) - NAME(h) ) EOS");
  // Without the switch an exponent makes a real constant, as in 1.E2; with it the number ends at
  // the digits, and E5 is left as a name.
  EXPECT_EQ(Lex(lexer, Card("X = 1E5"), [](StatementLexer& l) { l.lx1_IntOnly = true; }),
            "ASSIGNMENT NAME(x) = ICON(1) NAME(e5) EOS");
}

// Both calls drop the rest of the statement but still leave its EOS to be read. lx1_GetLine also
// returns that rest, without blanks and in lower case except inside quotes.
TEST(LexerTest, FlushAndGetLine) {
  StatementLexer lexer;
  lx1_SetScan(lexer, Card("CALL F(A, 'x y')"));
  EXPECT_EQ(lx1_NextToken(lexer), TOK_CALL);
  EXPECT_EQ(lx1_GetLine(lexer), "f(a,'x y')");
  EXPECT_EQ(lx1_NextToken(lexer), TOK_EOS);
  EXPECT_EQ(lx1_NextToken(lexer), TOK_EOF);

  lx1_SetScan(lexer, Card("CALL F(A)"));
  EXPECT_EQ(lx1_NextToken(lexer), TOK_CALL);
  lx1_Flush(lexer);
  EXPECT_EQ(lx1_NextToken(lexer), TOK_EOS);
  EXPECT_EQ(lx1_NextToken(lexer), TOK_EOF);
  // Flushing a finished statement must not produce a second EOS.
  lx1_Flush(lexer);
  EXPECT_EQ(lx1_NextToken(lexer), TOK_EOF);
}

// Sets the placeholder mark in every character, which is how the lexer tells a placeholder from
// the same letters typed as Fortran. The texts are 16 bits wide to have room for the mark.
std::u16string Marked(std::u16string_view text) {
  std::u16string out;
  for (const char16_t c : text) out.push_back(c | kPlaceholderMark);
  return out;
}

// A marked name becomes a token of its own, and an unknown one becomes an ERROR token that carries
// its text. The marked lbl and three blanks fill the six columns of the label field, which sets
// lx1_PlaceholderStatLabel. After IF (...) the same placeholder counts as a label and so makes an
// arithmetic IF.
TEST(LexerTest, PlaceholderText) {
  StatementLexer lexer;
  const std::u16string eol(1, kEndOfLineMark);
  EXPECT_EQ(Lex(lexer, std::u16string(u"      ") + Marked(u"stmt") + eol), "stmt EOS");
  EXPECT_EQ(Lex(lexer, Marked(u"lbl") + u"   CALL " + Marked(u"subr-name") + eol), "call name EOS");
  EXPECT_TRUE(lexer.lx1_PlaceholderStatLabel);
  EXPECT_EQ(Lex(lexer, u"      IF (" + Marked(u"expr") + u") " + Marked(u"lbl") + u", 2, 3" + eol),
            "ARITHIF ( expr ) lbl , ICON(2) , ICON(3) EOS");
  EXPECT_EQ(Lex(lexer, u"      X = " + Marked(u"nonsense") + eol),
            "ASSIGNMENT NAME(x) = ERROR(nonsense) EOS");
}

// The state is forced by hand to a value the lexer does not handle. EXPECT_EXIT runs the call in a
// child process, so the exit does not end the test program.
TEST(LexerDeathTest, ImpossibleStateEndsWithAFailureStatus) {
  StatementLexer lexer;
  lx1_SetScan(lexer, Card("X = 1"));
  lexer.lexstate = 7;
  EXPECT_EXIT(lx1_NextToken(lexer), testing::ExitedWithCode(255), "impossible lexstate 7");
}

// Case does not matter. An unknown name gives IOERROR, the same index as the keyword error, so a
// caller cannot tell the two apart by the result.
TEST(LexerTablesTest, IoKeywords) {
  const struct {
    const char* name;
    int index;
  } cases[] = {{"unit", IOUNIT},   {"FMT", IOFMT},   {"nml", IONML},
               {"error", IOERROR}, {"xyz", IOERROR}, {"recl", IORECL}};
  for (const auto& c : cases) EXPECT_EQ(kwd_name(c.name), c.index) << c.name;
}

// Guards the order of the table: if do stood before doubleprecision, a search that takes the first
// match would stop at do. Each entry is therefore compared with all later ones, and a later one
// that is longer and starts with the earlier text fails. Keep this order when adding a keyword.
TEST(LexerTablesTest, EveryKeywordIsTriedBeforeItsPrefixes) {
  const auto table = KeywordTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      EXPECT_FALSE(table[j].text.size() > table[i].text.size() &&
                   table[j].text.starts_with(table[i].text))
          << table[j].text << " is hidden by " << table[i].text;
    }
  }
}

}  // namespace
}  // namespace korvex
