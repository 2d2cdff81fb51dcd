// Merging the gradient loops of a split assignment and preaccumulating its
// hoisted temporaries' gradients.
#include "codegen/combine_gradient_loops.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "codegen/cleanup_uses.h"
#include "codegen/compile_expr.h"
#include "codegen/interface_rewrite_support.h"
#include "codegen/intrinsic_names.h"
#include "codegen/preaccumulate_loop.h"
#include "syntax/ast_list.h"
#include "syntax/ast_node_types.h"
#include "syntax/ast_tree.h"
#include "treetools/kvt_util.h"
#include "treetools/tree_builders.h"

namespace korvex {
namespace {

using Names = std::set<std::string, std::less<>>;

AST_INDEX Son(AST_INDEX node, int n) { return ast_get_son_n(node, n); }
int Kind(AST_INDEX node) { return ast_get_node_type(node); }
bool IsIdent(AST_INDEX node) { return Kind(node) == IDENTIFIER; }

std::vector<AST_INDEX> Elements(AST_INDEX list) {
  std::vector<AST_INDEX> out;
  if (list == ast_null_node) return out;
  for (AST_INDEX e = list_first(list); e != ast_null_node; e = list_next(e)) out.push_back(e);
  return out;
}

std::vector<AST_INDEX> IdentsOf(AST_INDEX node) {
  std::vector<AST_INDEX> idents;
  for (AST_INDEX n : NodesOf(node)) {
    if (IsIdent(n)) idents.push_back(n);
  }
  return idents;
}

void AddNames(AST_INDEX node, Names& names) {
  for (AST_INDEX ident : IdentsOf(node)) names.insert(IdentifierText(ident));
}

// --- the statements of the assignment -----------------------------------------

AST_INDEX LoopAssignment(AST_INDEX loop) { return list_first(Son(loop, 5)); }
AST_INDEX Lhs(AST_INDEX assignment) { return Son(assignment, 2); }
AST_INDEX Rhs(AST_INDEX assignment) { return Son(assignment, 3); }
AST_INDEX CallInvocation(AST_INDEX call) { return Son(call, 2); }
std::string CalledName(AST_INDEX call) { return IdentifierText(Son(CallInvocation(call), 1)); }

}  // namespace

bool IsGradientLoop(AST_INDEX s, std::string_view index) {
  if (Kind(s) != DO || Kind(Son(s, 4)) != INDUCTIVE) return false;
  const AST_INDEX var = Son(Son(s, 4), 1);
  if (!IsIdent(var) || IdentifierText(var) != index) return false;
  const AST_INDEX body = Son(s, 5);
  if (body == ast_null_node || list_length(body) != 1) return false;
  const AST_INDEX assignment = list_first(body);
  return Kind(assignment) == ASSIGNMENT && IsDirectionRef(Lhs(assignment), index);
}

namespace {

bool SameBounds(AST_INDEX a, AST_INDEX b) {
  return ast_equiv(Son(Son(a, 4), 2), Son(Son(b, 4), 2)) &&
         ast_equiv(Son(Son(a, 4), 3), Son(Son(b, 4), 3));
}

std::string GradientOf(AST_INDEX loop) { return IdentifierText(Son(Lhs(LoopAssignment(loop)), 1)); }

// What a statement between two gradient loops reads and writes; false for a
// statement whose effects are not plain (a call of anything but an
// intrinsic handler, an invocation of a procedure that is not intrinsic).
struct Access {
  Names reads, writes;
  std::vector<AST_INDEX> written;  // the written identifiers
};

// An intrinsic of the procedure, or one the translation wrote (a conversion,
// the part of a complex number) under a name that is not the program's.
bool IsIntrinsic(const VarTool& vt, AST_INDEX invocation) {
  if (TreeTool_IsIntrinsicInvocation(vt.symbols(), invocation)) return true;
  const std::string name = IdentifierText(Son(invocation, 1));
  return !vt.IsSymbol(name) &&
         (TreeTool_IsIntrinsicName(name) || TreeTool_IsCoercionName(name) || isSqrt4AbsName(name));
}

}  // namespace

bool InvocationsArePure(const VarTool& vt, AST_INDEX stmt) {
  for (AST_INDEX n : NodesOf(stmt)) {
    if (Kind(n) != INVOCATION || (Kind(stmt) == CALL && n == CallInvocation(stmt))) continue;
    if (!IsIntrinsic(vt, n)) return false;
  }
  return true;
}

namespace {

bool AccessOf(const VarTool& vt, AST_INDEX s, Access& access) {
  if (!InvocationsArePure(vt, s)) return false;
  if (Kind(s) == ASSIGNMENT) {
    const AST_INDEX lhs = Lhs(s);
    if (!IsIdent(lhs)) return false;
    access.writes.insert(IdentifierText(lhs));
    access.written.push_back(lhs);
    AddNames(Rhs(s), access.reads);
    return true;
  }
  if (Kind(s) != CALL || !IsHandlerFirstName(CalledName(s))) return false;
  const std::vector<AST_INDEX> args = Elements(Son(CallInvocation(s), 2));
  const int n = static_cast<int>(args.size());
  for (int i = 0; i < n; ++i) {
    if (!ArgIsModified(CalledName(s), i + 1, n)) {
      AddNames(args[i], access.reads);
    } else if (IsIdent(args[i])) {
      access.writes.insert(IdentifierText(args[i]));
      access.written.push_back(args[i]);
    } else if (Kind(args[i]) != CONSTANT) {
      return false;
    }
  }
  return true;
}

void Rename(AST_INDEX ident, std::string_view name) {
  const AST_INDEX renamed = TreeTool_gen_ID(ast_get_real_type(ident), name);
  ast_put_converted_type(renamed, ast_get_converted_type(ident));
  tree_replace(ident, renamed);
  tree_free(ident);
}

// The statements of one split assignment and what it may rename.
class Assignment {
 public:
  Assignment(ProcGradients& gradients, AST_INDEX first, AST_INDEX end) : vt_(gradients.vt()) {
    const AST_INDEX index = gradients.IterationIdent();
    index_ = IdentifierText(index);
    tree_free(index);
    vt_.ResetTempVarCounters(kDirectionPattern);
    for (AST_INDEX s = list_next(first); s != end; s = list_next(s)) {
      if (Kind(s) == COMMENT) continue;
      statements_.push_back(s);
      AddNames(s, names_);
    }
  }

  // Moves every gradient loop down into the last one; false (with the
  // statements still correct) when that is not possible.
  AST_INDEX Merge();
  void Preaccumulate(AST_INDEX loop);

 private:
  bool Movable(AST_INDEX s, std::vector<AST_INDEX>& pending, std::size_t at);
  bool RenameLastDefinition(const std::string& name, std::size_t before);
  // A temporary of `pattern` whose name the assignment does not use yet.
  std::string FreshName(int type, int tag, std::string_view pattern);
  void Scalarize(AST_INDEX loop);
  // A hoisted temporary's gradient that no statement but `loop` mentions.
  bool OnlyInLoop(const std::string& gradient, AST_INDEX loop) const {
    if (!IsHoistedGradient(vt_, gradient)) return false;
    return std::none_of(statements_.begin(), statements_.end(),
                        [&](AST_INDEX s) { return s != loop && MentionsName(s, gradient); });
  }

  VarTool& vt_;
  std::string index_;
  std::vector<AST_INDEX> statements_;
  Names names_;
};

std::string Assignment::FreshName(int type, int tag, std::string_view pattern) {
  for (;;) {
    const int number = vt_.AllocateTemp(type, pattern);
    const AST_INDEX ident = vt_.TempIdent(type, ast_null_node, number, tag, pattern);
    std::string name = IdentifierText(ident);
    tree_free(ident);
    if (names_.insert(name).second) return name;
  }
}

std::string_view PatternOfTag(int tag) {
  switch (tag) {
    case kValueTag:
      return kValuePattern;
    case kBarTag:
      return kBarPattern;
    case kPartialTag:
      return kPartialPattern;
    default:
      return {};
  }
}

// The temporary `name` that the loops read is defined again at statement
// `before`: its last definition ahead of it and the uses up to it get a new
// name, so that both values live until the merged loop.
bool Assignment::RenameLastDefinition(const std::string& name, std::size_t before) {
  if (!vt_.IsTempVar(name)) return false;
  const Variable& var = *vt_.TempVars().Query(name);
  const std::string_view pattern = PatternOfTag(var.tag());
  if (pattern.empty()) return false;
  std::size_t def = before;
  AST_INDEX written = ast_null_node;
  for (std::size_t i = before; i-- > 0 && written == ast_null_node;) {
    Access access;
    if (Kind(statements_[i]) == DO || !AccessOf(vt_, statements_[i], access)) continue;
    for (AST_INDEX w : access.written) {
      if (IdentifierText(w) == name) written = w;
    }
    if (written != ast_null_node) def = i;
  }
  if (written == ast_null_node) return false;
  const std::string fresh = FreshName(var.type(), var.tag(), pattern);
  // The redefining statement may read the old value itself.
  Access redefining;
  AccessOf(vt_, statements_[before], redefining);
  for (std::size_t i = def + 1; i <= before; ++i) {
    for (AST_INDEX ident : IdentsOf(statements_[i])) {
      const auto& kept = redefining.written;
      if (i == before && std::find(kept.begin(), kept.end(), ident) != kept.end()) continue;
      if (IdentifierText(ident) == name) Rename(ident, fresh);
    }
  }
  Rename(written, fresh);
  return true;
}

bool Assignment::Movable(AST_INDEX s, std::vector<AST_INDEX>& pending, std::size_t at) {
  Access access;
  if (!AccessOf(vt_, s, access)) return false;
  for (const std::string& written : access.writes) {
    bool read = false;
    for (AST_INDEX loop : pending) {
      if (GradientOf(loop) == written || written == index_) return false;
      read = read || MentionsName(loop, written);
    }
    if (read && !RenameLastDefinition(written, at)) return false;
  }
  for (AST_INDEX loop : pending) {
    if (access.reads.count(GradientOf(loop)) != 0) return false;
  }
  return true;
}

AST_INDEX Assignment::Merge() {
  std::vector<std::size_t> loops;
  for (std::size_t i = 0; i < statements_.size(); ++i) {
    if (Kind(statements_[i]) != DO) continue;
    if (!IsGradientLoop(statements_[i], index_)) return ast_null_node;
    if (!loops.empty() && !SameBounds(statements_[loops.front()], statements_[i])) {
      return ast_null_node;
    }
    loops.push_back(i);
  }
  if (loops.size() < 2) return ast_null_node;
  const AST_INDEX last = statements_[loops.back()];
  std::vector<AST_INDEX> pending;
  for (std::size_t i = loops.front(); i < loops.back(); ++i) {
    const AST_INDEX s = statements_[i];
    if (Kind(s) == DO) {
      pending.push_back(s);
    } else if (!Movable(s, pending, i)) {
      return ast_null_node;
    }
  }
  const AST_INDEX body = LoopAssignment(last);
  for (AST_INDEX loop : pending) {
    list_insert_before(body, list_remove_node(LoopAssignment(loop)));
    tree_free(list_remove_node(loop));
    statements_.erase(std::find(statements_.begin(), statements_.end(), loop));
  }
  return last;
}

// The left-hand side's gradient as one combination of the gradients the
// assignment reads; where that is not possible, the hoisted temporaries'
// gradients as scalars.
void Assignment::Preaccumulate(AST_INDEX loop) {
  const std::vector<AST_INDEX> body = Elements(Son(loop, 5));
  for (std::size_t k = 0; k + 1 < body.size(); ++k) {
    if (!OnlyInLoop(IdentifierText(Son(Lhs(body[k]), 1)), loop)) return Scalarize(loop);
  }
  const auto new_coefficient = [this](int type) { return FreshName(type, kBarTag, kBarPattern); };
  if (!PreaccumulateLoop(loop, index_, new_coefficient)) Scalarize(loop);
}

// The hoisted temporaries' gradients inside the merged loop become scalars.
void Assignment::Scalarize(AST_INDEX loop) {
  const std::vector<AST_INDEX> body = Elements(Son(loop, 5));
  for (std::size_t k = 0; k + 1 < body.size(); ++k) {
    const AST_INDEX lhs = Lhs(body[k]);
    const std::string gradient = IdentifierText(Son(lhs, 1));
    if (list_length(Son(lhs, 2)) != 1 || !IsHoistedGradient(vt_, gradient)) continue;
    std::vector<AST_INDEX> uses;
    bool elsewhere = false;
    for (AST_INDEX s : statements_) {
      for (AST_INDEX ident : IdentsOf(s)) {
        if (IdentifierText(ident) != gradient) continue;
        const AST_INDEX ref = ast_get_father(ident);
        if (s != loop || !IsDirectionRef(ref, index_) || list_length(Son(ref, 2)) != 1) {
          elsewhere = true;
        } else {
          uses.push_back(ref);
        }
      }
    }
    if (elsewhere) continue;
    const int type = ast_get_real_type(lhs);
    const std::string name = FreshName(type, kDirectionTag, kDirectionPattern);
    for (AST_INDEX ref : uses) {
      const AST_INDEX scalar = TreeTool_gen_ID(type, name);
      ast_put_converted_type(scalar, ast_get_converted_type(ref));
      tree_replace(ref, scalar);
      tree_free(ref);
    }
  }
}

}  // namespace

void CombineGradientLoops(ProcGradients& gradients, AST_INDEX first, AST_INDEX end) {
  Assignment assignment(gradients, first, end);
  const AST_INDEX loop = assignment.Merge();
  if (loop != ast_null_node) assignment.Preaccumulate(loop);
}

bool IsHoistedGradient(const VarTool& vt, std::string_view name) {
  const Variable* gradient = vt.AugmentedVars().Query(name);
  if (gradient == nullptr || gradient->tag() != kDenseGradientTag) return false;
  const Variable* base = vt.TempVars().Query(gradient->base_name());
  return base != nullptr && base->tag() == kHoistTag;
}

}  // namespace korvex
