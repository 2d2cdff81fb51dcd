// Intrinsic functions in derivative code: which invocations are conversions,
// special (linear) intrinsics or complex abs; canonical names; handler names
// and their partial slots; the procedure identification; active I/O.
#include "codegen/intrinsic_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cleanup_test_support.h"
#include "language/intrinsics.h"
#include "language/type_codes.h"
#include "treetools/tree_builders.h"

namespace korvex::testing_support {
namespace {

// Classifies intrinsic names and invocations, builds and takes apart handler names, and checks
// where generated set-up code lands. The name tests work on plain strings and type codes, while
// the fixture tests parse a small Fortran unit and address its statements by number, so a source
// line and its row in the expected table must stay at the same position. Handler names go through
// the steps of a translation: an operation and an argument type give the value form, and a rewrite
// of the call gives the first-derivative form. Broken preconditions are checked with death tests,
// which run the failing call in a child process.
TEST(IntrinsicNames, ConversionNamesAreExactlyTheThirteen) {
  for (const char* name : {"char", "cmplx", "dble", "dcmplx", "dfloat", "dreal", "float", "ichar",
                           "idint", "ifix", "int", "real", "sngl"}) {
    EXPECT_TRUE(TreeTool_IsCoercionName(name)) << name;
  }
  // Near misses: nint and idnint also change the type but round, dint truncates without leaving
  // floating point, and REAL shows that the match is case-sensitive.
  for (const char* name : {"nint", "idnint", "aimag", "conjg", "REAL", "dint", "sqrt4cabs", ""}) {
    EXPECT_FALSE(TreeTool_IsCoercionName(name)) << name;
  }
}

TEST(IntrinsicNames, CanonicalNames) {
  struct Case {
    const char* name;
    const char* canonical;
  };
  // Type-specific names fold to their generic name, so amax1 gives max and cdabs gives abs. dint
  // goes to aint, not int, because its result stays floating. sngl maps to real although it is a
  // conversion, so a canonical name alone does not mean that a handler is called.
  const Case cases[] = {
      {"dsin", "sin"},  {"alog", "log"},  {"amax1", "max"},           {"cabs", "abs"},
      {"sngl", "real"}, {"dint", "aint"}, {"dprod", "dprod"},         {"sin", "sin"},
      {"max", "max"},   {"cdabs", "abs"}, {"sqrt4cabs", "sqrt4cabs"}, {"aimag", ""},
      {"mysub", ""},    {"iand", ""},     {"datan2", "atan2"},        {"amod", "mod"},
  };
  for (const Case& c : cases) EXPECT_EQ(CanonicalizeIntrinsicName(c.name), c.canonical) << c.name;
  // The operation is the canonical name in upper case: dsin becomes sin, then SIN.
  EXPECT_EQ(HandlerOperation("dsin"), "SIN");
  EXPECT_EQ(HandlerOperation("sqrt4cabs"), "SQRT4CABS");
  EXPECT_EQ(HandlerOperation("dprod"), "DPROD");
  EXPECT_TRUE(isSqrt4AbsName("sqrt4cabs"));
  EXPECT_FALSE(isSqrt4AbsName("sqrt"));
}

// The generic names that reach a handler are exactly the documented
// operations: the others are conversions, special intrinsics or INTEGER.
TEST(IntrinsicNames, GenericOperationsOfTheIntrinsicTable) {
  // A set compares without regard to the order of the intrinsic table.
  std::set<std::string> ops;
  for (int i = 0; i < builtins_numGenerics(); ++i) {
    const generic_descriptor* g = builtins_genericFunctionInfo_bynumber(i);
    if (TreeTool_IsCoercionName(g->name) || g->resType == TYPE_INTEGER) continue;
    // conjg is not a coercion name, as tested above, so the previous line does not drop it.
    if (std::string(g->name) == "conjg") continue;  // special
    ops.insert(HandlerOperation(g->name));
  }
  const std::set<std::string> expected = {
      "ABS", "ACOS",  "AINT", "ANINT", "ASIN", "ATAN", "ATAN2", "COS",  "COSH", "DIM", "EXP",
      "LOG", "LOG10", "MAX",  "MIN",   "MOD",  "SIGN", "SIN",   "SINH", "SQRT", "TAN", "TANH"};
  // Equality fails for a missing and for an extra operation, so a generic added to the table needs
  // an entry here or a reason to be skipped above.
  EXPECT_EQ(ops, expected);
}

TEST(IntrinsicNames, HandlerNames) {
  struct Case {
    const char* op;
    int type;
    const char* fval;
    const char* first;
  };
  // The last letter gives the argument type: S for REAL, D for DOUBLE PRECISION, C for COMPLEX and
  // Z for DOUBLE COMPLEX. ATAN2 and SQRT4CABS have digits inside the operation, which extraction
  // must keep.
  const Case cases[] = {
      {"SIN", TYPE_REAL, "AD_INTRINSIC_FVAL_SIN_S", "AD_INTRINSIC_FIRST_SIN_S"},
      {"ATAN2", TYPE_DOUBLE_PRECISION, "AD_INTRINSIC_FVAL_ATAN2_D", "AD_INTRINSIC_FIRST_ATAN2_D"},
      {"EXP", TYPE_COMPLEX, "AD_INTRINSIC_FVAL_EXP_C", "AD_INTRINSIC_FIRST_EXP_C"},
      {"POWERBOTH", TYPE_DOUBLE_COMPLEX, "AD_INTRINSIC_FVAL_POWERBOTH_Z",
       "AD_INTRINSIC_FIRST_POWERBOTH_Z"},
      {"SQRT4CABS", TYPE_REAL, "AD_INTRINSIC_FVAL_SQRT4CABS_S", "AD_INTRINSIC_FIRST_SQRT4CABS_S"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildHandlerFvalName(c.op, c.type), c.fval);
    EXPECT_EQ(BuildHandlerFirstName(c.op, c.type), c.first);
    EXPECT_TRUE(IsHandlerFvalName(c.fval));
    EXPECT_FALSE(IsHandlerFvalName(c.first));
    EXPECT_TRUE(IsHandlerFirstName(c.first));
    EXPECT_FALSE(IsHandlerFirstName(c.fval));
    EXPECT_EQ(ExtractOpFromHandlerName(c.fval), c.op);
    EXPECT_EQ(ExtractOpFromHandlerName(c.first), c.op);
  }
  // The set-up routine shares the AD_INTRINSIC_ prefix, so the prefix alone must not make a name a
  // handler.
  EXPECT_FALSE(IsHandlerFirstName("AD_INTRINSIC_SETUP_FUNCTION_ID"));
  EXPECT_EQ(ExtractOpFromHandlerName("nounderscore"), "");
}

// INTEGER and LOGICAL have no type letter, so building a name for them ends in an assertion whose
// message names the type.
TEST(IntrinsicNames, HandlerOfAnotherTypeIsReported) {
  EXPECT_DEATH(BuildHandlerFvalName("SIN", TYPE_INTEGER),
               "BuildHandlerNameString: invoked with unexpected type INTEGER\nAssertion failed");
  EXPECT_DEATH(BuildHandlerFirstName("MAX", TYPE_LOGICAL), "unexpected type LOGICAL");
}

TEST(IntrinsicNames, PowerOperationsAndTheirPartialSlots) {
  struct Case {
    int exponent_type;
    bool base_active;
    bool exponent_active;
    const char* op;
    // Whether slot 1, the partial with respect to the base, is wanted; py is the same for slot 2,
    // the exponent.
    bool px;
    bool py;
  };
  // An INTEGER exponent selects IPOWER, which needs the base partial alone. With a floating
  // exponent the active operands decide: both give POWERBOTH, the base alone POWERBASE, the
  // exponent alone POWEREXP.
  const Case cases[] = {
      {TYPE_INTEGER, true, false, "IPOWER", true, false},
      {TYPE_REAL, true, true, "POWERBOTH", true, true},
      {TYPE_DOUBLE_PRECISION, true, false, "POWERBASE", true, false},
      {TYPE_REAL, false, true, "POWEREXP", false, true},
  };
  for (const Case& c : cases) {
    const std::string_view op = PowerOperation(c.exponent_type, c.base_active, c.exponent_active);
    EXPECT_EQ(op, c.op);
    EXPECT_EQ(HandlerPartialWanted(op, 1), c.px) << op;
    EXPECT_EQ(HandlerPartialWanted(op, 2), c.py) << op;
  }
  // Two-operand intrinsics fill both partials even when one operand is inactive.
  EXPECT_TRUE(HandlerPartialWanted("MAX", 2));
  EXPECT_TRUE(HandlerPartialWanted("ATAN2", 1));
  // With neither operand active there is nothing to differentiate, so asking for an operation is a
  // caller's error.
  EXPECT_DEATH(PowerOperation(TYPE_INTEGER, false, false), "Assertion failed");
}

class IntrinsicInvocations : public CodegenTest {};

// How each invocation of the right-hand sides below is treated.
TEST_F(IntrinsicInvocations, ConversionsSpecialsAndComplexAbs) {
  Unit({
      "      subroutine s(x, y, d, z, zz, i)",
      "      real x, y, f",
      "      double precision d",
      "      complex z",
      "      double complex zz",
      "      integer i",
      "      y = real(z)",
      "      y = real(d)",
      "      y = float(i)",
      "      y = aimag(z)",
      "      y = abs(z)",
      "      y = cabs(z)",
      "      d = abs(zz)",
      "      y = abs(x)",
      "      y = nint(x)",
      "      y = f(x)",
      "      z = cmplx(x, y)",
      "      d = dble(zz)",
      "      z = conjg(z)",
      "      y = sin(x)",
      "      end",
  });
  struct Expect {
    bool coercion;
    bool special;
    bool complex_abs;
    bool intrinsic;
  };
  // The argument's type decides as much as the name. real(d) just changes precision, while real(z)
  // also takes a part of a complex value and is therefore special too; abs(z) is a complex abs and
  // abs(x) is not. f is declared as a plain REAL function, so its row is false throughout.
  const Expect expected[] = {
      {true, true, false, true},     // real(z)
      {true, false, false, true},    // real(d)
      {true, false, false, true},    // float(i)
      {false, true, false, true},    // aimag(z)
      {false, false, true, true},    // abs(z)
      {false, false, true, true},    // cabs(z)
      {false, false, true, true},    // abs(zz)
      {false, false, false, true},   // abs(x)
      {false, false, false, true},   // nint(x)
      {false, false, false, false},  // f(x)
      {true, true, false, true},     // cmplx(x, y)
      {true, true, false, true},     // dble(zz)
      {false, true, false, true},    // conjg(z)
      {false, false, false, true},   // sin(x)
  };
  // Statements count from 1, so Rhs(1) is real(z), the first row.
  int n = 1;
  for (const Expect& e : expected) {
    const AST_INDEX rhs = Rhs(n);
    EXPECT_EQ(isCoercionInvocation(rhs), e.coercion) << "statement " << n;
    EXPECT_EQ(isSpecialIntrinsicInvocation(rhs), e.special) << "statement " << n;
    EXPECT_EQ(IsComplexAbsInvocation(rhs), e.complex_abs) << "statement " << n;
    EXPECT_EQ(TreeTool_IsIntrinsicInvocation(Symbols(), rhs), e.intrinsic) << "statement " << n;
    ++n;
  }
  // Exec(1) is the whole assignment, not the invocation on its right-hand side.
  EXPECT_FALSE(isCoercionInvocation(Exec(1)));
  EXPECT_TRUE(TreeTool_IsIntrinsicName("dsin"));
  EXPECT_TRUE(TreeTool_IsIntrinsicName("max"));
  EXPECT_FALSE(TreeTool_IsIntrinsicName("f"));
}

// The calls are made as the translation makes them: handler names are
// upper case.
AST_INDEX HandlerCall(const char* name, int type_x, int type_r) {
  const AST_INDEX args = list_create(TreeTool_gen_ID(type_x, "a"));
  list_insert_last(args, TreeTool_gen_ID(type_r, "r"));
  return TreeTool_BuildCall(name, args);
}

class HandlerRewrite : public TreeToolTest {};

TEST_F(HandlerRewrite, ValueFormBecomesFirstDerivativeFormOfItsArgumentType) {
  const AST_INDEX sin = HandlerCall("AD_INTRINSIC_FVAL_SIN_S", TYPE_REAL, TYPE_REAL);
  // The call node is changed in place, which is why its text is read again below; the return value
  // is the operation.
  EXPECT_EQ(RewriteHandlerInvocation(sin), "SIN");
  EXPECT_EQ(Text(sin), "      call AD_INTRINSIC_FIRST_SIN_S(a, r)\n");
  // The type letter follows the first argument.
  const AST_INDEX max = HandlerCall("AD_INTRINSIC_FVAL_MAX_S", TYPE_DOUBLE_PRECISION, TYPE_REAL);
  EXPECT_EQ(RewriteHandlerInvocation(max), "MAX");
  EXPECT_EQ(Text(max), "      call AD_INTRINSIC_FIRST_MAX_D(a, r)\n");
  // 2**x: the INTEGER base has no handler type; the value form's letter stays.
  const AST_INDEX power = HandlerCall("AD_INTRINSIC_FVAL_POWEREXP_S", TYPE_INTEGER, TYPE_REAL);
  EXPECT_EQ(RewriteHandlerInvocation(power), "POWEREXP");
  EXPECT_EQ(Text(power), "      call AD_INTRINSIC_FIRST_POWEREXP_S(a, r)\n");
  // A call to something other than a handler, and below a node that is no call, both break the
  // precondition.
  EXPECT_DEATH(RewriteHandlerInvocation(HandlerCall("mysub", TYPE_REAL, TYPE_REAL)),
               "Assertion failed");
  EXPECT_DEATH(RewriteHandlerInvocation(TreeTool_BuildComment("")), "Assertion failed");
}

TEST_F(IntrinsicInvocations, SetupComesFirstInTheExecutablePart) {
  const AST_INDEX unit = Unit({
      "      subroutine s(x)",
      "      real x",
      "      x = 2.0*x",
      "      end",
  });
  {
    ProcTransInfo& info = Info();
    // Something put at the first executable statement before, such as the
    // gradient-length guard, follows the set-up.
    info.tt().InsertBeforeFirstExecStmt(TreeTool_BuildComment("earlier"));
    // Called after the comment was inserted, yet its call must come out ahead of it.
    SetupFunctionId(info.tt(), "s");
  }
  TearDownInfo();
  // The identification is declared and set to 0 by DATA in the specification part, so it is
  // initialized once and not on each entry to s.
  EXPECT_EQ(Text(unit),
            "      subroutine s(x)\n"
            "        real x\n"
            "        integer AD_INTRINSIC_FUNCTION_ID\n"
            "        data AD_INTRINSIC_FUNCTION_ID /0/\n"
            "C       C\n"
            "        call AD_INTRINSIC_SETUP_FUNCTION_ID(AD_INTRINSIC_FUNCTION_ID, 's')\n"
            "C       C\n"
            "C       Cearlier\n"
            "        x = 2.0 * x\n"
            "      end\n");
}

class ActiveIO : public CodegenTest {};

TEST_F(ActiveIO, DataListsWithActiveFloatingIdentifiers) {
  Unit({
      "      subroutine s(x, a, b, n, d, c)",
      "      real x, a(10), b(10)",
      "      double precision d",
      "      character*8 c",
      "      integer n, i",
      "      read *, x",
      "      read (5, *) n, d",
      "      print *, n, c",
      "      write (6, *) (a(i), i = 1, n)",
      "      write (6, *) b(int(x))",
      "      write (6, *) 2.0*x + 1.0",
      "      print *, b",
      "      x = 1.0",
      "      end",
  });
  // n and c are marked active although they are INTEGER and CHARACTER, to show that activity
  // without a floating type does not count.
  StringSet actives;
  for (const char* name : {"x", "a", "d", "n", "c"}) actives.Add(name);
  // Statement 2 counts through d although n is INTEGER, and statement 4 through a inside an
  // implied DO. Statement 5 does not: b is inactive and x occurs just in its subscript. Statement
  // 8 is active but is no I/O.
  const bool expected[] = {true, true, false, true, false, true, false, false};
  for (int n = 1; n <= 8; ++n)
    EXPECT_EQ(IsActiveIOStatement(Exec(n), actives), expected[n - 1]) << n;
  // Only the types of AD_SLICE are differentiated.
  Bind("AD_SLICE", "d");
  // With the slice set to d the REAL x no longer counts, while the DOUBLE PRECISION d still does.
  EXPECT_FALSE(IsActiveIOStatement(Exec(1), actives));
  EXPECT_TRUE(IsActiveIOStatement(Exec(2), actives));
}

}  // namespace
}  // namespace korvex::testing_support
