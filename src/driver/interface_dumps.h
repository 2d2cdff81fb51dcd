// The two interface dumps of a program: for every module the procedures it
// defines and the procedures it calls, with kinds, result types and
// argument types, in a compact numeric form or a tagged textual form.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

class Composition;
class NeedProvSet;

enum class InterfaceDumpForm {
  kNumeric,  // "P SUBROUTINE name ..." lines
  kTagged,   // "_P_ ..." blocks
};

// The module header and the records of one module's interfaces: the
// provided ones first, then the needed ones, each in table order.
std::string InterfaceDumpOfModule(std::string_view modulePath, const NeedProvSet& provides,
                                  const NeedProvSet& needs, InterfaceDumpForm form);

// Writes the dump of every module of the opened composition, in module
// order, to standard error. A module that cannot be opened is fatal; one
// without an interface (it has errors) is named and skipped.
void DumpInterfaces(const Composition& composition, InterfaceDumpForm form);

}  // namespace korvex
