// The summary attributes of a Fortran module: computed from its checked
// tree, served from the cache on the next opening, and computed again when
// an option they depend on changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "options/binding_opt.h"
#include "program/common_summary.h"
#include "program/commons_mod_attr.h"
#include "program/fortran_module.h"
#include "program/proc_summaries_mod_attr.h"
#include "summary_test_support.h"

namespace korvex {
namespace {

// Opens one small Fortran source through FortranModule in a private directory and checks the
// summary attributes attached to it. SetUp leaves an aged copy of the source and a fresh global
// option table. Bind swaps that table between openings, and CallerCallees runs one whole cycle of
// open, attach, read, detach and close. Cached results stay in the directory for the length of a
// test, so the order of Bind and CallerCallees calls decides what can be reused.
class SummaryAttributeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LinkSummaryAttributes();
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/korvex-summaries-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    oldCwd_ = std::filesystem::current_path();
    // The cache option is bound to a relative name, so the working directory must be the scratch
    // one before a module is opened.
    std::filesystem::current_path(root_);
    std::filesystem::copy_file(summary_testing::SummaryFixture("calls.f"), root_ / "calls.f");
    // Older than the cache entries written below, so they stay valid.
    std::filesystem::last_write_time(
        root_ / "calls.f", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    Bind("");
  }
  void TearDown() override {
    GlobalBindingOpt.reset();
    // The process leaves the directory before it is deleted, so later tests do not start in a
    // removed one.
    std::filesystem::current_path(oldCwd_);
    std::filesystem::remove_all(root_);
  }

  // Builds a whole new table instead of editing the old one, so an exclusion from an earlier call
  // cannot linger. An empty string means that no exclusion is bound at all.
  void Bind(const char* excluded) {
    GlobalBindingOpt = std::make_unique<BindingOpt>();
    GlobalBindingOpt->AddBinding("AD_CACHE", "cache");
    GlobalBindingOpt->AddBinding("AD_SLICE", "rd");
    if (*excluded != '\0') {
      GlobalBindingOpt->AddBinding("AD_EXCLUDE_PROCS", excluded);
      ::testing::internal::CaptureStderr();
      GlobalBindingOpt->BindingOptBuildSet("AD_EXCLUDE_PROCS");
      ::testing::internal::GetCapturedStderr();
    }
  }

  // The callees of CALLER after opening the module afresh, and whether the
  // module was parsed for them.
  std::vector<std::string> CallerCallees(bool& parsed) {
    // A new module object for each call, so a result that needs no parse cannot come from an
    // earlier object's members.
    FortranModule module;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(module.Open((root_ / "calls.f").string(), nullptr), 0);
    auto* attr = module.AttachAttributeAs<ProcSummariesModAttr>(kProcSummariesModAttr);
    // Parsing is recognised by this message on stderr, so the tests depend on its wording.
    // Fetching the text also ends the capture, which must happen before the early return below.
    parsed = ::testing::internal::GetCapturedStderr().find("Adding module") != std::string::npos;
    std::vector<std::string> callees;
    if (attr == nullptr || attr->Summaries() == nullptr) {
      ADD_FAILURE() << "no summaries";
      return callees;
    }
    const ProcSummary* caller = attr->Summaries()->Lookup("caller");
    EXPECT_NE(caller, nullptr);
    if (caller != nullptr) {
      // The names are copied out here because the attribute is given back before the function
      // returns.
      for (const CallSite& call : caller->calls()) callees.push_back(call.Name());
    }
    module.DetachAttribute(attr, CACHE_FLUSH_LRU);
    module.Close();
    return callees;
  }

  std::filesystem::path root_;
  std::filesystem::path oldCwd_;
};

TEST_F(SummaryAttributeTest, ComputedOnceThenReadFromTheCache) {
  // A module is summarised after the preparatory rewrites, which take the
  // function call out of H's argument list and put it before the CALL.
  const std::vector<std::string> all{"s", "s", "proc", "g", "g", "h"};
  bool parsed = false;
  EXPECT_EQ(CallerCallees(parsed), all);
  EXPECT_TRUE(parsed);
  EXPECT_EQ(CallerCallees(parsed), all);
  EXPECT_FALSE(parsed) << "the second opening reads the cached summaries";
}

// Source and directory stay the same throughout, so only the option differs between openings.
// Excluding G drops both of its calls, from six callees to four, and lifting the exclusion must
// bring back all six.
TEST_F(SummaryAttributeTest, ChangingTheExcludedProceduresRecomputes) {
  bool parsed = false;
  EXPECT_EQ(CallerCallees(parsed).size(), 6u);
  Bind("g");
  EXPECT_EQ(CallerCallees(parsed), (std::vector<std::string>{"s", "s", "proc", "h"}));
  EXPECT_TRUE(parsed) << "a cached table must not outlive the option's change";
  Bind("");
  EXPECT_EQ(CallerCallees(parsed).size(), 6u);
}

TEST_F(SummaryAttributeTest, DependsOnSavedAndExcludedOptionsOnly) {
  ProcSummariesFortModAttr attr(nullptr);
  EXPECT_TRUE(attr.DependentOption("AD_ALL_SAVED"));
  EXPECT_TRUE(attr.DependentOption("AD_EXCLUDE_PROCS"));
  EXPECT_FALSE(attr.DependentOption("AD_SLICE"));
  EXPECT_FALSE(attr.DependentOption("AD_TOP"));
}

TEST_F(SummaryAttributeTest, CommonSummariesOfTheModule) {
  FortranModule module;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(module.Open((root_ / "calls.f").string(), nullptr), 0);
  auto* attr = module.AttachAttributeAs<CommonsModAttr>(kCommonsModAttr);
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(attr, nullptr);
  auto* commons = dynamic_cast<ModuleCommonSummaries*>(attr->mcs.get());
  ASSERT_NE(commons, nullptr);
  const ProcCommonSummary* caller = commons->Lookup("caller");
  ASSERT_NE(caller, nullptr);
  const ProcCommonSummariesEntry* blk = caller->GetEntryForCommon("/blk/");
  ASSERT_NE(blk, nullptr);
  EXPECT_EQ(blk->Size(), 8u);
  EXPECT_TRUE(blk->IsMentioned("/blk/", 0, 4));  // Y
  // G still has an entry in the table although it has no common blocks; its own table is just
  // empty.
  EXPECT_EQ(commons->Lookup("g")->GetSummaries().NumberOfEntries(), 0);
  module.DetachAttribute(attr, CACHE_FLUSH_LRU);
}

}  // namespace
}  // namespace korvex
