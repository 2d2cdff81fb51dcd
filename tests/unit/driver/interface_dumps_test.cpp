// Interface dump records for interfaces that a small program cannot show:
// unknown argument counts, kinds other than subroutine and function, and
// result codes without a type name.
#include <gtest/gtest.h>

#include <memory>

#include "driver/interface_dumps.h"
#include "language/type_codes.h"
#include "semantics/proc_interface.h"

namespace korvex {
namespace {

NeedProvSet OneInterface(ProcInterfaceType kind, int result, int count) {
  NeedProvSet set;
  auto iface = std::make_unique<ProcInterface>("caller", "p", kind, result);
  iface->AllocateAllArgs(count);
  for (int i = 0; i < count; ++i) iface->InitNextArg(PI_EXPRESSION, TYPE_LOGICAL, "");
  set.AddInterface(std::move(iface));
  return set;
}

struct DumpCase {
  ProcInterfaceType kind;
  int result;
  int count;
  const char* numeric;
  const char* tagged;
};

// Each interface once as provided and once as needed.
const DumpCase kCases[] = {
    {PI_UNKNOWN_ROUTINE, TYPE_UNKNOWN, -1, "P UNKNOWN p 0 -1 \nN UNKNOWN p 0 -1 \n",
     "_P_ UNKNOWN p UNKNOWN -1\n\n_N_ UNKNOWN p UNKNOWN -1\n\n"},
    {PI_BLOCK_DATA, TYPE_NONE, 0, "P UNKNOWN p 11 0 \nN UNKNOWN p 11 0 \n",
     "_P_ UNKNOWN p NONE 0\n\n_N_ UNKNOWN p NONE 0\n\n"},
    {PI_FUNCTION, TYPE_EVENT, 1, "P FUNCTION p 12 1  6 \nN FUNCTION p 12 1 6 \n",
     "_P_ FUNCTION p NONE 1\n_PA_ LOGICAL \n\n_N_ FUNCTION p NONE 1\n_NA_ LOGICAL \n\n"},
};

TEST(InterfaceDumps, RecordsOfBothForms) {
  for (const DumpCase& c : kCases) {
    const NeedProvSet set = OneInterface(c.kind, c.result, c.count);
    EXPECT_EQ(InterfaceDumpOfModule("/m.f", set, set, InterfaceDumpForm::kNumeric),
              std::string("Dumping interface for module /m.f\n") + c.numeric);
    EXPECT_EQ(InterfaceDumpOfModule("/m.f", set, set, InterfaceDumpForm::kTagged),
              std::string("_M_ /m.f\n") + c.tagged);
  }
}

}  // namespace
}  // namespace korvex
