// The module text: one text line per statement or comment line of a module,
// in source order, each bound to the tree node of its statement. It is filled
// by importing a source file (read, then parsed) and kept in step with the
// tree by unparsing whatever subtree a rewrite announces as changed.
//
// Parsing, unparsing and the error state of a checked tree live in other
// components; the module text reaches them through the three narrow hook
// interfaces below, which those components implement.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/ast.h"
#include "syntax/statement_token.h"
#include "util/formatted_file.h"

namespace korvex {

class FortTextTree;

// Bracket kinds of a line.
inline constexpr int kSimpleLine = 0;
inline constexpr int kOpeningLine = 1;
inline constexpr int kClosingLine = 2;

// Width of the per-node block the module text attaches to its tree, and the
// slot in it that holds a node's tag.
inline constexpr int kTextSideArrayWidth = 5;
inline constexpr int kTagSlot = 0;

// Columns before the statement field; a line's reported indentation adds them.
inline constexpr int kStatementColumn = 6;

// Imports that deliver more lines than this with more than one program unit
// get the advice to split the file.
inline constexpr int kSplitAdviceLines = 2000;

// A text line. Characters are 16 bits wide: the character in the low byte,
// display attributes in the high byte.
struct TT_Line {
  AST_INDEX lineNode = ast_null_node;
  int bracket = kSimpleLine;  // kSimpleLine, kOpeningLine or kClosingLine
  int indent = 0;             // nesting depth in columns
  int conceal = 0;
  int tt_tag = 0;
  std::u16string text;
  bool textValid = false;  // false: `text` must be rendered by the unparser
  // The statement token; for a line made by the unparser, `key` names the
  // line's template and token.parts hold its parts.
  StatementToken token;
  int key = 0;
};

// The statement and structure parsers.
class FortTextParser {
 public:
  virtual ~FortTextParser() = default;
  // Parses one statement text into `token`; false when it did not parse (the
  // token then carries the ERROR node).
  virtual bool ParseStatement(FortTextTree& ftt, std::u16string_view text,
                              StatementToken& token) = 0;
  // Builds the module's tree (a GLOBAL node) from the tokens of lines
  // [first, first + count), binding every line to its node with
  // ftt_SetLineNode; null when the structure parser found a syntax error.
  virtual AST_INDEX ParseModule(FortTextTree& ftt, int first, int count) = 0;
};

// The unparser.
class FortTextUnparser {
 public:
  virtual ~FortTextUnparser() = default;
  // The line records of the subtree at `node` at nesting `indent` (text not
  // yet rendered).
  virtual std::vector<TT_Line> UnparseLines(FortTextTree& ftt, AST_INDEX node, int indent) = 0;
  // The characters of one line.
  virtual std::u16string RenderLine(FortTextTree& ftt, const TT_Line& line) = 0;
};

// The error state of the checked tree that holds the module's syntax tree.
class FortTextErrors {
 public:
  virtual ~FortTextErrors() = default;
  virtual bool IsErroneous(AST_INDEX node, int bracket) = 0;
  virtual std::string ErrorMessage(AST_INDEX node, int bracket) = 0;
};

// The components a module text works with; any of them may be absent, which
// leaves lines unparsed, unrendered or free of errors respectively. They must
// outlive the module text.
struct FortTextTreeHooks {
  FortTextParser* parser = nullptr;
  FortTextUnparser* unparser = nullptr;
  FortTextErrors* errors = nullptr;
};

class FortTextTree {
 public:
  FortTextTree(Asttab* tree, FortTextTreeHooks hooks);
  ~FortTextTree();
  FortTextTree(const FortTextTree&) = delete;
  FortTextTree& operator=(const FortTextTree&) = delete;

 private:
  // The subtree announced by ftt_TreeWillChange and the lines it occupied.
  struct PendingChange {
    AST_INDEX node = ast_null_node;
    int first = 0;
    int count = 0;
    int indent = 0;
  };

  friend int ftt_NumLines(const FortTextTree& ftt);
  friend std::string ftt_GetTextLine(FortTextTree& ftt, int i);
  friend int ftt_GetLineInfo(const FortTextTree& ftt, int i, AST_INDEX& node, int& bracket);
  friend int ftt_GetLineIndent(const FortTextTree& ftt, int i);
  friend bool ftt_IsErroneous(const FortTextTree& ftt, int i);
  friend int ftt_GetErrorMessage(const FortTextTree& ftt, int i, std::string& buffer);
  friend int ftt_InsertTextLine(FortTextTree& ftt, int i, std::u16string_view text);
  friend void ftt_BeginEdit(FortTextTree& ftt);
  friend void ftt_EndEdit(FortTextTree& ftt);
  friend void ftt_TreeWillChange(FortTextTree& ftt, AST_INDEX node);
  friend void ftt_TreeChanged(FortTextTree& ftt, AST_INDEX node);
  friend int ftt_Write(const FortTextTree& ftt, FormattedFile& file);
  friend int ftt_Read(FortTextTree& ftt, FormattedFile& file);
  friend const StatementToken* ftt_GetLineToken(const FortTextTree& ftt, int i);
  friend int ftt_SetLineNode(FortTextTree& ftt, int i, AST_INDEX node, int bracket);
  friend int ftt_BindLine(FortTextTree& ftt, int i, const TT_Line& shape);
  friend Asttab* ftt_Tree(const FortTextTree& ftt);
  friend std::uint32_t ftt_TagOfNode(const FortTextTree& ftt, AST_INDEX node);
  friend int ftt_SideArraySlot(const FortTextTree& ftt);

  bool ValidLine(int i) const { return i >= 0 && i < static_cast<int>(lines_.size()); }
  std::optional<PendingChange> LinesOf(AST_INDEX subtree) const;
  void ParseNewLines();
  void ApplyPendingChange();
  void RegenerateLines(int first, int count, AST_INDEX node, int indent);
  bool IsInTree(AST_INDEX node) const;
  std::uint32_t TagNode(AST_INDEX node);
  void RebuildTagsFromTree();

  Asttab* tree_;
  FortTextTreeHooks hooks_;
  int side_array_base_ = -1;
  std::vector<TT_Line> lines_;
  int edit_depth_ = 0;
  bool lines_inserted_ = false;    // parse when the edit ends
  bool change_announced_ = false;  // tree changed inside an edit
  std::optional<PendingChange> pending_;
  std::uint32_t next_tag_ = 1;       // tag counter: the next tag handed out
  std::uint32_t regenerations_ = 0;  // tag counter: full regenerations so far
};

// Creates the module text of `tree` (which it does not own and which must
// outlive it) and attaches its per-node block to the tree.
std::unique_ptr<FortTextTree> ftt_Create(Asttab* tree, FortTextTreeHooks hooks);
void ftt_Close(std::unique_ptr<FortTextTree> ftt);

int ftt_NumLines(const FortTextTree& ftt);
// The line's characters as a plain string ("" for a line number out of range).
std::string ftt_GetTextLine(FortTextTree& ftt, int i);
// The line's node and bracket; -1 for a line number out of range.
int ftt_GetLineInfo(const FortTextTree& ftt, int i, AST_INDEX& node, int& bracket);
// The line's indentation in columns (its nesting plus 6); -1 out of range.
int ftt_GetLineIndent(const FortTextTree& ftt, int i);
bool ftt_IsErroneous(const FortTextTree& ftt, int i);
// Sets `buffer` to the line's error message; -1 when the line is not erroneous.
int ftt_GetErrorMessage(const FortTextTree& ftt, int i, std::string& buffer);

// Calls `correct` or `erroneous` with the text of each line by its state, and
// `message` with the error message after each erroneous line.
struct ListingHandlers {
  std::function<void(const std::string& line)> correct;
  std::function<void(const std::string& line)> erroneous;
  std::function<void(const std::string& message)> message;
};
void ftt_Listing(FortTextTree& ftt, const ListingHandlers& handlers);

// Inserts a new, still unbound line before line i (i == ftt_NumLines appends).
// Returns 0, or -1 for a position out of range.
int ftt_InsertTextLine(FortTextTree& ftt, int i, std::u16string_view text);
int ftt_InsertTextLine(FortTextTree& ftt, int i, std::string_view text);

// Edits nest; when the outermost one ends, inserted lines are parsed into the
// tree and a tree change announced inside the edit is applied to the lines.
void ftt_BeginEdit(FortTextTree& ftt);
void ftt_EndEdit(FortTextTree& ftt);

// Announce a rewrite of the tree at `node`: the first notes the enclosing
// statement (or the whole module) and the lines it occupies; the second
// replaces those lines by the subtree unparsed again, or regenerates every
// line when the noted subtree is no longer part of the tree.
void ftt_TreeWillChange(FortTextTree& ftt, AST_INDEX node);
void ftt_TreeChanged(FortTextTree& ftt, AST_INDEX node);

// Reads the file at `path` and its include files into the module text inside
// one edit, with marker comments around every include file; prints the advice
// to split a large file of several program units. Returns -1 when the file
// cannot be opened, else 0.
int ftt_ImportFromTextFile(std::string_view path, FortTextTree& ftt);

// True for a statement text (not a comment line) that is an END statement.
bool ftt_IsEndStatement(std::string_view text);

// The saved form: two tag counters, the tag pairs, the end cookie. Lines are
// not saved; reading regenerates them from the tree. 0 on success, -1 on
// failure.
int ftt_Write(const FortTextTree& ftt, FormattedFile& file);
int ftt_Read(FortTextTree& ftt, FormattedFile& file);

// For the parser: a line's statement token (null out of range) and binding a
// line to its node.
const StatementToken* ftt_GetLineToken(const FortTextTree& ftt, int i);
int ftt_SetLineNode(FortTextTree& ftt, int i, AST_INDEX node, int bracket);
// Binds line i as `shape` (a line made by the unparser) lays it out: node,
// bracket, indentation, conceal value, template key and parts; the line keeps
// its text. -1 for a line number out of range.
int ftt_BindLine(FortTextTree& ftt, int i, const TT_Line& shape);
Asttab* ftt_Tree(const FortTextTree& ftt);
// A node's tag (0 when it has none).
std::uint32_t ftt_TagOfNode(const FortTextTree& ftt, AST_INDEX node);
// The first slot of the per-node block (kTextSideArrayWidth wide) that the
// checked tree saves and restores with the tree; -1 without a tree.
int ftt_SideArraySlot(const FortTextTree& ftt);

}  // namespace korvex
