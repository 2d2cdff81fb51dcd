// Linear forms of gradient statements and their preaccumulation.
#include "codegen/preaccumulate_loop.h"

#include <algorithm>
#include <map>
#include <vector>

#include "codegen/cleanup_simplify.h"
#include "codegen/compile_expr.h"
#include "codegen/interface_rewrite_support.h"
#include "language/type_codes.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "syntax/ast_tree.h"
#include "treetools/tree_builders.h"

namespace korvex {
namespace {

AST_INDEX Son(AST_INDEX node, int n) { return ast_get_son_n(node, n); }
int Kind(AST_INDEX node) { return ast_get_node_type(node); }
AST_INDEX Lhs(AST_INDEX assignment) { return Son(assignment, 2); }
AST_INDEX Rhs(AST_INDEX assignment) { return Son(assignment, 3); }

// A product of factors with a sign, times a direction-indexed gradient.
struct Term {
  std::vector<AST_INDEX> factors;  // not owned (copied when built); empty means one
  bool negative = false;
  AST_INDEX ref = ast_null_node;  // not owned
};
using Form = std::vector<Term>;

// Hoisting uses each temporary once, so forms grow only with the size of the
// assignment; the bound keeps a pathological one from growing the text.
constexpr std::size_t kMostTerms = 256;

bool IsComplexType(int type) { return type == TYPE_COMPLEX || type == TYPE_DOUBLE_COMPLEX; }

// The linear forms of the statements of one loop, each over the gradients
// that no earlier statement of the loop assigns.
class Linearizer {
 public:
  explicit Linearizer(std::string_view index) : index_(index) {}

  // The form of `expr` times `scale`, appended to `out`; false when `expr`
  // is not a linear combination.
  bool Parse(AST_INDEX expr, const Term& scale, Form& out) const {
    switch (Kind(expr)) {
      case SUBSCRIPT:
        return Reference(expr, scale, out);
      case BINARY_PLUS:
        return Parse(Son(expr, 1), scale, out) && Parse(Son(expr, 2), scale, out);
      case BINARY_MINUS:
        return Parse(Son(expr, 1), scale, out) && Parse(Son(expr, 2), Negated(scale), out);
      case UNARY_MINUS:
        return Parse(Son(expr, 1), Negated(scale), out);
      case BINARY_TIMES:
        return Product(expr, scale, out);
      case CONSTANT:
        return is_a_zero(expr);
      default:
        return false;
    }
  }

  // Later references to `gradient` stand for `form`.
  void Define(const std::string& gradient, Form form) { forms_[gradient] = std::move(form); }

 private:
  static Term Negated(Term scale) {
    scale.negative = !scale.negative;
    return scale;
  }

  bool Reference(AST_INDEX ref, const Term& scale, Form& out) const {
    if (!IsDirectionRef(ref, index_)) return false;
    const auto found = forms_.find(IdentifierText(Son(ref, 1)));
    if (found == forms_.end()) {
      out.push_back({scale.factors, scale.negative, ref});
      return true;
    }
    for (const Term& term : found->second) {
      Term scaled = term;
      scaled.factors.insert(scaled.factors.begin(), scale.factors.begin(), scale.factors.end());
      scaled.negative = term.negative != scale.negative;
      out.push_back(scaled);
    }
    return true;
  }

  // One side is the coefficient, the other holds the gradients.
  bool Product(AST_INDEX expr, const Term& scale, Form& out) const {
    const bool left = MentionsName(Son(expr, 1), index_);
    const bool right = MentionsName(Son(expr, 2), index_);
    if (left == right) return false;
    Term scaled = scale;
    scaled.factors.push_back(Son(expr, left ? 2 : 1));
    return Parse(Son(expr, left ? 1 : 2), scaled, out);
  }

  std::string index_;
  std::map<std::string, Form, std::less<>> forms_;
};

// The form of the last statement of the loop body, the others substituted;
// false when a statement cannot be folded.
bool FinalForm(const std::vector<AST_INDEX>& body, std::string_view index, Form& final_form) {
  Linearizer linearizer(index);
  for (std::size_t k = 0; k < body.size(); ++k) {
    const AST_INDEX lhs = Lhs(body[k]);
    const AST_INDEX rhs = Rhs(body[k]);
    const bool last = k + 1 == body.size();
    // A complex value assigned to a real gradient keeps only its real part.
    if (!last && IsComplexType(ast_get_real_type(rhs)) && !IsComplexType(ast_get_real_type(lhs))) {
      return false;
    }
    if (!last && list_length(Son(lhs, 2)) != 1) return false;
    Form form;
    if (!linearizer.Parse(rhs, Term{}, form) || form.empty() || form.size() > kMostTerms) {
      return false;
    }
    if (last) {
      final_form = std::move(form);
    } else {
      linearizer.Define(IdentifierText(Son(lhs, 1)), std::move(form));
    }
  }
  return true;
}

// The terms of each gradient, gradients in the order of their first use.
std::vector<std::vector<const Term*>> ByGradient(const Form& form) {
  std::vector<std::vector<const Term*>> groups;
  for (const Term& term : form) {
    auto same = std::find_if(groups.begin(), groups.end(), [&](const auto& group) {
      return ast_equiv(group.front()->ref, term.ref);
    });
    if (same == groups.end()) {
      groups.push_back({&term});
    } else {
      same->push_back(&term);
    }
  }
  return groups;
}

AST_INDEX ProductOf(const Term& term) {
  AST_INDEX product = ast_null_node;
  for (AST_INDEX factor : term.factors) {
    const AST_INDEX copy = tree_copy_with_type(factor);
    product = product == ast_null_node ? copy : TreeTool_BuildExprNode(BINARY_TIMES, product, copy);
  }
  return product == ast_null_node ? TreeTool_BuildAOne(ast_get_real_type(term.ref)) : product;
}

// The coefficient of one gradient: the signed sum of its terms.
AST_INDEX SumOf(const std::vector<const Term*>& terms) {
  AST_INDEX sum = ast_null_node;
  for (const Term* term : terms) {
    const AST_INDEX product = ProductOf(*term);
    if (sum == ast_null_node) {
      sum = term->negative ? TreeTool_BuildExprNode(UNARY_MINUS, product, ast_null_node) : product;
    } else {
      sum = TreeTool_BuildExprNode(term->negative ? BINARY_MINUS : BINARY_PLUS, sum, product);
    }
  }
  return sum;
}

// The simplified coefficient of one gradient: a trivial one as it is, any
// other assigned to a new temporary before `loop`.
AST_INDEX Coefficient(const std::vector<const Term*>& terms, AST_INDEX loop,
                      const NewCoefficient& new_coefficient) {
  const AST_INDEX sum = SumOf(terms);
  const int type = ast_get_real_type(sum);
  const AST_INDEX assignment = TreeTool_BuildAssignment(TreeTool_gen_ID(type, "t"), sum);
  const AST_INDEX coefficient = SimplifyExpr(Rhs(assignment));
  if (isTrivial(coefficient) || type < TYPE_REAL || type > TYPE_DOUBLE_COMPLEX) {
    TreeTool_TreeClip(coefficient);
    tree_free(assignment);
    return coefficient;
  }
  const std::string name = new_coefficient(type);
  const AST_INDEX placeholder = Lhs(assignment);
  tree_replace(placeholder, TreeTool_gen_ID(type, name));
  tree_free(placeholder);
  list_insert_before(loop, assignment);
  return TreeTool_gen_ID(type, name);
}

}  // namespace

bool IsDirectionRef(AST_INDEX node, std::string_view index) {
  if (Kind(node) != SUBSCRIPT || Kind(Son(node, 1)) != IDENTIFIER) return false;
  const AST_INDEX first = list_first(Son(node, 2));
  return first != ast_null_node && Kind(first) == IDENTIFIER && IdentifierText(first) == index;
}

bool MentionsName(AST_INDEX node, std::string_view name) {
  for (AST_INDEX n : NodesOf(node)) {
    if (Kind(n) == IDENTIFIER && IdentifierText(n) == name) return true;
  }
  return false;
}

bool PreaccumulateLoop(AST_INDEX loop, std::string_view index,
                       const NewCoefficient& new_coefficient) {
  std::vector<AST_INDEX> body;
  for (AST_INDEX s = list_first(Son(loop, 5)); s != ast_null_node; s = list_next(s)) {
    body.push_back(s);
  }
  Form form;
  if (body.empty() || !FinalForm(body, index, form)) return false;
  AST_INDEX sum = ast_null_node;
  for (const auto& terms : ByGradient(form)) {
    const AST_INDEX term =
        TreeTool_BuildExprNode(BINARY_TIMES, Coefficient(terms, loop, new_coefficient),
                               tree_copy_with_type(terms.front()->ref));
    sum = sum == ast_null_node ? term : TreeTool_BuildExprNode(BINARY_PLUS, sum, term);
  }
  const AST_INDEX result = body.back();
  const AST_INDEX old = Rhs(result);
  TreeTool_TreeReplace(old, sum);
  SimplifyExpr(Rhs(result));
  tree_free(old);
  // The factors of the form point into the statements freed here.
  for (std::size_t k = 0; k + 1 < body.size(); ++k) tree_free(list_remove_node(body[k]));
  return true;
}

}  // namespace korvex
