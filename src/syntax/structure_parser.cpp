// The structure parser: a stack of open constructs fed one statement token at
// a time. No recursion, so deeply nested code cannot exhaust the call stack.
#include "syntax/structure_parser.h"

#include <cstdlib>
#include <utility>

#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/parse_errors.h"
#include "syntax/parser.h"
#include "syntax/statement_reader.h"
#include "util/reports.h"

namespace korvex {
namespace {

// The two unit kinds occur only at the bottom of the stack: OpenUnit empties it first, and
// EnsureUnit runs before anything else is pushed. InUnit and FindOpen rely on this.
enum class OpenKind { kUnit, kImplicitMain, kLoop, kIf, kParallel };

// A construct whose closing statement has not come yet.
struct OpenConstruct {
  OpenKind kind = OpenKind::kUnit;
  // Its parts (label, name, condition and so on) are held here until the closing statement comes
  // and the node can be built.
  StatementToken opening;
  std::vector<AST_INDEX> body;  // statements of the current arm or group
  // 0 for a block loop, and also once ImpliedClosings has used up the loop's label-stack entry.
  int terminal_label = 0;       // loops closed by a labelled statement
  // block IF: finished arms, and the label and condition of the current one
  std::vector<AST_INDEX> guards;
  // Null for the first arm, because the label of the IF statement itself goes to the IF node.
  AST_INDEX arm_label = ast_null_node;
  AST_INDEX arm_condition = ast_null_node;
  // Set by ELSE; a later ELSE or ELSEIF of the same block is then reported as misplaced.
  bool else_seen = false;
  // PARBEGIN: the first group, finished cases, and the current case's parts
  std::vector<AST_INDEX> first_group;
  std::vector<AST_INDEX> cases;
  // False until the first case statement. Until then statements belong to first_group, afterwards
  // to body.
  bool in_case = false;
  AST_INDEX case_label = ast_null_node;
  AST_INDEX case_values = ast_null_node;
};

// The closing statements and the construct each one closes, as named in the
// mismatch message.
struct ClosingName {
  StmtClass stmt_class;
  const char* closing;
  const char* construct;
};

// Every class whose handler calls Misplaced needs a row here, since Misplaced uses the entry found
// without a null test. END and labelled statements pass their names to MisplacedClosing directly.
constexpr ClosingName kClosingNames[] = {
    {StmtClass::kEndDo, "ENDDO", "DO"},
    {StmtClass::kEndAll, "ENDALL", "DOALL"},
    {StmtClass::kEndLoop, "END LOOP", "PARALLEL LOOP"},
    {StmtClass::kElseIf, "ELSEIF", "IF"},
    {StmtClass::kElse, "ELSE", "IF"},
    {StmtClass::kEndIf, "ENDIF", "IF"},
    {StmtClass::kParallelCase, "PARALLEL", "PARBEGIN"},
    {StmtClass::kOtherProcesses, "OTHER PROCESSES:", "PARBEGIN"},
    {StmtClass::kParEnd, "PAREND", "PARBEGIN"},
};

const ClosingName* ClosingNameOf(StmtClass stmt_class) {
  for (const ClosingName& entry : kClosingNames) {
    if (entry.stmt_class == stmt_class) return &entry;
  }
  return nullptr;
}

// Each kind of loop: its opening, its closing statement and its node.
struct LoopKind {
  StmtClass opening;
  StmtClass closing;
  int node_type;
};

constexpr LoopKind kLoopKinds[] = {
    {StmtClass::kDo, StmtClass::kEndDo, DO},
    {StmtClass::kDoAll, StmtClass::kEndAll, DO_ALL},
    {StmtClass::kParallelLoop, StmtClass::kEndLoop, PARALLELLOOP},
};

// Accepts the opening or the closing class of a loop, so an ENDDO leads to the DO it must match.
// Any other class fails the assertion.
const LoopKind& LoopKindOf(StmtClass stmt_class) {
  for (const LoopKind& kind : kLoopKinds) {
    if (kind.opening == stmt_class || kind.closing == stmt_class) return kind;
  }
  KORVEX_FAILED_ASSERTION("statement class is no loop opening or closing\n");
}

AST_INDEX MakeList(const std::vector<AST_INDEX>& nodes) {
  const AST_INDEX list = list_create(ast_null_node);
  for (const AST_INDEX node : nodes) list_insert_last(list, node);
  return list;
}

bool IsUnitHeader(StmtClass stmt_class) {
  switch (stmt_class) {
    case StmtClass::kProgram:
    case StmtClass::kSubroutine:
    case StmtClass::kFunction:
    case StmtClass::kBlockData:
    case StmtClass::kDebug:
      return true;
    default:
      return false;
  }
}

// Turns the flat token sequence into nodes. An opening statement pushes an OpenConstruct, other
// statements are appended to the innermost one, and a closing statement pops it through CloseTop,
// which builds the node and appends it to the parent. Nodes are therefore built from the inside
// out, and a parent's node is made only when its body is complete. Feed takes the tokens in source
// order; Finish comes last.
class StructureParser {
 public:
  // With `module` set, statements outside a unit are put into an implicit main program. Without it
  // they stay at the outermost level, so that a single loop or IF can be the result.
  explicit StructureParser(bool module) : module_(module) {}

  void Feed(StatementToken token) {
    const StmtClass stmt_class = token.stmt_class;
    switch (stmt_class) {
      case StmtClass::kNone:
        return;
      case StmtClass::kSimple:
      case StmtClass::kError:
        return Statement(std::move(token));
      case StmtClass::kEnd:
        return End(std::move(token));
      case StmtClass::kDo:
      case StmtClass::kDoAll:
      case StmtClass::kParallelLoop:
        return OpenLoop(std::move(token));
      case StmtClass::kEndDo:
      case StmtClass::kEndAll:
      case StmtClass::kEndLoop:
        return CloseLoopByStatement(std::move(token));
      case StmtClass::kIfThen:
        return OpenIf(std::move(token));
      case StmtClass::kElseIf:
      case StmtClass::kElse:
        return NextArm(std::move(token));
      case StmtClass::kEndIf:
        return CloseIf(std::move(token));
      case StmtClass::kParBegin:
        return Open(OpenKind::kParallel, std::move(token));
      case StmtClass::kParallelCase:
      case StmtClass::kOtherProcesses:
        return NextCase(std::move(token));
      case StmtClass::kParEnd:
        return CloseParallel(std::move(token));
      default:
        if (IsUnitHeader(stmt_class)) return OpenUnit(std::move(token));
        return;
    }
  }

  // Closes whatever is still open (parse error code 1) and returns the nodes
  // made at the outermost level.
  std::vector<AST_INDEX> Finish() {
    while (!open_.empty()) CloseTop(ast_null_node, kParseErrorUnclosed);
    label_stack_.clear();
    // Hands the collected nodes over, so the parser is spent after this call.
    return std::move(top_);
  }

 private:
  // ---- bodies ----

  bool InUnit() const {
    // Looking at the bottom entry is enough, because a unit is never pushed on top of another
    // construct.
    return !open_.empty() &&
           (open_.front().kind == OpenKind::kUnit || open_.front().kind == OpenKind::kImplicitMain);
  }

  // Statements outside any program unit start the implicit main program.
  void EnsureUnit() {
    if (!module_ || InUnit()) return;
    StatementToken opening;
    opening.stmt_class = StmtClass::kProgram;
    Push(OpenKind::kImplicitMain, std::move(opening));
  }

  void Append(AST_INDEX node) {
    // At the outermost level there is no parent, so the node becomes one of the results of Finish.
    if (open_.empty()) {
      top_.push_back(node);
      return;
    }
    OpenConstruct& construct = open_.back();
    if (construct.kind == OpenKind::kParallel && !construct.in_case) {
      construct.first_group.push_back(node);
    } else {
      construct.body.push_back(node);
    }
  }

  void Statement(StatementToken token) {
    const AST_INDEX node = token.parts[0];
    // Comments alone do not start an implicit main program, so comments ahead of a unit header
    // stay outside any unit. An ERROR node does start one.
    if (ast_get_node_type(node) != COMMENT) EnsureUnit();
    Append(node);
    // Must follow Append: the labelled statement is the last one in the loop body, and the loop is
    // closed only after it. Label 0 means none, and the negative kImpliedClosingLabel is excluded
    // too.
    if (token.label > 0) ImpliedClosings(token.label);
  }

  void Push(OpenKind kind, StatementToken token) {
    OpenConstruct construct;
    construct.kind = kind;
    construct.opening = std::move(token);
    open_.push_back(std::move(construct));
  }

  void Open(OpenKind kind, StatementToken token) {
    EnsureUnit();
    Push(kind, std::move(token));
  }

  // ---- program units ----

  void OpenUnit(StatementToken token) {
    while (!open_.empty()) CloseTop(ast_null_node, kParseErrorUnclosed);
    // Statement labels are local to a program unit, so a terminal label must not match a loop of
    // an earlier one.
    label_stack_.clear();
    Push(OpenKind::kUnit, std::move(token));
  }

  void End(StatementToken token) {
    // When a module has an END with no unit open, an implicit main program is opened and closed at
    // once. When parsing a fragment, the END becomes an ERROR node instead.
    if (!InUnit()) {
      if (!module_) return MisplacedClosing(std::move(token), "END", "PROGRAM");
      EnsureUnit();
    }
    while (open_.size() > 1) CloseTop(ast_null_node, kParseErrorUnclosed);
    // Only the unit itself is left on the stack here, and its own END closes it without an error
    // code.
    CloseTop(token.parts[0], 0);
    label_stack_.clear();
  }

  // The END label becomes the second child, after the header's label; it is null when the unit was
  // closed for lack of an END.
  AST_INDEX UnitNode(OpenConstruct& unit, AST_INDEX end_label) {
    const auto& p = unit.opening.parts;
    const AST_INDEX body = MakeList(unit.body);
    if (unit.kind == OpenKind::kImplicitMain) {
      const AST_INDEX name = gen_leaf(IDENTIFIER, "main", 13);
      const AST_INDEX node = gen_node(PROGRAM, ast_null_node, end_label, name, body);
      // The program header was never written in the source, so the node is flagged for the
      // unparser. The other display flags are kept.
      ast_put_display(node, ast_get_display(node) | kDisplayHidden);
      return node;
    }
    switch (unit.opening.stmt_class) {
      case StmtClass::kProgram:
        return gen_node(PROGRAM, p[0], end_label, p[1], body);
      case StmtClass::kSubroutine:
        return gen_node(SUBROUTINE, p[0], end_label, p[1], p[2], body);
      case StmtClass::kFunction:
        return gen_node(FUNCTION, p[0], end_label, p[1], p[2], p[3], body);
      case StmtClass::kBlockData:
        return gen_node(BLOCK_DATA, p[0], end_label, p[1], body);
      // Only DEBUG can arrive here, since OpenUnit is called just for the classes IsUnitHeader
      // accepts.
      default:
        return gen_node(DEBUG, p[0], end_label, p[1], body);
    }
  }

  // ---- closing ----

  // Builds the innermost open construct with `closing_label` as its closing
  // label and `code` as its parse error code, and appends it to its parent.
  void CloseTop(AST_INDEX closing_label, int code) {
    // Moved out and popped before the node is built, so that the Append at the end reaches the
    // parent and not the construct itself. References into open_ to this entry are invalid from
    // here on.
    OpenConstruct construct = std::move(open_.back());
    open_.pop_back();
    AST_INDEX node = ast_null_node;
    switch (construct.kind) {
      case OpenKind::kUnit:
      case OpenKind::kImplicitMain:
        node = UnitNode(construct, closing_label);
        break;
      case OpenKind::kLoop:
        node = LoopNode(construct, closing_label);
        // Takes the loop's entry off the label stack when it was closed some other way than by its
        // label; otherwise a later statement with that label would look for a loop that is gone.
        ForgetTerminal(construct.terminal_label);
        break;
      case OpenKind::kIf:
        node = IfNode(construct, closing_label);
        break;
      case OpenKind::kParallel:
        node = ParallelNode(construct, closing_label);
        break;
    }
    if (code != 0) SetParseErrorCode(node, code);
    Append(node);
  }

  // Index of the innermost open construct for which `matches` holds, not
  // looking beyond the program unit; -1 when there is none.
  template <class Predicate>
  int FindOpen(Predicate matches) const {
    // The index found stays valid while CloseInside pops entries, because only those above it are
    // removed.
    for (int i = static_cast<int>(open_.size()) - 1; i >= 0; --i) {
      const OpenKind kind = open_[i].kind;
      if (kind == OpenKind::kUnit || kind == OpenKind::kImplicitMain) return -1;
      if (matches(open_[i])) return i;
    }
    return -1;
  }

  // Closes the constructs nested inside the one at `index` as unclosed.
  void CloseInside(int index) {
    while (static_cast<int>(open_.size()) - 1 > index) CloseTop(ast_null_node, kParseErrorUnclosed);
  }

  // A closing statement that matches no open construct becomes an ERROR node
  // holding the mismatch message and the statement's parts.
  void MisplacedClosing(StatementToken token, const char* closing, const char* construct) {
    // In a module the ERROR node must lie inside a unit like any other statement.
    EnsureUnit();
    const std::string message = MismatchMessage(closing, construct);
    const auto& p = token.parts;
    // All five parts are passed on, used or not, so nothing the statement parser built is lost
    // from the tree.
    const AST_INDEX node =
        gen_node(ERROR, gen_leaf(TEXT, message.c_str(), 2), p[0], p[1], p[2], p[3], p[4]);
    SetParseErrorCode(node, kParseErrorUnclosed);
    Append(node);
  }

  void Misplaced(StatementToken token) {
    const ClosingName* name = ClosingNameOf(token.stmt_class);
    MisplacedClosing(std::move(token), name->closing, name->construct);
  }

  // ---- loops ----

  void OpenLoop(StatementToken token) {
    const AST_INDEX terminal = token.parts[1];
    // The terminal label is a leaf whose symbol indexes the string table, so the tree's table must
    // be selected. Its text "10" gives 10; a loop without a terminal label gives 0.
    const int label =
        terminal != ast_null_node ? std::atoi(string_table_get_text(ast_get_symbol(terminal))) : 0;
    Open(OpenKind::kLoop, std::move(token));
    // Set only after the push, and from a value read before it, because the token has been moved
    // into the new entry.
    open_.back().terminal_label = label;
    if (label != 0) label_stack_.push_back(label);
  }

  AST_INDEX LoopNode(OpenConstruct& loop, AST_INDEX closing_label) {
    const auto& p = loop.opening.parts;
    return gen_node(LoopKindOf(loop.opening.stmt_class).node_type, p[0], closing_label, p[1], p[2],
                    MakeList(loop.body));
  }

  // Removes one entry only, the topmost with this label, so an outer loop that shares the label
  // keeps its own.
  void ForgetTerminal(int label) {
    if (label == 0) return;
    for (auto it = label_stack_.rbegin(); it != label_stack_.rend(); ++it) {
      if (*it == label) {
        // The base of a reverse iterator lies one past its element, so stepping on by one first
        // gives the forward iterator to the element itself.
        label_stack_.erase(std::next(it).base());
        return;
      }
    }
  }

  void CloseLoopByStatement(StatementToken token) {
    const StmtClass opening = LoopKindOf(token.stmt_class).opening;
    // The kind of loop must match as well: an ENDDO passes over an open DOALL, which CloseInside
    // then closes as unclosed.
    const int index = FindOpen([opening](const OpenConstruct& c) {
      return c.kind == OpenKind::kLoop && c.opening.stmt_class == opening;
    });
    if (index < 0) return Misplaced(std::move(token));
    CloseInside(index);
    // Read before CloseTop removes the entry. A loop that names a terminal label but ends with
    // ENDDO is still built, with the wrong-closing code.
    const bool labelled = open_.back().terminal_label != 0;
    CloseTop(token.parts[0], labelled ? kParseErrorWrongClosing : 0);
  }

  // After a statement labelled `label`: one implied closing for each loop on
  // the label stack's top that ends at this label.
  void ImpliedClosings(int label) {
    while (!label_stack_.empty() && label_stack_.back() == label) {
      label_stack_.pop_back();
      const int index = FindOpen([label](const OpenConstruct& c) {
        return c.kind == OpenKind::kLoop && c.terminal_label == label;
      });
      if (index < 0) {
        StatementToken implied;
        implied.label = kImpliedClosingLabel;
        MisplacedClosing(std::move(implied), "labeled statement", "DO");
        continue;
      }
      // Without this, CloseTop would call ForgetTerminal(10) and erase the entry of an outer loop
      // that shares the label, which would then stay open.
      open_[index].terminal_label = 0;  // its label-stack entry is used up
      // A block DO inside is closed by the labelled statement; anything else
      // inside lacks its closing statement.
      while (static_cast<int>(open_.size()) - 1 > index) {
        const bool block_loop = open_.back().kind == OpenKind::kLoop;
        CloseTop(ast_null_node, block_loop ? kParseErrorWrongClosing : kParseErrorUnclosed);
      }
      CloseTop(ast_null_node, 0);
    }
  }

  // ---- block IF ----

  void OpenIf(StatementToken token) {
    Open(OpenKind::kIf, std::move(token));
    OpenConstruct& construct = open_.back();
    // Read from the stored opening, because `token` was moved from in the call above.
    construct.arm_condition = construct.opening.parts[1];
  }

  // Turns the current label, condition and body into a GUARD node. The body is emptied for the
  // next arm; label and condition are overwritten by NextArm.
  void FinishArm(OpenConstruct& construct) {
    construct.guards.push_back(
        gen_node(GUARD, construct.arm_label, construct.arm_condition, MakeList(construct.body)));
    construct.body.clear();
  }

  void NextArm(StatementToken token) {
    const int index = FindOpen([](const OpenConstruct& c) { return c.kind == OpenKind::kIf; });
    // Tested before anything is closed, so a misplaced ELSE leaves the open constructs as they
    // were.
    if (index < 0 || open_[index].else_seen) return Misplaced(std::move(token));
    CloseInside(index);
    // Taken after CloseInside, when the IF is the innermost construct.
    OpenConstruct& construct = open_.back();
    FinishArm(construct);
    construct.arm_label = token.parts[0];
    // An ELSE arm has no condition; its GUARD node carries null there.
    construct.arm_condition = token.stmt_class == StmtClass::kElseIf ? token.parts[1] : 0;
    construct.else_seen = token.stmt_class == StmtClass::kElse;
  }

  void CloseIf(StatementToken token) {
    const int index = FindOpen([](const OpenConstruct& c) { return c.kind == OpenKind::kIf; });
    if (index < 0) return Misplaced(std::move(token));
    CloseInside(index);
    CloseTop(token.parts[0], 0);
  }

  AST_INDEX IfNode(OpenConstruct& construct, AST_INDEX closing_label) {
    // The last arm is finished here and not in CloseIf, so a block IF that never gets its ENDIF
    // keeps it too. IF, ELSEIF, ELSE, ENDIF gives three guards: two from NextArm and one from this
    // call.
    FinishArm(construct);
    return gen_node(IF, construct.opening.parts[0], closing_label, MakeList(construct.guards));
  }

  // ---- PARBEGIN ... PAREND ----

  void FinishCase(OpenConstruct& construct) {
    // Before the first case there is nothing to finish; those statements are already in
    // first_group.
    if (!construct.in_case) return;
    construct.cases.push_back(gen_node(PARALLEL_CASE, construct.case_label, construct.case_values,
                                       MakeList(construct.body)));
    construct.body.clear();
  }

  void NextCase(StatementToken token) {
    const int index =
        FindOpen([](const OpenConstruct& c) { return c.kind == OpenKind::kParallel; });
    if (index < 0) return Misplaced(std::move(token));
    CloseInside(index);
    OpenConstruct& construct = open_.back();
    // Must run before the case label and values are replaced, since it builds the previous case
    // from them.
    FinishCase(construct);
    construct.in_case = true;
    construct.case_label = token.parts[0];
    // OTHER PROCESSES carries only a label, so its value part is null.
    construct.case_values = token.parts[1];
  }

  void CloseParallel(StatementToken token) {
    const int index =
        FindOpen([](const OpenConstruct& c) { return c.kind == OpenKind::kParallel; });
    if (index < 0) return Misplaced(std::move(token));
    CloseInside(index);
    CloseTop(token.parts[0], 0);
  }

  AST_INDEX ParallelNode(OpenConstruct& construct, AST_INDEX closing_label) {
    // As with the block IF, the last case is finished while the node is built, so it is kept even
    // when PAREND never comes.
    FinishCase(construct);
    const auto& p = construct.opening.parts;
    return gen_node(PARALLEL, p[0], closing_label, p[1], p[2], MakeList(construct.first_group),
                    MakeList(construct.cases));
  }

  bool module_;
  // Nodes made while nothing was open, in source order.
  std::vector<AST_INDEX> top_;
  // The open constructs, outermost first; statements go to the last one.
  std::vector<OpenConstruct> open_;
  // Terminal labels of the open labelled loops, innermost last. Entries must come and go with
  // those loops.
  std::vector<int> label_stack_;
};

int GoalNodeType(ParseGoal goal) {
  switch (goal) {
    case ParseGoal::kDo:
      return DO;
    case ParseGoal::kDoAll:
      return DO_ALL;
    case ParseGoal::kIf:
      return IF;
    case ParseGoal::kParallel:
      return PARALLEL;
    case ParseGoal::kParallelLoop:
      return PARALLELLOOP;
    default:
      // Goals without one fixed node type; MatchesGoal and fp2_Parse deal with those themselves.
      return 0;
  }
}

bool MatchesGoal(ParseGoal goal, AST_INDEX node) {
  const int type = ast_get_node_type(node);
  switch (goal) {
    case ParseGoal::kProgramUnit:
      return is_f77_subprogram_stmt(node) || type == DEBUG;
    case ParseGoal::kStatement:
      // Simple statements only: a loop or block IF has its own goal and does not satisfy this one.
      return is_statement(node) && !is_compound(node);
    default:
      return type == GoalNodeType(goal);
  }
}

}  // namespace

bool fp2_Parse(ParseGoal goal, std::vector<StatementToken>& tokens, AST_INDEX* root) {
  *root = ast_null_node;
  // Nothing has been consumed yet, so the tokens still hold their parts.
  if (goal == ParseGoal::kNone) return false;
  StructureParser parser(goal == ParseGoal::kModule);
  for (StatementToken& token : tokens) {
    parser.Feed(std::move(token));
    // The parts now belong to the parser's nodes. Clearing the token keeps the caller from freeing
    // or using them a second time.
    token = StatementToken{};
  }
  std::vector<AST_INDEX> made = parser.Finish();
  // A module always succeeds; errors show up as ERROR nodes and parse error codes inside the tree.
  if (goal == ParseGoal::kModule) {
    *root = gen_node(GLOBAL, MakeList(made));
    return true;
  }
  // Exactly one node of the right type is required: a DO loop followed by another statement makes
  // two nodes and fails. A DO without its ENDDO still passes, because Finish closes it and marks
  // it with an error code.
  if (made.size() == 1 && MatchesGoal(goal, made[0])) {
    *root = made[0];
    return true;
  }
  // On failure no partial result is handed out, and the nodes made from the consumed tokens are
  // freed here.
  for (const AST_INDEX node : made) tree_free(node);
  return false;
}

// Gives the goal that stands for a node of this kind. Null and list nodes give kNone, which
// fp2_Parse refuses.
ParseGoal fp2_Synch(AST_INDEX node) {
  if (node == ast_null_node || is_list_node(node)) return ParseGoal::kNone;
  switch (ast_get_node_type(node)) {
    case GLOBAL:
      return ParseGoal::kModule;
    case FUNCTION:
    case PROGRAM:
    case SUBROUTINE:
    case BLOCK_DATA:
    case DEBUG:
      return ParseGoal::kProgramUnit;
    case DO:
      return ParseGoal::kDo;
    case DO_ALL:
      return ParseGoal::kDoAll;
    case IF:
      return ParseGoal::kIf;
    case PARALLEL:
      return ParseGoal::kParallel;
    case PARALLELLOOP:
      return ParseGoal::kParallelLoop;
    default:
      return is_statement(node) ? ParseGoal::kStatement : ParseGoal::kNone;
  }
}

void fp2_Destroy(AST_INDEX node) {
  if (node == ast_null_node) return;
  // Unlinked first, so the list it was in keeps no link to a freed node.
  if (in_list(node)) list_remove_node(node);
  tree_free(node);
}

AST_INDEX ParseModuleTexts(const std::vector<std::string>& texts) {
  std::vector<StatementToken> tokens;
  tokens.reserve(texts.size());
  for (const std::string& text : texts) {
    StatementToken token;
    // The result can be ignored: a statement that fails still yields a token with an ERROR node,
    // which the structure parser places like any other statement.
    fp1_Parse(text, &token);
    tokens.push_back(token);
  }
  AST_INDEX root = ast_null_node;
  fp2_Parse(ParseGoal::kModule, tokens, &root);
  return root;
}

AST_INDEX ParseFortranFile(std::string_view path) {
  std::vector<std::string> texts;
  TextTraversalHandlers handlers;
  // Only `line` is set, so the lines of included files join the main file's in one sequence, and a
  // construct may open in one file and close in another.
  handlers.line = [&texts](const std::string& text) { texts.push_back(text); };
  // A null root means that the main file could not be opened. An include that cannot be opened
  // does not stop the parse; its line is passed on as a statement.
  if (ftt_TraverseText(path, handlers) != 0) return ast_null_node;
  return ParseModuleTexts(texts);
}

}  // namespace korvex
