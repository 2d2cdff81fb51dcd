// How intrinsic functions are differentiated and what the generated code
// calls for them: the conversion and special (linear) intrinsics, which are
// differentiated by applying them to the gradients; canonical intrinsic names;
// the names and argument conventions of the intrinsic handlers that knapp
// expands (value form AD_INTRINSIC_FVAL_op_T, first-derivative form
// AD_INTRINSIC_FIRST_op_T); the per-procedure identification for exception
// reports; and the test for I/O statements that read or write active data.
#pragma once

#include <string>
#include <string_view>

#include "semantics/symbol_table.h"
#include "syntax/ast.h"
#include "treetools/tree_tool.h"
#include "util/string_set.h"

namespace korvex {

// Name stems of the handlers (the runtime library and knapp rely on them).
inline constexpr std::string_view AD_INTRINSIC_BASE_NAME = "AD_INTRINSIC";
inline constexpr std::string_view AD_INTRINSIC_FVAL_NAME = "AD_INTRINSIC_FVAL";
inline constexpr std::string_view AD_INTRINSIC_FIRST_NAME = "AD_INTRINSIC_FIRST";
// The power operations: base and exponent active, only the base, only the
// exponent, an INTEGER exponent with an active base.
inline constexpr std::string_view AD_INTRINSIC_POWERBOTH_NAME = "POWERBOTH";
inline constexpr std::string_view AD_INTRINSIC_POWERBASE_NAME = "POWERBASE";
inline constexpr std::string_view AD_INTRINSIC_POWEREXPONENT_NAME = "POWEREXP";
inline constexpr std::string_view AD_INTRINSIC_IPOWER_NAME = "IPOWER";
// The procedure identification variable and its set-up routine.
inline constexpr std::string_view AD_INTRINSIC_FUNCTION_ID_NAME = "AD_INTRINSIC_FUNCTION_ID";
inline constexpr std::string_view AD_INTRINSIC_SETUP_FUNCTION_ID_NAME =
    "AD_INTRINSIC_SETUP_FUNCTION_ID";
// The function that abs of a complex number is rewritten to.
inline constexpr std::string_view kSqrt4CabsName = "sqrt4cabs";

// --- conversions and special intrinsics -----------------------------------

// One of the 13 type-conversion names (char, cmplx, dble, dcmplx, dfloat,
// dreal, float, ichar, idint, ifix, int, real, sngl), compared exactly.
bool TreeTool_IsCoercionName(std::string_view name);
// An INVOCATION whose function name is a conversion name. A function part
// that is not an IDENTIFIER is an assertion report; other nodes answer false.
bool isCoercionInvocation(AST_INDEX node);
// aimag, dimag, conjg, dconjg, cmplx, dcmplx; or real, sngl, float, dble,
// dfloat, dreal with exactly one COMPLEX or DOUBLE_COMPLEX argument.
bool isSpecialIntrinsicInvocation(AST_INDEX node);

// --- intrinsic names --------------------------------------------------------

// Whether the specific or the generic intrinsic table knows `name`.
bool TreeTool_IsIntrinsicName(std::string_view name);
// Whether the invocation's function is a procedure of the intrinsic or
// generic-intrinsic storage class in `sd`.
bool TreeTool_IsIntrinsicInvocation(SymDescriptor& sd, AST_INDEX invocation);
// A generic name stays; a specific name becomes its generic (dsin -> sin,
// amax1 -> max); dprod and sqrt4cabs stay. Empty for any other name.
std::string CanonicalizeIntrinsicName(std::string_view name);
bool isSqrt4AbsName(std::string_view name);
// abs (by canonical name) whose first argument is COMPLEX or DOUBLE_COMPLEX.
bool IsComplexAbsInvocation(AST_INDEX invocation);

// --- handler names -----------------------------------------------------------

// The operation of an intrinsic: its canonical name upper-cased (SIN for
// dsin); empty when the name has no canonical name.
std::string HandlerOperation(std::string_view intrinsic_name);
// The power operation for b**x: IPOWER for an INTEGER exponent (the base
// must be active), else POWERBOTH, POWERBASE or POWEREXP by which operand
// is active. Neither active is an assertion report.
std::string_view PowerOperation(int exponent_type, bool base_active, bool exponent_active);

// prefix_op_T with T = S, D, C, Z for REAL, DOUBLE_PRECISION, COMPLEX,
// DOUBLE_COMPLEX; any other type is reported ("BuildHandlerNameString:
// invoked with unexpected type ...") and ends in an assertion report.
std::string BuildHandlerNameString(std::string_view prefix, std::string_view op, int type);
std::string BuildHandlerFvalName(std::string_view op, int type);
std::string BuildHandlerFirstName(std::string_view op, int type);
// Whether `name` begins with the value-form (first-derivative-form) prefix,
// in either case.
bool IsHandlerFvalName(std::string_view name);
bool IsHandlerFirstName(std::string_view name);
// Whether `name` begins with AD_SPARSE_, in either case.
bool IsSparseOperationName(std::string_view name);
// The text between the second-to-last and the last underscore: SIN of
// AD_INTRINSIC_FVAL_SIN_S. Empty when the name has fewer than two.
std::string ExtractOpFromHandlerName(std::string_view name);

// Whether the first-derivative handler of `op` fills the partial of operand
// 1 (x) or 2 (y). An unwanted slot (x of POWEREXP, y of IPOWER and
// POWERBASE) is passed the zero constant of the result type.
bool HandlerPartialWanted(std::string_view op, int operand);

// Rewrites a value-form handler CALL in place into the first-derivative
// form of the same operation, with the type letter of the first argument's
// real type; the arguments stay (the caller appends the partials). A
// statement that is not a CALL of a value-form handler is an assertion
// report. Returns the operation.
std::string RewriteHandlerInvocation(AST_INDEX call);

// --- procedure identification ------------------------------------------------

// Declares INTEGER AD_INTRINSIC_FUNCTION_ID and puts, ahead of everything
// inserted at the first executable statement so far: DATA
// AD_INTRINSIC_FUNCTION_ID /0/, an empty comment, CALL
// AD_INTRINSIC_SETUP_FUNCTION_ID(AD_INTRINSIC_FUNCTION_ID, 'name'), an empty
// comment.
void SetupFunctionId(TreeTool& tt, std::string_view proc_name);

// --- I/O ---------------------------------------------------------------------------

// A READ (either form), PRINT or WRITE whose data list holds an identifier
// of `actives` of a floating type, looking only into floating
// subexpressions (so not into subscripts) and into implied-DO data lists.
bool IsActiveIOStatement(AST_INDEX stmt, const StringSet& actives);

}  // namespace korvex
