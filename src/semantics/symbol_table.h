// Symbol tables of a checked module: one table descriptor per module holding
// one symbol descriptor per program unit (reached under the unit's name and
// under each ENTRY name), each with a column table of the unit's names, its
// implicit typing rules and its equivalence classes. Everything after the
// type checker reads symbols through the fst_ operations declared here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "language/type_codes.h"
#include "semantics/symbol_columns.h"
#include "syntax/ast.h"
#include "util/interval_tree.h"

namespace korvex {

using fst_index_t = int;
using fst_word = SymbolColumns::Word;

// Column names: part of the interface, shared with every reader of symbols.
inline constexpr const char* SYMTAB_NAME = "name";
inline constexpr const char* SYMTAB_OBJECT_CLASS = "object_class";
inline constexpr const char* SYMTAB_STORAGE_CLASS = "storage_class: int";
inline constexpr const char* SYMTAB_TYPE = "type: int";
inline constexpr const char* SYMTAB_CHAR_LENGTH = "type_length: int";
inline constexpr const char* SYMTAB_SIZE = "size: int";
inline constexpr const char* SYMTAB_NUM_DIMS = "dimensions: unsigned int";
inline constexpr const char* SYMTAB_DIM_BOUNDS = "dim_bound_pairs: ArrayBound[]";
inline constexpr const char* SYMTAB_DIM_LIST = "list: AST_INDEX";
inline constexpr const char* SYMTAB_TYPE_STMT = "typeStmt: AST_INDEX";
inline constexpr const char* SYMTAB_DIM_STMT = "dimsStmt: AST_INDEX";
inline constexpr const char* SYMTAB_SAVE_STMT = "saveStmt: AST_INDEX";
inline constexpr const char* SYMTAB_REF_STMT = "refStmt: AST_INDEX";
inline constexpr const char* SYMTAB_INTRINSIC_STMT = "intrinsicStmt: AST_INDEX";
inline constexpr const char* SYMTAB_COMMON_STMT = "commonStmt: AST_INDEX";
inline constexpr const char* SYMTAB_COMMON_NAME_FIRST_USE = "commonNameFirstUse: AST_INDEX";
inline constexpr const char* SYMTAB_OCCURS_IN_DATA = "occurs_in_data: AST_INDEX";
inline constexpr const char* SYMTAB_PARENT = "parent: fst_index_t";
inline constexpr const char* SYMTAB_NEXT_COMMON = "next_common: fst_index_t";
inline constexpr const char* SYMTAB_LAST_NAME = "last_name: fst_index_t";
inline constexpr const char* SYMTAB_COMMON_COUNT = "number: int";
inline constexpr const char* SYMTAB_NARGS = "number: unsigned int";
inline constexpr const char* SYMTAB_EQ_OFFSET = "eq_offset: int";
inline constexpr const char* SYMTAB_FORMALS = "formal params: HashTable";
inline constexpr const char* SYMTAB_EXPR = "expr: AST_INDEX";
inline constexpr const char* SYMTAB_EXPANDED_STMT_FUNC = "expanded stmt func def: AST_INDEX";
inline constexpr const char* SYMTAB_PARAM_STATUS = "param_status: int";
inline constexpr const char* SYMTAB_PARAM_VALUE = "param_value: int";
inline constexpr const char* SYMTAB_PRIVATE_SCOPES = "var private in scopes: HashTable";
inline constexpr const char* SYMTAB_INTERVAL_TREE = "interval_tree: IntervalTree";

// Object class bits ("object_class").
inline constexpr int OC_IS_EXECUTABLE = 0x0001;  // procedure, entry, label
inline constexpr int OC_IS_DATA = 0x0002;        // variable, array, named constant
inline constexpr int OC_IS_COMMON_NAME = 0x0004;
inline constexpr int OC_IS_FORMAL_PAR = 0x1000;
inline constexpr int OC_IS_STMT_FUNC_DUMMY = 0x2000;
inline constexpr int OC_IS_ENTRY_FORMAL = 0x4000;
inline constexpr int OC_IS_DATA_IMPLIED_DO_VAR = 0x8000;

// Storage class bits ("storage_class: int").
inline constexpr int SC_CONSTANT = 0x00001;
inline constexpr int SC_LOCAL = 0x00004;
inline constexpr int SC_GLOBAL = 0x00008;  // in common
inline constexpr int SC_STATIC = 0x00010;
inline constexpr int SC_SUBROUTINE = 0x00040;
inline constexpr int SC_PROGRAM = 0x00080;
inline constexpr int SC_GENERIC = 0x00100;
inline constexpr int SC_INTRINSIC = 0x00200;
inline constexpr int SC_ENTRY = 0x00400;
inline constexpr int SC_STMT_FUNC = 0x00800;
inline constexpr int SC_STMT_LABEL = 0x01000;
inline constexpr int SC_BLOCK_DATA = 0x02000;
inline constexpr int SC_FUNCTION = 0x04000;
inline constexpr int SC_EXTERNAL = 0x08000;
inline constexpr int SC_CURRENT_PROC = 0x10000;  // defined in this module
inline constexpr int SC_NAMED_COMMON = 0x0C;
inline constexpr int SC_BLANK_COMMON = 0x18;

// "typeStmt" of a row created by a reference.
inline constexpr fst_word kTypedImplicitly = -1;
inline constexpr fst_word kTypedByReference = -2;

// One implicit typing rule.
struct typedecl {
  bool seen = false;
  int type = 0;
  int length = 0;
};

// Equivalence classes of a unit, inverted: per row its leader and the chain
// of the class's members.
struct EquivalenceMap {
  struct LeaderEntry {
    fst_index_t leader = -1;
    int varcount = 0;
  };
  int tablesize = 0;
  std::vector<LeaderEntry> LeaderTable;
  std::vector<fst_index_t> EqChainNext;
};

// Array bounds.
enum ArrayBoundEnum : int { dim_error = 0, star = 1, constant = 2, symbolic_expn_ast_index = 3 };

struct ArrayBoundVal {
  int const_val = 0;
  AST_INDEX ast = ast_null_node;
};

struct ArrayBoundS {
  ArrayBoundEnum type = dim_error;
  ArrayBoundVal value;
};

struct ArrayBound {
  ArrayBoundS lb;
  ArrayBoundS ub;
};

inline bool fst_bound_is_const_lb(const ArrayBound& bound) { return bound.lb.type == constant; }
inline bool fst_bound_is_const_ub(const ArrayBound& bound) { return bound.ub.type == constant; }

// Formal name -> position from 1, in the order the positions were given.
class FormalParams {
 public:
  void Add(std::string_view name, int position) { entries_.emplace_back(name, position); }
  // The position of `name`, 0 when it is not a formal.
  int PositionOf(std::string_view name) const;
  int Count() const { return static_cast<int>(entries_.size()); }
  const std::vector<std::pair<std::string, int>>& Entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, int>> entries_;
};

struct TableDescriptor;
class FortTree;

// The symbols of one program unit.
struct SymDescriptor {
  TableDescriptor* parent_td = nullptr;
  std::string name;
  SymbolColumns Table;
  std::array<typedecl, 256> implicits{};
  std::vector<AST_INDEX> implicit_stmts;  // the unit's IMPLICIT statements, oldest first
  bool dataIsStatic = false;
  EquivalenceMap EQmap;
  int Errors = 0;
  int reference_cnt = 0;
  // EQUIVALENCE statements waiting for the unit's end, newest first.
  std::vector<AST_INDEX> pending_equivalences;

  // Values owned by columns, by row: the column word is 1 while present.
  std::map<fst_index_t, std::vector<ArrayBound>> bounds;
  std::map<fst_index_t, FormalParams> formals;
  std::map<fst_index_t, IntervalTree> interval_trees;
};

// Type-checks a module into its descriptor; installed by the checked tree.
using ModuleChecker = std::function<void(TableDescriptor& td)>;
// Records a semantic error code on a node (and its statement).
using SemanticErrorRecorder = std::function<void(AST_INDEX node, int code)>;
// Whether the module's tree carries an error.
using ErroneousQuery = std::function<bool()>;

// The symbol tables of one module.
struct TableDescriptor {
  FortTree* FortTreePtr = nullptr;
  // Entry name -> descriptor, in registration order.
  std::vector<std::pair<std::string, std::shared_ptr<SymDescriptor>>> SubPgmHt;
  int NumberOfModuleEntries = 0;
  int Errors = 0;
  bool ModuleSymsComputed = false;

  ModuleChecker checker;
  SemanticErrorRecorder record_error;
  ErroneousQuery is_erroneous;
  // Used when no recorder is installed: set by the first recorded error.
  bool saw_error = false;
  // Descriptors of units whose name was already taken: checked, but not
  // reachable by name.
  std::vector<std::shared_ptr<SymDescriptor>> Unregistered;
};

// Element size in bytes of each type code (0 for codes outside the table).
int base_type_to_size_in_bytes(int type_code);

// --- table descriptors -----------------------------------------------------
std::unique_ptr<TableDescriptor> fst_Open(FortTree* tree, ModuleChecker checker = {});
void fst_Close(std::unique_ptr<TableDescriptor> td);
// Clears every descriptor and checks the module again.
void fst_Recompute(TableDescriptor& td);
int fst_NumberOfModuleEntries(TableDescriptor& td);
int fst_NumEntryPoints(TableDescriptor& td);
SymDescriptor* fst_GetTable(TableDescriptor& td, std::string_view entry);
// Registers a new descriptor for a program unit; when the name is taken the
// new descriptor is still returned (the caller reports the duplicate) but
// the name keeps its first descriptor.
SymDescriptor* SymDescriptorAlloc(TableDescriptor& td, std::string_view unit_name);
// Registers another entry name for an existing descriptor; false when the
// name is taken (the name keeps its first descriptor).
bool fst_AddEntryName(TableDescriptor& td, std::string_view entry, SymDescriptor& sd);
// Whether the module's tree carries an error.
bool fst_TreeIsErroneous(const TableDescriptor& td);

// --- rows and columns ---------------------------------------------------------
fst_index_t fst_Index(SymDescriptor& sd, std::string_view name);
fst_index_t fst_QueryIndex(const SymDescriptor& sd, std::string_view name);
fst_index_t fst_MaxIndex(const SymDescriptor& sd);
// The name of a row ("" outside the table); the "name" column's value.
const std::string& fst_GetName(const SymDescriptor& sd, fst_index_t row);

fst_word fst_GetFieldByIndex(SymDescriptor& sd, fst_index_t row, std::string_view column);
void fst_PutFieldByIndex(SymDescriptor& sd, fst_index_t row, std::string_view column,
                         fst_word value);
fst_word fst_GetField(SymDescriptor& sd, std::string_view name, std::string_view column);
void fst_PutField(SymDescriptor& sd, std::string_view name, std::string_view column,
                  fst_word value);
void fst_InitField(SymDescriptor& sd, std::string_view column, fst_word initial,
                   SymbolColumns::Release release);
void fst_KillField(SymDescriptor& sd, std::string_view column);

using fst_Callback = std::function<void(SymDescriptor& sd, fst_index_t row)>;
void fst_ForAll(SymDescriptor& sd, const fst_Callback& callback);
// fst_ForAll with extra arguments passed on to every call.
template <class Callback, class... Extra>
void fst_ForAllV(SymDescriptor& sd, Callback&& callback, Extra&&... extra) {
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) callback(sd, row, extra...);
}

const std::string& fst_ProcName(const SymDescriptor& sd);

// --- values owned by columns -------------------------------------------------
const std::vector<ArrayBound>* fst_GetBounds(const SymDescriptor& sd, fst_index_t row);
void fst_PutBounds(SymDescriptor& sd, fst_index_t row, std::vector<ArrayBound> bounds);
FormalParams* fst_GetFormals(SymDescriptor& sd, fst_index_t row);
// The row's formal table, created empty when absent.
FormalParams& fst_NewFormals(SymDescriptor& sd, fst_index_t row);
IntervalTree* fst_GetIntervalTree(SymDescriptor& sd, fst_index_t row);
// The row's interval tree, created empty (replacing any old one).
IntervalTree& fst_NewIntervalTree(SymDescriptor& sd, fst_index_t row);

// --- implicit typing ---------------------------------------------------------------
// Resets the 256 rules to the defaults: a-h, o-z and "$" REAL, i-n INTEGER.
void fst_SetDefaultImplicits(SymDescriptor& sd);
const typedecl& fst_ImplicitRule(const SymDescriptor& sd, std::string_view name);

// Row insertion by the type checker. `type_spec` is a TYPE_LEN (or null),
// `length_override` a declarator's own length (or null); `declaring_node` a
// FUNCTION header, a TYPE_STATEMENT or any other declaring statement.
fst_index_t tcSymInsert(SymDescriptor& sd, std::string_view name, int code,
                        AST_INDEX declaring_node, AST_INDEX type_spec, AST_INDEX length_override);

// --- common blocks -------------------------------------------------------------
// The row of a common block ("/name/" or "//"), created when absent.
fst_index_t fst_CommonBlock(SymDescriptor& sd, std::string_view block_name, AST_INDEX first_use);
// Appends a variable to a common block's member chain.
void fst_AddCommonMember(SymDescriptor& sd, fst_index_t block, fst_index_t member);
// The members of a common block in chain order.
std::vector<fst_index_t> fst_CommonMembers(SymDescriptor& sd, fst_index_t block);

}  // namespace korvex
