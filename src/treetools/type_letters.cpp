// Type letters and the floating-type test.
#include "treetools/type_letters.h"

#include "language/type_codes.h"
#include "options/binding_opt.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {

namespace {

// Indexed by type code: unknown, integer, real, double precision, complex,
// double complex, logical, label, character, error, exact precision, no
// type, event, semaphore, barrier.
constexpr std::string_view kTypeLetters = "uirdczltaexnvsb";
static_assert(kTypeLetters.size() == kNumTypeCodes);

}  // namespace

char TypeChar(int type) {
  if (type < 0 || type >= kNumTypeCodes) {
    KORVEX_FAILED_ASSERTION(Format("TypeChar invoked with type code %d.\n", type));
  }
  return kTypeLetters[static_cast<std::size_t>(type)];
}

bool isFloatingType(int type, std::string_view slice) {
  return slice.find(TypeChar(type)) != std::string_view::npos;
}

bool isFloatingType(int type) {
  const char* slice = BindingGetOpt("AD_SLICE");
  return isFloatingType(type, slice == nullptr ? std::string_view() : std::string_view(slice));
}

}  // namespace korvex
