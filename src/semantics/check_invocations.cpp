// Typing of invocations: subroutine calls and function references, with the
// rules of specific and generic intrinsic functions, statement-function
// argument matching, and the procedures that may be passed as arguments.
#include "language/intrinsics.h"
#include "language/semantic_errors.h"
#include "language/type_codes.h"
#include "semantics/semantic_error_recording.h"
#include "semantics/type_checker.h"
#include "semantics/type_checker_internal.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "util/reports.h"

namespace korvex {

namespace {

using namespace tc;

// Marks both the invocation and its name leaf as TYPE_ERROR but returns TYPE_UNKNOWN, the value
// GenericIntrinsicResult leaves out when it compares argument types.
int ErrorResult(AST_INDEX node, AST_INDEX name) {
  SetTypes(name, TYPE_ERROR, TYPE_UNKNOWN);
  SetTypes(node, TYPE_ERROR, TYPE_UNKNOWN);
  return TYPE_UNKNOWN;
}

// An intrinsic passed as an argument must be passed by its INTRINSIC name.
void CheckArgumentIsNoIntrinsic(SymDescriptor& sd, AST_INDEX argument) {
  // Only a bare name can stand for a procedure. An argument such as sin(x) is a node with sons,
  // not an IDENTIFIER leaf, and is left to tcExprCheck.
  if (!Is(argument, IDENTIFIER)) return;
  const fst_index_t row = fst_QueryIndex(sd, LeafText(argument));
  if (row >= 0 && IsIntrinsicRow(sd, row)) tc_ERROR(sd, argument, SEM_INTRINSIC_AS_ACTUAL);
}

// Statement function: each actual's type must match its dummy's, and the
// counts must agree.
void MatchStmtFunctionArguments(SymDescriptor& sd, AST_INDEX node, fst_index_t row,
                                const std::vector<int>& types) {
  // The formals hold each dummy's name with its position counted from 1, so the actual for
  // position p is types[p - 1]. The dummy's type is read from its own row in the symbol table.
  const FormalParams* formals = fst_GetFormals(sd, row);
  if (formals != nullptr) {
    for (const auto& [dummy, position] : formals->Entries()) {
      // A dummy without an actual is skipped here and shows up in the count test below. With two
      // actuals, the dummy at position 3 would otherwise index past the end of the vector.
      if (position < 1 || position > static_cast<int>(types.size())) continue;
      const fst_index_t dummy_row = fst_QueryIndex(sd, dummy);
      if (dummy_row >= 0 && RowType(sd, dummy_row) != types[position - 1]) {
        tc_ERROR(sd, node, SEM_STMT_FUNC_ARG_TYPE);
      }
    }
  }
  // Independent of the loop above: the count is tested even when no formals are recorded, and one
  // reference can get both a type error and a count error.
  if (static_cast<int>(types.size()) != Field(sd, row, SYMTAB_NARGS)) {
    tc_ERROR(sd, node, SEM_STMT_FUNC_ARG_COUNT);
  }
}

}  // namespace

namespace tc {

// Types the arguments from left to right and returns their types in the same order, so element i -
// 1 belongs to argument i. Every path of CheckInvocation that treats the name as a procedure comes
// through here once, which is what types the argument subtrees.
std::vector<int> CheckArguments(SymDescriptor& sd, AST_INDEX invocation) {
  std::vector<int> types;
  const AST_INDEX arguments = ast_get_son_n(invocation, 2);
  // A second son that is not a list yields an empty vector, which the callers count as zero
  // arguments.
  if (!is_list(arguments)) return types;
  const int count = list_length(arguments);
  for (int i = 1; i <= count; ++i) {
    types.push_back(tcExprCheck(sd, list_retrieve(arguments, i)));
    // The argument is fetched from the list again instead of being kept across tcExprCheck,
    // because checking may exchange a reference node for a SUBSCRIPT node, as CheckInvocation does
    // for arrays.
    CheckArgumentIsNoIntrinsic(sd, list_retrieve(arguments, i));
  }
  return types;
}

// Expects a name that the intrinsic table knows; CheckInvocation tests this first. At most one of
// the three table errors below is reported for an invocation, and then the result is TYPE_ERROR
// instead of the table's result type.
int SpecificIntrinsicResult(SymDescriptor& sd, AST_INDEX node, const std::string& name) {
  const intrinsic_descriptor* descriptor = builtins_intrinsicFunctionInfo(name);
  KORVEX_ASSERT(descriptor != nullptr);
  const AST_INDEX arguments = ast_get_son_n(node, 2);
  if (name == "ichar") {
    const AST_INDEX first = list_retrieve(arguments, 1);
    if (Is(first, IDENTIFIER)) {
      const fst_index_t row = FindOrInsert(sd, first);
      // A declared length other than 1 is reported in addition to whatever the table-driven tests
      // below find.
      if (RowType(sd, row) == TYPE_CHARACTER && Field(sd, row, SYMTAB_CHAR_LENGTH) != 1) {
        tc_ERROR(sd, node, SEM_ICHAR_ARG_LENGTH);
      }
    }
  }
  const std::vector<int> types = CheckArguments(sd, node);
  bool differ = false;
  bool have_previous = false;
  int previous = TYPE_UNKNOWN;
  // Compares each type with the one before it. Once set, differ stays set, so a single unequal
  // pair is enough.
  for (const int type : types) {
    if (have_previous && type != previous) {
      differ = true;
      have_previous = false;
      continue;
    }
    previous = type;
    have_previous = true;
  }
  const int count = static_cast<int>(types.size());
  // kTwoOrMore is a marker in the table and not a count, so it has to be singled out before
  // numArgs is compared with the number of arguments.
  const bool bad_count =
      descriptor->numArgs == kTwoOrMore ? count < 2 : count != descriptor->numArgs;
  // Looking at the last type is enough: if all types agree it speaks for the others, and if they
  // do not, differ already makes this an error. The empty test comes first because back() must not
  // be called on an empty vector.
  const bool bad_type = !types.empty() && types.back() != descriptor->argType;
  // Later assignments win, so a wrong type outranks a wrong count, which outranks differing types.
  // For an intrinsic of one REAL argument called with (real, integer) all three hold and
  // SEM_BUILTIN_ARG_TYPE is reported.
  int code = 0;
  if (differ) code = SEM_BUILTIN_ARG_TYPES_DIFFER;
  if (bad_count) code = SEM_BUILTIN_ARG_COUNT;
  if (bad_type) code = SEM_BUILTIN_ARG_TYPE;
  if (code == 0) return descriptor->resType;
  tc_ERROR(sd, node, code);
  return TYPE_ERROR;
}

int GenericIntrinsicResult(SymDescriptor& sd, AST_INDEX node, const std::string& name) {
  const generic_descriptor* generic = builtins_genericFunctionInfo(name);
  KORVEX_ASSERT(generic != nullptr);
  const std::vector<int> types = CheckArguments(sd, node);
  // The first known type serves as the yardstick for the rest and selects the result type. It
  // stays TYPE_UNKNOWN when there are no arguments or none has a known type.
  int common = TYPE_UNKNOWN;
  for (const int type : types) {
    if (type != TYPE_UNKNOWN) {
      common = type;
      break;
    }
  }
  int code = 0;
  for (const int type : types) {
    // An argument already in error has no type to compare.
    if (type != TYPE_UNKNOWN && type != common) code = SEM_BUILTIN_ARG_TYPES_DIFFER;
  }
  const int count = static_cast<int>(types.size());
  const bool complex = common == TYPE_COMPLEX || common == TYPE_DOUBLE_COMPLEX;
  // With kOneOrTwo a complex argument is accepted only on its own: one complex argument passes
  // this test, two give SEM_BUILTIN_ARG_TYPE.
  if (generic->numArgs == kOneOrTwo) {
    if (count > 2 || count < 1) code = SEM_BUILTIN_ARG_COUNT;
    if (count == 2 && complex) code = SEM_BUILTIN_ARG_TYPE;
  } else if (generic->numArgs == kTwoOrMore ? count < 2 : count != generic->numArgs) {
    code = SEM_BUILTIN_ARG_COUNT;
  }
  // Tested last so that a type the generic does not take replaces any count or mismatch code found
  // above.
  if (!GenericAcceptsArgType(*generic, common)) code = SEM_BUILTIN_ARG_TYPE;
  if (code == 0) return generic_result_type(generic, common);
  tc_ERROR(sd, node, code);
  return TYPE_ERROR;
}

// The branches depend on their order. A subroutine or function declared EXTERNAL fails the first
// two conditions and falls through to the later ones, which it passes unless another of the tested
// bits is set.
void CheckProcedureArgument(SymDescriptor& sd, AST_INDEX identifier, fst_index_t row) {
  const int storage = StorageClass(sd, row);
  const bool external = (storage & SC_EXTERNAL) != 0;
  if ((storage & SC_SUBROUTINE) != 0 && !external) {
    tc_ERROR(sd, identifier, SEM_PARAMETER_NOT_EXTERNAL);
  } else if ((storage & SC_FUNCTION) != 0 && !external) {
    // Inside a Fortran function its own name also denotes the result variable, so the current
    // procedure's name is let through without EXTERNAL.
    if ((storage & SC_CURRENT_PROC) == 0) tc_ERROR(sd, identifier, SEM_PARAMETER_NOT_EXTERNAL);
  } else if ((storage & SC_STMT_FUNC) != 0) {
    tc_ERROR(sd, identifier, SEM_ACTUAL_IS_STMT_FUNC);
  } else if ((storage & SC_INTRINSIC) != 0) {
    // The INTRINSIC statement is required before the table is consulted; without it only this
    // error is reported.
    if (Field(sd, row, SYMTAB_INTRINSIC_STMT) == 0) {
      tc_ERROR(sd, identifier, SEM_INTRINSIC_PARAMETER_UNDECLARED);
      return;
    }
    const intrinsic_descriptor* descriptor = builtins_intrinsicFunctionInfo(LeafText(identifier));
    KORVEX_ASSERT(descriptor != nullptr);
    if (!descriptor->allowed_as_actual) {
      tc_ERROR(sd, identifier, SEM_INTRINSIC_NOT_ALLOWED_AS_PARAMETER);
    }
  } else if ((storage & SC_GENERIC) != 0) {
    // Reached only by names that are generic but not also specific. CheckInvocation gives a name
    // that is both the two bits together, and the SC_INTRINSIC branch above then takes it.
    tc_ERROR(sd, identifier, SEM_PARAMETER_NOT_SPECIFIC_INTRINSIC);
  }
}

// Handles both CALL and function references: finds the symbol row, rejects a use of the wrong
// kind, picks intrinsic, statement-function or user-procedure rules, and stores the resulting type
// on the node and its name.
int CheckInvocation(SymDescriptor& sd, AST_INDEX node, bool as_call) {
  const AST_INDEX name = ast_get_son_n(node, 1);
  const std::string text = LeafText(name);
  fst_index_t row = -1;
  if (as_call) {
    // A subroutine has no value, so its name is entered with TYPE_NONE, whereas a function
    // reference goes through FindOrInsert.
    row = tcSymInsert(sd, text, TYPE_NONE, ast_null_node, ast_null_node, ast_null_node);
  } else {
    row = FindOrInsert(sd, name);
    // In Fortran a(i) may be an array element or a function reference. A row with dimensions
    // settles it as an array, and none of the procedure rules below apply.
    if (Dimensions(sd, row) > 0) return CheckSubscript(sd, ExchangeReference(node, SUBSCRIPT));
  }
  const int storage = StorageClass(sd, row);
  // The first use fixes the kind. After "call f(x)" the row carries SC_SUBROUTINE, so a later "y =
  // f(x)" stops at the second of these two tests.
  if (as_call && (storage & SC_FUNCTION) != 0) {
    tc_ERROR(sd, node, SEM_SUBROUTINE_CALL_OF_FUNCTION);
    return ErrorResult(node, name);
  }
  if (!as_call && (storage & SC_SUBROUTINE) != 0) {
    tc_ERROR(sd, node, SEM_FUNCTION_CALL_OF_SUBROUTINE);
    return ErrorResult(node, name);
  }
  const int object_class = ObjectClass(sd, row);
  // Only the executable and dummy-argument bits may be present already. A name used as anything
  // else is reported, but checking goes on so that its arguments still get types.
  if ((object_class & ~(OC_IS_EXECUTABLE | OC_IS_FORMAL_PAR | OC_IS_ENTRY_FORMAL)) != 0) {
    tc_ERROR(sd, node, SEM_CONFLICTING_LOCAL_USE);
  }
  SetObjectClass(sd, row, (object_class & 0x5000) | OC_IS_EXECUTABLE);

  // A dummy argument that is invoked is a dummy procedure, never the
  // intrinsic of its name; like an EXTERNAL user function of such a name,
  // it is not supported.
  const bool formal = (object_class & (OC_IS_FORMAL_PAR | OC_IS_ENTRY_FORMAL)) != 0;
  if (formal && builtins_isBuiltinFunction(text)) tc_ERROR(sd, node, SEM_INTRINSIC_OVERRIDDEN);
  const bool external = (storage & SC_EXTERNAL) != 0 || formal;
  // A statement function hides an intrinsic of the same name.
  const bool stmt_function = (storage & SC_STMT_FUNC) != 0;
  int result = TYPE_UNKNOWN;
  // Generic comes before specific, so a name found in both tables is resolved by its argument
  // types and gets both marks.
  if (!external && !stmt_function && builtins_isGenericFunction(text)) {
    result = GenericIntrinsicResult(sd, node, text);
    const int mark = builtins_isIntrinsicFunction(text) ? (SC_GENERIC | SC_INTRINSIC) : SC_GENERIC;
    SetStorageClass(sd, row, StorageClass(sd, row) | mark);
  } else if (!external && !stmt_function && builtins_isIntrinsicFunction(text)) {
    result = SpecificIntrinsicResult(sd, node, text);
    SetStorageClass(sd, row, StorageClass(sd, row) | SC_INTRINSIC);
  } else {
    const std::vector<int> types = CheckArguments(sd, node);
    result = RowType(sd, row);
    if (stmt_function) {
      MatchStmtFunctionArguments(sd, node, row, types);
    } else {
      // Replaces the storage class rather than adding to it: the kind just established plus
      // SC_EXTERNAL if it was there. The kind tests at the top rely on this mark for later uses of
      // the name.
      SetStorageClass(sd, row, (as_call ? SC_SUBROUTINE : SC_FUNCTION) | (storage & SC_EXTERNAL));
      // A length of 0 means that the length of the character result is not known.
      if (result == TYPE_CHARACTER && Field(sd, row, SYMTAB_CHAR_LENGTH) == 0) {
        tc_ERROR(sd, node, SEM_UNKNOWN_CHARACTER_RESULT_LENGTH);
      }
    }
  }
  SetTypes(name, result, result);
  SetTypes(node, result, result);
  return result;
}

}  // namespace tc
}  // namespace korvex
