// Fixture of the gradient code tests: Fortran procedures parsed and
// type-checked from fixed-form text, their translation context with the
// activity descriptions a test gives, the module's translation flags and
// options, and the whole sequence of interface rewrites and declarations
// the module translation runs on a procedure.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codegen/gradient_decls.h"
#include "codegen/gradient_names.h"
#include "codegen/gradientify_setup.h"
#include "codegen/interface_rewrite.h"
#include "codegen/translation_flags.h"
#include "language/type_codes.h"
#include "options/binding_opt.h"
#include "semantics/type_checker.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "treetools/interface_desc.h"
#include "treetools/trans_info.h"
#include "treetools/tree_builders.h"
#include "unit/treetools/tree_tool_test_support.h"

namespace korvex::testing_support {

// One argument of an activity description: its state, and whether it is a
// procedure.
struct ArgActivity {
  VariableState state = VarActive;
  bool proc_param = false;
};

class GradientTest : public TreeToolTest {
 protected:
  void SetUp() override {
    TreeToolTest::SetUp();
    GlobalBindingOpt = std::make_unique<BindingOpt>();
    GlobalBindingOpt->AddBinding("AD_SLICE", "rdcz");
    Dense();
  }

  void TearDown() override {
    descriptions_.clear();
    checked_.reset();
    GlobalBindingOpt.reset();
    TreeToolTest::TearDown();
  }

  // Module flags: dense with pmax 10 unless changed.
  void Dense(bool scalar = false, bool suppress_ldg = false, bool suppress_num_cols = false) {
    TranslationFlags flags;
    flags.dense = true;
    flags.scalar_gradients = scalar;
    flags.suppress_ldg = suppress_ldg;
    flags.suppress_num_cols = suppress_num_cols;
    flags.pmax = scalar ? 1 : 10;
    SetTranslationFlags(flags);
  }
  void Sparse(bool handles_64bit = false) {
    TranslationFlags flags;
    flags.dense = false;
    SetTranslationFlags(flags);
    GlobalBindingOpt->AddBinding("AD_TESSALINE_USE_64_PTR", handles_64bit ? "true" : "false");
  }

  // Parses and type-checks a module; returns its units in order.
  std::vector<AST_INDEX> Module(std::initializer_list<const char*> lines) {
    const AST_INDEX first = Parse(lines);
    checked_ = fst_Open(nullptr);
    FortTreeTypeCheck(*checked_, root());
    EXPECT_FALSE(fst_TreeIsErroneous(*checked_));
    std::vector<AST_INDEX> units;
    for (AST_INDEX u = first; u != ast_null_node; u = list_next(u)) units.push_back(u);
    return units;
  }

  SymDescriptor& Symbols(const char* unit) {
    SymDescriptor* symbols = fst_GetTable(*checked_, unit);
    EXPECT_NE(symbols, nullptr);
    return *symbols;
  }

  std::unique_ptr<ProcTransInfo> Info(const char* name, AST_INDEX unit) {
    return std::make_unique<ProcTransInfo>(name, unit, Symbols(name), "g", "_");
  }

  // Describes the entry or call site `node` named `name` as active, with
  // `args` (index 0 the function result).
  void Describe(ProcTransInfo& info, AST_INDEX node, const char* name, bool is_function,
                InterfaceType type, std::vector<ArgActivity> args) {
    const int n = static_cast<int>(args.size()) - 1;
    auto desc =
        std::make_unique<InterfaceDescEntry>(static_cast<int>(node), is_function, name, type, n);
    desc->SetInterfaceState(VarActive);
    for (int i = 0; i <= n; ++i) {
      desc->SetArgState(i, args[i].state);
      desc->SetArgProcParamFlag(i, args[i].proc_param);
    }
    info.a2g().Add(node, desc.get());
    (type == IsEntry ? info.active_or_forced_entries() : info.active_or_forced_callees()).Add(name);
    descriptions_.push_back(std::move(desc));
  }

  // The first node of `kind` under `root` (the n-th with `skip`).
  static AST_INDEX Find(AST_INDEX root, int kind, int skip = 0) {
    for (AstIterator it(root); it.Current() != ast_null_node; ++it) {
      if (ast_get_node_type(it.Current()) == kind && skip-- == 0) return it.Current();
    }
    ADD_FAILURE() << "no node of kind " << kind;
    return ast_null_node;
  }

  // The rewrites and declarations the module translation runs after a
  // procedure's statements, then the end of the procedure's translation.
  static void Finish(std::unique_ptr<ProcTransInfo> info, ProcGradients& gradients) {
    EliminateFunctionTypes(*info);
    EliminateEntryOrCalleeTypes(*info);
    EliminateExternals(*info);
    RewriteCallsitesAndEntries(*info, gradients);
    RewriteEntryRefs(*info, gradients);
    DeclareGradients(*info, gradients);
    EliminateUnneededVariables(*info);
    info->tva().DeclareUndeclared();
    GradientifyGuardPValue(gradients);
    GradientifyFini(gradients);
    info->tva().DeclareUndeclared();
    info.reset();
  }

  // The unparsed text of `unit` with each comment line written as its stored
  // line (how comment lines are unparsed is not at stake).
  static std::string Text(AST_INDEX unit) {
    std::vector<std::string> comments;
    for (AstIterator it(unit); it.Current() != ast_null_node; ++it) {
      if (ast_get_node_type(it.Current()) == COMMENT) {
        comments.push_back(TreeTool_GetCommentText(it.Current()));
      }
    }
    std::string text;
    std::size_t next = 0;
    for (const std::string& line : unp_UnparseToStrings(unit)) {
      const bool comment = !line.empty() && line[0] == 'C' && next < comments.size();
      text += (comment ? comments[next++] : line) + "\n";
    }
    return text;
  }

  // Translates the interfaces of `unit` with the given descriptions and
  // returns its text.
  std::string Interfaces(std::unique_ptr<ProcTransInfo> info) {
    const AST_INDEX unit = info->scope();
    auto gradients = GradientifyInit(info->tva());
    Finish(std::move(info), *gradients);
    return Text(unit);
  }

 private:
  std::unique_ptr<TableDescriptor> checked_;
  std::vector<std::unique_ptr<InterfaceDescEntry>> descriptions_;
};

}  // namespace korvex::testing_support
