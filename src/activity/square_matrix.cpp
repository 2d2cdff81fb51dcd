// The dependence bit matrix: element access, closure, compression, the
// intermediate marking, and its dump, log and written forms.
#include "activity/square_matrix.h"

#include <algorithm>
#include <bit>

#include "util/formatted_file.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {

namespace {

// Stores a square bit matrix as consecutive rows of words and does its work mostly on whole words.
// Public indices are 1-based, and the helpers below turn a column into a word number and a bit.
// Closure first finds the indices that take part in some element, closes a smaller matrix of just
// those, and copies the result back. The text and file forms likewise skip empty rows, and reading
// rebuilds a separate matrix before it replaces the current one.
constexpr int kDumpNameWidth = 30;

// 32 columns need one word and 33 need two. Size 0 still answers 1, although no row is then
// stored.
int WordsFor(int n) { return n <= 0 ? 1 : (n - 1) / SquareMatrix::kWordBits + 1; }

// Column 1 is bit 0 and column 32 is bit 31 of word 0; column 33 is bit 0 of word 1.
SquareMatrix::Word BitOf(int j) {
  return SquareMatrix::Word{1} << static_cast<unsigned>((j - 1) % SquareMatrix::kWordBits);
}

int WordOf(int j) { return (j - 1) / SquareMatrix::kWordBits; }

}  // namespace

// The size of bits_ is computed from n_ and words_, so those two members must stay declared before
// it in the class.
SquareMatrix::SquareMatrix(int n)
    : n_(std::max(n, 0)),
      words_(WordsFor(n)),
      bits_(static_cast<std::size_t>(n_) * static_cast<std::size_t>(words_), 0) {}

void SquareMatrix::CheckIndex(int i) const { KORVEX_ASSERT(i >= 1 && i <= n_); }

const SquareMatrix::Word* SquareMatrix::Row(int i) const {
  CheckIndex(i);
  return bits_.data() + static_cast<std::size_t>(i - 1) * words_;
}

void SquareMatrix::SetElementOn(int i, int j) {
  CheckIndex(i);
  CheckIndex(j);
  MutableRow(i)[WordOf(j)] |= BitOf(j);
}

void SquareMatrix::SetElementOff(int i, int j) {
  CheckIndex(i);
  CheckIndex(j);
  MutableRow(i)[WordOf(j)] &= ~BitOf(j);
}

bool SquareMatrix::Value(int i, int j) const {
  CheckIndex(i);
  CheckIndex(j);
  return (Row(i)[WordOf(j)] & BitOf(j)) != 0;
}

bool SquareMatrix::RowEmpty(int i) const {
  const Word* row = Row(i);
  return std::all_of(row, row + words_, [](Word w) { return w == 0; });
}

bool SquareMatrix::ColumnEmpty(int j) const {
  CheckIndex(j);
  for (int i = 1; i <= n_; ++i) {
    if (Value(i, j)) return false;
  }
  return true;
}

void SquareMatrix::OrRowInto(int i, int k) {
  CheckIndex(i);
  const Word* source = Row(k);
  Word* target = MutableRow(i);
  for (int w = 0; w < words_; ++w) target[w] |= source[w];
}

// Indexed 1..n: the row or the column of the index holds a set element.
std::vector<bool> SquareMatrix::NonIsolated() const {
  std::vector<bool> touched(static_cast<std::size_t>(n_) + 1, false);
  // OR-ing all rows together shows in one pass which columns are used, without testing each column
  // row by row.
  std::vector<Word> columns(static_cast<std::size_t>(words_), 0);
  for (int i = 1; i <= n_; ++i) {
    const Word* row = Row(i);
    for (int w = 0; w < words_; ++w) {
      columns[static_cast<std::size_t>(w)] |= row[w];
      if (row[w] != 0) touched[static_cast<std::size_t>(i)] = true;
    }
  }
  for (int j = 1; j <= n_; ++j) {
    if ((columns[static_cast<std::size_t>(WordOf(j))] & BitOf(j)) != 0) {
      touched[static_cast<std::size_t>(j)] = true;
    }
  }
  return touched;
}

// Warshall's algorithm, a row at a time: once i reaches k, i reaches
// everything k reaches. Every index reaches itself.
void SquareMatrix::CloseAllIndices() {
  const auto words = static_cast<std::size_t>(words_);
  for (int i = 1; i <= n_; ++i) MutableRow(i)[WordOf(i)] |= BitOf(i);
  // The intermediate index k must be the outer loop. With 1 -> 2 and 2 -> 3, the round k = 2
  // merges row 2 into row 1 and so adds 1 -> 3.
  for (int k = 1; k <= n_; ++k) {
    const int word = WordOf(k);
    const Word bit = BitOf(k);
    const Word* source = MutableRow(k);
    for (int i = 1; i <= n_; ++i) {
      Word* target = MutableRow(i);
      // Row k is skipped as a target, so the source row doesn't change during its own round.
      if (i == k || (target[word] & bit) == 0) continue;
      for (std::size_t w = 0; w < words; ++w) target[w] |= source[w];
    }
  }
}

// Calls visit(j) for every set column j of row i, in increasing order.
template <typename Visit>
void SquareMatrix::ForEachInRow(int i, Visit visit) const {
  const Word* row = Row(i);
  for (int w = 0; w < words_; ++w) {
    // Each step clears the lowest set bit. In word 0, binary 10100 visits column 3, then column 5.
    for (Word bits = row[w]; bits != 0; bits &= bits - 1) {
      visit(w * kWordBits + std::countr_zero(bits) + 1);
    }
  }
}

// Indices whose row and column are both empty pass nothing on, so the
// closure runs on the matrix of the other indices alone: a procedure with
// thousands of variables in COMMON of which a few are assigned pays for the
// few.
void SquareMatrix::Closure() {
  const std::vector<bool> touched = NonIsolated();
  std::vector<int> active;
  // Maps an original index to its 1-based place in the small matrix, with 0 for an index left out.
  // A set element's column always counts as touched, so the 0 is never used as a column below.
  std::vector<int> position(static_cast<std::size_t>(n_) + 1, 0);
  for (int i = 1; i <= n_; ++i) {
    if (!touched[static_cast<std::size_t>(i)]) continue;
    active.push_back(i);
    position[static_cast<std::size_t>(i)] = static_cast<int>(active.size());
  }
  if (static_cast<int>(active.size()) == n_) {
    CloseAllIndices();
    return;
  }
  // Example: with n = 1000 and elements (5, 900) and (900, 7), the active indices 5, 7 and 900
  // become 1, 2 and 3. Closing (1, 3) and (3, 2) adds (1, 2), which is written back as (5, 7).
  SquareMatrix sub(static_cast<int>(active.size()));
  for (std::size_t p = 0; p < active.size(); ++p) {
    ForEachInRow(active[p], [&](int j) {
      sub.SetElementOn(static_cast<int>(p + 1), position[static_cast<std::size_t>(j)]);
    });
  }
  sub.CloseAllIndices();
  // Setting bits is enough here, because closure only adds elements and never removes one.
  for (std::size_t p = 0; p < active.size(); ++p) {
    sub.ForEachInRow(static_cast<int>(p + 1), [&](int q) {
      SetElementOn(active[p], active[static_cast<std::size_t>(q - 1)]);
    });
  }
}

SquareMatrix SquareMatrix::CompressUnderMask(int newSize, const std::vector<int>& mask) const {
  KORVEX_ASSERT(static_cast<int>(mask.size()) == n_ + 1);
  SquareMatrix result(newSize);
  for (int i = 1; i <= n_; ++i) {
    const int to_row = mask[static_cast<std::size_t>(i)];
    if (to_row == -1) continue;
    for (int j = 1; j <= n_; ++j) {
      const int to_column = mask[static_cast<std::size_t>(j)];
      // Indices with the same mask value merge: if 1 and 2 both map to 1 and 3 maps to 2, element
      // (2, 3) sets (1, 2). A target outside 1..newSize trips the assertion in SetElementOn.
      if (to_column != -1 && Value(i, j)) result.SetElementOn(to_row, to_column);
    }
  }
  return result;
}

void SquareMatrix::IdentifyIntermediates(std::vector<bool>& marks) const {
  KORVEX_ASSERT(static_cast<int>(marks.size()) == n_ + 1);
  const auto marked = [&marks](int i) {
    return static_cast<bool>(marks[static_cast<std::size_t>(i)]);
  };
  for (int i = 1; i <= n_; ++i) {
    if (marked(i)) continue;
    bool from_marked = false;
    bool to_marked = false;
    // Only direct elements are tested. For 1 -> 2 -> 3 -> 4 with 1 and 4 marked, index 2 is marked
    // only if the matrix already holds (2, 4), as a closed one does.
    for (int j = 1; j <= n_ && !(from_marked && to_marked); ++j) {
      if (!marked(j)) continue;
      from_marked = from_marked || Value(j, i);
      to_marked = to_marked || Value(i, j);
    }
    if (from_marked && to_marked) marks[static_cast<std::size_t>(i)] = true;
  }
}

std::string SquareMatrix::DumpText(const std::vector<std::string>* names) const {
  const auto name_of = [names](int i) {
    if (names != nullptr && static_cast<std::size_t>(i) <= names->size()) {
      return (*names)[static_cast<std::size_t>(i - 1)];
    }
    return std::to_string(i);
  };
  const std::vector<bool> touched = NonIsolated();
  std::vector<int> shown;
  std::size_t longest = 0;
  for (int i = 1; i <= n_; ++i) {
    if (touched[static_cast<std::size_t>(i)]) shown.push_back(i);
    longest = std::max(longest, name_of(i).size());
  }
  std::string text;
  for (const int i : shown) {
    text += Format("%*s ", kDumpNameWidth, name_of(i).c_str());
    for (const int j : shown) text += Value(i, j) ? '1' : '0';
    text += '\n';
  }
  const std::size_t positions = std::min<std::size_t>(longest, kDumpNameWidth);
  // Column names are printed downwards beneath the matrix, one character of each name per line,
  // and cut after 30 characters. The indent of 31 matches the padded row name and its space.
  for (std::size_t p = 0; p < positions; ++p) {
    text += std::string(kDumpNameWidth + 1, ' ');
    for (const int j : shown) {
      const std::string name = name_of(j);
      text += p < name.size() ? name[p] : ' ';
    }
    text += '\n';
  }
  return text;
}

void SquareMatrix::Dump(const std::vector<std::string>* names) const {
  std::fputs(DumpText(names).c_str(), stderr);
}

std::string SquareMatrix::LogText() const {
  std::string text;
  for (int i = 1; i <= n_; ++i) {
    if (RowEmpty(i)) continue;
    text += Format("  %d -> ", i);
    for (int j = 1; j <= n_; ++j) {
      if (Value(i, j)) text += Format("%d ", j);
    }
    text += '\n';
  }
  return text;
}

void SquareMatrix::Log(std::FILE* file) const { std::fputs(LogText().c_str(), file); }

int SquareMatrix::Write(FormattedFile& file) const {
  if (file.Write(n_) != 0) return -1;
  int rows = 0;
  // The count has to precede the rows, so they are counted in a pass of their own.
  for (int i = 1; i <= n_; ++i) rows += RowEmpty(i) ? 0 : 1;
  if (file.Write(rows) != 0) return -1;
  for (int i = 1; i <= n_; ++i) {
    if (RowEmpty(i)) continue;
    if (file.Write(i - 1) != 0) return -1;
    const Word* row = Row(i);
    for (int w = 0; w < words_; ++w) {
      if (file.Write(static_cast<unsigned>(row[w])) != 0) return -1;
    }
  }
  return 0;
}

int SquareMatrix::Read(FormattedFile& file, int size) {
  int n = 0;
  int rows = 0;
  if (file.Read(n) != 0 || n < 0 || n != size) return -1;
  if (file.Read(rows) != 0 || rows < 0 || rows > n) return -1;
  // Everything is read into a separate matrix, so a failure at any point leaves the present
  // contents untouched.
  SquareMatrix read(n);
  for (int r = 0; r < rows; ++r) {
    int row = 0;
    // MutableRow does no checking of its own, so this test is what keeps the writes inside the
    // storage.
    if (file.Read(row) != 0 || row < 0 || row >= n) return -1;
    Word* words = read.MutableRow(row + 1);
    for (int w = 0; w < read.words_; ++w) {
      unsigned word = 0;
      if (file.Read(word) != 0) return -1;
      words[w] = word;
    }
  }
  // Bits beyond column n would show up as elements no index owns.
  if (n > 0 && n % kWordBits != 0) {
    // For n = 40 the last word uses 40 % 32 = 8 bits, so the mask is 0xFF. When n is a multiple of
    // 32 the last word is full and needs no test.
    const Word valid = (Word{1} << static_cast<unsigned>(n % kWordBits)) - 1;
    for (int i = 1; i <= n; ++i) {
      if ((read.Row(i)[read.words_ - 1] & ~valid) != 0) return -1;
    }
  }
  *this = std::move(read);
  return 0;
}

}  // namespace korvex
