// Helpers of the end-to-end tests: a working directory per test in the build
// tree, knapp on a pre-processed file, gfortran against Vantrix, and a run.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fixed_form.h"

namespace korvex {

inline std::string ReadText(const std::string& path) {
  std::ifstream input(path);
  std::stringstream content;
  content << input.rdbuf();
  return content.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream output(path);
  output << text;
}

inline int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds a fixed-form source one statement at a time.
class FortranWriter {
 public:
  void Statement(const std::string& text, const std::string& label = "") {
    for (const auto& line : CutStatement(label, 0, text)) text_ += line + "\n";
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A directory for one test, a pre-processed file in it, knapp, gfortran, a run.
class FortranRun {
 public:
  explicit FortranRun(const std::string& name) : dir_(std::string(KNAPP_TEST_WORK) + "/" + name) {
    Run("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'");
  }

  // Returns an empty string, or what went wrong with its output.
  // `driver` (a main program) and `libraries` are compiled and linked too.
  std::string Build(const std::string& source, const std::string& flavour,
                    const std::string& saxpy = "quiet", const std::string& driver = "",
                    const std::string& libraries = "") {
    WriteText(dir_ + "/g_prog.A", source);
    const std::string knapp = std::string(KNAPP_PROGRAM) + " -L " + KNAPP_TEMPLATES +
                              " -exception " + flavour + " -saxpy " + saxpy + " " + dir_ +
                              "/g_prog.A 2>" + dir_ + "/knapp.err";
    if (Run(knapp) != 0) return "knapp failed: " + ReadText(dir_ + "/knapp.err");
    std::string sources = dir_ + "/g_prog.f";
    if (!driver.empty()) {
      WriteText(dir_ + "/driver.f", driver);
      sources += " " + dir_ + "/driver.f";
    }
    const std::string compile = std::string(KNAPP_TEST_GFORTRAN) + " " + KNAPP_TEST_FORTRAN_FLAGS +
                                " -o " + dir_ + "/prog " + sources + " " + libraries + " " +
                                VANTRIX_LIBRARY + " 2>" + dir_ + "/compile.err";
    if (Run(compile) != 0) return "gfortran failed: " + ReadText(dir_ + "/compile.err");
    return {};
  }

  // Runs the program with `input` on its standard input.
  int Execute(const std::string& input = "") {
    WriteText(dir_ + "/run.in", input + "\n");
    return Run("cd '" + dir_ + "' && ./prog <run.in >run.out 2>run.err");
  }
  std::string Stdout() const { return ReadText(dir_ + "/run.out"); }
  std::string Stderr() const { return ReadText(dir_ + "/run.err"); }
  std::string Output() const { return ReadText(dir_ + "/g_prog.f"); }

 private:
  std::string dir_;
};

inline bool HaveGfortran() {
  return std::string(KNAPP_TEST_GFORTRAN).find("NOTFOUND") == std::string::npos;
}

}  // namespace korvex
