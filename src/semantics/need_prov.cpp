// The interface of a module, built unit by unit while the type checker runs:
// each procedure a unit defines (the unit and its ENTRY points) and each one
// it calls or passes on, with their arguments. A use or definition that does
// not fit an earlier one of the same module is a semantic error there.
#include <cstdio>
#include <memory>
#include <string>

#include "language/semantic_errors.h"
#include "language/type_codes.h"
#include "options/binding_opt.h"
#include "semantics/fort_tree.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/string_table.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Options whose procedures are left alone: their calls record nothing.
constexpr const char* kUntouchedProcOptions[] = {"AD_EXCLUDE_PROCS", "AD_NAMESHIFT_CALLED_PROCS",
                                                 "AD_NAMESHIFT_DEFINED_PROCS"};

// One row per kind of unit: its node type and which son holds its dummy argument list. Sons are
// numbered from 1, so 0 is free to mean that the kind has no such list.
struct UnitShape {
  int node_type;
  int formals_son;
};

// The dummies are son 5 of a FUNCTION but son 4 of a SUBROUTINE, and son 3 of an ENTRY. These
// positions must follow the node layouts; ENTRY stays out of the table because it is met inside a
// unit, by Walk, and is no unit of its own.
constexpr UnitShape kUnitShapes[] = {{FUNCTION, 5}, {SUBROUTINE, 4}, {PROGRAM, 0}, {BLOCK_DATA, 0}};
constexpr int kEntryFormalsSon = 3;

// Null for a node type that is not in the table, which ft_BuildNeedProvs takes as "not a unit".
const UnitShape* ShapeOf(int node_type) {
  for (const UnitShape& shape : kUnitShapes) {
    if (shape.node_type == node_type) return &shape;
  }
  return nullptr;
}

// A null text becomes an empty name, since a std::string must not be built from a null pointer.
std::string LeafName(AST_INDEX leaf) {
  const char* text = string_table_get_text(ast_get_symbol(leaf));
  return text != nullptr ? text : "";
}

// What the symbol table says of one name. The zero defaults matter: a name without a row fails
// every flag test made on it, and type 0 counts as unknown in the comparisons.
struct SymbolFacts {
  bool found = false;
  int storage_class = 0;
  int object_class = 0;
  int type = 0;
};

// Lookup goes by name in the table of the current unit, so the same name can give other facts in
// another unit.
SymbolFacts FactsOf(SymDescriptor& sd, const std::string& name) {
  SymbolFacts facts;
  const fst_index_t row = fst_QueryIndex(sd, name);
  if (row < 0) return facts;
  facts.found = true;
  facts.storage_class = static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS));
  facts.object_class = static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS));
  facts.type = static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_TYPE));
  return facts;
}

// Asked by AddInvocation alone; names passed as arguments and definitions are recorded whatever
// these options say. Without binding options no name is exempt.
bool Untouched(const std::string& name) {
  if (!GlobalBindingOpt) return false;
  for (const char* option : kUntouchedProcOptions) {
    if (GlobalBindingOpt->BindingOptInSet(option, name)) return true;
  }
  return false;
}

// Copies the list into a vector so that callers know the argument count before they fill an
// interface. A node that is no list gives no elements, which is how units without dummies end up
// with a count of 0.
std::vector<AST_INDEX> Elements(AST_INDEX list) {
  std::vector<AST_INDEX> elements;
  if (!is_list(list)) return elements;
  for (AST_INDEX e = list_first(list); e != ast_null_node; e = list_next(e)) elements.push_back(e);
  return elements;
}

// Works on one unit and its symbol table, but writes to the needs and provs of the tree, which
// gather all units of the module; this is how a conflict between two units is seen. Both sets must
// exist before a builder is used. AddProvided records definitions, and Walk finds the ENTRY points
// and invocations in the statements and sends them to AddProvided and AddInvocation.
class InterfaceBuilder {
 public:
  InterfaceBuilder(FortTree& tree, SymDescriptor& sd, std::string unit_name)
      : tree_(tree), sd_(sd), unit_name_(std::move(unit_name)) {}

  void AddProvided(const std::string& name, AST_INDEX defining_node, AST_INDEX unit_formals,
                   AST_INDEX entry_formals, int unit_type);
  void Walk(AST_INDEX node);

 private:
  void AddFormal(ProcInterface& proc, AST_INDEX formal);
  void AddInvocation(AST_INDEX invocation);
  void AddActual(ProcInterface& proc, AST_INDEX actual);
  void AddNeeded(std::unique_ptr<ProcInterface> proc, AST_INDEX node);
  std::unique_ptr<ProcInterface> NeededInterface(const std::string& name);

  FortTree& tree_;
  SymDescriptor& sd_;
  std::string unit_name_;
};

// The kind comes from the symbol's storage class rather than from the node, so an ENTRY is
// recorded as a function or subroutine as its symbol says. SC_ENTRY then decides which of the two
// formal lists applies; the caller passes a null node for the other.
void InterfaceBuilder::AddProvided(const std::string& name, AST_INDEX defining_node,
                                   AST_INDEX unit_formals, AST_INDEX entry_formals, int unit_type) {
  const SymbolFacts facts = FactsOf(sd_, name);
  const bool is_entry = (facts.storage_class & SC_ENTRY) != 0;
  ProcInterfaceType kind = PI_BLOCK_DATA;
  AST_INDEX formals = ast_null_node;
  if ((facts.storage_class & SC_FUNCTION) != 0) {
    kind = PI_FUNCTION;
    formals = is_entry ? entry_formals : unit_formals;
  } else if ((facts.storage_class & SC_SUBROUTINE) != 0) {
    kind = PI_SUBROUTINE;
    // A main program may have no symbol row, so the unit's node type also decides here. What
    // matches none of the branches keeps the kind PI_BLOCK_DATA set above.
    formals = is_entry ? entry_formals : unit_formals;
  } else if ((facts.storage_class & SC_PROGRAM) != 0 || (!facts.found && unit_type == PROGRAM)) {
    kind = PI_PROGRAM;
  }
  auto proc = std::make_unique<ProcInterface>(unit_name_, name, kind, facts.type);
  const std::vector<AST_INDEX> formal_nodes = Elements(formals);
  proc->AllocateAllArgs(static_cast<int>(formal_nodes.size()));
  for (AST_INDEX formal : formal_nodes) AddFormal(*proc, formal);

  // Uses in units or statements already walked were recorded before this definition was known, so
  // they are checked now; AddNeeded checks the later ones. A TYPE_MATCH_WARNING also counts as a
  // conflict, because anything but TYPE_MATCH_OK does.
  const ProcInterface* used = tree_.needs->GetEntry(name);
  if (used != nullptr && Consistent(*used, *proc) != TYPE_MATCH_OK) {
    ft_SetSemanticErrorForStatement(tree_, defining_node, SEM_DEFINITION_CONFLICTS_WITH_USE);
  }
  // The first definition stays in the set and a second one is dropped after the error is set.
  if (tree_.provs->GetEntry(name) != nullptr) {
    ft_SetSemanticErrorForStatement(tree_, defining_node, SEM_DUPLICATE_DECLARATION);
    return;
  }
  tree_.provs->AddInterface(std::move(proc));
}

// A STAR is an alternate return and has no name to look up. For names, the function and subroutine
// flags are tested before SC_EXTERNAL, so that a known type is not lost to the 0 recorded for a
// merely external name.
void InterfaceBuilder::AddFormal(ProcInterface& proc, AST_INDEX formal) {
  if (ast_get_node_type(formal) == STAR) {
    proc.InitNextArg(PI_LABEL, TYPE_LABEL, "");
    return;
  }
  const std::string name = LeafName(formal);
  const SymbolFacts facts = FactsOf(sd_, name);
  if ((facts.storage_class & (SC_FUNCTION | SC_SUBROUTINE)) != 0) {
    proc.InitNextArg(PI_PROCEDURE, facts.type, name.c_str());
  } else if ((facts.storage_class & SC_EXTERNAL) != 0) {
    // Type 0 lets ArgPairConsistent accept a procedure of any type in this position.
    proc.InitNextArg(PI_PROCEDURE, 0, name.c_str());
  } else if ((facts.object_class & OC_IS_DATA) != 0) {
    proc.InitNextArg(PI_VARIABLE, facts.type, name.c_str());
  } else {
    KORVEX_FAILED_ASSERTION("dummy argument " + name + " of " + proc.name() +
                            " is neither a procedure nor a data object");
  }
}

// The interface a use of `name` records, or null when the name is no
// procedure this module can need (a dummy, an intrinsic, a statement
// function, a variable).
std::unique_ptr<ProcInterface> InterfaceBuilder::NeededInterface(const std::string& name) {
  const SymbolFacts facts = FactsOf(sd_, name);
  if (!facts.found) return nullptr;
  // A dummy procedure stands for whatever the caller passes, so the module does not need a
  // procedure of that name.
  if ((facts.object_class & (OC_IS_FORMAL_PAR | OC_IS_ENTRY_FORMAL)) != 0) return nullptr;
  if ((facts.storage_class & (SC_FUNCTION | SC_EXTERNAL | SC_SUBROUTINE)) == 0) return nullptr;
  if ((facts.storage_class & SC_FUNCTION) != 0) {
    return std::make_unique<ProcInterface>(unit_name_, name, PI_FUNCTION, facts.type);
  }
  if ((facts.storage_class & SC_SUBROUTINE) != 0) {
    return std::make_unique<ProcInterface>(unit_name_, name, PI_SUBROUTINE, kNoResultType);
  }
  // Only EXTERNAL is known: neither the kind nor the result type is, and type 0 keeps
  // ReturnTypesConsistent from finding a conflict.
  return std::make_unique<ProcInterface>(unit_name_, name, PI_UNKNOWN_ROUTINE, 0);
}

// For f(g(x), h) with h external, f is recorded first with an expression and a procedure argument,
// then g through Walk, then h as a bare name whose maxArgs stays -1. An untouched procedure
// returns at once, so invocations nested in its arguments are not recorded either.
void InterfaceBuilder::AddInvocation(AST_INDEX invocation) {
  const std::string name = LeafName(ast_get_son_n(invocation, 1));
  if (Untouched(name)) return;
  const std::vector<AST_INDEX> actuals = Elements(ast_get_son_n(invocation, 2));
  if (auto proc = NeededInterface(name)) {
    proc->AllocateAllArgs(static_cast<int>(actuals.size()));
    for (AST_INDEX actual : actuals) AddActual(*proc, actual);
    AddNeeded(std::move(proc), invocation);
  }
  // Runs even when the invoked name needs no interface, because the arguments of an intrinsic or
  // statement function can still contain calls. Identifiers are handled here since Walk does
  // nothing with leaves.
  for (AST_INDEX actual : actuals) {
    if (ast_get_node_type(actual) != IDENTIFIER) {
      Walk(actual);
      continue;
    }
    // The unit's own function name passed on is its result, not a procedure.
    const SymbolFacts facts = FactsOf(sd_, LeafName(actual));
    if ((facts.storage_class & SC_CURRENT_PROC) != 0) continue;
    if (auto passed = NeededInterface(LeafName(actual))) AddNeeded(std::move(passed), actual);
  }
}

// Builds the caller's view of one argument, to be paired by position with what AddFormal recorded.
// The procedure flags come before the data test, as there; an intrinsic passed on counts as a
// procedure argument, though NeededInterface does not record it as needed for that flag.
void InterfaceBuilder::AddActual(ProcInterface& proc, AST_INDEX actual) {
  const int type = ast_get_node_type(actual);
  if (type == RETURN_LABEL) {
    proc.InitNextArg(PI_LABEL, TYPE_LABEL, "");
    return;
  }
  if (type != IDENTIFIER) {
    proc.InitNextArg(PI_EXPRESSION, ast_get_real_type(actual), "");
    return;
  }
  const std::string name = LeafName(actual);
  const SymbolFacts facts = FactsOf(sd_, name);
  const int sc = facts.storage_class;
  if ((sc & SC_FUNCTION) != 0) {
    proc.InitNextArg((sc & SC_CURRENT_PROC) != 0 ? PI_VARIABLE : PI_PROCEDURE, facts.type,
                     name.c_str());
  } else if ((sc & SC_SUBROUTINE) != 0) {
    proc.InitNextArg(PI_PROCEDURE, facts.type, name.c_str());
  } else if ((sc & SC_EXTERNAL) != 0) {
    proc.InitNextArg(PI_PROCEDURE, 0, name.c_str());
  } else if ((sc & SC_INTRINSIC) != 0) {
    proc.InitNextArg(PI_PROCEDURE, facts.type, name.c_str());
  } else if ((facts.object_class & OC_IS_DATA) != 0) {
    proc.InitNextArg(PI_VARIABLE, facts.type, name.c_str());
  } else {
    KORVEX_FAILED_ASSERTION("actual argument " + name + " of a call of " + proc.name() +
                            " is neither a procedure nor a data object");
  }
}

// Compares the use with a definition already seen and then with an earlier use. A clash with the
// definition does not stop the use from being recorded, whereas a clash with an earlier use does,
// so the earlier one stays.
void InterfaceBuilder::AddNeeded(std::unique_ptr<ProcInterface> proc, AST_INDEX node) {
  const ProcInterface* defined = tree_.provs->GetEntry(proc->name());
  if (defined != nullptr && Consistent(*defined, *proc) != TYPE_MATCH_OK) {
    ft_SetSemanticErrorForStatement(tree_, node, SEM_USE_CONFLICTS_WITH_DEFINITION);
  }
  const ProcInterface* used = tree_.needs->GetEntry(proc->name());
  if (used != nullptr) {
    if (Consistent(*used, *proc) != TYPE_MATCH_OK) {
      ft_SetSemanticErrorForStatement(tree_, node, SEM_USE_CONFLICTS_WITH_USE);
      return;
    }
    // A name passed on says nothing of the arguments a call has shown.
    if (proc->maxArgs == -1 && used->maxArgs != -1) return;
  }
  // Also reached when a name was first passed on bare (maxArgs -1) and is now called with, say, 2
  // arguments: the fuller interface goes to the set.
  tree_.needs->AddInterface(std::move(proc));
}

// Recurses through the statements and stops at ENTRY and INVOCATION nodes, which have handlers of
// their own. AddInvocation calls back for its arguments, so descending here as well would record
// nested calls twice.
void InterfaceBuilder::Walk(AST_INDEX node) {
  if (node == ast_null_node) return;
  const int type = ast_get_node_type(node);
  if (type == LIST_OF_NODES) {
    for (AST_INDEX element : Elements(node)) Walk(element);
    return;
  }
  if (type == ENTRY) {
    AddProvided(LeafName(get_name_in_entry(node)), node, ast_null_node,
                ast_get_son_n(node, kEntryFormalsSon), ENTRY);
    return;
  }
  if (type == INVOCATION) {
    AddInvocation(node);
    return;
  }
  if (is_leaf_node(node)) return;
  const int sons = ast_son_count(type);
  for (int i = 1; i <= sons; ++i) Walk(ast_get_son_n(node, i));
}

}  // namespace

// Replaces both sets, dropping whatever they held. It belongs before the first unit of a module; a
// call between units would lose the interfaces that later units are compared with.
void ft_InitNeedProvs(FortTree& tree) {
  tree.needs = std::make_unique<NeedProvSet>();
  tree.provs = std::make_unique<NeedProvSet>();
}

void ft_BuildNeedProvs(FortTree& tree, AST_INDEX unit, SymDescriptor* symbols) {
  KORVEX_ASSERT(symbols != nullptr);
  const int type = ast_get_node_type(unit);
  if (type == COMMENT) return;
  const UnitShape* shape = ShapeOf(type);
  if (shape == nullptr) {
    std::fprintf(stderr, "ft_BuildNeedProvs: invoked with node of type %s\n",
                 ast_node_type_name(type));
    return;
  }
  // If either set is missing both are made anew, so the builder can use them without a test.
  if (!tree.needs || !tree.provs) ft_InitNeedProvs(tree);
  const std::string unit_name = fst_ProcName(*symbols);
  InterfaceBuilder builder(tree, *symbols, unit_name);
  const AST_INDEX formals =
      shape->formals_son != 0 ? ast_get_son_n(unit, shape->formals_son) : ast_null_node;
  // The unit itself goes in before its statements are walked, so a use of its name inside its own
  // body is already compared with the definition.
  builder.AddProvided(unit_name, unit, formals, ast_null_node, type);
  builder.Walk(get_stmts_in_scope(unit));
}

}  // namespace korvex
