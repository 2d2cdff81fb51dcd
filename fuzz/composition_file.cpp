// Fuzz target: a composition file of arbitrary bytes, read on its own (the
// flat list of components through nested compositions) and then opened as
// a program is: every named module opened and checked over a cache, and the
// program-wide checks run. The scratch folder holds a small program's
// modules, an include file, one that does not parse and a nested
// composition; names with a '/' are not followed, so that nothing outside
// the scratch folder is read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "options/binding_opt.h"
#include "program/composition.h"
#include "program/composition_file.h"
#include "util/string_set.h"

using namespace korvex;

namespace {

constexpr fuzzing::SourceFile kFiles[] = {
    {"main.f",
     "      PROGRAM MAIN\n"
     "      REAL X, Y\n"
     "      X = 2.0\n"
     "      CALL SQR(X, Y)\n"
     "      END\n"},
    {"sqr.f",
     "      SUBROUTINE SQR(A, B)\n"
     "      REAL A, B\n"
     "      INCLUDE 'scale.inc'\n"
     "      B = A * A * SCALE\n"
     "      END\n"},
    {"scale.inc",
     "      REAL SCALE\n"
     "      COMMON /SCL/ SCALE\n"},
    {"other.f",
     "      SUBROUTINE SQR(A)\n"
     "      INTEGER A\n"
     "      REAL SCALE(2)\n"
     "      COMMON /SCL/ SCALE\n"
     "      END\n"},
    {"bad.f",
     "      SUBROUTINE BAD(A)\n"
     "      REAL A\n"
     "      A = = 1.0\n"
     "      END\n"},
    {"sub.cmp", "sqr.f # nested\n"},
};

bool NamesStayInScope(std::string_view bytes) {
  std::istringstream in{std::string(bytes)};
  std::string line;
  while (std::getline(in, line)) {
    for (const std::string& name : CompositionLineNames(line)) {
      if (name.find('/') != std::string::npos) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::ScratchDirectory();
  GlobalBindingOpt = std::make_unique<BindingOpt>();
  GlobalBindingOpt->AddBinding("AD_CACHE", "cache");
  GlobalBindingOpt->AddBinding("AD_SLICE", "rd");
  fuzzing::WriteAgedFiles(kFiles);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzzing::AsText(data, size);
  if (!NamesStayInScope(bytes) || !fuzzing::WriteBytes("prog.cmp", bytes)) return 0;
  OrderedSetOfStrings components;
  OrderedSetOfStrings errors;
  std::vector<std::string> read;
  ReadCompositionFile(fuzzing::ScratchDirectory() + "prog.cmp", components, errors, &read);
  Composition program;
  program.Open(fuzzing::ScratchDirectory() + "prog.cmp", nullptr);
  return 0;
}
