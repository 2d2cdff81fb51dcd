// Generated declarations in real Fortran 77 (MINPACK and the reference
// BLAS): every procedure gets, through the tools the translation uses, a
// gradient with the shape of each local floating variable, SAVE statements,
// temporaries, a PARAMETER, an INTRINSIC and an EXTERNAL name; the module
// written back must still be accepted by gfortran (where it is installed).
// The corpus is downloaded into the build tree on first use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../required_tool.h"
#include "language/type_codes.h"
#include "semantics/type_checker.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/export.h"
#include "syntax/structure_parser.h"
#include "treetools/trans_info.h"
#include "treetools/tree_builders.h"
#include "unit/syntax/fortran_corpus.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Accepts real and double precision data that is neither an argument, global nor constant. A
// Fortran 77 local array has constant bounds, so a gradient of the same shape may be SAVEd; one
// shaped like an argument x(n) could not.
bool IsLocalFloatingVariable(SymDescriptor& sd, fst_index_t row) {
  const int object_class = fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS);
  const int storage_class = fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS);
  const int type = fst_GetFieldByIndex(sd, row, SYMTAB_TYPE);
  return (object_class & OC_IS_DATA) != 0 && (object_class & OC_IS_EXECUTABLE) == 0 &&
         (object_class & OC_IS_FORMAL_PAR) == 0 &&
         (storage_class & (SC_GLOBAL | SC_CONSTANT)) == 0 &&
         (type == TYPE_REAL || type == TYPE_DOUBLE_PRECISION);
}

// What the dense translation of a procedure would add, short of statements.
void AddGeneratedNames(ProcTransInfo& info) {
  VarTool& vt = info.tva();
  SymDescriptor& sd = vt.symbols();
  // The names are collected first, so the scan over the symbol rows is finished before any name is
  // generated.
  std::vector<std::string> locals;
  for (fst_index_t row = 0; row < fst_MaxIndex(sd); ++row) {
    if (IsLocalFloatingVariable(sd, row)) locals.push_back(fst_GetName(sd, row));
  }
  for (const std::string& name : locals) {
    const int type = fst_GetField(sd, name, SYMTAB_TYPE);
    const int number = vt.AllocateAugmentedIdent(type, "@p@v", name);
    const AST_INDEX id =
        vt.AugmentedIdent(type, ast_null_node, number, 7, "@p@v", name, vt.DeclaredDims(name));
    // The name is taken from the finished identifier, because avoiding a clash may have changed it
    // from the plain prefixed form.
    vt.AddSave(string_table_get_text(ast_get_symbol(id)));
  }
  const int pmax = vt.AllocateTemp(TYPE_INTEGER, "@ppmax$");
  const AST_INDEX pmax_id = vt.TempParamIdent(TYPE_INTEGER, ast_null_node, pmax, 11, "@ppmax$");
  // Builds PARAMETER (name = 10) around the identifier of the generated constant.
  vt.AddParameterStmt(
      gen_node(PARAMETER, ast_null_node,
               list_create(gen_node(PARAM_ELT, pmax_id, TreeTool_BuildIntegerConstant(10)))));
  for (const int type : {TYPE_REAL, TYPE_DOUBLE_PRECISION, TYPE_INTEGER}) {
    vt.TempIdent(type, ast_null_node, vt.AllocateTemp(type, "@t@d$v"), 2, "@t@d$v");
  }
  vt.AddIntrinsic("dble", 0);
  vt.AddExternal("g_extern", TYPE_DOUBLE_PRECISION, ast_null_node, 12);
}

// Parses, checks and extends every procedure of `file`, then writes the
// module to `out`. False when the file does not check cleanly here.
bool ExtendAndWrite(const fs::path& file, const fs::path& out, int& procedures) {
  std::unique_ptr<Asttab> table = ast_create(&fortran_nodeinfo, 100, 100);
  // Each file gets a tree table of its own, made current for parsing and building; the previous
  // one is remembered so that it can be restored at the end.
  Asttab* const previous = ast_select(table.get());
  const AST_INDEX root = ParseFortranFile(file.string());
  std::unique_ptr<TableDescriptor> td = fst_Open(nullptr);
  bool written = false;
  if (root != ast_null_node) FortTreeTypeCheck(*td, root);
  if (root != ast_null_node && !fst_TreeIsErroneous(*td)) {
    {
      // The module owns the info of each procedure, and its scope closes before the tree is
      // exported, so the file is written from a tree no info object is still working on.
      ModuleTransInfo module;
      for (AST_INDEX unit = list_first(ast_get_son_n(root, 1)); unit != ast_null_node;
           unit = list_next(unit)) {
        const int kind = ast_get_node_type(unit);
        // Other program units, such as a main program or block data, stay in the tree unchanged.
        if (kind != FUNCTION && kind != SUBROUTINE) continue;
        const std::string name = string_table_get_text(ast_get_symbol(get_name_in_entry(unit)));
        SymDescriptor* sd = fst_GetTable(*td, name);
        if (sd == nullptr) continue;
        auto info = std::make_unique<ProcTransInfo>(name, unit, *sd, "g", "_");
        // This has to come before the move below, which leaves info empty.
        AddGeneratedNames(*info);
        module.Add(std::move(info));
        ++procedures;
      }
    }
    std::FILE* stream = std::fopen(out.string().c_str(), "w");
    const CommentHandlers handlers = TranslationCommentHandlers();
    // The null test comes first, so a file that could not be opened is not exported to and counts
    // as not written.
    written = stream != nullptr &&
              unp_ExportTreeToFile(root, stream, kTranslationContinuation, &handlers) == 0;
    if (stream != nullptr) std::fclose(stream);
  }
  // Teardown runs in reverse: first the symbol tables built from the tree, then the selection, so
  // that the current table is not the one destroyed next.
  td.reset();
  ast_restore_selection(previous);
  ast_destroy(std::move(table));
  return written;
}

TEST(CorpusDeclarations, GeneratedDeclarationsOfMinpackAndBlasProceduresCompile) {
  const std::string corpus = FortranCorpusDirectory();
  KORVEX_CORPUS_OR_SKIP(corpus);
  std::vector<fs::path> files;
  for (const fs::path& dir :
       {fs::path(corpus) / "minpack", fs::path(corpus) / "lapack" / "BLAS" / "SRC"}) {
    const std::vector<fs::path> found = FortranFiles(dir, false);
    files.insert(files.end(), found.begin(), found.end());
  }
  // A missing or partly downloaded corpus would otherwise let the test pass with little checked.
  ASSERT_GT(files.size(), 100u);

  const fs::path out_dir = fs::path(KORVEX_BIN_DIR).parent_path() / "treetools_corpus";
  // Output of an earlier run is removed, so the directory holds only what this run wrote.
  fs::remove_all(out_dir);
  fs::create_directories(out_dir);
  std::string written_list;
  int written = 0;
  int procedures = 0;
  for (const fs::path& file : files) {
    // The directory name in front keeps files of the same name apart: x.f from minpack becomes
    // minpack_x.f, from the BLAS SRC_x.f.
    const fs::path out =
        out_dir / (file.parent_path().filename().string() + "_" + file.filename().string());
    // Files that do not check cleanly are skipped without failing the test; the lower limit after
    // the loop catches too many of them.
    if (!ExtendAndWrite(file, out, procedures)) continue;
    written_list += " '" + out.string() + "'";
    ++written;
  }
  EXPECT_GT(written, 150);
  EXPECT_GE(procedures, written);

  // Placed after the checks on the written files, so those run even where the compiler is not
  // installed.
  KORVEX_REQUIRE_TOOL("gfortran");
  // One run takes all files, each path quoted. It checks syntax without producing objects, and its
  // messages go to a log that the failure text names.
  const std::string command = "gfortran -w -fsyntax-only -ffixed-form" + written_list + " >'" +
                              (out_dir / "gfortran.log").string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "see " << (out_dir / "gfortran.log").string();
}

}  // namespace
}  // namespace korvex
