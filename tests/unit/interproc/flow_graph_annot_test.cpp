// Annotations on nodes and edges: replacement, demand-driven computation, the
// manager registry, unknown names and the trace line of a finished demand.
#include "interproc/flow_graph_annot.h"

#include <gtest/gtest.h>

#include "flow_graph_test_support.h"
#include "interproc/flow_graph_annot_mgr.h"
#include "options/binding_opt.h"
#include "test_annotations.h"
#include "unit/util/scratch_file.h"

namespace korvex {
namespace {

using testing::CountAnnot;
using testing::CountSolves;
using testing::DependentAnnot;
using testing::DependentSolves;
using testing::kCountAnnot;
using testing::kDependentAnnot;
using testing::LabelledGraph;
using testing::ScratchFile;
using testing::ValueOf;

// Managers trace through AD_TRACE_IP, so every demand needs a table of options.
class Annotations : public ::testing::Test {
 protected:
  // The solve counters are shared between tests, so they are zeroed before each one. The root a
  // gets slot 0, b 1, c 2 and u 3; u has no edges. A node's count is 100 plus its slot, which is
  // where the values expected below come from.
  void SetUp() override {
    GlobalBindingOpt = std::make_unique<BindingOpt>();
    testing::ResetSolveCounts();
    graph_ = LabelledGraph::Make({"a", "b", "c", "u"}, {"ab", "ac", "bc"});
  }
  // Dropping the table keeps a binding such as AD_TRACE_IP from outliving the test that added it.
  void TearDown() override { GlobalBindingOpt.reset(); }

  std::unique_ptr<LabelledGraph> graph_;
};

TEST_F(Annotations, PutReplacesTheAnnotationOfTheSameName) {
  FlowGraphNode& a = *graph_->Node("a");
  a.PutAnnotation(std::make_unique<CountAnnot>(1));
  a.PutAnnotation(std::make_unique<DependentAnnot>(2));
  a.PutAnnotation(std::make_unique<CountAnnot>(3));
  EXPECT_EQ(a.annotations().NumberOfEntries(), 2);
  EXPECT_EQ(ValueOf<CountAnnot>(a, kCountAnnot), 3);
  EXPECT_EQ(ValueOf<DependentAnnot>(a, kDependentAnnot), 2);
}

// Without demand even a name that has no manager gives null; the same name asked for with demand
// ends in an assertion, as the death tests show.
TEST_F(Annotations, WithoutDemandAMissingAnnotationIsNotComputed) {
  EXPECT_EQ(graph_->Node("a")->GetAnnotation(kCountAnnot, false), nullptr);
  EXPECT_EQ(graph_->Node("a")->GetAnnotation("NoManagerAnywhere", false), nullptr);
  EXPECT_EQ(CountSolves(), 0);
}

TEST_F(Annotations, DemandComputesOnceForTheWholeGraph) {
  // b has slot 1, so its count is 101.
  FlowGraphAnnot* first = graph_->Node("b")->GetAnnotation(kCountAnnot, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(static_cast<CountAnnot*>(first)->value(), 101);
  EXPECT_EQ(CountSolves(), 1);

  // Every node, the unreachable one included, and every edge got one.
  EXPECT_EQ(ValueOf<CountAnnot>(*graph_->Node("u"), kCountAnnot), 103);
  FlowGraphEdge& bc = *FlowGraphNodeOutEdgeIterator(*graph_->Node("b")).Current();
  // The demand at b has already annotated this edge, so asking with and without demand yields the
  // same object, and the solve counter stays at one.
  EXPECT_EQ(bc.GetAnnotation(kCountAnnot, true), bc.GetAnnotation(kCountAnnot, false));
  EXPECT_EQ(graph_->Node("b")->GetAnnotation(kCountAnnot, true), first);
  EXPECT_EQ(graph_->Node("c")->GetAnnotation(kCountAnnot, true)->name(), kCountAnnot);
  EXPECT_EQ(CountSolves(), 1);
}

// An edge's count is 100 plus its eid, so the value shows that the edge's own annotation came back
// and not that of an end node.
TEST_F(Annotations, DemandOnAnEdgeGoesToTheEdgeOperation) {
  FlowGraphEdge& ab = *graph_->Edge("a", "b");
  auto* annot = static_cast<CountAnnot*>(ab.GetAnnotation(kCountAnnot, true));
  ASSERT_NE(annot, nullptr);
  EXPECT_EQ(annot->value(), 100 + ab.eid());
  EXPECT_EQ(CountSolves(), 1);
}

// The dependent manager demands the count at the root, which solves that problem first. Each
// counter therefore rises to one, although the test asks only for the dependent annotation.
TEST_F(Annotations, AManagerAsksForTheAnnotationItNeeds) {
  auto* dependent =
      static_cast<DependentAnnot*>(graph_->Node("c")->GetAnnotation(kDependentAnnot, true));
  ASSERT_NE(dependent, nullptr);
  // c's own count would be 102, so 101 can only rest on the root.
  EXPECT_EQ(dependent->value(), 101);  // the root's count, 100 + slot 0, plus one
  EXPECT_EQ(CountSolves(), 1);
  EXPECT_EQ(DependentSolves(), 1);

  // Already present: neither problem is solved again.
  graph_->Node("a")->GetAnnotation(kDependentAnnot, true);
  EXPECT_EQ(CountSolves(), 1);
  EXPECT_EQ(DependentSolves(), 1);
}

// Registering the same manager again under its name is accepted; a different manager under a taken
// name is not. Because a manager is found here, a demand that produces nothing ends in null and
// not in the assertion for unknown names.
TEST_F(Annotations, ABaseManagerComputesNothing) {
  FlowGraphAnnotMgr manager;
  FlowGraphAnnotMgrRegister("TestNothing", manager);
  FlowGraphAnnotMgrRegister("TestNothing", manager);  // again: harmless
  EXPECT_EQ(FlowGraphAnnotMgrLookUp("TestNothing"), &manager);
  EXPECT_EQ(graph_->Node("a")->GetAnnotation("TestNothing", true), nullptr);
  EXPECT_EQ(graph_->Edge("a", "b")->GetAnnotation("TestNothing", true), nullptr);
}

TEST_F(Annotations, RegistryFindsManagersRegisteredAtStartUp) {
  EXPECT_NE(FlowGraphAnnotMgrLookUp(kCountAnnot), nullptr);
  EXPECT_NE(FlowGraphAnnotMgrLookUp(kDependentAnnot), FlowGraphAnnotMgrLookUp(kCountAnnot));
  // Names are compared with their case.
  EXPECT_EQ(FlowGraphAnnotMgrLookUp("testcount"), nullptr);
  EXPECT_EQ(FlowGraphAnnotMgrLookUp(""), nullptr);
}

TEST_F(Annotations, DemandWritesTheCompletedLineOnlyWhenTracing) {
  ::testing::internal::CaptureStderr();
  graph_->Node("a")->GetAnnotation(kCountAnnot, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  // The option is added between two demands on one graph and takes effect at once, so it is read
  // at demand time and not when the managers are registered.
  GlobalBindingOpt->AddBinding("AD_TRACE_IP", "true");
  ::testing::internal::CaptureStderr();
  graph_->Edge("b", "a")->GetAnnotation(kCountAnnot, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "TestCount computation completed\n");
}

TEST_F(Annotations, CallGraphAnnotationsAreCopiedThroughTheirClone) {
  const DependentAnnot original(42);
  std::unique_ptr<FlowGraphAnnot> copy = original.BaseClone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), kDependentAnnot);
  EXPECT_EQ(static_cast<DependentAnnot*>(copy.get())->value(), 42);
}

using AnnotationsDeathTest = Annotations;

TEST_F(AnnotationsDeathTest, DemandForANameWithoutManagerIsAnAssertionReport) {
  // EXPECT_EXIT accepts a match anywhere in stderr, so the anchors are needed to require that this
  // line is the whole output. The line number is left open, so edits to flow_graph.cpp do not
  // break the test.
  const char* kReport = "^Assertion failed: file \"flow_graph.cpp\", line [0-9]+\n$";
  EXPECT_EXIT(graph_->Node("a")->GetAnnotation("KorvexNoSuchAnnot", true),
              ::testing::ExitedWithCode(1), kReport);
  EXPECT_EXIT(graph_->Edge("a", "b")->GetAnnotation("KorvexNoSuchAnnot", true),
              ::testing::ExitedWithCode(1), kReport);
}

TEST_F(AnnotationsDeathTest, ASecondManagerUnderATakenNameIsAnAssertionReport) {
  static FlowGraphAnnotMgr impostor;
  // The attempt runs in the child process of EXPECT_EXIT, so the registry of the test process
  // keeps its own manager.
  EXPECT_EXIT(FlowGraphAnnotMgrRegister(kCountAnnot, impostor), ::testing::ExitedWithCode(1),
              "^Assertion failed: file \"flow_graph_annot_mgr.cpp\", line [0-9]+\n$");
}

TEST_F(AnnotationsDeathTest, AKindThatCannotBeCopiedIsAnAssertionReport) {
  EXPECT_EXIT(CountAnnot(1).BaseClone(), ::testing::ExitedWithCode(1),
              "^Assertion failed: file \"flow_graph_annot.cpp\"");
}

// Only a damaged file asks a manager for a kind on an element it does not
// annotate: the answer is none, and reading that file fails.
TEST_F(Annotations, AKindIsMadeOnlyForTheElementsItAnnotates) {
  FlowGraphAnnotMgr manager;
  EXPECT_EQ(manager.NewAnnot(*graph_->Node("a")), nullptr);
  EXPECT_EQ(manager.NewAnnot(*graph_->Edge("a", "b")), nullptr);

  ScratchFile scratch;
  // A written table is a count followed by the names, each with its data if it has any; this one
  // announces a single annotation.
  scratch.file().Write(1u);
  scratch.file().WriteString(kDependentAnnot);  // a kind of nodes only
  // Writing leaves the position at the end, so the read below needs the file rewound.
  scratch.Rewind();
  FlowGraphAnnotTable table;
  EXPECT_EQ(table.Read(scratch.file(), *graph_->Edge("a", "b")), -1);
  EXPECT_EQ(table.NumberOfEntries(), 0);
}

}  // namespace
}  // namespace korvex
