// Intrinsic functions in the derivative code: conversion and special
// intrinsics, canonical names, handler names and argument conventions, the
// procedure identification and active I/O statements.
#include "codegen/intrinsic_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "language/intrinsics.h"
#include "language/type_codes.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "syntax/ast_tree.h"
#include "syntax/ast_walk.h"
#include "syntax/statement_token.h"
#include "syntax/string_table.h"
#include "treetools/tree_builders.h"
#include "treetools/type_letters.h"
#include "util/reports.h"

namespace korvex {
namespace {

// Classifies intrinsic calls and builds the names and statements that the derivative code uses for
// them. An intrinsic name is reduced to its generic form, turned into an upper-case operation, and
// joined with a prefix and a type letter into a handler name; RewriteHandlerInvocation takes such
// a name apart again to turn a value call into a first-derivative call. The tables below drive the
// choices, and lookups in them are case-sensitive, while the prefix tests accept either case.
// Separate helpers give a procedure its identification variable and find I/O statements that touch
// active data.
constexpr std::string_view kSparseOperationPrefix = "AD_SPARSE_";

constexpr std::array<std::string_view, 13> kConversionNames = {
    "char",  "cmplx", "dble", "dcmplx", "dfloat", "dreal", "float",
    "ichar", "idint", "ifix", "int",    "real",   "sngl",
};

// Special intrinsics whatever their argument, and those that are special
// only as the one argument's conversion from a complex number.
constexpr std::array<std::string_view, 6> kAlwaysSpecial = {"aimag",  "dimag", "conjg",
                                                            "dconjg", "cmplx", "dcmplx"};
// REAL(Z) of a complex Z extracts a part and is special, whereas REAL(X) of a real X is an
// ordinary conversion.
constexpr std::array<std::string_view, 6> kSpecialOfComplex = {"real", "sngl",   "float",
                                                               "dble", "dfloat", "dreal"};

// Handler type letters by type code.
struct HandlerLetter {
  int type;
  char letter;
};
// A type missing here, such as INTEGER, has no handlers of its own; HandlerLetterOf then returns
// null.
constexpr std::array<HandlerLetter, 4> kHandlerLetters = {{
    {TYPE_REAL, 'S'},
    {TYPE_DOUBLE_PRECISION, 'D'},
    {TYPE_COMPLEX, 'C'},
    {TYPE_DOUBLE_COMPLEX, 'Z'},
}};

// Partial slots a first-derivative handler leaves unwritten.
struct UnwantedPartial {
  std::string_view op;
  int operand;
};
// Operands count from 1, so in x**y the base is 1 and the exponent 2. When only y is active the
// partial for x is not needed, and when only x is active, or y is an integer, the partial for y is
// not.
constexpr std::array<UnwantedPartial, 3> kUnwantedPartials = {{
    {AD_INTRINSIC_POWEREXPONENT_NAME, 1},
    {AD_INTRINSIC_IPOWER_NAME, 2},
    {AD_INTRINSIC_POWERBASE_NAME, 2},
}};

const HandlerLetter* HandlerLetterOf(int type) {
  const auto* row = std::find_if(kHandlerLetters.begin(), kHandlerLetters.end(),
                                 [type](const HandlerLetter& h) { return h.type == type; });
  return row == kHandlerLetters.end() ? nullptr : row;
}

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Fortran names know no case: a handler name read back from source text
// is lower case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // The length test has to come first: the comparison reads as many characters of `text` as the
  // prefix has.
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    // The cast keeps characters with a negative char value within the range that toupper accepts.
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
  });
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string NameText(AST_INDEX identifier) {
  return string_table_get_text(ast_get_symbol(identifier));
}

// The function name of an INVOCATION; an invocation of anything but an
// identifier is an assertion report. Empty for other nodes.
std::string InvokedName(AST_INDEX node) {
  if (ast_get_node_type(node) != INVOCATION) return "";
  const AST_INDEX function = ast_get_son_n(node, 1);
  KORVEX_ASSERT(ast_get_node_type(function) == IDENTIFIER);
  return NameText(function);
}

AST_INDEX FirstArgument(AST_INDEX invocation) {
  // A call without arguments may have no list at all, which is treated like an empty one.
  const AST_INDEX args = ast_get_son_n(invocation, 2);
  return args == ast_null_node ? ast_null_node : list_first(args);
}

int ArgumentCount(AST_INDEX invocation) {
  const AST_INDEX args = ast_get_son_n(invocation, 2);
  return args == ast_null_node ? 0 : list_length(args);
}

bool IsComplexType(int type) { return type == TYPE_COMPLEX || type == TYPE_DOUBLE_COMPLEX; }

// Selects the tree table of a tool for the life of the object.
class TableSelection {
 public:
  // The previous selection is restored on every way out of the scope. Copying is disabled because
  // a copy would restore it a second time.
  explicit TableSelection(Asttab* table) : previous_(ast_select(table)) {}
  ~TableSelection() { ast_restore_selection(previous_); }
  TableSelection(const TableSelection&) = delete;
  TableSelection& operator=(const TableSelection&) = delete;

 private:
  Asttab* previous_;
};

AST_INDEX SingletonList(AST_INDEX element) {
  const AST_INDEX list = list_create(ast_null_node);
  list_insert_last(list, element);
  return list;
}

// Each call builds a new node, as the declaration, the DATA statement and the setup call each need
// their own in the tree.
AST_INDEX FunctionIdIdent() { return TreeTool_gen_ID(TYPE_INTEGER, AD_INTRINSIC_FUNCTION_ID_NAME); }

// INTEGER AD_INTRINSIC_FUNCTION_ID
AST_INDEX FunctionIdDeclaration() {
  const AST_INDEX type_len =
      gen_node(TYPE_LEN, ast_alloc(TypeKeywordNode(TYPE_INTEGER)), ast_null_node);
  const AST_INDEX element =
      gen_node(ARRAY_DECL_LEN, FunctionIdIdent(), ast_null_node, ast_null_node, ast_null_node);
  const AST_INDEX stmt = gen_node(TYPE_STATEMENT, ast_null_node, type_len, SingletonList(element));
  // The flag is added to the existing display bits so that the others survive.
  ast_put_display(stmt, ast_get_display(stmt) | kDisplayNoComma);
  return stmt;
}

// DATA AD_INTRINSIC_FUNCTION_ID /0/
AST_INDEX FunctionIdData() {
  // DATA gives the variable its zero once, before execution starts, and not at each call of the
  // procedure, so a value stored by the setup call is not reset on later calls.
  const AST_INDEX element = gen_node(DATA_ELT, SingletonList(FunctionIdIdent()),
                                     SingletonList(TreeTool_BuildIntegerConstant(0)));
  return gen_node(DATA, ast_null_node, SingletonList(element));
}

// CALL AD_INTRINSIC_SETUP_FUNCTION_ID(AD_INTRINSIC_FUNCTION_ID, 'name')
AST_INDEX FunctionIdSetupCall(std::string_view proc_name) {
  std::string quoted = "'";
  // An apostrophe inside a Fortran character constant is written twice: the name a'b becomes
  // 'a''b'.
  for (char c : proc_name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  quoted += "'";
  const AST_INDEX args = SingletonList(FunctionIdIdent());
  list_insert_last(args, TreeTool_BuildStringConstant(quoted));
  return TreeTool_BuildCall(AD_INTRINSIC_SETUP_FUNCTION_ID_NAME, args);
}

// Stops the walk at an identifier of the set (passed as `actives`) of a
// floating type; looks only into floating subexpressions, into implied-DO
// data lists, and at the array of a subscript or substring.
int FindActiveData(AST_INDEX node, void* actives) {
  // The walker passes a plain void pointer; the set is only read through it.
  const auto& set = *static_cast<const StringSet*>(actives);
  const int kind = ast_get_node_type(node);
  // This test must precede the type test, which could otherwise end the search before the items of
  // the implied DO are seen.
  if (kind == IMPLIED_DO) return WALK_CONTINUE;
  if (!isFloatingType(ast_get_real_type(node))) return WALK_SKIP_CHILDREN;
  AST_INDEX name = node;
  // Only the array decides: in A(I) the subscript is not searched, since it selects an element and
  // is not itself the data transferred.
  if (kind == SUBSCRIPT || kind == SUBSTRING) name = ast_get_son_n(node, 1);
  if (ast_get_node_type(name) == IDENTIFIER) {
    // One active name settles the question, so the walk stops; an inactive one has nothing below
    // it worth visiting.
    return set.IsMember(NameText(name)) ? WALK_ABORT : WALK_SKIP_CHILDREN;
  }
  return WALK_CONTINUE;
}

}  // namespace

bool TreeTool_IsCoercionName(std::string_view name) { return Contains(kConversionNames, name); }

bool isCoercionInvocation(AST_INDEX node) {
  // The node type is tested first, although InvokedName would give an empty name for other nodes,
  // which is not in the table.
  return ast_get_node_type(node) == INVOCATION && TreeTool_IsCoercionName(InvokedName(node));
}

bool isSpecialIntrinsicInvocation(AST_INDEX node) {
  if (ast_get_node_type(node) != INVOCATION) return false;
  const std::string name = InvokedName(node);
  if (Contains(kAlwaysSpecial, name)) return true;
  // The argument count is checked before the argument is fetched, so FirstArgument has one to
  // return when its type is read.
  return Contains(kSpecialOfComplex, name) && ArgumentCount(node) == 1 &&
         IsComplexType(ast_get_real_type(FirstArgument(node)));
}

bool TreeTool_IsIntrinsicName(std::string_view name) { return builtins_isBuiltinFunction(name); }

bool TreeTool_IsIntrinsicInvocation(SymDescriptor& sd, AST_INDEX invocation) {
  if (ast_get_node_type(invocation) != INVOCATION) return false;
  // The answer comes from the procedure's symbol table and not from the name alone, so a user
  // procedure that shares its name with an intrinsic is judged by its recorded classes.
  const fst_index_t row = fst_QueryIndex(sd, InvokedName(invocation));
  if (row < 0) return false;
  const auto object_class = static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_OBJECT_CLASS));
  const auto storage_class = static_cast<int>(fst_GetFieldByIndex(sd, row, SYMTAB_STORAGE_CLASS));
  // Both conditions must hold: the symbol is executable, and its storage class has the intrinsic
  // or the generic bit.
  return (object_class & OC_IS_EXECUTABLE) != 0 &&
         (storage_class & (SC_INTRINSIC | SC_GENERIC)) != 0;
}

std::string CanonicalizeIntrinsicName(std::string_view name) {
  // Generic names stand for themselves. The other two are kept as they are, so they retain
  // operations of their own instead of being folded into a generic one.
  if (builtins_isGenericFunction(name) || name == "dprod" || isSqrt4AbsName(name)) {
    return std::string(name);
  }
  const char* generic = builtins_intrinsicToGeneric(name);
  // A name that is no known intrinsic gives an empty string, which HandlerOperation passes on as
  // an empty operation.
  return generic == nullptr ? std::string() : std::string(generic);
}

bool isSqrt4AbsName(std::string_view name) { return name == kSqrt4CabsName; }

bool IsComplexAbsInvocation(AST_INDEX invocation) {
  if (ast_get_node_type(invocation) != INVOCATION) return false;
  // Comparing the canonical name covers the specific forms that map to abs as well; the argument
  // type then separates the complex case from the real one.
  if (CanonicalizeIntrinsicName(InvokedName(invocation)) != "abs") return false;
  const AST_INDEX first = FirstArgument(invocation);
  return first != ast_null_node && IsComplexType(ast_get_real_type(first));
}

std::string HandlerOperation(std::string_view intrinsic_name) {
  return Upper(CanonicalizeIntrinsicName(intrinsic_name));
}

std::string_view PowerOperation(int exponent_type, bool base_active, bool exponent_active) {
  // An integer exponent is never differentiated, so `exponent_active` is ignored here and the base
  // has to be the active operand.
  if (exponent_type == TYPE_INTEGER) {
    KORVEX_ASSERT(base_active);
    return AD_INTRINSIC_IPOWER_NAME;
  }
  KORVEX_ASSERT(base_active || exponent_active);
  // With a noninteger exponent, both operands active selects the combined operation; otherwise the
  // operation is named for the one active operand.
  if (base_active && exponent_active) return AD_INTRINSIC_POWERBOTH_NAME;
  return base_active ? AD_INTRINSIC_POWERBASE_NAME : AD_INTRINSIC_POWEREXPONENT_NAME;
}

std::string BuildHandlerNameString(std::string_view prefix, std::string_view op, int type) {
  // The letter follows the type: prefix P, operation MAX and double precision give P_MAX_D.
  const HandlerLetter* row = HandlerLetterOf(type);
  if (row == nullptr) {
    std::fprintf(stderr, "BuildHandlerNameString: invoked with unexpected type %s\n",
                 TypeName(type));
    KORVEX_ASSERT(false);
  }
  std::string name(prefix);
  name += '_';
  name += op;
  name += '_';
  name += row->letter;
  return name;
}

std::string BuildHandlerFvalName(std::string_view op, int type) {
  return BuildHandlerNameString(AD_INTRINSIC_FVAL_NAME, op, type);
}

std::string BuildHandlerFirstName(std::string_view op, int type) {
  return BuildHandlerNameString(AD_INTRINSIC_FIRST_NAME, op, type);
}

bool IsHandlerFvalName(std::string_view name) {
  return StartsWithIgnoringCase(name, AD_INTRINSIC_FVAL_NAME);
}

bool IsHandlerFirstName(std::string_view name) {
  return StartsWithIgnoringCase(name, AD_INTRINSIC_FIRST_NAME);
}

bool IsSparseOperationName(std::string_view name) {
  return StartsWithIgnoringCase(name, kSparseOperationPrefix);
}

std::string ExtractOpFromHandlerName(std::string_view name) {
  // The operation is the text between the last two underscores. In A_B_SIN_D these are at
  // positions 7 and 3, which yields SIN; the prefix may contain underscores but the operation may
  // not.
  const auto last = name.rfind('_');
  // An underscore at position 0 has nothing before it, and `last - 1` would wrap around to the
  // largest value and search the whole string again.
  if (last == std::string_view::npos || last == 0) return "";
  const auto before = name.rfind('_', last - 1);
  if (before == std::string_view::npos) return "";
  return std::string(name.substr(before + 1, last - before - 1));
}

bool HandlerPartialWanted(std::string_view op, int operand) {
  // Any pair not listed is wanted, including operations the table does not know. The comparison is
  // exact, so `op` must be in the spelling of the table.
  return std::none_of(kUnwantedPartials.begin(), kUnwantedPartials.end(),
                      [&](const UnwantedPartial& u) { return u.op == op && u.operand == operand; });
}

std::string RewriteHandlerInvocation(AST_INDEX call) {
  KORVEX_ASSERT(ast_get_node_type(call) == CALL);
  // The value form is expected as the invocation in son 2 of the CALL; its argument list is left
  // unchanged, and only the function name is replaced.
  const AST_INDEX invocation = ast_get_son_n(call, 2);
  const std::string name = InvokedName(invocation);
  KORVEX_ASSERT(IsHandlerFvalName(name));
  const AST_INDEX first = FirstArgument(invocation);
  KORVEX_ASSERT(first != ast_null_node);
  // Names read back from source may be lower case, while handler names are built from upper-case
  // operations.
  std::string op = Upper(ExtractOpFromHandlerName(name));
  // An operand of a type without handlers (the INTEGER base of 2**x) keeps
  // the letter the value form was given.
  const std::string first_name =
      HandlerLetterOf(ast_get_real_type(first)) != nullptr
          ? BuildHandlerFirstName(op, ast_get_real_type(first))
          : std::string(AD_INTRINSIC_FIRST_NAME) + "_" + op + name.substr(name.rfind('_'));
  const AST_INDEX function = ast_get_son_n(invocation, 1);
  // The replacement takes over the type of the old identifier, so it has to be built before that
  // node is freed.
  tree_replace(function, TreeTool_gen_ID(ast_get_real_type(function), first_name));
  tree_free(function);
  return op;
}

void SetupFunctionId(TreeTool& tt, std::string_view proc_name) {
  // The builders below allocate nodes in the selected table, so the tool's own table must be
  // selected before the first of them runs.
  const TableSelection selection(tt.table());
  tt.InsertTypeStmt(FunctionIdDeclaration());
  // Each insertion comes before the earlier ones: insert in reverse.
  tt.InsertBeforeFirstExecStmt(TreeTool_BuildComment(""));
  tt.InsertBeforeFirstExecStmt(FunctionIdSetupCall(proc_name));
  tt.InsertBeforeFirstExecStmt(TreeTool_BuildComment(""));
  // Inserted last, the DATA statement comes first, followed by an empty comment, the setup call
  // and another empty comment ahead of the procedure's own statements.
  tt.InsertBeforeFirstExecStmt(FunctionIdData());
}

bool IsActiveIOStatement(AST_INDEX stmt, const StringSet& actives) {
  switch (ast_get_node_type(stmt)) {
    case READ_SHORT:
    case READ_LONG:
    case PRINT:
    case WRITE:
      // The data list is son 3 for all four statement kinds. WALK_ABORT means that FindActiveData
      // met an active name, and a walk that runs to its end means there was none. The cast only
      // satisfies the walker's signature.
      return walk_expression(ast_get_son_n(stmt, 3), FindActiveData, nullptr,
                             const_cast<StringSet*>(&actives)) == WALK_ABORT;
    default:
      return false;
  }
}

}  // namespace korvex
