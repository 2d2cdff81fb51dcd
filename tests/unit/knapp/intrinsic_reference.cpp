// Reference derivatives for the end-to-end tests.
#include "intrinsic_reference.h"

#include <cmath>

namespace korvex {

// Holds the table of operations with their sample points and computes, in long double complex
// arithmetic, the value and partials expected for them. ReferenceValue looks an operation up in
// the table and hands it to Smooth or TwoOperands by its operand count. The tests walk the same
// table to generate their programs, so an entry needs a matching formula below. Without one the
// answer is NaN, which fails their tolerance checks.
const std::vector<OperationCase>& OperationCases() {
  // A sample holds x, its imaginary part, y and its imaginary part as text, so the same digits go
  // into the Fortran source and the reference. The y of IPOWER must be an integer text. Samples
  // keep away from jumps, ties and the ends of domains, where the partials would not be defined.
  static const std::vector<OperationCase> cases = {
      {"SIN", 1, "SDCZ", {{"0.7", "0.4", "0", "0"}, {"-2.3", "-1.1", "0", "0"}}},
      {"COS", 1, "SDCZ", {{"0.7", "0.4", "0", "0"}, {"-2.3", "-1.1", "0", "0"}}},
      {"EXP", 1, "SDCZ", {{"0.7", "0.4", "0", "0"}, {"-2.3", "-1.1", "0", "0"}}},
      {"LOG", 1, "SDCZ", {{"0.7", "0.4", "0", "0"}, {"3.1", "-1.1", "0", "0"}}},
      {"SQRT", 1, "SDCZ", {{"0.7", "0.4", "0", "0"}, {"3.1", "-1.1", "0", "0"}}},
      {"SQRT4CABS", 1, "SD", {{"0.7", "0", "0", "0"}, {"12.5", "0", "0", "0"}}},
      {"LOG10", 1, "SD", {{"0.7", "0", "0", "0"}, {"42.0", "0", "0", "0"}}},
      {"TAN", 1, "SD", {{"0.7", "0", "0", "0"}, {"-1.2", "0", "0", "0"}}},
      {"ATAN", 1, "SD", {{"0.7", "0", "0", "0"}, {"-3.2", "0", "0", "0"}}},
      {"SINH", 1, "SD", {{"0.7", "0", "0", "0"}, {"-2.2", "0", "0", "0"}}},
      {"COSH", 1, "SD", {{"0.7", "0", "0", "0"}, {"-2.2", "0", "0", "0"}}},
      {"TANH", 1, "SD", {{"0.7", "0", "0", "0"}, {"-1.4", "0", "0", "0"}}},
      {"ABS", 1, "SD", {{"0.7", "0", "0", "0"}, {"-2.2", "0", "0", "0"}}},
      {"ASIN", 1, "SD", {{"0.3", "0", "0", "0"}, {"-0.85", "0", "0", "0"}}},
      {"ACOS", 1, "SD", {{"0.3", "0", "0", "0"}, {"-0.85", "0", "0", "0"}}},
      {"AINT", 1, "SD", {{"2.3", "0", "0", "0"}, {"-1.7", "0", "0", "0"}}},
      {"ANINT", 1, "SD", {{"2.3", "0", "0", "0"}, {"-1.7", "0", "0", "0"}}},
      {"ATAN2", 2, "SD", {{"0.7", "0", "1.9", "0"}, {"-1.3", "0", "-0.4", "0"}}},
      {"DIM", 2, "SD", {{"4.5", "0", "1.25", "0"}, {"1.0", "0", "3.5", "0"}}},
      {"MAX", 2, "SD", {{"4.5", "0", "1.25", "0"}, {"1.0", "0", "3.5", "0"}}},
      {"MIN", 2, "SD", {{"4.5", "0", "1.25", "0"}, {"1.0", "0", "3.5", "0"}}},
      {"MOD", 2, "SD", {{"7.3", "0", "2.1", "0"}, {"-7.3", "0", "3.0", "0"}}},
      {"SIGN", 2, "SD", {{"1.5", "0", "-2.0", "0"}, {"-0.5", "0", "3.0", "0"}}},
      {"DPROD", 2, "S", {{"1.5", "0", "2.25", "0"}, {"-0.3", "0", "7.1", "0"}}},
      {"IPOWER", 2, "SDCZ", {{"1.3", "0.5", "3", "0"}, {"-0.8", "0.2", "-2", "0"}}},
      {"POWERBOTH", 2, "SDCZ", {{"1.7", "0.5", "2.3", "-0.3"}, {"0.4", "-0.2", "-1.5", "0.1"}}},
      {"POWERBASE", 2, "SDCZ", {{"1.7", "0.5", "2.3", "-0.3"}, {"0.4", "-0.2", "-1.5", "0.1"}}},
      {"POWEREXP", 2, "SDCZ", {{"1.7", "0.5", "2.3", "-0.3"}, {"0.4", "-0.2", "-1.5", "0.1"}}},
  };
  return cases;
}

namespace {

// Drops the imaginary part, for operations that the table lists with real types alone.
long double Re(Complex z) { return z.real(); }

Reference Smooth(const std::string& op, Complex x) {
  const Complex one(1.0L);
  if (op == "SIN") return {std::sin(x), std::cos(x), 0};
  if (op == "COS") return {std::cos(x), -std::sin(x), 0};
  if (op == "EXP") return {std::exp(x), std::exp(x), 0};
  if (op == "LOG") return {std::log(x), one / x, 0};
  // The formulas down to here work on the complex operand and serve real types too, whose
  // imaginary part is zero. A negative real operand would give LOG or SQRT a complex result, so
  // their samples have a positive real part.
  if (op == "SQRT" || op == "SQRT4CABS") return {std::sqrt(x), 0.5L / std::sqrt(x), 0};
  const long double a = Re(x);
  if (op == "LOG10") return {std::log10(a), 1.0L / (a * std::log(10.0L)), 0};
  if (op == "TAN") return {std::tan(a), 1.0L / (std::cos(a) * std::cos(a)), 0};
  if (op == "ATAN") return {std::atan(a), 1.0L / (1.0L + a * a), 0};
  if (op == "SINH") return {std::sinh(a), std::cosh(a), 0};
  if (op == "COSH") return {std::cosh(a), std::sinh(a), 0};
  if (op == "TANH") return {std::tanh(a), 1.0L / (std::cosh(a) * std::cosh(a)), 0};
  // At zero this gives the partial 1, the same side that the table of exceptional points expects.
  if (op == "ABS") return {std::fabs(a), a < 0 ? -1.0L : 1.0L, 0};
  if (op == "ASIN") return {std::asin(a), 1.0L / std::sqrt(1.0L - a * a), 0};
  if (op == "ACOS") return {std::acos(a), -1.0L / std::sqrt(1.0L - a * a), 0};
  if (op == "AINT") return {std::trunc(a), 0, 0};
  if (op == "ANINT") return {std::round(a), 0, 0};
  return {std::nanl(""), std::nanl(""), std::nanl("")};
}

Reference TwoOperands(const std::string& op, Complex x, Complex y) {
  if (op == "IPOWER") {
    // For x = -0.8 and n = -2 the value is 1.5625 and px is -2 * (-0.8)^-3 = 3.90625. The partial
    // by n stays zero.
    const int n = static_cast<int>(Re(y));
    return {std::pow(x, n), static_cast<long double>(n) * std::pow(x, n - 1), 0};
  }
  if (op == "POWERBOTH" || op == "POWERBASE" || op == "POWEREXP") {
    const Complex value = std::pow(x, y);
    const Complex px = y * std::pow(x, y - Complex(1.0L));
    // The logarithm of a negative base has an imaginary part, so real samples need x above zero.
    const Complex py = std::log(x) * value;
    return {value, op == "POWEREXP" ? Complex(0) : px, op == "POWERBASE" ? Complex(0) : py};
  }
  const long double a = Re(x), b = Re(y);
  if (op == "ATAN2") return {std::atan2(a, b), b / (a * a + b * b), -a / (a * a + b * b)};
  // 4.5 and 1.25 give 3.25 with partials 1 and -1; 1.0 and 3.5 give zero for all three.
  if (op == "DIM") return {a > b ? a - b : 0, a > b ? 1 : 0, a > b ? -1 : 0};
  if (op == "MAX") return {std::max(a, b), a >= b ? 1 : 0, a >= b ? 0 : 1};
  if (op == "MIN") return {std::min(a, b), a <= b ? 1 : 0, a <= b ? 0 : 1};
  // The quotient is cut towards zero: -7.3 and 3.0 give the remainder -1.3 and py = 2.
  if (op == "MOD") return {std::fmod(a, b), 1, -std::trunc(a / b)};
  if (op == "SIGN") {
    const long double s = std::copysign(1.0L, b);
    // The partial is the sign of b times the sign of a: 1.5 and -2.0 give -1.5 with px = -1, while
    // -0.5 and 3.0 give 0.5 with px = -1.
    return {std::copysign(std::fabs(a), b), a < 0 ? -s : s, 0};
  }
  if (op == "DPROD") return {a * b, b, a};
  return {std::nanl(""), std::nanl(""), std::nanl("")};
}

}  // namespace

Reference ReferenceValue(const std::string& op, Complex x, Complex y) {
  for (const auto& c : OperationCases()) {
    // y is ignored for operations with one operand, so callers may pass any value there.
    if (op == c.op) return c.operands == 1 ? Smooth(op, x) : TwoOperands(op, x, y);
  }
  return {std::nanl(""), std::nanl(""), std::nanl("")};
}

}  // namespace korvex
