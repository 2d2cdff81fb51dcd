// Statement, expression and identifier walkers, each with an explicit stack.
#include "syntax/ast_walk.h"

#include <vector>

#include "language/intrinsics.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "util/reports.h"

namespace korvex {
namespace {

// One pending level of walk_statements_v: a statement whose body may be under
// way, or a list with the element being walked and its neighbours before.
struct StmtFrame {
  // The flag tells which of the two uses applies; `current` and the two neighbours have meaning
  // only in a list frame.
  bool is_list = false;
  bool started = false;
  AST_INDEX node = ast_null_node;
  int level = 0;
  AST_INDEX current = ast_null_node;
  AST_INDEX prev_before = ast_null_node;
  AST_INDEX next_before = ast_null_node;
};

StmtFrame FrameFor(AST_INDEX node, int level) {
  StmtFrame frame;
  frame.is_list = is_list(node);
  frame.node = node;
  frame.level = level;
  return frame;
}

// Only the body goes deeper: a DO walked at level 1 passes level 1 to its own callbacks and level
// 2 to the statements inside it.
int BodyLevel(AST_INDEX stmt, int level) {
  const int type = ast_get_node_type(stmt);
  return type == DO || type == PARALLELLOOP ? level + 1 : level;
}

// Where a list walk goes on after its element returned `result`.
AST_INDEX NextElement(const StmtFrame& frame, int result) {
  switch (result) {
    case 1:
    case 2:
      return list_next(frame.current);
    case 4:
      // Starting from the old predecessor reaches whatever the callback put in place of the
      // element. If B in (A, B, C) became B1, B2, the walk goes on with B1. Without a predecessor
      // it goes on with the old successor.
      return frame.prev_before != ast_null_node ? list_next(frame.prev_before) : frame.next_before;
    case 5:
      // Anything inserted in place of the element is passed over.
      return frame.next_before;
    default:
      return frame.current;  // walked again
  }
}

}  // namespace

// Each turn of the loop advances only the top frame. A finished frame leaves its outcome in
// `result`, which the frame below reads on the next turn, so `result` must not be changed between
// a pop and that turn.
int walk_statements_v(AST_INDEX node, int level, StmtWalkFn pre, StmtWalkFn post, void* data) {
  if (node == ast_null_node) return 1;
  std::vector<StmtFrame> stack{FrameFor(node, level)};
  int result = 1;  // result of the frame that finished last
  while (!stack.empty()) {
    StmtFrame& frame = stack.back();
    if (!frame.is_list) {
      if (!frame.started) {
        frame.started = true;
        result = pre != nullptr ? pre(frame.node, frame.level, data) : 1;
        // The element ends here without body or `post`, and the list frame below picks its next
        // step from this result.
        if (result != 1) {
          stack.pop_back();
          continue;
        }
        const AST_INDEX body = gen_get_stmt_list(frame.node);
        if (body != ast_null_node) {
          const int body_level = BodyLevel(frame.node, frame.level);
          // The push may move the frames in memory, so `frame` must not be used after it.
          stack.push_back(FrameFor(body, body_level));
          continue;
        }
        result = 1;
      }
      // These copies outlive the frame, which is popped before `post` runs.
      const AST_INDEX stmt = frame.node;
      const int stmt_level = frame.level;
      stack.pop_back();
      // A body that was aborted left 3 in `result`, so `post` is skipped and the 3 passes on to
      // the enclosing list.
      if (result == 1 && post != nullptr) result = post(stmt, stmt_level, data);
      continue;
    }
    if (!frame.started) {
      frame.started = true;
      frame.current = list_first(frame.node);
    } else if (result == 3) {
      // The 3 stays in `result`, so every enclosing list stops in the same way and the walk
      // returns 3.
      stack.pop_back();
      continue;
    } else {
      frame.current = NextElement(frame, result);
    }
    if (frame.current == ast_null_node) {
      // A list that ran to its end counts as normal, whatever its last element returned, so the
      // enclosing statement still gets its `post` call.
      result = 1;
      stack.pop_back();
      continue;
    }
    // The neighbours are noted before the callbacks run, since a callback may unlink or replace
    // the element.
    frame.prev_before = list_prev(frame.current);
    frame.next_before = list_next(frame.current);
    const StmtFrame element = FrameFor(frame.current, frame.level);
    stack.push_back(element);
  }
  return result;
}

namespace {

// One pending level of walk_expression: the next son of a node (then its
// post call), or the next cell of a list.
struct ExprFrame {
  // A node frame uses `next_son`, counted from 1, and a list frame uses `next_cell`; the other
  // field is idle.
  AST_INDEX node;
  bool is_list;
  int next_son;
  AST_INDEX next_cell;
};

}  // namespace

int walk_expression(AST_INDEX node, ExprWalkFn pre, ExprWalkFn post, void* data) {
  std::vector<ExprFrame> stack;
  // Starts the walk of one node; false when the whole walk must stop.
  auto enter = [&](AST_INDEX n) {
    if (n == ast_null_node) return true;
    if (is_list(n)) {
      // A list gets no callback of its own; only its elements do.
      stack.push_back({n, true, 0, ast_get_first(n)});
      return true;
    }
    const int result = pre != nullptr ? pre(n, data) : 1;
    if (result == 3) return false;
    // Only a node that is descended into gets a frame, and so only such a node gets its `post`
    // call.
    if (result == 1) stack.push_back({n, false, 1, ast_null_node});
    return true;
  };
  if (!enter(node)) return 3;
  while (!stack.empty()) {
    ExprFrame& frame = stack.back();
    AST_INDEX child;
    if (frame.is_list) {
      if (frame.next_cell == ast_null_node) {
        stack.pop_back();
        continue;
      }
      child = ast_get_son(frame.next_cell);
      // The frame moves on before the child is entered, because entering may push a frame and
      // invalidate the reference.
      frame.next_cell = ast_get_next(frame.next_cell);
    } else if (frame.next_son > ast_son_count(ast_get_node_type(frame.node))) {
      const AST_INDEX done = frame.node;
      stack.pop_back();
      // All sons are finished at this point, so `post` sees the nodes from the bottom up.
      if (post != nullptr && post(done, data) == 3) return 3;
      continue;
    } else {
      child = ast_node(frame.node)->sons[frame.next_son - 1];
      frame.next_son++;
    }
    if (!enter(child)) return 3;
  }
  return 1;
}

namespace {

struct IdJob {
  AST_INDEX node;
  ReferenceAccessType access;
};

// Descends into subtrees, reporting identifiers in source order.
class IdWalker {
 public:
  IdWalker(IdWalkFn callback, void* data) : callback_(callback), data_(data) {}

  // The stack is empty again on return, so one walker can take several parts of a statement in
  // turn.
  void Visit(AST_INDEX node, ReferenceAccessType access) {
    jobs_.push_back({node, access});
    while (!jobs_.empty()) {
      const IdJob job = jobs_.back();
      jobs_.pop_back();
      Step(job.node, job.access);
    }
  }

  // Queues the parts of a statement; they are walked in the order given.
  void VisitParts(std::initializer_list<IdJob> parts) {
    for (const IdJob& part : parts) Visit(part.node, part.access);
  }

 private:
  void Later(std::initializer_list<IdJob> parts) {
    // Pushed in reverse so that the first part is walked first.
    for (auto it = std::rbegin(parts); it != std::rend(parts); ++it) jobs_.push_back(*it);
  }

  // Sons are numbered from 1 as in ast_get_son_n, while the array starts at 0.
  AST_INDEX Son(AST_INDEX node, int i) { return ast_node(node)->sons[i - 1]; }

  // Handles one node: it either reports an identifier or queues what lies below with the access
  // that applies there. A missing node is ignored, so callers may pass optional sons unchecked.
  void Step(AST_INDEX node, ReferenceAccessType access) {
    if (ast_node(node) == nullptr) return;
    if (is_list(node)) {
      for (AST_INDEX elem = list_last(node); elem != ast_null_node; elem = list_prev(elem)) {
        jobs_.push_back({elem, access});
      }
      return;
    }
    switch (ast_get_node_type(node)) {
      case ARRAY_DECL_LEN:
        // The declared name and its dimensions get different accesses; son 2 is not walked.
        Later({{Son(node, 1), at_decl}, {Son(node, 3), at_decl_dim_ref}});
        return;
      case IMPLIED_DO:
        Later({{Son(node, 1), access},
               {Son(node, 2), at_mod},
               {Son(node, 3), at_ref},
               {Son(node, 4), at_ref},
               {Son(node, 5), at_ref}});
        return;
      case SUBSCRIPT:
        Later({{Son(node, 1), access}, {Son(node, 2), at_ref}});
        return;
      case INVOCATION: {
        const AST_INDEX name = Son(node, 1);
        const bool builtin =
            builtins_isBuiltinFunction(string_table_get_text(ast_get_symbol(name)));
        // Arguments of a builtin function are plain reads; for other functions the use is not
        // known here, so they are reported as at_noaccess.
        Later({{name, at_invoc}, {Son(node, 2), builtin ? at_ref : at_noaccess}});
        return;
      }
      case IDENTIFIER:
        KORVEX_ASSERT(access != at_invalid);
        callback_(node, access, data_);
        return;
      default:
        break;
    }
    // Operands of an operator are read whatever surrounds them, except within a declared
    // dimension, where they stay at_decl_dim_ref.
    const bool operand_access = is_f77_operator(node) && access != at_decl_dim_ref;
    const ReferenceAccessType son_access = operand_access ? at_ref : access;
    for (int i = ast_son_count(ast_get_node_type(node)); i >= 1; --i) {
      jobs_.push_back({Son(node, i), son_access});
    }
  }

  IdWalkFn callback_;
  void* data_;
  std::vector<IdJob> jobs_;
};

constexpr int kStatementsWithoutIds[] = {
    COMMENT,      BACKSPACE_SHORT, BACKSPACE_LONG, CLOSE, CONTINUE, ENDFILE_SHORT,
    ENDFILE_LONG, ASSIGNED_GOTO,   GOTO,           IF,    INQUIRE,  OPEN,
    PAUSE,        REWIND_SHORT,    REWIND_LONG,    STOP,  AT,       DEBUG,
};

bool HasNoIds(int type) {
  for (int t : kStatementsWithoutIds) {
    if (t == type) return true;
  }
  return false;
}

void VisitLoopControl(IdWalker& walker, AST_INDEX control) {
  if (ast_get_node_type(control) == INDUCTIVE) {
    // Son 1 of an inductive control is not reported; only sons 2 to 4 are, as reads.
    walker.VisitParts({{ast_get_son_n(control, 2), at_ref},
                       {ast_get_son_n(control, 3), at_ref},
                       {ast_get_son_n(control, 4), at_ref}});
  } else if (ast_node(control) != nullptr) {
    walker.Visit(ast_get_son_n(control, 1), at_ref);
  }
}

}  // namespace

// Covers one statement and not the body of a loop. The tests go from broad classes to single
// types, so a type caught by an earlier test does not reach the switch.
void walkIDsInStmt(AST_INDEX stmt, IdWalkFn callback, void* data) {
  if (ast_node(stmt) == nullptr || callback == nullptr) return;
  IdWalker walker(callback, data);
  if (is_f77_subprogram_stmt(stmt)) {
    walker.VisitParts({{get_name_in_entry(stmt), at_decl}, {get_formals_in_entry(stmt), at_decl}});
    return;
  }
  if (is_smp_specification_stmt(stmt)) {
    walker.Visit(stmt, at_decl);
    return;
  }
  const int type = ast_get_node_type(stmt);
  if (HasNoIds(type)) return;
  switch (type) {
    case ASSIGN:
      walker.Visit(ast_get_son_n(stmt, 3), at_mod);
      return;
    case ASSIGNMENT:
      walker.VisitParts({{ast_get_son_n(stmt, 2), at_mod}, {ast_get_son_n(stmt, 3), at_ref}});
      return;
    case ARITHMETIC_IF:
    case LOGICAL_IF:
    case GUARD:
    case RETURN:
      walker.Visit(ast_get_son_n(stmt, 2), at_ref);
      return;
    case COMPUTED_GOTO:
    case PRINT:
    case WRITE:
      walker.Visit(ast_get_son_n(stmt, 3), at_ref);
      return;
    case READ_SHORT:
    case READ_LONG:
      walker.Visit(ast_get_son_n(stmt, 3), at_mod);
      return;
    case CALL:
      // When this son is an INVOCATION, the name and arguments get their own accesses in Step
      // instead of at_ref.
      walker.Visit(ast_get_son_n(stmt, 2), at_ref);
      return;
    case PRIVATE:
      walker.Visit(ast_get_son_n(stmt, 2), at_decl);
      return;
    case DO:
    case DO_ALL:
    case PARALLELLOOP:
      VisitLoopControl(walker, ast_get_son_n(stmt, 4));
      return;
    default:
      // at_invalid trips the assertion in Step if it reaches an identifier, so a new statement
      // type that holds identifiers needs a case of its own above.
      walker.Visit(stmt, at_invalid);
      return;
  }
}

}  // namespace korvex
