// The header of a translated module.
#include "codegen/module_header.h"

#include <ctime>

#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "treetools/tree_builders.h"
#include "util/reports.h"

namespace korvex {
namespace {

// The release date of the translator, as the driver's banner shows it.
constexpr const char* kCompiledDate = "June, 1998";

// AddDisclaimer builds one comment from each string, so the line breaks of the notice are the ones
// made here.
constexpr const char* kNoticeLines[] = {
    "   This software was prepared as an account of work sponsored by",
    "   its authors' institutions. Neither the authors nor their",
    "   institutions, nor any of their employees, make any warranty,",
    "   express or implied, or assume any legal liability or",
    "   responsibility for the accuracy, completeness or usefulness of",
    "   this code or of any information, apparatus, product or process",
    "   disclosed, or represent that its use would not infringe",
    "   privately owned rights. Check the derivatives it computes",
    "   before relying on them.",
};

}  // namespace

// Gives 15 lines: five with the title, the two dates and blanks, nine of notice and a closing
// blank. The date is inserted as it comes, so an empty one leaves a gap in the sentence and is not
// reported.
std::vector<std::string> DisclaimerLines(const std::string& date) {
  std::vector<std::string> lines{
      "                           DISCLAIMER",
      "",
      "   This file was generated on " + date + " by the version of",
      std::string("   KORVEX compiled on ") + kCompiledDate + ".",
      "",
  };
  lines.insert(lines.end(), std::begin(kNoticeLines), std::end(kNoticeLines));
  lines.emplace_back("");
  return lines;
}

std::string TodaysDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // "%D" needs eight characters and the terminator: 1 June 1998 becomes "06/01/98". If the text
  // did not fit, strftime would return 0 and the result would be empty.
  char text[9] = {};
  if (std::strftime(text, sizeof text, "%D", &local) == 0) return "";
  return text;
}

void AddDisclaimer(AST_INDEX root) {
  KORVEX_ASSERT(ast_get_node_type(root) == GLOBAL);
  // The header lines become siblings of the program units, so a later walk over this list has to
  // expect COMMENT nodes in it.
  const AST_INDEX units = ast_get_son_n(root, 1);
  const std::vector<std::string> lines = DisclaimerLines(TodaysDate());
  // Inserting each at the front in reverse order keeps the order above.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    list_insert_first(units, TreeTool_BuildComment(*line));
  }
}

}  // namespace korvex
