// Helpers of the parser tests: a tree table selected for the test's life,
// parsing a fixture file or statement texts, and the fixture paths.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "parser_dump.h"
#include "syntax/ast.h"
#include "syntax/source_lines.h"
#include "syntax/structure_parser.h"

namespace korvex {

// A fresh tree table, current while the object lives.
class ScopedTreeTable {
 public:
  ScopedTreeTable() : table_(ast_create(&fortran_nodeinfo, 100, 100)) {
    previous_ = ast_select(table_.get());
  }
  ~ScopedTreeTable() { ast_select(previous_); }
  ScopedTreeTable(const ScopedTreeTable&) = delete;
  ScopedTreeTable& operator=(const ScopedTreeTable&) = delete;

  Asttab* get() { return table_.get(); }
  // Nodes allocated and not yet freed.
  int LiveNodes() const {
    return static_cast<int>(table_->stats.total_allocs - table_->stats.total_frees);
  }

 private:
  std::unique_ptr<Asttab> table_;
  Asttab* previous_ = nullptr;
};

inline std::string ParserFixture(const std::string& name) {
  return std::string(KORVEX_TEST_FIXTURES) + "/parser/" + name;
}

// A statement text as the statement reader delivers it: a card of label
// field and text, and the end-of-line mark.
inline std::string Card(const std::string& text, const std::string& label = "") {
  std::string card = label;
  card.resize(kLabelFieldColumns, ' ');
  return card + text + std::string(1, kEndOfLineMark);
}

// A card from a statement written with its label in front ("10 CONTINUE").
inline std::string LabelledCard(const std::string& statement) {
  const std::size_t digits = statement.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string::npos || statement[digits] != ' ') {
    return Card(statement);
  }
  return Card(statement.substr(digits + 1), statement.substr(0, digits));
}

inline AST_INDEX ParseCards(const std::vector<std::string>& statements) {
  std::vector<std::string> texts;
  for (const std::string& statement : statements) texts.push_back(LabelledCard(statement));
  return ParseModuleTexts(texts);
}

}  // namespace korvex
