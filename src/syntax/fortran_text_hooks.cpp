// The module text's parser and unparser hooks and its export.
#include "syntax/fortran_text_hooks.h"

#include "syntax/parser.h"
#include "syntax/structure_parser.h"
#include "syntax/unparser.h"

namespace korvex {

namespace {

// Connects the module text to the statement parser, the structure parser and the unparser by
// converting between its TT_Line and their UnparseLine, and writes the text out as an error
// listing or as fixed-form Fortran. On import, statement texts become tokens, the tokens of a line
// range become a tree, and that tree is unparsed once to learn which node and layout belong to
// each line. Later rewrites go the other way: a subtree yields line records, whose characters are
// rendered one line at a time.
std::string Narrow(std::u16string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (const char16_t c : text) plain.push_back(static_cast<char>(c & 0xff));
  return plain;
}

TT_Line ToTextLine(const UnparseLine& record) {
  TT_Line line;
  line.lineNode = record.node;
  line.bracket = record.bracket;
  line.indent = record.indent;
  line.conceal = record.conceal;
  line.key = static_cast<int>(record.key);
  line.token.parts = record.parts;
  return line;
}

UnparseLine ToUnparseLine(const TT_Line& line) {
  UnparseLine record;
  record.node = line.lineNode;
  record.bracket = line.bracket;
  record.indent = line.indent;
  record.conceal = line.conceal;
  record.tag = line.tt_tag;
  record.key = static_cast<LineTemplate>(line.key);
  record.parts = line.token.parts;
  return record;
}

bool IsSimpleToken(const StatementToken& token) {
  return token.stmt_class == StmtClass::kSimple || token.stmt_class == StmtClass::kError;
}

}  // namespace

bool FortranTextParser::ParseStatement(FortTextTree&, std::u16string_view text,
                                       StatementToken& token) {
  return fp1_Parse(Narrow(text), &token);
}

// Needs a token on every line of the range, because the pointer from ftt_GetLineToken is
// dereferenced unchecked. The tokens are copied, so the parser works on its own vector and not on
// the lines themselves.
AST_INDEX FortranTextParser::ParseModule(FortTextTree& ftt, int first, int count) {
  std::vector<StatementToken> tokens;
  tokens.reserve(static_cast<std::size_t>(count));
  for (int i = first; i < first + count; ++i) tokens.push_back(*ftt_GetLineToken(ftt, i));
  AST_INDEX root = ast_null_node;
  if (!fp2_Parse(ParseGoal::kModule, tokens, &root)) return root;
  std::vector<UnparseLine> shapes;
  unp2_Unparse(root, 0, shapes);
  if (static_cast<int>(shapes.size()) == count) {
    for (int k = 0; k < count; ++k) ftt_BindLine(ftt, first + k, ToTextLine(shapes[k]));
    return root;
  }
  // With differing numbers a position no longer identifies a line. Only simple and error tokens
  // are bound, through the node in parts[0]; other lines keep the binding they had.
  for (int i = first; i < first + count; ++i) {
    const StatementToken& token = *ftt_GetLineToken(ftt, i);
    if (IsSimpleToken(token)) ftt_SetLineNode(ftt, i, token.parts[0], kSimpleLine);
  }
  return root;
}

std::vector<TT_Line> FortranTextUnparser::UnparseLines(FortTextTree&, AST_INDEX node, int indent) {
  std::vector<UnparseLine> records;
  unp2_Unparse(node, indent, records);
  std::vector<TT_Line> lines;
  lines.reserve(records.size());
  for (const UnparseLine& record : records) lines.push_back(ToTextLine(record));
  return lines;
}

std::u16string FortranTextUnparser::RenderLine(FortTextTree&, const TT_Line& line) {
  RenderedText text;
  unp1_Unparse(ToUnparseLine(line), text);
  return text;
}

int ftt_WriteErrorListing(FortTextTree& ftt, std::FILE* file) {
  int errors = 0;
  ListingHandlers listing;
  listing.erroneous = [&errors, file](const std::string& line) {
    ++errors;
    std::fprintf(file, "%s\n", line.c_str());
  };
  listing.message = [file](const std::string& message) {
    std::fprintf(file, "%s\n", message.c_str());
  };
  ftt_Listing(ftt, listing);
  return errors;
}

int ftt_ExportToFile(FortTextTree& ftt, std::FILE* file, char continuation,
                     const CommentHandlers* handlers) {
  const ExportLineWriter writer = FileLineWriter(file);
  // Comment and leaf texts live in the module's own string table, so the
  // export must read through the module's tree whatever the caller selected.
  Asttab* const previous = ast_select(ftt_Tree(ftt));
  // A failing line ends the loop through its condition rather than by a return, so the caller's
  // tree selection is restored on that path too.
  int result = 0;
  for (int i = 0; i < ftt_NumLines(ftt) && result == 0; ++i) {
    AST_INDEX node = ast_null_node;
    int bracket = 0;
    ftt_GetLineInfo(ftt, i, node, bracket);
    const std::string text = ftt_GetTextLine(ftt, i);
    result = unp_ExportLine(node, text, continuation, handlers, writer);
  }
  ast_restore_selection(previous);
  return result;
}

}  // namespace korvex
