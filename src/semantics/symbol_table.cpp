// Table descriptors, symbol descriptors, their rows and columns, implicit
// typing, row insertion by the type checker and common-block membership.
#include "semantics/symbol_table.h"

#include <cstdio>

#include "language/type_codes.h"
#include "semantics/type_length.h"
#include "syntax/ast_tree.h"
#include "syntax/string_table.h"
#include "util/reports.h"

namespace korvex {

namespace {

// Manages the symbol descriptors of a module and the operations that fill and read them.
// fst_GetTable and the two entry counts run the module's checker on first use; SymDescriptorAlloc
// gives each unit its implicit rules and column defaults before it has rows. Names become rows
// through fst_Index, and tcSymInsert settles their type, length and type statement. Bounds,
// formals and interval trees live in maps beside the column table, where a word of 1 marks their
// presence. Common blocks are rows too, linked to their members by row numbers held in columns.
constexpr int kElementSizes[] = {0, 4, 4, 8, 8, 16, 4, 4, 1};

// Columns whose first value is not 0.
struct ColumnInitial {
  const char* column;
  fst_word initial;
};
// Rows are numbered from 0, so the parent, next and last links need -1 for "none"; a 0 would point
// at the unit's first row.
constexpr ColumnInitial kColumnInitials[] = {
    {SYMTAB_STORAGE_CLASS, SC_LOCAL}, {SYMTAB_CHAR_LENGTH, -1}, {SYMTAB_PARENT, -1},
    {SYMTAB_NEXT_COMMON, -1},         {SYMTAB_LAST_NAME, -1},
};

// An expanded statement-function body is a tree of its own, freed with the table.
void FreeOwnedTree(fst_word value) {
  const auto node = static_cast<AST_INDEX>(value);
  // A tree that is already gone is skipped, which also covers two rows holding the same node: the
  // release procedure runs once per row.
  if (!ast_is_live(node)) return;
  Asttab* previous = ast_current();
  // The node's own table is selected for the free, and the earlier selection is put back so that
  // destroying a symbol table does not change what the caller was working on.
  ast_select(ast_owner(node));
  tree_free(node);
  ast_restore_selection(previous);
}

void InitColumns(SymDescriptor& sd) {
  sd.Table.InitColumn(SYMTAB_OBJECT_CLASS, 0, {});
  for (const ColumnInitial& entry : kColumnInitials) {
    sd.Table.InitColumn(entry.column, entry.initial, {});
  }
  sd.Table.InitColumn(SYMTAB_TYPE, 0, {});
  // Of the columns set up here, only this one owns its values. Its initial 0 means "no tree" and
  // is not passed to FreeOwnedTree.
  sd.Table.InitColumn(SYMTAB_EXPANDED_STMT_FUNC, 0, FreeOwnedTree);
}

void EnsureComputed(TableDescriptor& td) {
  if (!td.ModuleSymsComputed) fst_Recompute(td);
}

// Returns a pointer into SubPgmHt, which is good only until an entry is added or the list is
// cleared.
std::shared_ptr<SymDescriptor>* FindEntry(TableDescriptor& td, std::string_view entry) {
  for (auto& [name, sd] : td.SubPgmHt) {
    if (name == entry) return &sd;
  }
  return nullptr;
}

bool IsFunctionHeader(AST_INDEX node) {
  return node != ast_null_node && ast_get_node_type(node) == FUNCTION;
}

bool IsTypeStatement(AST_INDEX node) {
  return node != ast_null_node && ast_get_node_type(node) == TYPE_STATEMENT;
}

void SetType(SymDescriptor& sd, fst_index_t row, int type, int length, fst_word type_stmt) {
  sd.Table.Put(row, SYMTAB_TYPE, type);
  sd.Table.Put(row, SYMTAB_CHAR_LENGTH, length);
  sd.Table.Put(row, SYMTAB_TYPE_STMT, type_stmt);
}

void SetImplicitType(SymDescriptor& sd, fst_index_t row, fst_word type_stmt) {
  const typedecl& rule = fst_ImplicitRule(sd, sd.Table.NameOf(row));
  SetType(sd, row, rule.type, rule.length, type_stmt);
}

// Handles a name that already has a row and no FUNCTION header or type statement to retype it.
// TYPE_UNKNOWN changes nothing, TYPE_NONE replaces the type but leaves length and type statement
// alone, and any other differing code is only reported on stderr while the old type stays.
void ChangeExistingType(SymDescriptor& sd, fst_index_t row, int code) {
  if (code == TYPE_UNKNOWN) return;
  if (code == TYPE_NONE) {
    sd.Table.Put(row, SYMTAB_TYPE, TYPE_NONE);
    return;
  }
  const int old = sd.Table.Get(row, SYMTAB_TYPE);
  if (old == code) return;
  std::fprintf(stderr, "tcSymInsert(%s) old:%s,new:%s?\n", sd.Table.NameOf(row).c_str(),
               TypeName(old), TypeName(code));
}

}  // namespace

int base_type_to_size_in_bytes(int type_code) {
  constexpr int kCount = static_cast<int>(sizeof(kElementSizes) / sizeof(kElementSizes[0]));
  // The table has nine entries, so codes 0 to 8 are looked up (code 5 gives 16) and -1 or 9 gives
  // 0.
  return type_code >= 0 && type_code < kCount ? kElementSizes[type_code] : 0;
}

// Entries are searched in the order they were added, so the first one wins if a name was added
// twice.
int FormalParams::PositionOf(std::string_view name) const {
  for (const auto& [formal, position] : entries_) {
    if (formal == name) return position;
  }
  return 0;
}

// --- table descriptors -----------------------------------------------------------

std::unique_ptr<TableDescriptor> fst_Open(FortTree* tree, ModuleChecker checker) {
  auto td = std::make_unique<TableDescriptor>();
  td->FortTreePtr = tree;
  td->checker = std::move(checker);
  return td;
}

// Destroying the descriptors runs their column releases, so the syntax trees must still be usable
// at this point.
void fst_Close(std::unique_ptr<TableDescriptor> td) { td.reset(); }

// Clearing the lists destroys the old descriptors, so pointers obtained earlier from fst_GetTable
// or SymDescriptorAlloc must not be used afterwards. The computed flag has to be set before the
// checker runs: otherwise a query from inside it would come back here through EnsureComputed,
// without end.
void fst_Recompute(TableDescriptor& td) {
  td.SubPgmHt.clear();
  td.Unregistered.clear();
  td.NumberOfModuleEntries = 0;
  td.Errors = 0;
  td.saw_error = false;
  // Marked first so that the checker's own queries see the table it builds.
  td.ModuleSymsComputed = true;
  // Without a checker the module counts as computed with no entries, so a checker installed later
  // needs an explicit fst_Recompute.
  if (td.checker) td.checker(td);
}

int fst_NumberOfModuleEntries(TableDescriptor& td) {
  EnsureComputed(td);
  return td.NumberOfModuleEntries;
}

// Counts names, not units: a unit with two registered ENTRY names adds three.
int fst_NumEntryPoints(TableDescriptor& td) {
  EnsureComputed(td);
  return static_cast<int>(td.SubPgmHt.size());
}

SymDescriptor* fst_GetTable(TableDescriptor& td, std::string_view entry) {
  EnsureComputed(td);
  std::shared_ptr<SymDescriptor>* found = FindEntry(td, entry);
  return found == nullptr ? nullptr : found->get();
}

SymDescriptor* SymDescriptorAlloc(TableDescriptor& td, std::string_view unit_name) {
  auto sd = std::make_shared<SymDescriptor>();
  sd->parent_td = &td;
  sd->name = std::string(unit_name);
  fst_SetDefaultImplicits(*sd);
  InitColumns(*sd);
  SymDescriptor* result = sd.get();
  if (FindEntry(td, unit_name) != nullptr) {
    // Keeping the duplicate in this list keeps the returned pointer valid until the next recompute
    // or close. Its reference count stays 0 because no name leads to it.
    td.Unregistered.push_back(std::move(sd));
    return result;
  }
  sd->reference_cnt = 1;
  td.SubPgmHt.emplace_back(std::string(unit_name), std::move(sd));
  return result;
}

bool fst_AddEntryName(TableDescriptor& td, std::string_view entry, SymDescriptor& sd) {
  if (FindEntry(td, entry) != nullptr) return false;
  // The caller passes a plain reference, so the shared pointer that owns the descriptor is found
  // by address and copied; the new name then shares ownership with the old one.
  for (auto& [name, owner] : td.SubPgmHt) {
    if (owner.get() != &sd) continue;
    ++sd.reference_cnt;
    // Adding to the list being walked can invalidate the iterators, so the function returns
    // straight away.
    td.SubPgmHt.emplace_back(std::string(entry), owner);
    return true;
  }
  // A unit whose own name was taken can still become reachable through an ENTRY name.
  for (auto& owner : td.Unregistered) {
    if (owner.get() != &sd) continue;
    ++sd.reference_cnt;
    td.SubPgmHt.emplace_back(std::string(entry), owner);
    return true;
  }
  return false;
}

bool fst_TreeIsErroneous(const TableDescriptor& td) {
  // An installed query decides alone; saw_error counts only when there is none.
  if (td.is_erroneous) return td.is_erroneous();
  return td.saw_error;
}

// --- rows and columns ----------------------------------------------------------------

fst_index_t fst_Index(SymDescriptor& sd, std::string_view name) {
  const fst_index_t existing = sd.Table.Find(name);
  if (existing >= 0) return existing;
  const fst_index_t row = sd.Table.Insert(name);
  // Only the type comes from the implicit rule here. Length and type statement keep their initial
  // values of -1 and 0 until tcSymInsert or a direct write sets them.
  sd.Table.Put(row, SYMTAB_TYPE, fst_ImplicitRule(sd, name).type);
  return row;
}

fst_index_t fst_QueryIndex(const SymDescriptor& sd, std::string_view name) {
  return sd.Table.Find(name);
}

fst_index_t fst_MaxIndex(const SymDescriptor& sd) {
  // An empty table and a table with one row both give 0, so this result cannot tell whether row 0
  // exists.
  return sd.Table.RowCount() == 0 ? 0 : sd.Table.RowCount() - 1;
}

const std::string& fst_GetName(const SymDescriptor& sd, fst_index_t row) {
  return sd.Table.NameOf(row);
}

fst_word fst_GetFieldByIndex(SymDescriptor& sd, fst_index_t row, std::string_view column) {
  return sd.Table.Get(row, column);
}

void fst_PutFieldByIndex(SymDescriptor& sd, fst_index_t row, std::string_view column,
                         fst_word value) {
  sd.Table.Put(row, column, value);
}

// Even a read by name adds a row when the name is missing; fst_QueryIndex looks without inserting.
fst_word fst_GetField(SymDescriptor& sd, std::string_view name, std::string_view column) {
  return sd.Table.Get(fst_Index(sd, name), column);
}

void fst_PutField(SymDescriptor& sd, std::string_view name, std::string_view column,
                  fst_word value) {
  sd.Table.Put(fst_Index(sd, name), column, value);
}

void fst_InitField(SymDescriptor& sd, std::string_view column, fst_word initial,
                   SymbolColumns::Release release) {
  sd.Table.InitColumn(column, initial, std::move(release));
}

void fst_KillField(SymDescriptor& sd, std::string_view column) { sd.Table.KillColumn(column); }

void fst_ForAll(SymDescriptor& sd, const fst_Callback& callback) {
  // The row count is read again on each pass, so rows that the callback inserts are visited too.
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) callback(sd, row);
}

const std::string& fst_ProcName(const SymDescriptor& sd) { return sd.name; }

// --- values owned by columns -------------------------------------------------------------

const std::vector<ArrayBound>* fst_GetBounds(const SymDescriptor& sd, fst_index_t row) {
  const auto found = sd.bounds.find(row);
  return found == sd.bounds.end() ? nullptr : &found->second;
}

void fst_PutBounds(SymDescriptor& sd, fst_index_t row, std::vector<ArrayBound> bounds) {
  sd.bounds[row] = std::move(bounds);
  sd.Table.Put(row, SYMTAB_DIM_BOUNDS, 1);
}

FormalParams* fst_GetFormals(SymDescriptor& sd, fst_index_t row) {
  const auto found = sd.formals.find(row);
  return found == sd.formals.end() ? nullptr : &found->second;
}

// Unlike fst_NewIntervalTree, this keeps formals already stored for the row, so further Add calls
// append to them.
FormalParams& fst_NewFormals(SymDescriptor& sd, fst_index_t row) {
  sd.Table.Put(row, SYMTAB_FORMALS, 1);
  return sd.formals[row];
}

IntervalTree* fst_GetIntervalTree(SymDescriptor& sd, fst_index_t row) {
  const auto found = sd.interval_trees.find(row);
  return found == sd.interval_trees.end() ? nullptr : &found->second;
}

IntervalTree& fst_NewIntervalTree(SymDescriptor& sd, fst_index_t row) {
  sd.Table.Put(row, SYMTAB_INTERVAL_TREE, 1);
  IntervalTree& tree = sd.interval_trees[row];
  tree.Clear();
  return tree;
}

// --- implicit typing ---------------------------------------------------------------------

void fst_SetDefaultImplicits(SymDescriptor& sd) {
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    // Capitals are folded first, so 'K' and 'k' both become INTEGER. '$' is REAL, and a digit or
    // '/' stays TYPE_UNKNOWN with size 0.
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    int type = TYPE_UNKNOWN;
    if (lower >= 'i' && lower <= 'n') {
      type = TYPE_INTEGER;
    } else if ((lower >= 'a' && lower <= 'z') || c == '$') {
      type = TYPE_REAL;
    }
    sd.implicits[code] = typedecl{false, type, base_type_to_size_in_bytes(type)};
  }
}

const typedecl& fst_ImplicitRule(const SymDescriptor& sd, std::string_view name) {
  // The cast keeps characters above 127 from becoming negative indexes, so each possible first
  // character falls within the 256 rules. An empty name uses rule 0.
  const unsigned char first = name.empty() ? 0 : static_cast<unsigned char>(name.front());
  return sd.implicits[first];
}

fst_index_t tcSymInsert(SymDescriptor& sd, std::string_view name, int code,
                        AST_INDEX declaring_node, AST_INDEX type_spec, AST_INDEX length_override) {
  // This must be asked before fst_Index, which creates the row. A row made earlier by any other
  // fst_Index call therefore counts as existing.
  const bool is_new = sd.Table.Find(name) < 0;
  const fst_index_t row = fst_Index(sd, name);
  int type = 0;
  int length = 0;
  // A FUNCTION header or type statement sets the type even on an existing row, while other
  // declarations do so only for a new one.
  if (IsFunctionHeader(declaring_node)) {
    const AST_INDEX header_type = ast_get_son_n(declaring_node, 3);
    if (header_type == ast_null_node) {
      SetImplicitType(sd, row, kTypedImplicitly);
    } else {
      ParseTypeLen(sd, header_type, ast_null_node, type, length);
      SetType(sd, row, type, length, static_cast<fst_word>(declaring_node));
    }
  } else if (IsTypeStatement(declaring_node)) {
    const AST_INDEX spec =
        type_spec != ast_null_node ? type_spec : ast_get_son_n(declaring_node, 2);
    ParseTypeLen(sd, spec, length_override, type, length);
    SetType(sd, row, type, length, static_cast<fst_word>(declaring_node));
  } else if (is_new) {
    const bool declared = declaring_node != ast_null_node;
    if (code != TYPE_UNKNOWN) {
      // An explicit code takes its length from the element size table, and without a declaring
      // node the row is marked as typed by reference.
      SetType(sd, row, code, base_type_to_size_in_bytes(code),
              declared ? static_cast<fst_word>(declaring_node) : kTypedByReference);
    } else {
      SetImplicitType(sd, row, declared ? static_cast<fst_word>(declaring_node) : kTypedImplicitly);
    }
  } else {
    ChangeExistingType(sd, row, code);
  }
  return row;
}

// --- common blocks ---------------------------------------------------------------------------

fst_index_t fst_CommonBlock(SymDescriptor& sd, std::string_view block_name, AST_INDEX first_use) {
  const fst_index_t existing = sd.Table.Find(block_name);
  // A block seen before is returned untouched, so it keeps its members and the node of its first
  // use.
  if (existing >= 0) return existing;
  const fst_index_t row = fst_Index(sd, block_name);
  sd.Table.Put(row, SYMTAB_SIZE, 0);
  sd.Table.Put(row, SYMTAB_OBJECT_CLASS, OC_IS_COMMON_NAME);
  sd.Table.Put(row, SYMTAB_NEXT_COMMON, -1);
  sd.Table.Put(row, SYMTAB_LAST_NAME, -1);
  sd.Table.Put(row, SYMTAB_COMMON_COUNT, 0);
  // SC_NAMED_COMMON is 0x04 | 0x08 and SC_BLANK_COMMON is 0x08 | 0x10, so testing the SC_GLOBAL
  // bit matches both.
  sd.Table.Put(row, SYMTAB_STORAGE_CLASS, block_name == "//" ? SC_BLANK_COMMON : SC_NAMED_COMMON);
  sd.Table.Put(row, SYMTAB_COMMON_NAME_FIRST_USE, static_cast<fst_word>(first_use));
  return row;
}

void fst_AddCommonMember(SymDescriptor& sd, fst_index_t block, fst_index_t member) {
  KORVEX_ASSERT(block >= 0 && member >= 0 && block != member);
  sd.Table.Put(member, SYMTAB_PARENT, block);
  // This replaces the whole word, so object class bits set on the member earlier are lost.
  sd.Table.Put(member, SYMTAB_OBJECT_CLASS, OC_IS_DATA);
  sd.Table.Put(member, SYMTAB_NEXT_COMMON, -1);
  const fst_index_t last = sd.Table.Get(block, SYMTAB_LAST_NAME);
  // The first member hangs on the block itself and later ones on the last member. Adding 7 and
  // then 9 to block 5 gives 5 -> 7 -> 9, with last name 9 and count 2.
  sd.Table.Put(last < 0 ? block : last, SYMTAB_NEXT_COMMON, member);
  sd.Table.Put(block, SYMTAB_LAST_NAME, member);
  sd.Table.Put(block, SYMTAB_COMMON_COUNT, sd.Table.Get(block, SYMTAB_COMMON_COUNT) + 1);
}

std::vector<fst_index_t> fst_CommonMembers(SymDescriptor& sd, fst_index_t block) {
  std::vector<fst_index_t> members;
  const int count = sd.Table.Get(block, SYMTAB_COMMON_COUNT);
  for (fst_index_t member = sd.Table.Get(block, SYMTAB_NEXT_COMMON);
       member >= 0 && static_cast<int>(members.size()) < count;
       member = sd.Table.Get(member, SYMTAB_NEXT_COMMON)) {
    members.push_back(member);
  }
  return members;
}

}  // namespace korvex
