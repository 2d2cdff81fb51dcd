// Gradient objects, names and references of one procedure.
#include "codegen/gradient_names.h"

#include <array>
#include <string>
#include <vector>

#include "codegen/hidden_names.h"
#include "language/type_codes.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_iterator.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "syntax/unparser.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Creates and names the gradient objects of one procedure and builds the references to them that
// generated code uses. Three modes shape everything: sparse gradients are integer handles, dense
// scalar gradients look like their variables, and dense vector gradients have an extra first
// dimension for the derivative directions. Gradients and leading dimensions are created at the
// first request, registered with the VarTool and remembered by name, so later requests return the
// same identifier. The result gradients are the exception: the constructor makes them up front,
// because function entries share them by type.
constexpr std::array<int, 4> kFloatingTypes = {TYPE_REAL, TYPE_DOUBLE_PRECISION, TYPE_COMPLEX,
                                               TYPE_DOUBLE_COMPLEX};

bool IsFloatingCode(int type) {
  return type == TYPE_REAL || type == TYPE_DOUBLE_PRECISION || type == TYPE_COMPLEX ||
         type == TYPE_DOUBLE_COMPLEX;
}

// The leading-dimension patterns and tags of the four result gradients.
struct ResultLdg {
  int type;
  const char* pattern;
  int tag;
};
// Each result type has a leading dimension of its own, because the result gradients of different
// types are separate arrays.
constexpr std::array<ResultLdg, 4> kResultLdgs = {{
    {TYPE_REAL, "ld@prres$", 17},
    {TYPE_DOUBLE_PRECISION, "ld@pdres$", 18},
    {TYPE_COMPLEX, "ld@pcres$", 19},
    {TYPE_DOUBLE_COMPLEX, "ld@pzres$", 20},
}};

// A one-element dimension list (1:upper).
AST_INDEX OneDim(AST_INDEX upper) {
  // The list takes over the `upper` node, so freeing the list frees it as well.
  const AST_INDEX list = list_create(ast_null_node);
  list_insert_last(list, gen_node(DIM, ast_null_node, upper));
  return list;
}

// The name of a new identifier that the caller does not need as a node.
std::string NameOfNew(AST_INDEX ident) {
  // The text is copied before the node is freed. The registration made with the VarTool is what
  // remains.
  std::string name = string_table_get_text(ast_get_symbol(ident));
  tree_free(ident);
  return name;
}

std::string SymbolText(AST_INDEX ident) { return string_table_get_text(ast_get_symbol(ident)); }

// The list of copies of `subscripts`, after `first` when it is given.
AST_INDEX SubscriptList(AST_INDEX first, AST_INDEX subscripts) {
  const AST_INDEX list = list_create(ast_null_node);
  if (first != ast_null_node) list_insert_last(list, first);
  // Subscripts are copied because the original reference stays in use, while `first` is inserted
  // itself and must be a fresh node. Callers pass a null list for a scalar, so this relies on
  // list_first giving null for it.
  for (AST_INDEX s = list_first(subscripts); s != ast_null_node; s = list_next(s)) {
    list_insert_last(list, tree_copy_with_type(s));
  }
  return list;
}

// A row is chosen by function and argument type together, as the same function needs another
// operation for another argument: real of COMPLEX is csp2s, real of DOUBLE PRECISION is dsp2s.
struct ApplyRow {
  const char* function;
  int arg_type;
  const char* operation;
};

// Linear calls applied to sparse gradients. The storage of the runtime
// does not depend on precision, so a complex precision change is a copy.
constexpr ApplyRow kApplyTable[] = {
    {"aimag", TYPE_COMPLEX, "cspim"},
    {"aimag", TYPE_DOUBLE_COMPLEX, "zspim"},
    {"dimag", TYPE_DOUBLE_COMPLEX, "zspim"},
    {"conjg", TYPE_COMPLEX, "cspcj"},
    {"conjg", TYPE_DOUBLE_COMPLEX, "zspcj"},
    {"dconjg", TYPE_DOUBLE_COMPLEX, "zspcj"},
    {"cmplx", TYPE_REAL, "ssp2c"},
    {"cmplx", TYPE_DOUBLE_PRECISION, "dsp2c"},
    {"cmplx", TYPE_COMPLEX, "cspcp"},
    {"cmplx", TYPE_DOUBLE_COMPLEX, "cspcp"},
    {"dcmplx", TYPE_REAL, "ssp2z"},
    {"dcmplx", TYPE_DOUBLE_PRECISION, "dsp2z"},
    {"dcmplx", TYPE_COMPLEX, "zspcp"},
    {"dcmplx", TYPE_DOUBLE_COMPLEX, "zspcp"},
    {"real", TYPE_COMPLEX, "csp2s"},
    {"real", TYPE_DOUBLE_COMPLEX, "zsp2s"},
    {"real", TYPE_DOUBLE_PRECISION, "dsp2s"},
    {"sngl", TYPE_COMPLEX, "csp2s"},
    {"sngl", TYPE_DOUBLE_COMPLEX, "zsp2s"},
    {"sngl", TYPE_DOUBLE_PRECISION, "dsp2s"},
    {"float", TYPE_COMPLEX, "csp2s"},
    {"float", TYPE_DOUBLE_COMPLEX, "zsp2s"},
    {"float", TYPE_DOUBLE_PRECISION, "dsp2s"},
    {"dble", TYPE_COMPLEX, "csp2d"},
    {"dble", TYPE_DOUBLE_COMPLEX, "zsp2d"},
    {"dble", TYPE_REAL, "ssp2d"},
    {"dreal", TYPE_COMPLEX, "csp2d"},
    {"dreal", TYPE_DOUBLE_COMPLEX, "zsp2d"},
    {"dreal", TYPE_REAL, "ssp2d"},
    {"dfloat", TYPE_COMPLEX, "csp2d"},
    {"dfloat", TYPE_DOUBLE_COMPLEX, "zsp2d"},
    {"dfloat", TYPE_REAL, "ssp2d"},
};

}  // namespace

// --- DerivativeNames ---------------------------------------------------------

const std::string& DerivativeNames::Choose(std::string_view proc, std::string_view prefix,
                                           std::string_view separator, const NameTaken& taken) {
  const auto found = names_.find(proc);
  // A procedure keeps its first name; prefix, separator and `taken` no longer matter on later
  // calls.
  if (found != names_.end()) return found->second;
  std::string seps;
  std::string name;
  do {
    // One more separator per attempt: with prefix "g" and separator "_", procedure f gives g_f,
    // then g__f if that is taken. An empty separator would repeat the same name for ever, so the
    // loop then stops after one attempt.
    seps += separator;
    name = std::string(prefix) + seps + std::string(proc);
  } while (taken(name) && !separator.empty());
  return names_[std::string(proc)] = name;
}

const std::string* DerivativeNames::Find(std::string_view proc) const {
  const auto found = names_.find(proc);
  return found == names_.end() ? nullptr : &found->second;
}

// --- ProcGradients -------------------------------------------------------------

ProcGradients::ProcGradients(VarTool& vt, const TranslationFlags& flags, bool handles_64bit)
    : vt_(vt), flags_(flags), handles_64bit_(handles_64bit && !flags.dense) {
  // Runs in the body, when the flags it depends on have been set. The 64-bit choice is dropped for
  // dense gradients, which have no handles.
  Create();
}

// Makes the objects the mode needs: sparse gets one result handle for all types, scalar one result
// gradient per floating type, and vector also the loop index, column count, maximum and leading
// dimensions.
void ProcGradients::Create() {
  if (!dense()) {
    const int n = vt_.AllocateTemp(TYPE_INTEGER, kResultGradientPattern);
    sparse_result_ = NameOfNew(
        vt_.TempIdent(TYPE_INTEGER, HandleLength(), n, kSparseResultTag, kResultGradientPattern));
    return;
  }
  if (scalar()) {
    for (int type : kFloatingTypes) {
      const int n = vt_.AllocateTemp(type, kResultGradientPattern);
      result_gradient_[type] =
          NameOfNew(vt_.TempIdent(type, ast_null_node, n, kDenseResultTag, kResultGradientPattern));
    }
    return;
  }
  int n = vt_.AllocateTemp(TYPE_INTEGER, kIterationPattern);
  iteration_ =
      NameOfNew(vt_.TempIdent(TYPE_INTEGER, ast_null_node, n, kIterationTag, kIterationPattern));
  n = vt_.AllocateTemp(TYPE_INTEGER, kNumColsPattern);
  // The number is kept so that KeepNumCols can ask for the same identifier again.
  num_cols_number_ = n;
  num_cols_ =
      NameOfNew(vt_.TempIdent(TYPE_INTEGER, ast_null_node, n, kNumColsTag, kNumColsPattern));
  n = vt_.AllocateTemp(TYPE_INTEGER, kPmaxPattern);
  // Must be made before the loop below, which may use this name as the leading dimension of every
  // result gradient.
  pmax_ = NameOfNew(vt_.TempParamIdent(TYPE_INTEGER, ast_null_node, n, kPmaxTag, kPmaxPattern));
  for (const ResultLdg& ldg : kResultLdgs) {
    if (flags_.suppress_ldg) {
      // With suppressed leading dimensions all four types share the one maximum, and no separate
      // variables are made.
      result_ldg_[ldg.type] = pmax_;
    } else {
      n = vt_.AllocateTemp(TYPE_INTEGER, ldg.pattern);
      result_ldg_[ldg.type] =
          NameOfNew(vt_.TempIdent(TYPE_INTEGER, ast_null_node, n, ldg.tag, ldg.pattern));
    }
    n = vt_.AllocateTemp(ldg.type, kResultGradientPattern);
    const AST_INDEX dims = OneDim(TreeTool_gen_ID(TYPE_INTEGER, result_ldg_[ldg.type]));
    // The gradient's dimension is the leading-dimension name settled just above, so the two steps
    // can't be swapped.
    result_gradient_[ldg.type] = NameOfNew(vt_.TempIdent(
        ldg.type, ast_null_node, n, kDenseResultTag, kResultGradientPattern, std::nullopt, dims));
    tree_free(dims);
  }
}

AST_INDEX ProcGradients::IterationIdent() const {
  return TreeTool_gen_ID(TYPE_INTEGER, iteration_);
}
AST_INDEX ProcGradients::NumColsIdent() const { return TreeTool_gen_ID(TYPE_INTEGER, num_cols_); }
void ProcGradients::KeepNumCols() {
  // The name is empty in sparse and scalar mode, where no column count exists. If the temporary is
  // still registered there is nothing to do.
  if (num_cols_.empty() || vt_.IsTempVar(num_cols_)) return;
  // Asking again with the stored number, tag and pattern registers the temporary anew; the node
  // itself isn't needed.
  tree_free(
      vt_.TempIdent(TYPE_INTEGER, ast_null_node, num_cols_number_, kNumColsTag, kNumColsPattern));
}

AST_INDEX ProcGradients::PmaxIdent() const { return TreeTool_gen_ID(TYPE_INTEGER, pmax_); }
AST_INDEX ProcGradients::UnityIndex() const { return TreeTool_BuildIntegerConstant(1); }

AST_INDEX ProcGradients::LoopBound() const {
  // Generated loops run to the actual number of columns, or to the declared maximum when that
  // count is suppressed.
  return flags_.suppress_num_cols ? PmaxIdent() : NumColsIdent();
}

std::string ProcGradients::ResultGradientName(int type) const {
  // All types share one handle in sparse mode, so the type is ignored. In dense mode it must be
  // one of the four floating types.
  if (!dense()) return sparse_result_;
  const auto found = result_gradient_.find(type);
  KORVEX_ASSERT(found != result_gradient_.end());
  return found->second;
}

std::string ProcGradients::EntryGradientName(std::string_view entry) const {
  const int type = TypeOf(entry);
  // Only dense mode needs a floating type here, because only there is the result gradient looked
  // up by type.
  if (dense() && !IsFloatingCode(type)) {
    KORVEX_FATAL(
        Format("BuildDenseIdentNyName asked to construct a\n"
               "gradient for entry %s which does not have\n"
               "a floating point value.\n",
               std::string(entry).c_str()));
  }
  return ResultGradientName(type);
}

std::string ProcGradients::ResultLeadingDimName(int type) const {
  // Filled in vector mode only, so callers must not ask for it in scalar or sparse mode.
  const auto found = result_ldg_.find(type);
  KORVEX_ASSERT(found != result_ldg_.end());
  return found->second;
}

AST_INDEX ProcGradients::ResultGradientIdent(int type) const {
  return TreeTool_gen_ID(dense() ? type : TYPE_INTEGER, ResultGradientName(type));
}

AST_INDEX ProcGradients::ResultLeadingDimIdent(int type) const {
  return TreeTool_gen_ID(TYPE_INTEGER, ResultLeadingDimName(type));
}

AST_INDEX ProcGradients::HandleLength() const {
  // A length of 8 makes the handle an INTEGER*8; null leaves the default integer length.
  return handles_64bit_ ? TreeTool_BuildIntegerConstant(8) : ast_null_node;
}

AST_INDEX ProcGradients::NoHandle() {
  // A plain -1 has the default integer length. Fortran 77 doesn't convert arguments, so 64-bit
  // handles need a named constant of their own length, made once on first use.
  if (!handles_64bit_) {
    return kvtUtil_BuildUnaryExpr(UNARY_MINUS, TreeTool_BuildIntegerConstant(1));
  }
  if (no_handle_.empty()) {
    const int n = vt_.AllocateTemp(TYPE_INTEGER, kNoHandlePattern);
    const AST_INDEX length = HandleLength();
    no_handle_ =
        NameOfNew(vt_.TempParamIdent(TYPE_INTEGER, length, n, kNoHandleTag, kNoHandlePattern));
    tree_free(length);
  }
  return TreeTool_gen_ID(TYPE_INTEGER, no_handle_);
}

// --- symbol classification ------------------------------------------------------

bool ProcGradients::IsFormal(std::string_view name) const {
  const fst_index_t row = fst_QueryIndex(symbols(), name);
  // Temporaries have no row in the symbol table and so are never formals.
  if (row < 0) return false;
  return (fst_GetFieldByIndex(symbols(), row, SYMTAB_OBJECT_CLASS) & OC_IS_FORMAL_PAR) != 0;
}

bool ProcGradients::HasGradientFormal(std::string_view name) const {
  if (!IsFormal(name)) return false;
  // As long as no set of gradient formals has been given, every formal counts as having its
  // gradient passed.
  return !gradient_formals_.has_value() || gradient_formals_->IsMember(name);
}

bool ProcGradients::IsProcedureName(std::string_view name) const {
  const fst_index_t row = fst_QueryIndex(symbols(), name);
  if (row < 0) return false;
  const fst_word oc = fst_GetFieldByIndex(symbols(), row, SYMTAB_OBJECT_CLASS);
  const fst_word sc = fst_GetFieldByIndex(symbols(), row, SYMTAB_STORAGE_CLASS);
  // Statement labels are also entered as executable, so the storage class is needed to tell them
  // apart.
  return (oc & OC_IS_EXECUTABLE) != 0 && (sc & SC_STMT_LABEL) == 0;
}

bool ProcGradients::IsFunctionEntry(std::string_view name) const {
  // The lookup comes first, so names unknown to the symbol table don't reach the entry test.
  return fst_QueryIndex(symbols(), name) >= 0 && TreeTool_IsFunctionEntry(symbols(), name);
}

bool ProcGradients::InCommon(std::string_view name) const {
  const fst_index_t row = fst_QueryIndex(symbols(), name);
  if (row < 0) return false;
  return (fst_GetFieldByIndex(symbols(), row, SYMTAB_STORAGE_CLASS) & SC_GLOBAL) != 0;
}

int ProcGradients::TypeOf(std::string_view name) const {
  // Declared names take their type from the symbol table, temporaries from the VarTool. A name
  // known to neither fails the assertion.
  if (vt_.IsSymbol(name)) return kvtUtil_GetTypeAndLength(symbols(), name).type;
  const Variable* temp = vt_.TempVars().Query(name);
  KORVEX_ASSERT(temp != nullptr);
  return temp->type();
}

// --- gradients ---------------------------------------------------------------------

std::string ProcGradients::GradientName(std::string_view var) { return Gradient(var); }

std::string ProcGradients::LeadingDimName(std::string_view var) {
  // The same name must serve the declaration of the gradient and the arguments of calls, so it is
  // created once and remembered.
  const auto found = leading_dims_.find(var);
  if (found != leading_dims_.end()) return found->second;
  const int n = vt_.AllocateAugmentedIdent(TYPE_INTEGER, kLeadingDimPattern, var);
  std::string name = NameOfNew(
      vt_.AugmentedIdent(TYPE_INTEGER, ast_null_node, n, kLeadingDimTag, kLeadingDimPattern, var));
  return leading_dims_[std::string(var)] = name;
}

// Returns a new list that the caller frees, or null for a variable without dimensions outside
// vector mode. In vector mode x(10,n) becomes (ld,10,n) when its gradient is passed in, and
// (pmax,10,n) when it is local.
AST_INDEX ProcGradients::GradientDims(std::string_view var) {
  const AST_INDEX declared = vt_.IsSymbol(var) ? vt_.DeclaredDims(var) : ast_null_node;
  if (!vector()) return declared == ast_null_node ? ast_null_node : tree_copy_with_type(declared);
  AST_INDEX upper;
  // A passed gradient has the leading dimension its caller chose, so that must be a variable. A
  // local array needs a constant bound, hence the maximum. LeadingDimActual makes the same choice,
  // and the two must stay in step.
  if ((HasGradientFormal(var) || IsProcedureName(var)) && !flags_.suppress_ldg) {
    upper = TreeTool_gen_ID(TYPE_INTEGER, LeadingDimName(var));
  } else {
    upper = PmaxIdent();
  }
  const AST_INDEX dims = OneDim(upper);
  // Relies on list_first giving null when the variable has no declared dimensions.
  for (AST_INDEX d = list_first(declared); d != ast_null_node; d = list_next(d)) {
    list_insert_last(dims, tree_copy_with_type(d));
  }
  return dims;
}

// Bounds that name no formal and no COMMON member, and no assumed size.
bool ProcGradients::ConstantDims(AST_INDEX dims) const {
  // Looks at every node below the bounds, so expressions count too: with a formal n, x(n+1) isn't
  // constant. A named constant passes, being neither formal nor in COMMON.
  for (AstIterator it(dims); it.Current() != ast_null_node; ++it) {
    const AST_INDEX node = it.Current();
    if (ast_get_node_type(node) == STAR) return false;
    if (ast_get_node_type(node) != IDENTIFIER) continue;
    const std::string name = SymbolText(node);
    if (IsFormal(name) || InCommon(name)) return false;
  }
  return true;
}

// The gradient of an adjustable or assumed-size formal can only be a formal:
// a local of that shape would be an automatic array, which Fortran 77 has
// not, and would lose its handles between calls.
void ProcGradients::RefuseUnpassedGradient(std::string_view var, AST_INDEX dims) const {
  AST_INDEX statement = dims;
  // Climbs from the bounds to the enclosing declaration so that the report can quote it. If no
  // statement is found, the report goes out without the quotation.
  while (statement != ast_null_node && !is_statement(statement)) {
    statement = ast_get_father(statement);
  }
  const std::string name(var);
  const std::string proc = SymbolText(get_name_in_entry(vt_.tree_tool().scope()));
  StringBuffer message;
  const std::vector<std::string> text =
      statement != ast_null_node ? unp_UnparseToStrings(statement) : std::vector<std::string>{};
  message.Append("%s: procedure %s cannot be differentiated:\n",
                 SourcePlace(source_file_, proc, name, text).c_str(), proc.c_str());
  message.Append("its formal %s carries derivatives, but no entry of %s passes the\n", name.c_str(),
                 proc.c_str());
  message.Append("gradient of %s, and %s has no constant dimensions:\n", name.c_str(),
                 name.c_str());
  for (const std::string& line : text) message.Append("%s\n", line.c_str());
  message.Append("Make %s a formal of every entry of %s that the top reaches, or give it\n",
                 name.c_str(), proc.c_str());
  message.Append("constant dimensions.\n");
  KORVEX_FATAL(message.str());
}

std::string ProcGradients::Gradient(std::string_view var) {
  // A function's value has no gradient variable of its own. It uses the shared result gradient of
  // its type, which isn't entered in the map below.
  if (IsFunctionEntry(var)) return EntryGradientName(var);
  const auto known = gradients_.find(var);
  if (known != gradients_.end()) return known->second;
  // The gradient of such a formal becomes a local variable, which is possible only with constant
  // bounds. A scalar has no bounds and passes.
  if (IsFormal(var) && !HasGradientFormal(var)) {
    const AST_INDEX declared = vt_.DeclaredDims(var);
    if (declared != ast_null_node && !ConstantDims(declared)) RefuseUnpassedGradient(var, declared);
  }
  // These values hold for sparse mode: the gradient is an integer handle whatever the variable's
  // type.
  int type = TYPE_INTEGER;
  AST_INDEX length = HandleLength();
  if (dense()) {
    if (vt_.IsSymbol(var)) {
      const TypeAndLength tl = kvtUtil_GetTypeAndLength(symbols(), var);
      type = tl.type;
      // Copied so that the length can be freed below in the same way as one made by HandleLength.
      length = tl.length == ast_null_node ? ast_null_node : tree_copy_with_type(tl.length);
    } else {
      type = TypeOf(var);
    }
  }
  const int tag = dense() ? kDenseGradientTag : kSparseGradientTag;
  // May create the leading dimension as well. It never calls back into Gradient, so there is no
  // recursion.
  const AST_INDEX dims = GradientDims(var);
  const int n = vt_.AllocateAugmentedIdent(type, kGradientPattern, var);
  std::string name =
      NameOfNew(vt_.AugmentedIdent(type, length, n, tag, kGradientPattern, var, dims));
  if (dims != ast_null_node) tree_free(dims);
  if (length != ast_null_node) tree_free(length);
  // Local gradients keep their values between calls, which sparse handles depend on. Fortran 77
  // allows neither formals nor single COMMON members in a SAVE; for COMMON, DerivativeCommon saves
  // the whole block.
  if (!HasGradientFormal(var) && !InCommon(var)) vt_.AddSave(name);
  gradients_[std::string(var)] = name;
  return name;
}

AST_INDEX ProcGradients::IterationRef(AST_INDEX ref) {
  if (!vector()) return PlainRef(ref);
  const AST_INDEX var = TreeTool_GetVar(ref);
  KORVEX_ASSERT(var != ast_null_node);
  const std::string name = SymbolText(var);
  const int type = ast_get_real_type(var);
  const std::string gradient = GradientName(name);
  const AST_INDEX subscripts =
      ast_get_node_type(ref) == SUBSCRIPT ? ast_get_son_n(ref, 2) : ast_null_node;
  // The loop index goes in front of the original subscripts: x(i,j) becomes g_x(index,i,j), and a
  // scalar y becomes g_y(index).
  return TreeTool_BuildSubscript(type, gradient, SubscriptList(IterationIdent(), subscripts));
}

AST_INDEX ProcGradients::UnityRef(AST_INDEX ref) {
  // Only an element needs the leading 1: x(3) becomes g_x(1,3), where its derivatives begin. A
  // whole variable is already named by its gradient alone.
  if (!vector() || ast_get_node_type(ref) != SUBSCRIPT) return PlainRef(ref);
  const AST_INDEX var = TreeTool_GetVar(ref);
  const std::string gradient = GradientName(SymbolText(var));
  return TreeTool_BuildSubscript(ast_get_real_type(var), gradient,
                                 SubscriptList(UnityIndex(), ast_get_son_n(ref, 2)));
}

AST_INDEX ProcGradients::PlainRef(AST_INDEX ref) {
  const AST_INDEX var = TreeTool_GetVar(ref);
  KORVEX_ASSERT(var != ast_null_node);
  // Sparse references are integers, as they name handles and not derivative values.
  const int type = dense() ? ast_get_real_type(var) : TYPE_INTEGER;
  const std::string gradient = GradientName(SymbolText(var));
  if (ast_get_node_type(ref) != SUBSCRIPT) return TreeTool_gen_ID(type, gradient);
  return TreeTool_BuildSubscript(type, gradient,
                                 SubscriptList(ast_null_node, ast_get_son_n(ref, 2)));
}

AST_INDEX ProcGradients::LoopRef(AST_INDEX ref) {
  // In scalar mode IterationRef itself falls back to the plain reference, so just the sparse case
  // has to be told apart here.
  return dense() ? IterationRef(ref) : PlainRef(ref);
}

AST_INDEX ProcGradients::LeadingDimActual(std::string_view var) {
  // Null tells the caller that no leading dimension goes with this gradient.
  if (!vector() || flags_.suppress_ldg) return ast_null_node;
  // A function's result gradient has the leading dimension of its type.
  if (IsFunctionEntry(var)) return ResultLeadingDimIdent(TypeOf(var));
  if (HasGradientFormal(var) || IsProcedureName(var)) {
    // Called for its effect: the gradient has to exist wherever its leading dimension is passed.
    Gradient(var);
    return TreeTool_gen_ID(TYPE_INTEGER, LeadingDimName(var));
  }
  return PmaxIdent();
}

// One temporary per result type serves the calls of the whole procedure. Sparse mode also keys by
// type, so it gets a separate handle for each, though all of them are integers.
std::string ProcGradients::CallResultGradient(int type) {
  const auto found = call_results_.find(type);
  if (found != call_results_.end()) return found->second;
  const int n = vt_.AllocateTemp(dense() ? type : TYPE_INTEGER, kCallResultPattern);
  std::string name;
  if (dense()) {
    // The procedure owns this array, so its leading dimension is the maximum and never a variable.
    const AST_INDEX dims = vector() ? OneDim(PmaxIdent()) : ast_null_node;
    name = NameOfNew(vt_.TempIdent(type, ast_null_node, n, kCallResultTag, kCallResultPattern,
                                   std::nullopt, dims));
    if (dims != ast_null_node) tree_free(dims);
  } else {
    const AST_INDEX length = HandleLength();
    name = NameOfNew(vt_.TempIdent(TYPE_INTEGER, length, n, kCallResultTag, kCallResultPattern));
    if (length != ast_null_node) tree_free(length);
    // A handle starts as the zero vector only when it is saved.
    vt_.AddSave(name);
  }
  return call_results_[type] = name;
}

std::string ProcGradients::DerivativeName(std::string_view proc) {
  if (derivative_names_ != nullptr) {
    // A name settled by DerivativeNames has priority, so that definition and calls agree.
    // Otherwise the name comes from the pattern used for the gradients of variables.
    if (const std::string* chosen = derivative_names_->Find(proc)) return *chosen;
  }
  // A procedure without a symbol here has no known type, and TYPE_NONE stands in for it.
  const int type = vt_.IsSymbol(proc) ? kvtUtil_GetTypeAndLength(symbols(), proc).type : TYPE_NONE;
  return vt_.TempName(type, vt_.AllocateAugmentedIdent(type, kGradientPattern, proc),
                      kGradientPattern, proc);
}

// --- shared building blocks ---------------------------------------------------------

AST_INDEX GradientZero(int type) { return TreeTool_BuildAZero(type); }

AST_INDEX WrapInGradientLoop(ProcGradients& gradients, AST_INDEX body) {
  // Scalar and sparse statements treat the whole gradient at once, so the body is returned as it
  // came, without a loop.
  if (!gradients.vector()) return body;
  // Runs from 1 to LoopBound; the null step leaves the DO statement with its default step of 1.
  return TreeTool_BuildInductiveDo(gradients.IterationIdent(), TreeTool_BuildIntegerConstant(1),
                                   gradients.LoopBound(), ast_null_node, body);
}

const char* SparseApplyOperation(std::string_view function, int arg_type) {
  for (const ApplyRow& row : kApplyTable) {
    // The comparison is exact, so the function name has to be in lower case. Without a matching
    // row the result is null, which callers must handle: real of TYPE_REAL, for example, has none.
    if (function == row.function && arg_type == row.arg_type) return row.operation;
  }
  return nullptr;
}

char SparseTypeLetter(int type) {
  switch (type) {
    case TYPE_REAL:
      return 's';
    case TYPE_DOUBLE_PRECISION:
      return 'd';
    case TYPE_COMPLEX:
      return 'c';
    case TYPE_DOUBLE_COMPLEX:
      return 'z';
    default:
      // Reached only with a type that isn't floating, so the assertion fails here; the return
      // merely gives the function a value on this path.
      KORVEX_ASSERT(IsFloatingCode(type));
      return '?';
  }
}

}  // namespace korvex
