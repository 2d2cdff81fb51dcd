// The gradient statement of one differentiated assignment.
#include "codegen/gradientify_segment.h"

#include <array>
#include <string>
#include <vector>

#include "language/type_codes.h"
#include "syntax/ast_gen.h"
#include "syntax/ast_list.h"
#include "syntax/ast_tree.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// One term of the accumulation: partial times the loaded reference's gradient.
struct Term {
  AST_INDEX coefficient;  // a copy of the bar
  AST_INDEX reference;    // the loaded reference (not owned)
};

// The terms by type group: REAL, DOUBLE PRECISION, COMPLEX, DOUBLE COMPLEX.
using Groups = std::array<std::vector<Term>, 4>;

// The index fixes the order in which both flavours walk the terms: all REAL ones first, DOUBLE
// COMPLEX last.
int GroupOf(int type) {
  switch (type) {
    case TYPE_REAL:
      return 0;
    case TYPE_DOUBLE_PRECISION:
      return 1;
    case TYPE_COMPLEX:
      return 2;
    case TYPE_DOUBLE_COMPLEX:
      return 3;
    default:
      KORVEX_ASSERT(false && "unexpected type group");
      return 0;
  }
}

// REAL terms keep the order the references were loaded in; the other
// groups are built in reverse order.
Groups BuildGroups(const SegmentRequest& request) {
  Groups groups;
  // Without loads the groups stay empty, which sends the statement builders on to the zero, copy
  // or apply forms.
  if (request.loads == nullptr) return groups;
  for (NameToExprMapIterator it(*request.loads); it.Current() != nullptr; ++it) {
    const NameToExprInfo* load = it.Current();
    KORVEX_ASSERT(request.bars != nullptr);
    // The temporary's name is the key into both tables, so each load must have a bar. The type
    // check below matters because the group is chosen from the load's type but the coefficient
    // comes from the bar.
    const VarToBarInfo* bar = request.bars->Query(load->name());
    KORVEX_ASSERT(bar != nullptr);
    KORVEX_ASSERT(bar->type == load->type);
    const int group = GroupOf(load->type);
    // The bar is copied because the coefficient becomes part of a new tree while the table keeps
    // its own. The reference is only borrowed.
    const Term term{tree_copy_with_type(bar->bar), load->expr};
    if (group == 0) {
      groups[group].push_back(term);
    } else {
      // Inserting at the front reverses the order: loads r1, d1, r2, d2 (r REAL, d DOUBLE
      // PRECISION) are emitted as r1, r2, d2, d1.
      groups[group].insert(groups[group].begin(), term);
    }
  }
  return groups;
}

bool AllEmpty(const Groups& groups) {
  for (const auto& group : groups) {
    if (!group.empty()) return false;
  }
  return true;
}

std::string NameOf(AST_INDEX ident) { return string_table_get_text(ast_get_symbol(ident)); }

// The lookup is by name and only for a bare identifier, so a subscripted reference never counts as
// a temporary.
bool IsActiveTemp(const SegmentRequest& request, AST_INDEX expr) {
  return ast_get_node_type(expr) == IDENTIFIER && request.active_temps != nullptr &&
         request.active_temps->IsMember(NameOf(expr));
}

// Whether an argument of a linear call carries a gradient.
bool HasGradient(const SegmentRequest& request, AST_INDEX expr) {
  // Temporaries are tested first because they are known only by the request's set. If no predicate
  // is set, they alone count as active.
  return IsActiveTemp(request, expr) || (request.contains_active && request.contains_active(expr));
}

AST_INDEX ListOf(std::initializer_list<AST_INDEX> elements) {
  const AST_INDEX list = list_create(ast_null_node);
  for (AST_INDEX element : elements) list_insert_last(list, element);
  return list;
}

AST_INDEX FunctionIdent(AST_INDEX invocation) { return ast_get_son_n(invocation, 1); }
AST_INDEX Arguments(AST_INDEX invocation) { return ast_get_son_n(invocation, 2); }

// --- dense ----------------------------------------------------------------------

AST_INDEX DenseSum(ProcGradients& gradients, const Groups& groups) {
  // The null node marks that no term has been added yet, so the sum starts with the first product
  // instead of a zero. Three terms give (c1*g1 + c2*g2) + c3*g3. With no terms the result would be
  // null, so the caller checks for that first.
  AST_INDEX sum = ast_null_node;
  for (const auto& group : groups) {
    for (const Term& term : group) {
      const AST_INDEX product = kvtUtil_BuildBinaryExpr(BINARY_TIMES, term.coefficient,
                                                        gradients.LoopRef(term.reference));
      sum = sum == ast_null_node ? product : kvtUtil_BuildBinaryExpr(BINARY_PLUS, sum, product);
    }
  }
  return sum;
}

// Since the function is linear, its derivative is the same call applied to the gradients: cmplx(x,
// y) with only x active becomes cmplx of x's gradient and a zero.
AST_INDEX DenseApply(ProcGradients& gradients, const SegmentRequest& request, AST_INDEX call) {
  const AST_INDEX args = Arguments(call);
  const AST_INDEX first = list_first(args);
  KORVEX_ASSERT(first != ast_null_node);
  // The zeros of all inactive arguments take the first argument's type, whatever their own type
  // is.
  const int first_type = ast_get_real_type(first);
  const AST_INDEX applied = list_create(ast_null_node);
  for (AST_INDEX arg = first; arg != ast_null_node; arg = list_next(arg)) {
    const int kind = ast_get_node_type(arg);
    // Arguments must already be plain references or constants, since a nested expression has no
    // gradient to refer to.
    KORVEX_ASSERT(kind == IDENTIFIER || kind == SUBSCRIPT || kind == CONSTANT ||
                  kind == COMPLEX_CONSTANT);
    // An argument without a gradient contributes nothing: reading its
    // gradient would read an undeclared or stale array.
    const bool gradient = (kind == IDENTIFIER || kind == SUBSCRIPT) && HasGradient(request, arg);
    list_insert_last(applied, gradient ? gradients.LoopRef(arg) : GradientZero(first_type));
  }
  return TreeTool_BuildInvocation(ast_get_real_type(call), NameOf(FunctionIdent(call)), applied);
}

AST_INDEX DenseStatement(ProcGradients& gradients, const SegmentRequest& request,
                         const Groups& groups, AST_INDEX lhs, AST_INDEX rhs, int lhs_type) {
  AST_INDEX value;
  // The order of the tests matters. Loaded terms win over the form of the right side, and the
  // activity test comes before the call test, so a call with no active argument gives zero. The
  // zero must still be assigned, or the left side would keep the gradient of an earlier
  // assignment.
  if (!AllEmpty(groups)) {
    value = DenseSum(gradients, groups);
  } else if (!HasGradient(request, rhs)) {
    value = GradientZero(lhs_type);
  } else if (ast_get_node_type(rhs) == INVOCATION) {
    value = DenseApply(gradients, request, rhs);
  } else {
    value = gradients.LoopRef(rhs);
  }
  return WrapInGradientLoop(gradients, TreeTool_BuildAssignment(gradients.LoopRef(lhs), value));
}

// --- sparse ----------------------------------------------------------------------

AST_INDEX SparseCall(const std::string& operation, AST_INDEX args) {
  return TreeTool_BuildCall("AD_SPARSE_" + operation, args);
}

// The coefficient in the type of the accumulation: the runtime reads
// coefficients of the left-hand side's type.
AST_INDEX Coefficient(AST_INDEX coefficient, int lhs_type) {
  // A REAL partial in a DOUBLE PRECISION assignment is coerced, while one of the right type goes
  // in unchanged.
  if (ast_get_real_type(coefficient) == lhs_type) return coefficient;
  return KvtUtil_Coerce(coefficient, lhs_type);
}

// The runtime sums at most this many terms in one call.
constexpr int kMaxSparseTerms = 10;

// The count is part of the routine name and must equal the number of coefficient and handle pairs
// in the arguments: three DOUBLE PRECISION terms call AD_SPARSE_dspg3.
AST_INDEX SparseSum(int lhs_type, AST_INDEX args, int count) {
  return SparseCall(Format("%cspg%d", SparseTypeLetter(lhs_type), count), args);
}

// g := c1*h1 + ... + cn*hn. Longer sums are built up in a handle of their
// own, ten terms (then the partial sum and nine more) at a time, and copied
// to g at the end, so that g may also be one of the terms.
AST_INDEX SparseAccumulate(ProcGradients& gradients, const Groups& groups, AST_INDEX lhs,
                           int lhs_type) {
  // The left side's handle is named first, so declarations list it before the terms'.
  const AST_INDEX lhs_ref = gradients.PlainRef(lhs);
  std::vector<std::pair<AST_INDEX, AST_INDEX>> terms;
  for (const auto& group : groups) {
    for (const Term& term : group) {
      terms.emplace_back(Coefficient(term.coefficient, lhs_type),
                         gradients.PlainRef(term.reference));
    }
  }
  const int total = static_cast<int>(terms.size());
  // A short sum is one call that writes the left side's handle directly, with arguments g, c1, h1,
  // c2, h2 and so on.
  if (total <= kMaxSparseTerms) {
    const AST_INDEX args = ListOf({lhs_ref});
    for (const auto& [c, h] : terms) {
      list_insert_last(args, c);
      list_insert_last(args, h);
    }
    return SparseSum(lhs_type, args, total);
  }
  const std::string partial = gradients.CallResultGradient(lhs_type);
  const AST_INDEX block = list_create(ast_null_node);
  std::size_t next = 0;
  // With 25 terms the first call takes 10, the second the partial sum and 9 more, the third the
  // partial sum and the last 6, so the counts are 10, 10 and 7.
  while (next < terms.size()) {
    const AST_INDEX args = ListOf({TreeTool_gen_ID(TYPE_INTEGER, partial)});
    int count = 0;
    // The first call must leave the partial handle out of its terms, as it holds no sum of this
    // statement yet. Later calls carry it along with coefficient one, and it uses up one of the
    // ten places.
    if (next > 0) {
      list_insert_last(args, TreeTool_BuildAOne(lhs_type));
      list_insert_last(args, TreeTool_gen_ID(TYPE_INTEGER, partial));
      ++count;
    }
    for (; count < kMaxSparseTerms && next < terms.size(); ++count, ++next) {
      list_insert_last(args, terms[next].first);
      list_insert_last(args, terms[next].second);
    }
    list_insert_last(block, SparseSum(lhs_type, args, count));
  }
  list_insert_last(block, SparseCall(Format("%cspcp", SparseTypeLetter(lhs_type)),
                                     ListOf({lhs_ref, TreeTool_gen_ID(TYPE_INTEGER, partial)})));
  return block;
}

AST_INDEX SparseApply(ProcGradients& gradients, const SegmentRequest& request, AST_INDEX lhs,
                      AST_INDEX call) {
  const AST_INDEX args = Arguments(call);
  const int count = list_length(args);
  KORVEX_ASSERT(count == 1 || count == 2);
  const AST_INDEX first = list_first(args);
  const int first_type = ast_get_real_type(first);
  const std::string function = NameOf(FunctionIdent(call));
  // The table's name already includes the type letter, so none is put in front here as the other
  // sparse operations do.
  const char* operation = SparseApplyOperation(function, first_type);
  KORVEX_ASSERT(operation != nullptr);
  const AST_INDEX applied = ListOf({gradients.PlainRef(lhs)});
  for (AST_INDEX arg = first; arg != ast_null_node; arg = list_next(arg)) {
    const int kind = ast_get_node_type(arg);
    const bool gradient = (kind == IDENTIFIER || kind == SUBSCRIPT) && HasGradient(request, arg);
    // An inactive argument still fills its place with the "no gradient" handle, so the handles
    // after it keep their positions.
    list_insert_last(applied, gradient ? gradients.PlainRef(arg) : gradients.NoHandle());
  }
  // cmplx(x) of a real x: the imaginary part has no gradient.
  const bool to_complex = function == "cmplx" || function == "dcmplx";
  // For a real x, cmplx(x) passes g, x's handle and the "no gradient" handle, the same number of
  // arguments as cmplx(x, y). A complex argument already covers both parts and gets no extra
  // handle.
  if (to_complex && count == 1 && first_type != TYPE_COMPLEX && first_type != TYPE_DOUBLE_COMPLEX) {
    list_insert_last(applied, gradients.NoHandle());
  }
  return SparseCall(operation, applied);
}

AST_INDEX SparseStatement(ProcGradients& gradients, const SegmentRequest& request,
                          const Groups& groups, AST_INDEX lhs, AST_INDEX rhs, int lhs_type) {
  const char letter = SparseTypeLetter(lhs_type);
  if (!AllEmpty(groups)) return SparseAccumulate(gradients, groups, lhs, lhs_type);
  // An inactive right side still needs a call, because the left side's handle may hold the
  // gradient of an earlier assignment.
  if (!HasGradient(request, rhs)) {
    return SparseCall(Format("%cspzro", letter), ListOf({gradients.PlainRef(lhs)}));
  }
  if (ast_get_node_type(rhs) == INVOCATION) return SparseApply(gradients, request, lhs, rhs);
  return SparseCall(Format("%cspcp", letter),
                    ListOf({gradients.PlainRef(lhs), gradients.PlainRef(rhs)}));
}

// call AD_DENSE('x', x, g_x)
AST_INDEX TraceCall(ProcGradients& gradients, AST_INDEX lhs) {
  // For an element a(i) the label is just the array name, while the value passed is the element
  // itself.
  const std::string name = NameOf(TreeTool_GetVar(lhs));
  return TreeTool_BuildCall(
      "AD_DENSE", ListOf({TreeTool_BuildStringConstant("'" + name + "'"), tree_copy_with_type(lhs),
                          gradients.UnityRef(lhs)}));
}

}  // namespace

// The gradient code is inserted ahead of the assignment, so in x = x*y it still sees the old x.
// The assignment itself is left as it is, and its left side is copied where the trace call needs
// it.
AST_INDEX GradientifySegment(ProcGradients& gradients, const SegmentRequest& request) {
  const AST_INDEX stmt = request.stmt;
  KORVEX_ASSERT(ast_get_node_type(stmt) == ASSIGNMENT);
  const AST_INDEX lhs = ast_get_son_n(stmt, 2);
  const AST_INDEX rhs = ast_get_son_n(stmt, 3);
  const int lhs_type = ast_get_real_type(lhs);
  const Groups groups = BuildGroups(request);
  const AST_INDEX code = gradients.dense()
                             ? DenseStatement(gradients, request, groups, lhs, rhs, lhs_type)
                             : SparseStatement(gradients, request, groups, lhs, rhs, lhs_type);
  // A long sparse sum arrives as a list. Taking statements from its front and putting each
  // directly before the assignment keeps their order, which the partial sums depend on.
  if (is_list(code)) {
    while (!list_empty(code)) TreeTool_InsertStmtBefore(list_remove_first(code), stmt, false);
    // The list is empty by now, so this frees only the list node and not the statements just
    // inserted.
    tree_free(code);
  } else {
    TreeTool_InsertStmtBefore(code, stmt, false);
  }
  return request.trace ? TraceCall(gradients, lhs) : ast_null_node;
}

}  // namespace korvex
