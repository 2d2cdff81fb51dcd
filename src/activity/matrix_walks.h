// Walks over the set elements of a dependence matrix, a word of 32 columns
// at a time, so sparse rows cost little.
#pragma once

#include <bit>

#include "activity/square_matrix.h"

namespace korvex {

// Calls visit(i, j) for every set element (i, j), 1-based, row by row and
// in increasing column order within a row.
template <typename Visit>
void ForEachSetElement(const SquareMatrix& matrix, Visit visit) {
  for (int i = 1; i <= matrix.Size(); ++i) {
    const SquareMatrix::Word* row = matrix.Row(i);
    for (int w = 0; w < matrix.WordsPerRow(); ++w) {
      for (SquareMatrix::Word bits = row[w]; bits != 0; bits &= bits - 1) {
        visit(i, w * SquareMatrix::kWordBits + std::countr_zero(bits) + 1);
      }
    }
  }
}

}  // namespace korvex
