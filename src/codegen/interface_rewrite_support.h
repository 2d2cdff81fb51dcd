// Small helpers of the interface rewrites and of the storage association of
// gradients: walking a procedure's nodes and statements, names of
// identifiers, removing names from declaration statements, recording the
// derivative names of callees and entries.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/gradient_names.h"
#include "syntax/ast.h"
#include "treetools/trans_info.h"
#include "treetools/variable.h"
#include "util/string_set.h"

namespace korvex {

std::string IdentName(AST_INDEX ident);
// Gives the IDENTIFIER `ident` the name `name` in place (its position,
// types and string class stay).
void RenameIdent(AST_INDEX ident, const std::string& name);
AST_INDEX ListOf(std::initializer_list<AST_INDEX> elements);
// Every node under `root` (pre-order), collected before any change.
std::vector<AST_INDEX> NodesOf(AST_INDEX root);
// Every statement of a procedure, nested ones included, collected first.
std::vector<AST_INDEX> StatementsOf(AST_INDEX scope);

// The type of a gradient of `name`: the variable's type (dense) or INTEGER.
int TypeOfGradient(ProcGradients& gradients, std::string_view name);
int SymbolTypeOf(ProcGradients& gradients, std::string_view name);

// Records `derivative`, the derivative name of callee `callee`, as an
// EXTERNAL of the callee's type and length.
void RecordExternal(ProcGradients& gradients, std::string_view callee,
                    const std::string& derivative);
// The derivative name of entry `entry`, declared with the entry's type when
// it is a function entry.
std::string DeclareEntryDerivative(ProcGradients& gradients, std::string_view entry);
// Appends the gradient actual of `actual` (an IDENTIFIER or SUBSCRIPT) of a
// floating type and, dense, its leading dimension.
void AppendGradientActual(ProcGradients& gradients, AST_INDEX list, AST_INDEX actual);

// Callees of active call sites that the procedure still calls or passes
// under their own name somewhere else (their declarations must stay).
StringSet CalleesStillCalled(ProcTransInfo& info);
// Names of external procedures referenced outside EXTERNAL statements.
StringSet ExternalsUsed(ProcTransInfo& info);
// Removes from the list in son `son` of `stmt` the names `drop` accepts
// (IDENTIFIERs, or declarations led by one); a statement that loses its
// last name is removed from its list and freed.
void RemoveNames(AST_INDEX stmt, int son, const std::function<bool(const std::string&)>& drop);

// Adds the identifier names in the dimensions of `var` (or of every
// variable of `vars`) to `names`.
void AddNamesInDims(const Variable& var, StringSet& names);
void AddNamesInDims(const VariableMap& vars, StringSet& names);

}  // namespace korvex
