// Small helpers of the statement derivative compilation: generated
// identifiers through the procedure's VarTool, operator nodes, explicit
// conversions, partial-derivative temporaries, a symbol's type and length,
// and the comments that bracket the statements generated for one assignment
// while it is expanded.
#pragma once

#include <optional>
#include <string_view>

#include "semantics/symbol_table.h"
#include "syntax/ast.h"
#include "treetools/var_tool.h"

namespace korvex {

// The pattern and tag of the partial-derivative temporaries filled by
// intrinsic handlers (r1_p, d2_p, ...).
inline constexpr std::string_view kPartialPattern = "@t@d$p";
inline constexpr int kPartialTag = 4;

// Texts of the bracketing comments.
inline constexpr std::string_view kStartPlaceholderText = "<<";
inline constexpr std::string_view kEndPlaceholderText = ">>";

// A temporary (scalar, or with the dimension list `dims`) and a parameter
// temporary of `vt`, as VarTool::TempIdent and TempParamIdent.
AST_INDEX kvtUtil_BuildIdent(VarTool& vt, int type, AST_INDEX length, int number, int tag,
                             std::string_view pattern, VarTool::OptionalName name = std::nullopt);
AST_INDEX kvtUtil_BuildArrayIdent(VarTool& vt, int type, AST_INDEX length, int number, int tag,
                                  std::string_view pattern, AST_INDEX dims,
                                  VarTool::OptionalName name = std::nullopt);
AST_INDEX kvtUtil_BuildParamIdent(VarTool& vt, int type, AST_INDEX length, int number, int tag,
                                  std::string_view pattern,
                                  VarTool::OptionalName name = std::nullopt);
AST_INDEX kvtUtil_BuildBinaryExpr(int op, AST_INDEX left, AST_INDEX right);
AST_INDEX kvtUtil_BuildUnaryExpr(int op, AST_INDEX operand);

// The conversion function that converts to `type`: "real", "dble", "cmplx",
// "dcmplx"; null for any other type.
const char* KvtUtil_CoercionName(int type);
// Wraps `expr` in the conversion to `type` (REAL, DOUBLE_PRECISION,
// COMPLEX or DOUBLE_COMPLEX; any other type is an assertion report). When
// `expr` stands in a tree the call takes its place. The wrapped expression
// is converted to nothing any more: its converted type becomes its real type.
AST_INDEX KvtUtil_Coerce(AST_INDEX expr, int type);

// A new partial-derivative temporary of `type` and its identifier.
AST_INDEX KvtUtil_AllocatePartial(VarTool& vt, int type);

// The type of a symbol and, for CHARACTER of a length other than 1, that
// length as an expression (CHARACTER*(*) for an assumed length); null
// otherwise. An unknown name is an assertion report.
struct TypeAndLength {
  int type;
  AST_INDEX length;
};
TypeAndLength kvtUtil_GetTypeAndLength(SymDescriptor& sd, std::string_view name);

// Comments "<<" before and ">>" after `stmt`; each returns its comment.
AST_INDEX insertStartPlaceholder(AST_INDEX stmt);
AST_INDEX insertEndPlaceholder(AST_INDEX stmt);
bool isStartPlaceholder(AST_INDEX node);
bool isEndPlaceholder(AST_INDEX node);

}  // namespace korvex
