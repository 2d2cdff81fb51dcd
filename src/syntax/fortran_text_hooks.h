// The module text's parser and unparser hooks served by this folder's
// statement and structure parsers and unparser, and the export of a module
// text as fixed-form Fortran.
#pragma once

#include <cstdio>

#include "syntax/export.h"
#include "syntax/fort_text_tree.h"

namespace korvex {

class FortranTextParser : public FortTextParser {
 public:
  bool ParseStatement(FortTextTree& ftt, std::u16string_view text, StatementToken& token) override;
  // Builds the module tree, then binds the lines to the lines the unparser
  // makes of it; where the two disagree in number, only simple statements and
  // comments are bound (through their tokens).
  AST_INDEX ParseModule(FortTextTree& ftt, int first, int count) override;
};

class FortranTextUnparser : public FortTextUnparser {
 public:
  std::vector<TT_Line> UnparseLines(FortTextTree& ftt, AST_INDEX node, int indent) override;
  std::u16string RenderLine(FortTextTree& ftt, const TT_Line& line) override;
};

// Owns a parser and an unparser hook and hands them out with the checked
// tree's error hook.
struct FortranTextComponents {
  FortranTextParser parser;
  FortranTextUnparser unparser;
  FortTextTreeHooks Hooks(FortTextErrors* errors = nullptr) { return {&parser, &unparser, errors}; }
};

// Writes each erroneous line of the module text followed by its ">>> "
// message, in line order, to `file`; returns how many lines were erroneous.
int ftt_WriteErrorListing(FortTextTree& ftt, std::FILE* file);

// Writes every line of the module text to `file` as fixed-form Fortran with
// the given continuation character and comment handlers (null: no comment is
// significant). Returns 0, or -1 on a write error.
int ftt_ExportToFile(FortTextTree& ftt, std::FILE* file, char continuation,
                     const CommentHandlers* handlers);

}  // namespace korvex
