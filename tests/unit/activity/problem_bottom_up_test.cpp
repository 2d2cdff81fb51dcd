// Call-site bindings and bottom-up dependences on small programs: a callee's
// dependence carried into its caller through the binding, the items tied to
// the pseudo blocks, an actual without storage left unbound, and the message
// of an item that names no relevant variable.
#include <gtest/gtest.h>

#include <string>

#include "activity/activity_queries.h"
#include "activity/analysis_inputs.h"
#include "activity/var_summary.h"
#include "unit/activity/problem_test_support.h"

namespace korvex {
namespace {

using problem_testing::AnalysedSource;
using problem_testing::BindAnalysisOptions;
using summary_testing::ScopedOptions;

// Finds a variable by its print name, which is name, offset and size, as in x.0.4. Indexes start
// at 1 and belong to one node's map, so an index of f means nothing in g. An unknown name fails
// the test and gives -1.
int Index(CallGraphNode& node, const std::string& printName) {
  const LocalGlobalRefMap& map = getComputedInternalNames(node);
  for (int i = 1; i <= map.MaxIndex(); ++i) {
    if (map.FromIndex(i)->PrintName() == printName) return i;
  }
  ADD_FAILURE() << printName << " is not a computed variable";
  return -1;
}

// The offset is INT32_MIN and the size 0xFFFFFFFF: the single piece that makes up a pseudo block.
const std::string kIvar = "/$$ivarcommon/.-2147483648.4294967295";
const std::string kOvar = "/$$ovarcommon/.-2147483648.4294967295";

class BottomUpProblem : public ::testing::Test {
 protected:
  ScopedOptions options_;
};

TEST_F(BottomUpProblem, CalleeDependenceReachesTheCallerThroughTheBinding) {
  BindAnalysisOptions("f", "x", "y");
  AnalysedSource program("problem_flow.f");
  CallGraphNode& f = program.Node("f");
  CallGraphNode& g = program.Node("g");
  const int x = Index(f, "x.0.4");
  const int y = Index(f, "y.0.4");
  const int t = Index(f, "t.0.4");
  const int ivar = Index(f, kIvar);
  const int ovar = Index(f, kOvar);

  // A binding is asked with an index of the callee and answers with a set of indexes of the
  // caller. Here a of g leads to x of f, and b of g leads to t.
  const CallSiteBindingMap& bindings = getCallSiteBindingMap(f);
  ASSERT_EQ(bindings.NumberOfEntries(), 1);
  const auto& binding = *static_cast<const CallSiteBinding*>(bindings.GetEntryByIndex(0));
  const IndexSet* toA = binding.GetCallers(Index(g, "a.0.4"));
  const IndexSet* toB = binding.GetCallers(Index(g, "b.0.4"));
  ASSERT_TRUE(toA != nullptr && toB != nullptr);
  EXPECT_TRUE(toA->IsMember(x) && toA->Size() == 1);
  EXPECT_TRUE(toB->IsMember(t) && toB->Size() == 1);

  // Value(from, to) is directed: x reaches y, but y does not reach x. The matrix is also closed,
  // so the steps ivar to x, x to t, t to y and y to ovar together give ivar to ovar, and each
  // variable reaches itself.
  const SquareMatrix* m = getComputedDepMatrix(f);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->Value(x, t));  // through g
  EXPECT_TRUE(m->Value(t, y));
  EXPECT_TRUE(m->Value(ivar, x));
  EXPECT_TRUE(m->Value(y, ovar));
  EXPECT_TRUE(m->Value(ivar, ovar));  // closed
  EXPECT_TRUE(m->Value(x, x));
  EXPECT_FALSE(m->Value(y, x));
  // Only the variable named by the item is in the set; t depends on x but is not added.
  EXPECT_TRUE(getIVARS(f)->IsMember(x) && getIVARS(f)->Size() == 1);
  EXPECT_TRUE(getOVARS(f)->IsMember(y) && getOVARS(f)->Size() == 1);
}

TEST_F(BottomUpProblem, ActualWithoutStorageIsNotBound) {
  BindAnalysisOptions("h", "z", "z");
  AnalysedSource program(std::vector<std::string>{"problem_flow.f", "problem_flow_mismatch.f"});
  CallGraphNode& h = program.Node("h");
  CallGraphNode& g = program.Node("g");
  const auto& binding =
      *static_cast<const CallSiteBinding*>(getCallSiteBindingMap(h).GetEntryByIndex(0));
  // A formal without a bound actual has no set at all, so the answer is null and not an empty set.
  // The other formal of the same call is still bound, and the matrix of h is still computed.
  EXPECT_EQ(binding.GetCallers(Index(g, "a.0.4")), nullptr);
  ASSERT_NE(binding.GetCallers(Index(g, "b.0.4")), nullptr);
  EXPECT_TRUE(binding.GetCallers(Index(g, "b.0.4"))->IsMember(Index(h, "z.0.4")));
  EXPECT_NE(getComputedDepMatrix(h), nullptr);
}

// Building the program does not raise the error; asking for the matrix does. The wrong items of
// both options are gathered into one message before the exit, and the message goes from v straight
// to w, with no complaint about t. The asterisks are escaped because the expected text is a
// regular expression.
TEST_F(BottomUpProblem, ItemThatNamesNoRelevantVariableStopsTheRun) {
  BindAnalysisOptions("f", "v t", "y w");
  AnalysedSource program("problem_flow.f");
  // t is a local passed at a call: relevant, accepted. v and w are not.
  EXPECT_EXIT(getComputedDepMatrix(program.Node("f")), ::testing::ExitedWithCode(255),
              "Specified IVAR v is not a floating point formal parameter\n"
              "or global variable in f.\n"
              "Specified OVAR w is not a floating point formal parameter\n"
              "or global variable in f.\n\\*\\*\\*\\*");
}

TEST_F(BottomUpProblem, FunctionResultIsBoundOnlyToAFloatingReceiver) {
  BindAnalysisOptions("ft", "x", "ft");
  AnalysedSource program("problem_function.f");
  CallGraphNode& ft = program.Node("ft");
  CallGraphNode& ff = program.Node("ff");
  const int a = Index(ff, "a.0.4");
  // A function's result is a variable of its own, printed with the function's name in parentheses,
  // and is bound to the receiver in the caller just as a formal is bound to its actual.
  const int result = Index(ff, "ff(ff).0.4");
  const int x = Index(ft, "x.0.4");
  const int z = Index(ft, "z.0.4");
  const CallSiteBindingMap& bindings = getCallSiteBindingMap(ft);
  ASSERT_EQ(bindings.NumberOfEntries(), 2);
  int unbound = 0;
  // The argument must be bound at both calls, whatever becomes of the result. Which entry belongs
  // to which call is not assumed; the loop counts the unbound results, and a count of one means
  // the other call was bound to z.
  for (int e = 0; e < 2; ++e) {
    const auto& binding = *static_cast<const CallSiteBinding*>(bindings.GetEntryByIndex(e));
    ASSERT_NE(binding.GetCallers(a), nullptr);
    EXPECT_TRUE(binding.GetCallers(a)->IsMember(x));
    const IndexSet* receivers = binding.GetCallers(result);
    if (receivers == nullptr) {
      ++unbound;  // I = FF(X): an INTEGER receives nothing the analysis follows
    } else {
      EXPECT_TRUE(receivers->IsMember(z) && receivers->Size() == 1);
    }
  }
  EXPECT_EQ(unbound, 1);
  // The item naming the function itself names its result.
  const int self = Index(ft, "ft(ft).0.4");
  EXPECT_TRUE(getOVARS(ft)->IsMember(self));
  EXPECT_TRUE(getComputedDepMatrix(ft)->Value(x, self));
}

}  // namespace
}  // namespace korvex
