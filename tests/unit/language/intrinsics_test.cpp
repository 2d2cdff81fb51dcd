// The intrinsic function tables: their order and consistency with each other,
// the exact-name lookups, and the result types of generic functions.
#include "language/intrinsics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "language/type_codes.h"

namespace korvex {
namespace {

using namespace short_type;

// Checks the table of specific intrinsics and the table of generic ones, first as data and then
// through the lookups built on them. The early tests pin the row counts, the order and the link
// from a specific to its generic; the later ones pin signatures, result types and accepted
// argument types for chosen names. Rows are reached by number or by name, and a null row means not
// found. Name turns a null text into "(null)", because building a std::string from a null pointer
// is undefined and several specifics have no generic name.
std::string Name(const char* text) { return text == nullptr ? "(null)" : text; }

TEST(IntrinsicTables, AreSortedByBytesAndUniqueWithTheFixedCounts) {
  // The counts are asserted first because the row numbers used below follow from them: 99
  // specifics are rows 0 to 98, and 31 generics are rows 0 to 30. Adding an intrinsic means
  // changing these numbers and those in the test of the table ends.
  ASSERT_EQ(builtins_numIntrinsics(), 99);
  ASSERT_EQ(builtins_numGenerics(), 31);
  for (int i = 1; i < builtins_numIntrinsics(); ++i) {
    // The views make this a comparison of characters; plain char pointers would be compared by
    // address. Strict less-than also rejects a name that occurs twice.
    EXPECT_LT(std::string_view(builtins_intrinsicFunctionInfo_bynumber(i - 1)->name),
              std::string_view(builtins_intrinsicFunctionInfo_bynumber(i)->name))
        << "specific row " << i;
  }
  for (int i = 1; i < builtins_numGenerics(); ++i) {
    EXPECT_LT(std::string_view(builtins_genericFunctionInfo_bynumber(i - 1)->name),
              std::string_view(builtins_genericFunctionInfo_bynumber(i)->name))
        << "generic row " << i;
  }
}

TEST(IntrinsicTables, EveryRowIsFoundByItsName) {
  for (int i = 0; i < builtins_numIntrinsics(); ++i) {
    const intrinsic_descriptor* row = builtins_intrinsicFunctionInfo_bynumber(i);
    // Pointers are compared, so the lookup has to return the table row itself and not an equal
    // copy.
    EXPECT_EQ(builtins_intrinsicFunctionInfo(row->name), row) << row->name;
  }
  for (int i = 0; i < builtins_numGenerics(); ++i) {
    const generic_descriptor* row = builtins_genericFunctionInfo_bynumber(i);
    EXPECT_EQ(builtins_genericFunctionInfo(row->name), row) << row->name;
  }
}

TEST(IntrinsicTables, RowsByNumberStopAtTheTableEnds) {
  EXPECT_EQ(builtins_intrinsicFunctionInfo_bynumber(-1), nullptr);
  EXPECT_EQ(Name(builtins_intrinsicFunctionInfo_bynumber(0)->name), "abs");
  EXPECT_EQ(Name(builtins_intrinsicFunctionInfo_bynumber(98)->name), "zsqrt");
  // One past the last row gives null, as -1 does, so a caller can walk the rows until it gets
  // null.
  EXPECT_EQ(builtins_intrinsicFunctionInfo_bynumber(99), nullptr);
  EXPECT_EQ(builtins_genericFunctionInfo_bynumber(-1), nullptr);
  EXPECT_EQ(Name(builtins_genericFunctionInfo_bynumber(0)->name), "abs");
  EXPECT_EQ(Name(builtins_genericFunctionInfo_bynumber(30)->name), "tanh");
  EXPECT_EQ(builtins_genericFunctionInfo_bynumber(31), nullptr);
}

// A specific belongs to its generic: the generic accepts the specific's argument
// type, takes the same number of arguments and, applied to that type, yields the
// specific's result. The mixed-type MAX and MIN specifics are the exceptions to
// the last rule (AMAX0 takes INTEGER and gives REAL; MAX of INTEGER is INTEGER).
TEST(IntrinsicTables, EverySpecificAgreesWithItsGeneric) {
  const std::set<std::string> mixed_type = {"amax0", "amin0", "max1", "min1"};
  for (int i = 0; i < builtins_numIntrinsics(); ++i) {
    const intrinsic_descriptor& specific = *builtins_intrinsicFunctionInfo_bynumber(i);
    // A specific without a generic name has nothing to be compared with.
    if (specific.generic_name == nullptr) continue;
    const generic_descriptor* generic = builtins_genericFunctionInfo(specific.generic_name);
    if (std::string_view(specific.name) == "float") {
      // FLOAT is its own generic name, but there is no generic FLOAT function.
      EXPECT_EQ(Name(specific.generic_name), "float");
      EXPECT_EQ(generic, nullptr);
      continue;
    }
    // Asserted rather than expected, since the checks below dereference the generic.
    ASSERT_NE(generic, nullptr) << specific.name << " names " << specific.generic_name;
    EXPECT_TRUE(GenericAcceptsArgType(*generic, specific.argType)) << specific.name;
    EXPECT_EQ(specific.numArgs, generic->numArgs) << specific.name;
    // The mixed-type names skip just this check; their argument type and count are still compared
    // above. As an example of the rule, CDABS takes DOUBLE COMPLEX and gives DOUBLE PRECISION, and
    // ABS applied to DOUBLE COMPLEX gives DOUBLE PRECISION as well.
    if (mixed_type.count(specific.name) == 0) {
      EXPECT_EQ(TypeName(generic_result_type(generic, specific.argType)),
                TypeName(specific.resType))
          << specific.name;
    }
  }
}

TEST(IntrinsicLookup, IsExactAndCaseSensitive) {
  EXPECT_NE(builtins_intrinsicFunctionInfo("sin"), nullptr);
  EXPECT_NE(builtins_genericFunctionInfo("sin"), nullptr);
  // Near misses of a real name: other case, a blank on either side, a prefix, a longer name, the
  // empty string and a trailing newline. The lookup neither trims nor folds case, so a caller has
  // to pass the bare name in lower case.
  for (const char* name : {"SIN", "Sin", "sin ", " sin", "si", "sinx", "", "dsin\n"}) {
    EXPECT_EQ(builtins_intrinsicFunctionInfo(name), nullptr) << '"' << name << '"';
    EXPECT_EQ(builtins_genericFunctionInfo(name), nullptr) << '"' << name << '"';
    EXPECT_FALSE(builtins_isBuiltinFunction(name)) << '"' << name << '"';
  }
  // Names before the first and after the last row.
  EXPECT_FALSE(builtins_isBuiltinFunction("aaa"));
  EXPECT_FALSE(builtins_isBuiltinFunction("zzz"));
}

TEST(IntrinsicLookup, TellsSpecificFromGenericNames) {
  struct Case {
    const char* name;
    bool specific;
    bool generic;
  };
  // The three kinds of known name are covered: in both tables (sin, conjg), specific alone (dsin,
  // dprod, float, sngl) and generic alone (dble, cmplx). A name counts as built in when at least
  // one table has it.
  const Case cases[] = {
      {"sin", true, true},    {"dsin", true, false},  {"dprod", true, false},
      {"dble", false, true},  {"cmplx", false, true}, {"conjg", true, true},
      {"float", true, false}, {"sngl", true, false},  {"myfunc", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(builtins_isIntrinsicFunction(c.name), c.specific) << c.name;
    EXPECT_EQ(builtins_isGenericFunction(c.name), c.generic) << c.name;
    EXPECT_EQ(builtins_isBuiltinFunction(c.name), c.specific || c.generic) << c.name;
  }
}

TEST(IntrinsicLookup, SpecificNamesMapToTheirGenericName) {
  struct Case {
    const char* specific;
    const char* generic;
  };
  // Null has several causes here: dprod and ichar are specifics without a generic, dble is a
  // generic name and not a specific one, and nosuch is in neither table. A name such as sin, found
  // in both tables, maps to itself.
  const Case cases[] = {
      {"dsin", "sin"},     {"amax1", "max"},   {"alog", "log"},    {"cabs", "abs"},
      {"sngl", "real"},    {"idint", "int"},   {"idnint", "nint"}, {"dnint", "anint"},
      {"sin", "sin"},      {"dprod", nullptr}, {"ichar", nullptr}, {"dble", nullptr},
      {"nosuch", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Name(builtins_intrinsicToGeneric(c.specific)), Name(c.generic)) << c.specific;
  }
}

TEST(IntrinsicLookup, SpecificDescriptorsCarryTheirSignatures) {
  struct Case {
    const char* name;
    int numArgs;
    int argType;
    int resType;
  };
  // MAX1 and AMIN0 show why argument and result types are stored separately: MAX1 takes REAL and
  // gives INTEGER, AMIN0 the reverse. For these the argument count is the marker kTwoOrMore
  // instead of an exact number.
  const Case cases[] = {
      {"ichar", 1, CHAR, INT},          {"char", 1, INT, CHAR},
      {"dprod", 2, REAL, DBLP},         {"lge", 2, CHAR, LGCL},
      {"max0", kTwoOrMore, INT, INT},   {"max1", kTwoOrMore, REAL, INT},
      {"amin0", kTwoOrMore, INT, REAL}, {"cdabs", 1, DCPX, DBLP},
      {"dimag", 1, DCPX, DBLP},         {"ishft", 2, INT, INT},
      {"index", 2, CHAR, INT},          {"idnint", 1, DBLP, INT},
      {"len_trim", 1, CHAR, INT},
  };
  for (const Case& c : cases) {
    const intrinsic_descriptor* row = builtins_intrinsicFunctionInfo(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->numArgs, c.numArgs) << c.name;
    EXPECT_EQ(TypeName(row->argType), TypeName(c.argType)) << c.name;
    EXPECT_EQ(TypeName(row->resType), TypeName(c.resType)) << c.name;
  }
}

// The names Fortran 77 forbids as actual arguments: type conversions, MAX/MIN
// and their specifics, lexical comparisons, ICHAR and CHAR.
TEST(IntrinsicLookup, OnlySomeSpecificsMayBePassedAsActualArguments) {
  for (const char* name : {"sin", "dsin", "cabs", "sqrt", "len", "index", "nint", "idnint", "mod",
                           "dprod", "aimag", "not", "iand"}) {
    EXPECT_TRUE(builtins_intrinsicFunctionInfo(name)->allowed_as_actual) << name;
  }
  for (const char* name :
       {"amax0", "amax1", "dmax1", "max0",  "max1", "min0", "min1", "int", "ifix", "idint",
        "float", "real",  "sngl",  "ichar", "char", "lge",  "lgt",  "lle", "llt",  "len_trim"}) {
    EXPECT_FALSE(builtins_intrinsicFunctionInfo(name)->allowed_as_actual) << name;
  }
}

TEST(GenericResultType, FollowsTheArgumentUnlessFixed) {
  struct Case {
    const char* generic;
    int argType;
    int result;
  };
  // ABS of a complex type gives the real type of the same precision, so DOUBLE COMPLEX becomes
  // DOUBLE PRECISION. The conversions have a fixed result whatever the argument: CMPLX of DOUBLE
  // PRECISION is still single COMPLEX. An unknown argument to SIN stays unknown.
  const Case cases[] = {
      {"abs", CPLX, REAL},  {"abs", DCPX, DBLP},   {"abs", INT, INT},     {"abs", DBLP, DBLP},
      {"max", INT, INT},    {"max", DBLP, DBLP},   {"sqrt", CPLX, CPLX},  {"sin", UNKN, UNKN},
      {"dble", CPLX, DBLP}, {"cmplx", DBLP, CPLX}, {"dcmplx", INT, DCPX}, {"int", DCPX, INT},
      {"nint", DBLP, INT},  {"real", DBLP, REAL},  {"conjg", CPLX, CPLX}, {"conjg", DCPX, DCPX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypeName(generic_result_type(builtins_genericFunctionInfo(c.generic), c.argType)),
              TypeName(c.result))
        << c.generic << " of " << TypeName(c.argType);
  }
}

TEST(GenericResultType, WithoutAGenericIsAnInternalError) {
  // The call ends the process, so googletest runs it in a child process and checks the exit code
  // and the error output there.
  EXPECT_EXIT(generic_result_type(nullptr, TYPE_REAL), ::testing::ExitedWithCode(1),
              "Assertion failed");
}

TEST(GenericArgumentTypes, AcceptOnlyTheListedTypes) {
  struct Case {
    const char* generic;
    int argType;
    bool accepted;
  };
  // Acceptance is listed per generic and doesn't follow from numeric rank: SQRT refuses INTEGER,
  // and LOG10 takes COMPLEX but not DOUBLE COMPLEX.
  const Case cases[] = {
      {"sqrt", INT, false},
      {"sqrt", DCPX, true},
      {"log10", CPLX, true},
      {"log10", DCPX, false},
      {"max", CPLX, false},
      {"max", INT, true},
      {"cmplx", DCPX, true},
      {"nint", INT, false},
      {"atan2", REAL, true},
      {"conjg", REAL, false},
      {"abs", LGCL, false},
      {"dble", CHAR, false},
      // An argument of unknown type passes where the generic has a free slot.
      {"acos", UNKN, true},
      {"abs", UNKN, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GenericAcceptsArgType(*builtins_genericFunctionInfo(c.generic), c.argType),
              c.accepted)
        << c.generic << " of " << TypeName(c.argType);
  }
}

TEST(GenericArgumentCounts, MarkTheVariableCounts) {
  // kTwoOrMore and kOneOrTwo are markers stored in the same field as exact counts. Code that
  // checks a call has to test for them before comparing numArgs with the number of arguments.
  EXPECT_EQ(builtins_genericFunctionInfo("max")->numArgs, kTwoOrMore);
  EXPECT_EQ(builtins_genericFunctionInfo("min")->numArgs, kTwoOrMore);
  EXPECT_EQ(builtins_genericFunctionInfo("cmplx")->numArgs, kOneOrTwo);
  EXPECT_EQ(builtins_genericFunctionInfo("dcmplx")->numArgs, kOneOrTwo);
  EXPECT_EQ(builtins_genericFunctionInfo("mod")->numArgs, 2);
  EXPECT_EQ(builtins_genericFunctionInfo("dble")->numArgs, 1);
}

}  // namespace
}  // namespace korvex
