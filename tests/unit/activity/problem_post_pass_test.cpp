// The post-pass on hand-made cases: the written form of a description, and a
// procedure passed by name that has no node of the call graph.
#include <gtest/gtest.h>

#include <string>

#include "activity/activity_post_pass.h"
#include "activity/activity_queries.h"
#include "treetools/interface_desc.h"
#include "unit/activity/problem_test_support.h"

namespace korvex {
namespace {

using problem_testing::AnalysedSource;
using problem_testing::BindAnalysisOptions;
using summary_testing::ScopedOptions;

// Descriptions are checked through their one-line text, first on entries filled in by hand and
// then on those the analysis produces for a fixture. In the second case the options are bound
// before the source is built, and asking for the call sites of f starts the work.
TEST(DescriptionDump, LettersOfStatesResultAndArguments) {
  InterfaceDescEntry function(12, true, "f", IsEntry, 2);
  function.SetInterfaceState(VarActive);
  function.SetArgState(0, VarActive);
  // Slot 0 is the function's result, printed before the bar. Arguments start at 1, so the
  // untouched slot 1 prints as an underscore and slot 2 as F.
  function.SetArgState(2, VarForced);
  EXPECT_EQ(DescriptionDumpText(function), "Entry    (ft_id=12) f A{A|_F}");

  InterfaceDescEntry call(7, false, "s", IsCallSite, 0);
  call.SetInterfaceState(VarForced);
  EXPECT_EQ(DescriptionDumpText(call), "Callsite (ft_id=7) s F{|}");
}

TEST(PostPass, ProcedurePassedByNameWithoutNodeIsNotForced) {
  ScopedOptions options;
  BindAnalysisOptions("f", "x", "y");
  GlobalBindingOpt->AddBinding("AD_ACTIVATE_ALL", "true");
  AnalysedSource program("problem_unknown_passed.f");
  // The case depends on p having no node, so this is asserted before anything else.
  ASSERT_EQ(program.graph().LookupNode("p"), nullptr);
  ::testing::internal::CaptureStderr();
  const InterfaceDesc* calls = getCallsites(program.Node("f"));
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(calls, nullptr);
  ASSERT_EQ(calls->NumberOfEntries(), 1);
  // Only the nine characters of the kind are compared, which leaves the ft_id free.
  EXPECT_EQ(DescriptionDumpText(*calls->GetEntryByIndex(0)).substr(0, 9), "Callsite ");
  EXPECT_EQ(calls->GetEntryByIndex(0)->GetArgState(1), VarActive);
  EXPECT_EQ(getEntry(program.Node("g"))->GetInterfaceState(), VarActive);
}

}  // namespace
}  // namespace korvex
