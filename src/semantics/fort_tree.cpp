// The checked tree of a module: lifetime, state, the structural check that
// runs before the type checker, node numbering, error codes and the error
// messages of the module text's lines, and display flags.
#include "semantics/fort_tree.h"

#include <cstdio>

#include "language/semantic_errors.h"
#include "semantics/fort_tree_internal.h"
#include "semantics/semantic_error_recording.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_tree.h"
#include "syntax/parse_errors.h"
#include "syntax/text_error_lines.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Manages a module's tree from creation to closing and decides whether it is correct. The state
// field ties the parts together: recording a semantic error makes it erroneous, a check starts by
// resetting it, and the interface getters use it to decide whether to check first. Errors found by
// the type checker come back through callbacks that ft_OpenSymbolTables installs. ft_Create leaves
// the state uninitialized, and ft_Check asserts that it has been moved on. Node access goes
// through the currently selected table, so the tree's own table must be selected before its nodes
// are touched.
constexpr std::uint32_t kSemanticHalf = 0xFFFFu;

// The first two flags are stored inverted, so a display word of 0 means that the comma and the
// node are shown. Conceal takes bits 2 to 9 and emphasis bit 11, so the fields do not overlap.
constexpr int kNoCommaBit = 0x0001;
constexpr int kHiddenBit = 0x0002;
constexpr int kConcealShift = 2;
constexpr int kConcealMask = 0xFF;
constexpr int kEmphasisBit = 0x0800;

constexpr int kNumberedNodeTypes[] = {FUNCTION, PROGRAM, SUBROUTINE,    BLOCK_DATA, ENTRY,
                                      DO,       DO_ALL,  PARALLEL_CASE, INVOCATION, PARALLELLOOP};

// Statements this system does not accept: extensions of one old compiler.
constexpr int kRejectedStatements[] = {AT, DEBUG, TRACEON, TRACEOFF};

template <std::size_t N>
bool OneOf(int node_type, const int (&types)[N]) {
  for (int type : types) {
    if (type == node_type) return true;
  }
  return false;
}

// ft_Init and ft_Fini share this count. Being a function-local static, it is set up on first use.
int& UserCount() {
  static int count = 0;
  return count;
}

void ClearSemanticCodes(AST_INDEX root) {
  ft_WalkPreorder(root, [](AST_INDEX node) {
    const std::uint32_t code = ast_get_error_code(node);
    // Clears the low 16 bits and keeps the upper half of the word. Nodes without a semantic code
    // are not written.
    if ((code & kSemanticHalf) != 0) ast_put_error_code(node, code & ~kSemanticHalf);
    return true;
  });
}

// Marks what the parser left behind: unparsed statements, missing required
// parts, rejected statements and nodes with parse errors.
void CheckStructure(FortTree& tree) {
  ft_WalkPreorder(tree.root, [&tree](AST_INDEX node) {
    // The parser's code already stands on the node, so only the state has to change and the walk
    // goes on.
    if (GetParseErrorCode(node) != 0) tree.state = ft_ERRONEOUS;
    const int type = ast_get_node_type(node);
    if (type == ERROR) {
      ft_SetSemanticErrorForStatement(tree, node, SEM_CANNOT_PARSE);
      return false;
    }
    if (type == PLACE_HOLDER) {
      // A placeholder for a part that is not required is accepted without an error.
      if (get_proper_status(node) == kStatusRequired) {
        ft_SetSemanticErrorForStatement(tree, node, SEM_INCOMPLETE_PROGRAM);
      }
      return false;
    }
    if (OneOf(type, kRejectedStatements)) {
      ft_SetSemanticErrorForStatement(tree, node, SEM_VM_FORTRAN_EXTENSION);
      return false;
    }
    return true;
  });
}

void EnsureNodeNumbers(FortTree& tree) {
  // An existing numbering is reused even if the tree has changed since. After an edit,
  // ft_RecomputeNodeNumbers has to be called to renew it.
  if (!tree.NodeToNumber || !tree.NumberToNode) ft_RecomputeNodeNumbers(tree);
}

// True when `node` is the last statement of a program unit's body.
bool EndsScope(AST_INDEX node) {
  const AST_INDEX scope = find_scope(tree_out(node));
  return scope != ast_null_node && ast_get_node_type(scope) != GLOBAL && in_to_end(scope) == node;
}

}  // namespace

FortTree::~FortTree() {
  // A tree dropped without ft_Close must not leave its table selected.
  if (asttab && ast_current() == asttab.get()) ast_restore_selection(nullptr);
}

void ft_OpenSymbolTables(FortTree& tree) {
  ModuleChecker checker;
  // Without a factory the checker stays empty.
  if (tree.checker_factory) checker = tree.checker_factory(tree);
  tree.td = fst_Open(&tree, std::move(checker));
  // Both callbacks hold this plain pointer, so the tree must stay at its address and outlive its
  // use of the symbol tables. FortTree can be neither copied nor moved, which keeps the address
  // stable.
  FortTree* owner = &tree;
  tree.td->record_error = [owner](AST_INDEX node, int code) {
    ft_SetSemanticErrorForStatement(*owner, node, code);
  };
  tree.td->is_erroneous = [owner] { return owner->state == ft_ERRONEOUS; };
}

// --- library and lifetime ---------------------------------------------------------

void ft_Init() { ++UserCount(); }

// Surplus calls leave the count at zero.
void ft_Fini() {
  if (UserCount() > 0) --UserCount();
}

std::unique_ptr<FortTree> ft_Create(const FortTreeCheckerFactory& checker) {
  auto tree = std::make_unique<FortTree>();
  // The factory must be stored before ft_OpenSymbolTables, which reads it from the tree to make
  // the checker.
  tree->checker_factory = checker;
  tree->asttab = ast_create(&fortran_nodeinfo, 100, 100);
  ast_select(tree->asttab.get());
  ft_OpenSymbolTables(*tree);
  return tree;
}

void ft_Close(std::unique_ptr<FortTree> tree) {
  if (!tree) return;
  // The tree's own table is made current while the symbol tables are closed, and it is destroyed
  // after them. Afterwards no table is selected, even if another tree's was before, so a caller
  // that goes on with another tree must select that one again.
  ft_AstSelect(*tree);
  fst_Close(std::move(tree->td));
  tree->needs.reset();
  tree->provs.reset();
  tree->NodeToNumber.reset();
  tree->NumberToNode.reset();
  // Nothing may stay selected that is about to go.
  if (ast_current() == tree->asttab.get()) ast_restore_selection(nullptr);
  ast_destroy(std::move(tree->asttab));
}

void ft_AstSelect(FortTree& tree) { ast_select(tree.asttab.get()); }

AST_INDEX ft_Root(const FortTree& tree) { return tree.root; }

void ft_SetRoot(FortTree& tree, AST_INDEX root) {
  // The root is held both in the tree and in its table, and the two must agree. The state and the
  // node numbers are not touched here.
  tree.root = root;
  ast_setroot(tree.asttab.get(), root);
}

// --- state -----------------------------------------------------------------------------

ft_States ft_GetState(const FortTree& tree) { return tree.state; }

// Makes the next ft_GetNeeds or ft_GetProvs run a check. Semantic codes stay on the nodes until
// that check clears them.
void ft_ResetStateToInitialized(FortTree& tree) { tree.state = ft_INITIALIZED; }

// --- check ---------------------------------------------------------------------------------

ft_States ft_Check(FortTree& tree) {
  KORVEX_ASSERT(tree.state != ft_UNINITIALIZED);
  // Resetting the state and clearing the old codes must come before the structural pass, so that
  // the outcome reflects this run alone. Codes from the parser survive, and CheckStructure turns
  // them into an erroneous state again.
  tree.state = ft_INITIALIZED;
  ft_AstSelect(tree);
  ClearSemanticCodes(tree.root);
  CheckStructure(tree);
  if (tree.state != ft_ERRONEOUS) {
    // The checker replaces these; without one the module still has a
    // (empty) interface once it is known to be correct.
    ft_InitNeedProvs(tree);
    fst_Recompute(*tree.td);
  }
  // Only an untouched state becomes correct. One that was changed during the check, such as
  // ft_ERRONEOUS through record_error, is kept.
  if (tree.state == ft_INITIALIZED) tree.state = ft_CORRECT;
  return tree.state;
}

namespace {

// The member pointer selects needs or provs, so both getters follow the same rules.
NeedProvSet* CheckedSet(FortTree& tree, std::unique_ptr<NeedProvSet> FortTree::*set) {
  if (tree.state == ft_INITIALIZED || !(tree.*set)) {
    // Returns before ft_Check, whose assertion would fail in this state.
    if (tree.state == ft_UNINITIALIZED) return nullptr;
    ft_Check(tree);
  }
  if (tree.state == ft_ERRONEOUS) return nullptr;
  // The tree keeps ownership, and a later check may replace the set, so callers should not hold on
  // to the pointer.
  return (tree.*set).get();
}

}  // namespace

NeedProvSet* ft_GetNeeds(FortTree& tree) { return CheckedSet(tree, &FortTree::needs); }

NeedProvSet* ft_GetProvs(FortTree& tree) { return CheckedSet(tree, &FortTree::provs); }

SymDescriptor* ft_SymGetTable(FortTree& tree, std::string_view name) {
  // Unlike the interface getters, this starts no check and looks only at the tables as they are.
  if (!tree.td) return nullptr;
  return fst_GetTable(*tree.td, name);
}

// --- node numbers -----------------------------------------------------------------------

bool ft_IsNumberedNodeType(int node_type) { return OneOf(node_type, kNumberedNodeTypes); }

void ft_RecomputeNodeNumbers(FortTree& tree) {
  // Both maps are filled in one walk and installed together at the end, so they agree with each
  // other.
  auto to_number = std::make_unique<std::unordered_map<AST_INDEX, int>>();
  auto to_node = std::make_unique<std::vector<AST_INDEX>>();
  ft_WalkPreorder(tree.root, [&](AST_INDEX node) {
    if (ft_IsNumberedNodeType(ast_get_node_type(node))) {
      // The vector's size before the push is the node's number, so numbers run from 0 in preorder.
      // A PROGRAM holding a DO with a call inside gives 0, 1 and 2.
      to_number->emplace(node, static_cast<int>(to_node->size()));
      to_node->push_back(node);
    }
    return true;
  });
  tree.NodeToNumber = std::move(to_number);
  tree.NumberToNode = std::move(to_node);
}

int ft_NodeToNumber(FortTree& tree, AST_INDEX node) {
  EnsureNodeNumbers(tree);
  const auto found = tree.NodeToNumber->find(node);
  // -1 stands for a node that has no number, for example one of an unnumbered type.
  return found != tree.NodeToNumber->end() ? found->second : -1;
}

AST_INDEX ft_NumberToNode(FortTree& tree, int number) {
  EnsureNodeNumbers(tree);
  if (number < 0 || number >= static_cast<int>(tree.NumberToNode->size())) return ast_null_node;
  return (*tree.NumberToNode)[static_cast<std::size_t>(number)];
}

// --- error codes ----------------------------------------------------------------------------

void ft_SetParseErrorCode(FortTree&, AST_INDEX node, int code) { SetParseErrorCode(node, code); }

int ft_GetParseErrorCode(FortTree&, AST_INDEX node) { return GetParseErrorCode(node); }

void ft_SetSemanticErrorCode(FortTree& tree, AST_INDEX node, int code) {
  const std::uint32_t old = ast_get_error_code(node);
  // Replaces the low 16 bits and keeps the upper half: 0x00120034 with code 0x56 becomes
  // 0x00120056. Only this node is marked, whereas ft_SetSemanticErrorForStatement goes through the
  // statement.
  ast_put_error_code(node,
                     (old & ~kSemanticHalf) | (static_cast<std::uint32_t>(code) & kSemanticHalf));
  tree.state = ft_ERRONEOUS;
}

int ft_GetSemanticErrorCode(FortTree&, AST_INDEX node) { return SemanticErrorCodeOf(node); }

void ft_SetSemanticErrorForStatement(FortTree& tree, AST_INDEX node, int code) {
  SetSemanticErrorOnStatement(node, code);
  tree.state = ft_ERRONEOUS;
}

bool ft_IsErroneous(FortTree&, AST_INDEX node, int line_kind) {
  return ParseErrorLines().IsErroneous(node, line_kind);
}

void ft_GetErrorMessage(FortTree&, AST_INDEX node, int line_kind, std::string& buffer) {
  const bool has_error = ast_get_node_type(node) == ERROR || GetParseErrorCode(node) != 0 ||
                         SemanticErrorCodeOf(node) != 0;
  // The last statement of a program unit is let through without an error code of its own. For
  // other nodes without one, the buffer is emptied so that no earlier message remains in it.
  if (!has_error && !EndsScope(node)) {
    std::fputs("ft_GetErrorMessage: failed to find error.\n", stderr);
    buffer.clear();
    return;
  }
  buffer = ParseErrorLines().ErrorMessage(node, line_kind);
}

bool FortTreeErrors::IsErroneous(AST_INDEX node, int bracket) {
  return ft_IsErroneous(tree_, node, bracket);
}

// The result is empty when ft_GetErrorMessage finds no error for the line.
std::string FortTreeErrors::ErrorMessage(AST_INDEX node, int bracket) {
  std::string message;
  ft_GetErrorMessage(tree_, node, bracket, message);
  return message;
}

// --- display flags ----------------------------------------------------------------------------

namespace {

void PutDisplayBits(AST_INDEX node, int bits, bool set) {
  const int display = ast_get_display(node);
  // The old word is read first because the flags and the conceal value share it, and writing the
  // bits alone would wipe the others.
  ast_put_display(node, set ? (display | bits) : (display & ~bits));
}

bool DisplayBitsClear(AST_INDEX node, int bits) { return (ast_get_display(node) & bits) == 0; }

}  // namespace

// The bit means "no comma", hence the negation. ft_GetComma tests for a clear bit to match.
void ft_SetComma(AST_INDEX node, bool on) { PutDisplayBits(node, kNoCommaBit, !on); }

bool ft_GetComma(AST_INDEX node) { return DisplayBitsClear(node, kNoCommaBit); }

void ft_SetShow(AST_INDEX node, bool on) { PutDisplayBits(node, kHiddenBit, !on); }

bool ft_GetShow(AST_INDEX node) { return DisplayBitsClear(node, kHiddenBit); }

// Emphasis is stored directly, without inversion, so a display word of 0 means no emphasis.
void ft_SetEmphasis(AST_INDEX node, bool on) { PutDisplayBits(node, kEmphasisBit, on); }

bool ft_GetEmphasis(AST_INDEX node) { return !DisplayBitsClear(node, kEmphasisBit); }

void ft_SetConceal(FortTree& tree, AST_INDEX node, int line_kind, int value) {
  // Keeps the value within its 8 bits, so that it cannot spill into neighbouring flags: 300 is
  // stored as 44.
  value &= kConcealMask;
  if (line_kind == kClosingLine) {
    // A field of its own: the display word has no eight free bits left.
    if (value == 0) {
      // Zero is expressed by having no entry, which is also how ft_GetConceal reads a missing
      // node, so the map holds nonzero values only.
      tree.closing_conceal.erase(node);
    } else {
      tree.closing_conceal[node] = value;
    }
    return;
  }
  // The old field is cleared before the new value is merged in, as OR alone would mix the two. A
  // value of 5 is stored as 20, two bits up.
  const int display = ast_get_display(node) & ~(kConcealMask << kConcealShift);
  ast_put_display(node, display | (value << kConcealShift));
}

int ft_GetConceal(FortTree& tree, AST_INDEX node, int line_kind) {
  if (line_kind == kClosingLine) {
    const auto found = tree.closing_conceal.find(node);
    return found != tree.closing_conceal.end() ? found->second : 0;
  }
  // Line kinds other than the closing one read the same field. The mask removes the emphasis bit,
  // which lies above it after the shift.
  return (ast_get_display(node) >> kConcealShift) & kConcealMask;
}

}  // namespace korvex
