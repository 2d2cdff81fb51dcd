// Messages and parse error codes of the parser.
#include "syntax/parse_errors.h"

#include "util/string_buffer.h"

namespace korvex {

// Words the message for a mismatched closing and keeps a parse code in a node's error word beside
// the semantic one.
std::string MismatchMessage(std::string_view closing, std::string_view construct) {
  return Format("%.*s not matched with preceeding %.*s.", static_cast<int>(closing.size()),
                closing.data(), static_cast<int>(construct.size()), construct.data());
}

void SetParseErrorCode(AST_INDEX node, int code) {
  // Setting code 2 on 0x00010007 gives 0x00020007: the low half survives.
  const std::uint32_t semantic = ast_get_error_code(node) & 0xFFFFu;
  ast_put_error_code(node, (static_cast<std::uint32_t>(code) << 16) | semantic);
}

int GetParseErrorCode(AST_INDEX node) { return static_cast<int>(ast_get_error_code(node) >> 16); }

}  // namespace korvex
