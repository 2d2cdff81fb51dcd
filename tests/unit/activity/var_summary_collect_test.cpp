// Variable summaries collected from a checked fixture: floating variables,
// dependences, relevant variables by storage, call sites and exact
// overlaps.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "activity/var_summary.h"
#include "program/common_summary.h"
#include "program/proc_summary.h"
#include "unit/program/summary_test_support.h"

namespace korvex {
namespace {

using summary_testing::CheckedSource;

// Each test collects variable summaries from the same fixture for one slice string, picks a
// procedure by name and compares its contents as text. A summary has two numberings: local indices
// for the floating variables of the procedure, and summary indices for those relevant outside it,
// with GetLocalIndex leading from the second to the first. Dependences are compared as a set,
// relevant variables in index order.
std::string Fixture(const std::string& name) {
  return std::string(KORVEX_TEST_FIXTURES) + "/activity/" + name;
}

// Collect keeps the procedure and common summaries as members, so they stay alive while a test
// uses the variable summaries made from them. The checked source itself is gone once Collect
// returns.
class VarSummaries : public ::testing::Test {
 protected:
  std::unique_ptr<ModuleVarSummaries> Collect(const char* slice) {
    CheckedSource source(Fixture("summaries.f"));
    EXPECT_FALSE(source.Erroneous()) << source.Listing();
    procs_ = CollectProcSummaries(source.tree());
    commons_ = CollectCommonSummaries(source.tree());
    return CollectVarSummaries(source.tree(), *procs_, *commons_, slice);
  }

  // The set elements of the local matrix as "source>target" names.
  static std::set<std::string> LocalDeps(const ProcVarSummary& pvs) {
    std::set<std::string> deps;
    const SquareMatrix& m = pvs.GetLocalDepMatrix();
    // Matrix indices are the 1-based indices of the local names. The row is the source and the
    // column the target, so "a>x" means that x depends on a.
    for (int i = 1; i <= m.Size(); ++i) {
      for (int j = 1; j <= m.Size(); ++j) {
        if (m.Value(i, j)) {
          deps.insert(pvs.GetLocalNames().FromIndex(i)->name() + ">" +
                      pvs.GetLocalNames().FromIndex(j)->name());
        }
      }
    }
    return deps;
  }

  // "name=storage" of every summary index, in index order.
  static std::string Relevant(const ProcVarSummary& pvs) {
    std::string text;
    for (int k = 1; k <= pvs.GetNumSummaryNames(); ++k) {
      // Both tables are read at the same k, because a variable's name and its storage share one
      // summary index. The storage part reads leader, offset, length, as in "u=/c/.0.4".
      text += pvs.GetSummaryNames().FromIndex(k)->name() + "=" +
              pvs.GetSummaryInternalNames().FromIndex(k)->PrintName() + " ";
    }
    return text;
  }

  const ProcVarSummary& Get(const ModuleVarSummaries& all, const char* name) {
    const ProcVarSummary* pvs = all.Lookup(name);
    EXPECT_NE(pvs, nullptr) << name;
    return *pvs;
  }

  std::unique_ptr<ModuleProcSummaries> procs_;
  std::unique_ptr<ModuleCommonSummaries> commons_;
};

TEST_F(VarSummaries, AssignmentsAddClosedDependencesWithoutDiagonal) {
  auto all = Collect("rdcz");
  const ProcVarSummary& deps = Get(*all, "deps");
  // The pairs from a, b and c to y follow from their pairs to x together with x>y. The set is
  // exact, so an x>x would fail here.
  EXPECT_EQ(LocalDeps(deps),
            (std::set<std::string>{"a>x", "b>x", "c>x", "x>y", "a>y", "b>y", "c>y"}));
  // x is a plain local: only the formals are relevant.
  EXPECT_EQ(Relevant(deps), "a=a.0.4 b=b.0.4 c=c.0.4 y=y.0.4 ");
  const SquareMatrix& summary = deps.GetSummaryDepMatrix();
  // The indices follow the order above: 1 is a, 3 is c and 4 is y. The dependence of y on a
  // survives although x, which lies between them, has no summary index.
  ASSERT_EQ(summary.Size(), 4);
  EXPECT_TRUE(summary.Value(1, 4));
  EXPECT_TRUE(summary.Value(3, 4));
  EXPECT_FALSE(summary.Value(4, 1));
  EXPECT_EQ(deps.GetLocalIndex(4), deps.GetLocalNames().QueryIndex("y"));
}

TEST_F(VarSummaries, UserFunctionResultReachesOnlyThroughItsCallSite) {
  auto all = Collect("rdcz");
  const ProcVarSummary& user = Get(*all, "user");
  // Neither a>x nor a>z is listed. The link from a to x is held by the call site instead, with x
  // as the receiver of the result and a as the actual.
  EXPECT_EQ(LocalDeps(user), (std::set<std::string>{"x>z"}));
  ASSERT_EQ(user.GetCallSiteInfoMap().NumberOfEntries(), 1);
  const auto* info = static_cast<const CallSiteInfo*>(user.GetCallSiteInfoMap().GetEntryByIndex(0));
  ASSERT_NE(info->GetLocalGlobalRef(), nullptr);
  EXPECT_EQ(info->GetLocalGlobalRef()->PrintName(), "x.0.4");
  const CallSiteActuals& actuals = info->GetCallSiteActuals();
  ASSERT_EQ(actuals.NumberActuals(), 1);
  ASSERT_NE(actuals.GetActual(0), nullptr);
  EXPECT_EQ(actuals.GetActual(0)->PrintName(), "a.0.4");
  EXPECT_EQ(actuals.GetActualType(0), 2);  // REAL
  // x is relevant because it receives the function's value.
  EXPECT_EQ(Relevant(user), "a=a.0.4 z=z.0.4 x=x.0.4 ");
  // The function's result is told apart by its own name.
  EXPECT_EQ(Relevant(Get(*all, "f")), "f=f(f).0.4 t=t.0.4 ");
}

TEST_F(VarSummaries, ArrayElementsDependOnlyThroughTheArrays) {
  auto all = Collect("rdcz");
  // Elements are not told apart: the array a as a whole depends on the array b as a whole.
  EXPECT_EQ(LocalDeps(Get(*all, "elem")), (std::set<std::string>{"b>a"}));
}

TEST_F(VarSummaries, EquivalencedSavedLocalsShareOneSummaryIndex) {
  auto all = Collect("rdcz");
  const ProcVarSummary& saved = Get(*all, "saved");
  // The procedure's name in the leader keeps saved locals of different
  // procedures apart.
  EXPECT_EQ(Relevant(saved), "p=saved+p.0.4 ");
  // Sharing storage makes each of the two depend on the other.
  EXPECT_EQ(LocalDeps(saved), (std::set<std::string>{"p>q", "q>p"}));
  // Only p has a summary index; q is found by looking up the name that stands for it.
  ASSERT_NE(saved.GetSummaryOverlaps().Query("q"), nullptr);
  EXPECT_STREQ(saved.GetSummaryOverlaps().Query("q"), "p");
}

TEST_F(VarSummaries, ProcedureWithoutFloatingVariablesKeepsEmptyCallSiteSlots) {
  auto all = Collect("rdcz");
  const ProcVarSummary& noflt = Get(*all, "noflt");
  EXPECT_EQ(noflt.GetNumLocalNames(), 0);
  EXPECT_EQ(noflt.GetLocalDepMatrix().Size(), 0);
  EXPECT_EQ(noflt.GetNumSummaryNames(), 0);
  // The call site is recorded even though nothing in the procedure is floating. Both actuals keep
  // their positions and are null, so code that walks them has to test each pointer.
  ASSERT_EQ(noflt.GetCallSiteInfoMap().NumberOfEntries(), 1);
  const auto* info =
      static_cast<const CallSiteInfo*>(noflt.GetCallSiteInfoMap().GetEntryByIndex(0));
  EXPECT_EQ(info->GetLocalGlobalRef(), nullptr);
  EXPECT_EQ(info->GetCallSiteActuals().NumberActuals(), 2);
  EXPECT_EQ(info->GetCallSiteActuals().GetActual(0), nullptr);
  EXPECT_EQ(info->GetCallSiteActuals().GetActual(1), nullptr);
}

TEST_F(VarSummaries, FloatingDoVariableDependsOnItsStartAndStep) {
  auto all = Collect("rdcz");
  const std::set<std::string> deps = LocalDeps(Get(*all, "loop"));
  EXPECT_TRUE(deps.count("a>t"));
  EXPECT_TRUE(deps.count("h>t"));
  EXPECT_TRUE(deps.count("a>s"));
  // The end value only decides the number of steps.
  EXPECT_FALSE(deps.count("e>t"));
}

TEST_F(VarSummaries, CommonVariablesAreRelevantUnderTheirBlock) {
  auto all = Collect("rdcz");
  const ProcVarSummary& glob = Get(*all, "glob");
  // Offsets count bytes within the block: u fills bytes 0 to 3 of /c/, so v starts at 4.
  EXPECT_EQ(Relevant(glob), "y=y.0.4 u=/c/.0.4 v=/c/.4.4 w=/d/.0.8 ");
  // The pair u>v comes from closure, through u>y and y>v.
  EXPECT_EQ(LocalDeps(glob), (std::set<std::string>{"u>y", "y>v", "u>v"}));
}

TEST_F(VarSummaries, SliceDecidesWhichTypesAreFloating) {
  // With "d" alone the 4-byte variables drop out of both numberings, and in glob only the 8-byte w
  // is left.
  auto all = Collect("d");
  EXPECT_EQ(Get(*all, "deps").GetNumLocalNames(), 0);
  EXPECT_EQ(Get(*all, "deps").GetNumSummaryNames(), 0);
  EXPECT_EQ(Relevant(Get(*all, "glob")), "w=/d/.0.8 ");
}

TEST_F(VarSummaries, EntriesShareTheirUnitsStatementsAndBlockDataHasNone) {
  auto all = Collect("rdcz");
  // Block data has no summary at all, so a lookup gives null and not an empty summary.
  EXPECT_EQ(all->Lookup("init"), nullptr);
  const ProcVarSummary& fe = Get(*all, "fe");
  const ProcVarSummary& ge = Get(*all, "ge");
  // Each entry carries the dependences of both results, whichever of the two is asked.
  for (const ProcVarSummary* entry : {&fe, &ge}) {
    EXPECT_TRUE(LocalDeps(*entry).count("a>fe")) << entry->Name();
    EXPECT_TRUE(LocalDeps(*entry).count("b>ge")) << entry->Name();
  }
  // Each result is named after itself, though the two share storage.
  EXPECT_EQ(Relevant(ge), Relevant(fe));
  // The part before the parentheses is the shared storage and the part inside is the entry's own
  // name, which keeps two results at the same offset and length distinct.
  EXPECT_NE(Relevant(ge).find("ge=fe(ge).0.4"), std::string::npos) << Relevant(ge);
  EXPECT_NE(Relevant(ge).find("fe=fe(fe).0.4"), std::string::npos) << Relevant(ge);
}

}  // namespace
}  // namespace korvex
