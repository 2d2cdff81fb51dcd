// The rewrite state: annotations, the operation graph's run order and
// must-do closure, its cycle report, and generated labels.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "rewrite/ftx_passes.h"
#include "rewrite/rewrite_state.h"
#include "syntax/ast.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"

namespace korvex {
namespace {

// Registers small passes with a rewrite state, requests some of them, runs ftx_transform and
// compares the order in which they ran. Each pass appends its letter to the vector g_ran points
// at; the fixture sets that pointer in SetUp and clears it in TearDown, so these passes may run
// only inside a fixture test. The tests after the graph ones use no recording pass and check
// annotations, log text and label numbers directly.
std::vector<std::string>* g_ran = nullptr;

void PassA(ftx_state_t*) { g_ran->push_back("a"); }
void PassB(ftx_state_t*) { g_ran->push_back("b"); }
void PassC(ftx_state_t*) { g_ran->push_back("c"); }
void PassD(ftx_state_t*) { g_ran->push_back("d"); }

class OperationGraph : public ::testing::Test {
 protected:
  void SetUp() override { g_ran = &ran; }
  void TearDown() override { g_ran = nullptr; }
  std::vector<std::string> ran;
  std::unique_ptr<ftx_state_t> state = ftx_create_state();
};

TEST_F(OperationGraph, RequiredPredecessorsAndSuccessorsRunInOrder) {
  // b needs a before it; b must be followed by c; d is unrelated.
  ftx_register_fn(state.get(), PassA, "a");
  // Entries before a marker are required predecessors, and kFtxRunBeforeRequired switches the list
  // to required successors, so PassA must run before b and PassC after it. PassC may be named here
  // although it is registered only on the next line.
  ftx_register_fn(state.get(), PassB, "b", {PassA, kFtxRunBeforeRequired, PassC, kFtxEndOfList});
  ftx_register_fn(state.get(), PassC, "c");
  ftx_register_fn(state.get(), PassD, "d");
  ftx_request_fn(state.get(), PassB);
  EXPECT_TRUE(ftx_will_do_fn(state.get(), PassA));
  EXPECT_TRUE(ftx_will_do_fn(state.get(), PassC));
  EXPECT_FALSE(ftx_will_do_fn(state.get(), PassD));
  ftx_transform(state.get());
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(OperationGraph, OptionalOrderAppliesOnlyWhenBothRun) {
  // a runs after c if both run; only a is requested, so c does not run.
  ftx_register_fn(state.get(), PassA, "a", {kFtxAfterIfBoth, PassC});
  ftx_register_fn(state.get(), PassC, "c");
  ftx_request_fn(state.get(), PassA);
  ftx_transform(state.get());
  EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
  ran.clear();
  // The request for a outlives the first ftx_transform, so adding c is enough to make both run,
  // and now the optional order puts c first.
  ftx_request_fn(state.get(), PassC);
  ftx_transform(state.get());
  EXPECT_EQ(ran, (std::vector<std::string>{"c", "a"}));
}

TEST_F(OperationGraph, ARelationIsRecordedOnce) {
  ftx_register_fn(state.get(), PassA, "a", {PassB, PassB, kFtxBeforeIfBoth, PassC});
  ftx_register_fn(state.get(), PassB, "b");
  ftx_register_fn(state.get(), PassC, "c");
  std::FILE* out = std::tmpfile();
  ftx_print_graph(state.get(), out);
  std::rewind(out);
  std::string text;
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text.push_back(static_cast<char>(c));
  std::fclose(out);
  // PassB is listed twice but printed once. A required predecessor shows up under must_precede and
  // under precede.
  EXPECT_NE(text.find("requested=false mustdo=false mark=unmarked\n\tmust_precede:  \"b\"\n"
                      "\tmust_follow: \n\tprecede:  \"b\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("vertex c "), std::string::npos);
  // The order "a before c" is kept on the later vertex, so c lists a.
  EXPECT_NE(text.find("\tprecede:  \"a\"\n"), std::string::npos) << text;
}

TEST_F(OperationGraph, ACycleIsFatal) {
  ftx_register_fn(state.get(), PassA, "a", {PassB});
  ftx_register_fn(state.get(), PassB, "b", {PassA});
  ftx_request_fn(state.get(), PassA);
  // The transform runs in a child process, because a cycle ends the program with status 255. The
  // expected text is a regular expression, hence the escaped parentheses.
  EXPECT_EXIT(ftx_transform(state.get()), ::testing::ExitedWithCode(255),
              "ftxform:visit\\(\\): circular dependence graph");
}

TEST(RewriteAnnotations, PutGetDelete) {
  auto state = ftx_create_state();
  int module = 0;
  ftx_put_annotation(state.get(), kFtxModuleAnnotation, &module);
  EXPECT_EQ(ftx_get_annotation(state.get(), kFtxModuleAnnotation), &module);
  EXPECT_EQ(ftx_get_annotation(state.get(), kFtxTreeAnnotation), nullptr);
  ftx_delete_annotation(state.get(), kFtxModuleAnnotation);
  EXPECT_EQ(ftx_get_annotation(state.get(), kFtxModuleAnnotation), nullptr);
}

TEST(RewriteAnnotations, APassWithoutATreeIsAnInternalError) {
  auto state = ftx_create_state();
  EXPECT_DEATH(ftx_blockIF(state.get()), "FortTree");
}

TEST(RewriteAnnotations, TheSetUpFunctionRunsOnCreation) {
  bool ran = false;
  auto state = ftx_create_state([&ran](ftx_state_t*) { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(RewriteLog, ProgressIsSilentAndLevelOneNamesItsSource) {
  ::testing::internal::CaptureStderr();
  ftx_log(0, 12, "src/rewrite/ftx_block_if.cpp", "in ftx_blockIF\n");
  ftx_log(1, 7, "src/rewrite/ftx_do_target.cpp", "message\n");
  // The level 0 line leaves no trace. At level 1 the line number is padded to four columns and the
  // directory is dropped from the path.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "line    7 of ftx_do_target.cpp: message\n");
}

TEST(GeneratedLabels, CountDownAndSkipDefinedLabels) {
  auto table = ast_create(&fortran_nodeinfo, 10, 10);
  Asttab* previous = ast_select(table.get());
  const AST_INDEX body = list_create(gen_node(CONTINUE, ftx_label_def(99999)));
  list_insert_last(body, gen_node(CONTINUE, ftx_label_def(99997)));
  const AST_INDEX unit = gen_node(SUBROUTINE, ast_null_node, ast_null_node,
                                  gen_leaf(IDENTIFIER, "s", 13), list_create(ast_null_node), body);
  LabelTable labels(unit);
  EXPECT_TRUE(labels.Defines(99999));
  // With 99999 taken, the first free number going down is 99998. The next call passes over 99997
  // and gives 99996, which from then on counts as defined itself.
  EXPECT_EQ(labels.NewLabel(), 99998);
  EXPECT_EQ(labels.NewLabel(), 99996);
  EXPECT_TRUE(labels.Defines(99996));
  ast_restore_selection(previous);
}

}  // namespace
}  // namespace korvex
