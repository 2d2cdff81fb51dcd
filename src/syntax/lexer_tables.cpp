// Constant tables of the statement lexer.
#include "syntax/lexer_tables.h"

#include <array>
#include <cctype>

namespace korvex {

namespace {

// The lexer squeezes out blanks, so no space marks where a keyword ends, and row order decides the
// match. With "end" ahead of "enddo", the text "enddo" would be read as "end" followed by "do".
// Spellings are lower case. Rows need not follow the enum order, because names are looked up by
// token value. The three rows marked true share a token with a plain row.
constexpr KeywordEntry kKeywords[] = {
    {"assign", TOK_ASSIGN, false},
    {"at", TOK_AT, false},
    {"backspace", TOK_BACKSPACE, false},
    {"barrier", TOK_BARRIER, false},
    {"blockdata", TOK_BLOCKDATA, false},
    {"block", TOK_BLOCK, false},
    {"call", TOK_CALL, false},
    {"character", TOK_CHARACTER, false},
    {"clear", TOK_CLEAR, false},
    {"close", TOK_CLOSE, false},
    {"common", TOK_COMMON, false},
    {"complex", TOK_COMPLEX, false},
    {"continue", TOK_CONTINUE, false},
    {"createtask", TOK_CREATETASK, false},
    {"data", TOK_DATA, false},
    {"debug", TOK_DEBUG, false},
    {"dimension", TOK_DIMENSION, false},
    {"doublecomplex", TOK_DOUBLECOMPLEX, false},
    {"doubleprecision", TOK_DOUBLEPRECISION, false},
    {"doallwhile", TOK_FORALL, true},
    {"dowhile", TOK_DO, true},
    {"do", TOK_DO, false},
    {"elseif", TOK_ELSEIF, false},
    {"else", TOK_ELSE, false},
    {"enddo", TOK_ENDDO, false},
    {"endfile", TOK_ENDFILE, false},
    {"endfor", TOK_ENDFOR, false},
    {"endif", TOK_ENDIF, false},
    {"endloop", TOK_ENDLOOP, false},
    {"end", TOK_END, false},
    {"entry", TOK_ENTRY, false},
    {"equivalence", TOK_EQUIVALENCE, false},
    {"event", TOK_EVENT, false},
    {"exactprecision", TOK_EXACTPRECISION, false},
    {"external", TOK_EXTERNAL, false},
    {"forall", TOK_FORALL, false},
    {"format", TOK_FORMAT, false},
    {"function", TOK_FUNCTION, false},
    {"goto", TOK_GOTO, false},
    {"implicitnone", TOK_IMPLICITNONE, false},
    {"implicit", TOK_IMPLICIT, false},
    {"inc", TOK_INC, false},
    {"init", TOK_INIT, false},
    {"inquire", TOK_INQUIRE, false},
    {"integer", TOK_INTEGER, false},
    {"intrinsic", TOK_INTRINSIC, false},
    {"lock", TOK_LOCK, false},
    {"logical", TOK_LOGICAL, false},
    {"namelist", TOK_NAMELIST, false},
    {"open", TOK_OPEN, false},
    {"otherprocesses", TOK_OTHERPROCESSES, false},
    {"parallelloopwhile", TOK_PARALLELLOOP, true},
    {"parallelloop", TOK_PARALLELLOOP, false},
    {"parallel", TOK_PARALLEL, false},
    {"parameter", TOK_PARAMETER, false},
    {"parbegin", TOK_PARBEGIN, false},
    {"parend", TOK_PAREND, false},
    {"pause", TOK_PAUSE, false},
    {"posting", TOK_POSTING, false},
    {"post", TOK_POST, false},
    {"print", TOK_PRINT, false},
    {"private", TOK_PRIVATE, false},
    {"program", TOK_PROGRAM, false},
    {"read", TOK_READ, false},
    {"real", TOK_REAL, false},
    {"return", TOK_RETURN, false},
    {"rewind", TOK_REWIND, false},
    {"save", TOK_SAVE, false},
    {"semaphore", TOK_SEMAPHORE, false},
    {"set", TOK_SET, false},
    {"stoploop", TOK_STOPLOOP, false},
    {"stop", TOK_STOP, false},
    {"subchk", TOK_SUBCHK, false},
    {"subroutine", TOK_SUBROUTINE, false},
    {"subtrace", TOK_SUBTRACE, false},
    {"taskcommon", TOK_TASKCOMMON, false},
    {"task", TOK_TASK, false},
    {"then", TOK_THEN, false},
    {"times", TOK_TIMES, false},
    {"to", TOK_TO, false},
    {"traceoff", TOK_TRACEOFF, false},
    {"traceon", TOK_TRACEON, false},
    {"trace", TOK_TRACE, false},
    {"unit", TOK_UNIT, false},
    {"unlock", TOK_UNLOCK, false},
    {"until", TOK_UNTIL, false},
    {"val", TOK_VAL, false},
    {"wait", TOK_WAIT, false},
    {"while", TOK_WHILE, false},
    {"write", TOK_WRITE, false},
};
// A row added or removed must change this count too. It checks the number of rows only, not their
// order or their tokens.
static_assert(std::size(kKeywords) == 90);

// Both dots belong to the spelling, so ".eq." cannot match the start of ".eqv." and the order of
// these rows does not affect the result.
constexpr TextTokenEntry kDotOperators[] = {
    {".and.", TOK_AND},   {".eq.", TOK_EQ},     {".eqv.", TOK_EQV}, {".false.", TOK_FALSE},
    {".ge.", TOK_GE},     {".gt.", TOK_GT},     {".le.", TOK_LE},   {".lt.", TOK_LT},
    {".ne.", TOK_NE},     {".neqv.", TOK_NEQV}, {".not.", TOK_NOT}, {".or.", TOK_OR},
    {".true.", TOK_TRUE},
};

// "**" and "//" must stay ahead of "*" and "/", otherwise a power would be read as two stars. This
// differs from the enum order, which is harmless because FindText compares token values.
constexpr TextTokenEntry kPunctuation[] = {
    {"**", TOK_POWER}, {"//", TOK_CONCAT}, {"(", TOK_LPAR},  {")", TOK_RPAR},
    {"=", TOK_EQUAL},  {",", TOK_COMMA},   {"+", TOK_PLUS},  {"-", TOK_MINUS},
    {"*", TOK_STAR},   {"/", TOK_SLASH},   {":", TOK_COLON}, {"%", TOK_PERCENT},
};

// Two-character operators first, so that "<=" is not read as "<".
constexpr TextTokenEntry kSymbolicRelations[] = {
    {"==", TOK_EQ}, {"/=", TOK_NE}, {"<=", TOK_LE}, {">=", TOK_GE}, {"<", TOK_LT}, {">", TOK_GT},
};

// The position of each word is its KwdOpt value: "unit" is 0 (IOUNIT) and "nml" is 22 (IONML). A
// new word must go in at the same place in both the enum and this list.
constexpr std::string_view kIoKeywords[] = {
    "unit",   "fmt",        "err",    "end",       "iostat",      "rec",     "recl",   "file",
    "status", "access",     "form",   "blank",     "exist",       "opened",  "number", "named",
    "name",   "sequential", "direct", "formatted", "unformatted", "nextrec", "nml",    "error",
};
// Catches a missing or extra word, but not two words that have been swapped.
static_assert(std::size(kIoKeywords) == IOERROR + 1);

// The second column holds a PlaceholderKind counted from 0, not a token code; TOK_PLACEHOLDER has
// to be added to get the token. "name" stands before "func-name" and "subr-name", so a lookup by
// kind gives "name" for all three. "type" stands before "type-name", so this order suits comparing
// whole names, not prefixes.
constexpr TextTokenEntry kPlaceholders[] = {
    {"arg", PH_ARG},
    {"array-decl-len", PH_ARRAY_DECL_LEN},
    {"bound", PH_BOUND},
    {"common-elt", PH_COMMON_ELT},
    {"common-vars", PH_COMMON_VARS},
    {"constant", PH_CONSTANT},
    {"loop-control", PH_LOOP_CONTROL},
    {"data-init", PH_DATA_INIT},
    {"data", PH_DATA},
    {"dim", PH_DIM},
    {"equiv", PH_EQUIV},
    {"formal", PH_FORMAL},
    {"format", PH_FORMAT},
    {"implicit-def", PH_IMPLICIT_DEF},
    {"len", PH_LEN},
    {"letters", PH_LETTERS},
    {"init", PH_INIT},
    {"invocation", PH_INVOCATION},
    {"kwd", PH_KWD},
    {"specify-kwd", PH_SPECIFY_KWD},
    {"query-kwd", PH_QUERY_KWD},
    {"lbl", PH_LBL},
    {"letter", PH_LETTER},
    {"var", PH_VAR},
    {"name", PH_NAME},
    {"func-name", PH_NAME},
    {"subr-name", PH_NAME},
    {"option", PH_OPTION},
    {"param-def", PH_PARAM_DEF},
    {"posting", PH_POSTING},
    {"post-expr", PH_POST_EXPR},
    {"expr", PH_EXPR},
    {"arith-expr", PH_ARITH_EXPR},
    {"string-expr", PH_STRING_EXPR},
    {"relational-expr", PH_RELATIONAL_EXPR},
    {"logical-expr", PH_LOGICAL_EXPR},
    {"stmt", PH_STMT},
    {"subprogram", PH_SUBPROGRAM},
    {"string-var", PH_STRING_VAR},
    {"text", PH_TEXT},
    {"type", PH_TYPE},
    {"type-name", PH_TYPE_NAME},
    {"unit", PH_UNIT},
    {"specification-stmt", PH_SPECIFICATION_STMT},
    {"control-stmt", PH_CONTROL_STMT},
    {"io-stmt", PH_IO_STMT},
    {"fennmark-stmt", PH_FENNMARK_STMT},
    {"debug-stmt", PH_DEBUG_STMT},
};
// There are 46 kinds, and PH_NAME has two extra spellings, which makes 48 rows.
static_assert(std::size(kPlaceholders) == 48);

// Names of the tokens before the keywords, in enum order from TOK_EOS.
constexpr std::string_view kSpecialTokenNames[] = {
    "EOS",     "ERROR",        "COMMENT",      "EMPTY", "ASSIGNMENT", "IF",
    "ARITHIF", "COMPUTEDGOTO", "ASSIGNEDGOTO", "NAME",  "ICON",       "RCON",
    "DCON",    "SCON",         "FORMAT_TEXT",  "IOKWD",
};
// lx1_TokenName indexes this list by token - TOK_EOS, so it needs one name for each code from
// TOK_EOS up to, but not including, TOK_LPAR.
static_assert(std::size(kSpecialTokenNames) == TOK_LPAR - TOK_EOS);

// Only `a` is lowered, so `b` must already be lower case: "UNIT" equals "unit", but "unit" does
// not equal "UNIT".
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // above 127 can have.
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

// Scans in table order and returns the first spelling with this token, or an empty view if there
// is none. Works on any table whose rows have `text` and `token`.
template <typename Table>
std::string_view FindText(const Table& table, int token) {
  for (const auto& entry : table) {
    if (entry.token == token) return entry.text;
  }
  return {};
}

}  // namespace

// The spans below refer directly to the constant arrays, so they stay valid for the whole run and
// nothing is copied.
std::span<const KeywordEntry> KeywordTable() { return kKeywords; }
std::span<const TextTokenEntry> DotOperatorTable() { return kDotOperators; }
std::span<const TextTokenEntry> PunctuationTable() { return kPunctuation; }
std::span<const TextTokenEntry> SymbolicRelationTable() { return kSymbolicRelations; }
std::span<const std::string_view> IoKeywordTable() { return kIoKeywords; }
std::span<const TextTokenEntry> PlaceholderTable() { return kPlaceholders; }

int kwd_name(std::string_view name) {
  // Stops before the last word, "error", which would give the same IOERROR as an unknown name.
  // Whole words are compared, so "REC" gives 5 and "recl" gives 6.
  for (int i = 0; i < IOERROR; ++i) {
    if (EqualsIgnoringCase(name, kIoKeywords[i])) return i;
  }
  return IOERROR;
}

// Picks the table by the range the code falls in, so the groups in Lx1Token must stay contiguous
// and in their present order. The result is a view of constant text.
std::string_view lx1_TokenName(int token) {
  if (token == TOK_EOF) return "EOF";
  // For example, TOK_NAME is 10 and TOK_EOS is 1, so index 9 gives "NAME".
  if (token >= TOK_EOS && token < TOK_LPAR) return kSpecialTokenNames[token - TOK_EOS];
  if (token >= TOK_LPAR && token < TOK_AND) return FindText(kPunctuation, token);
  // Searches only the dotted spellings, so TOK_EQ is named ".eq." even when the statement had
  // "==".
  if (token >= TOK_AND && token < TOK_ASSIGN) return FindText(kDotOperators, token);
  if (token >= TOK_ASSIGN && token < TOK_PLACEHOLDER) {
    for (const KeywordEntry& entry : kKeywords) {
      // Rows with while_follows are skipped because "dowhile" comes before "do" with the same
      // token; without this test TOK_DO would be named "dowhile".
      if (entry.token == token && !entry.while_follows) return entry.text;
    }
  }
  if (token >= TOK_PLACEHOLDER && token < TOK_COUNT) {
    // Subtracting the base turns the token back into the kind stored in the table; TOK_PLACEHOLDER
    // itself gives kind 0, "arg".
    return FindText(kPlaceholders, token - TOK_PLACEHOLDER);
  }
  // Reached by TOK_NONE and by codes below TOK_EOF or from TOK_COUNT up.
  return "?";
}

}  // namespace korvex
