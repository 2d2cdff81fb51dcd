// The cached call graph of a composition: built only for a consistent
// program, and rebuilt when an option it depends on changes.
#include <gtest/gtest.h>

#include <string>

#include "interproc/call_graph_comp_attr.h"
#include "program/composition.h"
#include "program/proc_summaries_mod_attr.h"
#include "program/program_checks.h"
#include "unit/program/program_fixture.h"

namespace korvex {
namespace {

// Builds call graphs from Fortran sources that each test writes out with a composition listing.
// RootOf opens the listing as a new composition on each call, attaches the call graph attribute
// and reduces the graph to its root's name, so repeated calls on one listing show whether a stored
// graph is reused or rebuilt. The last test leaves the graph aside and walks the per-module
// summaries that an iterator hands out.
class CallGraphAttribute : public testing::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    LinkProgramChecks();
  }

  // The root's name, or "" for none; "no graph" when it cannot be built.
  static std::string RootOf(const std::string& compositionPath) {
    Composition composition;
    composition.Open(compositionPath, nullptr);
    CallGraphCompAttr* attribute = AttachCallGraphCompAttr(composition);
    if (attribute == nullptr) return "no graph";
    const CallGraphNode* root = attribute->Graph().Root();
    // Copied out before the detach, because the root belongs to the attribute's graph.
    std::string name = root == nullptr ? "" : root->procName;
    composition.DetachAttribute(attribute, CACHE_FLUSH_LRU);
    composition.Close();
    return name;
  }
};

constexpr const char* kTwoSubroutines =
    "      SUBROUTINE A(X)\n"
    "      CALL B(X)\n"
    "      END\n"
    "      SUBROUTINE B(X)\n"
    "      X = 1.0\n"
    "      END\n";

TEST_F(CallGraphAttribute, ChangedTopProcedureRebuildsTheCachedGraph) {
  Write("p.f", kTwoSubroutines);
  const std::string listing = Write("p.cmp", "p.f\n");
  EXPECT_EQ(RootOf(listing), "");
  // The sources and the listing stay the same across the three calls, so a changed root can come
  // only from the option.
  GlobalBindingOpt->AddBinding("AD_TOP", "a");
  EXPECT_EQ(RootOf(listing), "a");
  GlobalBindingOpt->AddBinding("AD_TOP", "b");
  EXPECT_EQ(RootOf(listing), "b");
}

TEST_F(CallGraphAttribute, InconsistentProgramGetsNoGraph) {
  // A passes two actuals to B, which declares one formal.
  Write("p.f",
        "      SUBROUTINE A(X)\n"
        "      CALL B(X, X)\n"
        "      END\n"
        "      SUBROUTINE B(X)\n"
        "      X = 1.0\n"
        "      END\n");
  EXPECT_EQ(RootOf(Write("p.cmp", "p.f\n")), "no graph");
}

TEST_F(CallGraphAttribute, ModuleInfoIteratorHoldsEachModulesAttributeInTurn) {
  Write("one.f", kTwoSubroutines);
  Write("two.f",
        "      SUBROUTINE C\n"
        "      END\n");
  Composition composition;
  ASSERT_EQ(composition.Open(Write("p.cmp", "one.f\ntwo.f\n"), nullptr), 0);
  std::string seen;
  for (int pass = 0; pass < 2; ++pass) {
    ModuleInfoIterator it(composition, kProcSummariesModAttr);
    // Reset on an iterator that has not moved must leave it at the first module, so both passes
    // add "2 1 ": A and B in one.f, C in two.f.
    if (pass == 1) it.Reset();
    for (; it.CurrentModule() != nullptr; it.Advance(true)) {
      auto* summaries = dynamic_cast<ProcSummariesModAttr*>(it.CurrentAttribute());
      ASSERT_NE(summaries, nullptr);
      seen += std::to_string(summaries->Summaries()->NumberOfEntries()) + " ";
    }
  }
  EXPECT_EQ(seen, "2 1 2 1 ");
  composition.Close();
}

}  // namespace
}  // namespace korvex
