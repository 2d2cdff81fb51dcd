// The line step and the text step of the unparser. The text step keeps an
// explicit stack of open templates instead of recursing, so expressions of any
// depth render without exhausting the call stack.
#include "syntax/unparser.h"

#include <string_view>

#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/parse_errors.h"
#include "syntax/source_lines.h"
#include "syntax/statement_token.h"
#include "syntax/string_table.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Marks a node for emphasis in a display (the other flags are the parser's;
// the parenthesis bit has its own accessor).
constexpr int kDisplayEmphasis = 0x800;

// Statements are written from the indentation column: columns 1-6 hold the
// label field.
constexpr int kLabelFieldWidth = static_cast<int>(kLabelFieldColumns);

// Reading flags through here lets callers pass a null part or a list. Both give 0, which means
// shown, followed by a comma and not emphasized, because the hidden and no-comma flags are set for
// the exception.
int DisplayOf(AST_INDEX node) {
  if (node == ast_null_node || ast_get_node_type(node) == LIST_OF_NODES) return 0;
  return ast_get_display(node);
}

// The categories whose placeholder stands for a whole statement line.
bool IsStatementMetaType(int meta) {
  // The extra bits are masked off before the comparison. The range test relies on the statement
  // categories being numbered without a gap of other kinds between META_STMT and META_SUBPROGRAM.
  const int category = meta & kSonMetaMask;
  return category >= META_STMT && category <= META_SUBPROGRAM;
}

bool IsShown(AST_INDEX node) { return (DisplayOf(node) & kDisplayHidden) == 0; }

// An interior node yields an empty text instead of having its symbol read.
std::string_view LeafText(AST_INDEX node) {
  if (!is_leaf_node(node)) return {};
  return string_table_get_text(ast_get_symbol(node));
}

// The name an editor shows in place of a missing part.
std::string PlaceholderName(AST_INDEX placeholder) {
  // Label and name placeholders get names of their own; the rest fall through to the meta type's
  // name with underscores changed to hyphens.
  const int meta = ast_get_meta_type(placeholder) & kSonMetaMask;
  if (meta == META_LBL_DEF || meta == META_LBL_REF) return "lbl";
  if (meta == META_NAME) {
    const AST_INDEX owner = tree_out(placeholder);
    switch (ast_get_node_type(owner)) {
      case FUNCTION:
      case STMT_FUNCTION:
        return "func-name";
      case SUBROUTINE:
      case ENTRY:
        return "subr-name";
      // The same node type serves function references and subroutine calls, so the node around the
      // invocation decides: below CALL or TASK the name is a subroutine's, elsewhere a function's.
      case INVOCATION: {
        const int caller = ast_get_node_type(tree_out(owner));
        return caller == CALL || caller == TASK ? "subr-name" : "func-name";
      }
      default:
        break;
    }
  }
  std::string name = ast_meta_type_name(meta);
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

// Renders one line record; in the mapping modes it also watches a node or a
// character position.
class LineRenderer : public TemplatePredicates {
 public:
  // Keeps references to both arguments, so the line record and the output buffer must outlive the
  // renderer. A renderer serves one Run(): the recorded positions are not reset.
  LineRenderer(const UnparseLine& line, RenderedText& out) : line_(line), out_(out) {}

  // Has to be set before Run(), since positions are recorded while the text is being written. The
  // same holds for WatchPosition.
  void WatchNode(AST_INDEX node) { watched_node_ = node; }
  void WatchPosition(int position) { watched_position_ = position; }
  // Index of the first character of the watched node, and last() that of its final one, both
  // inclusive. Both are -1 when the node was not written or produced no characters.
  int first() const { return first_; }
  int last() const { return last_; }
  AST_INDEX producer() const { return producer_; }

  void Run();
  bool Evaluate(std::string_view name, int part) override;

 private:
  // One open template or list on the explicit stack. A template frame advances through `cursor`, a
  // list frame through the two element fields. The top frame is the one being written; those below
  // wait for it to finish.
  struct Frame {
    AST_INDEX node = ast_null_node;  // the object of the template, or the list
    bool is_list = false;
    bool is_line = false;  // the line template: parts come from the line record
    TemplateCursor cursor;
    AST_INDEX next_element = ast_null_node;
    AST_INDEX previous_element = ast_null_node;
  };

  AST_INDEX PartOf(const Frame& frame, int part) const;
  void Step();
  void StepList();
  void StepTemplate();
  void Open(AST_INDEX node);
  void Close(AST_INDEX node);
  void WriteNode(AST_INDEX node);
  void WriteSpecial(AST_INDEX node, std::string_view text, int style);
  void WriteLeafText(AST_INDEX node);
  void MoveToIndent();
  void Emit(char c, AST_INDEX producer);

  const UnparseLine& line_;
  RenderedText& out_;
  std::vector<Frame> frames_;
  // The style bits now in force. They are toggled with exclusive or, so whatever switches a bit on
  // must switch it off again, or the rest of the line keeps the style.
  int style_ = 0;
  AST_INDEX watched_node_ = ast_null_node;
  int watched_position_ = -1;
  int first_ = -1;
  int last_ = -1;
  AST_INDEX producer_ = ast_null_node;
};

// Writes the line by stepping the top frame until the stack is empty. A simple statement starts
// from its node template through WriteNode; other lines need their first frame pushed by hand,
// because their template is chosen by key and not by node type.
void LineRenderer::Run() {
  constexpr std::size_t kLineBufferStart = 100;
  out_.clear();
  out_.reserve(kLineBufferStart);
  if (line_.key == LineTemplate::kNode) {
    WriteNode(line_.node);
  } else {
    Frame frame;
    frame.node = line_.node;
    // Makes PartOf take %1 and up from the line record instead of the node's sons.
    frame.is_line = true;
    frame.cursor = TemplateCursor(unp_LineTemplate(line_.key));
    Open(line_.node);
    frames_.push_back(frame);
  }
  while (!frames_.empty()) Step();
}

AST_INDEX LineRenderer::PartOf(const Frame& frame, int part) const {
  if (part == 0) return frame.node;
  // Template parts count from 1 and the array from 0. A number beyond the record gives null, which
  // "exists" reports as absent and WriteNode writes as nothing.
  if (frame.is_line) return part <= kLineParts ? line_.parts[part - 1] : ast_null_node;
  // Nodes have different numbers of sons, so the number is checked against the node's type before
  // a son is fetched.
  const int sons = ast_son_count(ast_get_node_type(frame.node));
  return part <= sons ? ast_get_son_n(frame.node, part) : ast_null_node;
}

// Called back by the cursor while StepTemplate advances it. That cursor belongs to the top frame,
// so the top frame is the right object to resolve `part` against.
bool LineRenderer::Evaluate(std::string_view name, int part) {
  const AST_INDEX node = PartOf(frames_.back(), part);
  if (name == "exists") return node != ast_null_node;
  if (name == "show") return IsShown(node);
  if (name == "comma") return (DisplayOf(node) & kDisplayNoComma) == 0;
  if (name == "emphasize") return (DisplayOf(node) & kDisplayEmphasis) != 0;
  if (name == "parens") return unp_NeedsParens(node);
  if (name == "first") return is_first_in_list(node);
  if (name == "placeholder") return ast_get_node_type(node) == PLACE_HOLDER;
  // A name used in a template needs a branch above; a misspelt one ends here instead of quietly
  // dropping its group.
  KORVEX_FAILED_ASSERTION("unknown predicate in an unparse template");
}

void LineRenderer::Step() {
  if (frames_.back().is_list) {
    StepList();
  } else {
    StepTemplate();
  }
}

void LineRenderer::StepList() {
  Frame& frame = frames_.back();
  const AST_INDEX element = frame.next_element;
  // The end of the list, or an empty list on its first step, which writes nothing. The list is
  // copied out first, because pop_back destroys the frame that `frame` refers to.
  if (element == ast_null_node) {
    const AST_INDEX list = frame.node;
    frames_.pop_back();
    Close(list);
    return;
  }
  if (frame.previous_element != ast_null_node) {
    // The element before the gap decides the separator. Normally two elements give "a, b"; with
    // the no-comma flag on the first, the comma becomes a blank and the result is "a  b" with two
    // blanks.
    const bool comma = (DisplayOf(frame.previous_element) & kDisplayNoComma) == 0;
    Emit(comma ? ',' : ' ', frame.node);
    Emit(' ', frame.node);
  }
  frame.previous_element = element;
  // The frame must be moved on before the element is written: WriteNode may grow the vector and
  // leave the reference dangling.
  frame.next_element = list_next(element);
  WriteNode(element);  // may push a frame: `frame` is not used after this
}

void LineRenderer::StepTemplate() {
  Frame& frame = frames_.back();
  // Next() may call Evaluate, which reads the stack but pushes nothing, so the frame reference is
  // still valid afterwards.
  const TemplateEvent event = frame.cursor.Next(*this);
  // Copied because the kEnd case needs the node after its frame has been popped.
  const AST_INDEX node = frame.node;
  switch (event.kind) {
    case TemplateEventKind::kEnd:
      frames_.pop_back();
      Close(node);
      break;
    case TemplateEventKind::kChar:
      Emit(event.ch, node);
      break;
    case TemplateEventKind::kText:
      WriteLeafText(node);
      break;
    case TemplateEventKind::kPart:
      // The part usually becomes a new top frame, and this template resumes behind the "%N" once
      // that frame is finished. `frame` must not be used after the call, since the push may move
      // it.
      WriteNode(PartOf(frame, event.value));
      break;
    case TemplateEventKind::kIndent:
      MoveToIndent();
      break;
    case TemplateEventKind::kStyle:
      // Templates bracket styled text with two equal toggles, as SUBSCRIPT does with "\b" inside
      // its emphasize groups.
      style_ ^= event.value;
      break;
  }
}

// The current length is the index of the next character to be written. Only the first opening
// counts, so a node that occurs again later in the line keeps its first position.
void LineRenderer::Open(AST_INDEX node) {
  if (node == watched_node_ && first_ < 0) first_ = static_cast<int>(out_.size());
}

// The counterpart of Open. A one-character name opened at length 7 leaves length 8, so first and
// last are both 7. If nothing was written, last would fall one below first, and both return to -1.
void LineRenderer::Close(AST_INDEX node) {
  if (node == watched_node_ && first_ >= 0 && last_ < 0) {
    last_ = static_cast<int>(out_.size()) - 1;
    if (last_ < first_) first_ = last_ = -1;  // it produced nothing
  }
}

// Writes one part: a list element by element, a node by its template.
void LineRenderer::WriteNode(AST_INDEX node) {
  if (node == ast_null_node) return;  // a missing optional part writes nothing
  const int type = ast_get_node_type(node);
  // Lists have no template. Their frame starts at the first element, and StepList writes the
  // separators.
  if (type == LIST_OF_NODES) {
    Frame frame;
    frame.node = node;
    frame.is_list = true;
    frame.next_element = list_first(node);
    Open(node);
    frames_.push_back(frame);
    return;
  }
  if (type == ERROR) {
    // Son 2 of an ERROR node holds the statement's text; son 1 holds the message and is not part
    // of the line.
    WriteSpecial(node, LeafText(ast_get_son_n(node, 2)), kStyleBold);
    return;
  }
  if (type == PLACE_HOLDER) {
    // The name is a temporary string that lives until the end of this call, long enough because
    // WriteSpecial copies it out character by character.
    WriteSpecial(node, PlaceholderName(node), kStyleItalic);
    return;
  }
  const std::string_view text = unp_NodeTemplate(type);
  if (text.empty()) return;  // compound statements have lines of their own
  Frame frame;
  frame.node = node;
  frame.cursor = TemplateCursor(text);
  Open(node);
  frames_.push_back(frame);
}

// The statement text of an ERROR node keeps the source's cards, one per text
// line (a continuation card after a newline, or after an end-of-line mark
// without its first six columns). They are joined into one line again, so
// that the export cuts it where the source did.
void LineRenderer::WriteSpecial(AST_INDEX node, std::string_view text, int style) {
  Open(node);
  // Special text pushes no frame, so its style is switched on here and off again by the same
  // operation after the loop.
  style_ ^= style;
  std::size_t end = text.size();
  // Trailing blanks, newlines and end-of-line marks are cut off first, so a text that ends in them
  // leaves no blanks at the end of the line.
  while (end > 0 &&
         (text[end - 1] == ' ' || text[end - 1] == kEndOfLineMark || text[end - 1] == '\n')) {
    --end;
  }
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      // Together with the loop's own increment this passes the newline and the label field: with
      // six columns, a newline at index 10 continues the text at index 17.
      i += kLabelFieldWidth;  // the continuation card's label field
    } else if (text[i] != kEndOfLineMark) {
      Emit(text[i], node);
    }
  }
  style_ ^= style;
  Close(node);
}

// A quote that the lexer stored escaped is written doubled again.
void LineRenderer::WriteLeafText(AST_INDEX node) {
  const std::string_view text = LeafText(node);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A stored it\'s comes out as it''s. Both characters of the pair are consumed, while a
    // backslash before anything else is written unchanged.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\'') {
      Emit('\'', node);
      Emit('\'', node);
      ++i;
    } else {
      Emit(text[i], node);
    }
  }
}

void LineRenderer::MoveToIndent() {
  // The column counts from 0: with six label columns and an indentation of 2 the statement starts
  // at index 8, so a label "10" is followed by six blanks. A line already that long gets none.
  const std::size_t column = static_cast<std::size_t>(line_.indent + kLabelFieldWidth);
  // The blanks are credited to the open template's node, so a position inside the indentation
  // still maps to the statement.
  const AST_INDEX node = frames_.empty() ? line_.node : frames_.back().node;
  while (out_.size() < column) Emit(' ', node);
}

void LineRenderer::Emit(char c, AST_INDEX producer) {
  // Tested before the character is appended, while the length equals its index. The initial
  // watched position of -1 matches no length, so an unwatched run records nothing.
  if (static_cast<int>(out_.size()) == watched_position_) producer_ = producer;
  // The style goes in the high byte and the character in the low one: a bold "A" is 0x0141. The
  // cast to unsigned char keeps a character above 127 from being sign-extended into the style
  // bits.
  const auto cell = static_cast<char16_t>((style_ << 8) | static_cast<unsigned char>(c));
  out_.push_back(cell);
}

// --- the line step --------------------------------------------------------------

class LineBuilder {
 public:
  // Lines are appended to the caller's vector, which is not cleared first.
  explicit LineBuilder(std::vector<UnparseLine>& lines) : lines_(lines) {}

  void Unparse(AST_INDEX node, int indent);

 private:
  void Add(AST_INDEX node, int bracket, LineTemplate key, int indent,
           std::initializer_list<AST_INDEX> parts = {});
  void ProgramUnit(AST_INDEX node, int indent);
  void Loop(AST_INDEX node, int indent);
  void BlockIf(AST_INDEX node, int indent);
  void Guard(AST_INDEX guard, AST_INDEX block_if, int indent);
  void Parallel(AST_INDEX node, int indent);
  void ParallelCase(AST_INDEX node, int indent);
  void Error(AST_INDEX node, int indent);

  std::vector<UnparseLine>& lines_;
};

// The order of `parts` is the numbering in the line template: the first entry is %1. Trailing
// parts may be left out and keep the record's defaults. Since the index is not checked, a caller
// must pass no more than kLineParts entries.
void LineBuilder::Add(AST_INDEX node, int bracket, LineTemplate key, int indent,
                      std::initializer_list<AST_INDEX> parts) {
  UnparseLine line;
  line.node = node;
  line.bracket = bracket;
  line.key = key;
  line.indent = indent;
  int i = 0;
  for (const AST_INDEX part : parts) line.parts[i++] = part;
  lines_.push_back(line);
}

// Walks the tree in source order. Lists and GLOBAL add no line and no indentation of their own;
// constructs go to the method that writes their opening line, body and closing line; whatever is
// left becomes one simple line.
void LineBuilder::Unparse(AST_INDEX node, int indent) {
  if (node == ast_null_node) return;
  switch (ast_get_node_type(node)) {
    case LIST_OF_NODES:
      for (AST_INDEX e = list_first(node); e != ast_null_node; e = list_next(e)) {
        Unparse(e, indent);
      }
      return;
    case GLOBAL:
      Unparse(ast_get_son_n(node, 1), indent);
      return;
    case FUNCTION:
    case SUBROUTINE:
    case BLOCK_DATA:
    case DEBUG:
    case PROGRAM:
      ProgramUnit(node, indent);
      return;
    case DO:
    case DO_ALL:
    case PARALLELLOOP:
      Loop(node, indent);
      return;
    case IF:
      BlockIf(node, indent);
      return;
    case PARALLEL:
      Parallel(node, indent);
      return;
    case PARALLEL_CASE:
      ParallelCase(node, indent);
      return;
    case ERROR:
      Error(node, indent);
      return;
    case PLACE_HOLDER:
      // The placeholder is passed as part 1 of its own line, because the template writes it
      // through %1. Placeholders of other categories fall through to the simple line at the end.
      if (IsStatementMetaType(ast_get_meta_type(node))) {
        Add(node, kBracketSimple, LineTemplate::kStatementPlaceholder, indent, {node});
        return;
      }
      break;
    default:
      break;
  }
  Add(node, kBracketSimple, LineTemplate::kNode, indent);
}

// Son 1 is the label of the opening line and son 2 that of the END line. The other header sons
// depend on the unit's type and are passed in the order its line template numbers them.
void LineBuilder::ProgramUnit(AST_INDEX node, int indent) {
  const AST_INDEX label = ast_get_son_n(node, 1);
  const AST_INDEX s3 = ast_get_son_n(node, 3);
  const AST_INDEX s4 = ast_get_son_n(node, 4);
  switch (ast_get_node_type(node)) {
    case FUNCTION:
      Add(node, kBracketOpen, LineTemplate::kFunction, indent,
          {label, s3, s4, ast_get_son_n(node, 5)});
      break;
    case SUBROUTINE:
      Add(node, kBracketOpen, LineTemplate::kSubroutine, indent, {label, s3, s4});
      break;
    case BLOCK_DATA:
      Add(node, kBracketOpen, LineTemplate::kBlockData, indent, {label, s3});
      break;
    case DEBUG:
      Add(node, kBracketOpen, LineTemplate::kDebug, indent, {label, s3});
      break;
    default:  // the implicit main program has no PROGRAM statement
      // Hiding drops the opening line alone; the body and the END line are still written.
      if (IsShown(node)) Add(node, kBracketOpen, LineTemplate::kProgram, indent, {label, s3});
      break;
  }
  Unparse(gen_get_stmt_list(node), indent + 2);
  // A unit marked with a parse error code gets no END line. Blocks, IFs and parallel constructs
  // below follow the same rule for their closings.
  if (GetParseErrorCode(node) == 0) {
    Add(node, kBracketClose, LineTemplate::kEnd, indent, {ast_get_son_n(node, 2)});
  }
}

// The line keys of one kind of loop, so that Loop() can treat the three kinds alike.
// `open_labelled` is used when the loop names a terminal label.
struct LoopLines {
  int node_type;
  LineTemplate open;
  LineTemplate open_labelled;
  LineTemplate close;
};

constexpr LoopLines kLoopLines[] = {
    {DO, LineTemplate::kDo, LineTemplate::kDoLabelled, LineTemplate::kEnddo},
    {DO_ALL, LineTemplate::kForall, LineTemplate::kForallLabelled, LineTemplate::kEndfor},
    {PARALLELLOOP, LineTemplate::kParallelLoop, LineTemplate::kParallelLoopLabelled,
     LineTemplate::kEndLoop},
};

// A loop ended by a labelled statement shows that statement at the loop's own
// indentation; an explicit closing line appears only where the source had one.
void LineBuilder::Loop(AST_INDEX node, int indent) {
  const int type = ast_get_node_type(node);
  // The DO row is the starting value, so the pointer is valid even if no row matched.
  const LoopLines* kinds = &kLoopLines[0];
  for (const LoopLines& row : kLoopLines) {
    if (row.node_type == type) kinds = &row;
  }
  const AST_INDEX terminal = ast_get_son_n(node, 3);
  const int error = GetParseErrorCode(node);
  const AST_INDEX closing = ast_get_son_n(node, 2);
  // Both forms take the same parts: the unlabelled templates use %3 for the loop control and leave
  // %2, the terminal label, unused.
  Add(node, kBracketOpen, terminal != ast_null_node ? kinds->open_labelled : kinds->open, indent,
      {ast_get_son_n(node, 1), terminal, ast_get_son_n(node, 4)});
  // Remembered to tell whether the body wrote anything. With an empty body the last line would be
  // the loop's own opening line.
  const std::size_t before = lines_.size();
  Unparse(gen_get_stmt_list(node), indent + 2);
  if (terminal == ast_null_node) {
    if (error == 0) Add(node, kBracketClose, kinds->close, indent, {closing});
    return;
  }
  // The last body line is the terminal statement and moves out to the loop. Where nested loops
  // share it, each adjusts it on the way out: with loops at 0 and 2 the line is first set at 4,
  // then moved to 2 by the inner loop and to 0 by the outer one.
  if (error == 0 && lines_.size() > before) lines_.back().indent = indent;
  // For a loop with a terminal label, code 2 is the one case that writes a closing line; with any
  // other nonzero code the body stays as it is and no closing is added.
  if (error == 2) Add(node, kBracketClose, kinds->close, indent, {closing});
}

// Each arm writes its own opening line and body through Guard(); the ENDIF is written once, after
// the last arm.
void LineBuilder::BlockIf(AST_INDEX node, int indent) {
  const AST_INDEX guards = ast_get_son_n(node, 3);
  for (AST_INDEX g = list_first(guards); g != ast_null_node; g = list_next(g)) {
    Guard(g, node, indent);
  }
  if (GetParseErrorCode(node) == 0) {
    Add(node, kBracketClose, LineTemplate::kEndif, indent, {ast_get_son_n(node, 2)});
  }
}

// The IF ... THEN line stands for the whole block IF, so that an error on the
// block shows on it; ELSEIF and ELSE lines show their own arm.
void LineBuilder::Guard(AST_INDEX guard, AST_INDEX block_if, int indent) {
  const AST_INDEX condition = ast_get_son_n(guard, 2);
  // The list of arms may hold nodes that are not arms. They are written as ordinary statements at
  // the indentation of the IF itself.
  if (ast_get_node_type(guard) != GUARD) {
    Unparse(guard, indent);
    return;
  }
  // The label comes from the block IF here, but from the arm itself on the ELSEIF and ELSE lines.
  // After the first arm, a missing condition is what makes an ELSE.
  if (is_first_in_list(guard)) {
    Add(block_if, kBracketOpen, LineTemplate::kIfThen, indent,
        {ast_get_son_n(block_if, 1), condition});
  } else if (condition != ast_null_node) {
    Add(guard, kBracketOpen, LineTemplate::kElseIf, indent, {ast_get_son_n(guard, 1), condition});
  } else {
    Add(guard, kBracketOpen, LineTemplate::kElse, indent, {ast_get_son_n(guard, 1)});
  }
  Unparse(ast_get_son_n(guard, 3), indent + 2);
}

// The control variable decides between "parbegin" and "parbegin (i = ...)"; without one the extra
// parts are passed but not used by the template. Sons 5 and 6 are written one after the other at
// the same depth.
void LineBuilder::Parallel(AST_INDEX node, int indent) {
  const AST_INDEX variable = ast_get_son_n(node, 3);
  Add(node, kBracketOpen,
      variable != ast_null_node ? LineTemplate::kParbeginControl : LineTemplate::kParbegin, indent,
      {ast_get_son_n(node, 1), variable, ast_get_son_n(node, 4)});
  Unparse(ast_get_son_n(node, 5), indent + 2);
  Unparse(ast_get_son_n(node, 6), indent + 2);
  if (GetParseErrorCode(node) == 0) {
    Add(node, kBracketClose, LineTemplate::kParend, indent, {ast_get_son_n(node, 2)});
  }
}

// Null and an empty list mean different things: null gives "parallel:", an empty list "other
// processes:", and anything else writes its expressions in parentheses. Code that builds or edits
// such a node must keep the two apart.
LineTemplate ParallelCaseLine(AST_INDEX expressions) {
  if (expressions == ast_null_node) return LineTemplate::kParallelCase;
  if (ast_get_node_type(expressions) == LIST_OF_NODES && list_empty(expressions)) {
    return LineTemplate::kOtherProcesses;
  }
  return LineTemplate::kParallelCaseExprs;
}

// A case has no closing line; its body just ends where the next case or the closing of the
// construct begins.
void LineBuilder::ParallelCase(AST_INDEX node, int indent) {
  const AST_INDEX expressions = ast_get_son_n(node, 2);
  Add(node, kBracketOpen, ParallelCaseLine(expressions), indent,
      {ast_get_son_n(node, 1), expressions});
  Unparse(ast_get_son_n(node, 3), indent + 2);
}

// A closing statement that matched no construct keeps its own kind of line;
// which kind it was is told by the mismatch message the parser stored.
struct MisplacedClosing {
  // The word with which the stored message begins; it must agree with the parser's wording letter
  // for letter.
  const char* statement;
  LineTemplate line;
  bool implied;  // a labelled statement closing nothing: its line is its own
};

constexpr MisplacedClosing kMisplacedClosings[] = {
    {"ENDDO", LineTemplate::kEnddo, false},
    {"labeled statement", LineTemplate::kNode, true},
    {"ENDALL", LineTemplate::kEndfor, false},
    {"ELSEIF", LineTemplate::kElseIf, false},
    {"ELSE", LineTemplate::kElse, false},
    {"ENDIF", LineTemplate::kEndif, false},
    {"PARALLEL", LineTemplate::kParallelCase, false},
    {"PAREND", LineTemplate::kParend, false},
    {"OTHER PROCESSES:", LineTemplate::kOtherProcesses, false},
    {"END LOOP", LineTemplate::kEndLoop, false},
};

// The row's word has to be followed directly by " not matched", so the order of the rows does not
// matter: for "ELSEIF not matched" the ELSE row leaves "IF not matched" and fails. The size test
// keeps substr within the message. Null means the message is of another kind.
const MisplacedClosing* FindMisplacedClosing(AST_INDEX error) {
  const std::string_view message = LeafText(ast_get_son_n(error, 1));
  for (const MisplacedClosing& row : kMisplacedClosings) {
    const std::string_view statement = row.statement;
    if (message.size() > statement.size() && message.substr(0, statement.size()) == statement &&
        message.substr(statement.size()).starts_with(" not matched")) {
      return &row;
    }
  }
  return nullptr;
}

void LineBuilder::Error(AST_INDEX node, int indent) {
  const MisplacedClosing* closing =
      GetParseErrorCode(node) != 0 ? FindMisplacedClosing(node) : nullptr;
  // An ordinary statement that did not parse: the renderer writes its stored text in bold.
  if (closing == nullptr) {
    Add(node, kBracketSimple, LineTemplate::kNode, indent);
    return;
  }
  if (closing->implied) return;
  LineTemplate key = closing->line;
  // The table can name only one key for PARALLEL, so the exact form is chosen from the
  // expressions, as for a case in its proper place.
  if (key == LineTemplate::kParallelCase) key = ParallelCaseLine(ast_get_son_n(node, 3));
  // Son 1 is the message, so the statement's own parts start at son 2 and each shifts down by one:
  // son 2 becomes %1, the label.
  Add(node, kBracketClose, key, indent,
      {ast_get_son_n(node, 2), ast_get_son_n(node, 3), ast_get_son_n(node, 4),
       ast_get_son_n(node, 5), ast_get_son_n(node, 6)});
}

// Climbs from `node` to the root. A node counts as lying within itself.
bool IsWithin(AST_INDEX node, AST_INDEX ancestor) {
  for (AST_INDEX n = node; n != ast_null_node; n = ast_get_father(n)) {
    if (n == ancestor) return true;
  }
  return false;
}

}  // namespace

// Parentheses recorded on the node are kept even where they are not needed. Beyond that they are
// added only where an operator stands below another operator and the text would otherwise group
// differently or put two operators side by side.
bool unp_NeedsParens(AST_INDEX node) {
  if (node == ast_null_node || ast_get_node_type(node) == LIST_OF_NODES) return false;
  if (ast_get_parens(node)) return true;
  const int type = ast_get_node_type(node);
  const AST_INDEX father = ast_get_father(node);
  const int father_type = ast_get_node_type(father);
  // Names, constants and calls have precedence -1 and so need none; neither does an operator whose
  // father is not one, such as the right side of an assignment.
  if (unp_Precedence(type) < 0 || unp_Precedence(father_type) < 0) return false;
  // An operator below a unary one is enclosed whatever its precedence, as in "-(a * b)".
  if (unp_IsUnaryOperator(father_type)) return true;
  const int precedence = unp_Precedence(type);
  const int father_precedence = unp_Precedence(father_type);
  const int which = ast_which_son(father, node);
  // As second operand a unary operator is enclosed, giving "a + (-b)". As first operand it depends
  // on precedence: "(-a) * b" because 7 is below 8, but "-a + b" without, because 7 is above 6.
  if (unp_IsUnaryOperator(type)) return which == 2 || precedence < father_precedence;
  // Operators group from the left, except exponentiation from the right.
  const bool grouping_side = father_type == BINARY_EXPONENT ? which == 2 : which == 1;
  // Equal precedence needs parentheses only on the side that does not group naturally. A
  // difference as left operand gives "a - b - c" (6 < 6 fails), as right operand "a - (b - c)" (6
  // >= 6 holds). For exponents the sides are swapped: "a ** b ** c" but "(a ** b) ** c".
  return grouping_side ? precedence < father_precedence : father_precedence >= precedence;
}

// Appends to `lines`, so a caller wanting just this subtree passes an empty vector.
void unp2_Unparse(AST_INDEX node, int indent, std::vector<UnparseLine>& lines) {
  LineBuilder(lines).Unparse(node, indent);
}

// Earlier contents of `text` are cleared before rendering.
void unp1_Unparse(const UnparseLine& line, RenderedText& text) { LineRenderer(line, text).Run(); }

// Keeps the low byte of each cell, the character, and drops the style.
std::string unp1_UnparseText(const UnparseLine& line) {
  RenderedText rendered;
  unp1_Unparse(line, rendered);
  std::string text(rendered.size(), ' ');
  for (std::size_t i = 0; i < rendered.size(); ++i) {
    text[i] = static_cast<char>(rendered[i] & 0xFF);
  }
  return text;
}

// Renders the whole line again to find the node. Returns false, with both positions -1, when the
// node is not written on this line or produces no characters.
bool unp1_NodeToText(const UnparseLine& line, AST_INDEX node, int& first, int& last) {
  RenderedText rendered;
  LineRenderer renderer(line, rendered);
  renderer.WatchNode(node);
  renderer.Run();
  first = renderer.first();
  last = renderer.last();
  return first >= 0;
}

// Returns the node whose template or text wrote the character at `position`, or null when the line
// is shorter. A separator between list elements belongs to the list.
AST_INDEX unp1_TextToNode(const UnparseLine& line, int position) {
  RenderedText rendered;
  LineRenderer renderer(line, rendered);
  renderer.WatchPosition(position);
  renderer.Run();
  return renderer.producer();
}

// Gives the range from the first to the last line whose node lies within `node`, and the
// indentation of the first. `indent` is left untouched when nothing is found.
bool unp2_NodeToText(const std::vector<UnparseLine>& lines, AST_INDEX node, int& first_line,
                     int& last_line, int& indent) {
  first_line = last_line = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The climb starts at the line's node, so a part inside a statement, such as an expression,
    // finds no line here; its statement has to be asked for instead.
    if (!IsWithin(lines[i].node, node)) continue;
    if (first_line < 0) {
      first_line = static_cast<int>(i);
      indent = lines[i].indent;
    }
    last_line = static_cast<int>(i);
  }
  return first_line >= 0;
}

// A line number outside the vector gives null. For a closing line the result is the whole
// construct, since its record holds the same node as the opening line.
AST_INDEX unp2_TextToNode(const std::vector<UnparseLine>& lines, int line) {
  if (line < 0 || static_cast<std::size_t>(line) >= lines.size()) return ast_null_node;
  return lines[static_cast<std::size_t>(line)].node;
}

// Runs both steps from indentation 0: the tree becomes line records, then each record becomes one
// string in the same order.
std::vector<std::string> unp_UnparseToStrings(AST_INDEX root) {
  std::vector<UnparseLine> lines;
  unp2_Unparse(root, 0, lines);
  std::vector<std::string> texts;
  texts.reserve(lines.size());
  for (const UnparseLine& line : lines) texts.push_back(unp1_UnparseText(line));
  return texts;
}

}  // namespace korvex
