// The state the preparatory rewrites share: a table of named annotations
// (the module and its tree), an operation graph that orders passes by the
// dependences they declare, the diagnostics of the passes, and the tree
// helpers every pass needs (procedures, label tables, generated labels).
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/ast.h"

namespace korvex {

class BindingOpt;
class TableDescriptor;
struct ftx_state_t;

// A rewrite pass.
using FtxFn = void (*)(ftx_state_t* state);

// --- operation graph ----------------------------------------------------------
enum marktype { unmarked = 0, marked = 1, visiting = 2, visited = 3 };

struct vertex;

struct edge_t {
  vertex* sink = nullptr;
  std::unique_ptr<edge_t> next;
};

struct vertex {
  FtxFn fn = nullptr;
  std::string name;
  bool requested = false;
  bool mustdo = false;
  std::unique_ptr<edge_t> must_precede;
  std::unique_ptr<edge_t> must_follow;
  std::unique_ptr<edge_t> precede;
  marktype mark = unmarked;
};

struct operation_graph_t {
  bool modified = false;
  std::vector<std::unique_ptr<vertex>> vertices;  // in order of first mention
};

// Items of a registration list: a mode marker or a pass.
inline constexpr int kFtxRunAfterRequired = -3;   // x must run before v (initial mode)
inline constexpr int kFtxRunBeforeRequired = -4;  // x must run after v
inline constexpr int kFtxAfterIfBoth = -2;        // x runs before v if both run
inline constexpr int kFtxBeforeIfBoth = -1;       // x runs after v if both run
inline constexpr int kFtxEitherIfBoth = -5;       // both of the last two
inline constexpr int kFtxEndOfList = -6;

struct FtxItem {
  FtxItem(int marker) : marker(marker) {}   // NOLINT: markers read as plain numbers
  FtxItem(FtxFn fn) : marker(0), fn(fn) {}  // NOLINT
  int marker = 0;
  FtxFn fn = nullptr;
};

// --- the module being rewritten ---------------------------------------------------
// What the passes need of the checked module tree: its syntax tree, its
// symbol tables, a way to check it again, and the run's options. The tree's
// table must be the current one while the passes run.
struct RewriteTree {
  Asttab* table = nullptr;
  AST_INDEX root = ast_null_node;
  TableDescriptor* td = nullptr;
  // Checks the module again after a pass changed it; true when it has no error.
  std::function<bool()> recheck;
  const BindingOpt* options = nullptr;
};

// --- the state ------------------------------------------------------------------------
struct ftx_state_t {
  operation_graph_t graph;
  std::map<std::string, void*, std::less<>> annotations;
  std::function<void(ftx_state_t*)> setup;
};

inline constexpr const char* kFtxModuleAnnotation = "FortranModule";
inline constexpr const char* kFtxTreeAnnotation = "FortTree";

std::unique_ptr<ftx_state_t> ftx_create_state(std::function<void(ftx_state_t*)> setup = {});
void ftx_put_annotation(ftx_state_t* state, std::string_view name, void* value);
// Null when the name is not annotated.
void* ftx_get_annotation(const ftx_state_t* state, std::string_view name);
void ftx_delete_annotation(ftx_state_t* state, std::string_view name);
// The tree a pass works on; a missing annotation is an internal error.
RewriteTree& ftx_tree(const ftx_state_t* state);

void ftx_register_fn(ftx_state_t* state, FtxFn fn, std::string_view name,
                     std::initializer_list<FtxItem> items = {});
void ftx_request_fn(ftx_state_t* state, FtxFn fn);
bool ftx_will_do_fn(ftx_state_t* state, FtxFn fn);
// Runs every requested pass and whatever it must run with, in dependence
// order; a cycle is fatal.
void ftx_transform(ftx_state_t* state);
void ftx_print_graph(const ftx_state_t* state, std::FILE* file);

// --- diagnostics ----------------------------------------------------------------------
// Level 0 is progress and is not printed; level 1 prints the location in the
// rewrite sources, then the message, on standard error.
void ftx_log(int level, int line, const char* file, const std::string& message);
#define FTX_LOG(level, message) ::korvex::ftx_log((level), __LINE__, __FILE__, (message))

// --- tree helpers -------------------------------------------------------------------------
// The FUNCTION, PROGRAM and SUBROUTINE units of the module.
std::vector<AST_INDEX> ftx_procedures(AST_INDEX root);
// Detaches son `n` of `node` and returns it (null when there was none).
AST_INDEX ftx_take_son(AST_INDEX node, int n);
// The statement list of a unit, null when it has none.
AST_INDEX ftx_unit_statements(AST_INDEX unit);
// Every node below `node` (itself included) in pre-order, lists' elements
// in order; list heads themselves are left out.
std::vector<AST_INDEX> ftx_preorder(AST_INDEX node);
// The same nodes in post-order: every node after all nodes below it, and
// otherwise in source order.
std::vector<AST_INDEX> ftx_postorder(AST_INDEX node);

// The statement labels one procedure defines, and the labels it hands out:
// counting down from 99999, skipping every label already defined.
class LabelTable {
 public:
  explicit LabelTable(AST_INDEX procedure);
  bool Defines(int label) const { return defined_.count(label) > 0; }
  // A new label, recorded as defined; 0 when none is left.
  int NewLabel();

 private:
  std::set<int> defined_;
  int next_ = 99999;
};

// Label leaves of the current tree.
AST_INDEX ftx_label_def(int label);
AST_INDEX ftx_label_ref(int label);
// The number of a LABEL_DEF or LABEL_REF leaf; 0 for null.
int ftx_label_number(AST_INDEX label);

}  // namespace korvex
