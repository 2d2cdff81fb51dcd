// The examination of the top procedure for the Jacobian routine.
#include "codegen/jacobian_top.h"

#include <cctype>
#include <set>
#include <sstream>
#include <vector>

#include "codegen/compile_expr.h"
#include "language/type_codes.h"
#include "semantics/symbol_table.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "treetools/interface_desc.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Each check returns why the routine cannot be written, "" when it passes.
using Refusal = std::string;

// Ties a row to its symbol table so that attributes read as calls. Field does not check the row,
// so code that looks up a name tests `row` for a negative value before it asks for the type or
// dimensions.
struct Symbol {
  SymDescriptor* sd = nullptr;
  fst_index_t row = -1;

  int Field(const char* column) const { return fst_GetFieldByIndex(*sd, row, column); }
  int Type() const { return Field(SYMTAB_TYPE); }
  int Dims() const { return Field(SYMTAB_NUM_DIMS); }
  bool IsProcedure() const { return (Field(SYMTAB_OBJECT_CLASS) & OC_IS_EXECUTABLE) != 0; }
};

// Splits at white space, so repeated or surrounding blanks give no empty words and a blank option
// value gives an empty list, which OneItem reports as naming 0 variables.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The one formal an option names: "x" or "top:x".
Refusal OneItem(const char* option, const std::string& value, const std::string& top,
                std::string& name) {
  const std::vector<std::string> items = Words(value);
  if (items.size() != 1) {
    return Format("%s must name exactly one variable, an array formal of %s;\nit names %zu.\n",
                  option, top.c_str(), items.size());
  }
  // `name` is filled before the prefix is checked, so it is meaningful to the caller only when no
  // refusal is returned.
  name = items.front();
  const std::size_t colon = name.find(':');
  if (colon != std::string::npos) {
    if (name.substr(0, colon) != top) {
      return Format("%s names %s, which is not a variable of %s.\n", option, name.c_str(),
                    top.c_str());
    }
    // With top "f", "f:x" gives "x"; "g:x" has been refused above. Whether the name is really a
    // formal is left to FindArrayFormal.
    name = name.substr(colon + 1);
  }
  return {};
}

// An empty result has two meanings: no formals when `refusal` is empty, an alternate return when
// it is set. The caller therefore tests `refusal` before the size.
std::vector<std::string> FormalNames(AST_INDEX unit, const std::string& top, Refusal& refusal) {
  std::vector<std::string> names;
  const AST_INDEX formals = get_formals_in_entry(unit);
  if (formals == ast_null_node) return names;
  for (AST_INDEX f = list_first(formals); f != ast_null_node; f = list_next(f)) {
    if (ast_get_node_type(f) != IDENTIFIER) {
      refusal = Format("%s has an alternate return formal (*).\n", top.c_str());
      return {};
    }
    names.push_back(IdentifierText(f));
  }
  return names;
}

// Gives the zero-based position, or formals.size() when the name is absent; callers compare with
// the size to detect that. The comparison is exact, including case.
std::size_t PositionOf(const std::vector<std::string>& formals, const std::string& name) {
  for (std::size_t i = 0; i < formals.size(); ++i) {
    if (formals[i] == name) return i;
  }
  return formals.size();
}

// One bound of X's or FVEC's extent as an expression of the routine: a
// constant or an INTEGER scalar formal.
std::optional<std::string> BoundText(const ArrayBoundS& bound, SymDescriptor& sd,
                                     const std::vector<std::string>& formals) {
  if (bound.type == constant) return std::to_string(bound.value.const_val);
  // Only a bare identifier is accepted as a symbolic bound; an expression such as n+1 gives no
  // text, and Extent then refuses the array.
  if (bound.type != symbolic_expn_ast_index || bound.value.ast == ast_null_node ||
      ast_get_node_type(bound.value.ast) != IDENTIFIER) {
    return std::nullopt;
  }
  const std::string name = IdentifierText(bound.value.ast);
  const fst_index_t row = fst_QueryIndex(sd, name);
  // The bound must be a formal because the written routine declares only the top's formals and its
  // own names; a variable local to the top would mean nothing there. The row test also guards the
  // attribute reads below.
  if (PositionOf(formals, name) == formals.size() || row < 0) return std::nullopt;
  const Symbol symbol{&sd, row};
  if (symbol.Type() != TYPE_INTEGER || symbol.Dims() != 0) return std::nullopt;
  return name;
}

// The number of elements of the array formal `name`: the product of its
// extents, each written from its bounds.
Refusal Extent(const Symbol& array, const std::string& name, const char* what,
               const std::vector<std::string>& formals, std::string& text) {
  const std::vector<ArrayBound>* bounds = fst_GetBounds(*array.sd, array.row);
  // Built up front because each failure below, from absent bounds to an unusable expression,
  // returns this same message.
  const Refusal refused = Format(
      "the bounds of %s must be constants or INTEGER formals of %s:\n"
      "its extent is the number of %s of the Jacobian (an assumed size,\n"
      "%s(*), gives none).\n",
      name.c_str(), array.sd->name.c_str(), what, name.c_str());
  if (bounds == nullptr || bounds->empty()) return refused;
  long product = 1;
  bool constant_product = true;
  std::vector<std::string> factors;
  for (const ArrayBound& bound : *bounds) {
    if (bound.ub.type == star) return refused;
    const std::optional<std::string> upper = BoundText(bound.ub, *array.sd, formals);
    const std::optional<std::string> lower = BoundText(bound.lb, *array.sd, formals);
    if (!upper || !lower) return refused;
    if (bound.ub.type == constant && bound.lb.type == constant) {
      // A constant dimension 0:4 counts 4 - 0 + 1 = 5 elements. The value goes into both the
      // running product and the factors, since a later dimension may still turn out to be
      // symbolic.
      product *= bound.ub.value.const_val - bound.lb.value.const_val + 1;
      factors.push_back(std::to_string(bound.ub.value.const_val - bound.lb.value.const_val + 1));
      continue;
    }
    constant_product = false;
    // A lower bound of 1 cancels out, leaving just the upper bound. Otherwise the parentheses keep
    // the subtraction together inside the product: bounds 0:n and 1:3 give (n - 0 + 1)*3.
    factors.push_back(*lower == "1" ? *upper : "(" + *upper + " - " + *lower + " + 1)");
  }
  if (constant_product) {
    // An entirely constant extent becomes a single number, so 2 by 3 is written as 6.
    // DescribeJacobianRoutine relies on this form to recognize a size it can compare with AD_PMAX
    // at once.
    text = std::to_string(product);
    return {};
  }
  text.clear();
  for (const std::string& factor : factors) text += (text.empty() ? "" : "*") + factor;
  return {};
}

// A null result marks a type that has no declaration here; Declare tests for it before it uses the
// text.
const char* TypeName(int type) {
  switch (type) {
    case TYPE_INTEGER:
      return "integer";
    case TYPE_REAL:
      return "real";
    case TYPE_DOUBLE_PRECISION:
      return "double precision";
    case TYPE_COMPLEX:
      return "complex";
    case TYPE_DOUBLE_COMPLEX:
      return "double complex";
    case TYPE_LOGICAL:
      return "logical";
    case TYPE_CHARACTER:
      return "character*(*)";
    default:
      return nullptr;
  }
}

// The type of a formal as the written routine declares it: INTEGER and
// LOGICAL keep a length other than the default.
std::string DeclaredType(const Symbol& symbol) {
  const int type = symbol.Type();
  // The type must be one that TypeName knows, because a std::string cannot be built from a null
  // pointer. Declare calls this only after checking.
  std::string text = TypeName(type);
  if (type == TYPE_INTEGER || type == TYPE_LOGICAL) {
    const int length = symbol.Field(SYMTAB_CHAR_LENGTH);
    // An INTEGER of length 2 becomes integer*2, while length 4 keeps the plain name. Without the
    // suffix the dummy argument would differ in size from the actual one.
    if (length == 1 || length == 2 || length == 8) text += "*" + std::to_string(length);
  }
  return text;
}

// The written routine only passes the formals on, so arrays are declared
// with an assumed size and procedures as EXTERNAL.
void Declare(const Symbol& symbol, const std::string& name, std::vector<std::string>& out) {
  const bool typed = TypeName(symbol.Type()) != nullptr;
  if (symbol.IsProcedure()) {
    const bool subroutine = (symbol.Field(SYMTAB_STORAGE_CLASS) & SC_SUBROUTINE) != 0;
    // A function needs its result type as well as EXTERNAL; a subroutine has no type, so it gets
    // EXTERNAL alone.
    if (typed && !subroutine) out.push_back(DeclaredType(symbol) + " " + name);
    out.push_back("external " + name);
    return;
  }
  if (!typed) return;
  // Any number of dimensions collapses to (*), so a declaration refers to no other formal and the
  // declarations can follow the order of the formals.
  out.push_back(DeclaredType(symbol) + " " + name + (symbol.Dims() > 0 ? "(*)" : ""));
}

// The names the routine adds, none of them taken.
class NameChooser {
 public:
  // Starts from the names already fixed in the written routine. The request is held by reference
  // and must outlive the chooser.
  NameChooser(const JacobianRequest& request, const std::vector<std::string>& formals)
      : request_(request), taken_(formals.begin(), formals.end()) {
    // Both transposition routines are reserved, whichever one FVEC's type will select, along with
    // the routine's own name and the two procedures it calls.
    taken_.insert({request.name, request.top, request.derivative, "vxjtrn", "vxjtrs"});
  }

  // `plain` when it is free, else prefix, separators and `stem` (then the
  // separator again when `trailing`), with as many separators as it takes.
  std::string Choose(const std::string& plain, const std::string& stem, bool trailing) {
    std::string name = plain;
    std::string separators = request_.separator;
    // An empty `plain` goes straight to the composed form. With prefix "g", separator "_" and stem
    // "x", the candidates are g_x, then g__x, and so on; a trailing separator is not repeated.
    while (name.empty() || Taken(name)) {
      name = request_.prefix + separators + stem + (trailing ? request_.separator : "");
      separators += request_.separator;
    }
    // Recording the choice keeps later calls from returning it again, so the added names also
    // differ from each other.
    taken_.insert(name);
    return name;
  }

 private:
  bool Taken(const std::string& name) const {
    // `isProcedure` may be unset; then only the collected names count as taken.
    return taken_.count(name) != 0 || (request_.isProcedure && request_.isProcedure(name));
  }

  const JacobianRequest& request_;
  std::set<std::string> taken_;
};

// What FindArrayFormal learns about X or FVEC: the name without its prefix, the zero-based
// position among the formals, and the symbol whose type and bounds are read later.
struct ArrayFormal {
  std::string name;
  std::size_t position = 0;
  Symbol symbol;
};

// Resolves an option value to an array formal of the top, filling `array` as it goes; the contents
// may be relied on only when the returned refusal is empty.
Refusal FindArrayFormal(const char* option, const std::string& value,
                        const JacobianRequest& request, SymDescriptor& sd,
                        const std::vector<std::string>& formals, ArrayFormal& array) {
  if (Refusal refusal = OneItem(option, value, request.top, array.name); !refusal.empty()) {
    return refusal;
  }
  array.position = PositionOf(formals, array.name);
  array.symbol = {&sd, fst_QueryIndex(sd, array.name)};
  // Covers a name that is no formal, one missing from the symbol table and a scalar. The row test
  // stands before Dims so that a missing row is never read.
  if (array.position == formals.size() || array.symbol.row < 0 || array.symbol.Dims() == 0) {
    return Format("%s names %s, which is not an array formal of %s.\n", option, array.name.c_str(),
                  request.top.c_str());
  }
  const int type = array.symbol.Type();
  // The text generator distinguishes only these two types and writes everything else as REAL, so
  // other types have to stop here.
  if (type != TYPE_REAL && type != TYPE_DOUBLE_PRECISION) {
    return Format("%s names %s, which is neither REAL nor DOUBLE PRECISION.\n", option,
                  array.name.c_str());
  }
  return {};
}

// Every formal the derivative routine gives a gradient must be X or FVEC,
// and both must have one.
Refusal CheckActivity(const InterfaceDescEntry& entry, const std::vector<std::string>& formals,
                      const ArrayFormal& x, const ArrayFormal& fvec, const std::string& top) {
  for (std::size_t i = 0; i < formals.size(); ++i) {
    // The interface entry counts arguments from 1, whereas `formals` and the stored positions
    // count from 0.
    const int position = static_cast<int>(i) + 1;
    // The count is tested first so that GetArgState is asked only about arguments the entry has;
    // formals beyond it are treated as inactive.
    const bool active = position <= entry.GetNumArgs() && entry.GetArgState(position) != VarBottom;
    // DerivativeActuals passes gradients for X and FVEC alone, so another active formal would
    // leave the call with too few arguments.
    if (active && i != x.position && i != fvec.position) {
      return Format(
          "formal %s of %s is active: its derivative needs a gradient\n"
          "that the routine cannot size. Only the X of AD_IVARS and the\n"
          "FVEC of AD_OVARS may be active.\n",
          formals[i].c_str(), top.c_str());
    }
    // The opposite mismatch: the call would pass a gradient and a leading dimension that the
    // derivative does not take for an inactive formal.
    if (!active && (i == x.position || i == fvec.position)) {
      return Format("%s is not active in %s: %s does not depend on %s.\n", formals[i].c_str(),
                    top.c_str(), fvec.name.c_str(), x.name.c_str());
    }
  }
  return {};
}

// Checks how the formals fit together once X and FVEC have each been found. Uses formals.back(),
// so the list must not be empty; DescribeJacobianRoutine has already required three.
Refusal CheckForm(const JacobianRequest& request, const std::vector<std::string>& formals,
                  SymDescriptor& sd, const ArrayFormal& x, const ArrayFormal& fvec) {
  if (x.position == fvec.position) {
    return Format("AD_IVARS and AD_OVARS both name %s; X and FVEC must differ.\n", x.name.c_str());
  }
  const Symbol iflag{&sd, fst_QueryIndex(sd, formals.back())};
  // The last formal decides between residual and Jacobian in the written code, so it can be
  // neither X nor FVEC. The row test comes before the attribute reads, which need a valid row.
  if (formals.back() == x.name || formals.back() == fvec.name || iflag.row < 0 ||
      iflag.Type() != TYPE_INTEGER || iflag.Dims() != 0 || iflag.IsProcedure()) {
    return Format("the last formal of %s, %s, must be an INTEGER scalar (IFLAG).\n",
                  request.top.c_str(), formals.back().c_str());
  }
  // A Fortran subroutine cannot share its name with one of its own dummy arguments.
  if (PositionOf(formals, request.name) != formals.size()) {
    return Format("%s is also a formal of %s.\n", request.name.c_str(), request.top.c_str());
  }
  return {};
}

// Builds the failure outcome, with no routine and the reason; the success return in
// DescribeJacobianRoutine is its counterpart, with a routine and an empty reason.
JacobianOutcome Refused(Refusal refusal) { return {std::nullopt, std::move(refusal)}; }

}  // namespace

bool IsFortranName(const std::string& name) {
  // The cast to unsigned char is needed because the <cctype> functions are undefined for negative
  // values other than EOF, which a plain char may hold.
  if (name.empty() || std::isalpha(static_cast<unsigned char>(name.front())) == 0) return false;
  for (char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') return false;
  }
  return true;
}

// Tests only the request, without the symbol table or syntax tree, and returns the first reason
// found. The flag checks protect the fixed argument list that DerivativeActuals writes.
std::string JacobianOptionRefusal(const JacobianRequest& request) {
  const TranslationFlags& flags = request.flags;
  if (!IsFortranName(request.name)) {
    return Format("AD_JACOBIAN_ROUTINE = %s is not a Fortran name.\n", request.name.c_str());
  }
  if (request.isProcedure && (request.isProcedure(request.name) || request.name == request.top)) {
    return Format(
        "AD_JACOBIAN_ROUTINE = %s is the name of a procedure of the program\n"
        "or of its derivative.\n",
        request.name.c_str());
  }
  if (!flags.dense) return "AD_FLAVOR is sparse; the routine calls dense derivative code.\n";
  if (request.noDifferentiate) {
    return "AD_NO_DIFFERENTIATE is true; there is no derivative code to call.\n";
  }
  // The seed is passed as an array with a leading dimension, which scalar gradients have no place
  // for.
  if (flags.scalar_gradients) {
    return "AD_SCALAR_GRADIENTS is true; the routine needs gradient arrays\n"
           "of AD_PMAX directions.\n";
  }
  // The written call puts a leading dimension after each gradient; if the derivative did not
  // expect them, the arguments after the first gradient would be shifted.
  if (flags.suppress_ldg) {
    return "AD_SUPPRESS_LDG is true; the routine passes the leading dimensions\n"
           "of the gradients.\n";
  }
  // The number of directions is the first actual argument of the written call, so leaving it out
  // of the derivative's formals would shift the entire list.
  if (flags.suppress_num_cols) {
    return "AD_SUPPRESS_NUM_COLS is true; the routine passes the number of\n"
           "directions.\n";
  }
  return {};
}

// Runs the checks from cheap to specific and returns at the first refusal: options, kind of
// procedure, formals, X and FVEC, IFLAG, activity, then extents. Later steps depend on earlier
// ones, so the order matters. Only when all pass are the remaining fields filled and the added
// names chosen, giving JacobianRoutineText a complete description.
JacobianOutcome DescribeJacobianRoutine(const JacobianRequest& request, SymDescriptor& symbols,
                                        AST_INDEX unit, const InterfaceDescEntry* entry) {
  if (Refusal refusal = JacobianOptionRefusal(request); !refusal.empty()) return Refused(refusal);
  const std::string& top = request.top;
  SymDescriptor* sd = &symbols;
  if (ast_get_node_type(unit) != SUBROUTINE) {
    return Refused(Format("%s is not a subroutine; MINPACK's FCN is one.\n", top.c_str()));
  }
  Refusal refusal;
  const std::vector<std::string> formals = FormalNames(unit, top, refusal);
  if (!refusal.empty()) return Refused(refusal);
  // Besides giving room for X, FVEC and IFLAG, this makes formals.back() valid in CheckForm.
  if (formals.size() < 3) {
    return Refused(Format("%s has %zu formals; it needs X, FVEC and IFLAG at least.\n", top.c_str(),
                          formals.size()));
  }
  ArrayFormal x, fvec;
  if (refusal = FindArrayFormal("AD_IVARS", request.ivars, request, *sd, formals, x);
      !refusal.empty()) {
    return Refused(refusal);
  }
  if (refusal = FindArrayFormal("AD_OVARS", request.ovars, request, *sd, formals, fvec);
      !refusal.empty()) {
    return Refused(refusal);
  }
  if (refusal = CheckForm(request, formals, *sd, x, fvec); !refusal.empty())
    return Refused(refusal);
  // Must come before CheckActivity, which receives the entry by reference and so needs a non-null
  // pointer.
  if (entry == nullptr || entry->GetInterfaceState() == VarBottom) {
    return Refused(Format("%s is not active: it has no derivative to call.\n", top.c_str()));
  }
  if (refusal = CheckActivity(*entry, formals, x, fvec, top); !refusal.empty()) {
    return Refused(refusal);
  }
  JacobianRoutine r;
  if (refusal = Extent(x.symbol, x.name, "columns", formals, r.columns); !refusal.empty()) {
    return Refused(refusal);
  }
  if (refusal = Extent(fvec.symbol, fvec.name, "rows", formals, r.rows); !refusal.empty()) {
    return Refused(refusal);
  }
  // Only digits means a constant extent, which can be compared now: x(12) with AD_PMAX = 10 is
  // refused here. A symbolic extent such as n is left to the test the written routine makes at run
  // time.
  if (r.columns.find_first_not_of("0123456789") == std::string::npos &&
      std::stol(r.columns) > request.flags.pmax) {
    return Refused(Format("%s has %s elements, more than AD_PMAX = %d directions.\n",
                          x.name.c_str(), r.columns.c_str(), request.flags.pmax));
  }
  r.name = request.name;
  r.top = top;
  r.derivative = request.derivative;
  r.formals = formals;
  // Declarations are made in formal order; a formal may add none, one, or two in the case of a
  // typed function.
  for (const std::string& formal : formals) {
    Declare({sd, fst_QueryIndex(*sd, formal)}, formal, r.declarations);
  }
  r.x = x.position;
  r.fvec = fvec.position;
  r.xType = x.symbol.Type();
  r.fvecType = fvec.symbol.Type();
  r.pmax = request.flags.pmax;
  r.topFile = request.topFile;
  r.derivativeFile = request.derivativeFile;
  // All six added names come from one chooser, since it remembers what it has handed out.
  NameChooser names(request, formals);
  r.fjac = names.Choose("fjac", "fjac", false);
  r.ldfjac = names.Choose("ldfjac", "ldfjac", false);
  // An empty first argument forces the composed form. With prefix "g", separator "_" and X named
  // x, the seed is g_x and the names below are g_pmax_, g_i_ and g_j_, unless those are taken.
  r.seed = names.Choose("", x.name, false);
  r.pmaxName = names.Choose("", "pmax", true);
  r.row = names.Choose("", "i", true);
  r.column = names.Choose("", "j", true);
  return {std::move(r), {}};
}

}  // namespace korvex
