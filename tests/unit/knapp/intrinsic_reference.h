// Reference values and partial derivatives of every handler operation, in
// long double, and the sample points the end-to-end tests evaluate them at.
#pragma once

#include <complex>
#include <string>
#include <vector>

namespace korvex {

using Complex = std::complex<long double>;

struct Sample {
  const char* x;   // real part of the first operand, as a Fortran literal without exponent
  const char* xi;  // imaginary part (complex types), "0" otherwise
  const char* y;   // second operand (IPOWER: the integer exponent)
  const char* yi;
};

struct OperationCase {
  const char* op;
  int operands;
  const char* types;  // type letters that can reach the operation
  std::vector<Sample> samples;
};

// Every operation with its type letters and sample points, smooth points only.
const std::vector<OperationCase>& OperationCases();

struct Reference {
  Complex r, px, py;
};

// Value and partials of `op` at (x, y); for IPOWER y holds the integer exponent.
Reference ReferenceValue(const std::string& op, Complex x, Complex y);

}  // namespace korvex
