// The call graph built from procedure summaries: call edges and bindings,
// resolution of procedure parameters, recursion reports, topological order,
// the call-tree dump and the written form.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "interproc/call_graph.h"
#include "program/proc_summary.h"
#include "unit/util/scratch_file.h"

namespace korvex {
namespace {

// Builds small programs of procedure summaries by chained calls, turns them into call graphs and
// compares the graphs as short strings. Program collects the summaries and numbers the call sites;
// Build hands them to BuildFromSummaries with an optional top procedure. OutEdges and Bound then
// flatten edges and procedure bindings into text, so one comparison checks both content and order.
// The later tests feed the same kind of graph to the recursion report, the topological sort, the
// dump and a write and read through scratch files.
constexpr std::int32_t kLocal = PARAM_LOCAL;
constexpr std::int32_t kProcName = PARAM_PROC;
// Both bits together describe a procedure actual that is itself a formal of the caller, so its
// targets are known only through the bindings of that formal.
constexpr std::int32_t kProcFormal = PARAM_PROC | PARAM_FORMAL;

// The default type lets a test write {"x"} for a plain local variable.
struct Actual {
  std::string name;
  std::int32_t ptype = kLocal;
};

// A module of summaries written the way a test reads best.
class Program {
 public:
  // Makes the new procedure current, so the Call lines that follow belong to it until the next
  // Proc or Entry.
  Program& Proc(const std::string& name, std::initializer_list<std::string> formals,
                ProcType type = ProcType_SUB) {
    auto summary = std::make_unique<ProcSummary>(name, type, 0, std::nullopt);
    for (const std::string& formal : formals) {
      summary->formalParamList().Append(ParameterListEntry(PARAM_FORMAL, formal, 0));
    }
    // The raw pointer has to be taken before the move below empties `summary`.
    current_ = summary.get();
    summaries_.AddEntry(std::move(summary));
    return *this;
  }
  // An entry also becomes current: a Call placed after it is recorded in the entry, not in the
  // parent.
  Program& Entry(const std::string& name, const std::string& parent) {
    auto summary = std::make_unique<ProcSummary>(name, ProcType_SUB, 1, parent);
    current_ = summary.get();
    summaries_.AddEntry(std::move(summary));
    return *this;
  }
  // A call of the current procedure; `viaFormal` calls through its formal.
  Program& Call(const std::string& callee, std::initializer_list<Actual> actuals,
                bool viaFormal = false) {
    // Ids run through the whole program and do not restart per procedure: the first Call written
    // gets 10, the next 11. The tests rely on this when they look up edges such as ("main", 10) or
    // "s.f.1(g)@12".
    CallSite site(callee, nextId_++, false, viaFormal);
    for (const Actual& a : actuals)
      site.GetActuals().Append(ActualListEntry(a.name, a.ptype, 0, 4));
    current_->calls().Append(std::move(site));
    return *this;
  }
  // A null `top` leaves the graph without a root.
  std::unique_ptr<CallGraph> Build(const char* top) const {
    auto graph = std::make_unique<CallGraph>();
    graph->BuildFromSummaries({&summaries_}, top);
    return graph;
  }

 private:
  ModuleProcSummaries summaries_;
  ProcSummary* current_ = nullptr;
  int nextId_ = 10;
};

// Keeps the order of the out-list, which has the newest edge first, so the expected strings show
// later calls before earlier ones.
std::string OutEdges(const CallGraphNode& node) {
  std::string text;
  for (CallGraphNodeOutEdgeIterator out(node); out.Current() != nullptr; ++out) {
    text += out.Current()->callSiteName + ">" + out.Current()->Callee()->procName + " ";
  }
  return text;
}

// `proc` must name a node of the graph, since the lookup is dereferenced unchecked. A formal
// without a binding set gives "".
std::string Bound(const CallGraph& graph, const std::string& proc, const std::string& formal) {
  std::string text;
  const ProcParBindingsSet* set = graph.LookupNode(proc)->GetProcParBindings(formal);
  for (int i = 0; set != nullptr && i < set->NumberOfEntries(); ++i) {
    text += set->GetEntryByIndex(i)->name() + " ";
  }
  return text;
}

TEST(CallGraphBuild, CallEdgesBindVariablesButNotConstants) {
  Program p;
  p.Proc("main", {}, ProcType_PGM)
      .Call("sub", {{"x"}, {"const_expr", PARAM_CONST}, {"/c/", PARAM_GLOBAL}})
      .Proc("sub", {"a", "b", "c"});
  auto graph = p.Build("main");
  ASSERT_EQ(graph->Root()->procName, "main");
  const CallGraphEdge* edge = graph->LookupEdge("main", 10);
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->Callee()->procName, "sub");
  EXPECT_EQ(edge->GetFormalIndex("a"), 0);
  // The constant takes up position 1 but leaves no binding, so "b" has none while "c" after it is
  // still matched to /c/.
  EXPECT_EQ(edge->GetReverseBinding("b"), nullptr);
  ASSERT_NE(edge->GetReverseBinding("c"), nullptr);
  EXPECT_EQ(edge->GetReverseBinding("c")->a_scope, GlobalScope);
  EXPECT_EQ(edge->GetReverseBinding("c")->a_length, 4u);
  EXPECT_EQ(edge->GetReverseBinding("a")->a_class, OtherActual);
}

TEST(CallGraphBuild, TopNameIsComparedInLowerCaseAndMissingTopIsFatal) {
  Program p;
  p.Proc("main", {}, ProcType_PGM).Call("sub", {}).Proc("sub", {});
  EXPECT_EQ(p.Build("SUB")->Root()->procName, "sub");
  EXPECT_EQ(p.Build(nullptr)->Root(), nullptr);
  // The exit happens in the child process that EXPECT_EXIT starts, so the remaining tests still
  // run.
  EXPECT_EXIT(p.Build("nosuch"), ::testing::ExitedWithCode(255),
              "TOP procedure nosuch not found in program.");
}

// The calls of s get ids 10 and 11, the two calls of f inside s get 12 and 13. Both calls of f
// share the node s.f.1, and each bound procedure gets one edge per call: two procedures times two
// calls make four edges.
TEST(CallGraphBuild, ProcedureParameterCalledTwiceWithTwoBindings) {
  Program p;
  p.Proc("a", {})
      .Call("s", {{"g", kProcName}})
      .Proc("b", {})
      .Call("s", {{"h", kProcName}})
      .Proc("s", {"f"})
      .Call("f", {{"x"}}, true)
      .Call("f", {{"x"}}, true)
      .Proc("g", {"u"})
      .Proc("h", {"v"});
  auto graph = p.Build(nullptr);
  const CallGraphNode* caller = graph->LookupNode("s.f.1");
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(caller->type, CGNT_ProcParCaller);
  EXPECT_EQ(caller->procType, ProcType_DUMMY);
  EXPECT_STREQ(caller->FormalPositionToName(0), "$p0");
  EXPECT_EQ(Bound(*graph, "s", "f"), "h g ");
  EXPECT_EQ(OutEdges(*caller), "s.f.1(g)@13>g s.f.1(g)@12>g s.f.1(h)@13>h s.f.1(h)@12>h ");
  const CallGraphEdge* binding = graph->LookupEdge("s.f.1(g)@12");
  ASSERT_NE(binding, nullptr);
  // The caller node has no real variables to pass, so its placeholder for position 0 stands as the
  // actual, with the whole-object length instead of the 4 given by the builder.
  EXPECT_EQ(binding->GetReverseBinding("u")->actual, "$p0");
  EXPECT_EQ(binding->GetReverseBinding("u")->a_length, kWholeObjectLength);
}

// main passes g to outer, outer passes its formal on to inner, which calls it.
TEST(CallGraphBuild, ProcedureParameterPassedOnThroughTwoLevels) {
  Program p;
  p.Proc("main", {}, ProcType_PGM)
      .Call("outer", {{"g", kProcName}})
      .Proc("outer", {"f"})
      .Call("inner", {{"f", kProcFormal}})
      .Proc("inner", {"h"})
      .Call("h", {{"x"}}, true)
      .Proc("g", {"y"});
  auto graph = p.Build("main");
  EXPECT_EQ(Bound(*graph, "outer", "f"), "g ");
  EXPECT_EQ(Bound(*graph, "inner", "h"), "g ");
  EXPECT_EQ(OutEdges(*graph->LookupNode("inner.h.1")), "inner.h.1(g)@12>g ");
  // Here the actual is outer's own formal f, hence a variable; a procedure passed by its own name
  // is classed ProcConstant, as the round-trip test shows.
  EXPECT_EQ(graph->LookupEdge("outer", 11)->GetReverseBinding("h")->a_class, ProcVariable);
}

// A procedure formal passed through a call of another procedure formal
// reaches the formals of the procedures bound to that one.
TEST(CallGraphBuild, ProcedureParameterPassedThroughAnotherProcedureParameter) {
  // Call 10 binds p to apply and q to g. Call 11 goes through p, so it reaches apply and hands the
  // bindings of q to r. Only then can call 12, through r, get its edge to g. The bindings
  // therefore have to be followed along edges that were themselves found through bindings.
  Program p;
  p.Proc("main", {}, ProcType_PGM)
      .Call("s", {{"apply", kProcName}, {"g", kProcName}})
      .Proc("s", {"p", "q"})
      .Call("p", {{"q", kProcFormal}}, true)
      .Proc("apply", {"r"})
      .Call("r", {{"x"}}, true)
      .Proc("g", {"y"});
  auto graph = p.Build("main");
  EXPECT_EQ(Bound(*graph, "apply", "r"), "g ");
  EXPECT_EQ(OutEdges(*graph->LookupNode("apply.r.1")), "apply.r.1(g)@12>g ");
  EXPECT_EQ(OutEdges(*graph->LookupNode("s.p.1")), "s.p.1(apply)@11>apply ");
}

// f is called with one actual. "two" has two formals and "sin" has no summary in the program, so
// neither gets an edge, yet both stay in the binding set and are passed on to k in t.
TEST(CallGraphBuild, WrongNumberOfActualsAndIntrinsicsGetNoEdge) {
  Program p;
  p.Proc("main", {}, ProcType_PGM)
      .Call("s", {{"two", kProcName}})
      .Call("s", {{"sin", kProcName}})
      .Call("s", {{"one", kProcName}})
      .Proc("s", {"f"})
      .Call("f", {{"x"}}, true)
      .Call("t", {{"f", kProcFormal}})
      .Proc("t", {"k"})
      .Proc("two", {"a", "b"})
      .Proc("one", {"a"});
  auto graph = p.Build("main");
  EXPECT_EQ(Bound(*graph, "s", "f"), "one sin two ");
  EXPECT_EQ(Bound(*graph, "t", "k"), "one sin two ");
  EXPECT_EQ(OutEdges(*graph->LookupNode("s.f.1")), "s.f.1(one)@13>one ");
}

TEST(CallGraphBuild, TwoCallsOfOneCalleeGiveParallelEdges) {
  Program p;
  p.Proc("a", {}).Call("b", {}).Call("b", {}).Proc("b", {});
  auto graph = p.Build("a");
  EXPECT_EQ(OutEdges(*graph->LookupNode("a")), "a@11>b a@10>b ");
  EXPECT_EQ(graph->edgeCount(), 2u);
  // The dump prints b once although two edges lead to it.
  EXPECT_EQ(CallGraphDumpText(*graph),
            "--------------------------------\n"
            "   a\n"
            "      b\n");
}

// Members of a set are listed in the order the walk along callers finishes them.
struct RecursionCase {
  const char* title;
  // Pairs of caller and callee; a repeated pair makes a second call.
  std::vector<std::pair<std::string, std::string>> calls;
  const char* report;  // null: not recursive
};

// A self call gives one line per edge, so "self twice" repeats its line. In the last case c is in
// a cycle with b and also calls itself: the set is printed first, then the line for c, while a
// stays out because no call leads back to it.
const RecursionCase kRecursionCases[] = {
    {"not recursive", {{"a", "b"}, {"b", "c"}}, nullptr},
    {"self once", {{"a", "b"}, {"b", "b"}}, "Procedure b is recursive.\n"},
    {"self twice",
     {{"a", "a"}, {"a", "a"}},
     "Procedure a is recursive.\nProcedure a is recursive.\n"},
    {"mutual", {{"a", "b"}, {"b", "a"}}, "Recursive procedure set:\n\tb\n\ta\n\n"},
    {"cycle and self",
     {{"a", "b"}, {"b", "c"}, {"c", "b"}, {"c", "c"}},
     "Recursive procedure set:\n\tc\n\tb\n\nProcedure c is recursive.\n"},
};

TEST(CallGraphAnalysis, RecursionReports) {
  for (const RecursionCase& c : kRecursionCases) {
    SCOPED_TRACE(c.title);
    Program p;
    // The three procedures exist in each case, even when unused, so every callee has a summary.
    // The calls are added right after their Proc, while that procedure is current.
    for (const char* name : {"a", "b", "c"}) {
      p.Proc(name, {});
      for (const auto& [caller, callee] : c.calls) {
        if (caller == name) p.Call(callee, {});
      }
    }
    const std::optional<std::string> report = RecursiveCallGraph(*p.Build(nullptr));
    if (c.report == nullptr) {
      EXPECT_FALSE(report.has_value());
    } else {
      ASSERT_TRUE(report.has_value());
      EXPECT_EQ(*report, c.report);
    }
  }
}

// main calls b before a, but b has to wait until a is placed, and both parallel edges from a must
// be accounted for. x and y wait for each other and never become ready, so the order holds three
// of the five procedures.
TEST(CallGraphAnalysis, TopologicalOrderPutsCallersFirstAndLeavesCyclesOut) {
  Program p;
  p.Proc("main", {}, ProcType_PGM)
      .Call("b", {})
      .Call("a", {})
      .Proc("a", {})
      .Call("b", {})
      .Call("b", {})
      .Proc("b", {})
      .Proc("x", {})
      .Call("y", {})
      .Proc("y", {})
      .Call("x", {});
  const OrderedSetOfStrings order = TopoSortCallGraph(*p.Build(nullptr));
  std::string text;
  for (int i = 0; i < order.Size(); ++i) text += order[i] + " ";
  EXPECT_EQ(text, "main a b ");
}

// c is reached from a, b and lonely, which gives the dumps a repeated procedure; nothing calls
// lonely, which separates a dump from main from one without a root.
Program DumpProgram() {
  Program p;
  p.Proc("main", {}, ProcType_PGM)
      .Call("a", {})
      .Call("b", {})
      .Proc("a", {})
      .Call("c", {})
      .Proc("b", {})
      .Call("c", {})
      .Call("e", {})
      .Proc("c", {})
      .Entry("e", "c")
      .Proc("lonely", {})
      .Call("c", {});
  return p;
}

// Children follow the out-list, newest call first, so b comes before a and e before c. The second
// visit to c is starred, and lonely is absent because main does not reach it.
TEST(CallGraphAnalysis, DumpMarksProceduresPrintedBeforeAndNamesEntries) {
  EXPECT_EQ(CallGraphDumpText(*DumpProgram().Build("main")),
            "--------------------------------\n"
            "   main\n"
            "      b\n"
            "         e(entry in c)\n"
            "         c\n"
            "      a\n"
            "         *c\n");
}

// The marks carry over from one tree to the next: c is printed in full under lonely, so both
// places under main show only *c.
TEST(CallGraphAnalysis, DumpWithoutRootStartsFromEveryUncalledProcedure) {
  EXPECT_EQ(CallGraphDumpText(*DumpProgram().Build(nullptr)),
            "--------------------------------\n"
            "   lonely\n"
            "      c\n"
            "--------------------------------\n"
            "   main\n"
            "      b\n"
            "         e(entry in c)\n"
            "         *c\n"
            "      a\n"
            "         *c\n");
}

// a and b call each other, so neither is uncalled; without a tree of their own they would be
// missing. The tree starts at a, and the call back from b ends in the starred line instead of
// descending again.
TEST(CallGraphAnalysis, DumpWithoutRootShowsProceduresThatOnlyCallEachOther) {
  Program p;
  p.Proc("main", {}, ProcType_PGM).Proc("a", {}).Call("b", {}).Proc("b", {}).Call("a", {});
  EXPECT_EQ(CallGraphDumpText(*p.Build(nullptr)),
            "--------------------------------\n"
            "   main\n"
            "--------------------------------\n"
            "   a\n"
            "      b\n"
            "         *a\n");
}

// The text goes through a second scratch file, so the read starts at its beginning whatever
// position the write left. The checks are EXPECT because ASSERT needs a function returning void.
std::unique_ptr<CallGraph> RoundTrip(const CallGraph& graph) {
  testing::ScratchFile scratch;
  EXPECT_EQ(graph.Write(scratch.file()), 0);
  testing::ScratchFile again(scratch.Contents());
  auto copy = std::make_unique<CallGraph>();
  EXPECT_EQ(copy->Read(again.file()), 0);
  return copy;
}

TEST(CallGraphFiles, RoundTripKeepsNodesBindingsAndMapsAndReversesEdgeOrder) {
  Program p;
  p.Proc("a", {})
      .Call("s", {{"g", kProcName}})
      .Call("s", {{"g", kProcName}})
      .Proc("s", {"f"})
      .Call("f", {{"x", kLocal}}, true)
      .Entry("g", "s");
  auto graph = p.Build("a");
  auto copy = RoundTrip(*graph);
  ASSERT_NE(copy->Root(), nullptr);
  EXPECT_EQ(copy->Root()->procName, "a");
  EXPECT_EQ(OutEdges(*graph->LookupNode("a")), "a@11>s a@10>s ");
  // A new edge goes to the head of the list, so edges read back in their written order end up
  // reversed.
  EXPECT_EQ(OutEdges(*copy->LookupNode("a")), "a@10>s a@11>s ");
  const CallGraphNode* g = copy->LookupNode("g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->containingProcName, std::optional<std::string>("s"));
  EXPECT_EQ(Bound(*copy, "s", "f"), "g ");
  const CallGraphNode* caller = copy->LookupNode("s.f.1");
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(caller->type, CGNT_ProcParCaller);
  EXPECT_EQ(caller->nformals, 1);
  const CallGraphEdge* edge = copy->LookupEdge("a", 10);
  ASSERT_NE(edge, nullptr);
  const ParamBinding* b = edge->GetReverseBinding("f");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->actual, "g");
  EXPECT_EQ(b->a_class, ProcConstant);
  ASSERT_NE(edge->GetForwardBindings("g"), nullptr);
  // Written twice, the original order is back.
  EXPECT_EQ(OutEdges(*RoundTrip(*copy)->LookupNode("a")), OutEdges(*graph->LookupNode("a")));
}

TEST(CallGraphFiles, DamagedBindingIsRefused) {
  Program p;
  p.Proc("a", {}).Call("b", {{"x"}}).Proc("b", {"y"});
  testing::ScratchFile scratch;
  ASSERT_EQ(p.Build("a")->Write(scratch.file()), 0);
  std::string text = scratch.Contents();
  // Cut the file inside the last edge.
  testing::ScratchFile cut(text.substr(0, text.size() - 6));
  CallGraph copy;
  // The text is intact up to the cut, so the refusal has to come from input that ends too early.
  EXPECT_NE(copy.Read(cut.file()), 0);
}

}  // namespace
}  // namespace korvex
