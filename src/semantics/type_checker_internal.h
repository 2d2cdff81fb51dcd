// What the type checker's parts share: symbol-row accessors, the statement
// and list checks, the expression pieces and the end-of-unit checks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "semantics/symbol_table.h"
#include "syntax/ast.h"

namespace korvex::tc {

// --- leaves and rows ---------------------------------------------------------
std::string LeafText(AST_INDEX leaf);
bool Is(AST_INDEX node, int node_type);
// The elements of a list son; empty for a null node or a placeholder.
std::vector<AST_INDEX> Elements(AST_INDEX list);

int ObjectClass(SymDescriptor& sd, fst_index_t row);
int StorageClass(SymDescriptor& sd, fst_index_t row);
int RowType(SymDescriptor& sd, fst_index_t row);
void SetObjectClass(SymDescriptor& sd, fst_index_t row, int value);
void SetStorageClass(SymDescriptor& sd, fst_index_t row, int value);
void SetRowType(SymDescriptor& sd, fst_index_t row, int value);
fst_word Field(SymDescriptor& sd, fst_index_t row, const char* column);
void PutField(SymDescriptor& sd, fst_index_t row, const char* column, fst_word value);
int Dimensions(SymDescriptor& sd, fst_index_t row);
// The row of a name, inserted (typed implicitly) when new.
fst_index_t FindOrInsert(SymDescriptor& sd, AST_INDEX name_leaf);
bool IsFormal(int object_class);
bool IsIntrinsicRow(SymDescriptor& sd, fst_index_t row);

// Visits the nodes under `root` in tree order (list elements in order, a
// node before its sons); `visit` returns false to skip the node's sons.
void WalkTree(AST_INDEX root, const std::function<bool(AST_INDEX)>& visit);

// Moves the name and list of an array element or invocation into a new
// node of `node_type` (the other of the two), which takes its place; the old
// node is freed.
AST_INDEX ExchangeReference(AST_INDEX node, int node_type);

void SetTypes(AST_INDEX node, int real, int converted);
// Gives a checked node the converted type `type`.
void Convert(AST_INDEX node, int type);

// --- statements ---------------------------------------------------------------
void CheckStatement(SymDescriptor& sd, AST_INDEX statement);
void CheckProcedureBody(SymDescriptor& sd, AST_INDEX list);
void CheckBlockDataBody(SymDescriptor& sd, AST_INDEX list);
void CheckLoopBody(SymDescriptor& sd, AST_INDEX list);
void CheckParallelLoopBody(SymDescriptor& sd, AST_INDEX list);
void CheckLogicalIfBody(SymDescriptor& sd, AST_INDEX list);
// Checks the expressions of a subtree that is not itself typed.
void GenericCheck(SymDescriptor& sd, AST_INDEX node);

// Declarations (each checks one statement of its kind).
void CheckCommon(SymDescriptor& sd, AST_INDEX statement);
void CheckDimension(SymDescriptor& sd, AST_INDEX statement);
void CheckEquivalence(SymDescriptor& sd, AST_INDEX statement);
void CheckTypeStatement(SymDescriptor& sd, AST_INDEX statement);
void CheckExternal(SymDescriptor& sd, AST_INDEX statement);
void CheckImplicit(SymDescriptor& sd, AST_INDEX statement);
void CheckIntrinsic(SymDescriptor& sd, AST_INDEX statement);
void CheckParameter(SymDescriptor& sd, AST_INDEX statement);
void CheckSave(SymDescriptor& sd, AST_INDEX statement);
void CheckEntry(SymDescriptor& sd, AST_INDEX statement);
void CheckData(SymDescriptor& sd, AST_INDEX statement);
void CheckStmtFunctionDefinition(SymDescriptor& sd, AST_INDEX statement);

// --- expressions ----------------------------------------------------------------
int CheckIdentifier(SymDescriptor& sd, AST_INDEX node);
int CheckSubscript(SymDescriptor& sd, AST_INDEX node);
int CheckSubstring(SymDescriptor& sd, AST_INDEX node);
// A CALL's invocation (as_call) or a function reference.
int CheckInvocation(SymDescriptor& sd, AST_INDEX node, bool as_call);
int CheckLabelRef(SymDescriptor& sd, AST_INDEX node);
int CheckLabelDef(SymDescriptor& sd, AST_INDEX node);
// The result of a specific or generic intrinsic applied to the node's arguments.
int SpecificIntrinsicResult(SymDescriptor& sd, AST_INDEX node, const std::string& name);
int GenericIntrinsicResult(SymDescriptor& sd, AST_INDEX node, const std::string& name);
// The arguments of an invocation, checked; the list is read again after each
// check, as a check may replace an argument.
std::vector<int> CheckArguments(SymDescriptor& sd, AST_INDEX invocation);
// A procedure name passed as an actual argument.
void CheckProcedureArgument(SymDescriptor& sd, AST_INDEX identifier, fst_index_t row);

// --- end of unit -------------------------------------------------------------------
void CheckStmtFunctionOrder(SymDescriptor& sd);
void CheckLabels(SymDescriptor& sd);

}  // namespace korvex::tc
