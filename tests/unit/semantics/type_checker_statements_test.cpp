// The semantic error each statement gets, as a table: the declarations and
// statements of a subroutine T(P, N) and the distinct error codes its
// statements end up with (none for valid Fortran 77).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "type_checker_test_support.h"

namespace korvex {
namespace {

using testing_support::CheckedModule;

// Each row wraps a few statements in a subroutine, and the one test body parses and type-checks
// them through CheckedModule, then compares the codes left on the tree with the row. CheckedModule
// collects the codes by walking the checked tree from its root, so an error counts wherever it
// sits, including inside a loop body. Rows share no state: each test has its own tree table and
// symbol tables. A new check of the type checker therefore needs no code here, just another row.
struct StatementCase {
  // Becomes the last part of the GoogleTest test name, so it must be unique in the table and made
  // of ASCII letters and digits.
  const char* name;
  // Leaves out the SUBROUTINE and END lines. A statement that starts with digits and a blank is
  // labelled: "10 CONTINUE" is split into label 10 and text CONTINUE.
  std::vector<std::string> body;
  // Order matters: codes stand in the order in which the tree walk first meets them, and a
  // repeated code stands once. ParameterAfterData has two PARAMETER statements after DATA but
  // lists just 18, so a row cannot tell how many statements got a code.
  std::vector<int> codes;
};

// Puts the body between a SUBROUTINE and an END line, so a body of two statements gives a unit of
// four lines.
std::vector<std::string> InSubroutine(const std::vector<std::string>& body) {
  // P and N are the formals that rows such as SaveOfFormal, CommonOfFormal and PrivateFormal count
  // on. If P were renamed here, those rows would name an ordinary variable and lose the error they
  // expect.
  std::vector<std::string> lines{"SUBROUTINE T(P, N)"};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("END");
  return lines;
}

const StatementCase kCases[] = {
    // Assignments and operators.
    {"IntegerFromReal", {"INTEGER I", "I = 2.5"}, {}},
    {"LogicalFromInteger", {"LOGICAL L", "L = 1"}, {63}},
    {"CharacterFromReal", {"CHARACTER*4 C", "C = 1.0"}, {63}},
    {"ConcatOfNumber", {"CHARACTER*4 C", "C = C // 1"}, {12}},
    {"AndOfReal", {"LOGICAL L", "L = X .AND. L"}, {12}},
    {"PlusOfCharacter", {"I = 'A' + 1"}, {12}},
    {"MinusOfLogical", {"LOGICAL L", "X = -L"}, {12}},
    {"MixedArithmetic", {"DOUBLE PRECISION D", "COMPLEX Z", "Z = D * I + Z ** 2"}, {}},
    {"Comparisons", {"LOGICAL L", "CHARACTER*2 C", "L = C .EQ. 'AB' .OR. X .LT. I"}, {}},
    // Array elements, whole arrays and function references.
    {"SubscriptCount", {"REAL A(2, 2)", "X = A(1)"}, {15}},
    {"WholeArrayAsTerm", {"REAL A(2)", "X = A + 1.0"}, {15}},
    {"WholeArrayAsArgument", {"REAL A(2)", "CALL S(A)"}, {}},
    {"WholeArrayInIo", {"REAL A(2)", "PRINT *, A"}, {}},
    {"WholeArrayInData", {"REAL A(2)", "DATA A /2*0.0/"}, {}},
    {"ElementOfScalarAssigned", {"X = 1.0", "F(X) = X * 2"}, {15}},
    {"SubstringOfNumber", {"X = Y(1:2)"}, {8}},
    {"Substring", {"CHARACTER*8 C, D", "C(2:I) = D(1:3)"}, {}},
    // Intrinsics.
    {"AbsOfComplexIsReal", {"X = ABS((1.0, 2.0))"}, {}},
    {"MaxOfMixed", {"X = MAX(1, 2.0)"}, {76}},
    {"SqrtOfInteger", {"X = SQRT(4)"}, {77}},
    {"SpecificOfWrongType", {"X = DSIN(1.0)"}, {77}},
    {"CmplxOfComplexPair", {"COMPLEX C", "C = CMPLX((1., 1.), (2., 2.))"}, {77}},
    {"MaxOfOne", {"I = MAX(1)"}, {78}},
    {"SpecificArgumentCount", {"X = AMOD(1.0)"}, {78}},
    {"IcharOfLongString", {"CHARACTER*2 C", "I = ICHAR(C)"}, {48}},
    {"IcharOfOneCharacter", {"CHARACTER C", "I = ICHAR(C)"}, {}},
    {"IntrinsicStatement", {"INTRINSIC SIN, AMAX1", "X = SIN(X) + AMAX1(X, Y, 1.0)"}, {}},
    {"NotAnIntrinsic", {"INTRINSIC FOO"}, {6}},
    {"ExternalIntrinsicName", {"EXTERNAL SIN"}, {96}},
    {"IntrinsicThenExternal", {"INTRINSIC SIN", "EXTERNAL SIN"}, {33}},
    {"IntrinsicAsArgument", {"INTRINSIC SIN", "CALL S(SIN)"}, {95}},
    {"GenericOnlyAsArgument", {"INTRINSIC MAX", "CALL S(MAX)"}, {57}},
    // Calls and procedure names.
    {"CallOfFunction", {"X = F(1.0)", "CALL F"}, {75}},
    {"FunctionReferenceOfSubroutine", {"CALL S", "X = S(1)"}, {74}},
    {"SubroutinePassedWithoutExternal", {"CALL S2", "CALL S3(S2)"}, {71}},
    {"ExternalPassed", {"EXTERNAL S2", "CALL S2", "CALL S3(S2)"}, {}},
    {"StatementFunctionPassed", {"F(X) = X", "CALL S(F)"}, {72}},
    {"ProcedureAsTerm", {"CALL S2", "X = S2 + 1.0"}, {73}},
    {"UserFunctionInPrint", {"PRINT *, F(X)"}, {94}},
    {"IntrinsicInPrint", {"PRINT *, SIN(X)"}, {}},
    {"UserFunctionInWrite", {"WRITE (6, *) G(X)"}, {94}},
    {"ArrayAndCall", {"REAL A(2)", "CALL A"}, {56}},
    // Statement functions.
    {"StatementFunction", {"F(X) = X * 2", "Y = F(3.0)"}, {}},
    {"StatementFunctionCount", {"F(X) = X + 1.0", "Y = F(1.0, 2.0)"}, {60}},
    {"StatementFunctionType", {"F(X) = X + 1.0", "Y = F(1)"}, {61}},
    {"StatementFunctionUsesLater", {"F(X) = G(X) + 1.0", "G(X) = X", "Y = F(1.0)"}, {83}},
    {"StatementFunctionRepeatedDummy", {"F(X, X) = X"}, {50}},
    // Declarations.
    {"TwentyDimensions", {"REAL A(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)"}, {41}},
    {"NineteenDimensions",
     {"REAL A(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1)",
      "A(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1) = 0"},
     {}},
    {"DimensionAfterAssumedSize", {"REAL Q(*, 2)"}, {19}},
    {"RepeatedArrayDeclarator", {"REAL A(2)", "DIMENSION A(3)"}, {36}},
    {"RealStar8", {"REAL*8 D", "D = 1D0"}, {}},
    {"IntegerStar3", {"INTEGER*3 K"}, {10}},
    {"RealStar16", {"REAL*16 Q"}, {10}},
    {"CharacterLengthVariable", {"INTEGER M", "CHARACTER*(M) C"}, {30}},
    {"ImplicitRepeatedLetter", {"IMPLICIT REAL (A-C), INTEGER (B)"}, {35}},
    {"ImplicitNone", {"IMPLICIT NONE", "I = 1"}, {}},
    {"ImplicitTypesLaterNames", {"IMPLICIT LOGICAL (L)", "LX = .TRUE."}, {}},
    {"CommonOfFormal", {"COMMON /B/ P"}, {32}},
    {"CommonTwice", {"COMMON /B/ X", "COMMON /C/ X"}, {32}},
    {"CommonOfConstant", {"PARAMETER (K = 1)", "COMMON /B/ K"}, {86}},
    {"EquivalenceOfFormal", {"EQUIVALENCE (P, X)"}, {43}},
    {"EquivalenceOfConstant", {"PARAMETER (K = 1)", "EQUIVALENCE (K, I)"}, {25}},
    {"ParameterOfFormal", {"PARAMETER (P = 1.0)"}, {47}},
    {"ParameterTwice", {"PARAMETER (K = 1)", "PARAMETER (K = 2)"}, {54}},
    {"CharacterParameter", {"CHARACTER*(*) C", "PARAMETER (C = 'ABC')", "PRINT *, C"}, {}},
    {"SaveOfFormal", {"SAVE P"}, {79}},
    {"SaveOfCommonOnly", {"SAVE /BLK/"}, {87}},
    {"DataOfCommon", {"COMMON /B/ Z", "DATA Z /1.0/"}, {82}},
    {"DataImpliedDo", {"REAL A(4)", "DATA (A(I), I = 1, 4) /4*0.0/"}, {}},
    // Statement order.
    {"ParameterAfterData", {"DATA X /1.0/", "PARAMETER (K = 2)", "PARAMETER (M = 3)"}, {18}},
    {"TypeAfterExecutable", {"X = 1.0", "INTEGER K", "REAL Z"}, {17}},
    {"PrivateOutsideParallelLoop", {"PRIVATE X"}, {88}},
    {"EquivalenceElementOfScalar", {"EQUIVALENCE (X(1), Y)"}, {15}},
    {"DimensionWithoutBounds", {"DIMENSION X"}, {20}},
    // Parallel loops and PRIVATE.
    {"PrivateInParallelLoop",
     {"PARALLELLOOP 10 I = 1, 2", "PRIVATE X", "X = I", "10 CONTINUE"},
     {}},
    {"PrivateAfterExecutable",
     {"PARALLELLOOP 10 I = 1, 2", "X = I", "PRIVATE Z", "PRIVATE W", "10 CONTINUE"},
     {17}},
    {"PrivateFormal", {"PARALLELLOOP 10 I = 1, 2", "PRIVATE P", "10 CONTINUE"}, {68}},
    {"PrivateCommon",
     {"COMMON /B/ Z", "PARALLELLOOP 10 I = 1, 2", "PRIVATE Z", "10 CONTINUE"},
     {69}},
    {"PrivateTwice", {"PARALLELLOOP 10 I = 1, 2", "PRIVATE X, X", "10 CONTINUE"}, {66}},
    {"PrivateProcedure", {"CALL S", "PARALLELLOOP 10 I = 1, 2", "PRIVATE S", "10 CONTINUE"}, {65}},
    // Loops, IF and labels.
    {"DoWithLogicalBound", {"LOGICAL L", "DO 10 I = 1, L", "10 CONTINUE"}, {16}},
    {"DoWithRealBounds", {"DO 10 X = 1, 2.5, 0.5", "10 CONTINUE"}, {}},
    {"EntryInDoBody", {"DO 10 I = 1, 2", "ENTRY E", "10 CONTINUE"}, {90}},
    {"LabelNotDefined", {"GOTO 99"}, {85}},
    {"LabelDefinedTwice", {"10 CONTINUE", "10 CONTINUE"}, {21}},
    {"LabelOnData", {"10 DATA X /1.0/"}, {22}},
    {"BlockIf", {"IF (X .GT. 0) THEN", "X = 1", "ELSE IF (I) THEN", "X = 2", "END IF"}, {}},
    {"LogicalIfBody", {"IF (X .GT. 0) GOTO 10", "10 CONTINUE"}, {}},
    {"IoStatements",
     {"OPEN (UNIT = 7, FILE = 'F', STATUS = 'OLD')", "READ (7, 100, END = 20) X",
      "100 FORMAT (F10.2)", "20 CLOSE (7)", "REWIND 7"},
     {}},
    {"ComputedAndAssignedGoto",
     {"ASSIGN 10 TO K", "GOTO K, (10)", "10 GOTO (20, 30), I", "20 CONTINUE", "30 RETURN"},
     {}},
};

// Empty because the row is all a test needs; the module is built in the test body.
class StatementTable : public ::testing::TestWithParam<StatementCase> {};

TEST_P(StatementTable, RecordsExactlyTheExpectedCodes) {
  const StatementCase& c = GetParam();
  // The constructor selects a tree table of its own, parses and checks; the destructor restores
  // the previous selection, so the next row starts unaffected.
  CheckedModule module(InSubroutine(c.body));
  // Compares whole vectors, so an extra code fails the row just as a missing one does, and an
  // empty list demands that no statement has an error.
  EXPECT_EQ(module.Codes(), c.codes);
}

// ValuesIn makes one test of each row, so a failing row does not stop the others.
INSTANTIATE_TEST_SUITE_P(TypeChecker, StatementTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StatementCase>& info) {
                           // Without this, tests would be numbered by position and change names
                           // whenever a row is inserted.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korvex
