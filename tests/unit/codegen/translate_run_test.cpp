// korvex runs on small programs, several times over one output directory:
// what a run translates again and what it leaves alone, what becomes of the
// outputs of a module that turns inactive, and what a missing or failing
// post-processor does to the run and to the next one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "../required_tool.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSiteOptions =
    "AD_CACHE = cache\n"
    "AD_SEP = _\n"
    "AD_PREFIX = g\n"
    "AD_FLAVOR = dense\n"
    "AD_PMAX = 4\n"
    "AD_EXCEPTION_FLAVOR = performance\n"
    "AD_TESSALINE_FLAVOR = quiet\n"
    "AD_SLICE = r d\n"
    "AD_NUM_RHS_VARS = 5\n"
    "AD_OUTPUT_DIR = out\n"
    "AD_TOP = top\n"
    "AD_IVARS = x\n"
    "AD_OVARS = y\n"
    "AD_PROG = prog.cmp\n";

constexpr const char* kTop =
    "      program main\n"
    "      real a, b\n"
    "      a = 2.0\n"
    "      call top(a, b)\n"
    "      print *, b\n"
    "      end\n"
    "      block data init\n"
    "      common /c/ w\n"
    "      data w /1.0/\n"
    "      end\n"
    "      subroutine top(x, y)\n"
    "      real x, y, t\n"
    "      common /cc/ z\n"
    "      include 'scale.h'\n"
    "      z = x\n"
    "      call s(t)\n"
    "   10 y = x * x * scale + t\n"
    "      if (y .gt. 100.0) goto 10\n"
    "      end\n";

constexpr const char* kInactiveCallee =
    "      subroutine s(v)\n"
    "      real v\n"
    "      common /cc/ z\n"
    "      v = 1.0\n"
    "      end\n";

// v now depends on z, which top sets from x.
constexpr const char* kActiveCallee =
    "      subroutine s(v)\n"
    "      real v\n"
    "      common /cc/ z\n"
    "      v = z * z\n"
    "      end\n";

struct RunResult {
  int status = -1;
  std::string err;
};

class TranslateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"korvex", "knapp"}) {
      ASSERT_TRUE(fs::exists(bin_ / tool)) << tool << " has not been built";
    }
    char pattern[] = "/tmp/korvex-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "home");
    Write("home/.korvex", kSiteOptions);
    Write("prog.cmp", "top.f\ns.f\n");
    Write("top.f", kTop);
    Write("scale.h", "      parameter (scale = 2.0)\n");
    Write("s.f", kInactiveCallee);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::trunc) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool Exists(const std::string& name) const { return fs::exists(dir_ / name); }
  std::int64_t TimeNs(const std::string& name) const {
    struct stat info {};
    if (stat((dir_ / name).c_str(), &info) != 0) return -1;
    return std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  }

  // korvex with the extra bindings, knapp found on `path` (the build's bin
  // directory by default).
  RunResult Run(const std::vector<std::string>& bindings, std::string path = "") {
    if (path.empty()) path = bin_.string();
    std::string command = "cd '" + dir_.string() + "' && env PATH='" + path +
                          "':/usr/bin:/bin AD_HOME='" + (dir_ / "home").string() + "' '" +
                          (bin_ / "korvex").string() + "'";
    for (const std::string& binding : bindings) command += " '" + binding + "'";
    command += " 2> korvex.log";
    RunResult result;
    const int status = std::system(command.c_str());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = Read("korvex.log");
    return result;
  }

  // The modification times of the three outputs of top.f.
  std::vector<std::int64_t> TopOutputTimes() const {
    return {TimeNs("out/g_top.A"), TimeNs("out/g_top.aux"), TimeNs("out/g_top.f")};
  }

  const fs::path bin_ = KORVEX_BIN_DIR;
  fs::path dir_;
};

TEST_F(TranslateRun, ModulesTranslatedOnceAndAgainOnlyWhenSomethingChanged) {
  RunResult run = Run({});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Differentiate module top.f to create g_top.f.\n"), std::string::npos);
  // s is not active: no output for it, but its state is recorded.
  EXPECT_EQ(run.err.find("Differentiate module s.f"), std::string::npos) << run.err;
  EXPECT_FALSE(Exists("out/g_s.A"));
  EXPECT_TRUE(Exists("out/.s.f"));
  EXPECT_TRUE(Exists("out/.top.f"));
  const std::vector<std::int64_t> first = TopOutputTimes();

  run = Run({});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TopOutputTimes(), first) << "a second run rewrote an output";

  // An option outside the fifteen, that changes no script: nothing again.
  run = Run({"AD_DUMP_CALLGRAPH=true"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TopOutputTimes(), first);

  // Touching the module retranslates it.
  fs::last_write_time(dir_ / "top.f", fs::file_time_type::clock::now());
  ASSERT_EQ(Run({}).status, 0);
  std::vector<std::int64_t> now = TopOutputTimes();
  EXPECT_GT(now[0], first[0]);
  EXPECT_GT(now[2], first[2]);

  // So does an edit of an include file, and the new value is used.
  const std::vector<std::int64_t> before = now;
  Write("scale.h", "      parameter (scale = 3.0)\n");
  ASSERT_EQ(Run({}).status, 0);
  EXPECT_GT(TimeNs("out/g_top.A"), before[0]);
  EXPECT_NE(Read("out/g_top.A").find("3.0"), std::string::npos) << Read("out/g_top.A");
}

// LOG and SQRT are the unit's own here, while the derivatives of 2**x and
// of dasin need the intrinsics: the final code calls the library, compiles
// without a warning beside the original and agrees with central
// differences, in both flavours.
constexpr const char* kHidingTop =
    "      subroutine top(x, y)\n"
    "      double precision x, y, sqrt(2)\n"
    "      logical log\n"
    "      log = .true.\n"
    "      sqrt(1) = 0.5d0\n"
    "      y = 2.0d0**x + dasin(x*sqrt(1))\n"
    "      if (log) y = y*x\n"
    "      end\n";

// Prints BAD unless the derivative in `col` agrees with central differences
// and the value with top's.
std::string HidingDriver(bool sparse) {
  std::string text =
      "      program t\n"
      "      double precision x, y, y0, yp, ym, h, fd, col(1)\n";
  text += sparse ? "      integer g_x, g_y\n" : "      double precision g_x(1), g_y(1)\n";
  text += "      x = 0.3d0\n      h = 1.0d-6\n";
  if (sparse) {
    text +=
        "      g_x = 0\n      g_y = 0\n      call tsl_seed(g_x, 1)\n"
        "      call g_top(x, g_x, y, g_y)\n      call tsl_ddense(g_y, col, 1)\n";
  } else {
    text += "      g_x(1) = 1\n      call g_top(1, x, g_x, 1, y, g_y, 1)\n      col(1) = g_y(1)\n";
  }
  return text +
         "      call top(x, y0)\n"
         "      call top(x + h, yp)\n"
         "      call top(x - h, ym)\n"
         "      fd = (yp - ym)/(2*h)\n"
         "      if (abs(y - y0) .gt. 1.0d-13) print *, 'BAD value', y, y0\n"
         "      if (abs(fd - col(1)) .gt. 1.0d-7) print *, 'BAD', fd, col(1)\n"
         "      print *, 'DONE'\n"
         "      end\n";
}

TEST_F(TranslateRun, IntrinsicsTheUnitHidesAreNotCalled) {
  KORVEX_REQUIRE_TOOL("gfortran");
  Write("prog.cmp", "top.f\n");
  Write("top.f", kHidingTop);
  const std::string lib = (bin_.parent_path() / "lib").string();
  for (const bool sparse : {false, true}) {
    const RunResult run =
        Run({"AD_OUTPUT_DIR=out", sparse ? "AD_FLAVOR=sparse" : "AD_FLAVOR=dense"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string code = Read("out/g_top.f");
    EXPECT_EQ(code.find("KNAPP"), std::string::npos) << code;
    EXPECT_NE(code.find("call vxd_powerexp_d("), std::string::npos) << code;
    EXPECT_NE(code.find("call vxd_asin_d("), std::string::npos) << code;
    Write("driver.f", HidingDriver(sparse));
    const std::string build = "cd '" + dir_.string() +
                              "' && gfortran -Wall -Werror -fsyntax-only out/g_top.f && "
                              "gfortran -o check driver.f top.f out/g_top.f " +
                              lib + "/libtessaline.a " + lib +
                              "/libvantrix.a " KORVEX_TEST_FORTRAN_FLAGS
                              " > build.log 2>&1 && ./check > check.out 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << Read("build.log") << Read("check.out") << code;
    EXPECT_EQ(Read("check.out").find("BAD"), std::string::npos) << Read("check.out");
    EXPECT_NE(Read("check.out").find("DONE"), std::string::npos) << Read("check.out");
  }
}

TEST_F(TranslateRun, EachCodeShapingOptionRetranslates) {
  ASSERT_EQ(Run({}).status, 0);
  const std::string templates = (bin_.parent_path() / "share" / "korvex" / "templates").string();
  const std::vector<std::string> changes = {"AD_PMAX=5",
                                            "AD_SUPPRESS_LDG=true",
                                            "AD_SUPPRESS_NUM_COLS=true",
                                            "AD_TRACE_RESULTS=true",
                                            "AD_EXCEPTION_FLAVOR=verbose",
                                            "AD_NO_CLEANUP=true",
                                            "AD_NUM_RHS_VARS=3",
                                            "AD_TESSALINE_FLAVOR=verbose"};
  for (const std::string& change : changes) {
    const std::int64_t before = TimeNs("out/g_top.A");
    RunResult run = Run({change});
    ASSERT_EQ(run.status, 0) << change << "\n" << run.err;
    EXPECT_GT(TimeNs("out/g_top.A"), before) << change;
    // Back to the site defaults: translated again.
    const std::int64_t changed = TimeNs("out/g_top.A");
    ASSERT_EQ(Run({}).status, 0);
    EXPECT_GT(TimeNs("out/g_top.A"), changed) << change;
  }
}

// The scripts of top.f depend on s.f: once s makes its argument depend on
// the common variable that top sets from x, top's call of s is active, although top.f did not
// change. Cached scripts must not hide that.
TEST_F(TranslateRun, AnEditElsewhereChangesAnUnchangedModule) {
  ASSERT_EQ(Run({}).status, 0);
  EXPECT_EQ(Read("out/g_top.A").find("g_s("), std::string::npos);
  Write("s.f", kActiveCallee);
  const RunResult run = Run({});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(Read("out/g_top.A").find("call g_s("), std::string::npos) << Read("out/g_top.A");
  EXPECT_TRUE(Exists("out/g_s.f"));
  // And back: s.f inactive again loses every output but the backup.
  Write("s.f", kInactiveCallee);
  ASSERT_EQ(Run({}).status, 0);
  EXPECT_EQ(Read("out/g_top.A").find("g_s("), std::string::npos);
  for (const char* gone : {"out/g_s.A", "out/g_s.aux", "out/g_s.f"}) {
    EXPECT_FALSE(Exists(gone)) << gone;
  }
  EXPECT_TRUE(Exists("out/g_s.A~"));
  EXPECT_TRUE(Exists("out/.s.f"));
  // An option of the analysis outside the fifteen changes the scripts too:
  // with s active but excluded, top no longer calls its derivative.
  Write("s.f", kActiveCallee);
  ASSERT_EQ(Run({}).status, 0);
  EXPECT_NE(Read("out/g_top.A").find("call g_s("), std::string::npos);
  ASSERT_EQ(Run({"AD_EXCLUDE_PROCS=s"}).status, 0);
  EXPECT_EQ(Read("out/g_top.A").find("g_s("), std::string::npos) << Read("out/g_top.A");
  EXPECT_FALSE(Exists("out/g_s.f"));
}

TEST_F(TranslateRun, WhatTheTranslationWrites) {
  const RunResult run = Run({});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("\nDeleting inactive procedure or block data 'main'\n"
                         "from KORVEX-generated source code.\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("'init'\nfrom KORVEX-generated source code.\n"), std::string::npos);
  const std::string a = Read("out/g_top.A");
  EXPECT_NE(a.find("procedure or block data 'main' excluded from output"), std::string::npos);
  EXPECT_NE(a.find("procedure or block data 'init' excluded from output"), std::string::npos);
  EXPECT_NE(a.find("DISCLAIMER"), std::string::npos);
  EXPECT_NE(a.find("      subroutine g_top(g_p_, x, g_x, ldg_x, y, g_y, ldg_y)"), std::string::npos)
      << a;
  // The label of the differentiated assignment is on its first statement.
  const std::size_t label = a.find("\n10      ");
  ASSERT_NE(label, std::string::npos) << a;
  EXPECT_LT(label, a.find("y = x * x")) << a;
  EXPECT_LT(label, a.find("g_y(g_i_) =")) << a;
  const std::string aux = Read("out/g_top.aux");
  EXPECT_NE(aux.find("Translating procedure top\n===============================\n\n"),
            std::string::npos)
      << aux;
  EXPECT_NE(aux.find("Active variables =\n{\n"), std::string::npos) << aux;
}

// What a READ stores into an active variable does not depend on the
// independents: its gradient is zeroed after the READ, and the statement is
// marked and reported.
TEST_F(TranslateRun, AReadZeroesTheGradientsOfWhatItReads) {
  Write("top.f",
        "      subroutine top(x, y)\n"
        "      real x, y, t\n"
        "      t = x * 2.0\n"
        "      read (*, *) t\n"
        "      y = t * x\n"
        "      end\n");
  const RunResult run = Run({});
  ASSERT_EQ(run.status, 0) << run.err;
  const char* warning =
      "I/O statement with active variables in\n"
      "procedure. See warnings (with tag '*KORVEX*')\n"
      "in generated FORTRAN code.\n\n";
  EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
  EXPECT_NE(Read("out/g_top.aux").find(warning), std::string::npos);
  const std::string a = Read("out/g_top.A");
  const std::size_t read = a.find("read (unit = *, fmt = *) t\n");
  ASSERT_NE(read, std::string::npos) << a;
  EXPECT_NE(a.rfind("KORVEX* I/O statement contains active variables\n", read), std::string::npos);
  EXPECT_EQ(a.find("g_t(g_i_) = 0.0\n", read), a.find("g_t(", read)) << a;
}

TEST_F(TranslateRun, AFailingPostProcessorFailsTheRunAndIsRetriedNextTime) {
  fs::create_directories(dir_ / "fake");
  Write("fake/knapp", "#!/bin/sh\nexit 3\n");
  fs::permissions(dir_ / "fake" / "knapp", fs::perms::owner_all);
  RunResult run = Run({}, (dir_ / "fake").string());
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("Post-processor knapp failed on module " + (dir_ / "top.f").string() +
                         ": exit status 3.\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("The translation of 1 module did not complete.\n"), std::string::npos);
  EXPECT_FALSE(Exists("out/g_top.f"));
  EXPECT_FALSE(Exists("out/.top.f"));

  run = Run({}, (dir_ / "nothing-here").string());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(": not found on PATH.\n"), std::string::npos) << run.err;

  run = Run({});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Exists("out/g_top.f"));
  EXPECT_TRUE(Exists("out/.top.f"));
}

TEST_F(TranslateRun, AnOutputDirectoryWithBlanksAndShellCharacters) {
  const std::string odd = "out dir;touch pwned;$(touch pwned2)`touch pwned3`";
  const RunResult run = Run({"AD_OUTPUT_DIR=" + odd});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Exists(odd + "/g_top.f"));
  EXPECT_TRUE(Exists(odd + "/g_top.A"));
  for (const char* name : {"pwned", "pwned2", "pwned3"}) EXPECT_FALSE(Exists(name)) << name;
}

// A caller with a local named g_f calls f's derivative g__f: f's module,
// translated on its own, must define that name, also when only the caller
// changed since f's module was last translated.
TEST_F(TranslateRun, CallerAndCalleeAgreeOnDerivativeNames) {
  const char* const plainCaller =
      "      subroutine top(x, y)\n"
      "      real x, y, f\n"
      "      y = f(x) * 3.0\n"
      "      end\n";
  const char* const callerWithLocal =
      "      subroutine top(x, y)\n"
      "      real x, y, f, g_f\n"
      "      g_f = 3.0\n"
      "      y = f(x) * g_f\n"
      "      end\n";
  Write("prog.cmp", "top.f\nf.f\n");
  Write("f.f",
        "      real function f(x)\n"
        "      real x\n"
        "      f = x * x\n"
        "      end\n");
  Write("top.f", plainCaller);
  ASSERT_EQ(Run({}).status, 0);
  EXPECT_NE(Read("out/g_f.A").find("function g_f(g_p_, x, g_x, ldg_x, g_rres_, ldg_rres_)"),
            std::string::npos)
      << Read("out/g_f.A");

  Write("top.f", callerWithLocal);
  const RunResult run = Run({});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(Read("out/g_top.A").find("= g__f(g_p_, x, g_x, ldg_x, g_rtmp1_, g_pmax_)"),
            std::string::npos)
      << Read("out/g_top.A");
  EXPECT_NE(Read("out/g_f.A").find("function g__f(g_p_, x, g_x, ldg_x, g_rres_, ldg_rres_)"),
            std::string::npos)
      << Read("out/g_f.A");
  // Nothing changed: nothing is translated again.
  const std::int64_t callee = TimeNs("out/g_f.f");
  ASSERT_EQ(Run({}).status, 0);
  EXPECT_EQ(TimeNs("out/g_f.f"), callee);

  // The generated modules link and give dy/dx = 6x.
  KORVEX_REQUIRE_TOOL("gfortran");
  const fs::path lib = bin_.parent_path() / "lib";
  for (const char* library : {"libvantrix.a", "libtessaline.a"}) {
    ASSERT_TRUE(fs::exists(lib / library)) << library << " has not been built";
  }
  Write("check.f",
        "      program check\n"
        "      real x, y, gx(1), gy(1)\n"
        "      x = 2.0\n"
        "      gx(1) = 1.0\n"
        "      gy(1) = 0.0\n"
        "      call g_top(1, x, gx, 1, y, gy, 1)\n"
        "      print *, gy(1)\n"
        "      end\n");
  const std::string compile =
      "cd '" + dir_.string() + "' && gfortran -O0 -w -o check check.f out/g_top.f out/g_f.f '" +
      (lib / "libvantrix.a").string() + "' -L'" + lib.string() +
      "' -ltessaline " KORVEX_TEST_FORTRAN_FLAGS " > compile.log 2>&1 && ./check > check.out";
  ASSERT_EQ(std::system(compile.c_str()), 0) << Read("compile.log");
  EXPECT_EQ(std::stod(Read("check.out")), 12.0) << Read("check.out");
}

}  // namespace
}  // namespace korvex
