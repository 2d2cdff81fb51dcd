// The tree builders of the translation: every node the derivative code adds
// (identifiers, constants, comments, assignments, operators, invocations,
// calls, loops) is made here, with its real and converted types kept
// consistent by FixTypes; and the edits of statement lists the translation
// makes (replacing, clipping, inserting before and after a statement).
// All of them act on the current tree table.
#pragma once

#include <string>
#include <string_view>

#include "semantics/symbol_table.h"
#include "syntax/ast.h"

namespace korvex {

// An IDENTIFIER whose real and converted type are `type`.
AST_INDEX TreeTool_gen_ID(int type, std::string_view name);

// The zero and the one of INTEGER, REAL, DOUBLE_PRECISION, COMPLEX and
// DOUBLE_COMPLEX; any other type is reported and ends in an assertion report.
AST_INDEX TreeTool_BuildAZero(int type);
AST_INDEX TreeTool_BuildAOne(int type);
// An INTEGER constant written in decimal.
AST_INDEX TreeTool_BuildIntegerConstant(int value);
// A CHARACTER constant; `text` is written as it stands (quotes included).
AST_INDEX TreeTool_BuildStringConstant(std::string_view text);

// A comment's stored text is its whole line, comment mark in column 1
// included, as for a comment read from source: the mark put before the text
// of a generated comment, so that the text is written whole behind it.
inline constexpr char kGeneratedCommentMark = 'C';
// A comment line "C" followed by `text` (an empty text gives an empty "C"
// line).
AST_INDEX TreeTool_BuildComment(std::string_view text);
// The stored text of a COMMENT, its whole line ("" for one without text); any
// other node is an assertion report.
std::string TreeTool_GetCommentText(AST_INDEX comment);

// lhs = rhs, with the right-hand side converted to the left-hand side's type.
AST_INDEX TreeTool_BuildAssignment(AST_INDEX lhs, AST_INDEX rhs);
// A binary operator (BINARY_EXPONENT ... BINARY_NEQV) of left and right, or
// UNARY_MINUS / UNARY_NOT of left (right must be null); other operators are
// an assertion report.
AST_INDEX TreeTool_BuildExprNode(int op, AST_INDEX left, AST_INDEX right);
// name(args) as a function reference of the given result type (not 0).
// A null argument list gives name().
AST_INDEX TreeTool_BuildInvocation(int type, std::string_view name, AST_INDEX args);
// array(subscripts); the array node, or the name typed `type`, must not be
// of type 0 (unknown) or 11 (no type).
AST_INDEX TreeTool_BuildSubscript(AST_INDEX array, AST_INDEX subscripts);
AST_INDEX TreeTool_BuildSubscript(int type, std::string_view name, AST_INDEX subscripts);
// CALL name(args); a null argument list gives CALL name.
AST_INDEX TreeTool_BuildCall(std::string_view name, AST_INDEX args);
// An unlabelled block DO var = start, end [, step] over `body` (a statement
// list, a single statement or null).
AST_INDEX TreeTool_BuildInductiveDo(AST_INDEX var, AST_INDEX start, AST_INDEX end, AST_INDEX step,
                                    AST_INDEX body);

// Puts `replacement` where `old` stands and fixes the types above it;
// returns `replacement`. `old` is detached, not freed.
AST_INDEX TreeTool_TreeReplace(AST_INDEX old, AST_INDEX replacement);
// Puts a STAR node where `old` stands and returns the STAR.
AST_INDEX TreeTool_TreeReplaceWithPlaceholder(AST_INDEX old);
// Detaches `node` from its father or list; returns it.
AST_INDEX TreeTool_TreeClip(AST_INDEX node);

// Inserts the statement `stmt` before (after) the statement that holds
// `at`; a position inside a GUARD counts as its IF. With `move_label`, the
// label of an executable statement moves to an unlabelled `stmt`, so that
// jumps to it run the new statement first. A position outside any
// statement list is an assertion report.
void TreeTool_InsertStmtBefore(AST_INDEX stmt, AST_INDEX at, bool move_label);
void TreeTool_InsertStmtAfter(AST_INDEX stmt, AST_INDEX at);

// f(a1, ..., an) becomes f(a1, f(a2, ... f(an-1, an))), in place.
AST_INDEX TreeTool_MakeBinary(AST_INDEX invocation);

// The IDENTIFIER of a variable reference (through SUBSCRIPT and
// SUBSTRING); null for anything else.
AST_INDEX TreeTool_GetVar(AST_INDEX reference);

// Whether `name` is a function's own name or one of its ENTRY names, i.e.
// the result variable.
bool TreeTool_IsFunctionEntry(SymDescriptor& sd, std::string_view name);

// Recomputes the types of `node` and of every expression above it up to its
// statement by the operator rules; an assignment converts its right-hand
// side to the type of its left-hand side.
void FixTypes(AST_INDEX node);

}  // namespace korvex
