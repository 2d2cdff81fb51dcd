// The gradients of one procedure while it is translated: the generated
// objects every flavour of gradient code needs (iteration index, number of
// columns, maximum length, result gradients and their leading dimensions,
// the sparse result handle), the names of gradients and derivative
// procedures, and the references to gradients that the gradient code is
// built from.
//
// Dense: the gradient g_x of x has x's type and, unless gradients are
// scalar, one extra leading dimension (ldg_x for a formal, else g_pmax_).
// Sparse: g_x is an integer handle (INTEGER*8 with 64-bit handles) of x's
// shape. With prefix g and separator _ the names are g_x, ldg_x, g_i_,
// g_p_, g_pmax_, g_rres_ ... g_zres_, ldg_rres_ ..., g_ires_, dummy_f_.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "codegen/translation_flags.h"
#include "semantics/symbol_table.h"
#include "syntax/ast.h"
#include "treetools/var_tool.h"
#include "util/string_set.h"

namespace korvex {

// Patterns and tags of the generated objects.
inline constexpr std::string_view kGradientPattern = "@p@v";
inline constexpr int kSparseGradientTag = 5;
inline constexpr int kDenseGradientTag = 7;
inline constexpr std::string_view kLeadingDimPattern = "ld@p@v";
inline constexpr int kLeadingDimTag = 8;
inline constexpr std::string_view kResultGradientPattern = "@p@tres$";
inline constexpr int kSparseResultTag = 6;
inline constexpr int kDenseResultTag = 16;
inline constexpr std::string_view kIterationPattern = "@pi$";
inline constexpr int kIterationTag = 9;
inline constexpr std::string_view kNumColsPattern = "@pp$";
inline constexpr int kNumColsTag = 10;
inline constexpr std::string_view kPmaxPattern = "@ppmax$";
inline constexpr int kPmaxTag = 11;
inline constexpr int kDenseDerivativeTag = 12;
inline constexpr int kSparseDerivativeTag = 13;
inline constexpr std::string_view kCommonBlockPattern = "/@p@v/";
inline constexpr int kDenseCommonTag = 14;
inline constexpr int kSparseCommonTag = 15;
inline constexpr std::string_view kDummyEntryPattern = "dummy$@v$";
inline constexpr int kDummyEntryTag = 21;
// A local gradient that receives a called function's result gradient
// before it is copied to the left side's gradient (g_rtmp1_ ...).
inline constexpr std::string_view kCallResultPattern = "@p@ttmp@d$";
inline constexpr int kCallResultTag = 22;
// The 8-byte "no gradient" handle passed for inactive arguments with
// 64-bit handles (a PARAMETER of value -1).
inline constexpr std::string_view kNoHandlePattern = "@pnoh$";
inline constexpr int kNoHandleTag = 23;

class SparseCommonLayouts;

// Derivative names of procedures, chosen once for the whole program so that
// a caller and its callee agree on the name whatever their own symbols are.
class DerivativeNames {
 public:
  using NameTaken = std::function<bool(std::string_view name)>;
  // Gives `proc` the first name of "@p@v" (prefix, then 1, 2, ...
  // separators, then the name) that `taken` refuses; a name already chosen
  // is kept.
  const std::string& Choose(std::string_view proc, std::string_view prefix,
                            std::string_view separator, const NameTaken& taken);
  // Null when `proc` has no chosen name.
  const std::string* Find(std::string_view proc) const;
  void Set(std::string_view proc, std::string_view name) { names_[std::string(proc)] = name; }

 private:
  std::map<std::string, std::string, std::less<>> names_;
};

// The gradient flavour of one procedure and its generated objects.
class ProcGradients {
 public:
  // Creates the flavour's objects in `vt` (see GradientifyInit).
  ProcGradients(VarTool& vt, const TranslationFlags& flags, bool handles_64bit);
  ProcGradients(const ProcGradients&) = delete;
  ProcGradients& operator=(const ProcGradients&) = delete;

  VarTool& vt() const { return vt_; }
  SymDescriptor& symbols() const { return vt_.symbols(); }
  const TranslationFlags& flags() const { return flags_; }
  bool dense() const { return flags_.dense; }
  bool scalar() const { return flags_.dense && flags_.scalar_gradients; }
  // Dense with a gradient index (not scalar).
  bool vector() const { return flags_.dense && !flags_.scalar_gradients; }
  bool handles_64bit() const { return handles_64bit_; }

  // Names used by the derivative name of callees and entries (null: chosen
  // against this procedure's symbols).
  void set_derivative_names(const DerivativeNames* names) { derivative_names_ = names; }
  // The layouts of sparse derivative COMMON blocks of the whole run (null:
  // not compared between procedures).
  void set_common_layouts(SparseCommonLayouts* layouts) { common_layouts_ = layouts; }
  // The module file, named by the refusals of the translation.
  void set_source_file(std::string path) { source_file_ = std::move(path); }
  SparseCommonLayouts* common_layouts() const { return common_layouts_; }

  // New identifiers of the generated objects (dense, not scalar, except
  // the unity index of both dense kinds and the sparse result handle).
  AST_INDEX IterationIdent() const;  // g_i_
  AST_INDEX NumColsIdent() const;    // g_p_
  // Records g_p_ for declaration again (the guard uses it even where no
  // statement does).
  void KeepNumCols();
  AST_INDEX PmaxIdent() const;   // g_pmax_
  AST_INDEX UnityIndex() const;  // the INTEGER constant 1
  // The upper bound of gradient loops: g_p_, or g_pmax_ without the number
  // of columns.
  AST_INDEX LoopBound() const;
  // The result gradient of a function result of `type` (REAL ... DOUBLE
  // COMPLEX; dense) and its leading dimension (ldg_rres_ ..., or g_pmax_
  // with suppressed leading dimensions); the sparse result handle g_ires_.
  AST_INDEX ResultGradientIdent(int type) const;
  AST_INDEX ResultLeadingDimIdent(int type) const;
  std::string ResultGradientName(int type) const;
  std::string ResultLeadingDimName(int type) const;
  // The length of handles: the constant 8 with 64-bit handles, else null.
  AST_INDEX HandleLength() const;
  // The "no gradient" handle -1 (INTEGER*8 with 64-bit handles).
  AST_INDEX NoHandle();
  bool UsedNoHandle() const { return !no_handle_.empty(); }

  // The gradient name of variable `var` of the procedure (declared on first
  // use: see Gradient). A function entry has the result gradient of its
  // type (dense; a non-floating one is a fatal error report) or g_ires_.
  std::string GradientName(std::string_view var);
  // Declares the gradient of `var` if not yet done, and returns its name.
  std::string Gradient(std::string_view var);
  // Gradient references of a variable reference (IDENTIFIER or SUBSCRIPT):
  // indexed by g_i_ (inside gradient loops), by the unity index (actual
  // arguments, EQUIVALENCE) or plain (sparse and scalar forms).
  AST_INDEX IterationRef(AST_INDEX ref);
  AST_INDEX UnityRef(AST_INDEX ref);
  AST_INDEX PlainRef(AST_INDEX ref);
  // The reference the gradient code of this flavour uses for `ref`: the
  // iteration-indexed one (dense) or the plain one (sparse).
  AST_INDEX LoopRef(AST_INDEX ref);
  // The leading-dimension actual that follows the gradient actual of `var`
  // (ldg_x for a formal or procedure name, else g_pmax_); null when there
  // is none (sparse, scalar, suppressed leading dimensions).
  AST_INDEX LeadingDimActual(std::string_view var);

  // The gradient that receives the result gradient of called functions of
  // `type` (g_rtmp1_ ...; a handle in the sparse flavour).
  std::string CallResultGradient(int type);

  // The type of a symbol of the procedure or of a generated temporary.
  int TypeOf(std::string_view name) const;

  // The derivative name of procedure or entry `proc` (g_f).
  std::string DerivativeName(std::string_view proc);

  // Whether `name` is a formal, a procedure name, a function entry, in
  // COMMON (by the procedure's symbol table).
  bool IsFormal(std::string_view name) const;
  // A formal whose gradient is a formal too: one that some entry of the
  // procedure passes (every formal until the entries are known). The
  // gradient of any other formal lives in the procedure like a local's.
  bool HasGradientFormal(std::string_view name) const;
  void set_gradient_formals(StringSet names) { gradient_formals_ = std::move(names); }
  bool IsProcedureName(std::string_view name) const;
  bool IsFunctionEntry(std::string_view name) const;
  bool InCommon(std::string_view name) const;

 private:
  void Create();
  std::string EntryGradientName(std::string_view entry) const;
  std::string LeadingDimName(std::string_view var);
  AST_INDEX GradientDims(std::string_view var);
  bool ConstantDims(AST_INDEX dims) const;
  [[noreturn]] void RefuseUnpassedGradient(std::string_view var, AST_INDEX dims) const;

  VarTool& vt_;
  TranslationFlags flags_;
  bool handles_64bit_;
  const DerivativeNames* derivative_names_ = nullptr;
  SparseCommonLayouts* common_layouts_ = nullptr;
  int num_cols_number_ = 0;
  std::string iteration_, num_cols_, pmax_, sparse_result_, no_handle_;
  std::map<int, std::string> result_gradient_, result_ldg_, call_results_;
  std::map<std::string, std::string, std::less<>> leading_dims_;
  std::map<std::string, std::string, std::less<>> gradients_;  // variable -> gradient
  std::optional<StringSet> gradient_formals_;
  std::string source_file_;
};

// Building blocks of the gradient code shared by the statement
// accumulation and the interface rewrites.
// The zero constant of `type` as the gradient code writes it.
AST_INDEX GradientZero(int type);
// The loop do g_i_ = 1, bound ... enddo around `body` (dense, not scalar),
// or `body` itself.
AST_INDEX WrapInGradientLoop(ProcGradients& gradients, AST_INDEX body);
// The sparse operation that applies the linear call `function` (its first
// argument of `arg_type`) to gradients: "cspim", "ssp2c", ...; null when
// the table has no row (an assertion report at the caller).
const char* SparseApplyOperation(std::string_view function, int arg_type);
// The type letter s, d, c or z of a floating type.
char SparseTypeLetter(int type);

}  // namespace korvex
