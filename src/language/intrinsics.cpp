// The tables of the specific and generic intrinsic functions and their lookups
// by binary search.
#include "language/intrinsics.h"

#include <algorithm>

#include "util/reports.h"

namespace korvex {
namespace {

using namespace short_type;

// Values for the last column of intrinsic_table, which tells whether the specific name may itself
// be passed as an actual argument.
constexpr bool kActual = true;
constexpr bool kNotActual = false;  // MAX, INT, ICHAR, LGE, ...: not passable

}  // namespace

// clang-format off
constexpr intrinsic_descriptor intrinsic_table[kNumIntrinsics] = {
    // name    generic_name numArgs     argType resType allowed_as_actual
    {"abs",    "abs",       1,          REAL,   REAL,   kActual},
    {"acos",   "acos",      1,          REAL,   REAL,   kActual},
    {"aimag",  nullptr,     1,          CPLX,   REAL,   kActual},
    {"aint",   "aint",      1,          REAL,   REAL,   kActual},
    {"alog",   "log",       1,          REAL,   REAL,   kActual},
    {"alog10", "log10",     1,          REAL,   REAL,   kActual},
    {"amax0",  "max",       kTwoOrMore, INT,    REAL,   kNotActual},
    {"amax1",  "max",       kTwoOrMore, REAL,   REAL,   kNotActual},
    {"amin0",  "min",       kTwoOrMore, INT,    REAL,   kNotActual},
    {"amin1",  "min",       kTwoOrMore, REAL,   REAL,   kNotActual},
    {"amod",   "mod",       2,          REAL,   REAL,   kActual},
    {"anint",  "anint",     1,          REAL,   REAL,   kActual},
    {"asin",   "asin",      1,          REAL,   REAL,   kActual},
    {"atan",   "atan",      1,          REAL,   REAL,   kActual},
    {"atan2",  "atan2",     2,          REAL,   REAL,   kActual},
    {"cabs",   "abs",       1,          CPLX,   REAL,   kActual},
    {"ccos",   "cos",       1,          CPLX,   CPLX,   kActual},
    {"cdabs",  "abs",       1,          DCPX,   DBLP,   kActual},
    {"cdcos",  "cos",       1,          DCPX,   DCPX,   kActual},
    {"cdexp",  "exp",       1,          DCPX,   DCPX,   kActual},
    {"cdlog",  "log",       1,          DCPX,   DCPX,   kActual},
    {"cdsin",  "sin",       1,          DCPX,   DCPX,   kActual},
    {"cdsqrt", "sqrt",      1,          DCPX,   DCPX,   kActual},
    {"cexp",   "exp",       1,          CPLX,   CPLX,   kActual},
    {"char",   nullptr,     1,          INT,    CHAR,   kNotActual},
    {"clog",   "log",       1,          CPLX,   CPLX,   kActual},
    {"conjg",  nullptr,     1,          CPLX,   CPLX,   kActual},
    {"cos",    "cos",       1,          REAL,   REAL,   kActual},
    {"cosh",   "cosh",      1,          REAL,   REAL,   kActual},
    {"csin",   "sin",       1,          CPLX,   CPLX,   kActual},
    {"csqrt",  "sqrt",      1,          CPLX,   CPLX,   kActual},
    {"dabs",   "abs",       1,          DBLP,   DBLP,   kActual},
    {"dacos",  "acos",      1,          DBLP,   DBLP,   kActual},
    {"dasin",  "asin",      1,          DBLP,   DBLP,   kActual},
    {"datan",  "atan",      1,          DBLP,   DBLP,   kActual},
    {"datan2", "atan2",     2,          DBLP,   DBLP,   kActual},
    {"dconjg", nullptr,     1,          DCPX,   DCPX,   kActual},
    {"dcos",   "cos",       1,          DBLP,   DBLP,   kActual},
    {"dcosh",  "cosh",      1,          DBLP,   DBLP,   kActual},
    {"ddim",   "dim",       2,          DBLP,   DBLP,   kActual},
    {"dexp",   "exp",       1,          DBLP,   DBLP,   kActual},
    {"dim",    "dim",       2,          REAL,   REAL,   kActual},
    {"dimag",  nullptr,     1,          DCPX,   DBLP,   kActual},
    {"dint",   "aint",      1,          DBLP,   DBLP,   kActual},
    {"dlog",   "log",       1,          DBLP,   DBLP,   kActual},
    {"dlog10", "log10",     1,          DBLP,   DBLP,   kActual},
    {"dmax1",  "max",       kTwoOrMore, DBLP,   DBLP,   kNotActual},
    {"dmin1",  "min",       kTwoOrMore, DBLP,   DBLP,   kNotActual},
    {"dmod",   "mod",       2,          DBLP,   DBLP,   kActual},
    {"dnint",  "anint",     1,          DBLP,   DBLP,   kActual},
    {"dprod",  nullptr,     2,          REAL,   DBLP,   kActual},
    {"dsign",  "sign",      2,          DBLP,   DBLP,   kActual},
    {"dsin",   "sin",       1,          DBLP,   DBLP,   kActual},
    {"dsinh",  "sinh",      1,          DBLP,   DBLP,   kActual},
    {"dsqrt",  "sqrt",      1,          DBLP,   DBLP,   kActual},
    {"dtan",   "tan",       1,          DBLP,   DBLP,   kActual},
    {"dtanh",  "tanh",      1,          DBLP,   DBLP,   kActual},
    {"exp",    "exp",       1,          REAL,   REAL,   kActual},
    {"float",  "float",     1,          INT,    REAL,   kNotActual},
    {"iabs",   "abs",       1,          INT,    INT,    kActual},
    {"iand",   nullptr,     2,          INT,    INT,    kActual},
    {"ichar",  nullptr,     1,          CHAR,   INT,    kNotActual},
    {"idim",   "dim",       2,          INT,    INT,    kActual},
    {"idint",  "int",       1,          DBLP,   INT,    kNotActual},
    {"idnint", "nint",      1,          DBLP,   INT,    kActual},
    {"ieor",   nullptr,     2,          INT,    INT,    kActual},
    {"ifix",   "int",       1,          REAL,   INT,    kNotActual},
    {"index",  nullptr,     2,          CHAR,   INT,    kActual},
    {"int",    "int",       1,          REAL,   INT,    kNotActual},
    {"ior",    nullptr,     2,          INT,    INT,    kActual},
    {"ishft",  nullptr,     2,          INT,    INT,    kActual},
    {"isign",  "sign",      2,          INT,    INT,    kActual},
    {"len",    nullptr,     1,          CHAR,   INT,    kActual},
    {"len_trim", nullptr,   1,          CHAR,   INT,    kNotActual},
    {"lge",    nullptr,     2,          CHAR,   LGCL,   kNotActual},
    {"lgt",    nullptr,     2,          CHAR,   LGCL,   kNotActual},
    {"lle",    nullptr,     2,          CHAR,   LGCL,   kNotActual},
    {"llt",    nullptr,     2,          CHAR,   LGCL,   kNotActual},
    {"max0",   "max",       kTwoOrMore, INT,    INT,    kNotActual},
    {"max1",   "max",       kTwoOrMore, REAL,   INT,    kNotActual},
    {"min0",   "min",       kTwoOrMore, INT,    INT,    kNotActual},
    {"min1",   "min",       kTwoOrMore, REAL,   INT,    kNotActual},
    {"mod",    "mod",       2,          INT,    INT,    kActual},
    {"nint",   "nint",      1,          REAL,   INT,    kActual},
    {"not",    nullptr,     1,          INT,    INT,    kActual},
    {"real",   "real",      1,          INT,    REAL,   kNotActual},
    {"sign",   "sign",      2,          REAL,   REAL,   kActual},
    {"sin",    "sin",       1,          REAL,   REAL,   kActual},
    {"sinh",   "sinh",      1,          REAL,   REAL,   kActual},
    {"sngl",   "real",      1,          DBLP,   REAL,   kNotActual},
    {"sqrt",   "sqrt",      1,          REAL,   REAL,   kActual},
    {"tan",    "tan",       1,          REAL,   REAL,   kActual},
    {"tanh",   "tanh",      1,          REAL,   REAL,   kActual},
    {"zabs",   "abs",       1,          DCPX,   DBLP,   kActual},
    {"zcos",   "cos",       1,          DCPX,   DCPX,   kActual},
    {"zexp",   "exp",       1,          DCPX,   DCPX,   kActual},
    {"zlog",   "log",       1,          DCPX,   DCPX,   kActual},
    {"zsin",   "sin",       1,          DCPX,   DCPX,   kActual},
    {"zsqrt",  "sqrt",      1,          DCPX,   DCPX,   kActual},
};

// A resType of kAsArgument makes the result follow the argument type, with the exception for abs
// handled in generic_result_type; any other resType is the result for every accepted argument. The
// args column lists the accepted types and is padded with 0 to five entries. The numArgs column
// holds either a plain count or one of the markers kOneOrTwo and kTwoOrMore, so it cannot be
// compared with an argument count without looking for the markers first.
constexpr generic_descriptor generic_table[kNumGenerics] = {
    // name    resType      numArgs     args
    {"abs",    kAsArgument, 1,          {INT, REAL, DBLP, CPLX, DCPX}},
    {"acos",   kAsArgument, 1,          {REAL, DBLP, 0, 0, 0}},
    {"aint",   kAsArgument, 1,          {REAL, DBLP, 0, 0, 0}},
    {"anint",  kAsArgument, 1,          {REAL, DBLP, 0, 0, 0}},
    {"asin",   kAsArgument, 1,          {REAL, DBLP, 0, 0, 0}},
    {"atan",   kAsArgument, 1,          {REAL, DBLP, 0, 0, 0}},
    {"atan2",  kAsArgument, 2,          {REAL, DBLP, 0, 0, 0}},
    {"cmplx",  CPLX,        kOneOrTwo,  {INT, REAL, DBLP, CPLX, DCPX}},
    {"conjg",  kAsArgument, 1,          {CPLX, DCPX, 0, 0, 0}},
    {"cos",    kAsArgument, 1,          {REAL, DBLP, CPLX, DCPX, 0}},
    {"cosh",   kAsArgument, 1,          {REAL, DBLP, 0, 0, 0}},
    {"dble",   DBLP,        1,          {INT, REAL, DBLP, CPLX, DCPX}},
    {"dcmplx", DCPX,        kOneOrTwo,  {INT, REAL, DBLP, CPLX, DCPX}},
    {"dfloat", DBLP,        1,          {INT, REAL, DBLP, CPLX, DCPX}},
    {"dim",    kAsArgument, 2,          {INT, REAL, DBLP, 0, 0}},
    {"dreal",  DBLP,        1,          {INT, REAL, DBLP, CPLX, DCPX}},
    {"exp",    kAsArgument, 1,          {REAL, DBLP, CPLX, DCPX, 0}},
    {"int",    INT,         1,          {INT, REAL, DBLP, CPLX, DCPX}},
    {"log",    kAsArgument, 1,          {REAL, DBLP, CPLX, DCPX, 0}},
    {"log10",  kAsArgument, 1,          {REAL, DBLP, CPLX, 0, 0}},
    {"max",    kAsArgument, kTwoOrMore, {INT, REAL, DBLP, 0, 0}},
    {"min",    kAsArgument, kTwoOrMore, {INT, REAL, DBLP, 0, 0}},
    {"mod",    kAsArgument, 2,          {INT, REAL, DBLP, 0, 0}},
    {"nint",   INT,         1,          {REAL, DBLP, 0, 0, 0}},
    {"real",   REAL,        1,          {INT, REAL, DBLP, CPLX, DCPX}},
    {"sign",   kAsArgument, 2,          {INT, REAL, DBLP, 0, 0}},
    {"sin",    kAsArgument, 1,          {REAL, DBLP, CPLX, DCPX, 0}},
    {"sinh",   kAsArgument, 1,          {REAL, DBLP, 0, 0, 0}},
    {"sqrt",   kAsArgument, 1,          {REAL, DBLP, CPLX, DCPX, 0}},
    {"tan",    kAsArgument, 1,          {REAL, DBLP, 0, 0, 0}},
    {"tanh",   kAsArgument, 1,          {REAL, DBLP, 0, 0, 0}},
};
// clang-format on

namespace {

// Every lookup compares names as plain bytes, so the tables must be sorted the
// same way; a misplaced row would make its name (and maybe others) unfindable.
template <typename Row, int N>
constexpr bool SortedAndUnique(const Row (&table)[N]) {
  // Comparing neighbours is enough, because the order is transitive. The strict comparison also
  // rejects two equal names in a row. A name that is the beginning of another sorts first, so
  // "len" stands before "len_trim", and "alog" before "alog10".
  for (int i = 1; i < N; ++i) {
    if (!(std::string_view(table[i - 1].name) < std::string_view(table[i].name))) return false;
  }
  return true;
}
// The check runs at compile time, so a row added in the wrong place stops the build. A table with
// fewer rows than its declared size fails too, since the rows left over have no name that could
// sort after the last real one.
static_assert(SortedAndUnique(intrinsic_table), "intrinsic_table is not sorted by name");
static_assert(SortedAndUnique(generic_table), "generic_table is not sorted by name");

// The row type and the length are deduced from the array, so one search serves both tables. It is
// constexpr because GenericNamesExist below calls it inside a static_assert.
template <typename Row, int N>
constexpr const Row* FindByName(const Row (&table)[N], std::string_view name) {
  const Row* end = table + N;
  // The search gives the first row whose name is not less than the key, which need not be a match.
  // In intrinsic_table "foo" sorts after "float" and so lands on "iabs".
  const Row* row =
      std::lower_bound(table, end, name, [](const Row& candidate, std::string_view key) {
        return std::string_view(candidate.name) < key;
      });
  // The end test must come first, because a key such as "zzz" sorts after the last row and leaves
  // no row to read. The equality test then turns a near miss into null. Bytes are compared as they
  // are, so "ABS" lands on "abs" but does not match it.
  return row != end && std::string_view(row->name) == name ? row : nullptr;
}

// float is its own generic name without being a generic function.
constexpr bool GenericNamesExist() {
  for (const intrinsic_descriptor& specific : intrinsic_table) {
    // A null generic_name marks a specific function that belongs to no generic, such as aimag or
    // char, so there is nothing to look up.
    if (specific.generic_name == nullptr) continue;
    if (FindByName(generic_table, specific.generic_name) != nullptr) continue;
    if (std::string_view(specific.generic_name) != "float") return false;
  }
  return true;
}
// Without this check, a misspelled generic in a row would come out of builtins_intrinsicToGeneric
// as a name that builtins_genericFunctionInfo cannot find. Only "float" is let through, so a
// caller that chains the two must still expect null for it.
static_assert(GenericNamesExist(), "a specific names a generic that is not in generic_table");

}  // namespace

// Looks among the specific functions only, so "cmplx", which is purely generic, gives null. The
// result points into the static table: it stays valid for the whole run and is not to be freed.
// Names must be given in lower case, as they stand in the table.
const intrinsic_descriptor* builtins_intrinsicFunctionInfo(std::string_view name) {
  return FindByName(intrinsic_table, name);
}

// Looks among the generic functions only, so "alog" gives null. A name such as "abs" or "sqrt" is
// in both tables, and the two descriptors differ: the specific abs takes REAL alone, while the
// generic one takes five types.
const generic_descriptor* builtins_genericFunctionInfo(std::string_view name) {
  return FindByName(generic_table, name);
}

// True also for a name that is generic as well, so a true answer for "sin" does not rule out the
// generic meaning.
bool builtins_isIntrinsicFunction(std::string_view name) {
  return builtins_intrinsicFunctionInfo(name) != nullptr;
}

bool builtins_isGenericFunction(std::string_view name) {
  return builtins_genericFunctionInfo(name) != nullptr;
}

// The name need be in only one of the tables: "cmplx" passes through the generic one, "alog"
// through the specific one, and "sin" through either.
bool builtins_isBuiltinFunction(std::string_view name) {
  return builtins_isGenericFunction(name) || builtins_isIntrinsicFunction(name);
}

// Null has two meanings: the name is no specific function, or it is one without a generic, like
// "ichar". builtins_isIntrinsicFunction tells them apart. The generic need not give the same
// result type: "amax0" turns INT arguments into REAL, but its generic "max" gives INT for them, so
// replacing the name alone can change the type of an expression.
const char* builtins_intrinsicToGeneric(std::string_view name) {
  const intrinsic_descriptor* specific = builtins_intrinsicFunctionInfo(name);
  return specific == nullptr ? nullptr : specific->generic_name;
}

// The valid numbers for builtins_intrinsicFunctionInfo_bynumber run from 0 to one less than this
// count.
int builtins_numIntrinsics() { return kNumIntrinsics; }

int builtins_numGenerics() { return kNumGenerics; }

// Numbers follow the sorted order of the table, so 0 is "abs" and 1 is "acos". A new row shifts
// the numbers of all rows after it, so a number should not be kept as a lasting identifier. Both
// -1 and kNumIntrinsics give null.
const intrinsic_descriptor* builtins_intrinsicFunctionInfo_bynumber(int i) {
  return i >= 0 && i < kNumIntrinsics ? &intrinsic_table[i] : nullptr;
}

// These numbers are separate from those of the specific functions: 7 is "cmplx" here but "amax1"
// in intrinsic_table.
const generic_descriptor* builtins_genericFunctionInfo_bynumber(int i) {
  return i >= 0 && i < kNumGenerics ? &generic_table[i] : nullptr;
}

// Finds the type of a generic call from the type of its argument. It does not check that the
// argument is accepted: "acos" with an INT argument would simply give INT back.
// GenericAcceptsArgType answers that question and belongs before this call.
int generic_result_type(const generic_descriptor* generic, int argType) {
  KORVEX_ASSERT(generic != nullptr);
  // A fixed result type wins over the argument, so "nint" gives INT for a DBLP argument and "real"
  // gives REAL for a DCPX one.
  if (generic->resType != kAsArgument) return generic->resType;
  // The absolute value of a complex number is real, so abs is the one kAsArgument generic here
  // whose result can differ from its argument. The specific rows agree: "cabs" takes CPLX to REAL,
  // and "zabs" takes DCPX to DBLP. For the other types abs falls through to the argument type.
  if (std::string_view(generic->name) == "abs") {
    if (argType == TYPE_COMPLEX) return TYPE_REAL;
    if (argType == TYPE_DOUBLE_COMPLEX) return TYPE_DOUBLE_PRECISION;
  }
  return argType;
}

// All five entries are searched, padding included, so argType must be a real type code and not 0.
// For example, "sqrt" lists REAL, DBLP, CPLX and DCPX, so an INT argument is refused, while "abs"
// accepts it.
bool GenericAcceptsArgType(const generic_descriptor& generic, int argType) {
  return std::find(std::begin(generic.args), std::end(generic.args), argType) !=
         std::end(generic.args);
}

}  // namespace korvex
