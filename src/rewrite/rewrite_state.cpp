// The rewrite state: annotations, the operation graph and its run, the
// diagnostics of the passes, and the tree and label helpers they share.
#include "rewrite/rewrite_state.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/parse_core.h"
#include "util/reports.h"

namespace korvex {
namespace {

// Indexed by a vertex's mark in ftx_print_graph, so the order must follow the values of the mark
// enumerators.
constexpr const char* kMarkNames[] = {"unmarked", "marked", "visiting", "visited"};

vertex* FindVertex(const operation_graph_t& graph, FtxFn fn) {
  for (const auto& v : graph.vertices) {
    if (v->fn == fn) return v.get();
  }
  return nullptr;
}

// Creates the vertex on first mention, so one pass can name another that registers later. Edges
// keep raw vertex pointers; these survive growth of the vector because each vertex is allocated
// separately.
vertex* VertexOf(operation_graph_t& graph, FtxFn fn) {
  if (vertex* found = FindVertex(graph, fn)) return found;
  graph.vertices.push_back(std::make_unique<vertex>());
  graph.vertices.back()->fn = fn;
  return graph.vertices.back().get();
}

// Puts `sink` on the list unless it is there already.
void AddEdge(std::unique_ptr<edge_t>& list, vertex* sink) {
  std::unique_ptr<edge_t>* slot = &list;
  // `slot` points at the link itself, so an empty list and the end of a longer one are filled in
  // the same way.
  while (*slot != nullptr) {
    if ((*slot)->sink == sink) return;
    slot = &(*slot)->next;
  }
  *slot = std::make_unique<edge_t>();
  (*slot)->sink = sink;
}

// A vertex's `precede` list holds what runs before it when both run. The required modes also put
// an edge on v that MarkMustDo follows. With kFtxRunBeforeRequired, x->precede gains v, so v runs
// first, and v->must_follow gains x, so requesting v brings in x too.
void Relate(int mode, vertex* v, vertex* x) {
  switch (mode) {
    case kFtxRunAfterRequired:
      AddEdge(v->precede, x);
      AddEdge(v->must_precede, x);
      break;
    case kFtxRunBeforeRequired:
      AddEdge(x->precede, v);
      AddEdge(v->must_follow, x);
      break;
    case kFtxAfterIfBoth:
      AddEdge(v->precede, x);
      break;
    case kFtxBeforeIfBoth:
      AddEdge(x->precede, v);
      break;
    case kFtxEitherIfBoth:
      AddEdge(v->precede, x);
      AddEdge(x->precede, v);
      break;
    default:
      KORVEX_FAILED_ASSERTION("unknown mode in a pass registration");
  }
}

// The flag is set before the recursion, so passes that require each other do not recurse forever.
void MarkMustDo(vertex* v) {
  if (v->mustdo) return;
  v->mustdo = true;
  for (edge_t* e = v->must_precede.get(); e != nullptr; e = e->next.get()) MarkMustDo(e->sink);
  for (edge_t* e = v->must_follow.get(); e != nullptr; e = e->next.get()) MarkMustDo(e->sink);
}

void ComputeMustDo(operation_graph_t& graph) {
  for (auto& v : graph.vertices) {
    v->mark = unmarked;
    v->mustdo = false;
  }
  for (auto& v : graph.vertices) {
    if (v->requested) MarkMustDo(v.get());
  }
  graph.modified = false;
}

// Depth-first: everything on `precede` runs before v itself. A vertex without mustdo returns at
// once and its own edges are not followed, so if a precedes b and b precedes c, leaving b out also
// drops the order between a and c.
void Visit(ftx_state_t* state, vertex* v) {
  if (!v->mustdo || v->mark == visited) return;
  // Meeting a vertex still marked visiting means the current path has come back to it, so no order
  // can satisfy its edges.
  if (v->mark == visiting) {
    std::fprintf(stderr, "ftxform:visit(): circular dependence graph\n");
    std::exit(255);
  }
  v->mark = visiting;
  for (edge_t* e = v->precede.get(); e != nullptr; e = e->next.get()) Visit(state, e->sink);
  if (v->fn != nullptr) v->fn(state);
  v->mark = visited;
}

void PrintEdges(std::FILE* file, const char* title, const edge_t* list) {
  std::fprintf(file, "\t%s: ", title);
  for (; list != nullptr; list = list->next.get()) {
    std::fprintf(file, " \"%s\"", list->sink->name.c_str());
  }
  std::fprintf(file, "\n");
}

}  // namespace

std::unique_ptr<ftx_state_t> ftx_create_state(std::function<void(ftx_state_t*)> setup) {
  auto state = std::make_unique<ftx_state_t>();
  state->setup = std::move(setup);
  if (state->setup) state->setup(state.get());
  return state;
}

// Only the pointer is stored, so the caller keeps ownership and must keep the object alive while
// passes may read it. A second put under the same name replaces the first.
void ftx_put_annotation(ftx_state_t* state, std::string_view name, void* value) {
  state->annotations[std::string(name)] = value;
}

// A null result means either that the name is absent or that null was stored under it.
void* ftx_get_annotation(const ftx_state_t* state, std::string_view name) {
  const auto found = state->annotations.find(name);
  return found != state->annotations.end() ? found->second : nullptr;
}

void ftx_delete_annotation(ftx_state_t* state, std::string_view name) {
  const auto found = state->annotations.find(name);
  if (found != state->annotations.end()) state->annotations.erase(found);
}

// The reference is to the caller's own object, so a root or table changed by one pass is seen by
// the next.
RewriteTree& ftx_tree(const ftx_state_t* state) {
  void* tree = ftx_get_annotation(state, kFtxTreeAnnotation);
  if (tree == nullptr) KORVEX_FAILED_ASSERTION("rewrite state has no FortTree annotation");
  return *static_cast<RewriteTree*>(tree);
}

// The items are read left to right, and a marker sets the mode for the functions after it. With A,
// kFtxBeforeIfBoth, B, pass A is required and runs before `fn`, while B runs after `fn` only if
// both run. Registering again adds to the earlier edges.
void ftx_register_fn(ftx_state_t* state, FtxFn fn, std::string_view name,
                     std::initializer_list<FtxItem> items) {
  operation_graph_t& graph = state->graph;
  vertex* v = VertexOf(graph, fn);
  v->name = std::string(name);
  int mode = kFtxRunAfterRequired;
  for (const FtxItem& item : items) {
    if (item.marker == kFtxEndOfList) break;
    if (item.fn == nullptr) {
      mode = item.marker;
      continue;
    }
    Relate(mode, v, VertexOf(graph, item.fn));
  }
  graph.modified = true;
}

void ftx_request_fn(ftx_state_t* state, FtxFn fn) {
  VertexOf(state->graph, fn)->requested = true;
  state->graph.modified = true;
}

// Also true for a pass that was not requested but is required by one that was. An unknown function
// gives false and adds no vertex.
bool ftx_will_do_fn(ftx_state_t* state, FtxFn fn) {
  if (state->graph.modified) ComputeMustDo(state->graph);
  const vertex* v = FindVertex(state->graph, fn);
  return v != nullptr && v->mustdo;
}

// Recomputed even when the graph is unchanged, because this also clears the visited marks of an
// earlier run. Passes with no order between them run in the order their vertices were created.
void ftx_transform(ftx_state_t* state) {
  ComputeMustDo(state->graph);
  for (auto& v : state->graph.vertices) Visit(state, v.get());
}

void ftx_print_graph(const ftx_state_t* state, std::FILE* file) {
  for (const auto& v : state->graph.vertices) {
    std::fprintf(file, "vertex %s 0x%x: fn=0x%x requested=%s mustdo=%s mark=%s\n", v->name.c_str(),
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(v.get())),
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(v->fn)),
                 v->requested ? "true" : "false", v->mustdo ? "true" : "false",
                 kMarkNames[v->mark]);
    PrintEdges(file, "must_precede", v->must_precede.get());
    PrintEdges(file, "must_follow", v->must_follow.get());
    PrintEdges(file, "precede", v->precede.get());
  }
}

void ftx_log(int level, int line, const char* file, const std::string& message) {
  // Level 0 messages, such as the entry line of each pass, are dropped here.
  if (level < 1) return;
  const char* base = file;
  for (const char* c = file; *c != '\0'; ++c) {
    if (*c == '/') base = c + 1;
  }
  std::fprintf(stderr, "line %4d of %-16s: %s", line, base, message.c_str());
}

std::vector<AST_INDEX> ftx_procedures(AST_INDEX root) {
  std::vector<AST_INDEX> units;
  if (root == ast_null_node) return units;
  for (AST_INDEX unit = list_first(ast_get_son_n(root, 1)); unit != ast_null_node;
       unit = list_next(unit)) {
    const int type = ast_get_node_type(unit);
    if (type == FUNCTION || type == PROGRAM || type == SUBROUTINE) units.push_back(unit);
  }
  return units;
}

// Unhooks the son so it can be placed under a new parent, and so that a later tree_free of the old
// node does not take it along.
AST_INDEX ftx_take_son(AST_INDEX node, int n) {
  const AST_INDEX son = ast_get_son_n(node, n);
  if (son != ast_null_node) ast_put_son_n(node, n, ast_null_node);
  return son;
}

// The statement list sits at a different son in each kind of unit. The null for other nodes is
// accepted by the traversals, which then return nothing.
AST_INDEX ftx_unit_statements(AST_INDEX unit) {
  switch (ast_get_node_type(unit)) {
    case FUNCTION:
      return ast_get_son_n(unit, 6);
    case SUBROUTINE:
      return ast_get_son_n(unit, 5);
    case PROGRAM:
      return ast_get_son_n(unit, 4);
    default:
      return ast_null_node;
  }
}

namespace {

// The non-null sons of a node, or the elements of a list, in order.
void ChildrenOf(AST_INDEX node, std::vector<AST_INDEX>& children) {
  children.clear();
  if (is_list(node)) {
    for (AST_INDEX e = list_first(node); e != ast_null_node; e = list_next(e)) {
      children.push_back(e);
    }
    return;
  }
  if (is_leaf_node(node)) return;
  const int sons = ast_son_count(ast_get_node_type(node));
  for (int i = 1; i <= sons; ++i) {
    const AST_INDEX son = ast_get_son_n(node, i);
    if (son != ast_null_node) children.push_back(son);
  }
}

// Pre-order with the children taken last to first: its reverse is post-order.
std::vector<AST_INDEX> MirroredPreorder(AST_INDEX node) {
  std::vector<AST_INDEX> order;
  std::vector<AST_INDEX> stack;
  std::vector<AST_INDEX> children;
  if (node != ast_null_node) stack.push_back(node);
  while (!stack.empty()) {
    const AST_INDEX current = stack.back();
    stack.pop_back();
    // Lists are walked through but not returned, so callers meet only the nodes inside them.
    if (!is_list(current)) order.push_back(current);
    ChildrenOf(current, children);
    // For a node with sons a and b, the stack yields node, b, a, which ftx_postorder reverses to
    // a, b, node.
    for (const AST_INDEX child : children) stack.push_back(child);
  }
  return order;
}

}  // namespace

std::vector<AST_INDEX> ftx_postorder(AST_INDEX node) {
  std::vector<AST_INDEX> order = MirroredPreorder(node);
  std::reverse(order.begin(), order.end());
  return order;
}

// The order is complete before the caller changes anything, so nodes that a pass creates while
// looping over it are not visited.
std::vector<AST_INDEX> ftx_preorder(AST_INDEX node) {
  std::vector<AST_INDEX> order;
  std::vector<AST_INDEX> stack;
  if (node != ast_null_node) stack.push_back(node);
  std::vector<AST_INDEX> children;
  while (!stack.empty()) {
    const AST_INDEX current = stack.back();
    stack.pop_back();
    if (!is_list(current)) order.push_back(current);
    ChildrenOf(current, children);
    // Pushed last to first, so the first child is popped next.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return order;
}

LabelTable::LabelTable(AST_INDEX procedure) {
  for (const AST_INDEX node : ftx_preorder(procedure)) {
    if (ast_get_node_type(node) == LABEL_DEF) defined_.insert(ftx_label_number(node));
  }
}

// Searches downward and records what it hands out. If next_ is 500 and only 500 is taken, it
// returns 499 and leaves next_ at 498. Zero means no label is left, and callers must test for it.
int LabelTable::NewLabel() {
  while (next_ > 0 && Defines(next_)) --next_;
  if (next_ <= 0) return 0;
  defined_.insert(next_);
  return next_--;
}

AST_INDEX ftx_label_def(int label) {
  return gen_leaf(LABEL_DEF, std::to_string(label).c_str(), kClassLabelDef);
}

AST_INDEX ftx_label_ref(int label) {
  return gen_leaf(LABEL_REF, std::to_string(label).c_str(), kClassLabelRef);
}

// Compares labels by value, not spelling: 010 and 10 both give 10. Zero stands for no label.
int ftx_label_number(AST_INDEX label) {
  if (label == ast_null_node) return 0;
  return std::atoi(string_table_get_text(ast_get_symbol(label)));
}

}  // namespace korvex
