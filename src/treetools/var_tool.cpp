// Generated names of a procedure: patterns, numbering, records, declaration.
#include "treetools/var_tool.h"

#include <cstdio>

#include "treetools/tree_builders.h"
#include "treetools/type_letters.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {

namespace {

// A name given for "@v" as a common block, "/b/", stands for b.
std::string_view WithoutSlashes(std::string_view name) {
  // A name that does not start with a slash, the empty one included, comes back as it is.
  if (name.empty() || name.front() != '/') return name;
  // "/b/" has size 3, so substr(1, 1) gives b. A lone "/" is handled apart because size() - 2
  // would wrap round for it.
  return name.size() < 2 ? std::string_view() : name.substr(1, name.size() - 2);
}

}  // namespace

// substr(0, 1) cuts a longer prefix or separator to its first character and accepts an empty one.
// Both are stored as copies, but symbols and tree_tool are kept by reference and must outlive this
// object.
VarTool::VarTool(SymDescriptor& symbols, TreeTool& tree_tool, std::string_view prefix,
                 std::string_view separator)
    : symbols_(symbols),
      tree_tool_(tree_tool),
      prefix_(prefix.substr(0, 1)),
      sep_(separator.substr(0, 1)) {}

// This calls into the tree tool, so the tree tool must still exist when the VarTool goes away.
VarTool::~VarTool() { DeclareUndeclared(); }

// Expands the pattern from left to right. With prefix g, separator _, number 2 and the name /b/,
// "@p@v" gives g, then two separators, then b: g__b.
std::string VarTool::TempName(int type, int number, std::string_view pattern,
                              OptionalName name) const {
  KORVEX_ASSERT(type >= 0 && type < kNumTypeCodes);
  std::string result;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '$') {
      result += sep_;
      continue;
    }
    if (c != '@') {
      result += c;
      continue;
    }
    // An "@" at the very end has no letter after it; the check keeps the ++i below inside the
    // pattern.
    KORVEX_ASSERT(i + 1 < pattern.size());
    switch (pattern[++i]) {
      case 't':
        result += TypeChar(type);
        break;
      case 'd':
        result += std::to_string(number);
        break;
      case 'p':
        result += prefix_;
        // Number 0 adds no separator, and with an empty separator the number leaves no trace in
        // the name, a case IsTaken has to detect.
        for (int k = 0; k < number; ++k) result += sep_;
        break;
      case 'v':
        KORVEX_ASSERT(name.has_value());
        result += WithoutSlashes(*name);
        break;
      default:
        KORVEX_ASSERT(false);
    }
  }
  return result;
}

// Asks the symbol table alone; names recorded in the tables of this class do not count.
bool VarTool::IsSymbol(std::string_view name) const { return fst_QueryIndex(symbols_, name) >= 0; }

bool VarTool::IsTaken(int type, int number, std::string_view pattern, OptionalName name) const {
  const std::string candidate = TempName(type, number, pattern, name);
  if (!IsSymbol(candidate)) return false;
  // A pattern whose names do not change with the number (no "@d", and "@p"
  // without a separator) would be tried for ever.
  if (TempName(type, number + 1, pattern, name) == candidate) {
    // The pattern "tmp" gives tmp for 1 and for 2 alike, so the search loops of the two Allocate
    // methods would not end. Comparing with the next number is enough to find this out.
    KORVEX_FAILED_ASSERTION(
        Format("The generated name %s is already a symbol of procedure %s;\n"
               "no other name can be made from the pattern \"%s\".\n",
               candidate.c_str(), fst_ProcName(symbols_).c_str(), std::string(pattern).c_str()));
  }
  // The next number gives a different name, so the caller can go on counting.
  return true;
}

int VarTool::AllocateTemp(int type, std::string_view pattern, OptionalName name) {
  KORVEX_ASSERT(type >= 0 && type < kNumTypeCodes);
  // A reference into the stored counters, so the number reached here is where the next call for
  // this pattern and type goes on.
  int& counter = countersSet_.Of(pattern)[type];
  // Counting up before the test makes 1 the first number. If only r1_v is a symbol, "@t@d$v" for a
  // real gives 2 on the first call and 3 on the second.
  do {
    ++counter;
  } while (IsTaken(type, counter, pattern, name));
  return counter;
}

int VarTool::AllocateAugmentedIdent(int type, std::string_view pattern, OptionalName name) {
  // No counter is kept: equal arguments give the same number again until the symbols of the
  // procedure change.
  int number = 1;
  while (IsTaken(type, number, pattern, name)) ++number;
  return number;
}

// Sets the counters of all types for this pattern back to 0, not just one of them.
void VarTool::ResetTempVarCounters(std::string_view pattern) { countersSet_.Of(pattern).Reset(); }

void VarTool::Record(VariableMap& all, VariableMap& undeclared, std::unique_ptr<Variable> var) {
  // The clone has to be made before the move, which leaves var empty. Each table owns its own
  // record, so clearing the undeclared one leaves the full one intact.
  undeclared.AddEntry(var->Clone());
  all.AddEntry(std::move(var));
}

AST_INDEX VarTool::RecordIdent(VariableMap& all, VariableMap& undeclared, VariableKind kind,
                               int type, AST_INDEX length, int number, int tag,
                               std::string_view pattern, OptionalName name, AST_INDEX dims) {
  const std::string text = TempName(type, number, pattern, name);
  // The test uses the full table, not the undeclared one; otherwise a name already declared would
  // be recorded and declared again. For a known name the tag, dims and length passed now are
  // ignored, and the first record stands.
  if (all.Query(text) == nullptr) {
    // The name is kept as given, so a common block keeps its slashes here although the generated
    // name lacks them.
    const std::string base = name.has_value() ? std::string(*name) : std::string();
    Record(all, undeclared, std::make_unique<Variable>(text, type, tag, kind, dims, length, base));
  }
  // A fresh node is built on each call, for known names too, so a caller can put each one in a
  // different place of the tree.
  return TreeTool_gen_ID(type, text);
}

AST_INDEX VarTool::TempIdent(int type, AST_INDEX length, int number, int tag,
                             std::string_view pattern, OptionalName name, AST_INDEX dims) {
  return RecordIdent(tempVars_, undeclaredTempVars_, VariableIsTemporary, type, length, number, tag,
                     pattern, name, dims);
}

AST_INDEX VarTool::TempParamIdent(int type, AST_INDEX length, int number, int tag,
                                  std::string_view pattern, OptionalName name, AST_INDEX dims) {
  // These share the kind of plain temporaries but live in tables of their own, because
  // DeclareUndeclared declares them by another call. IsTempVar and TempVarTag do not find them.
  return RecordIdent(tempParamVars_, undeclaredTempParamVars_, VariableIsTemporary, type, length,
                     number, tag, pattern, name, dims);
}

AST_INDEX VarTool::AugmentedIdent(int type, AST_INDEX length, int number, int tag,
                                  std::string_view pattern, OptionalName name, AST_INDEX dims) {
  return RecordIdent(augmentedVars_, undeclaredAugmentedVars_, VariableIsAugmented, type, length,
                     number, tag, pattern, name, dims);
}

void VarTool::DeleteTempIdent(std::string_view name) {
  // Both tables must drop the name: the first so that it can be recorded anew, the second so that
  // it is not declared. A declaration already made is not taken back.
  tempVars_.DeleteEntry(name);
  undeclaredTempVars_.DeleteEntry(name);
}

void VarTool::DeleteAugmentedIdent(std::string_view name) {
  augmentedVars_.DeleteEntry(name);
  undeclaredAugmentedVars_.DeleteEntry(name);
  savedVars_.Delete(name);
  undeclaredSavedVars_.Delete(name);
}

void VarTool::AddSave(std::string_view name) {
  // Testing the full set keeps a name that was already passed to SaveVariable from being saved
  // twice.
  if (savedVars_.IsMember(name)) return;
  savedVars_.Add(name);
  undeclaredSavedVars_.Add(name);
}

void VarTool::AddIntrinsic(std::string_view name, int tag) {
  if (IsSymbol(name) || intrinsicVars_.Query(name) != nullptr) return;
  // Type, dims and length stay empty because an intrinsic is declared by its name alone.
  Record(intrinsicVars_, undeclaredIntrinsicVars_,
         std::make_unique<Variable>(std::string(name), TYPE_UNKNOWN, tag, VariableIsIntrinsic,
                                    ast_null_node, ast_null_node, std::string()));
}

void VarTool::AddExternal(std::string_view name, int type, AST_INDEX length, int tag) {
  if (IsSymbol(name) || externalVars_.Query(name) != nullptr) return;
  Record(externalVars_, undeclaredExternalVars_,
         std::make_unique<Variable>(std::string(name), type, tag, VariableIsExternal, ast_null_node,
                                    length, std::string()));
}

int VarTool::TempVarTag(std::string_view name) const {
  const Variable* var = tempVars_.Query(name);
  // Callers that are not sure of the name ask IsTempVar first.
  KORVEX_ASSERT(var != nullptr);
  return var->tag();
}

int VarTool::AugmentedVarTag(std::string_view name) const {
  const Variable* var = augmentedVars_.Query(name);
  KORVEX_ASSERT(var != nullptr);
  return var->tag();
}

AST_INDEX VarTool::DeclaredDims(std::string_view name) const {
  const fst_index_t row = fst_QueryIndex(symbols_, name);
  if (row < 0) return ast_null_node;
  const int object_class = fst_GetFieldByIndex(symbols_, row, SYMTAB_OBJECT_CLASS);
  // Only data objects go on: a class with an executable bit, or without a data bit, has no
  // dimension list to return.
  if ((object_class & OC_IS_EXECUTABLE) != 0 || (object_class & OC_IS_DATA) == 0) {
    return ast_null_node;
  }
  if (fst_GetFieldByIndex(symbols_, row, SYMTAB_NUM_DIMS) == 0) return ast_null_node;
  // This is the symbol table's own list, not a copy. Passing it as dims to the Ident methods is
  // fine, since Variable copies it.
  return static_cast<AST_INDEX>(fst_GetFieldByIndex(symbols_, row, SYMTAB_DIM_LIST));
}

// Each table is cleared only after its loop, so indices and references stay valid while it runs. A
// second call finds the tables empty and declares only what was added in between.
void VarTool::DeclareUndeclared() {
  for (int i = 0; i < undeclaredTempParamVars_.NumberOfEntries(); ++i) {
    const Variable& var = *undeclaredTempParamVars_.At(i);
    tree_tool_.DeclareParamVariable(var.type(), var.name(), var.dims(), var.length());
  }
  undeclaredTempParamVars_.Clear();
  for (VariableMap* table : {&undeclaredTempVars_, &undeclaredAugmentedVars_}) {
    for (int i = 0; i < table->NumberOfEntries(); ++i) {
      const Variable& var = *table->At(i);
      tree_tool_.DeclareVariable(var.type(), var.name(), var.dims(), var.length());
    }
    table->Clear();
  }
  for (int i = 0; i < undeclaredIntrinsicVars_.NumberOfEntries(); ++i) {
    tree_tool_.DeclareIntrinsic(undeclaredIntrinsicVars_.At(i)->name());
  }
  undeclaredIntrinsicVars_.Clear();
  for (int i = 0; i < undeclaredExternalVars_.NumberOfEntries(); ++i) {
    const Variable& var = *undeclaredExternalVars_.At(i);
    tree_tool_.DeclareExternal(var.name(), var.type(), var.length());
  }
  undeclaredExternalVars_.Clear();
  // Saved names come last, after the variables they may refer to have been declared.
  for (int i = 0; i < undeclaredSavedVars_.Size(); ++i) {
    tree_tool_.SaveVariable(undeclaredSavedVars_.GetMember(i));
  }
  undeclaredSavedVars_.Clear();
}

}  // namespace korvex
