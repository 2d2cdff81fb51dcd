// Written forms of the variable summaries and of the call-site bindings:
// what is read back equals what was written; damaged data fails to read.
#include <gtest/gtest.h>

#include <string>

#include "activity/var_summary.h"
#include "program/common_summary.h"
#include "program/proc_summary.h"
#include "unit/program/summary_test_support.h"

namespace korvex {
namespace {

using summary_testing::CheckedSource;
using summary_testing::RoundTrip;

// Flattens a map into one string, so that two maps can be compared with a single equality and a
// mismatch prints readably. An entry is its id, a colon, the result reference, the actuals and a
// semicolon.
std::string Describe(const CallSiteInfoMap& map) {
  std::string text;
  // Entries are taken by index, so two maps with the same entries in another order give different
  // text.
  for (int e = 0; e < map.NumberOfEntries(); ++e) {
    const auto* info = static_cast<const CallSiteInfo*>(map.GetEntryByIndex(e));
    text += std::to_string(info->GetCallSiteId()) + ":";
    // A call site without a result has a null reference, shown as a dash.
    text += info->GetLocalGlobalRef() ? info->GetLocalGlobalRef()->PrintName() : "-";
    const CallSiteActuals& actuals = info->GetCallSiteActuals();
    for (int p = 0; p < actuals.NumberActuals(); ++p) {
      const LocalGlobalRef* actual = actuals.GetActual(p);
      // The reference's own type and the type stored for the slot are both written, as they are
      // separate values: /c/.8.4/0/2 is reference /c/.8.4 of type 0 in a slot of type 2. An empty
      // slot has no reference and gives only a dash and the slot type.
      text += " " + (actual ? actual->PrintName() + "/" + std::to_string(actual->Type()) : "-") +
              "/" + std::to_string(actuals.GetActualType(p));
    }
    text += ";";
  }
  return text;
}

void ExpectEqual(const ProcVarSummary& a, const ProcVarSummary& b) {
  SCOPED_TRACE(a.Name());
  EXPECT_EQ(a.Name(), b.Name());
  EXPECT_TRUE(NameRefMapEqual(a.GetLocalNames(), b.GetLocalNames()));
  EXPECT_TRUE(NameRefMapEqual(a.GetSummaryNames(), b.GetSummaryNames()));
  // Checked with ASSERT because the loop below indexes b with a's indices; a failure leaves this
  // helper, not the calling test.
  ASSERT_EQ(a.GetSummaryInternalNames().MaxIndex(), b.GetSummaryInternalNames().MaxIndex());
  for (int k = 1; k <= a.GetNumSummaryNames(); ++k) {
    EXPECT_EQ(a.GetSummaryInternalNames().FromIndex(k)->PrintName(),
              b.GetSummaryInternalNames().FromIndex(k)->PrintName());
    // Compared apart from the printed name, which does not include the type.
    EXPECT_EQ(a.GetSummaryInternalNames().FromIndex(k)->Type(),
              b.GetSummaryInternalNames().FromIndex(k)->Type());
    EXPECT_EQ(a.GetLocalIndex(k), b.GetLocalIndex(k));
  }
  EXPECT_EQ(a.GetLocalDepMatrix(), b.GetLocalDepMatrix());
  EXPECT_EQ(a.GetSummaryDepMatrix(), b.GetSummaryDepMatrix());
  EXPECT_EQ(Describe(a.GetCallSiteInfoMap()), Describe(b.GetCallSiteInfoMap()));
  // With equal counts, finding each of a's names in b also rules out extra entries in b.
  ASSERT_EQ(a.GetSummaryOverlaps().NumberOfEntries(), b.GetSummaryOverlaps().NumberOfEntries());
  for (const NamedObject* entry : a.GetSummaryOverlaps()) {
    ASSERT_NE(b.GetSummaryOverlaps().Query(entry->name()), nullptr);
    // Compares the characters, not the pointers that the two tables return.
    EXPECT_STREQ(a.GetSummaryOverlaps().Query(entry->name()),
                 b.GetSummaryOverlaps().Query(entry->name()));
  }
}

TEST(VarSummaryPersist, ModuleSummariesRoundTrip) {
  CheckedSource source(std::string(KORVEX_TEST_FIXTURES) + "/activity/summaries.f");
  ASSERT_FALSE(source.Erroneous()) << source.Listing();
  auto procs = CollectProcSummaries(source.tree());
  auto commons = CollectCommonSummaries(source.tree());
  auto written = CollectVarSummaries(source.tree(), *procs, *commons, "rd");
  ModuleVarSummaries read;
  RoundTrip([&](FormattedFile& file) { return written->Write(file); },
            [&](FormattedFile& file) { return read.Read(file); });
  // The loop below looks up only what was written, so this count is what catches surplus entries
  // in the table read back.
  ASSERT_EQ(read.NumberOfEntries(), written->NumberOfEntries());
  for (const NamedObject* entry : *written) {
    const ProcVarSummary* back = read.Lookup(entry->name());
    ASSERT_NE(back, nullptr) << entry->name();
    ExpectEqual(static_cast<const ProcVarSummary&>(*entry), *back);
  }
}

TEST(VarSummaryPersist, CallSiteInfoKeepsEmptySlotsAndAMissingResult) {
  CallSiteActuals actuals(3);
  // Slots count from 0, so this fills the middle one of three and leaves an empty slot on either
  // side.
  actuals.InstallActual(1, std::make_unique<LocalGlobalRef>(LGrefIsGlobal, "/c/", 8, 4), 2);
  CallSiteInfoMap map;
  map.AddEntry(std::make_unique<CallSiteInfo>(17, nullptr, actuals));
  // The opposite case: a result but no actuals. Id 4 is added after 17 and is expected after it,
  // so the order of adding must survive, not the order of ids.
  map.AddEntry(std::make_unique<CallSiteInfo>(
      4, std::make_unique<LocalGlobalRef>(LGrefIsOther, "r", 0, 8), CallSiteActuals(0)));
  CallSiteInfoMap read;
  RoundTrip([&](FormattedFile& file) { return map.Write(file); },
            [&](FormattedFile& file) { return read.Read(file); });
  // The literal text catches data lost before writing, which comparing the two maps alone would
  // miss.
  EXPECT_EQ(Describe(read), "17:- -/0 /c/.8.4/0/2 -/0;4:r.0.8;");
  EXPECT_EQ(Describe(read), Describe(map));
}

TEST(VarSummaryPersist, CallSiteBindingRoundTripsBothDirections) {
  // Three callers and two callees: callee lists are indexed by caller 1 to 3, caller lists by
  // callee 1 to 2.
  CallSiteBinding binding("top@12", 3, 2);
  binding.AddCalleeToCallees(1, 2);
  binding.AddCalleeToCallees(1, 1);
  binding.AddCalleeToCallees(3, 2);
  // The two directions are filled separately: caller 1 was given callee 1 above, yet callee 1
  // still has no callers below.
  binding.AddCallerToCallers(2, 1);
  binding.AddCallerToCallers(2, 3);
  CallSiteBindingMap map;
  // The map gets a copy, so the original remains available for comparison.
  map.AddEntry(std::make_unique<CallSiteBinding>(binding));
  CallSiteBindingMap read;
  RoundTrip([&](FormattedFile& file) { return map.Write(file); },
            [&](FormattedFile& file) { return read.Read(file); });
  const CallSiteBinding* back = read.Lookup("top@12");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->NumCallers(), 3);
  EXPECT_EQ(back->NumCallees(), 2);
  ASSERT_NE(back->GetCallees(1), nullptr);
  EXPECT_TRUE(*back->GetCallees(1) == *binding.GetCallees(1));
  // An index in range to which nothing was added gives null, not an empty set.
  EXPECT_EQ(back->GetCallees(2), nullptr);
  EXPECT_TRUE(back->GetCallees(3)->IsMember(2));
  EXPECT_EQ(back->GetCallers(1), nullptr);
  EXPECT_EQ(back->GetCallers(2)->Size(), 2);
  EXPECT_EQ(back->GetCallees(0), nullptr);
  // 3 is a valid caller but lies beyond the two callees, so each direction has its own bound.
  EXPECT_EQ(back->GetCallers(3), nullptr);
}

TEST(VarSummaryPersist, InconsistentSummaryFailsToRead) {
  // Two summary names but a summary matrix of size 1.
  NameRefMap names;
  names.AddIndex("a");
  names.AddIndex("b");
  auto internal = std::make_unique<LocalGlobalRefMap>();
  internal->AddIndex(LGrefIsFormal, "a", 0, 4);
  internal->AddIndex(LGrefIsFormal, "b", 0, 4);
  // All else agrees, so only the size 1 matrix can be at fault: the local matrix has size 2, and
  // in the index list slot 0 is a filler because names count from 1.
  ProcVarSummary bad("p", std::move(internal), names, SquareMatrix(1), names, SquareMatrix(2),
                     {-1, 1, 2}, CallSiteInfoMap(), NameToNameTable());
  ProcVarSummary read;
  // Writing the inconsistent summary is expected to work; the final -1 is the result expected from
  // reading it.
  RoundTrip([&](FormattedFile& file) { return bad.Write(file); },
            [&](FormattedFile& file) { return read.Read(file); }, -1);
}

}  // namespace
}  // namespace korvex
