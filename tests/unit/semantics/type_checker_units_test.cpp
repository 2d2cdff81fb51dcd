// Program units and modules: the module walk (unit names, duplicate units,
// formals, ENTRY), block data bodies, the end-of-unit checks and what an
// erroneous module skips, and a Fortran 77 fixture that uses a bit of
// everything and must check clean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/type_codes.h"
#include "type_checker_test_support.h"

namespace korvex {
namespace {

using testing_support::CheckedModule;

// Each test gives Fortran source, as a list of lines or the path of a fixture, to a CheckedModule,
// then compares the recorded error codes and the symbol table fields found by unit and symbol
// name. The source is in upper case, but lookups use lower case. Cases where only the codes matter
// are rows of one table run by a parameterized test. The hook test instead opens a second table
// descriptor over the same tree, to watch the order of the callbacks.
std::string Fixture(const char* name) {
  return std::string(KORVEX_TEST_FIXTURES) + "/semantics/" + name;
}

TEST(TypeCheckerModule, ValidFortran77FixtureChecksClean) {
  CheckedModule module(Fixture("valid_f77.f").c_str());
  ASSERT_NE(module.root(), ast_null_node);
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  EXPECT_FALSE(module.Erroneous());
  // Six units and one ENTRY.
  EXPECT_EQ(module.td().NumberOfModuleEntries, 7);
  // An ENTRY has no table of its own: both names lead to the same descriptor, so seven module
  // entries stand for six tables.
  EXPECT_EQ(fst_GetTable(module.td(), "dotone"), fst_GetTable(module.td(), "dot"));
  EXPECT_EQ(module.Field("dot", "dot", SYMTAB_TYPE), TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(module.Field("dot", "dotone", SYMTAB_STORAGE_CLASS), SC_FUNCTION | SC_ENTRY | SC_LOCAL);
  EXPECT_EQ(module.Field("dot", "dotone", SYMTAB_PARENT),
            fst_QueryIndex(module.Symbols("dot"), "dot"));
  // IMPLICIT DOUBLE PRECISION (D) types DX; the main program's data is static.
  EXPECT_EQ(module.Field("main", "dx", SYMTAB_TYPE), TYPE_DOUBLE_PRECISION);
  EXPECT_EQ(module.Field("main", "dx", SYMTAB_STORAGE_CLASS) & SC_STATIC, SC_STATIC);
  EXPECT_EQ(module.Field("main", "title", SYMTAB_CHAR_LENGTH), 7);
  // Storage layout ran: the common block has its length.
  EXPECT_EQ(module.Field("init", "/blk/", SYMTAB_SIZE), 44);
}

TEST(TypeCheckerModule, UnitHeaders) {
  CheckedModule module({"INTEGER FUNCTION F(A, B, *)", "F = A + B", "END", "SUBROUTINE S(X)",
                        "EXTERNAL E", "CALL X(E)", "END"});
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  SymDescriptor& f = module.Symbols("f");
  const fst_index_t row = fst_QueryIndex(f, "f");
  // A function's name is both a procedure and the variable that holds its result, so its row
  // carries both class bits.
  EXPECT_EQ(fst_GetFieldByIndex(f, row, SYMTAB_OBJECT_CLASS), OC_IS_EXECUTABLE | OC_IS_DATA);
  EXPECT_EQ(fst_GetFieldByIndex(f, row, SYMTAB_STORAGE_CLASS),
            SC_FUNCTION | SC_CURRENT_PROC | SC_LOCAL);
  // The type comes from the header: by the default rule a name starting with F would be REAL.
  EXPECT_EQ(fst_GetFieldByIndex(f, row, SYMTAB_TYPE), TYPE_INTEGER);
  ASSERT_NE(fst_GetFormals(f, row), nullptr);
  EXPECT_EQ(fst_GetFormals(f, row)->PositionOf("b"), 2);
  EXPECT_EQ(module.Field("f", "a", SYMTAB_OBJECT_CLASS) & OC_IS_FORMAL_PAR, OC_IS_FORMAL_PAR);
  EXPECT_EQ(module.Field("s", "s", SYMTAB_TYPE), TYPE_NONE);
  // A procedure formal called as a subroutine; an untyped external.
  EXPECT_EQ(module.Field("s", "x", SYMTAB_STORAGE_CLASS), SC_SUBROUTINE);
  EXPECT_EQ(module.Field("s", "e", SYMTAB_TYPE), TYPE_NONE);
}

TEST(TypeCheckerModule, EntryFormalsCountNamesOnly) {
  CheckedModule module({"SUBROUTINE S(*, A)", "RETURN 1", "ENTRY E(*, B, A)", "END"});
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  SymDescriptor& sd = module.Symbols("e");
  EXPECT_EQ(&sd, &module.Symbols("s"));
  // The unit's own * takes a position, an entry's does not.
  EXPECT_EQ(fst_GetFormals(sd, fst_QueryIndex(sd, "s"))->PositionOf("a"), 2);
  const fst_index_t entry = fst_QueryIndex(sd, "e");
  EXPECT_EQ(fst_GetFormals(sd, entry)->PositionOf("a"), 2);
  EXPECT_EQ(fst_GetFormals(sd, entry)->PositionOf("b"), 1);
  // The argument count does include the star: (*, B, A) gives 3 although the last position is 2.
  EXPECT_EQ(fst_GetFieldByIndex(sd, entry, SYMTAB_NARGS), 3);
  EXPECT_EQ(fst_GetFieldByIndex(sd, entry, SYMTAB_STORAGE_CLASS), SC_SUBROUTINE | SC_ENTRY);
  EXPECT_EQ(module.Field("s", "b", SYMTAB_OBJECT_CLASS) & OC_IS_ENTRY_FORMAL, OC_IS_ENTRY_FORMAL);
}

TEST(TypeCheckerModule, ImplicitRetypesNamesTypedImplicitlyBefore) {
  // ALPHA and BETA stand in the header, before any IMPLICIT, and are REAL by default; IMPLICIT
  // INTEGER (A-B) then has to change them.
  CheckedModule module({"FUNCTION ALPHA(BETA, K)", "REAL K", "IMPLICIT INTEGER (A-B)",
                        "IMPLICIT CHARACTER*8 (C)", "ALPHA = BETA + K", "CX = 'A'", "END"});
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  EXPECT_EQ(module.Field("alpha", "alpha", SYMTAB_TYPE), TYPE_INTEGER);
  EXPECT_EQ(module.Field("alpha", "beta", SYMTAB_TYPE), TYPE_INTEGER);
  // K would be INTEGER by default; the explicit REAL holds, and K lies outside both IMPLICIT
  // ranges.
  EXPECT_EQ(module.Field("alpha", "k", SYMTAB_TYPE), TYPE_REAL);
  EXPECT_EQ(module.Field("alpha", "cx", SYMTAB_TYPE), TYPE_CHARACTER);
  EXPECT_EQ(module.Field("alpha", "cx", SYMTAB_CHAR_LENGTH), 8);
}

TEST(TypeCheckerModule, CharacterConstantKeepsItsDeclaredLength) {
  // PAD keeps 10 although 'AB' has 2 characters, while *(*) takes the length of the value: 3 + 1 =
  // 4 for FIT.
  CheckedModule module({"SUBROUTINE S", "CHARACTER*10 PAD", "CHARACTER*(*) FIT",
                        "PARAMETER (PAD = 'AB', FIT = 'ABC' // 'D')", "PRINT *, PAD, FIT", "END"});
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  EXPECT_EQ(module.Field("s", "pad", SYMTAB_CHAR_LENGTH), 10);
  EXPECT_EQ(module.Field("s", "fit", SYMTAB_CHAR_LENGTH), 4);
}

struct UnitCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> lines;
  std::vector<int> codes;
};

// Valid sources stand beside refused ones to catch checks that are too strict: X = 1.0 in block
// data gives 55, while DATA on the same common variable gives nothing. Code 7 covers both a
// repeated unit name and an entry that repeats its unit's name.
const UnitCase kUnitCases[] = {
    {"EntryInMainProgram", {"PROGRAM P", "ENTRY E", "END"}, {40}},
    {"DuplicateUnit", {"SUBROUTINE S", "END", "SUBROUTINE S", "END"}, {7}},
    {"RepeatedFormal", {"SUBROUTINE S(A, A)", "END"}, {50}},
    {"EntryRepeatsUnitName", {"SUBROUTINE S", "ENTRY S", "END"}, {7}},
    {"EntryNameIsFormal", {"SUBROUTINE S(E)", "ENTRY E", "END"}, {38}},
    {"ExternalEntryName", {"SUBROUTINE S", "EXTERNAL E", "ENTRY E", "END"}, {39}},
    {"BlockDataExecutable", {"BLOCK DATA B", "COMMON /C/ X", "X = 1.0", "END"}, {55}},
    {"BlockDataInitialisesCommon", {"BLOCK DATA B", "COMMON /C/ X", "DATA X /1.0/", "END"}, {}},
    {"FunctionResultAsTerm", {"FUNCTION F(X)", "F = X", "F = F * 2", "END"}, {}},
    {"SubroutineCallsFunctionName",
     {"FUNCTION F(X)", "F = X", "END", "SUBROUTINE S", "Y = F(2.0)", "END"},
     {}},
    // A dummy procedure is never the intrinsic of its name; named like one,
    // it is refused as an EXTERNAL one is.
    {"DummyProcedure", {"SUBROUTINE S(X, F)", "Y = F(X)", "END"}, {}},
    {"DummyProcedureNamedLikeIntrinsic", {"SUBROUTINE S(X, LOG)", "Y = LOG(X)", "END"}, {96}},
    {"ExternalNamedLikeIntrinsic",
     {"SUBROUTINE S(X)", "EXTERNAL SQRT", "Y = SQRT(X)", "END"},
     {96}},
};

class UnitTable : public ::testing::TestWithParam<UnitCase> {};

TEST_P(UnitTable, RecordsExactlyTheExpectedCodes) {
  const UnitCase& c = GetParam();
  CheckedModule module(c.lines);
  // Whole vectors are compared, so a missing, extra or reordered code fails the case.
  EXPECT_EQ(module.Codes(), c.codes);
}

INSTANTIATE_TEST_SUITE_P(TypeChecker, UnitTable, ::testing::ValuesIn(kUnitCases),
                         [](const ::testing::TestParamInfo<UnitCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(TypeCheckerModule, ErrorInFirstUnitSkipsLaterLayoutButNotLaterChecks) {
  // The control: with no errors, layout gives the two 4-byte REALs 2 * 4 = 8 bytes, against which
  // the 0 at the end is to be read.
  CheckedModule clean({"SUBROUTINE S", "END", "SUBROUTINE T", "REAL A(2)", "A(1) = 0", "END"});
  EXPECT_EQ(clean.Field("t", "a", SYMTAB_SIZE), 8);

  // L = 1 assigns a number to a LOGICAL (63), and A(1, 1) has two subscripts for one dimension
  // (15).
  CheckedModule module({"SUBROUTINE S", "LOGICAL L", "L = 1", "END", "SUBROUTINE T", "REAL A(2)",
                        "A(1) = 0", "X = A(1, 1)", "END"});
  // The second unit's statements are still checked...
  EXPECT_EQ(module.Codes(), (std::vector<int>{63, 15}));
  // ... but its storage is not laid out.
  EXPECT_EQ(module.Field("t", "a", SYMTAB_SIZE), 0);
}

TEST(TypeCheckerModule, OrderErrorsAreReportedOncePerList) {
  CheckedModule module({"SUBROUTINE S", "X = 1.0", "INTEGER K", "REAL Z", "END"});
  ASSERT_EQ(module.Errors().size(), 1u);
  EXPECT_EQ(module.Errors()[0].node_type, TYPE_STATEMENT);
  EXPECT_EQ(module.Errors()[0].code, SEM_STATEMENT_OUT_OF_ORDER);
}

TEST(TypeCheckerModule, LabelErrorsLandOnTheirStatements) {
  // The label on DATA is an error even though nothing refers to label 10; the GOTO is marked
  // because no statement carries label 20.
  CheckedModule module({"SUBROUTINE S", "10 DATA X /1.0/", "GOTO 20", "END"});
  const std::vector<testing_support::StatementError> errors = module.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].node_type, DATA);
  EXPECT_EQ(errors[0].code, SEM_LABEL_REFERENCE_NOT_ALLOWED);
  EXPECT_EQ(errors[1].node_type, GOTO);
  EXPECT_EQ(errors[1].code, SEM_LABEL_NOT_DEFINED);
}

TEST(TypeCheckerModule, ErrorInLogicalIfMarksTheIf) {
  // One bad assignment yields two records, the enclosing IF first and then the statement inside
  // it, so the number of records is not the number of faults.
  CheckedModule module({"SUBROUTINE S", "LOGICAL L", "IF (L) L = 1", "END"});
  const std::vector<testing_support::StatementError> errors = module.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].node_type, LOGICAL_IF);
  EXPECT_EQ(errors[1].node_type, ASSIGNMENT);
  EXPECT_EQ(errors[1].code, SEM_INCOMPATIBLE_ASSIGNMENT);
}

TEST(TypeCheckerModule, CheckingAgainGivesTheSameResult) {
  CheckedModule module(Fixture("valid_f77.f").c_str());
  module.Check();
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  EXPECT_EQ(module.Field("main", "sq", SYMTAB_STORAGE_CLASS), SC_STMT_FUNC);
  // Still 7, as after one pass: the second pass must not enter the units again.
  EXPECT_EQ(module.td().NumberOfModuleEntries, 7);
}

TEST(TypeCheckerModule, HooksRunForEachCleanUnit) {
  CheckedModule module({"SUBROUTINE S", "END", "FUNCTION F()", "F = 1", "END"});
  std::vector<std::string> calls;
  TypeCheckHooks hooks;
  hooks.init_need_provs = [&] { calls.push_back("init"); };
  hooks.build_need_provs = [&](AST_INDEX, SymDescriptor& sd) {
    calls.push_back("needs " + sd.name);
  };
  hooks.build_interval_trees = [&](SymDescriptor& sd) { calls.push_back("trees " + sd.name); };
  // The lambdas refer to calls and module, so both are declared before this descriptor and outlive
  // it.
  auto td = fst_Open(nullptr, MakeModuleChecker([&] { return module.root(); }, hooks));
  fst_Recompute(*td);
  // The init hook runs once; then each unit gets its needs hook before its trees hook, and S is
  // finished before F starts.
  EXPECT_EQ(calls, (std::vector<std::string>{"init", "needs s", "trees s", "needs f", "trees f"}));
  EXPECT_NE(fst_GetTable(*td, "f"), nullptr);
}

// Members of an equivalence class share one storage: a SAVEd or common member
// gives the whole class its storage rather than being an error.
TEST(TypeCheckerModule, EquivalenceClassTakesTheStorageOfItsLongestLivedMember) {
  // Y is in neither SAVE nor COMMON and U is not even declared, so the bits tested below have to
  // reach them through their classes: Y from X, U from V(2).
  CheckedModule module(std::vector<std::string>{"SUBROUTINE T", "REAL X, Y, V(4)", "COMMON /B/ V",
                                                "SAVE X", "EQUIVALENCE (X, Y), (V(2), U)", "Y = U",
                                                "END"});
  EXPECT_EQ(module.Codes(), std::vector<int>{});
  EXPECT_NE(module.Field("t", "y", SYMTAB_STORAGE_CLASS) & SC_STATIC, 0);
  EXPECT_NE(module.Field("t", "u", SYMTAB_STORAGE_CLASS) & SC_GLOBAL, 0);
}

}  // namespace
}  // namespace korvex
