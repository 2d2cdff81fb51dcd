// The records of the two interface dumps.
#include "driver/interface_dumps.h"

#include <cstdio>
#include <cstring>

#include "language/type_codes.h"
#include "program/composition.h"
#include "program/fortran_module.h"
#include "program/need_prov_mod_attr.h"
#include "semantics/proc_interface.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Which side of the module's interface a record describes.
enum class Side { kProvided, kNeeded };

// Any kind other than the two known ones prints as UNKNOWN, so the record keeps its number of
// fields.
const char* KindWord(ProcInterfaceType kind) {
  if (kind == PI_SUBROUTINE) return "SUBROUTINE";
  if (kind == PI_FUNCTION) return "FUNCTION";
  return "UNKNOWN";
}

// Subroutines carry the no-result code, which has no type name of its own.
const char* ReturnTypeName(int code) {
  // The code is judged by the text of its type name, not by its number: a code that TypeName calls
  // ILLEGAL prints as NONE. Argument types do not pass through here, so an argument with such a
  // code would show ILLEGAL itself.
  const char* name = TypeName(code);
  return std::strcmp(name, "ILLEGAL") == 0 ? "NONE" : name;
}

// Writes one line per procedure, with types as raw codes and no argument names. A provided
// subroutine foo with result code 0 and two arguments of types 5 and 6 gives "P SUBROUTINE foo 0 2
// 5  6 ".
void AppendNumericRecord(StringBuffer& out, const ProcInterface& iface, Side side) {
  const bool provided = side == Side::kProvided;
  out.Append("%s %s %s %d %d ", provided ? "P" : "N", KindWord(iface.procType),
             iface.name().c_str(), iface.returnType, iface.maxArgs);
  for (int i = 0; i < iface.maxArgs; ++i) {
    // Provided types get a space on both sides and needed ones only after, so the two kinds of
    // line differ in spacing as well as in their first letter. A program that compares dumps byte
    // by byte depends on this.
    out.Append(provided ? " %d " : "%d ", iface.Arg(i)->type);
  }
  out.Append("\n");
}

// Writes a header line, one line per argument and a blank line. The last number of the header is
// the count of argument lines that follow.
void AppendTaggedRecord(StringBuffer& out, const ProcInterface& iface, Side side) {
  const bool provided = side == Side::kProvided;
  out.Append("%s %s %s %s %d\n", provided ? "_P_" : "_N_", KindWord(iface.procType),
             iface.name().c_str(), ReturnTypeName(iface.returnType), iface.maxArgs);
  for (int i = 0; i < iface.maxArgs; ++i) {
    const ProcInterfaceArg& arg = *iface.Arg(i);
    out.Append("%s %s %s\n", provided ? "_PA_" : "_NA_", TypeName(arg.type), arg.name().c_str());
  }
  out.Append("\n");
}

// The records come out in the order of the set's iterator, and an empty set adds nothing to the
// text.
void AppendRecords(StringBuffer& out, const NeedProvSet& set, Side side, InterfaceDumpForm form) {
  for (NeedProvSetIterator it(set); it.Current() != nullptr; ++it) {
    if (form == InterfaceDumpForm::kNumeric) {
      AppendNumericRecord(out, *it.Current(), side);
    } else {
      AppendTaggedRecord(out, *it.Current(), side);
    }
  }
}

}  // namespace

std::string InterfaceDumpOfModule(std::string_view modulePath, const NeedProvSet& provides,
                                  const NeedProvSet& needs, InterfaceDumpForm form) {
  StringBuffer out;
  // The view need not end in a null character, which the %s conversions below rely on, so the path
  // is copied into a string first.
  const std::string path(modulePath);
  if (form == InterfaceDumpForm::kNumeric) {
    out.Append("Dumping interface for module %s\n", path.c_str());
  } else {
    out.Append("_M_ %s\n", path.c_str());
  }
  AppendRecords(out, provides, Side::kProvided, form);
  AppendRecords(out, needs, Side::kNeeded, form);
  return out.str();
}

namespace {

// Opened on its own, the module shares the in-memory attributes of the
// composition's component of the same path.
void DumpModule(const std::string& path, InterfaceDumpForm form) {
  FortranModule module_file;
  if (module_file.Open(path, nullptr) != 0) {
    KORVEX_FATAL(Format("Can't open module %s.\n", path.c_str()));
  }
  auto* interface = dynamic_cast<NeedProvModAttr*>(module_file.AttachAttribute(kNeedProvModAttr));
  // Both sets are dereferenced below, so an attribute that lacks either of them counts as no
  // interface, just like a missing attribute.
  if (interface == nullptr || interface->provs == nullptr || interface->needs == nullptr) {
    std::fprintf(stderr, "No interface for module %s: it has errors.\n", path.c_str());
  } else {
    const std::string dump =
        InterfaceDumpOfModule(path, *interface->provs, *interface->needs, form);
    std::fputs(dump.c_str(), stderr);
  }
  // An attribute with a missing set was still attached, so it is released here too, and before the
  // module is closed.
  if (interface != nullptr) module_file.DetachAttribute(interface, CACHE_FLUSH_LRU);
  module_file.Close();
}

}  // namespace

void DumpInterfaces(const Composition& composition, InterfaceDumpForm form) {
  for (CompModulesIterator it(composition); it.Current() != nullptr; ++it) {
    const char* path = it.Current()->ReferenceFilePathName();
    if (path != nullptr) DumpModule(path, form);
  }
}

}  // namespace korvex
