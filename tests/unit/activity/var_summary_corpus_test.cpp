// Variable summaries of real Fortran 77: MINPACK as one program through the
// cached module attribute (prepared trees), and the reference BLAS straight
// from the checked trees. Every procedure gets a summary whose matrices fit
// its names, and the dependences that the code plainly has are there. The
// code is downloaded into the build tree when the test runs; under CI the
// test fails when it cannot be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "activity/var_summaries_mod_attr.h"
#include "program/common_summary.h"
#include "program/composition.h"
#include "program/proc_summary.h"
#include "program/program_checks.h"
#include "unit/program/program_fixture.h"
#include "unit/program/summary_test_support.h"
#include "unit/syntax/fortran_corpus.h"

namespace korvex {
namespace {

std::string CorpusOrSkipReason() {
  const std::string corpus = FortranCorpusDirectory();
  if (corpus.empty() && std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true") {
    ADD_FAILURE() << "the Fortran corpus cannot be downloaded";
  }
  return corpus;
}

void ExpectConsistent(const ProcVarSummary& pvs) {
  SCOPED_TRACE(pvs.Name());
  EXPECT_EQ(pvs.GetLocalDepMatrix().Size(), pvs.GetNumLocalNames());
  EXPECT_EQ(pvs.GetSummaryDepMatrix().Size(), pvs.GetNumSummaryNames());
  for (int k = 1; k <= pvs.GetNumSummaryNames(); ++k) {
    const int local = pvs.GetLocalIndex(k);
    ASSERT_GE(local, 1);
    EXPECT_EQ(pvs.GetLocalNames().FromIndex(local)->name(),
              pvs.GetSummaryNames().FromIndex(k)->name());
  }
  for (int i = 1; i <= pvs.GetNumLocalNames(); ++i) {
    EXPECT_FALSE(pvs.GetLocalDepMatrix().Value(i, i) &&
                 pvs.GetSummaryOverlaps().Query(pvs.GetLocalNames().FromIndex(i)->name()) ==
                     nullptr);
  }
}

bool Depends(const ProcVarSummary& pvs, const char* from, const char* to) {
  const int i = pvs.GetLocalNames().QueryIndex(from);
  const int j = pvs.GetLocalNames().QueryIndex(to);
  return i > 0 && j > 0 && pvs.GetLocalDepMatrix().Value(i, j);
}

class MinpackVarSummaries : public testing::ProgramTest {};

TEST_F(MinpackVarSummaries, EveryModuleIsSummarised) {
  const std::string corpus = CorpusOrSkipReason();
  if (corpus.empty()) GTEST_SKIP() << "the Fortran corpus cannot be downloaded here";
  LinkProgramChecks();
  LinkVarSummariesAttribute();
  const std::string listing = Src("minpack.cmp");
  {
    std::ofstream out(listing);
    for (const auto& file : FortranFiles(std::filesystem::path(corpus) / "minpack", false)) {
      out << file.string() << "\n";
    }
  }
  Composition program;
  ASSERT_EQ(program.Open(listing, nullptr), 0);
  int procedures = 0;
  for (CompModulesIterator it(program); it.Current() != nullptr; ++it) {
    auto* attr = dynamic_cast<VarSummariesFortModAttr*>(
        it.Current()->AttachAttribute(kVarSummariesFortModAttr));
    ASSERT_NE(attr, nullptr) << it.Current()->ReferenceFilePathName();
    for (const NamedObject* entry : *attr->Summaries()) {
      const auto& pvs = static_cast<const ProcVarSummary&>(*entry);
      ExpectConsistent(pvs);
      ++procedures;
      // ENORM sums the squares of X into its result through local sums.
      if (pvs.Name() == "enorm") {
        EXPECT_TRUE(Depends(pvs, "x", "enorm"));
        EXPECT_NE(pvs.GetSummaryNames().QueryIndex("enorm"), -1);
      }
      // FDJAC2 perturbs X by H and stores the difference quotient in FJAC.
      if (pvs.Name() == "fdjac2") {
        EXPECT_TRUE(Depends(pvs, "wa", "fjac"));
        EXPECT_TRUE(Depends(pvs, "fvec", "fjac"));
      }
    }
    it.Current()->DetachAttribute(attr, CACHE_FLUSH_IMMEDIATE);
  }
  EXPECT_GT(procedures, 20);
  program.Close();
}

TEST(BlasVarSummaries, EveryRoutineIsSummarised) {
  const std::string corpus = CorpusOrSkipReason();
  if (corpus.empty()) GTEST_SKIP() << "the Fortran corpus cannot be downloaded here";
  summary_testing::ScopedOptions options;
  for (const auto& file :
       FortranFiles(std::filesystem::path(corpus) / "lapack" / "BLAS" / "SRC", false)) {
    summary_testing::CheckedSource source(file.string());
    if (source.Erroneous()) continue;  // later Fortran the front end refuses
    auto procs = CollectProcSummaries(source.tree());
    auto commons = CollectCommonSummaries(source.tree());
    auto summaries = CollectVarSummaries(source.tree(), *procs, *commons, "rdcz");
    ASSERT_NE(summaries, nullptr) << file;
    for (const NamedObject* entry : *summaries) {
      const auto& pvs = static_cast<const ProcVarSummary&>(*entry);
      ExpectConsistent(pvs);
      if (pvs.Name() == "daxpy") {
        EXPECT_TRUE(Depends(pvs, "dx", "dy"));
        EXPECT_TRUE(Depends(pvs, "da", "dy"));
        EXPECT_FALSE(Depends(pvs, "dy", "dx"));
      }
      if (pvs.Name() == "ddot") EXPECT_TRUE(Depends(pvs, "dx", "ddot"));
    }
  }
}

}  // namespace
}  // namespace korvex
