// Fortran type codes: the 4-bit real and converted types of tree nodes and the
// types of the symbol table, the type checker and the type rules. Codes 11-14
// occur only in symbol rows and type tables (no type, EVENT, SEMAPHORE, BARRIER).
#pragma once

namespace korvex {

enum TypeCode : int {
  TYPE_UNKNOWN = 0,
  TYPE_INTEGER = 1,
  TYPE_REAL = 2,
  TYPE_DOUBLE_PRECISION = 3,
  TYPE_COMPLEX = 4,
  TYPE_DOUBLE_COMPLEX = 5,
  TYPE_LOGICAL = 6,
  TYPE_LABEL = 7,
  TYPE_CHARACTER = 8,
  TYPE_ERROR = 9,
  TYPE_EXACT_PRECISION = 10,
  TYPE_NONE = 11,  // programs, subroutines, block data, untyped externals
  TYPE_EVENT = 12,
  TYPE_SEMAPHORE = 13,
  TYPE_BARRIER = 14,
};

inline constexpr int kNumTypeCodes = 15;

struct TypeCodeNames {
  const char* text;
  const char* short_text;
};

// Indexed by codes 0..10; every other code is "ILLEGAL" / "ILL".
inline constexpr TypeCodeNames kTypeCodeNames[] = {
    {"UNKNOWN", "UNKN"},
    {"INTEGER", "INT"},
    {"REAL", "REAL"},
    {"DOUBLE_PRECISION", "DBLP"},
    {"COMPLEX", "CPLX"},
    {"DOUBLE_COMPLEX", "DCPX"},
    {"LOGICAL", "LGCL"},
    {"LABEL", "LABL"},
    {"CHARACTER", "CHAR"},
    {"ERROR", "ERR"},
    {"EXACT_PRECISION", "EXAC"},
};

// Short names of the type codes, for tables whose rows should read like the
// documented type-combination and intrinsic tables.
namespace short_type {
inline constexpr TypeCode UNKN = TYPE_UNKNOWN;
inline constexpr TypeCode INT = TYPE_INTEGER;
inline constexpr TypeCode REAL = TYPE_REAL;
inline constexpr TypeCode DBLP = TYPE_DOUBLE_PRECISION;
inline constexpr TypeCode CPLX = TYPE_COMPLEX;
inline constexpr TypeCode DCPX = TYPE_DOUBLE_COMPLEX;
inline constexpr TypeCode LGCL = TYPE_LOGICAL;
inline constexpr TypeCode LABL = TYPE_LABEL;
inline constexpr TypeCode CHAR = TYPE_CHARACTER;
inline constexpr TypeCode ERR = TYPE_ERROR;
inline constexpr TypeCode EXAC = TYPE_EXACT_PRECISION;
}  // namespace short_type

constexpr const char* TypeName(int code) {
  return code >= 0 && code <= TYPE_EXACT_PRECISION ? kTypeCodeNames[code].text : "ILLEGAL";
}

constexpr const char* TypeShortName(int code) {
  return code >= 0 && code <= TYPE_EXACT_PRECISION ? kTypeCodeNames[code].short_text : "ILL";
}

}  // namespace korvex
