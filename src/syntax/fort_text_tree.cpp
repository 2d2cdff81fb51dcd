// The module text: lines bound to statement nodes, import, edits and the
// tree-change notifications, and its saved form.
#include "syntax/fort_text_tree.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "syntax/ast_gen.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_tree.h"
#include "syntax/source_lines.h"
#include "syntax/statement_reader.h"

namespace korvex {

namespace {

// Holds a module as text lines bound to tree nodes and keeps the two in step. Inserted lines are
// parsed into a new tree, at once or when the outermost edit ends. For a change to the tree,
// ftt_TreeWillChange must come first to note which lines are affected, and ftt_TreeChanged then
// has them unparsed again. Each bound node carries a tag in a side array, and the saved form
// relies on that array to find the tags again.
constexpr std::string_view kIncludeStartMarker = "C       Start of include file ";
constexpr std::string_view kIncludeEndMarker = "C       End of include file ";

// More tag pairs than this in a saved form means the file is damaged.
constexpr std::int32_t kMaxSavedTags = 1 << 26;

// The cast to unsigned keeps bytes above 0x7f from being sign-extended: byte 0xE9 becomes 0x00E9,
// not 0xFFE9.
std::u16string Widen(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (const char c : text) wide.push_back(static_cast<unsigned char>(c));
  return wide;
}

// Reverses Widen exactly; of a wider character only the low byte is kept.
std::string Narrow(std::u16string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (const char16_t c : text) plain.push_back(static_cast<char>(c & 0xff));
  return plain;
}

// A statement may be re-unparsed on its own, and so may the whole module; an
// arm of a block IF or of a PARBEGIN only within its construct.
bool IsResynchPoint(AST_INDEX node) {
  const int type = ast_get_node_type(node);
  if (type == GUARD || type == PARALLEL_CASE) return false;
  return type == GLOBAL || is_statement(node);
}

// Climbs with tree_out, so list elements lead on to the owner of their list. A node counts as its
// own ancestor, and a null node has none.
bool IsAncestorOrSelf(AST_INDEX ancestor, AST_INDEX node) {
  for (AST_INDEX n = node; n != ast_null_node; n = tree_out(n)) {
    if (n == ancestor) return true;
  }
  return false;
}

// The bytes are handed over as they lie in memory, so the number has the byte order of the
// machine.
int WriteInt32(FormattedFile& file, std::int32_t value) {
  return file.db_buffered_write(&value, sizeof value);
}

int ReadInt32(FormattedFile& file, std::int32_t& value) {
  return file.db_buffered_read(&value, sizeof value);
}

void PrintSplitAdvice(std::string_view path) {
  std::fputs("We strongly recommend that you use 'fsplit' to break the\n", stderr);
  std::fprintf(stderr, "         %.*s\n", static_cast<int>(path.size()), path.data());
  std::fputs("into multiple source files in order to reduce the memory\n", stderr);
  std::fputs("required to process your program.\n", stderr);
}

}  // namespace

FortTextTree::FortTextTree(Asttab* tree, FortTextTreeHooks hooks) : tree_(tree), hooks_(hooks) {
  // Every node starts with zeros in its block, which is why tag 0 can mean that no tag was given
  // yet.
  const std::array<int, kTextSideArrayWidth> initial{};
  if (tree_ != nullptr) {
    side_array_base_ = ast_attach_side_array(tree_, kTextSideArrayWidth, initial.data());
  }
}

FortTextTree::~FortTextTree() {
  // The tree is still used here, so it must outlive this object.
  if (tree_ != nullptr && side_array_base_ >= 0) ast_detach_side_array(tree_, side_array_base_);
}

std::unique_ptr<FortTextTree> ftt_Create(Asttab* tree, FortTextTreeHooks hooks) {
  return std::make_unique<FortTextTree>(tree, hooks);
}

void ftt_Close(std::unique_ptr<FortTextTree> ftt) { ftt.reset(); }

// ---- lines ----

int ftt_NumLines(const FortTextTree& ftt) { return static_cast<int>(ftt.lines_.size()); }

std::string ftt_GetTextLine(FortTextTree& ftt, int i) {
  if (!ftt.ValidLine(i)) return {};
  TT_Line& line = ftt.lines_[i];
  // Text is rendered on first request and then kept, which is why reading a line needs a non-const
  // tree.
  if (!line.textValid && ftt.hooks_.unparser != nullptr) {
    // The unparser works on the selected tree, so this one is selected for the call and the
    // caller's selection is put back.
    Asttab* previous = ast_select(ftt.tree_);
    line.text = ftt.hooks_.unparser->RenderLine(ftt, line);
    line.textValid = true;
    ast_restore_selection(previous);
  }
  return Narrow(line.text);
}

int ftt_GetLineInfo(const FortTextTree& ftt, int i, AST_INDEX& node, int& bracket) {
  // On a bad index both outputs stay untouched.
  if (!ftt.ValidLine(i)) return -1;
  node = ftt.lines_[i].lineNode;
  bracket = ftt.lines_[i].bracket;
  return 0;
}

int ftt_GetLineIndent(const FortTextTree& ftt, int i) {
  return ftt.ValidLine(i) ? ftt.lines_[i].indent + kStatementColumn : -1;
}

bool ftt_IsErroneous(const FortTextTree& ftt, int i) {
  if (!ftt.ValidLine(i) || ftt.hooks_.errors == nullptr) return false;
  const TT_Line& line = ftt.lines_[i];
  // Errors are looked up by node and bracket, so a line not bound to a node cannot be erroneous.
  return line.lineNode != ast_null_node &&
         ftt.hooks_.errors->IsErroneous(line.lineNode, line.bracket);
}

int ftt_GetErrorMessage(const FortTextTree& ftt, int i, std::string& buffer) {
  if (!ftt_IsErroneous(ftt, i)) return -1;
  const TT_Line& line = ftt.lines_[i];
  buffer = ftt.hooks_.errors->ErrorMessage(line.lineNode, line.bracket);
  return 0;
}

// Each line goes either to `correct` or to `erroneous` followed by `message`; a handler that is
// not set is skipped.
void ftt_Listing(FortTextTree& ftt, const ListingHandlers& handlers) {
  for (int i = 0; i < ftt_NumLines(ftt); ++i) {
    const std::string text = ftt_GetTextLine(ftt, i);
    std::string message;
    if (ftt_GetErrorMessage(ftt, i, message) != 0) {
      if (handlers.correct) handlers.correct(text);
      continue;
    }
    if (handlers.erroneous) handlers.erroneous(text);
    if (handlers.message) handlers.message(message);
  }
}

int ftt_InsertTextLine(FortTextTree& ftt, int i, std::u16string_view text) {
  // An index equal to the number of lines is allowed and appends.
  if (i < 0 || i > ftt_NumLines(ftt)) return -1;
  TT_Line line;
  line.text.assign(text);
  line.textValid = true;
  ftt.lines_.insert(ftt.lines_.begin() + i, std::move(line));
  ftt.lines_inserted_ = true;
  // Outside an edit each insertion parses the whole module again, so several insertions belong
  // between ftt_BeginEdit and ftt_EndEdit.
  if (ftt.edit_depth_ == 0) ftt.ParseNewLines();
  return 0;
}

int ftt_InsertTextLine(FortTextTree& ftt, int i, std::string_view text) {
  return ftt_InsertTextLine(ftt, i, std::u16string_view(Widen(text)));
}

// The pointer leads into the line array, so it is good only until lines are inserted or
// regenerated.
const StatementToken* ftt_GetLineToken(const FortTextTree& ftt, int i) {
  return ftt.ValidLine(i) ? &ftt.lines_[i].token : nullptr;
}

int ftt_SetLineNode(FortTextTree& ftt, int i, AST_INDEX node, int bracket) {
  if (!ftt.ValidLine(i)) return -1;
  TT_Line& line = ftt.lines_[i];
  line.lineNode = node;
  line.bracket = bracket;
  line.tt_tag = static_cast<int>(ftt.TagNode(node));
  return 0;
}

// Takes over binding and layout from `shape` but not its text: the line keeps the characters it
// was entered with. Of the token only the parts are copied.
int ftt_BindLine(FortTextTree& ftt, int i, const TT_Line& shape) {
  if (ftt_SetLineNode(ftt, i, shape.lineNode, shape.bracket) != 0) return -1;
  TT_Line& line = ftt.lines_[i];
  line.indent = shape.indent;
  line.conceal = shape.conceal;
  line.key = shape.key;
  line.token.parts = shape.token.parts;
  return 0;
}

Asttab* ftt_Tree(const FortTextTree& ftt) { return ftt.tree_; }

std::uint32_t ftt_TagOfNode(const FortTextTree& ftt, AST_INDEX node) {
  // 0 serves for a null node, a missing side array and a node without a tag alike.
  if (node == ast_null_node || ftt.side_array_base_ < 0) return 0;
  return static_cast<std::uint32_t>(ast_get_side_array(ftt.side_array_base_, node, kTagSlot));
}

int ftt_SideArraySlot(const FortTextTree& ftt) { return ftt.side_array_base_; }

// A tag is given on first use and kept afterwards, so all lines bound to one node share it.
std::uint32_t FortTextTree::TagNode(AST_INDEX node) {
  if (node == ast_null_node || side_array_base_ < 0) return 0;
  std::uint32_t tag = ftt_TagOfNode(*this, node);
  if (tag == 0) {
    tag = next_tag_++;
    ast_put_side_array(side_array_base_, node, kTagSlot, static_cast<int>(tag));
  }
  return tag;
}

// ---- edits and parsing ----

void ftt_BeginEdit(FortTextTree& ftt) { ++ftt.edit_depth_; }

void ftt_EndEdit(FortTextTree& ftt) {
  // An end without a matching begin is ignored, so the depth cannot fall below zero.
  if (ftt.edit_depth_ == 0) return;
  if (--ftt.edit_depth_ > 0) return;
  // Parsing comes first because it may replace the tree; a pending change to a node of the old
  // tree is then seen to be outside the new one and the whole module is redone.
  if (ftt.lines_inserted_) ftt.ParseNewLines();
  if (ftt.change_announced_) ftt.ApplyPendingChange();
}

// The batch program inserts lines only when importing, so the whole module is
// parsed again; the tree it builds replaces the old one.
void FortTextTree::ParseNewLines() {
  lines_inserted_ = false;
  if (hooks_.parser == nullptr || tree_ == nullptr) return;
  Asttab* previous = ast_select(tree_);
  // Every line gets its token before ParseModule runs over the full range of lines. Old bindings
  // are cleared as well, since their nodes may be freed below.
  for (TT_Line& line : lines_) {
    line.token = StatementToken{};
    line.lineNode = ast_null_node;
    hooks_.parser->ParseStatement(*this, line.text, line.token);
  }
  const AST_INDEX old_root = tree_->root;
  const AST_INDEX root = hooks_.parser->ParseModule(*this, 0, static_cast<int>(lines_.size()));
  // The old tree is freed only when the parser built a different root; otherwise the tree in use
  // would be destroyed.
  if (old_root != ast_null_node && old_root != root) tree_free(old_root);
  ast_setroot(tree_, root);
  ast_restore_selection(previous);
}

// ---- tree changes ----

bool FortTextTree::IsInTree(AST_INDEX node) const {
  // Liveness is tested first, because a freed node has no father links to climb.
  return tree_ != nullptr && ast_is_live(node) && IsAncestorOrSelf(tree_->root, node);
}

// The lines a subtree occupies: a run that starts with the subtree's own line.
std::optional<FortTextTree::PendingChange> FortTextTree::LinesOf(AST_INDEX subtree) const {
  PendingChange change{subtree, 0, 0, 0};
  for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
    const TT_Line& line = lines_[i];
    // Unbound lines are skipped here, but one lying between two lines of the subtree still falls
    // within the run.
    if (line.lineNode == ast_null_node || !IsAncestorOrSelf(subtree, line.lineNode)) continue;
    if (change.count == 0) {
      // If the first line found belongs to a descendant, the subtree has no opening line of its
      // own and cannot be redone alone.
      if (line.lineNode != subtree) return std::nullopt;
      change.first = i;
      change.indent = line.indent;
    }
    change.count = i - change.first + 1;
  }
  if (change.count == 0) return std::nullopt;
  return change;
}

// Climbs from `node` to the nearest subtree that has lines of its own to
// replace (a statement nested in a logical IF has none: its IF has them).
void ftt_TreeWillChange(FortTextTree& ftt, AST_INDEX node) {
  // This has to run while tree and lines still agree, since both the climb and the line search use
  // the state before the change.
  if (ftt.tree_ == nullptr) return;
  const AST_INDEX root = ftt.tree_->root;
  AST_INDEX subtree = node;
  std::optional<FortTextTree::PendingChange> change;
  while (subtree != ast_null_node && subtree != root) {
    if (IsResynchPoint(subtree) && (change = ftt.LinesOf(subtree))) break;
    subtree = tree_out(subtree);
  }
  // Nothing below the root qualified, so all lines are replaced.
  if (!change) change = FortTextTree::PendingChange{root, 0, ftt_NumLines(ftt), 0};
  if (ftt.pending_) {
    // Two announcements before one change: the outer subtree covers both;
    // when neither holds the other, the whole module is redone.
    if (IsAncestorOrSelf(ftt.pending_->node, change->node)) return;
    if (!IsAncestorOrSelf(change->node, ftt.pending_->node)) {
      change = FortTextTree::PendingChange{root, 0, ftt_NumLines(ftt), 0};
    }
  }
  ftt.pending_ = change;
}

void ftt_TreeChanged(FortTextTree& ftt, AST_INDEX /*node*/) {
  // The node is not needed, as the announcement made before the change already chose the lines.
  // Within an edit the work waits for the outermost ftt_EndEdit.
  ftt.change_announced_ = true;
  if (ftt.edit_depth_ == 0) ftt.ApplyPendingChange();
}

void FortTextTree::ApplyPendingChange() {
  change_announced_ = false;
  std::optional<PendingChange> change = std::move(pending_);
  // Moving from an optional leaves it holding a value, so it has to be emptied explicitly.
  pending_.reset();
  if (hooks_.unparser == nullptr || tree_ == nullptr) return;
  // The whole module is redone when nothing was announced beforehand, when no lines were noted, or
  // when the noted node has since left the tree and can no longer stand for its lines.
  const bool whole =
      !change || change->count == 0 || !IsInTree(change->node) || change->node == tree_->root;
  if (whole) {
    // Only regenerations of the whole module are counted; the number goes into the saved form.
    ++regenerations_;
    RegenerateLines(0, static_cast<int>(lines_.size()), tree_->root, 0);
  } else {
    // The indent of the old first line is passed on, so the new lines keep their nesting.
    RegenerateLines(change->first, change->count, change->node, change->indent);
  }
}

// Replaces `count` lines from `first` with those unparsed from `node`; a null node simply removes
// them. The caller must give a range that lies within the lines.
void FortTextTree::RegenerateLines(int first, int count, AST_INDEX node, int indent) {
  std::vector<TT_Line> fresh;
  if (node != ast_null_node) {
    Asttab* previous = ast_select(tree_);
    fresh = hooks_.unparser->UnparseLines(*this, node, indent);
    ast_restore_selection(previous);
  }
  // A node that already has a tag keeps it, so tags stay stable when lines are rebuilt.
  for (TT_Line& line : fresh) line.tt_tag = static_cast<int>(TagNode(line.lineNode));
  lines_.erase(lines_.begin() + first, lines_.begin() + first + count);
  // The position is computed afresh because erasing invalidates earlier iterators.
  lines_.insert(lines_.begin() + first, std::make_move_iterator(fresh.begin()),
                std::make_move_iterator(fresh.end()));
}

// ---- import ----

bool ftt_IsEndStatement(std::string_view text) {
  // Comment lines are delivered with a newline, statements with an end mark.
  if (text.empty() || text.back() == '\n') return false;
  std::string word;
  // The search starts behind the label field, so a labelled END is still found.
  for (std::size_t i = kLabelFieldColumns; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '!') break;
    if (c == ' ' || c == '\t' || c == kEndOfLineMark) continue;
    word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // A fourth letter rules the line out: END IF yields "endi" and ENDDO yields "endd". Blanks are
    // ignored, so E N D counts as END.
    if (word.size() > 3) return false;
  }
  return word == "end";
}

int ftt_ImportFromTextFile(std::string_view path, FortTextTree& ftt) {
  int depth = 0;
  int delivered = 0;
  int units = 0;
  auto append = [&ftt](std::string_view text) { ftt_InsertTextLine(ftt, ftt_NumLines(ftt), text); };
  TextTraversalHandlers handlers;
  handlers.push = [&](const std::string& file) {
    // The outermost file gets no markers. It raises the depth from 0 to 1, an include goes from 1
    // to 2 and is marked, and the pop handler mirrors this.
    if (depth++ > 0) append(std::string(kIncludeStartMarker) + file + "\n");
  };
  handlers.pop = [&](const std::string& file) {
    if (--depth > 0) append(std::string(kIncludeEndMarker) + file + "\n");
  };
  handlers.line = [&](const std::string& text) {
    ++delivered;
    if (ftt_IsEndStatement(text)) ++units;
    append(text);
  };
  // The edit holds back parsing until all lines are in, so a file of any length is parsed once.
  ftt_BeginEdit(ftt);
  const int result = ftt_TraverseText(path, handlers);
  ftt_EndEdit(ftt);
  // The advice needs a long text and at least two END statements, since a single unit cannot be
  // split. Include markers are not part of the count.
  if (delivered > kSplitAdviceLines && units > 1) PrintSplitAdvice(path);
  return result;
}

// ---- saved form ----

int ftt_Write(const FortTextTree& ftt, FormattedFile& file) {
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  for (const TT_Line& line : ftt.lines_) {
    // Lines without a tag and lines whose node has been freed are left out, so the count written
    // is that of the pairs.
    if (line.tt_tag != 0 && ast_is_live(line.lineNode)) {
      pairs.emplace_back(line.tt_tag, static_cast<std::int32_t>(line.lineNode));
    }
  }
  // The form is the next tag, the regeneration count, the number of pairs, the pairs and a closing
  // cookie. With two pairs, 12 + 16 = 28 bytes come before the cookie. ftt_Read depends on this
  // order.
  if (WriteInt32(file, static_cast<std::int32_t>(ftt.next_tag_)) != 0 ||
      WriteInt32(file, static_cast<std::int32_t>(ftt.regenerations_)) != 0 ||
      WriteInt32(file, static_cast<std::int32_t>(pairs.size())) != 0) {
    return -1;
  }
  for (const auto& [tag, node] : pairs) {
    if (WriteInt32(file, tag) != 0 || WriteInt32(file, node) != 0) return -1;
  }
  return file.WriteCookie();
}

// The saved node handles belong to the tree as it was in memory when written;
// a tree read back has new handles, so tags are found again through the
// per-node block that the checked tree restores before the module text.
int ftt_Read(FortTextTree& ftt, FormattedFile& file) {
  std::int32_t next_tag = 0;
  std::int32_t regenerations = 0;
  std::int32_t count = 0;
  // A next tag below 1 is refused, because 0 has to remain free for untagged nodes.
  if (ReadInt32(file, next_tag) != 0 || ReadInt32(file, regenerations) != 0 ||
      ReadInt32(file, count) != 0 || next_tag < 1 || count < 0 || count > kMaxSavedTags) {
    return -1;
  }
  // The pairs are read only to move past them to the cookie; their values are dropped.
  for (std::int32_t k = 0; k < count; ++k) {
    std::int32_t tag = 0;
    std::int32_t node = 0;
    if (ReadInt32(file, tag) != 0 || ReadInt32(file, node) != 0) return -1;
  }
  if (file.ReadCookie() != 0) return -1;
  // Nothing in `ftt` changes before this point, so a failed read leaves it as it was.
  ftt.next_tag_ = static_cast<std::uint32_t>(next_tag);
  ftt.regenerations_ = static_cast<std::uint32_t>(regenerations);
  // The counter must be right before lines are regenerated, as that may hand out new tags which
  // could otherwise repeat one already in the tree.
  ftt.RebuildTagsFromTree();
  ftt.lines_.clear();
  ftt.pending_.reset();
  if (ftt.hooks_.unparser != nullptr && ftt.tree_ != nullptr) {
    // The lines were just cleared, so the range to replace is empty.
    ftt.RegenerateLines(0, 0, ftt.tree_->root, 0);
  }
  return 0;
}

// Keeps the tag counter ahead of every tag found in the tree.
void FortTextTree::RebuildTagsFromTree() {
  if (tree_ == nullptr || tree_->root == ast_null_node || side_array_base_ < 0) return;
  Asttab* previous = ast_select(tree_);
  for (AstIterator it(tree_->root); it.Current() != ast_null_node; ++it) {
    const std::uint32_t tag = ftt_TagOfNode(*this, it.Current());
    // With a saved counter of 5 and tags 3 and 9 in the tree, the counter ends at 10.
    if (tag >= next_tag_) next_tag_ = tag + 1;
  }
  ast_restore_selection(previous);
}

}  // namespace korvex
