// Fuzz target: a Fortran source file of arbitrary bytes through the whole
// front end as a module is prepared: import of the fixed-form text (include
// lines resolved beside it), parse, type check and, when the check is clean,
// the preparatory rewrites, with the bindings of a differentiating run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "options/binding_opt.h"
#include "rewrite/prepare_module.h"

using namespace korvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzzing::ScratchDirectory() + "unit.f";
  static std::FILE* sink = std::fopen("/dev/null", "w");
  static const std::unique_ptr<BindingOpt> options = [] {
    auto table = std::make_unique<BindingOpt>();
    table->AddBinding("AD_SLICE", "rd");
    table->AddBinding("AD_SEP", "_");
    return table;
  }();
  if (sink == nullptr || !fuzzing::WriteBytes(path, fuzzing::AsText(data, size))) return 0;
  ftx_PrepareFile("fuzz", path.c_str(), options.get(), sink);
  return 0;
}
