// The statement parser: one statement text (a card with its continuation
// lines, or a comment line) becomes a statement token. A statement that does
// not parse becomes an ERROR node holding the first message and the text.
#pragma once

#include <string>
#include <string_view>

#include "syntax/statement_token.h"

namespace korvex {

// Parses `text` into `token`, building nodes in the current tree table.
// Returns true when the statement parsed; otherwise the token is of class
// kError and its first part an ERROR node (message, statement text).
bool fp1_Parse(std::string_view text, StatementToken* token);

// A token whose parts are deep copies of `token`'s.
StatementToken fp1_Copy(const StatementToken& token);
// Frees the parts of `token` that are not linked into a tree and clears it.
void fp1_Destroy(StatementToken& token);

// The statement's characters for an ERROR node: end-of-line marks between
// lines become a newline and a continuation card prefix; the final mark goes.
std::string StatementTextForError(std::string_view text);

}  // namespace korvex
