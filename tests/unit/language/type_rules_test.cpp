// The result types and operand conversions of Fortran operators and
// assignments over representative pairs of operand types.
#include "language/type_rules.h"

#include <gtest/gtest.h>

#include <ostream>

#include "language/type_codes.h"

namespace korvex {
namespace {

using namespace short_type;
using enum BinaryOperator;

// Checks the rules that give an operator or assignment its result type and the types its operands
// are converted to. Binary operators are driven by rows of BinaryCase: the suites below group them
// by operator family, and one parameterised test passes each row to TypesOfBinaryOperator. Unary
// operators and assignments have local tables in their own tests, and the last test tries codes
// outside the type tables. Throughout, ERR marks a combination that is wrong, while UNKN mostly
// marks one whose operand type was already unknown or in error.
constexpr TypeCode NONE = TYPE_NONE;
constexpr TypeCode EVNT = TYPE_EVENT;
constexpr TypeCode SEMA = TYPE_SEMAPHORE;
constexpr TypeCode BARR = TYPE_BARRIER;

// One row: the operand types, the expected result and the type each operand has to be converted to
// before the operation. Where the result is ERR the last two fields are not compared, and the rows
// fill them with ERR.
struct BinaryCase {
  const char* fortran;  // what the case stands for
  BinaryOperator op;
  int left;
  int right;
  TypeCode result;
  TypeCode left_converted;
  TypeCode right_converted;
};

// googletest prints a failing parameter through this operator, so the report shows the Fortran
// text of the case instead of raw bytes. It has to stay in the namespace of BinaryCase to be found
// by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const BinaryCase& c) { return out << c.fortran; }

// Empty on purpose: the base class supplies GetParam, and the suites below attach their rows to
// this name.
class BinaryOperatorTypesTest : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(BinaryOperatorTypesTest, GivesResultAndOperandConversions) {
  const BinaryCase& c = GetParam();
  const BinaryOperatorTypes types = TypesOfBinaryOperator(c.op, c.left, c.right);
  EXPECT_EQ(TypeName(types.result), TypeName(c.result));
  if (c.result == TYPE_ERROR) return;  // operands are left alone then
  EXPECT_EQ(TypeName(types.left), TypeName(c.left_converted));
  EXPECT_EQ(TypeName(types.right), TypeName(c.right_converted));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Arithmetic, BinaryOperatorTypesTest, ::testing::Values(
    BinaryCase{"INTEGER + REAL",            kPlus,   INT,  REAL, REAL, REAL, REAL},
    BinaryCase{"INTEGER / INTEGER",         kDivide, INT,  INT,  INT,  INT,  INT},
    BinaryCase{"REAL * DOUBLE COMPLEX",     kTimes,  REAL, DCPX, DCPX, DCPX, DCPX},
    BinaryCase{"DOUBLE PRECISION - COMPLEX is COMPLEX",
                                            kMinus,  DBLP, CPLX, CPLX, CPLX, CPLX},
    BinaryCase{"COMPLEX * DOUBLE COMPLEX",  kTimes,  CPLX, DCPX, DCPX, DCPX, DCPX},
    BinaryCase{"EXACT * INTEGER",           kTimes,  EXAC, INT,  EXAC, EXAC, EXAC},
    BinaryCase{"EXACT * COMPLEX",           kTimes,  EXAC, CPLX, ERR,  ERR,  ERR},
    BinaryCase{"LOGICAL + INTEGER",         kPlus,   LGCL, INT,  ERR,  ERR,  ERR},
    BinaryCase{"INTEGER * LOGICAL",         kTimes,  INT,  LGCL, ERR,  ERR,  ERR},
    BinaryCase{"label + INTEGER",           kPlus,   LABL, INT,  ERR,  ERR,  ERR},
    BinaryCase{"UNKNOWN + REAL stays quiet", kPlus,  UNKN, REAL, UNKN, UNKN, UNKN},
    BinaryCase{"ERROR * LOGICAL stays quiet", kTimes, ERR, LGCL, UNKN, UNKN, UNKN}));

// An INTEGER exponent is left as it is: REAL ** INTEGER gives REAL with the operands REAL and
// INTEGER. The other way round, INTEGER ** REAL converts the base to REAL. An operand already in
// error gives ERR here, whereas ERROR * LOGICAL above gives UNKN, so the two families can't share
// one rule for errors.
INSTANTIATE_TEST_SUITE_P(Exponent, BinaryOperatorTypesTest, ::testing::Values(
    BinaryCase{"REAL ** INTEGER keeps the INTEGER exponent",
                                            kExponent, REAL, INT,  REAL, REAL, INT},
    BinaryCase{"COMPLEX ** INTEGER",        kExponent, CPLX, INT,  CPLX, CPLX, INT},
    BinaryCase{"INTEGER ** REAL",           kExponent, INT,  REAL, REAL, REAL, REAL},
    BinaryCase{"INTEGER ** INTEGER",        kExponent, INT,  INT,  INT,  INT,  INT},
    BinaryCase{"DOUBLE PRECISION ** EXACT", kExponent, DBLP, EXAC, DBLP, DBLP, DBLP},
    BinaryCase{"EXACT ** ERROR",            kExponent, EXAC, ERR,  ERR,  ERR,  ERR},
    BinaryCase{"ERROR ** INTEGER",          kExponent, ERR,  INT,  ERR,  ERR,  ERR},
    BinaryCase{"CHARACTER ** CHARACTER",    kExponent, CHAR, CHAR, ERR,  ERR,  ERR}));

// These operators convert nothing: valid operands and the result have the same type. One unknown
// operand makes the result unknown even if the other is valid, and ERROR .NEQV. LOGICAL gives UNKN
// too, while a known but wrong type such as INTEGER gives ERR.
INSTANTIATE_TEST_SUITE_P(CharacterAndLogical, BinaryOperatorTypesTest, ::testing::Values(
    BinaryCase{"CHARACTER // CHARACTER",    kConcat, CHAR, CHAR, CHAR, CHAR, CHAR},
    BinaryCase{"CHARACTER // INTEGER",      kConcat, CHAR, INT,  ERR,  ERR,  ERR},
    BinaryCase{"UNKNOWN // CHARACTER",      kConcat, UNKN, CHAR, UNKN, UNKN, UNKN},
    BinaryCase{"LOGICAL .AND. LOGICAL",     kAnd,    LGCL, LGCL, LGCL, LGCL, LGCL},
    BinaryCase{"INTEGER .OR. LOGICAL",      kOr,     INT,  LGCL, ERR,  ERR,  ERR},
    BinaryCase{"LOGICAL .EQV. UNKNOWN",     kEqv,    LGCL, UNKN, UNKN, UNKN, UNKN},
    BinaryCase{"ERROR .NEQV. LOGICAL",      kNeqv,   ERR,  LGCL, UNKN, UNKN, UNKN},
    BinaryCase{"CHARACTER .AND. CHARACTER", kAnd,    CHAR, CHAR, ERR,  ERR,  ERR}));

// The result of a valid comparison is LOGICAL, so the common type shows up in the operand
// conversions alone: INTEGER .EQ. DOUBLE COMPLEX turns both sides into DOUBLE COMPLEX. EXACT .GT.
// INTEGER compares as DOUBLE PRECISION although EXACT * INTEGER stays EXACT. Complex and logical
// values can be tested for equality but have no order.
INSTANTIATE_TEST_SUITE_P(Comparisons, BinaryOperatorTypesTest, ::testing::Values(
    BinaryCase{"INTEGER .EQ. DOUBLE COMPLEX compares as DOUBLE COMPLEX",
                                            kEq, INT,  DCPX, LGCL, DCPX, DCPX},
    BinaryCase{"REAL .NE. EXACT compares as DOUBLE PRECISION",
                                            kNe, REAL, EXAC, LGCL, DBLP, DBLP},
    BinaryCase{"LOGICAL .EQ. LOGICAL",      kEq, LGCL, LGCL, LGCL, LGCL, LGCL},
    BinaryCase{"CHARACTER .NE. CHARACTER",  kNe, CHAR, CHAR, LGCL, CHAR, CHAR},
    BinaryCase{"EXACT .EQ. COMPLEX",        kEq, EXAC, CPLX, ERR,  ERR,  ERR},
    BinaryCase{"LOGICAL .EQ. INTEGER",      kEq, LGCL, INT,  ERR,  ERR,  ERR},
    BinaryCase{"INTEGER .GE. DOUBLE PRECISION",
                                            kGe, INT,  DBLP, LGCL, DBLP, DBLP},
    BinaryCase{"EXACT .GT. INTEGER compares as DOUBLE PRECISION",
                                            kGt, EXAC, INT,  LGCL, DBLP, DBLP},
    BinaryCase{"CHARACTER .LE. CHARACTER",  kLe, CHAR, CHAR, LGCL, CHAR, CHAR},
    BinaryCase{"COMPLEX .LT. REAL has no order", kLt, CPLX, REAL, ERR, ERR, ERR},
    BinaryCase{"LOGICAL .GE. LOGICAL has no order", kGe, LGCL, LGCL, ERR, ERR, ERR},
    BinaryCase{"UNKNOWN .LT. REAL",         kLt, UNKN, REAL, UNKN, UNKN, UNKN}));

// Synchronisation variables may only be compared for equality with their own kind.
INSTANTIATE_TEST_SUITE_P(SynchronisationTypes, BinaryOperatorTypesTest, ::testing::Values(
    BinaryCase{"EVENT .EQ. EVENT",          kEq,   EVNT, EVNT, LGCL, EVNT, EVNT},
    BinaryCase{"BARRIER .NE. BARRIER",      kNe,   BARR, BARR, LGCL, BARR, BARR},
    BinaryCase{"SEMAPHORE .EQ. UNKNOWN",    kEq,   SEMA, UNKN, UNKN, UNKN, UNKN},
    BinaryCase{"UNKNOWN .NE. BARRIER",      kNe,   UNKN, BARR, UNKN, UNKN, UNKN},
    BinaryCase{"EVENT .EQ. SEMAPHORE",      kEq,   EVNT, SEMA, ERR,  ERR,  ERR},
    BinaryCase{"EVENT .EQ. INTEGER",        kEq,   EVNT, INT,  ERR,  ERR,  ERR},
    BinaryCase{"EVENT .GE. EVENT",          kGe,   EVNT, EVNT, ERR,  ERR,  ERR},
    BinaryCase{"EVENT + EVENT",             kPlus, EVNT, EVNT, ERR,  ERR,  ERR},
    BinaryCase{"UNKNOWN + SEMAPHORE",       kPlus, UNKN, SEMA, ERR,  ERR,  ERR},
    BinaryCase{"untyped .EQ. untyped",      kEq,   NONE, NONE, ERR,  ERR,  ERR}));
// clang-format on

TEST(UnaryOperatorTypes, ConvertTheOperandToTheResult) {
  struct Case {
    UnaryOperator op;
    int operand;
    TypeCode result;
  };
  // The two operators treat an operand in error differently: minus turns ERR into UNKN, while
  // .NOT. keeps ERR. An unknown operand of .NOT. stays unknown.
  const Case cases[] = {
      {UnaryOperator::kMinus, INT, INT},   {UnaryOperator::kMinus, DCPX, DCPX},
      {UnaryOperator::kMinus, EXAC, EXAC}, {UnaryOperator::kMinus, LGCL, ERR},
      {UnaryOperator::kMinus, CHAR, ERR},  {UnaryOperator::kMinus, ERR, UNKN},
      {UnaryOperator::kMinus, EVNT, ERR},  {UnaryOperator::kNot, LGCL, LGCL},
      {UnaryOperator::kNot, UNKN, UNKN},   {UnaryOperator::kNot, INT, ERR},
      {UnaryOperator::kNot, ERR, ERR},     {UnaryOperator::kNot, BARR, ERR},
  };
  for (const Case& c : cases) {
    const UnaryOperatorTypes types = TypesOfUnaryOperator(c.op, c.operand);
    EXPECT_EQ(TypeName(types.result), TypeName(c.result))
        << "operator " << static_cast<int>(c.op) << " on " << TypeName(c.operand);
    // This holds for failing cases too: when the result is ERR or UNKN, the operand conversion is
    // the same code.
    EXPECT_EQ(types.operand, types.result);
  }
}

TEST(AssignmentTypes, CompatibilityAndRightSideConversion) {
  // The right side is converted to the type of the left, and the left is left alone. INTEGER =
  // COMPLEX is therefore compatible with the right side converted to INTEGER.
  struct Case {
    const char* fortran;
    int left;
    int right;
    bool compatible;
    TypeCode right_converted;
  };
  // clang-format off
  const Case cases[] = {
      {"INTEGER = REAL",                INT,  REAL, true,  INT},
      {"INTEGER = COMPLEX",             INT,  CPLX, true,  INT},
      {"REAL = DOUBLE COMPLEX",         REAL, DCPX, true,  REAL},
      {"DOUBLE COMPLEX = INTEGER",      DCPX, INT,  true,  DCPX},
      {"EXACT = REAL",                  EXAC, REAL, true,  EXAC},
      {"LOGICAL = LOGICAL",             LGCL, LGCL, true,  LGCL},
      {"CHARACTER = CHARACTER",         CHAR, CHAR, true,  CHAR},
      {"label = label",                 LABL, LABL, true,  LABL},
      {"LOGICAL = INTEGER",             LGCL, INT,  false, INT},
      {"INTEGER = LOGICAL",             INT,  LGCL, false, LGCL},
      {"CHARACTER = INTEGER",           CHAR, INT,  false, INT},
      {"REAL = CHARACTER",              REAL, CHAR, false, CHAR},
      {"UNKNOWN = REAL",                UNKN, REAL, true,  REAL},
      {"INTEGER = UNKNOWN",             INT,  UNKN, true,  UNKN},
      {"REAL = ERROR",                  REAL, ERR,  true,  UNKN},
      {"EVENT = EVENT",                 EVNT, EVNT, true,  EVNT},
      {"UNKNOWN = SEMAPHORE",           UNKN, SEMA, true,  SEMA},
      {"SEMAPHORE = UNKNOWN",           SEMA, UNKN, false, SEMA},
      {"BARRIER = EVENT",               BARR, EVNT, false, ERR},
      {"EVENT = INTEGER",               EVNT, INT,  false, ERR},
      {"INTEGER = BARRIER",             INT,  BARR, false, ERR},
  };
  // clang-format on
  for (const Case& c : cases) {
    const AssignmentTypes types = TypesOfAssignment(c.left, c.right);
    // Compatibility has to be read from the flag and can't be inferred from the converted type.
    // LOGICAL = INTEGER is incompatible yet keeps INTEGER on the right, and BARRIER = EVENT gives
    // ERR there. Unknown operands aren't symmetric for synchronisation types: UNKNOWN = SEMAPHORE
    // is compatible, SEMAPHORE = UNKNOWN is not, although both report SEMAPHORE. REAL = ERROR
    // counts as compatible, with an unknown right side.
    EXPECT_EQ(types.compatible, c.compatible) << c.fortran;
    EXPECT_EQ(TypeName(types.right), TypeName(c.right_converted)) << c.fortran;
  }
}

TEST(TypeLookup, CodesOutsideTheTablesCombineToError) {
  // kNumTypeCodes is the first index past the end, tried here as the row; the next line tries -1
  // as the column. The form with a single code serves the one-dimensional map of unary minus.
  EXPECT_EQ(LookupType(mult_type_map, kNumTypeCodes, INT), TYPE_ERROR);
  EXPECT_EQ(LookupType(mult_type_map, INT, -1), TYPE_ERROR);
  EXPECT_EQ(LookupType(minus_type_map, 99), TYPE_ERROR);
  EXPECT_EQ(TypesOfBinaryOperator(kEq, 15, 15).result, TYPE_ERROR);
  // An out-of-range code on the right makes the assignment incompatible, even though an unknown
  // right side would have been accepted for INTEGER.
  EXPECT_FALSE(TypesOfAssignment(INT, 200).compatible);
}

}  // namespace
}  // namespace korvex
