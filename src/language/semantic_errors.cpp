// The messages of the semantic error codes.
#include "language/semantic_errors.h"

namespace korvex {

// clang-format off
constexpr SemanticErrorEntry ft_SemanticErrorTable[kNumSemanticErrors] = {
    {SEM_NO_ERROR, "No error"},
    {SEM_CANNOT_PARSE, "Cannot parse"},
    {SEM_INCOMPLETE_PROGRAM, "Incomplete program"},
    {SEM_VM_FORTRAN_EXTENSION, "VM FORTRAN extension"},
    {SEM_FENNMARK_EXTENSION, "FENNMARK extension"},
    {SEM_QX_EXTENSION, "Qx extension"},
    {SEM_NOT_AN_INTRINSIC, "Not an intrinsic"},
    {SEM_DUPLICATE_DECLARATION, "Duplicate declaration"},
    {SEM_INCOMPATIBLE_TYPE_DECLARATION, "Incompatible type declaration"},
    {SEM_ILLEGAL_INVOCATION, "Illegal invocation"},
    {SEM_INVALID_TYPE_LENGTH, "Invalid Type-Length combination"},
    {SEM_LENGTH_TOO_COMPLEX, "Length specifier too complex"},
    {SEM_TYPE_INVALID_IN_CONTEXT, "Type invalid in this context"},
    {SEM_INTRINSIC_ARG_COUNT, "Wrong number of arguments to intrinsic function"},
    {SEM_INVALID_COMPLEX_CONSTANT, "Invalid complex constant"},
    {SEM_WRONG_SUBSCRIPT_COUNT, "Wrong number of subscripts"},
    {SEM_BAD_DO_EXPRESSION_TYPE, "Expression in DO is not INTEGER, REAL, or DOUBLE PRECISION"},
    {SEM_STATEMENT_OUT_OF_ORDER, "Statement is out of order"},
    {SEM_PARAMETER_AFTER_DATA, "Parameter statements must precede data statements"},
    {SEM_INVALID_ADJUSTABLE_DIMENSION, "Invalid use of adjustable array dimension"},
    {SEM_BAD_ARRAY_DIMENSION, "Bad array dimension specifier"},
    {SEM_DUPLICATE_LABEL, "Duplicate definition of statement label"},
    {SEM_LABEL_REFERENCE_NOT_ALLOWED, "Reference to this statement label not allowed"},
    {SEM_BAD_IMPLICIT_SPECIFIER, "Bad specifier in IMPLICIT statement"},
    {SEM_EQUIVALENCE_ACROSS_COMMON, "Illegal EQUIVALENCE between variables in different common blocks"},
    {SEM_INVALID_EQUIVALENCE_VARIABLE, "Invalid variable in EQUIVALENCE statement"},
    {SEM_UNEXPECTED_DATA_TYPE, "Unexpected data type encountered"},
    {SEM_INCONSISTENT_EQUIVALENCE, "EQUIVALENCE inconsistent with earlier equivalences"},
    {SEM_RECURSIVE_PARAMETER, "Parameter value recursively defined"},
    {SEM_UNEXPECTED_NODE_IN_EXPRESSION, "Unexpected node type in expression"},
    {SEM_NON_CONSTANT_IN_INT_EXPR, "Non-constant encountered in constant integer expression"},
    {SEM_NON_INTEGER_IN_INT_EXPR, "Non-integer constant encountered in constant integer expression"},
    {SEM_COMMON_NAME_CONFLICT, "Common variable name conflicts with prior use"},
    {SEM_INTRINSIC_AND_EXTERNAL, "A function cannot be declared as both INTRINSIC and EXTERNAL"},
    {SEM_REPEATED_INTRINSIC, "Name appears in more than one INTRINSIC declaration"},
    {SEM_REPEATED_IMPLICIT_LETTER, "More than one IMPLICIT declaration for the same letter"},
    {SEM_REPEATED_ARRAY_DECLARATOR, "More than one array declarator for the same symbolic name"},
    {SEM_INTRINSIC_AS_STMT_FUNC_DUMMY, "Declared INTRINSIC used as statement function dummy argument"},
    {SEM_ENTRY_NAME_IS_DUMMY, "ENTRY name is also used as dummy argument"},
    {SEM_ENTRY_NAME_EXTERNAL, "ENTRY name cannot be external"},
    {SEM_ENTRY_OUTSIDE_PROCEDURE, "ENTRY can only appear in function or subroutine"},
    {SEM_TOO_MANY_DIMENSIONS, "Array declarator exceeds maximum number of dimensions supported"},
    {SEM_UPPER_BELOW_LOWER, "Array dimension upper bound < lower bound"},
    {SEM_EQUIVALENCE_OF_DUMMY, "EQUIVALENCE invalid for dummy argument of an external procedure"},
    {SEM_NON_CONSTANT_EQUIVALENCE_SUBSCRIPT, "Non-constant subscript expression in an EQUIVALENCE"},
    {SEM_CHARACTER_LENGTH_REQUIRED, "Character length specifier required"},
    {SEM_ILLEGAL_CHARACTER_CONSTANT, "Illegal character constant expression"},
    {SEM_CONSTANT_FOR_NON_LOCAL, "Constant value specified for entity that is not a local variable"},
    {SEM_ICHAR_ARG_LENGTH, "Character argument of ICHAR must have length 1"},
    {SEM_UNKNOWN_CHARACTER_RESULT_LENGTH, "Function returns character string of unknown length"},
    {SEM_REPEATED_DUMMY, "Multiple dummy arguments have the same name"},
    {SEM_EQUIVALENCE_MULTIPLY_DEFINED, "EQUIVALENCE multiply defined"},
    {SEM_EQUIVALENCE_EXTENDS_COMMON_BACKWARD, "EQUIVALENCE with array variable negatively extends COMMON block"},
    {SEM_UNEXPECTED_NODE_TYPE, "Unexpected AST node type encountered -- type checker problem?"},
    {SEM_CONSTANT_REDEFINED, "Redefinition of a manifest constant"},
    {SEM_NOT_IN_BLOCK_DATA, "Statement of this type not permitted in BLOCK DATA subprogram"},
    {SEM_CONFLICTING_LOCAL_USE, "Invocation references name with conflicting use in local scope"},
    {SEM_PARAMETER_NOT_SPECIFIC_INTRINSIC, "Procedure parameter must reference the specific name of an intrinsic"},
    {SEM_INTRINSIC_PARAMETER_UNDECLARED, "Intrinsic procedure parameter must be declared in INTRINSIC stmt"},
    {SEM_INTRINSIC_NOT_ALLOWED_AS_PARAMETER, "This intrinsic not allowed as procedure parameter (see X3.9-1978 sect 8.8)"},
    {SEM_STMT_FUNC_ARG_COUNT, "Wrong number of arguments to statement function"},
    {SEM_STMT_FUNC_ARG_TYPE, "Statement function argument type mismatch"},
    {SEM_STMT_FUNC_ARG_LENGTH, "Length mismatch of character argument to statement function"},
    {SEM_INCOMPATIBLE_ASSIGNMENT, "Incompatible lhs and rhs types in ASSIGNMENT statement"},
    {SEM_LENGTH_NOT_CONSTANT, "Length specifier must be integer constant expression"},
    {SEM_PRIVATE_NON_DATA, "Private declaration for non-data object"},
    {SEM_PRIVATE_ALREADY_PRIVATE, "Private declaration for datum that is already private in this scope"},
    {SEM_PRIVATE_BAD_CONTEXT, "Private declaration in bad context"},
    {SEM_PRIVATE_ARGUMENT, "Illegal private declaration for procedure or entry argument"},
    {SEM_PRIVATE_COMMON, "Illegal private declaration for common variable"},
    {SEM_INVALID_SUBSTRING, "Invalid substring expression"},
    {SEM_PARAMETER_NOT_EXTERNAL, "Apparent procedure parameter has no EXTERNAL declaration"},
    {SEM_ACTUAL_IS_STMT_FUNC, "Actual parameter may not be a statement function"},
    {SEM_PROCEDURE_AS_TERM, "Function or subroutine name cannot appear as a term in an expression"},
    {SEM_FUNCTION_CALL_OF_SUBROUTINE, "Function invocation of a subroutine"},
    {SEM_SUBROUTINE_CALL_OF_FUNCTION, "Subroutine invocation of a function"},
    {SEM_BUILTIN_ARG_TYPES_DIFFER, "Incompatible argument types for built-in function"},
    {SEM_BUILTIN_ARG_TYPE, "Invalid argument type for built-in function"},
    {SEM_BUILTIN_ARG_COUNT, "Wrong number of arguments to built-in function"},
    {SEM_DATA_SAVE_OF_DUMMY, "DATA/SAVE specification invalid for dummy argument of procedure"},
    {SEM_DATA_SAVE_OF_NON_DATA, "DATA/SAVE specification invalid for non-data identifier"},
    {SEM_DATA_SAVE_OF_FUNCTION, "DATA/SAVE specification invalid for function or function entry identifier"},
    {SEM_COMMON_INITIALISED_OUTSIDE_BLOCK_DATA, "Variables in common must be initialized in block data"},
    {SEM_STMT_FUNC_NOT_YET_DEFINED, "Statement function invokes not yet defined statement function"},
    {SEM_STMT_FUNC_ACTUAL_NOT_IDENTIFIER, "Statement function has actual arguments that are not identifiers"},
    {SEM_LABEL_NOT_DEFINED, "Referenced statement label not defined"},
    {SEM_CONSTANT_IN_COMMON, "Variable declared constant is used in a COMMON statement"},
    {SEM_COMMON_BLOCK_NOT_DEFINED, "Referenced COMMON block name not defined in a COMMON statement"},
    {SEM_NOT_SHARED_MEMORY_DIALECT, "Statement not in supported Shared Memory Fortran Dialect"},
    {SEM_NOT_ALLOWED_IN_LOGICAL_IF, "Statement not allowed in logical if"},
    {SEM_NOT_ALLOWED_IN_CONTEXT, "Statement not allowed in this context"},
    {SEM_DEFINITION_CONFLICTS_WITH_USE, "Definition of procedure conflicts with a prior use in module"},
    {SEM_USE_CONFLICTS_WITH_DEFINITION, "Use of procedure conflicts with prior definition in module"},
    {SEM_USE_CONFLICTS_WITH_USE, "Use of procedure conflicts with a prior use in module"},
    {SEM_INVOCATION_IN_IO, "KORVEX Restriction: I/O statement may not contain function invocation"},
    {SEM_INTRINSIC_AS_ACTUAL, "KORVEX Restriction: Intrinsics may not be passed as actual arguments"},
    {SEM_INTRINSIC_OVERRIDDEN, "KORVEX Restriction: Intrinsics may not be overridden by user functions"},
    {SEM_INVALID_ERROR_CODE, "Invalid error code - type checker internal problem"},
    {SEM_TYPE_CHECKER_LOGIC, "Logic problem in the type checker"},
    {SEM_FIRST_MAIN_PROGRAM, "The first main program of this module begins here"},
    {SEM_SECOND_MAIN_PROGRAM, "A second main program: a module holds at most one (is a SUBROUTINE or FUNCTION statement missing, or an END too many?)"},
    {SEM_TYPELESS_DATA_CONSTANT, "Hexadecimal, octal or binary constant not supported: write the value as a decimal constant"},
    {SEM_DATA_VALUE_NOT_CONSTANT, "DATA value must be a constant or the name of a PARAMETER constant"},
};
// clang-format on

namespace {

// Walks the table by index and compares the code stored in each row with that index, stopping at
// the first mismatch. The check matters because ft_SemanticErrorMessage uses the code directly as
// an index and never searches, so a row in the wrong place would silently give the wrong text for
// its code. It is constexpr so that the static_assert below can run it during compilation, which
// also requires the table itself to be constexpr and fully defined above this point.
constexpr bool EveryRowSitsAtItsCode() {
  // The loop variable is both the array index and the code expected there, so the codes must run
  // from 0 without gaps up to kNumSemanticErrors - 1. The bound is the same constant that sizes
  // the array. Surplus rows are therefore already rejected as too many initialisers, while a
  // shortage of rows compiles as far as this loop and has to be caught here.
  for (int code = 0; code < kNumSemanticErrors; ++code) {
    // With the rows in order, index 1 holds SEM_CANNOT_PARSE and the comparison is 1 != 1, so the
    // loop goes on. If that row were deleted, SEM_INCOMPLETE_PROGRAM with code 2 would move up to
    // index 1, and 2 != 1 ends the check with false. If only the last row were deleted, its
    // element would have no initialiser and hold code 0 unless the entry type gives another
    // default, which differs from its index. Only the codes are compared: two message texts
    // exchanged between rows that keep their codes go unnoticed.
    if (ft_SemanticErrorTable[code].code != code) return false;
  }
  // Getting here proves more than sorted order: every code from 0 to kNumSemanticErrors - 1 has
  // exactly one row. A duplicate cannot slip through, because one code cannot equal two different
  // indices.
  return true;
}
// A failure stops the build, so the lookup needs no check of the row's code at run time. To add an
// error code, its value, kNumSemanticErrors and a row at the matching position have to change
// together. Appending at the end leaves the existing rows alone, whereas a code inserted in the
// middle raises the value of every later one, and its row must go in at the same place.
static_assert(EveryRowSitsAtItsCode(), "a message row is out of place");

}  // namespace

// Turns an error code into its message in constant time: the code is normalised first, and the
// result selects the row. The parameter is a plain int, so callers can pass values that are not
// codes of the table, and the normalising step has to deal with those. The text belongs to the
// static table and stays valid for the whole run, so callers must neither free nor modify it.
const char* ft_SemanticErrorMessage(int code) {
  // The order matters: indexing with the raw argument would read outside the array for a negative
  // code or for one of kNumSemanticErrors and above. Nothing here checks the normalised value
  // again, so ft_NormalizeSemanticErrorCode must return a value from 0 to kNumSemanticErrors - 1
  // for every int. When it yields 1, for example, row 1 is read and the caller gets "Cannot
  // parse". A change to the range it returns has to be matched by the size of this table.
  return ft_SemanticErrorTable[ft_NormalizeSemanticErrorCode(code)].message;
}

}  // namespace korvex
