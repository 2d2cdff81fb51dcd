// Building the procedure summaries of a checked tree: one per procedure and
// ENTRY, with formals and the call sites of the whole unit in source order.
#include <string>
#include <vector>

#include "options/binding_opt.h"
#include "program/proc_summary.h"
#include "program/summary_entries.h"
#include "semantics/constant_eval.h"
#include "semantics/fort_tree.h"
#include "semantics/storage_queries.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_list.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {

namespace {

// Turns each entry point of a module tree into a ProcSummary holding its kind, result storage,
// formals and call sites. CollectProcSummaries drives the walk, and CreateProcSummary fetches the
// entry's symbol table and hands it to the helpers, which look up names in it. An ENTRY is
// summarized over the whole body of its unit, so one invocation can appear in several summaries.
// What differs is the set of dummies the entry has: calls that depend on a dummy it lacks are
// dropped.
constexpr const char* kExcludeProcsOption = "AD_EXCLUDE_PROCS";

// The caller passes the containing unit, so an ENTRY gets the kind of the unit around it.
ProcType GetProcType(AST_INDEX unit) {
  switch (ast_get_node_type(unit)) {
    case FUNCTION:
      return ProcType_FUN;
    case PROGRAM:
      return ProcType_PGM;
    case SUBROUTINE:
      return ProcType_SUB;
    case BLOCK_DATA:
      return ProcType_BDATA;
    default:
      return ProcType_ILLEGAL;
  }
}

// Without binding options no callee is excluded.
bool IsExcluded(const std::string& callee) {
  return GlobalBindingOpt && GlobalBindingOpt->BindingOptInSet(kExcludeProcsOption, callee);
}

// A node that is not a list gives an empty vector, so callers can loop over missing formals or
// arguments without a test of their own.
std::vector<AST_INDEX> ListElements(AST_INDEX list) {
  std::vector<AST_INDEX> elements;
  if (!is_list(list)) return elements;
  for (AST_INDEX e = list_first(list); e != ast_null_node; e = list_next(e)) elements.push_back(e);
  return elements;
}

// Storage of a symbol: its equivalence leader's name, offset and size.
struct Storage {
  std::string leader;
  bool inCommon = false;
  int offset = 0;
  int size = 0;
};

// False when the row has no storage of its own (a named constant).
bool StorageOf(SymDescriptor& sd, fst_index_t row, Storage& storage) {
  fst_index_t leader = -1;
  fst_Symbol_To_EquivLeader_Offset_Size(sd, row, leader, storage.offset, storage.size);
  if (leader < 0) return false;
  storage.leader = fst_GetName(sd, leader);
  // The leader decides this, not the symbol itself. When the leader is the common block's name,
  // members of the block share that name and differ in offset.
  storage.inCommon = LookupSummarySymbol(sd, storage.leader).IsCommonBlock();
  return true;
}

// Null unless the entry's classes mark it as a function entry. The reference carries the
// equivalence leader's name, which need not be the entry's own.
std::unique_ptr<LocalGlobalRef> ResultRef(SymDescriptor& sd, const std::string& entry) {
  const SummarySymbol symbol = LookupSummarySymbol(sd, entry);
  KORVEX_ASSERT(symbol.Found());
  if (OCandSCToType(symbol.objectClass, symbol.storageClass) != LGrefIsFuncEntry) return nullptr;
  Storage storage;
  const bool placed = StorageOf(sd, symbol.row, storage);
  KORVEX_ASSERT(placed);
  return std::make_unique<LocalGlobalRef>(LGrefIsFuncEntry, storage.leader, storage.offset,
                                          static_cast<std::uint32_t>(storage.size));
}

ParameterListEntry FormalEntry(SymDescriptor& sd, AST_INDEX formal, int position) {
  const int type = ast_get_node_type(formal);
  // An alternate return has no name, so its position makes one. With formals (a, *, *) the stars
  // become "*2*" and "*3*".
  if (type == STAR) return {PARAM_RETURN, Format("*%d*", position), 0};
  KORVEX_ASSERT(type == IDENTIFIER);
  const std::string name = SummaryLeafText(formal);
  const SummarySymbol symbol = LookupSummarySymbol(sd, name);
  KORVEX_ASSERT(symbol.Found());
  // The bits add up: an array formal gets 0x001 | 0x200 = 0x201, a procedure formal 0x001 | 0x010
  // = 0x011.
  std::int32_t ptype = PARAM_FORMAL;
  if (symbol.IsProcedure()) ptype |= PARAM_PROC;
  if (symbol.IsVariable() && fst_GetFieldByIndex(sd, symbol.row, SYMTAB_NUM_DIMS) > 0) {
    ptype |= PARAM_ARRAY;
  }
  return {ptype, name, ast_get_real_type(formal)};
}

void ProcSummaryFormalList(SymDescriptor& sd, AST_INDEX entryNode, ParameterList& formals) {
  if (ast_get_node_type(entryNode) == PROGRAM) return;
  int position = 0;
  for (const AST_INDEX formal : ListElements(get_formals_in_entry(entryNode))) {
    // Positions start at 1 and count every formal, not just the stars.
    formals.Append(FormalEntry(sd, formal, ++position));
  }
}

// The callee name of an invocation.
std::string CalleeName(AST_INDEX invocation) {
  return SummaryLeafText(ast_get_son_n(invocation, 1));
}

// A callee missing from the symbol table has no storage bits and so passes this filter; the
// assertion in InvocationToCallSite then stops on it.
bool IsCollectedCall(SymDescriptor& sd, AST_INDEX invocation) {
  const std::string callee = CalleeName(invocation);
  if (IsExcluded(callee)) return false;
  const SummarySymbol symbol = LookupSummarySymbol(sd, callee);
  return !symbol.Has(SC_GENERIC | SC_INTRINSIC | SC_STMT_FUNC);
}

// Every collected INVOCATION of the unit, an invocation before those in
// its arguments.
std::vector<AST_INDEX> CollectInvocListForProc(SymDescriptor& sd, AST_INDEX unit) {
  std::vector<AST_INDEX> invocations;
  const AST_INDEX body = gen_get_stmt_list(unit);
  if (ast_node(body) == nullptr) return invocations;
  for (AstIterator it(body, PreOrder, AST_ITER_FULL_WALK); it.Current() != ast_null_node; ++it) {
    const AST_INDEX node = it.Current();
    if (ast_get_node_type(node) == INVOCATION && IsCollectedCall(sd, node)) {
      invocations.push_back(node);
    }
  }
  return invocations;
}

// The variable a reference names: the array of an element, the string of a
// substring (and that string's array).
AST_INDEX get_name_from_ref(AST_INDEX ref) {
  // The substring must be peeled off first: a(i)(1:2) becomes a(i), then a. In the opposite order
  // the subscript would remain. A plain identifier passes through unchanged.
  if (ast_get_node_type(ref) == SUBSTRING) ref = ast_get_son_n(ref, 1);
  if (ast_get_node_type(ref) == SUBSCRIPT) ref = ast_get_son_n(ref, 1);
  return ref;
}

// Position 0 means the name is not a formal, and a null table counts as having no formals.
bool IsFormalOf(const FormalParams* formals, const std::string& name) {
  return formals != nullptr && formals->PositionOf(name) != 0;
}

// What the call site builder needs to know of the calling entry.
struct CallContext {
  SymDescriptor& sd;
  const FormalParams* formals;
};

// False when the actual is a dummy the calling entry does not have.
bool ReferenceActual(CallContext& context, AST_INDEX ref, ActualList& actuals) {
  const std::string name = SummaryLeafText(get_name_from_ref(ref));
  const SummarySymbol symbol = LookupSummarySymbol(context.sd, name);
  KORVEX_ASSERT(symbol.Found());
  std::int32_t ptype = 0;
  if (symbol.Has(SC_EXTERNAL)) ptype = PARAM_PROC;
  // Replaces the value set for SC_EXTERNAL, so a name with both kinds of bits counts as intrinsic.
  if (symbol.Has(SC_GENERIC | SC_INTRINSIC)) ptype = PARAM_PROC | PARAM_INTRINSIC;
  // Dummies come before the procedure case so that a dummy procedure passed on keeps both bits,
  // PARAM_PROC | PARAM_FORMAL. It is recorded under its own name with size -1, and no storage is
  // looked up.
  if (symbol.IsDummy()) {
    if (!IsFormalOf(context.formals, name)) return false;
    actuals.Append({name, ptype | PARAM_FORMAL, 0, -1});
    return true;
  }
  // Returning here keeps procedure names away from the storage lookup, where failure is taken to
  // mean a named constant.
  if (ptype & PARAM_PROC) {
    actuals.Append({name, ptype, 0, 0});
    return true;
  }
  Storage storage;
  if (!StorageOf(context.sd, symbol.row, storage)) {
    // A named constant stands for its value.
    KORVEX_ASSERT(symbol.Has(SC_CONSTANT));
    actuals.Append({kConstExprName, PARAM_CONST_EXPR, 0, 0});
    return true;
  }
  // Subscripts were stripped above, so passing x(5) records the offset and size of x as a whole,
  // not those of the fifth element.
  actuals.Append({storage.leader, storage.inCommon ? PARAM_GLOBAL : PARAM_LOCAL, storage.offset,
                  storage.size});
  return true;
}

// False comes only from ReferenceActual. Expressions reach the default case: x + 1 with a variable
// x is recorded as a compiler temporary.
bool AppendActual(CallContext& context, AST_INDEX actual, ActualList& actuals) {
  switch (ast_get_node_type(actual)) {
    case CONSTANT:
      actuals.Append({SummaryLeafText(actual), PARAM_CONST, 0, 0});
      return true;
    case IDENTIFIER:
    case SUBSCRIPT:
    case SUBSTRING:
      return ReferenceActual(context, actual, actuals);
    case RETURN_LABEL:
      actuals.Append({kReturnLabelName, PARAM_RETURN, 0, 0});
      return true;
    default:
      if (isConstantExpr(context.sd, actual)) {
        actuals.Append({kConstExprName, PARAM_CONST_EXPR, 0, 0});
      } else {
        actuals.Append({kCompilerTempName, PARAM_TEMP, 0, 0});
      }
      return true;
  }
}

// The call site of an invocation; nothing when the call or one of its
// actuals goes through a dummy that the calling entry does not have.
std::optional<CallSite> InvocationToCallSite(FortTree& tree, SymDescriptor& sd,
                                             const std::string& entry, AST_INDEX invocation) {
  const std::string callee = CalleeName(invocation);
  const SummarySymbol calleeSymbol = LookupSummarySymbol(sd, callee);
  const SummarySymbol entrySymbol = LookupSummarySymbol(sd, entry);
  KORVEX_ASSERT(calleeSymbol.Found() && entrySymbol.Found());
  // These are the formals of this entry, not of its unit. If only the SUBROUTINE has dummy x, a
  // call passing x stays in its summary and is missing from the ENTRY's.
  CallContext context{sd, fst_GetFormals(sd, entrySymbol.row)};
  bool throughProcParameter = false;
  if (calleeSymbol.IsDummy()) {
    if (!IsFormalOf(context.formals, callee)) return std::nullopt;
    throughProcParameter = true;
  }
  // The id is the invocation's node number, so a call seen from a unit and from its ENTRY has the
  // same id in both summaries.
  CallSite site(callee, ft_NodeToNumber(tree, invocation), calleeSymbol.Has(SC_FUNCTION),
                throughProcParameter);
  for (const AST_INDEX actual : ListElements(ast_get_son_n(invocation, 2))) {
    // One unusable actual discards the whole site, including the actuals already appended.
    if (!AppendActual(context, actual, site.GetActuals())) return std::nullopt;
  }
  return site;
}

std::unique_ptr<ProcSummary> CreateProcSummary(FortTree& tree, const SummaryEntryPoint& entry) {
  // The table is looked up by the entry's own name, also for an ENTRY, and must exist.
  SymDescriptor* sd = ft_SymGetTable(tree, entry.name);
  KORVEX_ASSERT(sd != nullptr);
  auto summary = std::make_unique<ProcSummary>(entry.name, GetProcType(entry.unit),
                                               ft_NodeToNumber(tree, entry.node), entry.parent);
  summary->set_entry_ref(ResultRef(*sd, entry.name));
  ProcSummaryFormalList(*sd, entry.node, summary->formalParamList());
  // The walk covers the unit's whole body, so an ENTRY's summary also includes calls written above
  // the ENTRY statement.
  for (const AST_INDEX invocation : CollectInvocListForProc(*sd, entry.unit)) {
    std::optional<CallSite> site = InvocationToCallSite(tree, *sd, entry.name, invocation);
    if (site) summary->calls().Append(std::move(*site));
  }
  return summary;
}

}  // namespace

// Entries are added in visit order, which puts a unit ahead of its ENTRY statements. The result is
// never null, even when nothing was visited.
std::unique_ptr<ModuleProcSummaries> CollectProcSummaries(FortTree& tree) {
  auto summaries = std::make_unique<ModuleProcSummaries>();
  ForEachSummaryEntryPoint(ft_Root(tree), [&](const SummaryEntryPoint& entry) {
    summaries->AddEntry(CreateProcSummary(tree, entry));
  });
  return summaries;
}

}  // namespace korvex
