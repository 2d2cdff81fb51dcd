// The handler calls and the set-up call as the translation writes them must
// be understood by knapp: every operation of every type that an intrinsic
// or a power can reach, in both forms, with the zero constants of the
// unwanted partial slots; knapp's output must compile.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cleanup_test_support.h"
#include "codegen/intrinsic_names.h"
#include "language/intrinsics.h"
#include "language/type_codes.h"
#include "syntax/ast_gen.h"
#include "syntax/export.h"
#include "treetools/tree_builders.h"

namespace korvex::testing_support {
namespace {

namespace fs = std::filesystem;

struct Operation {
  std::string op;
  int operands;
  std::vector<int> types;
};

constexpr int kFloatingTypes[] = {TYPE_REAL, TYPE_DOUBLE_PRECISION, TYPE_COMPLEX,
                                  TYPE_DOUBLE_COMPLEX};

// Every operation a handler call can name, with the argument types it can
// get: the generics of the intrinsic table that are neither conversions nor
// special nor INTEGER-valued, plus dprod, sqrt4cabs and the powers. abs of a
// complex number becomes sqrt4cabs; log10 of a complex number is not
// Fortran 77 (the type checker's table admits it, no compiler does).
std::vector<Operation> HandlerOperations() {
  std::vector<Operation> ops;
  for (int i = 0; i < builtins_numGenerics(); ++i) {
    const generic_descriptor* g = builtins_genericFunctionInfo_bynumber(i);
    const std::string name = g->name;
    if (TreeTool_IsCoercionName(name) || g->resType == TYPE_INTEGER || name == "conjg") continue;
    Operation op{HandlerOperation(name), g->numArgs == 1 ? 1 : 2, {}};
    for (int type : kFloatingTypes) {
      const bool complex = type == TYPE_COMPLEX || type == TYPE_DOUBLE_COMPLEX;
      if (complex && (name == "abs" || name == "log10")) continue;
      if (GenericAcceptsArgType(*g, type)) op.types.push_back(type);
    }
    ops.push_back(op);
  }
  ops.push_back({"DPROD", 2, {TYPE_REAL}});
  ops.push_back({"SQRT4CABS", 1, {TYPE_REAL, TYPE_DOUBLE_PRECISION}});
  for (const char* power : {"IPOWER", "POWERBASE", "POWEREXP", "POWERBOTH"}) {
    ops.push_back({power, 2, {std::begin(kFloatingTypes), std::end(kFloatingTypes)}});
  }
  return ops;
}

// Variables of each type: x, y operands, r result, p and q partials.
std::string Var(char role, int type) { return std::string(1, role) + "_" + TypeShortName(type); }

AST_INDEX Id(char role, int type) { return TreeTool_gen_ID(type, Var(role, type)); }

// CALL AD_INTRINSIC_FIRST_op_T(x, [y,] r, px, [py]) or the value form.
AST_INDEX HandlerCall(const Operation& op, int type, bool first) {
  const int result = op.op == "DPROD" ? TYPE_DOUBLE_PRECISION : type;
  const AST_INDEX args = list_create(Id('x', type));
  if (op.operands == 2) {
    list_insert_last(args, op.op == "IPOWER" ? TreeTool_gen_ID(TYPE_INTEGER, "n") : Id('y', type));
  }
  list_insert_last(args, Id('r', result));
  if (first) {
    for (int operand = 1; operand <= op.operands; ++operand) {
      list_insert_last(args, HandlerPartialWanted(op.op, operand)
                                 ? Id(operand == 1 ? 'p' : 'q', result)
                                 : TreeTool_BuildAZero(result));
    }
  }
  return TreeTool_BuildCall(
      first ? BuildHandlerFirstName(op.op, type) : BuildHandlerFvalName(op.op, type), args);
}

// The text of a fixed-form file with continuation lines joined to their
// statements.
std::string JoinedStatements(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  std::string joined;
  std::string line;
  while (std::getline(text, line)) {
    const bool continuation = line.size() > 6 && line.compare(0, 5, "     ") == 0 && line[5] != ' ';
    joined += continuation ? line.substr(6) : (joined.empty() ? "" : "\n") + line;
  }
  return joined;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

class HandlersThroughKnapp : public CodegenTest {
 protected:
  // Subroutine s with the set-up and every handler call, written to `path`
  // as korvex writes its pre-processed output.
  void WritePreprocessed(const fs::path& path) {
    const AST_INDEX unit = Unit({
        "      subroutine s(n)",
        "      integer n",
        "      real x_REAL, y_REAL, r_REAL, p_REAL, q_REAL",
        "      double precision x_DBLP, y_DBLP, r_DBLP, p_DBLP, q_DBLP",
        "      complex x_CPLX, y_CPLX, r_CPLX, p_CPLX, q_CPLX",
        "      double complex x_DCPX, y_DCPX, r_DCPX, p_DCPX, q_DCPX",
        "      n = 2",
        "      end",
    });
    const AST_INDEX last = Exec(1);
    for (const Operation& op : HandlerOperations()) {
      for (int type : op.types) {
        for (bool first : {true, false}) {
          TreeTool_InsertStmtAfter(HandlerCall(op, type, first), last);
          ++calls_;
        }
      }
    }
    SetupFunctionId(Info().tt(), "s");
    TearDownInfo();
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    const CommentHandlers handlers = TranslationCommentHandlers();
    EXPECT_EQ(unp_ExportTreeToFile(unit, file, kTranslationContinuation, &handlers), 0);
    std::fclose(file);
  }

  int calls_ = 0;
};

TEST_F(HandlersThroughKnapp, EveryHandlerCallHasAFinalForm) {
  const fs::path knapp = fs::path(KORVEX_BIN_DIR) / "knapp";
  ASSERT_TRUE(fs::exists(knapp)) << knapp << " is not built (cmake --build ... --target knapp)";
  const fs::path dir = fs::path(KORVEX_BIN_DIR).parent_path() / "intrinsic_knapp_test";
  fs::create_directories(dir);
  const fs::path preprocessed = dir / "g_s.A";
  WritePreprocessed(preprocessed);
  EXPECT_GT(calls_, 100);
  for (const char* flavour : {"verbose", "performance"}) {
    const fs::path input = dir / (std::string("g_") + flavour + ".A");
    const fs::path output = dir / (std::string("g_") + flavour + ".f");
    fs::remove(output);
    fs::copy_file(preprocessed, input, fs::copy_options::overwrite_existing);
    const std::string command =
        "'" + knapp.string() + "' -exception " + flavour + " -saxpy quiet '" + input.string() + "'";
    ASSERT_EQ(Shell(command), 0) << command;
    const std::string final_text = JoinedStatements(output);
    EXPECT_EQ(final_text.find("AD_INTRINSIC_FIRST"), std::string::npos) << flavour;
    EXPECT_EQ(final_text.find("AD_INTRINSIC_FVAL"), std::string::npos) << flavour;
    EXPECT_NE(final_text.find("vxsfid(AD_INTRINSIC_FUNCTION_ID, 's')"), std::string::npos);
    if (std::string(flavour) == "verbose") {
      // knapp saw the procedure's identification and passes it on.
      EXPECT_NE(final_text.find("vxexcs(AD_INTRINSIC_FUNCTION_ID"), std::string::npos);
    }
    const std::string compile =
        "gfortran -fsyntax-only -Werror=line-truncation '" + output.string() + "'";
    if (Shell("command -v gfortran > /dev/null") == 0) EXPECT_EQ(Shell(compile), 0) << compile;
  }
}

}  // namespace
}  // namespace korvex::testing_support
