// The structure parser: reads the statement tokens of a module in order and
// builds program units and compound statements (DO loops, block IF, the
// parallel constructs), matching every opening statement with its closing
// one. DO loops with a terminal label are closed by the labelled statement.
// Missing and mismatched closings are recovered from and marked with parse
// error codes instead of stopping the parse.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "syntax/statement_token.h"

namespace korvex {

// What a run of statement tokens is parsed as.
enum class ParseGoal {
  kNone,  // a list or a node below statement level: nothing to re-parse
  kModule,
  kProgramUnit,
  kDo,
  kDoAll,
  kIf,
  kParallel,
  kParallelLoop,
  kStatement,
};

// Parses `tokens` as `goal` in the current tree table and stores the built
// subtree through `root`. The tokens' parts move into the tree. Returns false
// when the tokens do not form one `goal` (the module goal always succeeds:
// structure errors are recovered and marked on the nodes).
bool fp2_Parse(ParseGoal goal, std::vector<StatementToken>& tokens, AST_INDEX* root);

// The goal for re-parsing from `node`.
ParseGoal fp2_Synch(AST_INDEX node);

// Frees a subtree built by fp2_Parse.
void fp2_Destroy(AST_INDEX node);

// Parses statement texts (as the statement reader delivers them) into a
// module tree rooted at a GLOBAL node, in the current tree table.
AST_INDEX ParseModuleTexts(const std::vector<std::string>& texts);

// Reads a fixed-form source file with its includes and parses it; null when
// the file cannot be opened.
AST_INDEX ParseFortranFile(std::string_view path);

}  // namespace korvex
