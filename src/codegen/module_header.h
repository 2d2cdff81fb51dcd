// The header put at the top of every translated module: the disclaimer with
// the date of generation and the release date of the translator.
#pragma once

#include <string>
#include <vector>

#include "syntax/ast.h"

namespace korvex {

// The comment texts of the header for the given date ("MM/DD/YY").
std::vector<std::string> DisclaimerLines(const std::string& date);

// Today's local date as strftime's "%D" gives it.
std::string TodaysDate();

// Inserts the header comments at the front of the unit list of `root`,
// which must be the module's GLOBAL node (assertion report otherwise).
void AddDisclaimer(AST_INDEX root);

}  // namespace korvex
