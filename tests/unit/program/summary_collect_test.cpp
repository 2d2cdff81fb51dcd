// Procedure and common-block summaries collected from checked fixtures:
// formals, actual kinds, call order, ENTRY points, exclusions and the
// common-block pieces that statements mention.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program/common_summary.h"
#include "program/proc_summary.h"
#include "summary_test_support.h"

namespace korvex {
namespace {

using summary_testing::CheckedSource;
using summary_testing::ScopedOptions;
using summary_testing::SummaryFixture;

// Runs the collectors directly on the checked tree of a fixture, with no module or cache in
// between. A test calls Collect or CollectCommons, which parse the fixture into source_ and return
// a summary table; the small helpers then flatten that table into name lists or compare one call's
// actuals field by field. Since the lists keep the table's own order, most comparisons check order
// as well as content. Options that influence collecting have to be set through options_ before the
// collector runs.
struct ExpectedActual {
  std::string name;
  std::int32_t ptype;
  std::int32_t offset;
  std::int32_t size;
};

// The count is asserted first, so the loop cannot index past the shorter list. A fatal failure
// here leaves only this helper, and the calling test goes on with its next statement.
void ExpectActuals(const CallSite& call, const std::vector<ExpectedActual>& expected) {
  ASSERT_EQ(call.GetActuals().Count(), static_cast<int>(expected.size())) << call.Name();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ActualListEntry& actual = call.GetActuals()[static_cast<int>(i)];
    EXPECT_EQ(actual.Name(), expected[i].name) << call.Name() << " actual " << i;
    EXPECT_EQ(actual.Type(), expected[i].ptype) << call.Name() << " actual " << i;
    // Field 0 of an actual is its offset and field 1 its size, both in bytes for a variable with
    // known storage.
    EXPECT_EQ(actual.GetField(0), expected[i].offset) << call.Name() << " actual " << i;
    EXPECT_EQ(actual.GetField(1), expected[i].size) << call.Name() << " actual " << i;
  }
}

std::vector<std::string> CalleeNames(const ProcSummary& summary) {
  std::vector<std::string> names;
  for (const CallSite& call : summary.calls()) names.push_back(call.Name());
  return names;
}

// Walks the table in its iteration order without sorting, so a comparison with a literal list also
// fixes the order of entries.
std::vector<std::string> SummaryNames(const NamedObjectTable& table) {
  std::vector<std::string> names;
  for (NamedObject* entry : table) names.push_back(entry->name());
  return names;
}

class SummaryCollectTest : public ::testing::Test {
 protected:
  // The source is kept in a member, so its tree stays alive after the return, until the next
  // collection or the end of the test. A fixture with errors is reported with its listing, but
  // collecting still goes on.
  std::unique_ptr<ModuleProcSummaries> Collect(const char* fixture) {
    source_ = std::make_unique<CheckedSource>(SummaryFixture(fixture));
    EXPECT_FALSE(source_->Erroneous()) << source_->Listing();
    return CollectProcSummaries(source_->tree());
  }
  std::unique_ptr<ModuleCommonSummaries> CollectCommons(const char* fixture) {
    source_ = std::make_unique<CheckedSource>(SummaryFixture(fixture));
    EXPECT_FALSE(source_->Erroneous()) << source_->Listing();
    return CollectCommonSummaries(source_->tree());
  }

  ScopedOptions options_;
  // Declared after options_, so it is destroyed first and the options are still in place while the
  // source goes away.
  std::unique_ptr<CheckedSource> source_;
};

TEST_F(SummaryCollectTest, FormalsOfASubroutineWithReturnAndProcedureFormals) {
  auto summaries = Collect("calls.f");
  EXPECT_EQ(SummaryNames(*summaries), (std::vector<std::string>{"caller", "g"}));
  const ProcSummary* caller = summaries->Lookup("caller");
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(caller->procType(), ProcType_SUB);
  EXPECT_FALSE(caller->parent_name().has_value());
  EXPECT_EQ(caller->entry_ref(), nullptr);
  const ParameterList& formals = caller->formalParamList();
  // Fatal, because the lines below index formals 0 to 3.
  ASSERT_EQ(formals.Count(), 4);
  EXPECT_EQ(formals[0].name(), "a");
  // The kind is a set of flags: PARAM_FORMAL says that it is a formal, and a second bit marks an
  // array or a procedure. The data type is held apart, in argtype.
  EXPECT_EQ(formals[0].type(), PARAM_FORMAL | PARAM_ARRAY);
  EXPECT_EQ(formals[0].argtype(), 2);  // REAL
  EXPECT_EQ(formals[1].name(), "n");
  EXPECT_EQ(formals[1].type(), PARAM_FORMAL);
  EXPECT_EQ(formals[1].argtype(), 1);  // INTEGER
  // An alternate return has no name of its own, so it is named by its position counted from one:
  // index 2 gives "*3*". It has no data type either, hence argtype 0 below.
  EXPECT_EQ(formals[2].name(), "*3*");
  EXPECT_EQ(formals[2].type(), PARAM_RETURN);
  EXPECT_EQ(formals[2].argtype(), 0);
  EXPECT_EQ(formals[3].name(), "proc");
  EXPECT_EQ(formals[3].type(), PARAM_FORMAL | PARAM_PROC);
}

TEST_F(SummaryCollectTest, EachKindOfActualArgument) {
  auto summaries = Collect("calls.f");
  const ProcSummary* caller = summaries->Lookup("caller");
  ASSERT_NE(caller, nullptr);
  // Guards the fixed indices 0 to 3 used below.
  ASSERT_EQ(caller->calls().Count(), 6);
  // A local array and one of its elements both stand for the whole array;
  // 2*K with K a named constant is a constant expression.
  ExpectActuals(caller->calls()[0], {{"x", PARAM_LOCAL, 0, 40},
                                     {"x", PARAM_LOCAL, 0, 40},
                                     {"1.0", PARAM_CONST, 0, 0},
                                     {"const_expr", PARAM_CONST_EXPR, 0, 0},
                                     {"*", PARAM_RETURN, 0, 0},
                                     {"f", PARAM_PROC, 0, 0},
                                     {"f", PARAM_PROC, 0, 0}});
  // Formals of the caller are passed by name; 2*M is a temporary.
  ExpectActuals(caller->calls()[1], {{"a", PARAM_FORMAL, 0, -1},
                                     {"a", PARAM_FORMAL, 0, -1},
                                     {"b", PARAM_LOCAL, 0, 4},
                                     {"compiler_temp", PARAM_TEMP, 0, 0},
                                     {"*", PARAM_RETURN, 0, 0},
                                     {"proc", PARAM_FORMAL | PARAM_PROC, 0, -1},
                                     {"proc", PARAM_FORMAL | PARAM_PROC, 0, -1}});
  // A variable in common is named by its block.
  const CallSite& throughFormal = caller->calls()[2];
  EXPECT_EQ(throughFormal.Name(), "proc");
  // PROC is a formal of CALLER, so the name of this call site stands for whatever procedure is
  // passed in, not for a known one.
  EXPECT_TRUE(throughFormal.CalleeIsProcParameter());
  EXPECT_FALSE(throughFormal.CalleeIsFunction());
  // The variable's own name is gone: the block's name with offset 0 and size 4 tells which part of
  // the block is passed.
  ExpectActuals(throughFormal, {{"/blk/", PARAM_GLOBAL, 0, 4}});
  const CallSite& function = caller->calls()[3];
  EXPECT_EQ(function.Name(), "g");
  EXPECT_TRUE(function.CalleeIsFunction());
  EXPECT_FALSE(function.CalleeIsProcParameter());
}

// Collecting from the tree as checked gives G, H, G at the end: the outer call H is met before the
// G inside its argument list.
TEST_F(SummaryCollectTest, CallSitesInSourceOrderOuterCallFirst) {
  auto summaries = Collect("calls.f");
  const ProcSummary* caller = summaries->Lookup("caller");
  ASSERT_NE(caller, nullptr);
  // The intrinsic SIN is no call site; H comes before the G in its argument.
  EXPECT_EQ(CalleeNames(*caller), (std::vector<std::string>{"s", "s", "proc", "g", "h", "g"}));
  std::vector<int> ids;
  for (const CallSite& call : caller->calls()) ids.push_back(call.Id());
  // Sorted ids with no two equal neighbours are strictly increasing, so the two checks together
  // show that ids follow the order of the calls. The neighbour test alone would miss equal ids
  // that lie apart.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "ids are unique";
}

// A named constant alone is passed like a variable (it has storage of its
// own); in an expression it makes a constant expression.
TEST_F(SummaryCollectTest, NamedConstantsAsActuals) {
  auto summaries = Collect("consts.f");
  const ProcSummary* p = summaries->Lookup("p");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->calls().Count(), 1);
  // K by itself is listed like a local of 4 bytes at offset 0, while both expressions lose their
  // text and become "const_expr". The character literal keeps its quotes as part of the name.
  ExpectActuals(p->calls()[0], {{"k", PARAM_LOCAL, 0, 4},
                                {"const_expr", PARAM_CONST_EXPR, 0, 0},
                                {"'ab'", PARAM_CONST, 0, 0},
                                {"const_expr", PARAM_CONST_EXPR, 0, 0}});
}

TEST_F(SummaryCollectTest, ATreeWithoutRootHasNoSummaries) {
  // The current tree selection is global state, so it is saved before a tree is created and put
  // back after that tree is closed. Otherwise this test would leave a changed selection behind.
  Asttab* previous = ast_current();
  std::unique_ptr<FortTree> tree = ft_Create();
  // A missing root yields an empty table, not a null pointer, so callers can use the result
  // without a check.
  EXPECT_EQ(CollectProcSummaries(*tree)->NumberOfEntries(), 0);
  EXPECT_EQ(CollectCommonSummaries(*tree)->NumberOfEntries(), 0);
  ft_Close(std::move(tree));
  ast_restore_selection(previous);
}

// A function carries a reference to the storage of its result, named after the function and here 4
// bytes long. The subroutine CALLER has none, as the formals test checks.
TEST_F(SummaryCollectTest, FunctionResultStorage) {
  auto summaries = Collect("calls.f");
  const ProcSummary* g = summaries->Lookup("g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->procType(), ProcType_FUN);
  ASSERT_NE(g->entry_ref(), nullptr);
  EXPECT_EQ(g->entry_ref()->Type(), LGrefIsFuncEntry);
  EXPECT_EQ(g->entry_ref()->LeaderName(), "g");
  EXPECT_EQ(g->entry_ref()->Size(), 4u);
  // Entry ids grow with the order of the procedures, and G comes after CALLER in the table.
  EXPECT_GT(g->entry_id(), summaries->Lookup("caller")->entry_id());
}

// Each ENTRY gets a summary of its own with the unit's name as parent, while the unit itself has
// no parent. The calls are those of the whole unit, filtered by the formals that each entry has.
TEST_F(SummaryCollectTest, EntryStatementsShareTheCallsOfTheirUnit) {
  auto summaries = Collect("entries.f");
  EXPECT_EQ(SummaryNames(*summaries), (std::vector<std::string>{"f", "e1", "e2"}));
  const ProcSummary* f = summaries->Lookup("f");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->parent_name().has_value());
  for (const char* name : {"e1", "e2"}) {
    SCOPED_TRACE(name);
    const ProcSummary* entry = summaries->Lookup(name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->procType(), ProcType_FUN);
    EXPECT_EQ(entry->parent_name(), std::optional<std::string>("f"));
    ASSERT_NE(entry->entry_ref(), nullptr);
    EXPECT_EQ(entry->entry_ref()->Type(), LGrefIsFuncEntry);
    // An entry does not reuse the id of its unit, so the two can be told apart by id alone.
    EXPECT_NE(entry->entry_id(), f->entry_id());
  }
  // Calls whose actual or callee is a formal the entry lacks are left out:
  // F has X and Y, E1 only X, E2 has P and W.
  EXPECT_EQ(CalleeNames(*f), (std::vector<std::string>{"u", "v", "t"}));
  EXPECT_EQ(CalleeNames(*summaries->Lookup("e1")), (std::vector<std::string>{"u", "t"}));
  EXPECT_EQ(CalleeNames(*summaries->Lookup("e2")), (std::vector<std::string>{"w", "t"}));
  // W is called through E2's own formal, so the flag has to be set on the first call of its list.
  EXPECT_TRUE(summaries->Lookup("e2")->calls()[0].CalleeIsProcParameter());
  const ParameterList& e2 = summaries->Lookup("e2")->formalParamList();
  ASSERT_EQ(e2.Count(), 2);
  EXPECT_EQ(e2[0].name(), "p");
  EXPECT_EQ(e2[1].name(), "w");
}

TEST_F(SummaryCollectTest, ExcludedIntrinsicAndStatementFunctionCallsAreAbsent) {
  // The exclusion has to be bound before collecting, since calls are dropped while the table is
  // built. The value is a list of names separated by blanks.
  options_.BindSet("AD_EXCLUDE_PROCS", "skipme other");
  auto summaries = Collect("order.f");
  // BLOCK DATA gets no summary.
  EXPECT_EQ(SummaryNames(*summaries), (std::vector<std::string>{"main"}));
  const ProcSummary* main = summaries->Lookup("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->procType(), ProcType_PGM);
  // H is called twice and stays listed twice: one entry per call site, not per callee.
  EXPECT_EQ(CalleeNames(*main), (std::vector<std::string>{"f", "g", "h", "h"}));
}

// The counterpart of the test before: on the same fixture, SKIPME appears between the two calls of
// H. This shows that its absence there comes from the option and not from the fixture.
TEST_F(SummaryCollectTest, WithoutExclusionTheCallIsKept) {
  auto summaries = Collect("order.f");
  EXPECT_EQ(CalleeNames(*summaries->Lookup("main")),
            (std::vector<std::string>{"f", "g", "h", "skipme", "h"}));
}

TEST_F(SummaryCollectTest, CommonBlocksWithTheirMentionedPieces) {
  auto commons = CollectCommons("commons.f");
  EXPECT_EQ(SummaryNames(*commons), (std::vector<std::string>{"s1"}));
  const ProcCommonSummary* s1 = commons->Lookup("s1");
  ASSERT_NE(s1, nullptr);
  // Blocks have their slashes as part of the name, so blank common is "//". All declared blocks
  // are listed, including one that no statement uses.
  EXPECT_EQ(SummaryNames(s1->GetSummaries()), (std::vector<std::string>{"/one/", "//", "/two/"}));
  const ProcCommonSummariesEntry* one = s1->GetEntryForCommon("/one/");
  ASSERT_NE(one, nullptr);
  // The size covers the whole block and not just the mentioned pieces. Here the three pieces
  // happen to fill it: 4 bytes at 0, 4 at 4 and 16 at 8 make 24.
  EXPECT_EQ(one->Size(), 24u);
  // A twice, then C, then B as an actual; each piece once, in first-mention order.
  const LocalGlobalRefMap& pieces = one->GetGlobalInfo();
  // Indices start at one, so the highest index is also the number of pieces. The second mention of
  // A adds nothing.
  ASSERT_EQ(pieces.MaxIndex(), 3);
  // A piece prints as block, offset and size joined by dots: A is 4 bytes at offset 0. C at offset
  // 8 gets index 2 ahead of B at offset 4, because numbering follows the mentions and not the
  // layout.
  EXPECT_EQ(pieces.FromIndex(1)->PrintName(), "/one/.0.4");
  EXPECT_EQ(pieces.FromIndex(2)->PrintName(), "/one/.8.16");
  EXPECT_EQ(pieces.FromIndex(3)->PrintName(), "/one/.4.4");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(pieces.FromIndex(i)->Type(), LGrefIsGlobal);
  // R is equivalenced into blank common and read in the loop.
  const ProcCommonSummariesEntry* blank = s1->GetEntryForCommon("//");
  ASSERT_NE(blank, nullptr);
  EXPECT_TRUE(blank->IsMentioned("//", 0, 4));
  EXPECT_EQ(blank->GetGlobalInfo().MaxIndex(), 1);
  // Declared but never used.
  const ProcCommonSummariesEntry* two = s1->GetEntryForCommon("/two/");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->Size(), 8u);
  // The block is kept with its size but has no pieces, which is how a declaration without use is
  // told from a missing block.
  EXPECT_EQ(two->GetGlobalInfo().MaxIndex(), 0);
}

TEST_F(SummaryCollectTest, BlockDataHasNoCommonSummary) {
  auto commons = CollectCommons("order.f");
  EXPECT_EQ(SummaryNames(*commons), (std::vector<std::string>{"main"}));
  // MAIN has an entry even with no common block to list, so a lookup by procedure name still
  // succeeds.
  EXPECT_EQ(commons->Lookup("main")->GetSummaries().NumberOfEntries(), 0);
}

TEST_F(SummaryCollectTest, EntriesGetTheCommonBlocksOfTheirUnit) {
  source_ = std::make_unique<CheckedSource>(SummaryFixture("entries.f"));
  auto commons = CollectCommonSummaries(source_->tree());
  // Entry points are listed under their own names here too, in the same order as in the procedure
  // table.
  EXPECT_EQ(SummaryNames(*commons), (std::vector<std::string>{"f", "e1", "e2"}));
}

}  // namespace
}  // namespace korvex
