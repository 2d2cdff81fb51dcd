// The Fortran intrinsic functions: the specific names with their argument and
// result types, the generic names with the argument types they accept, and
// their lookups. Names are lower case and matched exactly, byte by byte.
#pragma once

#include <string_view>

#include "language/type_codes.h"

namespace korvex {

// numArgs of either table: two or more arguments (max, min and their specifics).
inline constexpr int kTwoOrMore = 0;
// numArgs of a generic: one argument, or two when they are not complex (cmplx, dcmplx).
inline constexpr int kOneOrTwo = -1;
// resType of a generic: the type of its arguments.
inline constexpr int kAsArgument = 0;
inline constexpr int kGenericArgSlots = 5;

struct intrinsic_descriptor {
  const char* name;
  const char* generic_name;  // the generic it belongs to, null for none
  int numArgs;               // the exact count, or kTwoOrMore
  int argType;               // the type every argument must have
  int resType;
  bool allowed_as_actual;  // whether the name may be passed as an actual argument
};

struct generic_descriptor {
  const char* name;
  int resType;                 // the result type, or kAsArgument
  int numArgs;                 // the exact count, kTwoOrMore or kOneOrTwo
  int args[kGenericArgSlots];  // the allowed argument types; unused slots 0
};

inline constexpr int kNumIntrinsics = 99;
inline constexpr int kNumGenerics = 31;

// Both sorted by name.
extern const intrinsic_descriptor intrinsic_table[kNumIntrinsics];
extern const generic_descriptor generic_table[kNumGenerics];

// Lookups by exact name; null when the name is not there.
const intrinsic_descriptor* builtins_intrinsicFunctionInfo(std::string_view name);
const generic_descriptor* builtins_genericFunctionInfo(std::string_view name);

bool builtins_isIntrinsicFunction(std::string_view name);
bool builtins_isGenericFunction(std::string_view name);
bool builtins_isBuiltinFunction(std::string_view name);  // generic or specific

// The generic name of a specific name, or null (not a specific, or one without
// a generic such as dprod).
const char* builtins_intrinsicToGeneric(std::string_view name);

int builtins_numIntrinsics();
int builtins_numGenerics();

// Row i of a table (0-based), or null outside the table.
const intrinsic_descriptor* builtins_intrinsicFunctionInfo_bynumber(int i);
const generic_descriptor* builtins_genericFunctionInfo_bynumber(int i);

// The result type of a generic applied to arguments of type argType: its fixed
// result type when it has one, else the argument type, except that the absolute
// value of a complex number is real (REAL for COMPLEX, DOUBLE_PRECISION for
// DOUBLE_COMPLEX). A null generic is an internal error (assertion report).
int generic_result_type(const generic_descriptor* generic, int argType);

// Whether argType is one of the generic's allowed argument types. UNKNOWN (0)
// is accepted exactly when the generic has an unused slot.
bool GenericAcceptsArgType(const generic_descriptor& generic, int argType);

}  // namespace korvex
