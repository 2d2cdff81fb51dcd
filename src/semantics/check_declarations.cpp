// Checks of the declaration statements: COMMON, DIMENSION, EQUIVALENCE, type
// statements, EXTERNAL, IMPLICIT, INTRINSIC, PARAMETER, SAVE, ENTRY and DATA,
// with array declarators and the static marking of saved or initialised
// names.
#include <string>
#include <string_view>

#include "language/intrinsics.h"
#include "language/semantic_errors.h"
#include "language/type_codes.h"
#include "semantics/constant_eval.h"
#include "semantics/equivalence.h"
#include "semantics/semantic_error_recording.h"
#include "semantics/storage_layout.h"
#include "semantics/type_checker.h"
#include "semantics/type_checker_internal.h"
#include "semantics/type_length.h"
#include "syntax/ast_list.h"
#include "util/reports.h"

namespace korvex {

namespace {

using namespace tc;

// Enters the names of declaration statements in the symbol table. Each statement check walks the
// statement's list, finds or makes the row of a name, compares the class and storage bits already
// there with the new use, and then writes the new bits and the statement into the row. The rows of
// the SymDescriptor carry the state from one statement to the next, so old bits have to be read
// before they are overwritten. A conflict is recorded with tc_ERROR and the declaration usually
// still takes effect, so that later statements find a row to work with.
constexpr int kCommonNameClass = 3;

// Replaces the class instead of adding to it: only the 0x5000 bits survive, so a former
// OC_IS_EXECUTABLE mark is lost when a name becomes an array.
void MarkAsArray(SymDescriptor& sd, fst_index_t row) {
  SetObjectClass(sd, row, (ObjectClass(sd, row) & 0x5000) | OC_IS_DATA);
}

// Counts the dimensions of a declarator; false when one is in error.
bool CountDimensions(SymDescriptor& sd, AST_INDEX dims, int& count) {
  count = 0;
  bool after_assumed_size = false;
  for (const AST_INDEX dim : Elements(dims)) {
    // Tested before the increment, so count never exceeds kMaxArrayDimensions, even when the
    // declarator has more dimensions.
    if (count == kMaxArrayDimensions) {
      tc_ERROR(sd, dim, SEM_TOO_MANY_DIMENSIONS);
      return false;
    }
    // Looks back at the dimension before this one, which makes * acceptable only in last place.
    // A(5,*) passes with count 2, while A(*,5) is reported at its second dimension and leaves
    // count at 1.
    if (after_assumed_size) {
      tc_ERROR(sd, dim, SEM_INVALID_ADJUSTABLE_DIMENSION);
      return false;
    }
    ++count;
    const AST_INDEX upper = Is(dim, DIM) ? ast_get_son_n(dim, 2) : ast_null_node;
    // A missing upper bound is reported, but the dimension has already been counted and the scan
    // goes on to the next one.
    if (upper == ast_null_node || Is(upper, PLACE_HOLDER)) {
      tc_ERROR(sd, dim, SEM_BAD_ARRAY_DIMENSION);
    }
    after_assumed_size = Is(upper, STAR);
  }
  return true;
}

// Declares the name of an ARRAY_DECL_LEN (with the type specification of a
// type statement) and its dimensions; returns the name's row.
fst_index_t DeclareArray(SymDescriptor& sd, AST_INDEX decl, AST_INDEX statement,
                         AST_INDEX type_spec) {
  const AST_INDEX name = ast_get_son_n(decl, 1);
  fst_index_t row = -1;
  // Only a type statement brings a type and a length (son 2 of the declarator). COMMON and
  // DIMENSION just need the row and leave its type as it is.
  if (Is(statement, TYPE_STATEMENT)) {
    row = tcSymInsert(sd, LeafText(name), 0, statement, type_spec, ast_get_son_n(decl, 2));
  } else {
    row = FindOrInsert(sd, name);
  }
  const AST_INDEX dims = ast_get_son_n(decl, 3);
  // A bare name leaves the row's dimension fields untouched, so INTEGER A after DIMENSION A(10)
  // keeps the bounds from the DIMENSION statement.
  if (!is_list(dims) || list_empty(dims)) return row;
  PutField(sd, row, SYMTAB_DIM_LIST, static_cast<fst_word>(dims));
  int count = 0;
  CountDimensions(sd, dims, count);
  // Has to come before SYMTAB_NUM_DIMS is written below: a count above zero at this point can only
  // stem from an earlier declarator. The earlier count and statement then stand.
  if (Dimensions(sd, row) > 0) {
    tc_ERROR(sd, decl, SEM_REPEATED_ARRAY_DECLARATOR);
    return row;
  }
  PutField(sd, row, SYMTAB_NUM_DIMS, count);
  PutField(sd, row, SYMTAB_DIM_STMT, static_cast<fst_word>(statement));
  return row;
}

// Tells A(10) from a bare A. CheckDimension rejects the bare form, while CheckTypeStatement
// accepts it and merely skips the array marking.
bool HasDimensionList(AST_INDEX decl) {
  const AST_INDEX dims = ast_get_son_n(decl, 3);
  return is_list(dims) && !list_empty(dims);
}

// SAVE and DATA names: their storage becomes static.
void MarkStatic(SymDescriptor& sd, AST_INDEX name, fst_index_t row) {
  const int object_class = ObjectClass(sd, row);
  // Neither error ends the routine; the storage change below depends on SC_LOCAL alone.
  if (IsFormal(object_class)) tc_ERROR(sd, name, SEM_DATA_SAVE_OF_DUMMY);
  if ((object_class & OC_IS_EXECUTABLE) != 0) tc_ERROR(sd, name, SEM_DATA_SAVE_OF_FUNCTION);
  const int storage = StorageClass(sd, row);
  // The subtraction clears SC_LOCAL only because the test has just shown it to be set. Storage
  // without that bit, such as that of a name already made static, is left alone.
  if ((storage & SC_LOCAL) != 0) SetStorageClass(sd, row, (storage - SC_LOCAL) | SC_STATIC);
}

// Applies the letters of one IMPLICIT statement to the rules.
void ApplyImplicit(SymDescriptor& sd, AST_INDEX statement, bool report) {
  const std::vector<AST_INDEX> elements = Elements(ast_get_son_n(statement, 2));
  // IMPLICIT NONE and an empty list change no rule.
  if (elements.empty() || Is(elements.front(), NONE)) return;
  for (const AST_INDEX element : elements) {
    if (!Is(element, IMPLICIT_ELT)) continue;
    int type = 0;
    int length = 0;
    // The type is parsed once for the element and then given to all of its letters and letter
    // ranges.
    ParseTypeLen(sd, ast_get_son_n(element, 1), ast_null_node, type, length);
    for (const AST_INDEX letters : Elements(ast_get_son_n(element, 2))) {
      // The value -1 stays in place when the element is neither a letter nor a pair, and the range
      // test below then reports it as a bad specifier.
      int first = -1;
      int last = -1;
      if (Is(letters, LETTER)) {
        first = last = static_cast<unsigned char>(LeafText(letters)[0]);
      } else if (Is(letters, IMPLICIT_PAIR)) {
        first = static_cast<unsigned char>(LeafText(ast_get_son_n(letters, 1))[0]);
        last = static_cast<unsigned char>(LeafText(ast_get_son_n(letters, 2))[0]);
      }
      // Also catches a reversed range such as Z-A, whose last code is below its first. The element
      // is skipped and the remaining ones still apply.
      if (first < 0 || last < first) {
        if (report) tc_ERROR(sd, letters, SEM_BAD_IMPLICIT_SPECIFIER);
        continue;
      }
      // Character codes index the rule table directly, both ends included: A-C in ASCII runs over
      // 65, 66 and 67 and sets three rules.
      for (int code = first; code <= last; ++code) {
        typedecl& rule = sd.implicits[code];
        // The seen mark only decides whether a repetition is reported. The type and length are
        // overwritten either way, so within one statement the last mention of a letter wins.
        if (rule.seen) {
          if (report) tc_ERROR(sd, letters, SEM_REPEATED_IMPLICIT_LETTER);
        } else {
          rule.seen = true;
        }
        rule.type = type;
        rule.length = length;
      }
    }
  }
}

void RecordDataVariable(SymDescriptor& sd, AST_INDEX variable) {
  if (Is(variable, IMPLIED_DO)) {
    // Implied loops can be nested, as in ((A(I,J), I=1,2), J=1,3). The recursion reaches the
    // innermost references, and each level then marks its own loop variable.
    for (const AST_INDEX inner : Elements(ast_get_son_n(variable, 1))) {
      RecordDataVariable(sd, inner);
    }
    const AST_INDEX loop_variable = ast_get_son_n(variable, 2);
    // Checking the DATA statement's variables gave the loop variable a row.
    KORVEX_ASSERT(Is(loop_variable, IDENTIFIER) &&
                  fst_QueryIndex(sd, LeafText(loop_variable)) >= 0);
    const fst_index_t row = fst_QueryIndex(sd, LeafText(loop_variable));
    // Adds one bit and keeps the others. The loop variable is not marked static and gets no
    // SYMTAB_OCCURS_IN_DATA, since it receives no initial value itself.
    SetObjectClass(sd, row, ObjectClass(sd, row) | OC_IS_DATA_IMPLIED_DO_VAR);
    return;
  }
  // Reduces A(3) or C(1:2) to its name, because storage belongs to the whole variable and not to
  // the element initialised.
  const AST_INDEX name = identifier_in_var_ref(variable);
  if (name == ast_null_node) return;  // an earlier error replaced it
  const fst_index_t row = FindOrInsert(sd, name);
  PutField(sd, row, SYMTAB_OCCURS_IN_DATA, static_cast<fst_word>(name));
  MarkStatic(sd, name, row);
}

void CheckEntryNameConflicts(SymDescriptor& sd, AST_INDEX statement, fst_index_t row,
                             int previous_class) {
  const int object_class = ObjectClass(sd, row);
  // Uses the class saved before the name was typed, while the branch below uses the present one. A
  // present class containing OC_IS_DATA is accepted, as typing the name can itself add that bit.
  // At most one of these class errors is reported; the test for EXTERNAL further down is separate.
  if (IsFormal(previous_class)) {
    tc_ERROR(sd, statement, SEM_ENTRY_NAME_IS_DUMMY);
  } else if (object_class != 0 && (object_class & OC_IS_DATA) == 0) {
    const bool dummy =
        (object_class & (OC_IS_FORMAL_PAR | OC_IS_STMT_FUNC_DUMMY | OC_IS_ENTRY_FORMAL)) != 0;
    tc_ERROR(sd, statement, dummy ? SEM_ENTRY_NAME_IS_DUMMY : SEM_DUPLICATE_DECLARATION);
  }
  if ((StorageClass(sd, row) & SC_EXTERNAL) != 0) {
    tc_ERROR(sd, statement, SEM_ENTRY_NAME_EXTERNAL);
  }
}

void DeclareEntry(SymDescriptor& sd, AST_INDEX statement, fst_index_t row, fst_index_t unit_row,
                  int unit_kind) {
  // unit_kind holds just the function and subroutine bits of the enclosing unit, and is zero when
  // the unit is neither.
  const bool in_function = (unit_kind & SC_FUNCTION) != 0;
  // An entry of a function is both callable and a result variable, hence the two class bits and,
  // below, SC_LOCAL. Both writes replace what the row held, so CheckEntryNameConflicts has to run
  // first.
  SetObjectClass(sd, row, in_function ? (OC_IS_EXECUTABLE | OC_IS_DATA) : OC_IS_EXECUTABLE);
  SetStorageClass(sd, row, unit_kind | (in_function ? (SC_ENTRY | SC_LOCAL) : SC_ENTRY));
  if (unit_kind == 0) tc_ERROR(sd, statement, SEM_ENTRY_OUTSIDE_PROCEDURE);
  if (!in_function) return;
  // The entry's result shares the function result's storage.
  PutField(sd, row, SYMTAB_PARENT, unit_row);
  PutField(sd, row, SYMTAB_EQ_OFFSET, 0);
}

// An entry's formals are numbered by names only: an alternate-return * has
// no position, though it counts in the number of arguments.
void DeclareEntryFormals(SymDescriptor& sd, AST_INDEX statement, fst_index_t row,
                         AST_INDEX formals) {
  // Relies on CheckEntry having called fst_NewFormals for this row; the pointer is dereferenced
  // without a test.
  FormalParams& positions = *fst_GetFormals(sd, row);
  int position = 0;
  const std::vector<AST_INDEX> elements = Elements(formals);
  for (const AST_INDEX formal : elements) {
    if (!Is(formal, IDENTIFIER)) continue;
    const std::string text = LeafText(formal);
    const fst_index_t formal_row = FindOrInsert(sd, formal);
    // PositionOf gives 0 for a name not yet listed, so positions have to start at 1, which the
    // pre-increment below ensures. For ENTRY E(A,*,B), A gets 1 and B gets 2.
    if (positions.PositionOf(text) != 0) {
      tc_ERROR(sd, statement, SEM_REPEATED_DUMMY);
    } else {
      positions.Add(text, ++position);
    }
    // Added to the existing bits, because the same name may also be a formal of the unit or of
    // another entry.
    SetObjectClass(sd, formal_row, ObjectClass(sd, formal_row) | OC_IS_ENTRY_FORMAL);
  }
  // Counts the whole list, stars and repeated names included: E(A,*,B) stores 3 although only two
  // positions were handed out.
  PutField(sd, row, SYMTAB_NARGS, static_cast<fst_word>(elements.size()));
}

}  // namespace

namespace tc {

void CheckCommon(SymDescriptor& sd, AST_INDEX statement) {
  for (const AST_INDEX element : Elements(ast_get_son_n(statement, 2))) {
    const AST_INDEX block_name = ast_get_son_n(element, 1);
    const bool named = Is(block_name, IDENTIFIER);
    // Blank common is kept under the name //, which no Fortran identifier can spell, so it cannot
    // collide with a named block.
    const fst_index_t block = fst_CommonBlock(sd, named ? LeafText(block_name) : "//", block_name);
    PutField(sd, block, SYMTAB_COMMON_STMT, static_cast<fst_word>(statement));
    for (const AST_INDEX decl : Elements(ast_get_son_n(element, 2))) {
      const fst_index_t row = DeclareArray(sd, decl, statement, ast_null_node);
      // Class, storage and parent are all read before the row is rewritten below; read later, they
      // would show this COMMON instead of the earlier declaration.
      const int object_class = ObjectClass(sd, row);
      const int storage = StorageClass(sd, row);
      // SYMTAB_PARENT is a row number, so zero is a valid parent. Besides members of a block, it
      // is set for entries of a function, which DeclareEntry ties to the unit's row.
      const bool in_common = Field(sd, row, SYMTAB_PARENT) >= 0;
      const bool function = (object_class & OC_IS_EXECUTABLE) != 0 && (storage & SC_FUNCTION) != 0;
      if (in_common || IsFormal(object_class) || function) {
        tc_ERROR(sd, decl, SEM_COMMON_NAME_CONFLICT);
      }
      if ((storage & SC_CONSTANT) != 0) tc_ERROR(sd, decl, SEM_CONSTANT_IN_COMMON);
      PutField(sd, row, SYMTAB_COMMON_STMT, static_cast<fst_word>(statement));
      SetObjectClass(sd, row, OC_IS_DATA);
      // Storage that is still empty becomes SC_NAMED_COMMON, for blank common as well. Otherwise
      // the earlier bits are kept and SC_GLOBAL joins them.
      SetStorageClass(sd, row, storage == 0 ? SC_NAMED_COMMON : storage | SC_GLOBAL);
      // A second membership would tie the two blocks' member chains together.
      if (!in_common) fst_AddCommonMember(sd, block, row);
    }
  }
}

void CheckDimension(SymDescriptor& sd, AST_INDEX statement) {
  for (const AST_INDEX decl : Elements(ast_get_son_n(statement, 2))) {
    // The row is made before the dimension list is tested, so a name without bounds is still known
    // to later statements.
    const fst_index_t row = DeclareArray(sd, decl, statement, ast_null_node);
    if (!HasDimensionList(decl)) {
      tc_ERROR(sd, decl, SEM_BAD_ARRAY_DIMENSION);
    } else {
      MarkAsArray(sd, row);
    }
  }
}

void CheckEquivalence(SymDescriptor& sd, AST_INDEX statement) {
  for (const AST_INDEX group : Elements(ast_get_son_n(statement, 2))) {
    const AST_INDEX references = ast_get_son_n(group, 1);
    const int count = is_list(references) ? list_length(references) : 0;
    for (int i = 1; i <= count; ++i) {
      const AST_INDEX reference = list_retrieve(references, i);
      const AST_INDEX name = identifier_in_var_ref(reference);
      KORVEX_ASSERT(name != ast_null_node);
      const fst_index_t row = FindOrInsert(sd, name);
      // Formals and the storage kinds refused below are sorted out before typing; only a reference
      // that passes both tests goes through tcExprCheck.
      if (IsFormal(ObjectClass(sd, row))) {
        tc_ERROR(sd, name, SEM_EQUIVALENCE_OF_DUMMY);
      } else if ((StorageClass(sd, row) & (SC_CONSTANT | 0x2)) != 0) {
        tc_ERROR(sd, name, SEM_INVALID_EQUIVALENCE_VARIABLE);
      } else {
        // Within an EQUIVALENCE, CheckSubscript reports a subscripted name that has no dimensions
        // instead of turning the reference into a function call.
        tcExprCheck(sd, reference);
      }
    }
  }
  // The statement is handed on whole, after all its groups and even when some reference was in
  // error.
  fst_AddPendingEquivalence(sd, statement);
}

void CheckTypeStatement(SymDescriptor& sd, AST_INDEX statement) {
  const AST_INDEX type_spec = ast_get_son_n(statement, 2);
  for (const AST_INDEX decl : Elements(ast_get_son_n(statement, 3))) {
    const fst_index_t row = DeclareArray(sd, decl, statement, type_spec);
    // A name without dimensions keeps its class, so INTEGER F does not turn an F already declared
    // EXTERNAL into data.
    if (HasDimensionList(decl)) MarkAsArray(sd, row);
  }
}

void CheckExternal(SymDescriptor& sd, AST_INDEX statement) {
  for (const AST_INDEX name : Elements(ast_get_son_n(statement, 2))) {
    const fst_index_t row = FindOrInsert(sd, name);
    const int storage = StorageClass(sd, row);
    if ((storage & (SC_GENERIC | SC_INTRINSIC)) != 0) {
      tc_ERROR(sd, statement, SEM_INTRINSIC_AND_EXTERNAL);
    }
    // The mark is added even after the conflict above. The class below is rebuilt from the 0x5000
    // bits, which removes an earlier OC_IS_DATA.
    SetStorageClass(sd, row, storage | SC_EXTERNAL);
    SetObjectClass(sd, row, (ObjectClass(sd, row) & 0x5000) | OC_IS_EXECUTABLE);
    // Reusing the name of a builtin is reported, but the name remains external.
    if (builtins_isBuiltinFunction(LeafText(name))) {
      tc_ERROR(sd, name, SEM_INTRINSIC_OVERRIDDEN);
    }
  }
}

void CheckImplicit(SymDescriptor& sd, AST_INDEX statement) {
  // Errors are reported in this pass only, and only for the new statement, which is not yet in the
  // list replayed below.
  ApplyImplicit(sd, statement, true);
  sd.implicit_stmts.push_back(statement);
  fst_SetDefaultImplicits(sd);
  // Replays all statements newest first, so for a letter given twice the earliest statement is
  // applied last and wins: REAL (A) followed by INTEGER (A) leaves A as REAL. The replay also sets
  // the seen marks again, which lets the next IMPLICIT detect repetitions.
  for (auto it = sd.implicit_stmts.rbegin(); it != sd.implicit_stmts.rend(); ++it) {
    ApplyImplicit(sd, *it, false);
  }
  for (fst_index_t row = 0; row < sd.Table.RowCount(); ++row) {
    // Names may have been entered under the old rules before this statement. Only those typed
    // implicitly are retyped; an explicit type stands.
    if (Field(sd, row, SYMTAB_TYPE_STMT) != kTypedImplicitly) continue;
    const typedecl& rule = fst_ImplicitRule(sd, fst_GetName(sd, row));
    SetRowType(sd, row, rule.type);
    PutField(sd, row, SYMTAB_CHAR_LENGTH, rule.length);
  }
}

void CheckIntrinsic(SymDescriptor& sd, AST_INDEX statement) {
  for (const AST_INDEX name : Elements(ast_get_son_n(statement, 2))) {
    const std::string text = LeafText(name);
    const fst_index_t row = FindOrInsert(sd, name);
    const int storage = StorageClass(sd, row);
    if ((storage & SC_EXTERNAL) != 0) tc_ERROR(sd, statement, SEM_INTRINSIC_AND_EXTERNAL);
    // The generic table is asked first. A name that is also a specific intrinsic gets both marks,
    // and one found only among the specifics is handled in the next branch.
    if (const generic_descriptor* generic = builtins_genericFunctionInfo(text)) {
      const int mark =
          builtins_isIntrinsicFunction(text) ? (SC_GENERIC | SC_INTRINSIC) : SC_GENERIC;
      SetStorageClass(sd, row, storage | mark);
      SetObjectClass(sd, row, OC_IS_EXECUTABLE);
      // A zero resType means the generic has no single result type, so the row keeps the type it
      // had.
      if (generic->resType != 0) SetRowType(sd, row, generic->resType);
    } else if (const intrinsic_descriptor* specific = builtins_intrinsicFunctionInfo(text)) {
      SetStorageClass(sd, row, storage | SC_INTRINSIC);
      SetObjectClass(sd, row, OC_IS_EXECUTABLE);
      SetRowType(sd, row, specific->resType);
    } else {
      tc_ERROR(sd, statement, SEM_NOT_AN_INTRINSIC);
    }
    PutField(sd, row, SYMTAB_INTRINSIC_STMT, static_cast<fst_word>(statement));
  }
}

void CheckParameter(SymDescriptor& sd, AST_INDEX statement) {
  for (const AST_INDEX element : Elements(ast_get_son_n(statement, 2))) {
    const AST_INDEX name = ast_get_son_n(element, 1);
    const fst_index_t row = FindOrInsert(sd, name);
    const int object_class = ObjectClass(sd, row);
    if ((object_class &
         (OC_IS_EXECUTABLE | OC_IS_FORMAL_PAR | OC_IS_STMT_FUNC_DUMMY | OC_IS_ENTRY_FORMAL)) != 0) {
      tc_ERROR(sd, statement, SEM_CONSTANT_FOR_NON_LOCAL);
    }
    // Has to be asked before the storage becomes SC_CONSTANT below, or a first definition would
    // look like a second one.
    if (fst_IsNamedConstant(sd, row)) tc_ERROR(sd, statement, SEM_CONSTANT_REDEFINED);
    SetObjectClass(sd, row, OC_IS_DATA);
    SetStorageClass(sd, row, SC_CONSTANT);
    // Typed after the class was reset to data: with OC_IS_EXECUTABLE still set, CheckIdentifier
    // could apply the procedure-name rule to the constant's own name.
    const int type = tcExprCheck(sd, name);
    PutField(sd, row, SYMTAB_EXPR, static_cast<fst_word>(ast_get_son_n(element, 2)));
    tcExprCheck(sd, ast_get_son_n(element, 2));
    // Fetched again because the check may have replaced the node, for instance a SUBSCRIPT
    // exchanged for an INVOCATION. SYMTAB_EXPR has to refer to the node now in the tree.
    const AST_INDEX value = ast_get_son_n(element, 2);
    PutField(sd, row, SYMTAB_EXPR, static_cast<fst_word>(value));
    // With X of type REAL, PARAMETER (X = 1) has an INTEGER value here, which is converted to
    // REAL.
    if (ast_get_converted_type(value) != type) Convert(value, type);
    if (type != TYPE_CHARACTER) continue;
    // A declared length stands; an assumed length (*) takes the value's.
    if (Field(sd, row, SYMTAB_CHAR_LENGTH) > 0) continue;
    int length = 0;
    // For CHARACTER*(*) C with C = 'abc' the stored length becomes 3. A length that cannot be
    // computed is stored as -1.
    PutField(sd, row, SYMTAB_CHAR_LENGTH, ConstCharExprLength(sd, value, length) ? length : -1);
  }
}

void CheckSave(SymDescriptor& sd, AST_INDEX statement) {
  const std::vector<AST_INDEX> names = Elements(ast_get_son_n(statement, 2));
  // A bare SAVE covers the whole unit, so it sets a flag and touches no row.
  if (names.empty()) {
    sd.dataIsStatic = true;
    return;
  }
  for (const AST_INDEX name : names) {
    // /BLK/ and a plain name are both leaves; the string class of the symbol tells them apart. A
    // block is marked through its own row, not through those of its members.
    if (str_get_type(ast_get_symbol(name)) == kCommonNameClass) {
      const fst_index_t block = fst_CommonBlock(sd, LeafText(name), name);
      MarkStatic(sd, name, block);
      PutField(sd, block, SYMTAB_SAVE_STMT, static_cast<fst_word>(statement));
      continue;
    }
    const fst_index_t row = FindOrInsert(sd, name);
    MarkStatic(sd, name, row);
    PutField(sd, row, SYMTAB_SAVE_STMT, static_cast<fst_word>(statement));
  }
}

void CheckEntry(SymDescriptor& sd, AST_INDEX statement) {
  TableDescriptor& td = *sd.parent_td;
  ++td.NumberOfModuleEntries;
  const AST_INDEX name = ast_get_son_n(statement, 2);
  const AST_INDEX formals = ast_get_son_n(statement, 3);
  // Read before the name is typed as an expression, which would mark a
  // formal of that name as data and hide the conflict.
  const int previous_class = ObjectClass(sd, FindOrInsert(sd, name));
  // ENTRY counts as a declaration context in the walk of CheckIdentifier, so the procedure-name
  // rule is not applied to the entry's own name.
  tcExprCheck(sd, name);
  const fst_index_t unit_row = fst_QueryIndex(sd, sd.name);
  KORVEX_ASSERT(unit_row >= 0);  // made when the unit was entered
  const int unit_kind = StorageClass(sd, unit_row) & (SC_FUNCTION | SC_SUBROUTINE);
  const fst_index_t row = FindOrInsert(sd, name);
  // An entry of a subroutine returns no value, so the type its name implies is removed.
  if ((unit_kind & SC_SUBROUTINE) != 0) SetRowType(sd, row, TYPE_NONE);
  fst_NewFormals(sd, row) = FormalParams{};
  // For an entry this field holds the list of formals, not array bounds.
  PutField(sd, row, SYMTAB_DIM_LIST, static_cast<fst_word>(formals));
  if (!fst_AddEntryName(td, LeafText(name), sd)) {
    tc_ERROR(sd, statement, SEM_DUPLICATE_DECLARATION);
  }
  // Has to precede DeclareEntry, which overwrites the class and storage examined here.
  CheckEntryNameConflicts(sd, statement, row, previous_class);
  DeclareEntry(sd, statement, row, unit_row, unit_kind);
  DeclareEntryFormals(sd, statement, row, formals);
}

namespace {

// The letters and digits of Z7FF (hexadecimal), O17 (octal) and B101
// (binary), as older compilers wrote typeless constants without quotes.
struct TypelessForm {
  std::string_view letters;
  std::string_view digits;
};
constexpr TypelessForm kTypelessForms[] = {
    {"zZxX", "0123456789abcdefABCDEF"},
    {"oO", "01234567"},
    {"bB", "01"},
};

bool LooksTypeless(const std::string& text) {
  // A lone letter such as Z has no digits, yet the search below would find nothing wrong with it
  // and accept it.
  if (text.size() < 2) return false;
  for (const TypelessForm& form : kTypelessForms) {
    if (form.letters.find(text[0]) == std::string_view::npos) continue;
    // The first form with a matching letter decides, as no letter belongs to two forms. Z7FF is
    // accepted; B12 is not, because 2 is no binary digit.
    return text.find_first_not_of(form.digits, 1) == std::string::npos;
  }
  return false;
}

// A name among the values must be a PARAMETER constant: any other name
// would be taken for a variable whose value nothing knows.
void CheckDataValueName(SymDescriptor& sd, AST_INDEX value) {
  if (!Is(value, IDENTIFIER)) return;
  const std::string text = LeafText(value);
  // Looks the name up without inserting it, so an unknown name gets no row from this test.
  const fst_index_t row = fst_QueryIndex(sd, text);
  if (row >= 0 && fst_IsNamedConstant(sd, row)) return;
  tc_ERROR(sd, value,
           LooksTypeless(text) ? SEM_TYPELESS_DATA_CONSTANT : SEM_DATA_VALUE_NOT_CONSTANT);
}

void CheckDataValueNames(SymDescriptor& sd, AST_INDEX values) {
  for (const AST_INDEX value : Elements(values)) {
    // In N*X both the repeat count and the value can be names, and both have to be constants.
    if (Is(value, REPEAT)) {
      CheckDataValueName(sd, ast_get_son_n(value, 1));
      CheckDataValueName(sd, ast_get_son_n(value, 2));
    } else {
      CheckDataValueName(sd, value);
    }
  }
}

}  // namespace

void CheckData(SymDescriptor& sd, AST_INDEX statement) {
  for (const AST_INDEX element : Elements(ast_get_son_n(statement, 2))) {
    CheckDataValueNames(sd, ast_get_son_n(element, 2));
    GenericCheck(sd, ast_get_son_n(element, 2));
    GenericCheck(sd, ast_get_son_n(element, 1));
    for (const AST_INDEX variable : Elements(ast_get_son_n(element, 1))) {
      // Comes after GenericCheck on the same list, which gives implied-do variables the row that
      // RecordDataVariable asserts.
      RecordDataVariable(sd, variable);
    }
  }
}

}  // namespace tc
}  // namespace korvex
