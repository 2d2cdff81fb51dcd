// Building the common-block summaries of a checked tree: the blocks each
// procedure and ENTRY declares and the pieces its statements mention.
#include <string>

#include "program/common_summary.h"
#include "program/summary_entries.h"
#include "semantics/fort_tree.h"
#include "semantics/storage_queries.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_walk.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Each summary is built in two steps: the symbol table first supplies an entry for every common
// block the entry point declares, then a walk over the statements adds the pieces they mention to
// those entries. The order matters, because recording a mention looks up its block and asserts
// that the entry exists. The walk callbacks get the symbol table and the summary through a
// MentionWalk handed along as untyped data.
void AddDeclaredBlocks(SymDescriptor& sd, ProcCommonSummary& summary) {
  fst_ForAll(sd, [&summary](SymDescriptor& table, fst_index_t row) {
    const int objectClass = static_cast<int>(fst_GetFieldByIndex(table, row, SYMTAB_OBJECT_CLASS));
    if ((objectClass & OC_IS_COMMON_NAME) == 0) return;
    const auto size = static_cast<std::uint32_t>(fst_GetFieldByIndex(table, row, SYMTAB_SIZE));
    summary.GetSummaries().AddEntry(
        std::make_unique<ProcCommonSummariesEntry>(fst_GetName(table, row), size));
  });
}

// Declarations and invocations name a variable without touching it.
bool IsMention(ReferenceAccessType access) {
  return access == at_noaccess || access == at_ref || access == at_mod;
}

struct MentionWalk {
  SymDescriptor& sd;
  ProcCommonSummary& summary;
};

void RecordMention(AST_INDEX identifier, ReferenceAccessType access, void* data) {
  if (!IsMention(access)) return;
  auto& walk = *static_cast<MentionWalk*>(data);
  const SummarySymbol symbol = LookupSummarySymbol(walk.sd, SummaryLeafText(identifier));
  // Only variables with SC_GLOBAL go on, since the leader found below must name a common block
  // this summary holds.
  if (!symbol.IsVariable() || !symbol.Has(SC_GLOBAL)) return;
  // Starts at -1 so that a lookup which finds no leader trips the assertion.
  fst_index_t leader = -1;
  int offset = 0;
  int size = 0;
  fst_Symbol_To_EquivLeader_Offset_Size(walk.sd, symbol.row, leader, offset, size);
  KORVEX_ASSERT(leader >= 0);
  // The leader is the block's own row, so its name serves both as the key of the entry and as the
  // leader of the recorded piece.
  const std::string& block = fst_GetName(walk.sd, leader);
  ProcCommonSummariesEntry* entry = walk.summary.GetEntryForCommon(block);
  KORVEX_ASSERT(entry != nullptr);
  entry->Mentioned(block, offset, static_cast<std::uint32_t>(size));
}

int VisitStatement(AST_INDEX stmt, int /*level*/, void* data) {
  walkIDsInStmt(stmt, RecordMention, data);
  return WALK_CONTINUE;
}

std::unique_ptr<ProcCommonSummary> CreateProcCommonSummary(FortTree& tree,
                                                           const SummaryEntryPoint& entry) {
  SymDescriptor* sd = ft_SymGetTable(tree, entry.name);
  KORVEX_ASSERT(sd != nullptr);
  auto summary = std::make_unique<ProcCommonSummary>(entry.name);
  AddDeclaredBlocks(*sd, *summary);
  MentionWalk walk{*sd, *summary};
  const AST_INDEX body = gen_get_stmt_list(entry.unit);
  // Without a node there is nothing to walk, and the summary keeps its declared blocks with no
  // mentions.
  if (ast_node(body) != nullptr) walk_statements_v(body, 0, VisitStatement, nullptr, &walk);
  return summary;
}

}  // namespace

std::unique_ptr<ModuleCommonSummaries> CollectCommonSummaries(FortTree& tree) {
  auto summaries = std::make_unique<ModuleCommonSummaries>();
  ForEachSummaryEntryPoint(ft_Root(tree), [&](const SummaryEntryPoint& entry) {
    summaries->AddEntry(CreateProcCommonSummary(tree, entry));
  });
  return summaries;
}

}  // namespace korvex
