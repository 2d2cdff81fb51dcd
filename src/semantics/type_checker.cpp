// The module walk of the type checker: each program unit of a module gets
// its symbol descriptor, its header and body are checked, and the
// end-of-unit checks and storage passes run in order while the module is
// free of errors.
#include "semantics/type_checker.h"

#include <string>

#include "language/semantic_errors.h"
#include "language/type_codes.h"
#include "semantics/equivalence.h"
#include "semantics/semantic_error_recording.h"
#include "semantics/storage_layout.h"
#include "semantics/type_checker_internal.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/statement_token.h"
#include "util/reports.h"

namespace korvex {

namespace {

using namespace tc;

// Where the parts of a program unit sit, by unit kind.
struct UnitShape {
  int node_type;
  // Son numbers count from 1, which is why 0 is free to mean that a unit kind has no such son.
  int name_son;
  int formals_son;  // 0: none
  int body_son;
  int closing_label_son;  // 0: none
  int storage_class;
  // Used by UnitName when the name son is not an IDENTIFIER, as for a main program without a name.
  const char* default_name;
};

// A unit kind is checked only if it has an entry here; FortTreeTypeCheck reports other nodes as
// unexpected. The numbers must follow the layout of the tree: a FUNCTION has its closing label in
// son 2, its name in son 4, its formals in son 5 and its body in son 6.
constexpr UnitShape kUnitShapes[] = {
    {FUNCTION, 4, 5, 6, 2, SC_FUNCTION | SC_CURRENT_PROC, ""},
    {PROGRAM, 3, 0, 4, 2, SC_PROGRAM, "main"},
    {SUBROUTINE, 3, 4, 5, 2, SC_SUBROUTINE | SC_CURRENT_PROC, ""},
    {BLOCK_DATA, 3, 0, 4, 0, SC_BLOCK_DATA, "data"},
};

// The result points into the constant table, so it stays valid and nobody frees it. Null means
// that the node is no program unit.
const UnitShape* ShapeOf(AST_INDEX node) {
  for (const UnitShape& shape : kUnitShapes) {
    if (Is(node, shape.node_type)) return &shape;
  }
  return nullptr;
}

// The question goes to the module through parent_td, not to this unit alone, so an error in an
// earlier unit also holds back the passes of later ones. The parent must therefore be set.
bool Erroneous(SymDescriptor& sd) { return fst_TreeIsErroneous(*sd.parent_td); }

std::string UnitName(AST_INDEX unit, const UnitShape& shape) {
  const AST_INDEX name = ast_get_son_n(unit, shape.name_son);
  return Is(name, IDENTIFIER) ? LeafText(name) : std::string(shape.default_name);
}

// The statement that shows where a unit begins: its header, or for a main
// program without PROGRAM statement (whose node has no line of its own) its
// first statement, or its END when it has none.
AST_INDEX UnitStart(AST_INDEX unit) {
  if ((ast_get_display(unit) & kDisplayHidden) == 0) return unit;
  for (const AST_INDEX statement : Elements(get_stmts_in_scope(unit))) {
    if (!Is(statement, COMMENT)) return statement;
  }
  return unit;
}

// The main program of the same name before `unit` in the module, or null.
AST_INDEX EarlierMainProgram(AST_INDEX unit, const std::string& name, const UnitShape& shape) {
  // The search runs backwards and stops at the nearest match. Two unnamed programs match as well,
  // since both are called "main".
  for (AST_INDEX other = list_prev(unit); other != ast_null_node; other = list_prev(other)) {
    if (Is(other, PROGRAM) && UnitName(other, shape) == name) return other;
  }
  return ast_null_node;
}

// Both programs are marked, so that the listing shows where each begins: a
// second main program usually means a lost SUBROUTINE statement or an END
// too many between the two.
bool ReportSecondMainProgram(SymDescriptor& sd, AST_INDEX unit, const std::string& name,
                             const UnitShape& shape) {
  // False leaves the report to the caller. That also happens when a PROGRAM takes the name of an
  // earlier SUBROUTINE, because then no earlier main program is found.
  if (shape.node_type != PROGRAM) return false;
  const AST_INDEX first = EarlierMainProgram(unit, name, shape);
  if (first == ast_null_node) return false;
  const AST_INDEX start = UnitStart(first);
  // An error already recorded there is kept. With three programs of one name, the third finds the
  // second as its predecessor, whose start already carries SEM_SECOND_MAIN_PROGRAM.
  if (SemanticErrorCodeOf(start) == SEM_NO_ERROR) tc_ERROR(sd, start, SEM_FIRST_MAIN_PROGRAM);
  tc_ERROR(sd, UnitStart(unit), SEM_SECOND_MAIN_PROGRAM);
  return true;
}

bool IsRegistered(const TableDescriptor& td, const std::string& name) {
  for (const auto& [entry, sd] : td.SubPgmHt) {
    if (entry == name) return true;
  }
  return false;
}

void DeclareUnitName(SymDescriptor& sd, AST_INDEX unit, const UnitShape& shape,
                     const std::string& name) {
  // A function's name is also the variable that holds its result. So it is data as well as
  // executable, gets local storage, and is inserted with type 0 like any name still to be typed,
  // while the other unit kinds get TYPE_NONE.
  const bool function = shape.node_type == FUNCTION;
  const fst_index_t row =
      tcSymInsert(sd, name, function ? 0 : TYPE_NONE, unit, ast_null_node, ast_null_node);
  if (!function) SetRowType(sd, row, TYPE_NONE);
  SetObjectClass(sd, row, function ? (OC_IS_EXECUTABLE | OC_IS_DATA) : OC_IS_EXECUTABLE);
  SetStorageClass(sd, row, function ? (shape.storage_class | SC_LOCAL) : shape.storage_class);
}

void DeclareFormals(SymDescriptor& sd, AST_INDEX unit, const UnitShape& shape,
                    const std::string& name) {
  if (shape.formals_son == 0) return;
  const AST_INDEX formals = ast_get_son_n(unit, shape.formals_son);
  // The unit's row is looked up by name, so DeclareUnitName must have run first.
  const fst_index_t unit_row = fst_QueryIndex(sd, name);
  FormalParams& positions = fst_NewFormals(sd, unit_row);
  // The row of the unit keeps the node of its formals list in the dimension-list column.
  PutField(sd, unit_row, SYMTAB_DIM_LIST, static_cast<fst_word>(formals));
  int position = 0;
  for (const AST_INDEX formal : Elements(formals)) {
    // Counting comes before the test for *, so an alternate return uses up a position: in (A, *,
    // B), A is 1 and B is 3. Positions start at 1 because 0 from PositionOf means that the name is
    // absent.
    ++position;
    if (Is(formal, STAR)) continue;
    KORVEX_ASSERT(Is(formal, IDENTIFIER));  // the parser builds names and * only
    const std::string text = LeafText(formal);
    const fst_index_t row = FindOrInsert(sd, formal);
    SetObjectClass(sd, row, ObjectClass(sd, row) | OC_IS_FORMAL_PAR);
    // A repeated dummy keeps its first position. For (A, B, A) the error lands on the third formal
    // and A stays at 1.
    if (positions.PositionOf(text) != 0) {
      tc_ERROR(sd, formal, SEM_REPEATED_DUMMY);
      continue;
    }
    positions.Add(text, position);
  }
}

// --- end of unit -------------------------------------------------------------

void TypeUntypedExternals(SymDescriptor& sd) {
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) {
    const int storage = StorageClass(sd, row);
    // A name declared EXTERNAL that is neither marked as a function nor named in a type statement
    // has only an implicit type. That type is dropped, since the name may stand for a subroutine.
    if ((storage & SC_EXTERNAL) != 0 && (storage & SC_FUNCTION) == 0 &&
        Field(sd, row, SYMTAB_TYPE_STMT) == kTypedImplicitly) {
      SetRowType(sd, row, TYPE_NONE);
    }
  }
}

void CheckDeclarationPart(SymDescriptor& sd, AST_INDEX unit, const UnitShape& shape) {
  if (shape.formals_son != 0) GenericCheck(sd, ast_get_son_n(unit, shape.formals_son));
  const std::vector<AST_INDEX> body = Elements(ast_get_son_n(unit, shape.body_son));
  // The formals of every ENTRY in the body are checked before the declarations, wherever the ENTRY
  // stands.
  for (const AST_INDEX statement : body) {
    if (Is(statement, ENTRY)) GenericCheck(sd, ast_get_son_n(statement, 3));
  }
  for (const AST_INDEX statement : body) {
    // The declaration part ends at the first executable statement, and later statements are not
    // visited by this pass.
    if (is_supported_smp_executable_stmt(statement)) break;
    GenericCheck(sd, statement);
  }
}

bool IsIoStatement(AST_INDEX node) {
  return Is(node, PRINT) || Is(node, READ_SHORT) || Is(node, READ_LONG) || Is(node, WRITE);
}

void CheckIoInvocations(SymDescriptor& sd, AST_INDEX unit) {
  WalkTree(unit, [&](AST_INDEX node) {
    if (!Is(node, INVOCATION) || !IsIoStatement(out(node))) return true;
    // The name is looked up and not inserted. This relies on the body having been checked before,
    // so the pass must stay after CheckProcedureBody.
    const fst_index_t row = fst_QueryIndex(sd, LeafText(ast_get_son_n(node, 1)));
    KORVEX_ASSERT(row >= 0);  // checking the invocation gave its name a row
    if (!IsIntrinsicRow(sd, row)) tc_ERROR(sd, node, SEM_INVOCATION_IN_IO);
    // True lets the walk go on into the arguments, so nested invocations are visited too.
    return true;
  });
}

bool KeepsObjectClass(SymDescriptor& sd, fst_index_t row) {
  const int object_class = ObjectClass(sd, row);
  const int storage = StorageClass(sd, row);
  // Any one of these storage bits marks a name that stands for something other than a variable,
  // such as a label, a constant or a procedure.
  constexpr int kNotData = SC_STMT_LABEL | SC_EXTERNAL | SC_GENERIC | SC_INTRINSIC | SC_CONSTANT |
                           SC_SUBROUTINE | SC_PROGRAM | SC_BLOCK_DATA | SC_FUNCTION | SC_STMT_FUNC;
  if ((object_class & OC_IS_COMMON_NAME) != 0 || (storage & kNotData) != 0) return true;
  return (object_class & OC_IS_DATA) != 0 && Dimensions(sd, row) > 0;
}

void SettleObjectClasses(SymDescriptor& sd) {
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) {
    // The bit is added to the old value, so a formal parameter stays marked as a formal.
    if (!KeepsObjectClass(sd, row)) SetObjectClass(sd, row, ObjectClass(sd, row) | OC_IS_DATA);
  }
}

void SettleStaticStorage(SymDescriptor& sd) {
  // CheckUnit sets this flag for a main program. The pass follows SettleObjectClasses because a
  // row with object class 0 is skipped below, and plain variables get their data bit only there.
  if (!sd.dataIsStatic) return;
  constexpr int kNotStorage =
      OC_IS_EXECUTABLE | OC_IS_FORMAL_PAR | OC_IS_STMT_FUNC_DUMMY | OC_IS_ENTRY_FORMAL;
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) {
    const int object_class = ObjectClass(sd, row);
    int storage = StorageClass(sd, row);
    if (object_class == 0 || (object_class & kNotStorage) != 0) continue;
    if ((storage & (SC_CONSTANT | 0x2)) != 0) continue;
    if ((object_class & (OC_IS_DATA | OC_IS_COMMON_NAME)) == 0) continue;
    if ((storage & SC_STATIC) != 0) continue;
    // The subtraction clears just this bit, because the test before it proves that the bit is set.
    // Local and static thus exclude each other: a local variable loses SC_LOCAL and gains
    // SC_STATIC.
    if ((storage & SC_LOCAL) != 0) storage -= SC_LOCAL;
    SetStorageClass(sd, row, storage | SC_STATIC);
  }
}

void CheckCommonBlocksDefined(SymDescriptor& sd) {
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) {
    if ((ObjectClass(sd, row) & OC_IS_COMMON_NAME) == 0) continue;
    if (Field(sd, row, SYMTAB_COMMON_STMT) != 0) continue;
    // No COMMON statement exists to carry the error, so it goes to the node where the block name
    // was first used.
    tc_ERROR(sd, static_cast<AST_INDEX>(Field(sd, row, SYMTAB_COMMON_NAME_FIRST_USE)),
             SEM_COMMON_BLOCK_NOT_DEFINED);
  }
}

void CheckDataInCommon(SymDescriptor& sd) {
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) {
    if ((StorageClass(sd, row) & SC_GLOBAL) == 0) continue;
    if ((ObjectClass(sd, row) & OC_IS_COMMON_NAME) != 0) continue;
    // The column holds the node of the name inside a DATA statement, or the null node when the
    // variable is not initialised. FinishUnit leaves this check out for BLOCK DATA, where such
    // initialisation is allowed.
    const auto name = static_cast<AST_INDEX>(Field(sd, row, SYMTAB_OCCURS_IN_DATA));
    if (name != ast_null_node) tc_ERROR(sd, name, SEM_COMMON_INITIALISED_OUTSIDE_BLOCK_DATA);
  }
}

void FinishUnit(SymDescriptor& sd, AST_INDEX unit, const UnitShape& shape,
                const TypeCheckHooks& hooks) {
  // Each step asks again, so an error found by one pass stops the guarded passes after it. Keep
  // the order, since passes read what earlier ones wrote: static storage, for one, depends on the
  // settled object classes.
  if (!Erroneous(sd)) TypeUntypedExternals(sd);
  if (!Erroneous(sd)) CheckDeclarationPart(sd, unit, shape);
  if (!Erroneous(sd) && shape.node_type == FUNCTION) {
    GenericCheck(sd, ast_get_son_n(unit, shape.name_son));
  }
  if (!Erroneous(sd)) CheckIoInvocations(sd, unit);
  if (!Erroneous(sd)) CheckStmtFunctionOrder(sd);
  if (!Erroneous(sd)) CheckLabels(sd);
  if (!Erroneous(sd)) SettleObjectClasses(sd);
  if (!Erroneous(sd)) SettleStaticStorage(sd);
  if (!Erroneous(sd)) PostProcessArrayDecls(sd);
  if (!Erroneous(sd)) AssignVariableSizes(sd);
  if (!Erroneous(sd)) LayoutCommonBlocks(sd);
  if (!Erroneous(sd)) CheckCommonBlocksDefined(sd);
  // This pass has no guard and runs even after errors, so it cannot count on the passes above
  // having run.
  PostProcessEquivalences(sd);
  if (!Erroneous(sd) && shape.node_type != BLOCK_DATA) CheckDataInCommon(sd);
  // An empty hook must be skipped, as calling an empty std::function throws.
  if (!Erroneous(sd) && hooks.build_need_provs) hooks.build_need_provs(unit, sd);
  if (!Erroneous(sd) && hooks.build_interval_trees) hooks.build_interval_trees(sd);
}

void CheckUnit(TableDescriptor& td, AST_INDEX unit, const UnitShape& shape,
               const TypeCheckHooks& hooks) {
  // Units are counted before any check, so one with a duplicate name counts too.
  ++td.NumberOfModuleEntries;
  const std::string name = UnitName(unit, shape);
  // This must be asked before the descriptor is allocated under the same name, or the unit could
  // find itself.
  const bool taken = IsRegistered(td, name);
  SymDescriptor& sd = *SymDescriptorAlloc(td, name);
  // A taken name does not end the work: the unit has its own descriptor to fill and its body is
  // still checked. The general duplicate error is used only when the more precise one for two main
  // programs does not apply.
  if (taken && !ReportSecondMainProgram(sd, unit, name, shape)) {
    tc_ERROR(sd, unit, SEM_DUPLICATE_DECLARATION);
  }
  if (shape.node_type == PROGRAM) sd.dataIsStatic = true;
  DeclareUnitName(sd, unit, shape, name);
  DeclareFormals(sd, unit, shape, name);
  if (shape.closing_label_son != 0) {
    const AST_INDEX label = ast_get_son_n(unit, shape.closing_label_son);
    // The closing label is optional, and Is also answers false for a null son.
    if (Is(label, LABEL_DEF)) CheckLabelDef(sd, label);
  }
  const AST_INDEX body = ast_get_son_n(unit, shape.body_son);
  if (shape.node_type == BLOCK_DATA) {
    CheckBlockDataBody(sd, body);
  } else {
    CheckProcedureBody(sd, body);
  }
  FinishUnit(sd, unit, shape, hooks);
}

}  // namespace

namespace tc {

void CheckLabels(SymDescriptor& sd) {
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) {
    if ((StorageClass(sd, row) & SC_STMT_LABEL) == 0 || RowType(sd, row) != TYPE_LABEL) continue;
    // For a label this column holds either kTypedByReference, when the label was only referred to,
    // or the node of the statement that defines it. Hence the cast to a node comes after the first
    // test.
    const fst_word defined_on = Field(sd, row, SYMTAB_TYPE_STMT);
    if (defined_on == kTypedByReference) {
      tc_ERROR(sd, static_cast<AST_INDEX>(Field(sd, row, SYMTAB_REF_STMT)), SEM_LABEL_NOT_DEFINED);
      continue;
    }
    const auto statement = static_cast<AST_INDEX>(defined_on);
    if (Is(statement, ENTRY) || Is(statement, DATA)) {
      tc_ERROR(sd, statement, SEM_LABEL_REFERENCE_NOT_ALLOWED);
    }
  }
}

}  // namespace tc

bool FortTreeTypeCheck(TableDescriptor& td, AST_INDEX root, const TypeCheckHooks& hooks) {
  // The results of an earlier check are dropped first, so the same descriptor can be checked
  // again. A null root therefore leaves an empty table and not the old one.
  td.SubPgmHt.clear();
  td.Unregistered.clear();
  td.NumberOfModuleEntries = 0;
  // Queries made while checking read the tables being built.
  td.ModuleSymsComputed = true;
  if (root == ast_null_node) return true;
  if (hooks.init_need_provs) hooks.init_need_provs();
  // Errors on elements that belong to no unit need a descriptor to be recorded through. This
  // temporary one serves for that and reaches the module by its parent.
  SymDescriptor module_level;
  module_level.parent_td = &td;
  for (const AST_INDEX element : Elements(ast_get_son_n(root, 1))) {
    if (Is(element, PLACE_HOLDER) || Is(element, COMMENT)) continue;
    const UnitShape* shape = ShapeOf(element);
    if (shape == nullptr) {
      tc_ERROR(module_level, element, SEM_UNEXPECTED_NODE_TYPE);
      // One bad element does not end the walk, and the units after it are still checked.
      continue;
    }
    CheckUnit(td, element, *shape, hooks);
  }
  return true;
}

ModuleChecker MakeModuleChecker(std::function<AST_INDEX()> root, TypeCheckHooks hooks) {
  // The root is asked for at each run and not when the checker is made, so a tree that was
  // replaced in between is picked up. The result is dropped because it is always true.
  return [root = std::move(root), hooks = std::move(hooks)](TableDescriptor& td) {
    FortTreeTypeCheck(td, root(), hooks);
  };
}

}  // namespace korvex
