// The checked tree of one module: its syntax tree, its symbol tables, the
// state of its semantic check, per-node error codes and display flags, a
// stable numbering of procedures, loops and calls, and the module's
// interface (the procedures it provides and the ones it needs).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "semantics/proc_interface.h"
#include "semantics/symbol_table.h"
#include "syntax/ast.h"
#include "syntax/fort_text_tree.h"
#include "util/formatted_file.h"

namespace korvex {

enum ft_States : int {
  ft_UNINITIALIZED = 0,
  ft_INITIALIZED = 1,
  ft_CORRECT = 2,
  ft_WARNINGS_ONLY = 3,
  ft_ERRONEOUS = 4,
};

class FortTree;

// Makes the type checker the tree's symbol tables run. The checker is
// expected to call ft_InitNeedProvs, ft_BuildNeedProvs and
// ft_BuildIntervalTrees for the units it checks.
using FortTreeCheckerFactory = std::function<ModuleChecker(FortTree& tree)>;

class FortTree {
 public:
  FortTree() = default;
  FortTree(const FortTree&) = delete;
  FortTree& operator=(const FortTree&) = delete;
  ~FortTree();

  std::unique_ptr<Asttab> asttab;
  AST_INDEX root = ast_null_node;
  ft_States state = ft_UNINITIALIZED;
  std::unique_ptr<TableDescriptor> td;
  std::unique_ptr<NeedProvSet> needs;
  std::unique_ptr<NeedProvSet> provs;
  // Built on first use; not kept up to date when the tree changes.
  std::unique_ptr<std::unordered_map<AST_INDEX, int>> NodeToNumber;
  std::unique_ptr<std::vector<AST_INDEX>> NumberToNode;
  // Conceal values of closing lines, kept apart from the display word.
  std::unordered_map<AST_INDEX, int> closing_conceal;
  FortTreeCheckerFactory checker_factory;
};

// --- library and lifetime ---------------------------------------------------
void ft_Init();
void ft_Fini();
// A new empty tree with its own table (made current) and symbol tables whose
// checker `checker` makes; without one, checking stops after the structural
// pass (no symbols, empty interface sets).
std::unique_ptr<FortTree> ft_Create(const FortTreeCheckerFactory& checker = {});
void ft_Close(std::unique_ptr<FortTree> tree);
void ft_AstSelect(FortTree& tree);
AST_INDEX ft_Root(const FortTree& tree);
void ft_SetRoot(FortTree& tree, AST_INDEX root);

// --- state ------------------------------------------------------------------------
ft_States ft_GetState(const FortTree& tree);
void ft_ResetStateToInitialized(FortTree& tree);

// --- persistence -----------------------------------------------------------------
// The tree in export form, the state (erroneous and warnings-only as 3) and
// the cookie. 0, or -1 when writing failed.
int ft_Write(FortTree& tree, FormattedFile& file);
// Replaces the tree by the one on file; -1 (tree unchanged) when no complete
// tree, state or cookie could be read.
int ft_Read(FortTree& tree, FormattedFile& file);

// --- check -----------------------------------------------------------------------------
ft_States ft_Check(FortTree& tree);
// Checks first when needed; null for an erroneous tree.
NeedProvSet* ft_GetNeeds(FortTree& tree);
NeedProvSet* ft_GetProvs(FortTree& tree);
SymDescriptor* ft_SymGetTable(FortTree& tree, std::string_view name);

// --- node numbers ------------------------------------------------------------------
int ft_NodeToNumber(FortTree& tree, AST_INDEX node);
AST_INDEX ft_NumberToNode(FortTree& tree, int number);
void ft_RecomputeNodeNumbers(FortTree& tree);
// Whether nodes of this type are numbered.
bool ft_IsNumberedNodeType(int node_type);

// --- side arrays ---------------------------------------------------------------------
int ft_AttachSideArray(FortTree& tree, int width, const int* initial_values);
void ft_DetachSideArray(FortTree& tree, int slot);
int ft_GetFromSideArray(FortTree& tree, int slot, AST_INDEX node, int i);
void ft_PutToSideArray(FortTree& tree, int slot, AST_INDEX node, int i, int value);
// The slot's values of every node in numbering order, one raw block per node.
int ft_WriteSideArray(FortTree& tree, int slot, FormattedFile& file);
int ft_ReadSideArray(FortTree& tree, int slot, FormattedFile& file);

// --- error codes -----------------------------------------------------------------------
void ft_SetParseErrorCode(FortTree& tree, AST_INDEX node, int code);
int ft_GetParseErrorCode(FortTree& tree, AST_INDEX node);
void ft_SetSemanticErrorCode(FortTree& tree, AST_INDEX node, int code);
int ft_GetSemanticErrorCode(FortTree& tree, AST_INDEX node);
// On the node, its statement and an IF that shows that statement's line.
void ft_SetSemanticErrorForStatement(FortTree& tree, AST_INDEX node, int code);
bool ft_IsErroneous(FortTree& tree, AST_INDEX node, int line_kind);
// Sets `buffer` to the line's message (beginning ">>> "); empty, with a note
// on standard error, when the line shows no error.
void ft_GetErrorMessage(FortTree& tree, AST_INDEX node, int line_kind, std::string& buffer);

// The module text's view of the tree's errors.
class FortTreeErrors : public FortTextErrors {
 public:
  explicit FortTreeErrors(FortTree& tree) : tree_(tree) {}
  bool IsErroneous(AST_INDEX node, int bracket) override;
  std::string ErrorMessage(AST_INDEX node, int bracket) override;

 private:
  FortTree& tree_;
};

// --- display flags ---------------------------------------------------------------------
void ft_SetComma(AST_INDEX node, bool on);
bool ft_GetComma(AST_INDEX node);
void ft_SetShow(AST_INDEX node, bool on);
bool ft_GetShow(AST_INDEX node);
// Line kinds 0 and 1 share one 8-bit value; kind 2 has its own.
void ft_SetConceal(FortTree& tree, AST_INDEX node, int line_kind, int value);
int ft_GetConceal(FortTree& tree, AST_INDEX node, int line_kind);
void ft_SetEmphasis(AST_INDEX node, bool on);
bool ft_GetEmphasis(AST_INDEX node);

// --- interfaces and storage, called by the type checker ----------------------------
void ft_InitNeedProvs(FortTree& tree);
void ft_BuildNeedProvs(FortTree& tree, AST_INDEX unit, SymDescriptor* symbols);
void ft_BuildIntervalTrees(SymDescriptor* symbols);

}  // namespace korvex
