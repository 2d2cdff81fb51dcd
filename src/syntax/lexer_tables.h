// The statement lexer's tables: token codes, statement keywords, dot
// operators, punctuation, I/O control keywords and placeholder names.
#pragma once

#include <span>
#include <string_view>

namespace korvex {

// Token codes handed to the statement parser. Keyword tokens follow the
// keyword table; dowhile, doallwhile and parallelloopwhile share the tokens of
// do, forall and parallelloop.
enum Lx1Token : int {
  TOK_EOF = -1,  // after the end of the statement
  TOK_NONE = 0,
  // statement-level tokens
  TOK_EOS,           // end of statement
  TOK_ERROR,         // lexical error (its message, if any, is the statement's first error)
  TOK_COMMENT,       // a comment card; the token text is the card
  TOK_EMPTY,         // a card with nothing but blanks
  TOK_ASSIGNMENT,    // class of an assignment or statement function; its text follows
  TOK_IF,            // logical or block IF; the controlled statement is classified again
  TOK_ARITHIF,       // arithmetic IF
  TOK_COMPUTEDGOTO,  // GOTO (labels) ...
  TOK_ASSIGNEDGOTO,  // GOTO name [,] (labels)
  // operands
  TOK_NAME,
  TOK_ICON,         // integer constant
  TOK_RCON,         // real constant
  TOK_DCON,         // double-precision constant
  TOK_SCON,         // character or Hollerith constant, in single quotes
  TOK_FORMAT_TEXT,  // everything after the FORMAT keyword
  TOK_IOKWD,        // I/O control keyword directly followed by "=" (see lx1_IOKwd)
  // punctuation
  TOK_LPAR,
  TOK_RPAR,
  TOK_EQUAL,
  TOK_COMMA,
  TOK_PLUS,
  TOK_MINUS,
  TOK_STAR,
  TOK_SLASH,
  TOK_COLON,
  TOK_PERCENT,
  TOK_POWER,   // **
  TOK_CONCAT,  // //
  // dot operators
  TOK_AND,
  TOK_EQ,
  TOK_EQV,
  TOK_FALSE,
  TOK_GE,
  TOK_GT,
  TOK_LE,
  TOK_LT,
  TOK_NE,
  TOK_NEQV,
  TOK_NOT,
  TOK_OR,
  TOK_TRUE,
  // statement keywords
  TOK_ASSIGN,
  TOK_AT,
  TOK_BACKSPACE,
  TOK_BARRIER,
  TOK_BLOCKDATA,
  TOK_BLOCK,
  TOK_CALL,
  TOK_CHARACTER,
  TOK_CLEAR,
  TOK_CLOSE,
  TOK_COMMON,
  TOK_COMPLEX,
  TOK_CONTINUE,
  TOK_CREATETASK,
  TOK_DATA,
  TOK_DEBUG,
  TOK_DIMENSION,
  TOK_DOUBLECOMPLEX,
  TOK_DOUBLEPRECISION,
  TOK_DO,
  TOK_ELSEIF,
  TOK_ELSE,
  TOK_ENDDO,
  TOK_ENDFILE,
  TOK_ENDFOR,
  TOK_ENDIF,
  TOK_ENDLOOP,
  TOK_END,
  TOK_ENTRY,
  TOK_EQUIVALENCE,
  TOK_EVENT,
  TOK_EXACTPRECISION,
  TOK_EXTERNAL,
  TOK_FORALL,
  TOK_FORMAT,
  TOK_FUNCTION,
  TOK_GOTO,
  TOK_IMPLICITNONE,
  TOK_IMPLICIT,
  TOK_INC,
  TOK_INIT,
  TOK_INQUIRE,
  TOK_INTEGER,
  TOK_INTRINSIC,
  TOK_LOCK,
  TOK_LOGICAL,
  TOK_NAMELIST,
  TOK_OPEN,
  TOK_OTHERPROCESSES,
  TOK_PARALLELLOOP,
  TOK_PARALLEL,
  TOK_PARAMETER,
  TOK_PARBEGIN,
  TOK_PAREND,
  TOK_PAUSE,
  TOK_POSTING,
  TOK_POST,
  TOK_PRINT,
  TOK_PRIVATE,
  TOK_PROGRAM,
  TOK_READ,
  TOK_REAL,
  TOK_RETURN,
  TOK_REWIND,
  TOK_SAVE,
  TOK_SEMAPHORE,
  TOK_SET,
  TOK_STOPLOOP,
  TOK_STOP,
  TOK_SUBCHK,
  TOK_SUBROUTINE,
  TOK_SUBTRACE,
  TOK_TASKCOMMON,
  TOK_TASK,
  TOK_THEN,
  TOK_TIMES,
  TOK_TO,
  TOK_TRACEOFF,
  TOK_TRACEON,
  TOK_TRACE,
  TOK_UNIT,
  TOK_UNLOCK,
  TOK_UNTIL,
  TOK_VAL,
  TOK_WAIT,
  TOK_WHILE,
  TOK_WRITE,
  // placeholder tokens: TOK_PLACEHOLDER + PlaceholderKind
  TOK_PLACEHOLDER,
};

// Kinds of placeholder text; "name", "func-name" and "subr-name" are one kind.
enum PlaceholderKind : int {
  PH_ARG,
  PH_ARRAY_DECL_LEN,
  PH_BOUND,
  PH_COMMON_ELT,
  PH_COMMON_VARS,
  PH_CONSTANT,
  PH_LOOP_CONTROL,
  PH_DATA_INIT,
  PH_DATA,
  PH_DIM,
  PH_EQUIV,
  PH_FORMAL,
  PH_FORMAT,
  PH_IMPLICIT_DEF,
  PH_LEN,
  PH_LETTERS,
  PH_INIT,
  PH_INVOCATION,
  PH_KWD,
  PH_SPECIFY_KWD,
  PH_QUERY_KWD,
  PH_LBL,
  PH_LETTER,
  PH_VAR,
  PH_NAME,
  PH_OPTION,
  PH_PARAM_DEF,
  PH_POSTING,
  PH_POST_EXPR,
  PH_EXPR,
  PH_ARITH_EXPR,
  PH_STRING_EXPR,
  PH_RELATIONAL_EXPR,
  PH_LOGICAL_EXPR,
  PH_STMT,
  PH_SUBPROGRAM,
  PH_STRING_VAR,
  PH_TEXT,
  PH_TYPE,
  PH_TYPE_NAME,
  PH_UNIT,
  PH_SPECIFICATION_STMT,
  PH_CONTROL_STMT,
  PH_IO_STMT,
  PH_FENNMARK_STMT,
  PH_DEBUG_STMT,
  PH_COUNT,
};

inline constexpr int TOK_COUNT = static_cast<int>(TOK_PLACEHOLDER) + static_cast<int>(PH_COUNT);

// I/O control keywords by index (KWD_OPT); a name that is none of the first
// 23 gives IOERROR.
enum KwdOpt : int {
  IOUNIT,
  IOFMT,
  IOERR,
  IOEND,
  IOIOSTAT,
  IOREC,
  IORECL,
  IOFILE,
  IOSTATUS,
  IOACCESS,
  IOFORM,
  IOBLANK,
  IOEXIST,
  IOOPENED,
  IONUMBER,
  IONAMED,
  IONAME,
  IOSEQUENTIAL,
  IODIRECT,
  IOFORMATTED,
  IOUNFORMATTED,
  IONEXTREC,
  IONML,
  IOERROR,
};

struct KeywordEntry {
  std::string_view text;
  Lx1Token token;
  bool while_follows;  // dowhile and its kin: the while keyword comes next
};

struct TextTokenEntry {
  std::string_view text;
  int token;
};

// Statement keywords; entries with the same first letter are tried in this
// order, so a longer keyword comes before its prefix.
std::span<const KeywordEntry> KeywordTable();
// Dot operators, in the order they are tried.
std::span<const TextTokenEntry> DotOperatorTable();
// Punctuation; the two-character tokens come first.
std::span<const TextTokenEntry> PunctuationTable();
// The relational operators of later Fortran (==, /=, <, <=, >, >=), read as
// the tokens of .EQ. and its kin, so that they are written back in the
// Fortran 77 spelling.
std::span<const TextTokenEntry> SymbolicRelationTable();
// I/O control keywords by KwdOpt index (IOUNIT ... IOERROR).
std::span<const std::string_view> IoKeywordTable();
// Placeholder names with their PlaceholderKind.
std::span<const TextTokenEntry> PlaceholderTable();

// Index of an I/O control keyword (any case); IOERROR when it is none of the
// first 23.
int kwd_name(std::string_view name);

// A readable name of a token code, for traces and tests ("EOS", "name",
// "keyword do", ...).
std::string_view lx1_TokenName(int token);

}  // namespace korvex
