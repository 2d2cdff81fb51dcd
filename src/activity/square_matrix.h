// SquareMatrix: the n x n bit matrix of variable dependences. Element (i, j),
// 1-based, set means "the value of variable i may flow into variable j" (row =
// source, column = target). Rows are runs of 32-bit words, so closing the
// matrix and merging rows work a word (32 columns) at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvex {

class FormattedFile;

class SquareMatrix {
 public:
  using Word = std::uint32_t;
  static constexpr int kWordBits = 32;

  // All zero; a negative size counts as 0.
  explicit SquareMatrix(int n = 0);

  int Size() const { return n_; }
  // Words per row: floor((n-1)/32)+1, and 1 when n is 0.
  int WordsPerRow() const { return words_; }

  // 1 <= i, j <= n; anything else is an assertion report.
  void SetElementOn(int i, int j);
  void SetElementOff(int i, int j);
  bool Value(int i, int j) const;

  bool RowEmpty(int i) const;
  bool ColumnEmpty(int j) const;
  // Row i |= row k (both 1-based): everything k reaches, i reaches too.
  void OrRowInto(int i, int k);
  // The words of row i (1-based), WordsPerRow() of them.
  const Word* Row(int i) const;

  // Reflexive-transitive closure over the indices whose row or column is
  // non-empty; indices with neither are left as they are.
  void Closure();
  // A newSize x newSize matrix with (mask[i], mask[j]) set for every set
  // (i, j) whose mask entries are both not -1. The mask is indexed 1..n:
  // mask.size() must be n+1 (entry 0 unused).
  SquareMatrix CompressUnderMask(int newSize, const std::vector<int>& mask) const;
  // marks is indexed 1..n (size n+1, entry 0 unused). In increasing order an
  // unmarked i becomes marked when some marked j has (j, i) and some marked k
  // has (i, k); marks made earlier in the pass count for later indices.
  void IdentifyIntermediates(std::vector<bool>& marks) const;
  SquareMatrix Clone() const { return *this; }

  // Standard error. names, when given, holds the name of index i at i-1.
  void Dump(const std::vector<std::string>* names = nullptr) const;
  std::string DumpText(const std::vector<std::string>* names = nullptr) const;
  // "  %d -> " and "%d " per set column, per non-empty row.
  void Log(std::FILE* file) const;
  std::string LogText() const;

  // n, the number of non-empty rows, then per such row its 0-based number
  // and its words.
  int Write(FormattedFile& file) const;
  // Replaces the contents with a size x size matrix; a stored size other
  // than `size` or a row number out of range fails (-1). The size comes from
  // the names stored beside the matrix, so a damaged count is refused before
  // it can ask for a matrix larger than those names allow.
  int Read(FormattedFile& file, int size);

  bool operator==(const SquareMatrix&) const = default;

 private:
  Word* MutableRow(int i) { return bits_.data() + static_cast<std::size_t>(i - 1) * words_; }
  void CheckIndex(int i) const;
  std::vector<bool> NonIsolated() const;
  void CloseAllIndices();
  template <typename Visit>
  void ForEachInRow(int i, Visit visit) const;

  int n_ = 0;
  int words_ = 1;
  std::vector<Word> bits_;  // n_ rows of words_ words
};

}  // namespace korvex
