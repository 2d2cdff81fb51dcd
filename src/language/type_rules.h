// Fortran type rules: the type-combination tables that give the result type of
// every operator and assignment from the types of its operands, which table
// serves which operator, and how the operands are converted.
#pragma once

#include <array>

#include "language/type_codes.h"

namespace korvex {

// Indexed [left operand type][right operand type]; for the assignment tables the
// left operand is the assigned variable and the right one the assigned expression.
using BinaryTypeMap = std::array<std::array<TypeCode, kNumTypeCodes>, kNumTypeCodes>;
// Indexed by the operand's type.
using UnaryTypeMap = std::array<TypeCode, kNumTypeCodes>;

extern const BinaryTypeMap mult_type_map;
extern const BinaryTypeMap exp_type_map;
extern const BinaryTypeMap ge_type_map;
extern const BinaryTypeMap ge_arg_type_map;
extern const BinaryTypeMap eq_type_map;
extern const BinaryTypeMap eq_arg_type_map;
extern const BinaryTypeMap assign_type_map;
extern const BinaryTypeMap rhs_assign_type_map;
extern const BinaryTypeMap and_type_map;
extern const BinaryTypeMap concat_type_map;
extern const UnaryTypeMap minus_type_map;
extern const UnaryTypeMap not_type_map;

// Table lookups that tolerate codes outside 0..14 (a damaged type field): such a
// code combines to ERROR instead of reading outside the table.
TypeCode LookupType(const BinaryTypeMap& map, int left, int right);
TypeCode LookupType(const UnaryTypeMap& map, int operand);

// The operators with typing rules, in the order of their syntax-tree node types.
enum class BinaryOperator {
  kExponent,
  kTimes,
  kDivide,
  kPlus,
  kMinus,
  kConcat,
  kAnd,
  kOr,
  kEq,
  kNe,
  kGe,
  kGt,
  kLe,
  kLt,
  kEqv,
  kNeqv,
};
inline constexpr int kNumBinaryOperators = 16;

enum class UnaryOperator { kMinus, kNot };

// How both operands of a binary operator are converted once its result X is known.
enum class OperandConversion {
  kBothToResult,    // both to X
  kPowerOperands,   // the base to X; the exponent stays INTEGER when it is INTEGER, else to X
  kEqualityCommon,  // both to eq_arg_type_map[left][right]
  kOrderingCommon,  // both to ge_arg_type_map[left][right]
};

struct BinaryOperatorRule {
  BinaryOperator op;
  const BinaryTypeMap* result_map;
  OperandConversion conversion;
};

struct UnaryOperatorRule {
  UnaryOperator op;
  const UnaryTypeMap* result_map;  // the operand is converted to the result
};

const BinaryOperatorRule& RuleOfOperator(BinaryOperator op);
const UnaryOperatorRule& RuleOfOperator(UnaryOperator op);

// The result type of an operator and the types its operands are converted to.
// A result of ERROR means the operand types do not fit the operator; the
// conversions are then meaningless and the operands should be left alone.
struct BinaryOperatorTypes {
  TypeCode result;
  TypeCode left;
  TypeCode right;
};
BinaryOperatorTypes TypesOfBinaryOperator(BinaryOperator op, int left, int right);

struct UnaryOperatorTypes {
  TypeCode result;
  TypeCode operand;
};
UnaryOperatorTypes TypesOfUnaryOperator(UnaryOperator op, int operand);

// An assignment of an expression of type `right` to a variable of type `left`:
// whether the sides are compatible, and the type the expression is converted to.
struct AssignmentTypes {
  bool compatible;
  TypeCode right;
};
AssignmentTypes TypesOfAssignment(int left, int right);

}  // namespace korvex
