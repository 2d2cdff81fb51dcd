// The statement parser: a recursive-descent parser over the statement lexer's
// tokens, one routine per statement form, building the node of each statement
// or the parts of an opening or closing statement of a compound.
#include "syntax/parser.h"

#include <cstring>
#include <vector>

#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/parse_core.h"
#include "syntax/parse_errors.h"
#include "syntax/source_lines.h"

namespace korvex {
namespace {

// Nested implied-DO lists are parsed recursively; real code nests a few deep.
constexpr int kMaxImpliedDoDepth = 64;

struct TypeKeyword {
  int token;
  int node_type;
};

constexpr TypeKeyword kTypeKeywords[] = {
    {TOK_INTEGER, INTEGER},
    {TOK_REAL, REAL},
    {TOK_DOUBLEPRECISION, DOUBLE_PRECISION},
    {TOK_COMPLEX, COMPLEX},
    {TOK_DOUBLECOMPLEX, DOUBLE_COMPLEX},
    {TOK_LOGICAL, LOGICAL},
    {TOK_CHARACTER, CHARACTER},
    {TOK_EXACTPRECISION, EXACT},
    {TOK_EVENT, EVENT},
    {TOK_SEMAPHORE, SEMAPHORE},
    {TOK_BARRIER, BARRIER},
};

// Returns 0 for a token that names no type. Dispatch and ImplicitList test for that value, so no
// node type in the table may be 0.
int TypeNodeOf(int token) {
  for (const TypeKeyword& entry : kTypeKeywords) {
    if (entry.token == token) return entry.node_type;
  }
  return 0;
}

// What follows an I/O control keyword and which node it builds, outside and
// inside INQUIRE.
enum class IoValue { kUnit, kFormat, kLabel, kExpr };

struct IoKeywordEntry {
  int kwd;
  int node_type;
  // RECL= builds RECL_SPECIFY in OPEN but RECL_QUERY in INQUIRE, where the value receives an
  // answer instead of giving one. Keywords with one meaning hold the same type twice.
  int inquire_node_type;
  IoValue value;
};

constexpr IoKeywordEntry kIoKeywords[] = {
    {IOUNIT, UNIT_SPECIFY, UNIT_SPECIFY, IoValue::kUnit},
    {IOFMT, FMT_SPECIFY, FMT_SPECIFY, IoValue::kFormat},
    {IOERR, ERR_SPECIFY, ERR_SPECIFY, IoValue::kLabel},
    {IOEND, END_SPECIFY, END_SPECIFY, IoValue::kLabel},
    {IOIOSTAT, IOSTAT_QUERY, IOSTAT_QUERY, IoValue::kExpr},
    {IOREC, REC_SPECIFY, REC_SPECIFY, IoValue::kExpr},
    {IORECL, RECL_SPECIFY, RECL_QUERY, IoValue::kExpr},
    {IOFILE, FILE_SPECIFY, FILE_SPECIFY, IoValue::kExpr},
    {IOSTATUS, STATUS_SPECIFY, STATUS_SPECIFY, IoValue::kExpr},
    {IOACCESS, ACCESS_SPECIFY, ACCESS_QUERY, IoValue::kExpr},
    {IOFORM, FORM_SPECIFY, FORM_QUERY, IoValue::kExpr},
    {IOBLANK, BLANK_SPECIFY, BLANK_QUERY, IoValue::kExpr},
    {IOEXIST, EXIST_QUERY, EXIST_QUERY, IoValue::kExpr},
    {IOOPENED, OPENED_QUERY, OPENED_QUERY, IoValue::kExpr},
    {IONUMBER, NUMBER_QUERY, NUMBER_QUERY, IoValue::kExpr},
    {IONAMED, NAMED_QUERY, NAMED_QUERY, IoValue::kExpr},
    {IONAME, NAME_QUERY, NAME_QUERY, IoValue::kExpr},
    {IOSEQUENTIAL, SEQUENTIAL_QUERY, SEQUENTIAL_QUERY, IoValue::kExpr},
    {IODIRECT, DIRECT_QUERY, DIRECT_QUERY, IoValue::kExpr},
    {IOFORMATTED, FORMATTED_QUERY, FORMATTED_QUERY, IoValue::kExpr},
    {IOUNFORMATTED, UNFORMATTED_QUERY, UNFORMATTED_QUERY, IoValue::kExpr},
    {IONEXTREC, NEXTREC_QUERY, NEXTREC_QUERY, IoValue::kExpr},
    {IONML, NML_SPECIFY, NML_SPECIFY, IoValue::kExpr},
};

// Null for a keyword outside the table, on which ControlList fails the statement.
const IoKeywordEntry* FindIoKeyword(int kwd) {
  for (const IoKeywordEntry& entry : kIoKeywords) {
    if (entry.kwd == kwd) return &entry;
  }
  return nullptr;
}

// Statements whose node is made from a keyword and one variable.
struct VariableStatement {
  int token;
  int node_type;
};

constexpr VariableStatement kVariableStatements[] = {
    {TOK_LOCK, LOCK}, {TOK_UNLOCK, UNLOCK}, {TOK_CLEAR, CLEAR}, {TOK_BLOCK, BLOCK}};

// Statements whose node is a list of names.
constexpr VariableStatement kNameListStatements[] = {
    {TOK_EXTERNAL, EXTERNAL}, {TOK_INTRINSIC, INTRINSIC}, {TOK_PRIVATE, PRIVATE}};

// Statements known by their keyword alone: closings that carry only their
// label, and loop openings.
struct ClosingStatement {
  int token;
  StmtClass stmt_class;
};

// Each becomes an Opening whose one part is the label; Dispatch reads nothing more, so Parse fails
// if other tokens follow the keyword.
constexpr ClosingStatement kClosingStatements[] = {
    {TOK_ENDDO, StmtClass::kEndDo},     {TOK_ENDFOR, StmtClass::kEndAll},
    {TOK_ENDLOOP, StmtClass::kEndLoop}, {TOK_ENDIF, StmtClass::kEndIf},
    {TOK_ELSE, StmtClass::kElse},       {TOK_PAREND, StmtClass::kParEnd},
};

// Loop openings; closings are in kClosingStatements.
constexpr ClosingStatement kLoopStatements[] = {
    {TOK_DO, StmtClass::kDo},
    {TOK_FORALL, StmtClass::kDoAll},
    {TOK_PARALLELLOOP, StmtClass::kParallelLoop},
};

bool IsBlankCard(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t' && i < kLabelFieldColumns) return IsBlankCard(text.substr(i + 1));
    // Whatever stands in the label field is ignored, so a card with just a number on it counts as
    // blank.
    if (i < kLabelFieldColumns) continue;
    if (c != ' ' && c != '\t' && c != kEndOfLineMark && c != '\n' && c != '\r') return false;
  }
  return true;
}

// Parses one statement per object. Parse fetches the first token, Dispatch picks the routine by
// it, and that routine reads the rest and hands its nodes to Simple (one finished node in
// parts[0]) or Opening (loose parts for a compound). Routines may keep going after a failure, with
// null nodes in hand, and Parse sorts it out at the end: leftovers are freed, or everything is
// freed and an ERROR node takes its place.
class StatementParser : public ParserCore {
 public:
  StatementParser(StatementLexer& lexer, std::string_view text) : ParserCore(lexer), text_(text) {}

  StatementToken Parse() {
    lx1_SetScan(lexer(), text_);
    StatementToken token;
    // A copy, since reading further tokens may move the buffer that Peek refers to.
    const ParseToken first = Peek();
    token.label = lexer().lx1_StatNumber;
    // 0 stands for an unlabelled statement, and its label son is null.
    const AST_INDEX label = token.label != 0 ? LabelDef(token.label) : ast_null_node;
    switch (first.code) {
      case TOK_COMMENT:
      case TOK_EMPTY:
        Take();
        Simple(token, Comment(first));
        break;
      case TOK_ERROR:
        // A label with nothing behind it gets its own message, which shows up when the lexer has
        // none, as ErrorToken asks the lexer first.
        Fail(token.label != 0 && IsBlankCard(text_) ? kLabelNotAllowedMessage
                                                    : lexer().ErrorMessage());
        break;
      default:
        Take();
        Dispatch(first, label, token);
        break;
    }
    // The routine must have used up the statement; anything left over is a failure. Comments and
    // empty statements are taken whole as one token, so no end mark is awaited.
    if (!failed() && first.code != TOK_COMMENT && first.code != TOK_EMPTY) Expect(TOK_EOS);
    if (failed()) return ErrorToken(token.label);
    // Frees what was built but not used, such as the label of a comment or the SUBSCRIPT that
    // Assignment empties. The parts themselves have no father yet, so they must be named to
    // survive.
    FreeUnlinkedExcept(token.parts);
    return token;
  }

 private:
  // ---- tokens and helpers ----

  StatementToken ErrorToken(int label) {
    // Comes first, while made_ holds just the nodes of the failed parse; the ERROR tree below is
    // built with gen_leaf and gen_node directly and so is not entered there.
    FreeUnlinked({});
    // The lexer's message wins, then the first one given to Fail, then the general one.
    std::string message = lexer().ErrorMessage();
    if (message.empty()) message = this->message();
    if (message.empty()) message = std::string(kSyntaxErrorMessage);
    StatementToken token;
    token.stmt_class = StmtClass::kError;
    token.label = label;
    const AST_INDEX text = gen_leaf(TEXT, StatementTextForError(text_).c_str(), kClassText);
    const AST_INDEX error = gen_node(ERROR, gen_leaf(TEXT, message.c_str(), kClassText), text,
                                     ast_null_node, ast_null_node, ast_null_node, ast_null_node);
    token.parts[0] = error;
    return token;
  }

  void Simple(StatementToken& token, AST_INDEX node) {
    // Does nothing after a failure, so callers need no test of their own.
    if (failed()) return;
    token.stmt_class = StmtClass::kSimple;
    token.parts[0] = node;
  }

  void Opening(StatementToken& token, StmtClass stmt_class,
               std::initializer_list<AST_INDEX> parts) {
    if (failed()) return;
    token.stmt_class = stmt_class;
    std::size_t i = 0;
    // Parts go in by position, so the receiver must know the order used for the class: a function
    // gives label, type, name, formals in parts[0] to parts[3].
    for (const AST_INDEX part : parts) token.parts[i++] = part;
  }

  AST_INDEX Star() { return Node(STAR, {}); }
  AST_INDEX Name() {
    // The lexer splits a name like FUNCTIONAL( into the FUNCTION keyword and
    // the rest; where only a name can stand, the two are one name again.
    if (Peek().code == TOK_FUNCTION && Peek(1).code == TOK_NAME) {
      // Two statements, because the operands of + may be evaluated in either order and the tokens
      // must be taken left to right.
      std::string name = Take().text;
      return Identifier(name + Take().text);
    }
    if (Peek().code != TOK_NAME) {
      Fail();
      return ast_null_node;
    }
    return Identifier(Take().text);
  }
  bool AtEnd() { return Peek().code == TOK_EOS; }
  // Records that an optional comma was absent from the source. The flag is ORed in, so other
  // display bits stay.
  static void SetNoComma(AST_INDEX node) {
    ast_put_display(node, ast_get_display(node) | kDisplayNoComma);
  }

  AST_INDEX Comment(const ParseToken& token) {
    std::string text = token.code == TOK_COMMENT ? token.text : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // A card of just blanks and tabs gives a COMMENT with a null son instead of an empty text.
    const bool blank = text.find_first_not_of(" \t") == std::string::npos;
    return Node(COMMENT, {blank ? ast_null_node : Leaf(TEXT, text, kClassText)});
  }

  // ---- dispatch on the statement's keyword ----

  void Dispatch(const ParseToken& keyword, AST_INDEX label, StatementToken& token) {
    // Called with the keyword already taken, by Parse for the whole statement and by If for the
    // statement after the condition, where label is null. The tables are searched first; the
    // switch handles keywords that need their own routine.
    const int code = keyword.code;
    if (const int type = TypeNodeOf(code)) return TypeStatement(type, label, token);
    for (const VariableStatement& entry : kVariableStatements) {
      if (entry.token == code)
        return Simple(token, Node(entry.node_type, {label, ParseVariable()}));
    }
    for (const VariableStatement& entry : kNameListStatements) {
      if (entry.token == code) return Simple(token, Node(entry.node_type, {label, NameList()}));
    }
    for (const ClosingStatement& entry : kClosingStatements) {
      if (entry.token == code) return Opening(token, entry.stmt_class, {label});
    }
    for (const ClosingStatement& entry : kLoopStatements) {
      if (entry.token == code) return Loop(entry.stmt_class, label, token);
    }
    switch (code) {
      case TOK_ASSIGNMENT:
        // The TOK_ASSIGNMENT token carries nothing of the target; the variable is parsed from the
        // tokens after it.
        return Assignment(label, token);
      case TOK_IF:
        return If(label, token);
      case TOK_ELSEIF:
        return ElseIf(label, token);
      case TOK_ARITHIF:
        return ArithmeticIf(label, token);
      case TOK_GOTO:
      case TOK_COMPUTEDGOTO:
      case TOK_ASSIGNEDGOTO:
        return Goto(code, label, token);
      case TOK_CALL:
        return Simple(token, Node(CALL, {label, Invocation()}));
      case TOK_CONTINUE:
        return Simple(token, Node(CONTINUE, {label}));
      case TOK_ASSIGN:
        return Assign(label, token);
      case TOK_RETURN:
        return Simple(token, Node(RETURN, {label, AtEnd() ? ast_null_node : ParseExpr()}));
      case TOK_STOP:
      case TOK_PAUSE:
        return Simple(token, Node(code == TOK_STOP ? STOP : PAUSE,
                                  {label, AtEnd() ? ast_null_node : ParseSignedConstant()}));
      case TOK_FORMAT:
        return FormatStatement(label, token);
      case TOK_READ:
        return Read(label, token);
      case TOK_WRITE:
        // The elements of a braced list are evaluated left to right, so the control list is read
        // before the data list. As plain function arguments the two calls would have no fixed
        // order. Other cases here depend on this too.
        return Simple(token, Node(WRITE, {label, ControlList(WRITE), DataListIfAny(false)}));
      case TOK_PRINT:
        return Print(label, token);
      case TOK_OPEN:
        return Simple(token, Node(OPEN, {label, ControlList(OPEN)}));
      case TOK_CLOSE:
        return Simple(token, Node(CLOSE, {label, ControlList(CLOSE)}));
      case TOK_INQUIRE:
        return Simple(token, Node(INQUIRE, {label, ControlList(INQUIRE)}));
      case TOK_BACKSPACE:
        return Positioning(BACKSPACE_SHORT, BACKSPACE_LONG, label, token);
      case TOK_REWIND:
        return Positioning(REWIND_SHORT, REWIND_LONG, label, token);
      case TOK_ENDFILE:
        return Positioning(ENDFILE_SHORT, ENDFILE_LONG, label, token);
      case TOK_PROGRAM:
        return Program(label, token);
      case TOK_SUBROUTINE: {
        const AST_INDEX name = Name();
        return Opening(token, StmtClass::kSubroutine, {label, name, Formals()});
      }
      case TOK_FUNCTION:
        return Function(label, ast_null_node, token);
      case TOK_BLOCKDATA:
        return BlockData(label, token);
      case TOK_DEBUG:
        return Opening(token, StmtClass::kDebug, {label, DebugOptions()});
      case TOK_END:
        return End(label, token);
      case TOK_ENTRY: {
        const AST_INDEX name = Name();
        return Simple(token, Node(ENTRY, {label, name, Formals()}));
      }
      case TOK_COMMON:
        return Simple(token, Node(COMMON, {label, CommonList()}));
      case TOK_TASKCOMMON:
        return Simple(token, Node(TASK_COMMON, {label, CommonList()}));
      case TOK_NAMELIST:
        return Simple(token, Node(NAMELIST, {label, NamelistGroups()}));
      case TOK_DIMENSION:
        return Simple(token, Node(DIMENSION, {label, Declarators(false)}));
      case TOK_EQUIVALENCE:
        return Simple(token, Node(EQUIVALENCE, {label, EquivalenceSets()}));
      case TOK_SAVE:
        return Simple(token, Node(SAVE, {label, SavedNames()}));
      case TOK_IMPLICIT:
        return Simple(token, Node(IMPLICIT, {label, ImplicitList()}));
      case TOK_IMPLICITNONE:
        return Simple(token, Node(IMPLICIT, {label, Node(NONE, {})}));
      case TOK_PARAMETER:
        return Simple(token, Node(PARAMETER, {label, ParameterList()}));
      case TOK_DATA:
        return Simple(token, Node(DATA, {label, DataGroups()}));
      case TOK_AT:
        return Simple(token, Node(AT, {label, ParseLabelRef()}));
      case TOK_TRACEON:
        return Simple(token, Node(TRACEON, {label}));
      case TOK_TRACEOFF:
        return Simple(token, Node(TRACEOFF, {label}));
      case TOK_STOPLOOP:
        return Simple(token, Node(STOPLOOP, {label, AtEnd() ? ast_null_node : ParseLabelRef()}));
      case TOK_TASK:
      case TOK_CREATETASK:
        return Task(label, token);
      case TOK_POST:
        return Simple(token, Node(POST, {label, Posting()}));
      case TOK_WAIT:
        return Wait(label, token);
      case TOK_SET:
        return SetBarrier(label, token);
      case TOK_PARBEGIN:
        return ParBegin(label, token);
      case TOK_PARALLEL:
        return ParallelCase(label, token);
      case TOK_OTHERPROCESSES:
        Expect(TOK_COLON);
        return Opening(token, StmtClass::kOtherProcesses, {label});
      default:
        Fail();
        return;
    }
  }

  // ---- program units ----

  void Program(AST_INDEX label, StatementToken& token) {
    AST_INDEX name = ast_null_node;
    if (AtEnd()) {
      name = Identifier("MAIN");
      // The made-up name keeps the node complete; the hidden flag tells it from a name that was
      // written.
      ast_put_display(name, kDisplayHidden);
    } else {
      name = Name();
    }
    Opening(token, StmtClass::kProgram, {label, name});
  }

  void BlockData(AST_INDEX label, StatementToken& token) {
    AST_INDEX name = ast_null_node;
    if (AtEnd()) {
      name = Identifier("DATA");
      ast_put_display(name, kDisplayHidden);
    } else {
      name = Name();
    }
    Opening(token, StmtClass::kBlockData, {label, name});
  }

  void Function(AST_INDEX label, AST_INDEX type, StatementToken& token) {
    const AST_INDEX name = Name();
    Opening(token, StmtClass::kFunction, {label, type, name, Formals()});
  }

  // (formals): names and *; null without parentheses.
  AST_INDEX Formals() {
    if (!Accept(TOK_LPAR)) return ast_null_node;
    std::vector<AST_INDEX> formals;
    // "()" gives an empty list and no parentheses give null, so the two spellings stay apart.
    if (!Accept(TOK_RPAR)) {
      do {
        formals.push_back(Accept(TOK_STAR) ? Star() : Name());
      } while (!failed() && Accept(TOK_COMMA));
      Expect(TOK_RPAR);
    }
    return List(formals);
  }

  void End(AST_INDEX label, StatementToken& token) {
    // The rest of an END statement is ignored, except the ENDALL spelling.
    const std::string rest = lx1_GetLine(lexer());
    // "end all" thus gets the class that TOK_ENDFOR gets from kClosingStatements.
    Opening(token, rest == "all" ? StmtClass::kEndAll : StmtClass::kEnd, {label});
  }

  AST_INDEX DebugOptions() {
    std::vector<AST_INDEX> options;
    // Must be set before AtEnd peeks, since that call is what makes the lexer read the next token.
    // The same holds after each comma below.
    NeedKeyword();
    while (!failed() && !AtEnd()) {
      const int code = Take().code;
      switch (code) {
        case TOK_UNIT: {
          Expect(TOK_LPAR);
          const AST_INDEX unit = ParseSignedConstant();
          Expect(TOK_RPAR);
          options.push_back(Node(UNIT, {unit}));
          break;
        }
        case TOK_SUBCHK:
        case TOK_INIT: {
          const AST_INDEX names = Accept(TOK_LPAR) ? NameListInParens() : ast_null_node;
          options.push_back(Node(code == TOK_SUBCHK ? SUBCHK : INIT, {names}));
          break;
        }
        case TOK_TRACE:
          options.push_back(Node(TRACE, {}));
          break;
        case TOK_SUBTRACE:
          options.push_back(Node(SUBTRACE, {}));
          break;
        default:
          Fail();
          break;
      }
      if (failed() || AtEnd()) break;
      Expect(TOK_COMMA);
      NeedKeyword();
    }
    return List(options);
  }

  // ---- declarations ----

  // A type with its optional *length; a following FUNCTION makes a typed
  // function header.
  void TypeStatement(int type_node, AST_INDEX label, StatementToken& token) {
    const AST_INDEX type = TypeLen(type_node);
    // integer*4 function f(x) turns into a function header here, with the type node as its second
    // part.
    if (Accept(TOK_FUNCTION)) return Function(label, type, token);
    const bool comma = Accept(TOK_COMMA);
    const AST_INDEX node = Node(TYPE_STATEMENT, {label, type, Declarators(true)});
    // In character*8, s the comma after the type is optional; its absence is noted on the
    // statement.
    if (!comma) SetNoComma(node);
    Simple(token, node);
  }

  AST_INDEX TypeLen(int type_node) {
    const AST_INDEX type = Node(type_node, {});
    // Null means that no *length was written; no default is filled in.
    const AST_INDEX length = Accept(TOK_STAR) ? Length() : ast_null_node;
    return Node(TYPE_LEN, {type, length});
  }

  // After "*": an integer, (*) or (expression).
  AST_INDEX Length() {
    // The switch is on just for the Peek that fetches the token after the star, and off again
    // before anything further is read. It works because the caller took the star and looked no
    // further.
    SetIntOnly(true);
    const int code = Peek().code;
    SetIntOnly(false);
    if (code == TOK_ICON) return Constant(Take());
    if (!Expect(TOK_LPAR)) return ast_null_node;
    const AST_INDEX length = Accept(TOK_STAR) ? Star() : ParseExpr();
    Expect(TOK_RPAR);
    // Marks the spelling *(n) as against *n. Guarded, because length may be null after a failure.
    if (!failed()) ast_put_parens(length, true);
    return length;
  }

  // Declarators: name [(dims)] [*len] [/values/] for type statements.
  AST_INDEX Declarators(bool typed) {
    std::vector<AST_INDEX> items;
    do {
      const AST_INDEX name = Name();
      const AST_INDEX dims = Peek().code == TOK_LPAR ? Dimensions() : ast_null_node;
      AST_INDEX length = ast_null_node;
      AST_INDEX values = ast_null_node;
      // DIMENSION passes false, so a star or slash after the name is left over and fails the
      // statement.
      if (typed && Accept(TOK_STAR)) length = Length();
      if (typed && Peek().code == TOK_SLASH) values = SlashedValues();
      // CommonList builds the same node with the same order of sons: name, length, dimensions,
      // values.
      items.push_back(Node(ARRAY_DECL_LEN, {name, length, dims, values}));
    } while (!failed() && Accept(TOK_COMMA));
    return List(items);
  }

  AST_INDEX Dimensions() {
    Expect(TOK_LPAR);
    std::vector<AST_INDEX> dims;
    do {
      if (Accept(TOK_STAR)) {
        dims.push_back(Node(DIM, {ast_null_node, Star()}));
        // In a do loop this jumps to the condition, so the comma after * is still taken.
        continue;
      }
      const AST_INDEX first = ParseExpr();
      if (Accept(TOK_COLON)) {
        const AST_INDEX upper = Accept(TOK_STAR) ? Star() : ParseExpr();
        // a(0:9) gives DIM(0, 9); a(5) gives DIM(null, 5) below, and a(*) above gives DIM(null,
        // *).
        dims.push_back(Node(DIM, {first, upper}));
      } else {
        dims.push_back(Node(DIM, {ast_null_node, first}));
      }
    } while (!failed() && Accept(TOK_COMMA));
    Expect(TOK_RPAR);
    return List(dims);
  }

  AST_INDEX NameList() {
    std::vector<AST_INDEX> names;
    do {
      names.push_back(Name());
    } while (!failed() && Accept(TOK_COMMA));
    return List(names);
  }

  // The caller has already taken the opening parenthesis.
  AST_INDEX NameListInParens() {
    const AST_INDEX names = NameList();
    Expect(TOK_RPAR);
    return names;
  }

  // /name/ (class `string_class`, kept with its slashes), or "//" for blank
  // common; null when no slash comes.
  AST_INDEX SlashedName(int string_class) {
    // Blank common arrives as one TOK_CONCAT or as two TOK_SLASH tokens, and both give the same
    // leaf.
    if (Accept(TOK_CONCAT)) return Leaf(IDENTIFIER, "//", string_class);
    if (!Accept(TOK_SLASH)) return ast_null_node;
    if (Accept(TOK_SLASH)) return Leaf(IDENTIFIER, "//", string_class);
    const std::string name = Peek().code == TOK_NAME ? Take().text : std::string();
    if (name.empty()) Fail();
    Expect(TOK_SLASH);
    return Leaf(IDENTIFIER, "/" + name + "/", string_class);
  }

  bool AtSlash() { return Peek().code == TOK_SLASH || Peek().code == TOK_CONCAT; }

  // COMMON [/name/] vars [[,] /name/ vars] ...
  AST_INDEX CommonList() {
    return SlashedGroups(COMMON_ELT, kClassCommonName, false, [this] {
      const AST_INDEX var = Name();
      const AST_INDEX dims = Peek().code == TOK_LPAR ? Dimensions() : ast_null_node;
      return Node(ARRAY_DECL_LEN, {var, ast_null_node, dims, ast_null_node});
    });
  }

  // NAMELIST /group/ names [[,] /group/ names] ...
  AST_INDEX NamelistGroups() {
    return SlashedGroups(NAMELIST_ELT, kClassNamelistName, true, [this] { return Name(); });
  }

  // Groups of items each led by a /name/; the comma written before a later
  // /name/ is kept in the comma flag of the group it follows.
  template <class ItemParser>
  AST_INDEX SlashedGroups(int group_type, int name_class, bool name_required, ItemParser item) {
    std::vector<AST_INDEX> groups;
    while (!failed()) {
      const AST_INDEX name = SlashedName(name_class);
      // COMMON may start without a name, which leaves the first son null; NAMELIST may not.
      if (name_required && name == ast_null_node) Fail();
      std::vector<AST_INDEX> items;
      bool comma_before_next = false;
      do {
        items.push_back(item());
        // In /a/ x, y, /b/ z the comma after y is taken, and AtSlash then stops the loop before
        // /b/ is read as an item. In /a/ x, y /b/ z no comma is taken, the loop ends by itself and
        // group a gets the no-comma flag.
        comma_before_next = Accept(TOK_COMMA);
      } while (!failed() && comma_before_next && !AtSlash());
      const AST_INDEX group = Node(group_type, {name, List(items)});
      groups.push_back(group);
      if (!AtSlash()) break;
      if (!comma_before_next) SetNoComma(group);
    }
    return List(groups);
  }

  AST_INDEX EquivalenceSets() {
    std::vector<AST_INDEX> sets;
    do {
      Expect(TOK_LPAR);
      std::vector<AST_INDEX> vars;
      do {
        vars.push_back(ParseVariable());
      } while (!failed() && Accept(TOK_COMMA));
      Expect(TOK_RPAR);
      sets.push_back(Node(EQUIV_ELT, {List(vars)}));
    } while (!failed() && Accept(TOK_COMMA));
    return List(sets);
  }

  AST_INDEX SavedNames() {
    std::vector<AST_INDEX> names;
    while (!failed() && !AtEnd()) {
      names.push_back(AtSlash() ? SlashedName(kClassCommonName) : Name());
      if (!AtEnd()) Expect(TOK_COMMA);
    }
    return List(names);
  }

  AST_INDEX ImplicitList() {
    std::vector<AST_INDEX> elements;
    do {
      // Needed again for each element, before Take makes the lexer read the type word.
      NeedKeyword();
      const int type_node = TypeNodeOf(Take().code);
      if (type_node == 0) {
        Fail();
        break;
      }
      const AST_INDEX type = TypeLen(type_node);
      Expect(TOK_LPAR);
      std::vector<AST_INDEX> letters;
      do {
        letters.push_back(ImplicitLetters());
      } while (!failed() && Accept(TOK_COMMA));
      Expect(TOK_RPAR);
      elements.push_back(Node(IMPLICIT_ELT, {type, List(letters)}));
    } while (!failed() && Accept(TOK_COMMA));
    return List(elements);
  }

  std::string ImplicitLetter() {
    const ParseToken token = Take();
    if (token.code != TOK_NAME || token.text.size() != 1) {
      Fail(kImplicitLettersMessage);
      return {};
    }
    return token.text;
  }

  AST_INDEX ImplicitLetters() {
    const std::string first = ImplicitLetter();
    if (failed()) return ast_null_node;
    const AST_INDEX from = Leaf(LETTER, first, kClassLetter);
    if (!Accept(TOK_MINUS)) return from;
    const std::string last = ImplicitLetter();
    if (failed()) return ast_null_node;
    // Both strings hold one character, so < compares letters: h-a fails. The dollar sign sorts
    // before the letters in ASCII, so $-a would pass the first test and the second one refuses it;
    // $-$ passes.
    if (last < first || (first == "$" && last != "$")) {
      Fail(kBackwardsRangeMessage);
      return ast_null_node;
    }
    return Node(IMPLICIT_PAIR, {from, Leaf(LETTER, last, kClassLetter)});
  }

  AST_INDEX ParameterList() {
    Expect(TOK_LPAR);
    std::vector<AST_INDEX> elements;
    do {
      const AST_INDEX name = Name();
      Expect(TOK_EQUAL);
      elements.push_back(Node(PARAM_ELT, {name, ParseExpr()}));
    } while (!failed() && Accept(TOK_COMMA));
    Expect(TOK_RPAR);
    return List(elements);
  }

  // ---- DATA and implied-DO lists ----

  AST_INDEX DataGroups() {
    std::vector<AST_INDEX> groups;
    while (!failed()) {
      std::vector<AST_INDEX> vars;
      do {
        vars.push_back(DataItem(0, true));
      } while (!failed() && Accept(TOK_COMMA));
      const AST_INDEX values = SlashedValues();
      groups.push_back(Node(DATA_ELT, {List(vars), values}));
      if (failed() || AtEnd()) break;
      // The comma between groups is optional and its absence is not recorded.
      Accept(TOK_COMMA);
    }
    return List(groups);
  }

  // /value, count*value, .../
  AST_INDEX SlashedValues() {
    // Reads the values of a DATA group and the initial values in a type statement. Each is a plain
    // constant and not an expression, because ParseExpr would take the closing slash for a
    // division.
    Expect(TOK_SLASH);
    std::vector<AST_INDEX> values;
    do {
      values.push_back(DataValue());
    } while (!failed() && Accept(TOK_COMMA));
    Expect(TOK_SLASH);
    return List(values);
  }

  AST_INDEX DataValue() {
    const int code = Peek().code;
    // Needs two tokens: 3*0.0 and n*0.0 give a REPEAT with count and value, while 3 or n alone
    // goes on to ConstantValue untouched.
    if ((code == TOK_ICON || code == TOK_NAME) && Peek(1).code == TOK_STAR) {
      const ParseToken count = Take();
      Take();
      const AST_INDEX count_node =
          count.code == TOK_ICON ? Constant(count) : Identifier(count.text);
      return Node(REPEAT, {count_node, ConstantValue()});
    }
    return ConstantValue();
  }

  AST_INDEX ConstantValue() {
    // Must come before the name test, or the Z of Z'7FF' would be taken as the name of a constant
    // and the string would be left behind.
    if (TypelessConstantAhead()) {
      Fail(kTypelessConstantMessage);
      return ast_null_node;
    }
    if (Peek().code == TOK_NAME) return Identifier(Take().text);
    if (Accept(TOK_LPAR)) {
      const AST_INDEX real = ParseSignedConstant();
      Expect(TOK_COMMA);
      const AST_INDEX imaginary = ParseSignedConstant();
      Expect(TOK_RPAR);
      return Node(COMPLEX_CONSTANT, {real, imaginary});
    }
    return ParseSignedConstant();
  }

  static bool IsTypelessLetter(const std::string& text) {
    return text.size() == 1 && std::strchr("zZxXoObB", text[0]) != nullptr;
  }

  // Z'7FF', X'7FF', O'17', B'101' or the postfix '7FF'X of older compilers.
  bool TypelessConstantAhead() {
    const ParseToken& first = Peek();
    // first refers into the token buffer, which Peek(1) may move. Its fields are therefore read
    // before Peek(1) in both lines.
    if (first.code == TOK_NAME) return IsTypelessLetter(first.text) && Peek(1).code == TOK_SCON;
    return first.code == TOK_SCON && Peek(1).code == TOK_NAME && IsTypelessLetter(Peek(1).text);
  }

  // An implied-DO list starts here when, inside the parenthesis, a comma at
  // its own level is followed by "name =".
  bool ImpliedDoAhead() {
    int level = 0;
    for (std::size_t k = 0;; ++k) {
      const int code = Peek(k).code;
      if (code == TOK_EOS || code == TOK_EOF) return false;
      if (code == TOK_LPAR) ++level;
      // (a+b)*c ends here at level 0 and is read as an expression.
      if (code == TOK_RPAR && --level == 0) return false;
      // For ((a(i,j), i=1,3), j=1,2) the comma inside a(i,j) is at level 3 and the one before i=
      // at level 2; the one before j= is at level 1 and decides. The inner list is found when
      // DataItem is called for it.
      if (level == 1 && code == TOK_COMMA && Peek(k + 1).code == TOK_NAME &&
          Peek(k + 2).code == TOK_EQUAL) {
        return true;
      }
    }
  }

  // An item of a DATA variable list (`in_data`) or of an I/O list.
  AST_INDEX DataItem(int depth, bool in_data) {
    if (Peek().code == TOK_LPAR && ImpliedDoAhead()) return ImpliedDo(depth + 1, in_data);
    if (in_data) return ParseDataVariable();
    return ParseExpr();
  }

  // A DATA variable ends at the slash that opens the values.
  AST_INDEX ParseDataVariable() {
    // ParseExpr cannot be used for the whole variable, as it would read the slash as a division;
    // inside parentheses it is fine, since it stops at the closing one.
    const AST_INDEX name = Name();
    if (Peek().code != TOK_LPAR) return name;
    // Reparse as an expression up to the slash: subscripts and substrings.
    std::vector<AST_INDEX> subscripts;
    Take();
    AST_INDEX result = ast_null_node;
    AST_INDEX lower = ast_null_node;
    bool colon = false;
    if (Accept(TOK_COLON)) {
      colon = true;
    } else {
      do {
        subscripts.push_back(ParseExpr());
      } while (!failed() && Accept(TOK_COMMA));
      // One subscript followed by a colon was really a lower bound: c(2:3) gives SUBSTRING(c, 2,
      // 3). With more than one the colon is left to fail.
      if (subscripts.size() == 1 && Accept(TOK_COLON)) {
        colon = true;
        lower = subscripts[0];
      }
    }
    if (colon) {
      const AST_INDEX upper = Peek().code == TOK_RPAR ? ast_null_node : ParseExpr();
      Expect(TOK_RPAR);
      return Node(SUBSTRING, {name, lower, upper});
    }
    Expect(TOK_RPAR);
    result = Node(SUBSCRIPT, {name, List(subscripts)});
    if (!Accept(TOK_LPAR)) return result;
    // Second parenthesis, as in a(1)(2:3); here the colon is required and either bound may be
    // null.
    lower = Peek().code == TOK_COLON ? ast_null_node : ParseExpr();
    Expect(TOK_COLON);
    const AST_INDEX upper = Peek().code == TOK_RPAR ? ast_null_node : ParseExpr();
    Expect(TOK_RPAR);
    return Node(SUBSTRING, {result, lower, upper});
  }

  AST_INDEX ImpliedDo(int depth, bool in_data) {
    // The outermost list has depth 1, so 64 levels pass and the 65th fails.
    if (depth > kMaxImpliedDoDepth) {
      Fail(kNestingTooDeepMessage);
      return ast_null_node;
    }
    Expect(TOK_LPAR);
    std::vector<AST_INDEX> items;
    while (!failed()) {
      // The items test makes sure that at least one item comes before the control variable.
      if (!items.empty() && Peek().code == TOK_NAME && Peek(1).code == TOK_EQUAL) {
        const AST_INDEX var = Name();
        Take();
        const AST_INDEX from = ParseExpr();
        Expect(TOK_COMMA);
        const AST_INDEX to = ParseExpr();
        const AST_INDEX step = Accept(TOK_COMMA) ? ParseExpr() : ast_null_node;
        Expect(TOK_RPAR);
        return Node(IMPLIED_DO, {List(items), var, from, to, step});
      }
      items.push_back(DataItem(depth, in_data));
      Expect(TOK_COMMA);
    }
    return ast_null_node;
  }

  AST_INDEX DataListIfAny(bool leading_comma) {
    // Null when the statement ends here, as opposed to an empty list. Otherwise READ f, x needs
    // its comma, while after a control list it may be missing.
    if (AtEnd()) return ast_null_node;
    if (leading_comma) {
      Expect(TOK_COMMA);
    } else {
      Accept(TOK_COMMA);  // a comma after the control list is a common extension
    }
    std::vector<AST_INDEX> items;
    do {
      items.push_back(DataItem(0, false));
    } while (!failed() && Accept(TOK_COMMA));
    return List(items);
  }

  // ---- executable statements ----

  void Assignment(AST_INDEX label, StatementToken& token) {
    const AST_INDEX target = ParseVariable();
    Expect(TOK_EQUAL);
    const AST_INDEX value = ParseExpr();
    // target may be null after a failure, so it must not be examined before this test.
    if (failed()) return;
    if (LooksLikeStatementFunction(target)) {
      const AST_INDEX name = ast_get_son_n(target, 1);
      const AST_INDEX formals = ast_get_son_n(target, 2);
      // A node has one father, so name and formals are detached before STMT_FUNCTION takes them.
      // The emptied SUBSCRIPT is in no tree and goes when Parse frees the unlinked nodes. f(x) =
      // x*2 ends as STMT_FUNCTION(label, f, (x), x*2).
      ast_put_son_n(target, 1, ast_null_node);
      ast_put_son_n(target, 2, ast_null_node);
      return Simple(token, Node(STMT_FUNCTION, {label, name, formals, value}));
    }
    Simple(token, Node(ASSIGNMENT, {label, target, value}));
  }

  // name(a, b, ...) = expr with plain names as arguments defines a statement
  // function; the type checker turns it back into an assignment where the
  // name is an array.
  static bool LooksLikeStatementFunction(AST_INDEX target) {
    if (ast_get_node_type(target) != SUBSCRIPT) return false;
    for (AST_INDEX arg = list_first(ast_get_son_n(target, 2)); arg != ast_null_node;
         arg = list_next(arg)) {
      // a(i+1), a(1) and a((i)) are assignments by this test; a(i) counts as a definition, and so
      // does f() because the loop has nothing to refuse.
      if (ast_get_node_type(arg) != IDENTIFIER || ast_get_parens(arg)) return false;
    }
    return true;
  }

  AST_INDEX Condition() {
    Expect(TOK_LPAR);
    const AST_INDEX condition = ParseExpr();
    Expect(TOK_RPAR);
    return condition;
  }

  void If(AST_INDEX label, StatementToken& token) {
    const AST_INDEX condition = Condition();
    if (failed()) return;
    if (Accept(TOK_THEN)) return Opening(token, StmtClass::kIfThen, {label, condition});
    const ParseToken keyword = Take();
    StatementToken inner;
    // The inner statement goes through the same routines with no label, and fills its own token.
    // FORMAT fails here for lack of one.
    Dispatch(keyword, ast_null_node, inner);
    if (failed()) return;
    // Statements that open or close a compound, such as DO or ELSE, are refused; they have loose
    // parts and no node to put in the list.
    if (inner.stmt_class != StmtClass::kSimple) {
      Fail();
      return;
    }
    Simple(token, Node(LOGICAL_IF, {label, condition, List({inner.parts[0]})}));
  }

  void ElseIf(AST_INDEX label, StatementToken& token) {
    const AST_INDEX condition = Condition();
    Expect(TOK_THEN);
    Opening(token, StmtClass::kElseIf, {label, condition});
  }

  void ArithmeticIf(AST_INDEX label, StatementToken& token) {
    const AST_INDEX condition = Condition();
    const AST_INDEX negative = ParseLabelRef();
    Expect(TOK_COMMA);
    const AST_INDEX zero = ParseLabelRef();
    Expect(TOK_COMMA);
    const AST_INDEX positive = ParseLabelRef();
    Simple(token, Node(ARITHMETIC_IF, {label, condition, negative, zero, positive}));
  }

  AST_INDEX LabelsInParens() {
    Expect(TOK_LPAR);
    std::vector<AST_INDEX> labels;
    do {
      labels.push_back(ParseLabelRef());
    } while (!failed() && Accept(TOK_COMMA));
    Expect(TOK_RPAR);
    return List(labels);
  }

  void Goto(int code, AST_INDEX label, StatementToken& token) {
    if (code == TOK_COMPUTEDGOTO) {
      const AST_INDEX labels = LabelsInParens();
      const bool comma = Accept(TOK_COMMA);
      const AST_INDEX node = Node(COMPUTED_GOTO, {label, labels, ParseExpr()});
      if (!comma) SetNoComma(node);
      return Simple(token, node);
    }
    if (Peek().code == TOK_ICON) return Simple(token, Node(GOTO, {label, ParseLabelRef()}));
    const AST_INDEX name = Name();
    const bool comma = Accept(TOK_COMMA);
    // go to k has null labels, go to k, (10,20) has a list.
    const AST_INDEX labels = AtEnd() ? ast_null_node : LabelsInParens();
    const AST_INDEX node = Node(ASSIGNED_GOTO, {label, name, labels});
    if (!comma) SetNoComma(node);
    Simple(token, node);
  }

  void Assign(AST_INDEX label, StatementToken& token) {
    const AST_INDEX target = ParseLabelRef();
    Expect(TOK_TO);
    Simple(token, Node(ASSIGN, {label, target, Name()}));
  }

  // name [( [args] )]; an argument *label is an alternate return.
  AST_INDEX Invocation() {
    const AST_INDEX name = Name();
    // call s leaves this null, call s() gives an empty list.
    AST_INDEX args = ast_null_node;
    if (Accept(TOK_LPAR)) {
      std::vector<AST_INDEX> items;
      if (!Accept(TOK_RPAR)) {
        do {
          if (Accept(TOK_STAR)) {
            items.push_back(Node(RETURN_LABEL, {ParseLabelRef()}));
          } else {
            items.push_back(ParseExpr());
          }
        } while (!failed() && Accept(TOK_COMMA));
        Expect(TOK_RPAR);
      }
      args = List(items);
    }
    return Node(INVOCATION, {name, args});
  }

  void Loop(StmtClass stmt_class, AST_INDEX label, StatementToken& token) {
    AST_INDEX terminal = ast_null_node;
    if (Peek().code == TOK_ICON) {
      terminal = ParseLabelRef();
      // do 10, i=1,n has the comma; without it the flag goes on the label reference, since the
      // loop has no node yet.
      if (!Accept(TOK_COMMA)) SetNoComma(terminal);
    }
    AST_INDEX control = ast_null_node;
    // WHILE may come as its own token or as a plain name; as a name it counts just before a
    // parenthesis, so do while = 1, 5 still has a loop variable called while.
    const bool while_word =
        Peek().code == TOK_NAME && Peek().text == "while" && Peek(1).code == TOK_LPAR;
    if (Accept(TOK_WHILE) || (while_word && Take().code == TOK_NAME)) {
      control = Node(CONDITIONAL, {Condition()});
    } else {
      const AST_INDEX var = Name();
      Expect(TOK_EQUAL);
      const AST_INDEX from = ParseExpr();
      Expect(TOK_COMMA);
      const AST_INDEX to = ParseExpr();
      const AST_INDEX step = Accept(TOK_COMMA) ? ParseExpr() : ast_null_node;
      control = Node(INDUCTIVE, {var, from, to, step});
    }
    Opening(token, stmt_class, {label, terminal, control});
  }

  // ---- input and output ----

  AST_INDEX Unit() { return Accept(TOK_STAR) ? Star() : ParseExpr(); }

  AST_INDEX FormatValue() {
    if (Accept(TOK_STAR)) return Star();
    // A lone integer is a statement label. With anything else behind it, it is the start of an
    // expression.
    if (Peek().code == TOK_ICON &&
        (Peek(1).code == TOK_COMMA || Peek(1).code == TOK_RPAR || Peek(1).code == TOK_EOS)) {
      return ParseLabelRef();
    }
    return ParseExpr();
  }

  AST_INDEX IoValueOf(IoValue value) {
    switch (value) {
      case IoValue::kUnit:
        return Unit();
      case IoValue::kFormat:
        return FormatValue();
      case IoValue::kLabel:
        return ParseLabelRef();
      case IoValue::kExpr:
        return ParseExpr();
    }
    return ast_null_node;
  }

  // (control items): keyword=value items; a leading item without a keyword
  // is the unit, a second one the format.
  AST_INDEX ControlList(int statement_type) {
    if (Peek().code != TOK_LPAR) {
      Fail();
      return ast_null_node;
    }
    // The parenthesis is already in the buffer, so the switch goes on before the token behind it
    // is read. Taking the parenthesis moves pos_ and reads nothing. A Peek past it before this
    // line would fetch a token with the switch off.
    SetIOControl(true);
    Take();
    std::vector<AST_INDEX> items;
    int positional = 0;
    while (!failed()) {
      if (Peek().code == TOK_IOKWD) {
        const ParseToken keyword = Take();
        Expect(TOK_EQUAL);
        const IoKeywordEntry* entry = FindIoKeyword(keyword.iokwd);
        if (entry == nullptr) {
          Fail();
          break;
        }
        const int node_type =
            statement_type == INQUIRE ? entry->inquire_node_type : entry->node_type;
        items.push_back(Node(node_type, {IoValueOf(entry->value)}));
      } else if (positional == 0) {
        // write (6, 100, err=9) gives UNIT_SPECIFY of 6, FMT_SPECIFY of label 100 and ERR_SPECIFY
        // of label 9; a third item without a keyword fails.
        items.push_back(Node(UNIT_SPECIFY, {Unit()}));
        ++positional;
      } else if (positional == 1) {
        items.push_back(Node(FMT_SPECIFY, {FormatValue()}));
        ++positional;
      } else {
        Fail();
        break;
      }
      if (Peek().code == TOK_RPAR) break;
      Expect(TOK_COMMA);
    }
    // The closing parenthesis has been peeked but nothing after it read, so the data list is lexed
    // with the switch off. The breaks and a failed loop all pass through here, so the switch is
    // not left on.
    SetIOControl(false);
    Expect(TOK_RPAR);
    return List(items);
  }

  void Read(AST_INDEX label, StatementToken& token) {
    // read (5,*) x takes this branch, read *, x the one below.
    if (Peek().code == TOK_LPAR) {
      const AST_INDEX control = ControlList(READ_LONG);
      return Simple(token, Node(READ_LONG, {label, control, DataListIfAny(false)}));
    }
    const AST_INDEX format = FormatValue();
    Simple(token, Node(READ_SHORT, {label, format, DataListIfAny(true)}));
  }

  void Print(AST_INDEX label, StatementToken& token) {
    const AST_INDEX format = FormatValue();
    Simple(token, Node(PRINT, {label, format, DataListIfAny(true)}));
  }

  void Positioning(int short_type, int long_type, AST_INDEX label, StatementToken& token) {
    // rewind (5) takes a control list, rewind 5 a bare unit; the node type keeps the two apart.
    if (Peek().code == TOK_LPAR) {
      return Simple(token, Node(long_type, {label, ControlList(long_type)}));
    }
    Simple(token, Node(short_type, {label, Unit()}));
  }

  void FormatStatement(AST_INDEX label, StatementToken& token) {
    if (label == ast_null_node) {
      Fail(kFormatNeedsLabelMessage);
      return;
    }
    // The text after the keyword is expected as one token and stored uninterpreted.
    if (Peek().code != TOK_FORMAT_TEXT) {
      Fail();
      return;
    }
    Simple(token, Node(FORMAT, {label, Leaf(TEXT, Take().text, kClassFormat)}));
  }

  // ---- parallel statements ----

  void Task(AST_INDEX label, StatementToken& token) {
    const AST_INDEX invocation = Invocation();
    AST_INDEX posting = ast_null_node;
    if (!failed() && Peek().code == TOK_COMMA) {
      Take();
      // After the comma is taken and before Expect reads on, so that POSTING comes as a keyword.
      NeedKeyword();
      Expect(TOK_POSTING);
      posting = Posting();
    }
    Simple(token, Node(TASK, {label, invocation, posting}));
  }

  // var [, TO expr | , INC expr]
  AST_INDEX Posting() {
    const AST_INDEX var = ParseVariable();
    AST_INDEX how = ast_null_node;
    if (!failed() && Peek().code == TOK_COMMA) {
      Take();
      NeedKeyword();
      const int code = Take().code;
      if (code == TOK_TO || code == TOK_INC) {
        how = Node(code == TOK_TO ? POST_TO : POST_INC, {ParseExpr()});
      } else {
        Fail();
      }
    }
    return Node(POSTING, {var, how});
  }

  void Wait(AST_INDEX label, StatementToken& token) {
    const AST_INDEX var = ParseVariable();
    const AST_INDEX count = Accept(TOK_COMMA) ? ParseExpr() : ast_null_node;
    Simple(token, Node(WAIT, {label, var, count}));
  }

  void SetBarrier(AST_INDEX label, StatementToken& token) {
    // Relies on nothing past SET having been read yet.
    NeedKeyword();
    Expect(TOK_BARRIER);
    const AST_INDEX var = ParseVariable();
    Accept(TOK_COMMA);
    Simple(token, Node(SET_BARRIER, {label, var, ParseExpr()}));
  }

  void ParBegin(AST_INDEX label, StatementToken& token) {
    AST_INDEX var = ast_null_node;
    AST_INDEX count = ast_null_node;
    // Without operands both parts stay null; otherwise both are required.
    if (!AtEnd()) {
      var = ParseVariable();
      Expect(TOK_COMMA);
      count = ParseExpr();
    }
    Opening(token, StmtClass::kParBegin, {label, var, count});
  }

  void ParallelCase(AST_INDEX label, StatementToken& token) {
    std::vector<AST_INDEX> values;
    while (!failed() && !AtEnd()) {
      values.push_back(ParseExpr());
      if (!AtEnd()) Expect(TOK_COMMA);
    }
    Opening(token, StmtClass::kParallelCase, {label, List(values)});
  }

  // A view of the caller's text, which must outlive the parser; ErrorToken reads it again to quote
  // the statement.
  std::string_view text_;
};

}  // namespace

std::string StatementTextForError(std::string_view text) {
  // Marks at the end would give continuation lines with nothing on them.
  while (!text.empty() && (text.back() == kEndOfLineMark || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  std::string out;
  for (const char c : text) {
    if (c == kEndOfLineMark) {
      // Five blanks put the & in column 6, where fixed-form Fortran expects the continuation
      // character.
      out += "\n     &";
    } else {
      out += c;
    }
  }
  return out;
}

bool fp1_Parse(std::string_view text, StatementToken* token) {
  // Declared before the parser, which keeps a reference to it.
  StatementLexer lexer;
  StatementParser parser(lexer, text);
  *token = parser.Parse();
  // False still leaves a filled token: its ERROR node belongs to the caller like the parts of any
  // other and can go to fp1_Destroy.
  return token->stmt_class != StmtClass::kError;
}

StatementToken fp1_Copy(const StatementToken& token) {
  StatementToken copy = token;
  // The assignment above copies indexes, so both tokens would name the same nodes; each part is
  // replaced by a copy of its tree, and either token can then be destroyed alone.
  for (AST_INDEX& part : copy.parts) part = tree_copy(part);
  return copy;
}

void fp1_Destroy(StatementToken& token) {
  for (AST_INDEX& part : token.parts) {
    // A part that was linked into a tree has a father and is left to that tree; one that was freed
    // with a tree is no longer live. The liveness test comes first, since a dead index must not be
    // asked for its father.
    if (part != ast_null_node && ast_is_live(part) && ast_get_father(part) == ast_null_node) {
      tree_free(part);
    }
    // Nulled parts make a second call do nothing.
    part = ast_null_node;
  }
  token.stmt_class = StmtClass::kNone;
}

}  // namespace korvex
