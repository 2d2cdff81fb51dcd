// The template interpreter and the tables of node templates, line templates
// and operator precedences. The exact spelling of all generated Fortran is
// fixed by these tables.
#include "syntax/unparse_templates.h"

#include <array>

#include "syntax/ast_node_types.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Pairs the letter that follows a backslash in a template with the style bit it toggles.
struct StyleLetter {
  char letter;
  int style;
};

// A letter listed here is taken as a toggle after a backslash, so it cannot also be written as an
// escaped character. Other characters can: the VALUE_PARAMETER template starts with an escaped
// percent sign, which puts a plain "%" before "val(".
constexpr StyleLetter kStyleLetters[] = {
    {'b', kStyleBold},    {'h', kStyleHalfBright}, {'i', kStyleItalic},
    {'r', kStyleReverse}, {'u', kStyleUnderline},
};

// Returns 0 for a letter that is no style. Next() reads that 0 as "an escaped plain character", so
// a style bit in the table must be nonzero.
int StyleOfLetter(char letter) {
  for (const StyleLetter& entry : kStyleLetters) {
    if (entry.letter == letter) return entry.style;
  }
  return 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// --- the interpreter ----------------------------------------------------------

TemplateEvent TemplateCursor::Next(TemplatePredicates& predicates) {
  // Only braces send the loop round again; any other input returns one event. The whole state is
  // text_ and pos_, so a caller can stop after an event, run other templates and resume here
  // later.
  while (pos_ < text_.size()) {
    const char c = text_[pos_++];
    switch (c) {
      case '\\': {
        // A backslash that ends the template has nothing to escape and is output itself.
        if (pos_ >= text_.size()) return {TemplateEventKind::kChar, c, 0};
        const char next = text_[pos_++];
        const int style = StyleOfLetter(next);
        if (style != 0) return {TemplateEventKind::kStyle, 0, style};
        return {TemplateEventKind::kChar, next, 0};
      }
      case '%': {
        // The character after "%" is consumed only when it is "s" or a digit; otherwise the
        // percent sign is output and that character is read afresh on the next call.
        if (pos_ < text_.size() && text_[pos_] == 's') {
          ++pos_;
          return {TemplateEventKind::kText, 0, 0};
        }
        if (pos_ < text_.size() && IsDigit(text_[pos_])) {
          // A part number is a single digit: "%12" yields part 1 and then the character "2".
          return {TemplateEventKind::kPart, 0, text_[pos_++] - '0'};
        }
        return {TemplateEventKind::kChar, c, 0};
      }
      case '@':
        return {TemplateEventKind::kIndent, 0, 0};
      case '{':
        // A group that holds needs no further handling: pos_ stands on its first character and the
        // loop reads on. One that fails is jumped over as a whole, so nothing in it produces an
        // event.
        if (!OpenGroup(predicates)) SkipGroup();
        continue;
      case '}':
        // No nesting depth has to be tracked here. SkipGroup consumes the closing brace of a
        // skipped group, so a brace met at this point ends a written one.
        continue;  // end of a group that was written
      default:
        return {TemplateEventKind::kChar, c, 0};
    }
  }
  // The default event has kind kEnd. pos_ stays at the end, so further calls return kEnd again.
  return {};
}

// On entry pos_ is just behind the "{". For "{exists(%2)*%2}" the name is "exists" and the part is
// 2, and pos_ ends on the "*", the first character of the group's content.
bool TemplateCursor::OpenGroup(TemplatePredicates& predicates) {
  bool negate = false;
  if (pos_ < text_.size() && text_[pos_] == '!') {
    negate = true;
    ++pos_;
  }
  const std::size_t open = text_.find('(', pos_);
  // The header has the fixed shape "(%N)", four characters from the parenthesis on. The length is
  // checked first, so that the three characters tested by the next assertion lie inside the text.
  KORVEX_ASSERT(open != std::string_view::npos && open + 4 <= text_.size());
  const std::string_view name = text_.substr(pos_, open - pos_);
  KORVEX_ASSERT(text_[open + 1] == '%' && IsDigit(text_[open + 2]) && text_[open + 3] == ')');
  const int part = text_[open + 2] - '0';
  pos_ = open + 4;
  // Comparing with negate flips the answer for "{!name": a predicate that is true then gives
  // false, and the group is skipped.
  return predicates.Evaluate(name, part) != negate;
}

// Counts braces until the group is balanced, without evaluating the predicates of nested groups.
// In "{show(%1){placeholder(%1)/}%1{placeholder(%1)/} }%2" the depth goes 1, 2, 1, 2, 1, 0, and
// reading resumes at the final "%2".
void TemplateCursor::SkipGroup() {
  int depth = 1;
  while (pos_ < text_.size() && depth > 0) {
    const char c = text_[pos_++];
    if (c == '\\') {
      // The escaped character is stepped over, so that an escaped brace does not change the depth.
      ++pos_;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    }
  }
  // The text ran out before the group was closed: the braces of the template are not balanced.
  KORVEX_ASSERT(depth == 0);
}

// Drives one cursor to its end and turns each event into a call. `procedures` also answers the
// predicates, since FormatProcedures derives from TemplatePredicates. A part is handed over as a
// bare number; finding and writing it, with any nested template, is up to OutputPart.
int ftt_format(std::string_view text, FormatProcedures& procedures) {
  TemplateCursor cursor(text);
  for (TemplateEvent event = cursor.Next(procedures); event.kind != TemplateEventKind::kEnd;
       event = cursor.Next(procedures)) {
    switch (event.kind) {
      case TemplateEventKind::kChar:
        procedures.OutputChar(event.ch);
        break;
      case TemplateEventKind::kText:
        procedures.OutputText();
        break;
      case TemplateEventKind::kPart:
        procedures.OutputPart(event.value);
        break;
      case TemplateEventKind::kIndent:
        procedures.MoveToIndent();
        break;
      case TemplateEventKind::kStyle:
        procedures.ToggleStyle(event.value);
        break;
      // The loop condition already stops on kEnd; the case is listed so that the switch names
      // every kind.
      case TemplateEventKind::kEnd:
        break;
    }
  }
  return 0;
}

// --- node templates -------------------------------------------------------------

namespace {

// Ties a node type to its template. Rows may stand in any order, because IndexNodeTemplates places
// them by type.
struct NodeTemplateRow {
  int node_type;
  const char* text;
};

// Every statement template begins with the label group and "@", so a label
// sits in columns 1-5 and the statement starts at the indentation column.
constexpr NodeTemplateRow kNodeTemplates[] = {
    {COMMON, "{exists(%1)%1}@common %2"},
    {COMMON_ELT, "{show(%1){placeholder(%1)/}%1{placeholder(%1)/} }%2"},
    {DIMENSION, "{exists(%1)%1}@dimension %2"},
    {EQUIVALENCE, "{exists(%1)%1}@equivalence %2"},
    {EQUIV_ELT, "(%1)"},
    {TYPE_STATEMENT, "{exists(%1)%1}@%2{comma(%0),} %3"},
    {ARRAY_DECL_LEN, "%1{exists(%3)(%3)}{exists(%2)*%2}{exists(%4) /%4/}"},
    {EXTERNAL, "{exists(%1)%1}@external %2"},
    {IMPLICIT, "{exists(%1)%1}@implicit %2"},
    {IMPLICIT_ELT, "%1 (%2)"},
    {IMPLICIT_PAIR, "%1-%2"},
    {INTRINSIC, "{exists(%1)%1}@intrinsic %2"},
    {PARAMETER, "{exists(%1)%1}@parameter (%2)"},
    {PARAM_ELT, "%1 = %2"},
    {SAVE, "{exists(%1)%1}@save{exists(%2) %2}"},
    {COMMENT, "{exists(%1)C}@{exists(%1)%1}"},
    {ENTRY, "{exists(%1)%1}@entry %2{exists(%3)(%3)}"},
    {DATA, "{exists(%1)%1}@data %2"},
    {IMPLIED_DO, "(%1, %2 = %3, %4{exists(%5), %5})"},
    {DATA_ELT, "%1 /%2/"},
    {STMT_FUNCTION, "{exists(%1)%1}@%2(%3) = %4"},
    {FORMAT, "{exists(%1)%1}@format %2"},
    {ASSIGN, "{exists(%1)%1}@assign %2 to %3"},
    {ASSIGNMENT, "{exists(%1)%1}@%2 = %3"},
    {BACKSPACE_SHORT, "{exists(%1)%1}@backspace %2"},
    {BACKSPACE_LONG, "{exists(%1)%1}@backspace (%2)"},
    {CALL, "{exists(%1)%1}@call %2"},
    {CLOSE, "{exists(%1)%1}@close (%2)"},
    {CONTINUE, "{exists(%1)%1}@continue"},
    {ENDFILE_SHORT, "{exists(%1)%1}@endfile %2"},
    {ENDFILE_LONG, "{exists(%1)%1}@endfile (%2)"},
    {ASSIGNED_GOTO, "{exists(%1)%1}@goto %2{exists(%3){comma(%0),} (%3)}"},
    {COMPUTED_GOTO, "{exists(%1)%1}@goto (%2){comma(%0),} %3"},
    {GOTO, "{exists(%1)%1}@goto %2"},
    {ARITHMETIC_IF, "{exists(%1)%1}@if (%2) %3, %4, %5"},
    {LOGICAL_IF, "{exists(%1)%1}@if (%2) %3"},
    {INQUIRE, "{exists(%1)%1}@inquire (%2)"},
    {OPEN, "{exists(%1)%1}@open (%2)"},
    {PAUSE, "{exists(%1)%1}@pause{exists(%2) %2}"},
    {PRINT, "{exists(%1)%1}@print %2{exists(%3), %3}"},
    {READ_SHORT, "{exists(%1)%1}@read %2{exists(%3), %3}"},
    {READ_LONG, "{exists(%1)%1}@read (%2){exists(%3) %3}"},
    {RETURN, "{exists(%1)%1}@return{exists(%2) %2}"},
    {REWIND_SHORT, "{exists(%1)%1}@rewind %2"},
    {REWIND_LONG, "{exists(%1)%1}@rewind (%2)"},
    {STOP, "{exists(%1)%1}@stop{exists(%2) %2}"},
    {WRITE, "{exists(%1)%1}@write (%2){exists(%3) %3}"},
    {AT, "{exists(%1)%1}@at %2"},
    {TRACEON, "{exists(%1)%1}@trace on"},
    {TRACEOFF, "{exists(%1)%1}@trace off"},
    {UNIT, "\tunit(%1)"},
    {SUBCHK, "\tsubchk{exists(%1)(%1)}"},
    {TRACE, "\ttrace"},
    {INIT, "\tinit{exists(%1)(%1)}"},
    {SUBTRACE, "\tsubtrace"},
    {TASK, "{exists(%1)%1}@{show(%0)create }task %2{exists(%3), posting %3}"},
    {VALUE_PARAMETER, "\\%val(%1)"},
    {TASK_COMMON, "{exists(%1)%1}@task common %2"},
    {LOCK, "{exists(%1)%1}@lock %2"},
    {UNLOCK, "{exists(%1)%1}@unlock %2"},
    {WAIT, "{exists(%1)%1}@wait %2{exists(%3): until %3}"},
    {POST, "{exists(%1)%1}@post %2"},
    {POSTING, "%1{exists(%2): %2}"},
    {POST_TO, "to %1"},
    {POST_INC, "inc %1"},
    {CLEAR, "{exists(%1)%1}@clear %2"},
    {SET_BARRIER, "{exists(%1)%1}@set %2: %3"},
    {BLOCK, "{exists(%1)%1}@block %2"},
    {SEMAPHORE, "semaphore"},
    {EVENT, "event"},
    {BARRIER, "barrier"},
    {SUBSCRIPT, "{emphasize(%0)\\b}%1(%2){emphasize(%0)\\b}"},
    {SUBSTRING, "{emphasize(%0)\\b}%1(%2:%3){emphasize(%0)\\b}"},
    {INVOCATION, "%1{exists(%2)(%2)}"},
    {BINARY_EXPONENT, "{parens(%0)(}%1 ** %2{parens(%0))}"},
    {BINARY_TIMES, "{parens(%0)(}%1 * %2{parens(%0))}"},
    {BINARY_DIVIDE, "{parens(%0)(}%1 / %2{parens(%0))}"},
    {BINARY_PLUS, "{parens(%0)(}%1 + %2{parens(%0))}"},
    {BINARY_MINUS, "{parens(%0)(}%1 - %2{parens(%0))}"},
    {BINARY_CONCAT, "{parens(%0)(}%1 // %2{parens(%0))}"},
    {BINARY_AND, "{parens(%0)(}%1 .and. %2{parens(%0))}"},
    {BINARY_OR, "{parens(%0)(}%1 .or. %2{parens(%0))}"},
    {BINARY_EQ, "{parens(%0)(}%1 .eq. %2{parens(%0))}"},
    {BINARY_NE, "{parens(%0)(}%1 .ne. %2{parens(%0))}"},
    {BINARY_GE, "{parens(%0)(}%1 .ge. %2{parens(%0))}"},
    {BINARY_GT, "{parens(%0)(}%1 .gt. %2{parens(%0))}"},
    {BINARY_LE, "{parens(%0)(}%1 .le. %2{parens(%0))}"},
    {BINARY_LT, "{parens(%0)(}%1 .lt. %2{parens(%0))}"},
    {BINARY_EQV, "{parens(%0)(}%1 .eqv. %2{parens(%0))}"},
    {BINARY_NEQV, "{parens(%0)(}%1 .neqv. %2{parens(%0))}"},
    {UNARY_MINUS, "{parens(%0)(}-%1{parens(%0))}"},
    {UNARY_NOT, "{parens(%0)(}.not. %1{parens(%0))}"},
    {CONDITIONAL, "while (%1)"},
    {INDUCTIVE, "%1 = %2, %3{exists(%4), %4}"},
    {REPETITIVE, "(%1) times"},
    {INTEGER, "integer"},
    {REAL, "real"},
    {CHARACTER, "character"},
    {DOUBLE_PRECISION, "double precision"},
    {COMPLEX, "complex"},
    {LOGICAL, "logical"},
    {EXACT, "exact precision"},
    {EXIST_QUERY, "exist = %1"},
    {OPENED_QUERY, "opened = %1"},
    {NUMBER_QUERY, "number = %1"},
    {NAMED_QUERY, "named = %1"},
    {NAME_QUERY, "name = %1"},
    {ACCESS_QUERY, "access = %1"},
    {SEQUENTIAL_QUERY, "sequential = %1"},
    {DIRECT_QUERY, "direct = %1"},
    {FORM_QUERY, "form = %1"},
    {FORMATTED_QUERY, "formatted = %1"},
    {UNFORMATTED_QUERY, "unformatted = %1"},
    {RECL_QUERY, "recl = %1"},
    {BLANK_QUERY, "blank = %1"},
    {NEXTREC_QUERY, "nextrec = %1"},
    {IOSTAT_QUERY, "iostat = %1"},
    {FILE_SPECIFY, "file = %1"},
    {FMT_SPECIFY, "{show(%0)fmt = }%1"},
    {REC_SPECIFY, "rec = %1"},
    {END_SPECIFY, "end = %1"},
    {STATUS_SPECIFY, "status = %1"},
    {ACCESS_SPECIFY, "access = %1"},
    {FORM_SPECIFY, "form = %1"},
    {RECL_SPECIFY, "recl = %1"},
    {BLANK_SPECIFY, "blank = %1"},
    {UNIT_SPECIFY, "{show(%0)unit = }%1"},
    {ERR_SPECIFY, "err = %1"},
    {LABEL_DEF, "%s"},
    {LABEL_REF, "%s"},
    {COMPLEX_CONSTANT, "(%1, %2)"},
    {CONSTANT, "{parens(%0)(}%s{parens(%0))}"},
    {LETTER, "%s"},
    {TEXT, "%s"},
    {IDENTIFIER, "{parens(%0)(}{emphasize(%0)\\b}%s{emphasize(%0)\\b}{parens(%0))}"},
    {STAR, "{parens(%0)(}*{parens(%0))}"},
    {RETURN_LABEL, "*%1"},
    {TYPE_LEN, "%1{exists(%2)*%2}"},
    {DIM, "{exists(%1)%1:}%2"},
    {REPEAT, "%1*%2"},
    {PRIVATE, "{exists(%1)%1}@private %2"},
    {STOPLOOP, "{exists(%1)%1}@stop loop{exists(%2) %2}"},
    {NONE, "none"},
    {DOUBLE_COMPLEX, "double complex"},
    {NAMELIST, "{exists(%1)%1}@namelist %2"},
    {NAMELIST_ELT, "{show(%1){placeholder(%1)/}%1{placeholder(%1)/} }%2"},
    {NML_SPECIFY, "nml = %1"},
};

// Spreads the rows into an array indexed by node type. The empty initializer leaves null for types
// without a row, which unp_NodeTemplate turns into an empty text. If a type had two rows, the
// later one would win silently.
constexpr std::array<const char*, kNumNodeTypes> IndexNodeTemplates() {
  std::array<const char*, kNumNodeTypes> index{};
  for (const NodeTemplateRow& row : kNodeTemplates) index[row.node_type] = row.text;
  return index;
}

// Being constexpr, the index is built at compile time, and a row whose node type lies outside the
// array stops the build instead of writing out of bounds.
constexpr std::array<const char*, kNumNodeTypes> kNodeTemplateIndex = IndexNodeTemplates();

// Ties a line key to its template. Unlike the node templates these rows are searched in order, so
// the first row with a key counts.
struct LineTemplateRow {
  LineTemplate key;
  const char* text;
};

// Opening and closing lines of compound statements. Parts: %1 the label,
// then the statement's own parts in the order the line step fills them.
constexpr LineTemplateRow kLineTemplates[] = {
    {LineTemplate::kNode, ""},
    {LineTemplate::kProgram, "{exists(%1)%1}@program{show(%2) %2}"},
    {LineTemplate::kSubroutine, "{exists(%1)%1}@subroutine %2{exists(%3)(%3)}"},
    {LineTemplate::kFunction, "{exists(%1)%1}@{exists(%2)%2 }function %3(%4)"},
    {LineTemplate::kBlockData, "{exists(%1)%1}@block data{show(%2) %2}"},
    {LineTemplate::kDebug, "{exists(%1)%1}@debug %2"},
    {LineTemplate::kEnd, "{exists(%1)%1}@end"},
    {LineTemplate::kDo, "{exists(%1)%1}@do %3"},
    {LineTemplate::kDoLabelled, "{exists(%1)%1}@do %2{comma(%2),} %3"},
    {LineTemplate::kEnddo, "{exists(%1)%1}@enddo"},
    {LineTemplate::kForall, "{exists(%1)%1}@forall %3"},
    {LineTemplate::kForallLabelled, "{exists(%1)%1}@forall %2{comma(%2),} %3"},
    {LineTemplate::kEndfor, "{exists(%1)%1}@endfor"},
    {LineTemplate::kParallelLoop, "{exists(%1)%1}@parallel loop %3"},
    {LineTemplate::kParallelLoopLabelled, "{exists(%1)%1}@parallel loop %2{comma(%2),} %3"},
    {LineTemplate::kEndLoop, "{exists(%1)%1}@end loop"},
    {LineTemplate::kIfThen, "{exists(%1)%1}@if (%2) then"},
    {LineTemplate::kElseIf, "{exists(%1)%1}@elseif (%2) then"},
    {LineTemplate::kElse, "{exists(%1)%1}@else"},
    {LineTemplate::kEndif, "{exists(%1)%1}@endif"},
    {LineTemplate::kParbegin, "{exists(%1)%1}@parbegin"},
    {LineTemplate::kParbeginControl, "{exists(%1)%1}@parbegin (%2 = %3)"},
    {LineTemplate::kParend, "{exists(%1)%1}@parend"},
    {LineTemplate::kParallelCase, "{exists(%1)%1}@parallel:"},
    {LineTemplate::kParallelCaseExprs, "{exists(%1)%1}@parallel:  (%2)"},
    {LineTemplate::kOtherProcesses, "{exists(%1)%1}@other processes:"},
    {LineTemplate::kStatementPlaceholder, "\t%1"},
};

// `binary` tells the two kinds of operator apart: false means unary, not "no operator". A type
// that is no operator has no row at all.
struct PrecedenceRow {
  int node_type;
  int precedence;
  bool binary;
};

// A higher number binds tighter, and equal numbers share a level, as times and divide do at 8.
// Unary minus at 7 lies between the multiplying and the adding operators. unp_NeedsParens compares
// these numbers, so changing one changes where parentheses appear: a sum (6) below a product (8)
// is written as "(a + b) * c".
constexpr PrecedenceRow kPrecedences[] = {
    {BINARY_EXPONENT, 9, true}, {BINARY_TIMES, 8, true}, {BINARY_DIVIDE, 8, true},
    {UNARY_MINUS, 7, false},    {BINARY_PLUS, 6, true},  {BINARY_MINUS, 6, true},
    {BINARY_CONCAT, 5, true},   {BINARY_EQ, 4, true},    {BINARY_NE, 4, true},
    {BINARY_GE, 4, true},       {BINARY_GT, 4, true},    {BINARY_LE, 4, true},
    {BINARY_LT, 4, true},       {UNARY_NOT, 3, false},   {BINARY_AND, 2, true},
    {BINARY_OR, 1, true},       {BINARY_EQV, 0, true},   {BINARY_NEQV, 0, true},
};

// Returns a pointer into the static table, or null for a type that is no operator. The three query
// functions below rest on this one lookup and so cannot disagree.
const PrecedenceRow* FindPrecedence(int node_type) {
  for (const PrecedenceRow& row : kPrecedences) {
    if (row.node_type == node_type) return &row;
  }
  return nullptr;
}

}  // namespace

// Gives an empty view both for a number outside the node types and for a type without a template.
// The range test must come first, because the number is used directly as an array index.
std::string_view unp_NodeTemplate(int node_type) {
  if (node_type < 0 || node_type >= kNumNodeTypes) return {};
  const char* text = kNodeTemplateIndex[node_type];
  return text != nullptr ? std::string_view(text) : std::string_view();
}

// The row for kNode is empty on purpose of its key: such a line is written from the node template
// of its node, so the renderer handles kNode before it looks here. An unknown key also gives an
// empty view.
std::string_view unp_LineTemplate(LineTemplate key) {
  for (const LineTemplateRow& row : kLineTemplates) {
    if (row.key == key) return row.text;
  }
  return {};
}

// -1 lies below the lowest real precedence. Since 0 belongs to .eqv. and .neqv., callers have to
// test for "less than 0", not for zero.
int unp_Precedence(int node_type) {
  const PrecedenceRow* row = FindPrecedence(node_type);
  return row != nullptr ? row->precedence : -1;
}

// This is not the opposite of unp_IsUnaryOperator: for a type without a precedence row both return
// false.
bool unp_IsBinaryOperator(int node_type) {
  const PrecedenceRow* row = FindPrecedence(node_type);
  return row != nullptr && row->binary;
}

bool unp_IsUnaryOperator(int node_type) {
  const PrecedenceRow* row = FindPrecedence(node_type);
  return row != nullptr && !row->binary;
}

}  // namespace korvex
