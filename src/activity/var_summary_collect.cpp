// Building the variable summaries of a checked tree: the floating variables
// of each procedure and ENTRY, the dependences its assignments make between
// them (closed transitively), the relevant variables named by storage, what
// each call site passes, and the exact storage aliases of the relevant
// variables.
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "activity/var_summary.h"
#include "options/binding_opt.h"
#include "program/common_summary.h"
#include "program/proc_summary.h"
#include "program/summary_entries.h"
#include "semantics/fort_tree.h"
#include "semantics/storage_queries.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_print.h"
#include "syntax/ast_walk.h"
#include "treetools/tree_builders.h"
#include "treetools/type_letters.h"
#include "util/interval_tree.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {

namespace {

int ObjectClass(SymDescriptor& sd, fst_index_t row) {
  return static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS));
}

int StorageClass(SymDescriptor& sd, fst_index_t row) {
  return static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS));
}

bool IsDataObject(SymDescriptor& sd, fst_index_t row) {
  return (ObjectClass(sd, row) & OC_IS_DATA) != 0;
}

LGrefType KindOf(SymDescriptor& sd, fst_index_t row) {
  return OCandSCToType(ObjectClass(sd, row), StorageClass(sd, row));
}

// A variable: a data object that is not a named constant or a statement
// function's dummy; a procedure name only where it holds a function result.
bool IsVariable(SymDescriptor& sd, fst_index_t row) {
  const int objectClass = ObjectClass(sd, row);
  if ((objectClass & OC_IS_DATA) == 0 || (objectClass & OC_IS_STMT_FUNC_DUMMY) != 0) return false;
  if ((StorageClass(sd, row) & SC_CONSTANT) != 0) return false;
  if ((objectClass & OC_IS_EXECUTABLE) != 0) return KindOf(sd, row) == LGrefIsFuncEntry;
  return true;
}

struct Storage {
  fst_index_t leader = -1;
  int offset = 0;
  int size = 0;
  bool operator==(const Storage&) const = default;
};

Storage StorageOf(SymDescriptor& sd, fst_index_t row) {
  Storage storage;
  fst_Symbol_To_EquivLeader_Offset_Size(sd, row, storage.leader, storage.offset, storage.size);
  return storage;
}

// The name by which the analysis knows a variable's storage. Saved locals
// carry their procedure's name, so that two procedures' saved locals never
// meet; a function's result carries its own name, so that it is told apart
// from the other variables of its storage.
std::unique_ptr<LocalGlobalRef> BuildLocalGlobalRef(SymDescriptor& sd, fst_index_t row) {
  const LGrefType kind = KindOf(sd, row);
  const Storage storage = StorageOf(sd, row);
  KORVEX_ASSERT(storage.leader >= 0);
  const std::string& leader = fst_GetName(sd, storage.leader);
  std::string text = leader;
  if (kind == LGrefIsLocalStatic) text = fst_ProcName(sd) + "+" + leader;
  if (kind == LGrefIsFuncEntry) text = leader + "(" + fst_GetName(sd, row) + ")";
  return std::make_unique<LocalGlobalRef>(kind, text, storage.offset,
                                          static_cast<std::uint32_t>(storage.size));
}

std::vector<AST_INDEX> ListElements(AST_INDEX list) {
  std::vector<AST_INDEX> elements;
  if (!is_list(list)) return elements;
  for (AST_INDEX e = list_first(list); e != ast_null_node; e = list_next(e)) elements.push_back(e);
  return elements;
}

class VarSummaryBuilder {
 public:
  VarSummaryBuilder(FortTree& tree, SymDescriptor& sd, std::string_view slice)
      : tree_(tree), sd_(sd), slice_(slice) {}

  std::unique_ptr<ProcVarSummary> Build(const SummaryEntryPoint& entry, const ProcSummary& ps);

 private:
  // Per local index (position i-1 for index i).
  struct Local {
    fst_index_t row;
    bool marked = false;  // relevant through a call site
    int compressed = -1;
  };

  bool Floating(int type) const { return isFloatingType(type, slice_); }
  void NumberFloatingVariables();
  int LocalIndexOf(fst_index_t row) const {
    const auto it = localIndex_.find(row);
    return it == localIndex_.end() ? 0 : it->second;
  }
  fst_index_t RowOf(AST_INDEX identifier) const {
    return fst_QueryIndex(sd_, SummaryLeafText(identifier));
  }
  const std::vector<fst_index_t>& Overlaps(fst_index_t row);
  std::vector<fst_index_t> ComputeOverlaps(fst_index_t row);
  void AddDirectDeps(AST_INDEX unit);
  void AddDepsFromExpression(AST_INDEX expr, fst_index_t target);
  void AddDepsFromIdentifier(AST_INDEX identifier, fst_index_t target);
  void AddStatementDeps(AST_INDEX stmt);
  CallSiteInfoMap CollectCallSites(const ProcSummary& ps);
  std::unique_ptr<LocalGlobalRef> ResultRef(AST_INDEX invocation);
  void MarkRelevant(fst_index_t row);
  void NumberRelevantVariables();
  void AddDepsForExactOverlaps();

  FortTree& tree_;
  SymDescriptor& sd_;
  std::string_view slice_;
  std::vector<Local> locals_;
  std::map<fst_index_t, int> localIndex_;
  std::map<fst_index_t, std::vector<fst_index_t>> overlaps_;
  NameRefMap localNames_;
  SquareMatrix local_;
  std::unique_ptr<LocalGlobalRefMap> internalNames_ = std::make_unique<LocalGlobalRefMap>();
  NameRefMap summaryNames_;
  NameToNameTable summaryOverlaps_;
};

void VarSummaryBuilder::NumberFloatingVariables() {
  fst_ForAll(sd_, [this](SymDescriptor& sd, fst_index_t row) {
    if (!IsVariable(sd, row)) return;
    if (!Floating(static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_TYPE)))) return;
    locals_.push_back({row});
    const int index = localNames_.AddIndex(fst_GetName(sd, row));
    KORVEX_ASSERT(index == static_cast<int>(locals_.size()));
    localIndex_[row] = index;
  });
  local_ = SquareMatrix(static_cast<int>(locals_.size()));
}

const std::vector<fst_index_t>& VarSummaryBuilder::Overlaps(fst_index_t row) {
  auto it = overlaps_.find(row);
  if (it == overlaps_.end()) it = overlaps_.emplace(row, ComputeOverlaps(row)).first;
  return it->second;
}

// A dummy argument has storage of its own; a variable in common shares its
// piece only with members laid out exactly over it; any other variable
// shares with everything its storage overlaps.
std::vector<fst_index_t> VarSummaryBuilder::ComputeOverlaps(fst_index_t row) {
  const int objectClass = ObjectClass(sd_, row);
  if ((objectClass & (OC_IS_FORMAL_PAR | OC_IS_ENTRY_FORMAL)) != 0) return {row};
  const Storage storage = StorageOf(sd_, row);
  std::vector<fst_index_t> members;
  const IntervalTree* intervals =
      storage.leader >= 0 ? fst_GetIntervalTree(sd_, storage.leader) : nullptr;
  if (intervals != nullptr) {
    const bool inCommon = (StorageClass(sd_, row) & SC_GLOBAL) != 0;
    const int lo = storage.offset;
    const int hi = storage.offset + storage.size - 1;
    intervals->ApplyToOverlaps(lo, hi, [&](IntervalTag tag, int from, int to) {
      if (!inCommon || (from == lo && to == hi)) members.push_back(static_cast<fst_index_t>(tag));
    });
  }
  if (members.empty()) {
    std::fprintf(stderr, "variable %s has no overlaps...\n", fst_GetName(sd_, row).c_str());
    std::fprintf(stderr,
                 "%s: object class 0x%x, storage class 0x%x, leader %d, offset %d, size %d\n",
                 fst_GetName(sd_, row).c_str(), static_cast<unsigned>(objectClass),
                 static_cast<unsigned>(StorageClass(sd_, row)), storage.leader, storage.offset,
                 storage.size);
    KORVEX_ASSERT(!members.empty());
  }
  return members;
}

void VarSummaryBuilder::AddDepsFromIdentifier(AST_INDEX identifier, fst_index_t target) {
  const fst_index_t source = RowOf(identifier);
  KORVEX_ASSERT(source >= 0);
  // Map entries stay where they are when others are added.
  const std::vector<fst_index_t>& targets = Overlaps(target);
  for (const fst_index_t a : Overlaps(source)) {
    const int from = LocalIndexOf(a);
    if (from == 0) continue;
    for (const fst_index_t b : targets) {
      const int to = LocalIndexOf(b);
      if (to != 0 && to != from) local_.SetElementOn(from, to);
    }
  }
}

// Only floating values carry dependences: a node whose value or converted
// value is not floating (an integer subscript, a comparison) adds nothing.
void VarSummaryBuilder::AddDepsFromExpression(AST_INDEX expr, fst_index_t target) {
  if (expr == ast_null_node) return;
  if (!Floating(ast_get_converted_type(expr)) || !Floating(ast_get_real_type(expr))) return;
  switch (ast_get_node_type(expr)) {
    case SUBSCRIPT:
    case SUBSTRING:
    case UNARY_MINUS:
      AddDepsFromExpression(ast_get_son_n(expr, 1), target);
      return;
    case BINARY_EXPONENT:
    case BINARY_TIMES:
    case BINARY_DIVIDE:
    case BINARY_PLUS:
    case BINARY_MINUS:
      AddDepsFromExpression(ast_get_son_n(expr, 1), target);
      AddDepsFromExpression(ast_get_son_n(expr, 2), target);
      return;
    case INVOCATION: {
      // A user function's result reaches the program through its call
      // site; an intrinsic's depends on its arguments.
      const fst_index_t callee = RowOf(ast_get_son_n(expr, 1));
      if (callee < 0 || (StorageClass(sd_, callee) & (SC_GENERIC | SC_INTRINSIC)) == 0) return;
      for (const AST_INDEX argument : ListElements(ast_get_son_n(expr, 2))) {
        AddDepsFromExpression(argument, target);
      }
      return;
    }
    case CONSTANT:
    case COMPLEX_CONSTANT:
      return;
    case IDENTIFIER:
      AddDepsFromIdentifier(expr, target);
      return;
    default:
      std::fputs("In addDirectDepsForRhsAssignment... unexpected expr encountered:\n", stderr);
      tree_print(expr);
      KORVEX_ASSERT(false);
  }
}

// Assignments, and DO loops over a floating variable: the loop variable
// takes its start value and steps by the step value, so it depends on both
// (the end value only decides how many steps are taken).
void VarSummaryBuilder::AddStatementDeps(AST_INDEX stmt) {
  const int type = ast_get_node_type(stmt);
  if (type == ASSIGNMENT) {
    const AST_INDEX target = TreeTool_GetVar(ast_get_son_n(stmt, 2));
    if (target == ast_null_node || !Floating(ast_get_real_type(target))) return;
    const fst_index_t row = RowOf(target);
    KORVEX_ASSERT(row >= 0);
    AddDepsFromExpression(ast_get_son_n(stmt, 3), row);
    return;
  }
  if (type != DO) return;
  const AST_INDEX control = gen_get_loop_control(stmt);
  if (ast_get_node_type(control) != INDUCTIVE) return;
  const AST_INDEX variable = ast_get_son_n(control, 1);
  if (ast_get_node_type(variable) != IDENTIFIER || !Floating(ast_get_real_type(variable))) return;
  const fst_index_t row = RowOf(variable);
  KORVEX_ASSERT(row >= 0);
  AddDepsFromExpression(ast_get_son_n(control, 2), row);
  AddDepsFromExpression(ast_get_son_n(control, 4), row);
}

void VarSummaryBuilder::AddDirectDeps(AST_INDEX unit) {
  const AST_INDEX body = gen_get_stmt_list(unit);
  if (ast_node(body) == nullptr) return;
  walk_statements_v(
      body, 0,
      [](AST_INDEX stmt, int, void* data) {
        static_cast<VarSummaryBuilder*>(data)->AddStatementDeps(stmt);
        return WALK_CONTINUE;
      },
      nullptr, this);
}

void VarSummaryBuilder::MarkRelevant(fst_index_t row) {
  if (const int index = LocalIndexOf(row); index != 0) {
    locals_[static_cast<std::size_t>(index - 1)].marked = true;
  }
}

// The variable that receives the result when the invocation is the whole
// right side of an assignment; none otherwise.
std::unique_ptr<LocalGlobalRef> VarSummaryBuilder::ResultRef(AST_INDEX invocation) {
  const AST_INDEX owner = ast_get_father(invocation);
  if (owner == ast_null_node || ast_get_node_type(owner) != ASSIGNMENT ||
      ast_get_son_n(owner, 3) != invocation) {
    return nullptr;
  }
  const AST_INDEX target = TreeTool_GetVar(ast_get_son_n(owner, 2));
  KORVEX_ASSERT(target != ast_null_node);
  const fst_index_t row = RowOf(target);
  KORVEX_ASSERT(row >= 0 && IsDataObject(sd_, row));
  MarkRelevant(row);
  return BuildLocalGlobalRef(sd_, row);
}

CallSiteInfoMap VarSummaryBuilder::CollectCallSites(const ProcSummary& ps) {
  CallSiteInfoMap map;
  for (const CallSite& site : ps.calls()) {
    const AST_INDEX invocation = ft_NumberToNode(tree_, site.Id());
    KORVEX_ASSERT(invocation != ast_null_node && ast_get_node_type(invocation) == INVOCATION);
    std::unique_ptr<LocalGlobalRef> result = ResultRef(invocation);
    const std::vector<AST_INDEX> actuals = ListElements(ast_get_son_n(invocation, 2));
    CallSiteActuals csa(static_cast<int>(actuals.size()));
    for (std::size_t p = 0; p < actuals.size(); ++p) {
      const int type = ast_get_node_type(actuals[p]);
      if (type != IDENTIFIER && type != SUBSCRIPT && type != SUBSTRING) continue;
      const AST_INDEX identifier = TreeTool_GetVar(actuals[p]);
      if (identifier == ast_null_node) continue;
      const fst_index_t row = RowOf(identifier);
      if (row < 0 || LocalIndexOf(row) == 0) continue;
      csa.InstallActual(static_cast<int>(p), BuildLocalGlobalRef(sd_, row),
                        ast_get_real_type(identifier));
      MarkRelevant(row);
    }
    map.AddEntry(std::make_unique<CallSiteInfo>(site.Id(), std::move(result), std::move(csa)));
  }
  return map;
}

// Variables with one storage get one summary index, the first one's.
void VarSummaryBuilder::NumberRelevantVariables() {
  for (Local& local : locals_) {
    if (!local.marked && KindOf(sd_, local.row) == LGrefIsOther) continue;
    std::unique_ptr<LocalGlobalRef> ref = BuildLocalGlobalRef(sd_, local.row);
    if (internalNames_->QueryIndex(*ref) >= 0) continue;
    local.compressed = internalNames_->AddIndex(std::move(ref));
    const int named = summaryNames_.AddIndex(fst_GetName(sd_, local.row));
    KORVEX_ASSERT(named == local.compressed);
  }
}

// A floating variable laid out exactly over a relevant one is the same
// variable to the callers: the two depend on each other both ways.
void VarSummaryBuilder::AddDepsForExactOverlaps() {
  for (int k = 1; k <= summaryNames_.MaxIndex(); ++k) {
    const std::string& name = summaryNames_.FromIndex(k)->name();
    const fst_index_t row = fst_QueryIndex(sd_, name);
    KORVEX_ASSERT(row >= 0);
    const int a = LocalIndexOf(row);
    const Storage storage = StorageOf(sd_, row);
    for (const fst_index_t other : Overlaps(row)) {
      const int b = LocalIndexOf(other);
      if (b == 0 || b == a || !(StorageOf(sd_, other) == storage)) continue;
      local_.SetElementOn(a, b);
      local_.SetElementOn(b, a);
      summaryOverlaps_.Add(fst_GetName(sd_, other), name);
    }
  }
}

std::unique_ptr<ProcVarSummary> VarSummaryBuilder::Build(const SummaryEntryPoint& entry,
                                                         const ProcSummary& ps) {
  NumberFloatingVariables();
  AddDirectDeps(entry.unit);
  local_.Closure();
  for (int i = 1; i <= local_.Size(); ++i) local_.SetElementOff(i, i);
  CallSiteInfoMap callSites = CollectCallSites(ps);
  NumberRelevantVariables();
  AddDepsForExactOverlaps();
  const int m = summaryNames_.MaxIndex();
  std::vector<int> summaryToLocal(static_cast<std::size_t>(m) + 1, -1);
  std::vector<int> mask(locals_.size() + 1, -1);
  for (std::size_t i = 0; i < locals_.size(); ++i) {
    const int compressed = locals_[i].compressed;
    mask[i + 1] = compressed;
    if (compressed != -1)
      summaryToLocal[static_cast<std::size_t>(compressed)] = static_cast<int>(i + 1);
  }
  SquareMatrix summary = local_.CompressUnderMask(m, mask);
  return std::make_unique<ProcVarSummary>(
      entry.name, std::move(internalNames_), std::move(summaryNames_), std::move(summary),
      std::move(localNames_), std::move(local_), std::move(summaryToLocal), std::move(callSites),
      std::move(summaryOverlaps_));
}

}  // namespace

std::unique_ptr<ModuleVarSummaries> CollectVarSummaries(FortTree& tree,
                                                        const ModuleProcSummaries& procSummaries,
                                                        const ModuleCommonSummaries& commons,
                                                        std::string_view slice) {
  auto summaries = std::make_unique<ModuleVarSummaries>();
  ForEachSummaryEntryPoint(ft_Root(tree), [&](const SummaryEntryPoint& entry) {
    SymDescriptor* sd = ft_SymGetTable(tree, entry.name);
    KORVEX_ASSERT(sd != nullptr);
    KORVEX_ASSERT(commons.Lookup(entry.name) != nullptr);
    const ProcSummary* ps = procSummaries.Lookup(entry.name);
    KORVEX_ASSERT(ps != nullptr);
    summaries->AddEntry(VarSummaryBuilder(tree, *sd, slice).Build(entry, *ps));
  });
  return summaries;
}

std::unique_ptr<ModuleVarSummaries> CollectVarSummaries(FortTree& tree,
                                                        const ModuleProcSummaries& procSummaries,
                                                        const ModuleCommonSummaries& commons) {
  const char* slice = BindingGetOpt("AD_SLICE");
  return CollectVarSummaries(tree, procSummaries, commons, slice != nullptr ? slice : "");
}

}  // namespace korvex
