// Fuzz target: a cached call graph read back from arbitrary bytes (nodes with
// their formals and procedure-parameter bindings, the root, edges with their
// parameter bindings, and the annotations on each), then used as the
// analyses use it: walks in every order, name lookups, the recursion check,
// the topological order, the dump and a demanded annotation. The test
// annotation kinds are linked in, so annotations of every reading outcome
// are known by name.
//
// With KORVEX_FUZZ_SEEDS set to a folder, the seeds are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "interproc/call_graph.h"
#include "interproc/flow_graph_iterators.h"
#include "options/binding_opt.h"
#include "test_annotations.h"
#include "util/formatted_file.h"

using namespace korvex;

namespace {

// Writes a graph of a few procedures, a procedure parameter, a cycle and
// annotations of each test kind.
void WriteSeed(const std::string& path) {
  CallGraph graph;
  CallGraphNode* main = graph.CreateCallGraphNode(CGNT_Procedure, 0, "main", 0, std::nullopt);
  CallGraphNode* solve = graph.CreateCallGraphNode(CGNT_Procedure, 0, "solve", 0, std::nullopt);
  CallGraphNode* f = graph.CreateCallGraphNode(CGNT_Procedure, 1, "f", 0, std::nullopt);
  CallGraphNode* g = graph.CreateCallGraphNode(CGNT_Procedure, 0, "g", 1, std::string("solve"));
  solve->AddFormal("a");
  solve->AddFormal("m");
  solve->AddFormal("fun");
  solve->AddProcParBinding("fun", "f");
  f->AddFormal("y");
  graph.SetRoot(main);
  CallGraphEdge* call = graph.CreateCallGraphEdge(*main, *solve, "main_1", 1);
  call->Bind("x", 0, 40, ProcConstant, GlobalScope, "a", 1);
  call->Bind("n", 40, 4, OtherActual, LocalScope, "m", 2);
  graph.CreateCallGraphEdge(*solve, *f, "solve_1", 1);
  graph.CreateCallGraphEdge(*f, *g, "f_1", 1);
  graph.CreateCallGraphEdge(*g, *f, "g_1", 1);
  main->PutAnnotation(std::make_unique<testing::CountAnnot>(7));
  solve->PutAnnotation(std::make_unique<testing::CodedAnnot>(0));
  call->PutAnnotation(std::make_unique<testing::CountAnnot>(3));
  f->PutAnnotation(std::make_unique<testing::DependentAnnot>(1));
  FormattedFile file;
  if (file.Open(path.c_str(), "w") != 0) return;
  graph.Write(file);
  file.Close();
}

void UseGraph(CallGraph& graph) {
  for (TraversalOrder order : {Unordered, PreOrder, PostOrder, ReversePreOrder, ReversePostOrder}) {
    if (order != Unordered && graph.Root() == nullptr) continue;
    for (CallGraphNodeIterator it(graph, order); it.Current() != nullptr; ++it) {
      CallGraphNode& node = *it.Current();
      graph.LookupNode(node.procName);
      for (int i = 0; i < node.nformals; ++i) node.FormalPositionToName(i);
      for (CallGraphNodeOutEdgeIterator out(node); out.Current() != nullptr; ++out) {
        graph.LookupEdge(out.Current()->callSiteName);
        graph.LookupEdge(node.procName, out.Current()->c_id);
      }
    }
  }
  RecursiveCallGraph(graph);
  TopoSortCallGraph(graph);
  CallGraphDumpText(graph);
  if (graph.Root() != nullptr) graph.Root()->GetAnnotation(testing::kDependentAnnot, true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::ScratchDirectory();
  // Solving an annotation traces through the options, as in every run.
  GlobalBindingOpt = std::make_unique<BindingOpt>();
  if (const char* seeds = std::getenv("KORVEX_FUZZ_SEEDS")) {
    WriteSeed(std::string(seeds) + "/call-graph");
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::MemoryFormattedFile file(fuzzing::AsText(data, size));
  if (file.file() == nullptr) return 0;
  CallGraph graph;
  if (graph.Read(*file.file()) == 0) UseGraph(graph);
  return 0;
}
