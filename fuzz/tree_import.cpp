// Fuzz target: the cached checked tree of a module read back from arbitrary
// bytes (the tree in export form, its check state and cookie), and, when the
// read accepts it, the module text laid over it as the cache reads the text
// attribute next: every line is made again from the tree by the unparser.
// Then every named identifier is renamed as the translation renames them (a
// new string stored, the old one freed): the leaves and the string counts of
// an accepted tree must allow that.
//
// With KORVEX_FUZZ_SEEDS set to a folder, the seeds are written there first:
// the cached form of every Fortran fixture named on the command line after
// "--seeds".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "semantics/fort_tree.h"
#include "semantics/fort_tree_type_check.h"
#include "syntax/ast.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_list.h"
#include "syntax/fort_text_tree.h"
#include "syntax/fortran_text_hooks.h"
#include "syntax/string_table.h"
#include "util/formatted_file.h"

using namespace korvex;

namespace {

// A text tree with no saved tags: what the text attribute holds after a
// tree read from the cache.
std::string EmptyTextImage() {
  std::FILE* stream = std::tmpfile();
  std::string image;
  if (stream == nullptr) return image;
  {
    FormattedFile file(stream);
    file.Write(1);  // next tag
    file.Write(0);  // regenerations
    file.Write(0);  // saved tags
    file.WriteCookie();
  }
  std::rewind(stream);
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) image.push_back(char(c));
  std::fclose(stream);
  return image;
}

// The checked tree of a Fortran file in its cached form; empty when the file
// does not import.
std::string CachedTreeOf(const char* path) {
  Asttab* previous = ast_current();
  auto tree = ft_Create(ft_TypeCheckerFactory());
  FortranTextComponents components;
  FortTreeErrors errors(*tree);
  auto ftt = ftt_Create(tree->asttab.get(), components.Hooks(&errors));
  std::string image;
  if (ftt_ImportFromTextFile(path, *ftt) == 0 && tree->asttab->root != ast_null_node) {
    ft_SetRoot(*tree, tree->asttab->root);
    ft_ResetStateToInitialized(*tree);
    ft_Check(*tree);
    if (std::FILE* stream = std::tmpfile()) {
      {
        FormattedFile file(stream);
        ft_Write(*tree, file);
      }
      std::rewind(stream);
      for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) image.push_back(char(c));
      std::fclose(stream);
    }
  }
  ftt_Close(std::move(ftt));
  ft_Close(std::move(tree));
  ast_restore_selection(previous);
  return image;
}

// Renames every identifier that has a name, each freeing its old string.
void RenameIdentifiers(FortTree& tree) {
  ast_select(tree.asttab.get());
  std::vector<AST_INDEX> identifiers;
  for (AstIterator it(tree.root); it.Current() != ast_null_node; ++it) {
    const AST_INDEX node = it.Current();
    if (!is_list(node) && ast_get_node_type(node) == IDENTIFIER && ast_get_symbol(node) != 0) {
      identifiers.push_back(node);
    }
  }
  for (const AST_INDEX node : identifiers) {
    const STR_INDEX old = ast_get_symbol(node);
    ast_put_symbol(node, string_table_put_text("renamed", str_get_type(old)));
    string_table_free_symbol(old);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::ScratchDirectory();
  const char* seeds = std::getenv("KORVEX_FUZZ_SEEDS");
  if (seeds == nullptr) return 0;
  bool listed = false;
  for (int i = 1; i < *argc; ++i) {
    const std::string argument = (*argv)[i];
    if (argument == "--seeds") {
      listed = true;
    } else if (listed) {
      const std::string image = CachedTreeOf(argument.c_str());
      if (!image.empty()) {
        fuzzing::WriteBytes(std::string(seeds) + "/tree-" + std::to_string(i), image);
      }
    }
  }
  std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string textImage = EmptyTextImage();
  Asttab* previous = ast_current();
  auto tree = ft_Create(ft_TypeCheckerFactory());
  {
    fuzzing::MemoryFormattedFile file(fuzzing::AsText(data, size));
    if (file.file() != nullptr && ft_Read(*tree, *file.file()) == 0) {
      FortranTextComponents components;
      FortTreeErrors errors(*tree);
      auto ftt = ftt_Create(tree->asttab.get(), components.Hooks(&errors));
      fuzzing::MemoryFormattedFile text(textImage);
      if (text.file() != nullptr) ftt_Read(*ftt, *text.file());
      ftt_Close(std::move(ftt));
      RenameIdentifiers(*tree);
    }
  }
  ft_Close(std::move(tree));
  ast_restore_selection(previous);
  return 0;
}
