// End to end on LAPACK and BLAS: for each top routine of a table, the
// program made of it and of every routine it mentions, transitively (found
// in LAPACK's SRC and BLAS/SRC, with Fortran 77 stand-ins for the few that
// current LAPACK writes with Fortran 90 features), goes through korvex in
// the dense, sparse and scalar-gradient flavours, and gfortran must accept
// every file korvex writes. The tops cover the BLAS levels, factorisations
// with pivoting, CHARACTER arguments, DATA, EQUIVALENCE and
// COMPLEX*16. For DGEMM and DGTSV the dense derivatives along a few
// directions must also equal central differences of the originals.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "unit/codegen/minpack_corpus_support.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Fortran 77 versions of what current LAPACK writes with Fortran 90
// features (LEN_TRIM, INTENT, EPSILON and friends, RECURSIVE), with the
// same behaviour on the inputs of these tests.
const std::map<std::string, std::string> kStandIns = {
    {"xerbla",
     "      SUBROUTINE XERBLA(SRNAME, INFO)\n"
     "      CHARACTER*(*) SRNAME\n"
     "      INTEGER INFO\n"
     "      WRITE (*, *) ' ** On entry to ', SRNAME, ' parameter ', INFO\n"
     "      STOP\n"
     "      END\n"},
    {"dlamch",
     "      DOUBLE PRECISION FUNCTION DLAMCH(CMACH)\n"
     "      CHARACTER CMACH\n"
     "      LOGICAL LSAME\n"
     "      EXTERNAL LSAME\n"
     "      DLAMCH = 0.0D0\n"
     "      IF (LSAME(CMACH, 'E')) DLAMCH = 1.11022302462515654D-16\n"
     "      IF (LSAME(CMACH, 'S')) DLAMCH = 2.22507385850720138D-308\n"
     "      IF (LSAME(CMACH, 'B')) DLAMCH = 2.0D0\n"
     "      IF (LSAME(CMACH, 'P')) DLAMCH = 2.22044604925031308D-16\n"
     "      IF (LSAME(CMACH, 'O')) DLAMCH = 1.79769313486231571D+308\n"
     "      END\n"},
    {"disnan",
     "      LOGICAL FUNCTION DISNAN(DIN)\n"
     "      DOUBLE PRECISION DIN\n"
     "      DISNAN = DIN .NE. DIN\n"
     "      END\n"},
    {"dgetrf2",
     "      SUBROUTINE DGETRF2(M, N, A, LDA, IPIV, INFO)\n"
     "      INTEGER M, N, LDA, IPIV(*), INFO\n"
     "      DOUBLE PRECISION A(LDA, *)\n"
     "      CALL DGETF2(M, N, A, LDA, IPIV, INFO)\n"
     "      END\n"},
};

// Where the routines of a program come from: the stand-ins, written into
// `standIns`, then the library folders in order.
struct Library {
  fs::path standIns;
  std::vector<fs::path> folders;

  // The source file of the routine `name` (lower case); empty if none.
  fs::path SourceOf(const std::string& name) const {
    for (const fs::path& folder : Folders()) {
      const fs::path file = folder / (name + ".f");
      if (fs::exists(file)) return file;
    }
    return {};
  }

  std::vector<fs::path> Folders() const {
    std::vector<fs::path> all{standIns};
    all.insert(all.end(), folders.begin(), folders.end());
    return all;
  }
};

// The words (lower case) of the statements of `file`, comment lines left out.
std::set<std::string> MentionedNames(const fs::path& file) {
  std::set<std::string> names;
  std::istringstream lines(ReadFile(file));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || std::string("cC*!").find(line.front()) != std::string::npos) continue;
    std::string word;
    for (const char ch : line + " ") {
      const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (std::isalpha(static_cast<unsigned char>(lower)) ||
          (!word.empty() && (std::isdigit(static_cast<unsigned char>(lower)) || lower == '_'))) {
        word += lower;
      } else if (!word.empty()) {
        names.insert(word);
        word.clear();
      }
    }
  }
  return names;
}

// The source files of `top` and of every routine it mentions, transitively:
// a word of a statement that names a file of the library names a routine.
std::vector<fs::path> Closure(const Library& library, const std::string& top) {
  std::vector<fs::path> files;
  std::set<std::string> seen{top};
  std::deque<std::string> queue{top};
  while (!queue.empty()) {
    const fs::path file = library.SourceOf(queue.front());
    queue.pop_front();
    if (file.empty()) continue;
    files.push_back(file);
    for (const std::string& name : MentionedNames(file)) {
      if (seen.insert(name).second) queue.push_back(name);
    }
  }
  return files;
}

struct LapackTop {
  const char* name;
  const char* ivars;
  const char* ovars;
  const char* slice;
};

void PrintTo(const LapackTop& top, std::ostream* os) { *os << top.name; }

const LapackTop kTops[] = {
    {"dgemm", "a b", "c", "r d"},           // level 3, CHARACTER arguments, LSAME
    {"dtrsm", "a b", "b", "r d"},           // triangular solve in place
    {"dgtsv", "dl d du b", "b", "r d"},     // tridiagonal with pivoting
    {"dptsv", "d e b", "b", "r d"},         // ILAENV's CHARACTER work, DPTTRF, DPTTS2
    {"dpotf2", "a", "a", "r d"},            // DDOT, DGEMV, SQRT, DISNAN
    {"dgetf2", "a", "a", "r d"},            // IDAMAX, DSWAP, DSCAL, DGER, DLAMCH
    {"dgesv", "a b", "b", "r d"},           // the blocked driver: DGETRF, DLASWP, DGETRS
    {"dlartgp", "f g", "cs sn r", "r d"},   // scaling loops on GO TO, SIGN, LOG
    {"dlascl", "cfrom cto a", "a", "r d"},  // CHARACTER TYPE selects the storage
    {"dlaln2", "a b", "x scale", "r d"},    // EQUIVALENCE, DATA, DLADIV
    {"zgemm", "alpha a b", "c", "r d z"},   // COMPLEX*16, DCONJG
    {"zgetf2", "a", "a", "r d z"},          // IZAMAX, DCABS1, ZGERU, complex division
};

struct Flavor {
  const char* name;
  const char* options;
};

void PrintTo(const Flavor& flavor, std::ostream* os) { *os << flavor.name; }

const Flavor kFlavors[] = {
    {"dense", "AD_FLAVOR=dense AD_PMAX=4"},
    {"sparse", "AD_FLAVOR=sparse AD_PMAX=4"},
    {"scalar", "AD_FLAVOR=dense AD_SCALAR_GRADIENTS=true AD_PMAX=1"},
};

// The tests' work directories, in the build tree.
fs::path WorkDir() { return fs::path(KORVEX_BIN_DIR).parent_path() / "lapack_closures"; }

// A fresh directory `dir` holding the closure of `top` and the stand-ins
// it uses; answers the file names of the closure (the composition).
std::vector<std::string> PrepareClosure(const std::string& corpus, const fs::path& dir,
                                        const std::string& top) {
  fs::remove_all(dir);
  fs::create_directories(dir / "stand-ins");
  for (const auto& [name, text] : kStandIns)
    std::ofstream(dir / "stand-ins" / (name + ".f")) << text;
  const fs::path lapack = fs::path(corpus) / "lapack";
  const Library library{dir / "stand-ins", {lapack / "SRC", lapack / "BLAS" / "SRC"}};
  std::vector<std::string> names;
  for (const fs::path& file : Closure(library, top)) {
    fs::copy_file(file, dir / file.filename());
    names.push_back(file.filename().string());
  }
  return names;
}

// korvex on the closure of top in dir with the flavour's options, into dir/out.
void Differentiate(const KorvexTools& tools, const std::string& corpus, const fs::path& dir,
                   const LapackTop& top, const Flavor& flavor) {
  const std::vector<std::string> files = PrepareClosure(corpus, dir, top.name);
  ASSERT_FALSE(files.empty()) << top.name << " is not in the corpus";
  ASSERT_NO_FATAL_FAILURE(RunKorvexOnProgram(
      tools, dir, files,
      std::string("AD_TOP=") + top.name + " AD_IVARS='" + top.ivars + "' AD_OVARS='" + top.ovars +
          "' AD_SLICE='" + top.slice + "' " + flavor.options));
  ASSERT_TRUE(fs::exists(dir / "out" / ("g_" + std::string(top.name) + ".f")))
      << ReadFile(dir / "korvex.log");
}

class LapackClosures : public ::testing::TestWithParam<std::tuple<LapackTop, Flavor>> {};

TEST_P(LapackClosures, EveryDerivativeFileCompiles) {
  std::string corpus;
  ASSERT_NO_FATAL_FAILURE(FindCompilerAndCorpus(corpus));
  if (IsSkipped()) return;
  const auto& [top, flavor] = GetParam();
  const fs::path dir = WorkDir() / (std::string(top.name) + "_" + flavor.name);
  ASSERT_NO_FATAL_FAILURE(Differentiate(KorvexTools{}, corpus, dir, top, flavor));
  EXPECT_GT(ExpectEveryOutputCompiles(dir / "out"), 0);
}

INSTANTIATE_TEST_SUITE_P(Tops, LapackClosures,
                         ::testing::Combine(::testing::ValuesIn(kTops),
                                            ::testing::ValuesIn(kFlavors)),
                         [](const ::testing::TestParamInfo<LapackClosures::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// ---- derivatives against central differences ----

// Differentiates top densely (AD_PMAX = 4), compiles its outputs, links
// them with the originals and `driver`, which prints "LARGEST DIFFERENCE
// <value>" (relative, between the derivatives along its directions and
// central differences of the original), and expects a value below 1e-7.
void ExpectCentralDifferences(const LapackTop& top, const std::string& driver) {
  std::string corpus;
  ASSERT_NO_FATAL_FAILURE(FindCompilerAndCorpus(corpus));
  if (::testing::Test::IsSkipped()) return;
  const KorvexTools tools;
  const fs::path dir = WorkDir() / (std::string(top.name) + "_numbers");
  ASSERT_NO_FATAL_FAILURE(Differentiate(tools, corpus, dir, top, kFlavors[0]));
  ASSERT_GT(ExpectEveryOutputCompiles(dir / "out"), 0);
  std::ofstream(dir / "check.f") << driver;
  std::string inputs;
  for (std::istringstream names(ReadFile(dir / "prog.cmp")); !names.eof();) {
    std::string name;
    if (names >> name) inputs += " " + Quoted(name);
  }
  for (const fs::directory_entry& object : fs::directory_iterator(dir / "objects")) {
    if (object.path().extension() == ".o") inputs += " " + Quoted(object.path());
  }
  ASSERT_TRUE(RunIn("gfortran -O0 -w -o check check.f" + inputs + " " + tools.RuntimeLibraries() +
                        " > link.log 2>&1",
                    dir))
      << ReadFile(dir / "link.log");
  ASSERT_TRUE(RunIn("./check > check.out 2>&1", dir)) << ReadFile(dir / "check.out");
  const std::string out = ReadFile(dir / "check.out");
  const std::size_t at = out.find("LARGEST DIFFERENCE");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_LT(std::stod(out.substr(at + 18)), 1e-7) << out;
}

// The end of a driver's loop 90 over the directions P: the largest
// relative difference between the derivatives `gradient` (P, I, J) and the
// central differences of the outputs `plus` and `minus` (I up to `rows`, J
// up to `columns`), then its report and the END of the program.
std::string Comparison(const std::string& gradient, const std::string& plus,
                       const std::string& minus, const std::string& columns,
                       const std::string& rows) {
  return "        DO 80 J = 1, " + columns + "\n          DO 80 I = 1, " + rows +
         "\n            FD = (" + plus + "(I, J) - " + minus +
         "(I, J))/(2*H)\n"
         "            WORST = MAX(WORST,\n"
         "     *                  ABS(" +
         gradient +
         "(P, I, J) - FD)/MAX(1.0D0, ABS(FD)))\n"
         "   80   CONTINUE\n"
         "   90 CONTINUE\n"
         "      WRITE (*, '(A, ES12.4)') 'LARGEST DIFFERENCE', WORST\n"
         "      END\n";
}

// C = 1.5 A B**T + 0.5 C with A (3x4), B (2x4) and C (3x2), along four
// directions of (A, B).
const std::string kDgemmDriver = R"(      PROGRAM CHECK
      INTEGER M, N, K, NP, P, I, J
      PARAMETER (M = 3, N = 2, K = 4, NP = 4)
      DOUBLE PRECISION A(M, K), B(N, K), C0(M, N), C(M, N)
      DOUBLE PRECISION GA(NP, M, K), GB(NP, N, K), GC(NP, M, N)
      DOUBLE PRECISION AS(M, K), BS(N, K), CP(M, N), CM(M, N)
      DOUBLE PRECISION H, FD, WORST
      H = 1.0D-6
      DO 10 J = 1, K
        DO 10 I = 1, M
          A(I, J) = SIN(1.3D0*I + 0.7D0*J)
          DO 10 P = 1, NP
            GA(P, I, J) = COS(0.5D0*P + 1.1D0*I - 0.3D0*J)
   10 CONTINUE
      DO 20 J = 1, K
        DO 20 I = 1, N
          B(I, J) = COS(0.9D0*I - 0.4D0*J)
          DO 20 P = 1, NP
            GB(P, I, J) = SIN(0.8D0*P - 0.6D0*I + 0.2D0*J)
   20 CONTINUE
      DO 30 J = 1, N
        DO 30 I = 1, M
          C0(I, J) = 0.5D0 + 0.1D0*I*J
          C(I, J) = C0(I, J)
          DO 30 P = 1, NP
            GC(P, I, J) = 0.0D0
   30 CONTINUE
      CALL G_DGEMM(NP, 'N', 'T', M, N, K, 1.5D0, A, GA, NP, M, B, GB,
     *             NP, N, 0.5D0, C, GC, NP, M)
      WORST = 0.0D0
      DO 90 P = 1, NP
        DO 40 J = 1, K
          DO 40 I = 1, M
            AS(I, J) = A(I, J) + H*GA(P, I, J)
   40   CONTINUE
        DO 50 J = 1, K
          DO 50 I = 1, N
            BS(I, J) = B(I, J) + H*GB(P, I, J)
   50   CONTINUE
        CALL COPY(C0, CP, M*N)
        CALL DGEMM('N', 'T', M, N, K, 1.5D0, AS, M, BS, N, 0.5D0, CP, M)
        DO 60 J = 1, K
          DO 60 I = 1, M
            AS(I, J) = A(I, J) - H*GA(P, I, J)
   60   CONTINUE
        DO 70 J = 1, K
          DO 70 I = 1, N
            BS(I, J) = B(I, J) - H*GB(P, I, J)
   70   CONTINUE
        CALL COPY(C0, CM, M*N)
        CALL DGEMM('N', 'T', M, N, K, 1.5D0, AS, M, BS, N, 0.5D0, CM, M)
)" + Comparison("GC", "CP", "CM", "N", "M") +
                                 R"(
      SUBROUTINE COPY(X, Y, N)
      INTEGER N, I
      DOUBLE PRECISION X(N), Y(N)
      DO 10 I = 1, N
        Y(I) = X(I)
   10 CONTINUE
      END
)";

TEST(LapackNumbers, DgemmMatchesCentralDifferences) {
  ExpectCentralDifferences(kTops[0], kDgemmDriver);
}

// A tridiagonal system of order 5 with two right-hand sides whose
// elimination swaps rows 1 and 3 (|DL| > |D| there) and keeps the others,
// along four directions of (DL, D, DU, B).
const std::string kDgtsvDriver = R"(      PROGRAM CHECK
      INTEGER N, NRHS, NP, P, I, J, INFO
      PARAMETER (N = 5, NRHS = 2, NP = 4)
      DOUBLE PRECISION DL0(N-1), D0(N), DU0(N-1), B0(N, NRHS)
      DOUBLE PRECISION DL(N-1), D(N), DU(N-1), B(N, NRHS)
      DOUBLE PRECISION GDL(NP, N-1), GD(NP, N), GDU(NP, N-1)
      DOUBLE PRECISION GB(NP, N, NRHS), BP(N, NRHS), BM(N, NRHS)
      DOUBLE PRECISION H, FD, WORST, S
      DATA DL0 /1.5D0, 0.4D0, 2.0D0, 0.3D0/
      DATA D0 /0.5D0, 3.0D0, 0.2D0, 4.0D0, 2.5D0/
      DATA DU0 /0.7D0, -0.9D0, 0.6D0, 1.1D0/
      H = 1.0D-6
      DO 10 I = 1, N
        D(I) = D0(I)
        DO 10 P = 1, NP
          GD(P, I) = SIN(0.7D0*P + 0.3D0*I)
          DO 10 J = 1, NRHS
            B0(I, J) = COS(1.0D0*I*J)
            B(I, J) = B0(I, J)
            GB(P, I, J) = COS(0.4D0*P - 0.9D0*I + J)
   10 CONTINUE
      DO 20 I = 1, N - 1
        DL(I) = DL0(I)
        DU(I) = DU0(I)
        DO 20 P = 1, NP
          GDL(P, I) = COS(0.3D0*P + 0.5D0*I)
          GDU(P, I) = SIN(1.1D0*P - 0.2D0*I)
   20 CONTINUE
      CALL G_DGTSV(NP, N, NRHS, DL, GDL, NP, D, GD, NP, DU, GDU, NP,
     *             B, GB, NP, N, INFO)
      IF (INFO .NE. 0) STOP 'G_DGTSV FAILED'
      WORST = 0.0D0
      DO 90 P = 1, NP
        S = H
        CALL SOLVE(S, P, DL0, D0, DU0, B0, BP)
        S = -H
        CALL SOLVE(S, P, DL0, D0, DU0, B0, BM)
)" + Comparison("GB", "BP", "BM", "NRHS", "N") +
                                 R"(
C     DGTSV on the system moved by S along direction P (the same
C     formulas as the directions of the main program), solution in X.
      SUBROUTINE SOLVE(S, P, DL0, D0, DU0, B0, X)
      INTEGER N, NRHS, P, I, J, INFO
      PARAMETER (N = 5, NRHS = 2)
      DOUBLE PRECISION S, DL0(N-1), D0(N), DU0(N-1), B0(N, NRHS)
      DOUBLE PRECISION X(N, NRHS), DL(N-1), D(N), DU(N-1)
      DO 10 I = 1, N
        D(I) = D0(I) + S*SIN(0.7D0*P + 0.3D0*I)
        DO 10 J = 1, NRHS
          X(I, J) = B0(I, J) + S*COS(0.4D0*P - 0.9D0*I + J)
   10 CONTINUE
      DO 20 I = 1, N - 1
        DL(I) = DL0(I) + S*COS(0.3D0*P + 0.5D0*I)
        DU(I) = DU0(I) + S*SIN(1.1D0*P - 0.2D0*I)
   20 CONTINUE
      CALL DGTSV(N, NRHS, DL, D, DU, X, N, INFO)
      IF (INFO .NE. 0) STOP 'DGTSV FAILED'
      END
)";

TEST(LapackNumbers, DgtsvMatchesCentralDifferences) {
  ExpectCentralDifferences(kTops[2], kDgtsvDriver);
}

}  // namespace
}  // namespace korvex
