// plomb_pd_gen: writes plomb_pd_int.c, the C source of the arity-specialised
// wrappers spg<k>_ca around the sparse library's linear combinations adxpy<k>.
// The sparse runtime library compiles that file with its own header, which
// supplies every type and macro the generated text names.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace korvex {
namespace {

constexpr const char* kOutputName = "plomb_pd_int.c";
constexpr int kLetters = 26;
// An argument stem has exactly two letters, so 26 * 26 arguments fit.
constexpr int kMaxArity = kLetters * kLetters;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OutputFile = std::unique_ptr<std::FILE, FileCloser>;

// The two-letter stem of argument `index`: base 26, least significant digit
// first, padded with 'a'. Callers make sure the index fits in two letters
// (index < kMaxArity).
int getname(int index, char* name) {
  name[0] = static_cast<char>('a' + index % kLetters);
  name[1] = static_cast<char>('a' + index / kLetters % kLetters);
  name[2] = '\0';
  return index;
}

// Leading decimal integer of `text` (surrounding text ignored, no number reads
// as 0), clamped to the range of int.
int read_arity(const char* text) {
  errno = 0;
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The stems of the arguments of an arity, as far as two letters reach.
std::vector<std::string> stems_for(int arity) {
  std::vector<std::string> stems;
  char name[3];
  for (int i = 0; i < arity && i < kMaxArity; ++i) {
    getname(i, name);
    stems.emplace_back(name);
  }
  return stems;
}

// spg<k>_ca(destptrptr,aaptr,aaptrptr,...,lineno,filename) and the declarations.
// False, with the head written up to the first argument whose stem needs
// more than two letters, when the arity is too large.
bool write_head(std::FILE* out, int arity, const std::vector<std::string>& stems) {
  std::fprintf(out, "\n \nvoid spg%d_ca(destptrptr,", arity);
  for (int i = 0; i < arity; ++i) {
    if (i == static_cast<int>(stems.size())) return false;
    const char* s = stems[i].c_str();
    std::fprintf(out, i + 1 < arity ? "%sptr,%sptrptr," : "%sptr,%sptrptr,lineno,filename) \n", s,
                 s);
  }
  std::fputs("\n  int *lineno;\n", out);
  std::fputs("  char *filename;\n", out);
  std::fputs("  PREC_vectorstruct **destptrptr, ", out);
  for (int i = 0; i < arity; ++i) {
    std::fprintf(out, i + 1 < arity ? "**%sptrptr," : "**%sptrptr;", stems[i].c_str());
  }
  std::fputs("\n  FLOATING_DECLARE ", out);
  for (int i = 0; i < arity; ++i) {
    std::fprintf(out, i + 1 < arity ? "*%sptr," : "*%sptr;\n", stems[i].c_str());
  }
  return true;
}

constexpr const char* kTraceDeclarations[] = {
    "\n   int effect_arity = 0;",
    "\n   int no_of_zero_vecs = 0;",
    "\n   int no_of_zero_mult = 0;",
    "\n   int no_of_zero_both = 0;",
    "\n   int old_dstype = 0;",
    "\n   int new_dstype = 0;",
    "\n   int old_nz = 0;",
    "\n   int new_nz = 0;",
    "\n   int real_time = 0;",
    "\n   struct tms tmrec;",
    "\n   short lhs_is_in_rhs = FALSE;",
    "\n   int rhs_nz_sum = 0;",
};

constexpr const char* kDestinationStatistics[] = {
    "\n   if ((*destptrptr) != NULL) {",
    "\n      old_dstype = (*destptrptr)->dstype;",
    "\n      old_nz = (*destptrptr)->nonzeroes;",
    "\n   }",
    "\n#endif\n",
};

constexpr const char* kStatisticsAfterCall[] = {
    "\n#ifdef _VTRACE",
    "\n   new_dstype = (*destptrptr)->dstype;",
    "\n   new_nz = (*destptrptr)->nonzeroes;",
    "\n   times(&tmrec); real_time = (long)tmrec.tms_utime;\n",
    "\n   ADXPY_CALLS++;",
    "\n   if(effect_arity)",
    "\n     ADD_COUNT += ((rhs_nz_sum - new_nz) / effect_arity);",
};

template <size_t N>
void write_all(std::FILE* out, const char* const (&fragments)[N]) {
  for (const char* fragment : fragments) std::fputs(fragment, out);
}

// Statistics gathered before the call, one block per argument.
void write_trace_prologue(std::FILE* out, const std::vector<std::string>& stems) {
  std::fputs("\n{\n", out);
  std::fputs("\n#ifdef _VTRACE", out);
  write_all(out, kTraceDeclarations);
  for (const std::string& stem : stems) {
    const char* s = stem.c_str();
    std::fprintf(out, "\n   if ((*%sptrptr) != NULL) {", s);
    std::fprintf(out, "\n      if(!((*%sptrptr)->nonzeroes)) no_of_zero_vecs++;", s);
    std::fprintf(out, "\n      if(X_IS_ZERO(*%sptr)) no_of_zero_mult++;", s);
    std::fprintf(out, "\n      if((*%sptrptr)->nonzeroes && !X_IS_ZERO(*%sptr)) effect_arity++;", s,
                 s);
    std::fprintf(out,
                 "\n      if(!((*%sptrptr)->nonzeroes || !X_IS_ZERO(*%sptr))) no_of_zero_both++;",
                 s, s);
    std::fprintf(out, "\n      if ((*%sptrptr) == (*destptrptr)) lhs_is_in_rhs = TRUE;", s);
    std::fprintf(out, "\n      MULT_COUNT += (*%sptrptr)->nonzeroes;", s);
    std::fprintf(out, "\n      rhs_nz_sum += (*%sptrptr)->nonzeroes;", s);
    std::fputs("\n   }", out);
  }
  write_all(out, kDestinationStatistics);
}

void write_call(std::FILE* out, int arity, const std::vector<std::string>& stems) {
  std::fprintf(out, "\nadxpy%d(destptrptr,", arity);
  for (int i = 0; i < arity; ++i) {
    const char* s = stems[i].c_str();
    std::fprintf(out, i + 1 < arity ? "%sptr,%sptrptr," : "%sptr,%sptrptr,lineno,filename); \n", s,
                 s);
  }
}

// Statistics gathered after the call.
void write_trace_epilogue(std::FILE* out, int arity) {
  write_all(out, kStatisticsAfterCall);
  std::fprintf(out,
               "\n   collect_visual(%d, effect_arity, no_of_zero_vecs, no_of_zero_mult, "
               "no_of_zero_both, lhs_is_in_rhs, old_dstype, new_dstype, FALSE);",
               arity);
  std::fprintf(out, "\n   update_vector((*destptrptr), real_time, %d, effect_arity, new_dstype);",
               arity);
  std::fputs("\n#endif\n", out);
  std::fputs("\n} \n", out);
}

// False when the arity needs stems of more than two letters; the text up to
// that point stays written.
bool write_wrapper(std::FILE* out, int arity) {
  const std::vector<std::string> stems = stems_for(arity);
  if (!write_head(out, arity, stems)) return false;
  write_trace_prologue(out, stems);
  write_call(out, arity, stems);
  write_trace_epilogue(out, arity);
  return true;
}

int finish(OutputFile out, const char* program_name) {
  bool failed = std::ferror(out.get()) != 0;
  if (std::fclose(out.release()) != 0) failed = true;
  if (failed) {
    std::fprintf(stderr, "%s: error while writing %s\n", program_name, kOutputName);
    return 1;
  }
  return 0;
}

int run(int argc, char** argv) {
  const char* program_name = argv[0] ? argv[0] : "plomb_pd_gen";
  if (argc != 3) {
    std::fprintf(stderr, "Usage: %s <min-arity> <max-arity>\n", program_name);
    return 1;
  }
  const int min_arity = read_arity(argv[1]);
  const int max_arity = read_arity(argv[2]);
  // A wrapper needs at least one argument pair; refuse before touching the file.
  if (min_arity <= max_arity && min_arity < 1) {
    std::fprintf(stderr, "%s: arity %d is too small: the smallest arity is 1\n", program_name,
                 min_arity);
    return 1;
  }
  OutputFile out(std::fopen(kOutputName, "w"));
  if (!out) {
    std::fprintf(stderr, "%s: cannot create %s: %s\n", program_name, kOutputName,
                 std::strerror(errno));
    return 1;
  }
  std::fputs("#include \"PREC_plomb_pd_int_custom.c\" \n", out.get());
  for (int arity = min_arity; arity <= max_arity; ++arity) {
    if (!write_wrapper(out.get(), arity)) {
      finish(std::move(out), program_name);
      std::fprintf(stderr, "%s: string length not long enough for ARITY\n", program_name);
      return 1;
    }
  }
  return finish(std::move(out), program_name);
}

}  // namespace
}  // namespace korvex

int main(int argc, char** argv) { return korvex::run(argc, argv); }
