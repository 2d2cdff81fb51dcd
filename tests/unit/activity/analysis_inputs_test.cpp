// The analysis inputs: the variable-item syntax, the record of changed
// inputs, the start of the analysis with its pseudo common blocks and
// initial annotations, and the checks that stop a run on items that cannot
// be meant.
#include "activity/analysis_inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "activity/var_summaries_mod_attr.h"
#include "interproc/annotation_names.h"
#include "interproc/call_graph.h"
#include "interproc/call_graph_comp_attr.h"
#include "program/common_summary.h"
#include "program/commons_mod_attr.h"
#include "program/composition.h"
#include "program/proc_summary.h"
#include "program/program_checks.h"
#include "unit/program/program_fixture.h"

namespace korvex {
namespace {

// ---- Item syntax ----

struct ItemCase {
  const char* value;
  const char* items;  // "procedure:variable " per item, or the error's key words
  bool ok;
};

// Every item ends in a blank, so two items give "f:x f:y " and the comparison covers their order
// as well as the procedure filled in for a bare name.
std::string Items(const VariableItems& parsed) {
  std::string text;
  for (const VariableItem& item : parsed.items) text += item.procedure + ":" + item.variable + " ";
  return text;
}

// The third argument, f, is the procedure of items that name none: "x y" gives f:x and f:y, while
// in "g:x,f:y" each item keeps its own. Empty pieces between separators, as in "x,,  g:y", yield
// no item.
TEST(VariableItems, SplitOnRunsOfBlanksAndCommas) {
  const ItemCase cases[] = {
      {"x", "f:x ", true},           {"x y", "f:x f:y ", true}, {"  x,,  g:y\t", "f:x g:y ", true},
      {"g:x,f:y", "g:x f:y ", true}, {"g:a:b", "g:a:b ", true},
  };
  for (const ItemCase& c : cases) {
    const VariableItems parsed = ParseVariableItems("AD_IVARS", c.value, "f");
    EXPECT_TRUE(parsed.Ok()) << c.value << ": " << parsed.error;
    EXPECT_EQ(Items(parsed), c.items) << c.value;
  }
}

// The whole message is compared, so its wording, quotes and final newline are fixed here. In "x
// g:" the first item is well formed and only the second is quoted.
TEST(VariableItems, MalformedItemsNameTheOptionAndTheItem) {
  // One character over the limit of 63 that the messages state; ok_name below is exactly at it.
  const std::string long_name(64, 'v');
  const std::string ok_name(63, 'v');
  const struct {
    std::string value;
    std::string message;
  } cases[] = {
      {":x", "Variable item \":x\" of option AD_OVARS has no procedure name before its colon.\n"},
      {"x g:", "Variable item \"g:\" of option AD_OVARS has no variable name.\n"},
      {"g:" + long_name, "Variable item \"g:" + long_name +
                             "\" of option AD_OVARS has a variable name longer than 63 "
                             "characters.\n"},
      {long_name + ":x", "Variable item \"" + long_name +
                             ":x\" of option AD_OVARS has a procedure name longer than 63 "
                             "characters.\n"},
      {"", "Option AD_OVARS holds no variable item: nothing would be differentiated.\n"},
      {" , ,", "Option AD_OVARS holds no variable item: nothing would be differentiated.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseVariableItems("AD_OVARS", c.value, "f").error, c.message) << c.value;
  }
  // A name of exactly 63 characters passes, so the limit is inclusive.
  EXPECT_TRUE(ParseVariableItems("AD_OVARS", "g:" + ok_name, "f").Ok());
  // A long top procedure name counts where it stands in for the procedure.
  EXPECT_NE(ParseVariableItems("AD_OVARS", "x", long_name).error.find("top procedure"),
            std::string::npos);
  // The item names g itself, so the 64-character default is not used and raises no error.
  EXPECT_TRUE(ParseVariableItems("AD_OVARS", "g:x", long_name).Ok());
}

// Asking with GetAnnotation and false merely returns null, whereas the getters treat a missing
// initial annotation as a failed assertion and exit with code 1. Errors in the user's items exit
// with 255 instead.
TEST(InitialAnnotations, ANodeWithoutThemIsAnInternalError) {
  CallGraph graph;
  CallGraphNode* caller =
      graph.CreateCallGraphNode(CGNT_ProcParCaller, ProcType_DUMMY, "f.p.1", -1, {});
  EXPECT_EQ(caller->GetAnnotation(kVarInitialAnnotName, false), nullptr);
  EXPECT_EXIT(getProcVarSummary(*caller), ::testing::ExitedWithCode(1), "Assertion failed");
  EXPECT_EXIT(getProcCommonSummary(*caller), ::testing::ExitedWithCode(1), "Assertion failed");
}

// ---- The start of the analysis on a program ----

class AnalysisStart : public testing::ProgramTest {
 protected:
  // The fixture programs are copied below root_, so a test opens its own copies and not the shared
  // fixture files.
  void SetUp() override {
    ProgramTest::SetUp();
    LinkProgramChecks();
    LinkAnalysisInputAttributes();
    const std::filesystem::path from =
        std::filesystem::path(KORVEX_TEST_FIXTURES) / "activity" / "inputs";
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
      std::filesystem::copy_file(entry.path(), root_ / "src" / entry.path().filename());
    }
    // Top procedure of every test here except the recursive one, which binds r over it.
    Bind("AD_TOP", "f");
  }
  // Tests bind the same option several times and count on the latest value being the one in force.
  void Bind(const char* option, const char* value) { GlobalBindingOpt->AddBinding(option, value); }

  // Opens the program and starts the analysis; Finish releases both.
  CallGraph& Start(const char* listing = "top.cmp") {
    EXPECT_EQ(composition_.Open(Src(listing), nullptr), 0);
    init_ =
        dynamic_cast<KorvexIPInitCompAttr*>(composition_.AttachAttribute(kKorvexIPInitCompAttr));
    // The non-fatal form is needed: the ASSERT macros return without a value, which a function
    // returning a reference does not allow.
    EXPECT_NE(init_, nullptr);
    // The graph is reached through init_, so callers use the reference only until Finish detaches
    // that attribute.
    return init_->GetCallGraphAttr()->Graph();
  }
  void Finish() {
    // The attribute is detached while its composition is still open; closing comes last.
    composition_.DetachAttribute(init_, CACHE_FLUSH_LRU);
    composition_.Close();
  }

  // The pseudo blocks of the node's initial common-block summary.
  static std::string PseudoBlocks(CallGraph& graph, const char* name) {
    CallGraphNode* node = graph.LookupNode(name);
    EXPECT_NE(node, nullptr) << name;
    std::string blocks;
    // The order is fixed, so a node with both blocks always gives the ivar name before the ovar
    // name.
    for (const char* block : {kIvarCommonName, kOvarCommonName}) {
      const ProcCommonSummariesEntry* entry = getProcCommonSummary(*node).GetEntryForCommon(block);
      // A missing block adds no text; an empty result therefore means that the node has neither.
      if (entry == nullptr) continue;
      blocks += std::string(block) + " ";
      // A pseudo block is one piece starting at INT32_MIN with length 0xFFFFFFFF, the widest an
      // unsigned 32-bit size can state.
      EXPECT_EQ(entry->Size(), 0xFFFFFFFFu);
      EXPECT_TRUE(entry->IsMentioned(block, INT32_MIN, 0xFFFFFFFFu));
    }
    return blocks;
  }

  Composition composition_;
  // Set by Start and needed by Finish; one test also reads its call graph attribute between the
  // two.
  KorvexIPInitCompAttr* init_ = nullptr;
};

// Items without a procedure belong to the top, f, so f gets both blocks and g gets none.
TEST_F(AnalysisStart, ItemsWithoutProcedureGiveTheTopThePseudoBlocks) {
  Bind("AD_IVARS", "x y");
  Bind("AD_OVARS", "y");
  CallGraph& graph = Start();
  EXPECT_EQ(PseudoBlocks(graph, "f"), "/$$ivarcommon/ /$$ovarcommon/ ");
  EXPECT_EQ(PseudoBlocks(graph, "g"), "");
  // The real block stays, with the piece the procedure mentions.
  CallGraphNode& f = *graph.LookupNode("f");
  ASSERT_NE(getProcCommonSummary(f).GetEntryForCommon("/c/"), nullptr);
  EXPECT_EQ(getProcVarSummary(f).Name(), "f");
  EXPECT_EQ(getProcSummary(f).name(), "f");
  // The two tables share their numbering: s has index 3, and index 3 leads to the storage piece
  // /c/.0.4, which is block /c/, offset 0, size 4.
  EXPECT_EQ(getSummaryNames(f).QueryIndex("s"), 3);
  EXPECT_EQ(getSummaryInternalNames(f).FromIndex(3)->PrintName(), "/c/.0.4");
  EXPECT_EQ(getCallSiteInfoMap(f).NumberOfEntries(), 1);
  Finish();
}

// No AD_IVARS item names f, yet f gets the ivar block along with g because it is the top. The ovar
// block goes to f alone, and h, which no item names, stays without either.
TEST_F(AnalysisStart, AnItemNamingAProcedureGivesItAndTheTopTheBlock) {
  Bind("AD_IVARS", "g:x");
  Bind("AD_OVARS", "y");
  CallGraph& graph = Start();
  EXPECT_EQ(PseudoBlocks(graph, "f"), "/$$ivarcommon/ /$$ovarcommon/ ");
  EXPECT_EQ(PseudoBlocks(graph, "g"), "/$$ivarcommon/ ");
  EXPECT_EQ(PseudoBlocks(graph, "h"), "");
  Finish();
}

// The start of the analysis runs first, so the pseudo blocks already exist for f when the module's
// own table is examined. They must show up in the annotations of the graph only, not in this
// per-module summary.
TEST_F(AnalysisStart, ModuleCommonSummariesNeverHoldThePseudoBlocks) {
  Bind("AD_IVARS", "x");
  Bind("AD_OVARS", "y");
  Start();
  CompModulesIterator modules(composition_);
  auto* commons =
      dynamic_cast<CommonsModAttr*>(modules.Current()->AttachAttribute(kCommonsModAttr));
  ASSERT_NE(commons, nullptr);
  const auto* table = dynamic_cast<const ModuleCommonSummaries*>(commons->mcs.get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Lookup("f")->GetEntryForCommon(kIvarCommonName), nullptr);
  modules.Current()->DetachAttribute(commons, CACHE_FLUSH_IMMEDIATE);
  Finish();
}

// EXPECT_EXIT runs Start in a child process, so the composition opened there leaves the parent's
// untouched. That is why Start can be repeated here without Finish.
TEST_F(AnalysisStart, ItemsOfUnknownOrUnreachedProceduresStopTheRun) {
  Bind("AD_OVARS", "y");
  Bind("AD_IVARS", "q:x");
  EXPECT_EXIT(Start(), ::testing::ExitedWithCode(255),
              "Variable item \"q:x\" of option AD_IVARS names procedure q, which is not in the "
              "program.");
  // AD_IVARS is made valid again so that the AD_OVARS item is the one at fault. In "y h:z" the y
  // is accepted; h is in the program, but no call path leads to it from f.
  Bind("AD_IVARS", "x");
  Bind("AD_OVARS", "y h:z");
  EXPECT_EXIT(Start(), ::testing::ExitedWithCode(255),
              "Variable item \"h:z\" of option AD_OVARS names procedure h, which the top procedure "
              "never calls.");
  // The same case for the procedure main: known to the program, but not reached from f.
  Bind("AD_OVARS", "main:a");
  EXPECT_EXIT(Start(), ::testing::ExitedWithCode(255), "names procedure main, which the top");
}

TEST_F(AnalysisStart, RecursiveProgramStopsTheRun) {
  Bind("AD_TOP", "r");
  Bind("AD_IVARS", "x");
  Bind("AD_OVARS", "x");
  EXPECT_EXIT(Start("rec.cmp"), ::testing::ExitedWithCode(255),
              "Procedure r is recursive.\n\nKorvex terminates, since program is recursive.\n");
}

TEST_F(AnalysisStart, InputsChangedFollowsTheCachedRecord) {
  Bind("AD_IVARS", "x");
  Bind("AD_OVARS", "y");
  // Each run opens a composition of its own, so the only thing one run can learn about the
  // previous one comes from the cache.
  const auto run = [this] {
    Composition program;
    EXPECT_EQ(program.Open(Src("top.cmp"), nullptr), 0);
    auto* inputs = program.AttachAttributeAs<KorvexInputsCompAttr>(kKorvexInputsCompAttr);
    EXPECT_NE(inputs, nullptr);
    const bool changed = KorvexAnalysisInputsChanged(program);
    // The free function and the attribute must give the same answer.
    EXPECT_EQ(changed, inputs->AnalysisInputsChanged());
    // Saving the record gives the next run the inputs to compare with, which is what turns the
    // second answer to false.
    program.SaveAttribute(inputs);
    program.DetachAttribute(inputs, CACHE_FLUSH_LRU);
    program.Close();
    return changed;
  };
  EXPECT_TRUE(run());
  EXPECT_FALSE(run());
  Bind("AD_IVARS", "g:x");
  EXPECT_TRUE(run());
  EXPECT_FALSE(run());
  // The record covers more than the variable items: this option alone counts as a change.
  Bind("AD_ACTIVATE_ALL", "true");
  EXPECT_TRUE(run());
}

TEST_F(AnalysisStart, AnnotationsMadeUnderOtherInputsAreDiscarded) {
  Bind("AD_IVARS", "x");
  Bind("AD_OVARS", "y");
  CallGraph& graph = Start();
  CallGraphNode& g = *graph.LookupNode("g");
  // An empty annotation under the name of an analysis result is enough, since discarding goes by
  // name and stamp.
  g.PutAnnotation(std::make_unique<FlowGraphAnnot>(kReachAnnotName));
  const std::string stamp = AnalysisInputsStamp();
  EXPECT_FALSE(DiscardStaleAnalysisAnnotations(graph, stamp));
  EXPECT_NE(g.GetAnnotation(kReachAnnotName, false), nullptr);
  // The stamp follows the options bound at the moment of the call, so the same graph can be tested
  // against new inputs without starting again.
  Bind("AD_IVARS", "g:x");
  EXPECT_NE(AnalysisInputsStamp(), stamp);
  EXPECT_TRUE(DiscardStaleAnalysisAnnotations(graph, AnalysisInputsStamp()));
  EXPECT_EQ(g.GetAnnotation(kReachAnnotName, false), nullptr);
  // The initial annotations are not results: they stay.
  EXPECT_NE(g.GetAnnotation(kVarInitialAnnotName, false), nullptr);
  Finish();
}

TEST_F(AnalysisStart, TheCachedGraphRemembersTheInputsOfItsResults) {
  Bind("AD_IVARS", "x");
  Bind("AD_OVARS", "y");
  // Whether the start of the analysis left the graph to be saved again.
  const auto resaved = [this] {
    Start();
    // Read before Finish, which detaches the attribute that holds the answer.
    const bool needsSaving = init_->GetCallGraphAttr()->NeedsSaving();
    Finish();
    return needsSaving;
  };
  EXPECT_TRUE(resaved());   // computed
  EXPECT_FALSE(resaved());  // read back with the same inputs
  Bind("AD_IVARS", "g:x");
  EXPECT_TRUE(resaved());  // results of other inputs dropped
  EXPECT_FALSE(resaved());
}

TEST_F(AnalysisStart, CachedVariableSummariesFollowTheSlice) {
  Bind("AD_IVARS", "x");
  Bind("AD_OVARS", "y");
  // The number of floating variables of g, and whether they were read from
  // the cache (a computed value still needs saving).
  bool cached = false;
  const auto floating = [this, &cached] {
    Composition program;
    EXPECT_EQ(program.Open(Src("top.cmp"), nullptr), 0);
    CompModulesIterator modules(program);
    auto* attr = dynamic_cast<VarSummariesFortModAttr*>(
        modules.Current()->AttachAttribute(kVarSummariesFortModAttr));
    EXPECT_NE(attr, nullptr);
    cached = !attr->NeedsSaving();
    // The count is copied out before the attribute is detached.
    const int n = attr->Summaries()->Lookup("g")->GetNumLocalNames();
    modules.Current()->DetachAttribute(attr, CACHE_FLUSH_IMMEDIATE);
    program.Close();
    return n;
  };
  // SetUp does not link this attribute, so it is linked before the first call attaches it by name.
  LinkVarSummariesAttribute();
  EXPECT_EQ(floating(), 2);
  EXPECT_FALSE(cached);
  EXPECT_EQ(floating(), 2);
  EXPECT_TRUE(cached);
  Bind("AD_SLICE", "d");
  EXPECT_EQ(floating(), 0);
  EXPECT_FALSE(cached);
  // The count is 2 again, as in the first runs, but it has to be computed anew: the cache last
  // held the result for slice d. Only the cached flag can show this.
  Bind("AD_SLICE", "rd");
  EXPECT_EQ(floating(), 2);
  EXPECT_FALSE(cached);
}

}  // namespace
}  // namespace korvex
