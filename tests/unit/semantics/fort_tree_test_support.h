// Helpers of the checked-tree tests: a temporary stream for round trips, and
// a checked tree made from Fortran source text through the module text, as a
// module is opened: import, parse, bind lines, then the tree is ready to be
// checked. The module text reports the tree's errors line by line.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "semantics/fort_tree.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/fort_text_tree.h"
#include "syntax/fortran_text_hooks.h"

namespace korvex::testing_support {

// A temporary stream to write a FormattedFile into and read it back.
class TempStream {
 public:
  TempStream() : stream_(std::tmpfile()), file_(stream_) {}
  ~TempStream() { std::fclose(stream_); }
  FormattedFile& file() { return file_; }
  void Rewind() {
    std::fflush(stream_);
    std::rewind(stream_);
  }
  long Size() {
    std::fflush(stream_);
    std::fseek(stream_, 0, SEEK_END);
    return std::ftell(stream_);
  }

 private:
  std::FILE* stream_;
  FormattedFile file_;
};

class SourceModule {
 public:
  SourceModule(const std::string& source, const FortTreeCheckerFactory& checker = {})
      : previous_(ast_current()), tree_(ft_Create(checker)), errors_(*tree_) {
    const auto dir = std::filesystem::path(::testing::TempDir()) /
                     ("korvex_fort_tree_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "module.f").string();
    std::ofstream(path, std::ios::binary) << source;
    text_ = ftt_Create(tree_->asttab.get(), components_.Hooks(&errors_));
    ftt_ImportFromTextFile(path, *text_);
    std::filesystem::remove_all(dir);
    ft_SetRoot(*tree_, tree_->asttab->root);
    ft_ResetStateToInitialized(*tree_);
  }
  ~SourceModule() {
    ftt_Close(std::move(text_));
    ft_Close(std::move(tree_));
    ast_restore_selection(previous_);
  }
  SourceModule(const SourceModule&) = delete;
  SourceModule& operator=(const SourceModule&) = delete;

  FortTree& tree() { return *tree_; }
  FortTextTree& text() { return *text_; }

  // Unit u (from 1) and statement i (from 1) of its body.
  AST_INDEX Unit(int u) const { return list_retrieve(ast_get_son_n(tree_->root, 1), u); }
  AST_INDEX Statement(int u, int i) const { return list_retrieve(get_stmts_in_scope(Unit(u)), i); }

  // Each erroneous line (trailing blanks dropped) followed by its message.
  std::vector<std::string> Listing() {
    std::vector<std::string> lines;
    ListingHandlers handlers;
    handlers.erroneous = [&lines](const std::string& line) { lines.push_back(Trim(line)); };
    handlers.message = [&lines](const std::string& message) { lines.push_back(message); };
    ftt_Listing(*text_, handlers);
    return lines;
  }

  static std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\x02')) {
      text.pop_back();
    }
    return text;
  }

 private:
  Asttab* previous_;
  std::unique_ptr<FortTree> tree_;
  FortTreeErrors errors_;
  FortranTextComponents components_;
  std::unique_ptr<FortTextTree> text_;
};

}  // namespace korvex::testing_support
