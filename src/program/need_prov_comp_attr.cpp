// The program-wide interface check: defined procedures by module, then every
// call compared with its definition.
#include "program/need_prov_comp_attr.h"

#include "language/type_codes.h"
#include "program/dependent_options.h"
#include "util/formatted_file.h"
#include "util/string_buffer.h"

namespace korvex {

// Checks the calls of a whole program against the definitions they reach, in two passes that share
// the provides table. AddProvides must have run for every module before CheckNeeds runs for the
// first one, otherwise a call to a procedure defined in a later module is reported as undefined.
// Mismatches become message strings in errs or warnings, not return codes. Tables and messages are
// then saved and read back in one fixed order.
int ProcModuleMapEntry::WriteUpCall(FormattedFile& file) const {
  if (file.WriteString(moduleName) != 0) return -1;
  return ProcInterface::WriteUpCall(file);
}

int ProcModuleMapEntry::ReadUpCall(FormattedFile& file) {
  if (file.ReadString(moduleName) != 0) return -1;
  return ProcInterface::ReadUpCall(file);
}

// Uses the same option list as NeedProvModAttr, so an option that makes a module's needs and
// provides stale also makes this comparison of them stale.
bool NeedProvCompAttr::DependentOptionUpCall(std::string_view optionName) const {
  return IsOneOf(kInterfaceOptions, optionName);
}

void NeedProvCompAttr::Reset() {
  needs.Clear();
  provides.Clear();
  programName.clear();
  programModule_.clear();
  errs.DeallocateStrings();
  warnings.DeallocateStrings();
}

// The order of the five parts is the stored layout, and ReadUpCall must follow it exactly.
// programModule_ is left out because only the first pass uses it, for a message.
int NeedProvCompAttr::WriteUpCall(FormattedFile& file) const {
  if (needs.Write(file) != 0 || provides.Write(file) != 0 || errs.Write(file) != 0 ||
      file.WriteString(programName) != 0 || warnings.Write(file) != 0) {
    return -1;
  }
  return 0;
}

int NeedProvCompAttr::ReadUpCall(FormattedFile& file) {
  Reset();
  if (needs.Read(file) != 0 || provides.Read(file) != 0 || errs.Read(file) != 0 ||
      file.ReadString(programName) != 0 || warnings.Read(file) != 0) {
    // The read can fail after some parts were filled; clearing them keeps a half-read result from
    // being taken for a whole one.
    Reset();
    return -1;
  }
  return 0;
}

void NeedProvCompAttr::ReportMissingInterface(std::string_view modulePath) {
  // A string_view need not end in a null character, so its length is passed along through %.*s.
  errs.Append(Format("Unable to compute Needs/Provides information\n       for module %.*s.\n",
                     static_cast<int>(modulePath.size()), modulePath.data()));
}

void NeedProvCompAttr::AddProvides(std::string_view modulePath, const NeedProvSet& provides_set) {
  NeedProvSetIterator it(provides_set);
  for (; it.Current() != nullptr; ++it) {
    const ProcInterface& definition = *it.Current();
    if (definition.procType == PI_PROGRAM) {
      AddProgramUnit(modulePath, definition);
    } else {
      AddDefinition(modulePath, definition);
    }
  }
}

void NeedProvCompAttr::AddProgramUnit(std::string_view modulePath, const ProcInterface& program) {
  // An empty programName means that no main program was met so far. A later one is reported and
  // kept out of provides, so the first stays in force.
  if (!programName.empty()) {
    StringBuffer message;
    message.Append("%s: %s in %s and %s in %s\n", "Multiple program units encountered",
                   programName.c_str(), programModule_.c_str(), program.name().c_str(),
                   std::string(modulePath).c_str());
    // Goes into the same buffer, so that both lines enter errs as a single message.
    message.Append("Ignoring definition of %s\n", program.name().c_str());
    errs.Append(message.str());
    return;
  }
  // Set before AddDefinition, so this unit counts as the main program even when its name is
  // already taken and AddDefinition reports it.
  programName = program.name();
  programModule_ = modulePath;
  AddDefinition(modulePath, program);
}

void NeedProvCompAttr::AddDefinition(std::string_view modulePath, const ProcInterface& definition) {
  // The first definition wins. If SOLVE is in a.f and again in b.f, the message names a.f, then
  // b.f, and later calls to SOLVE are compared with the one in a.f.
  if (const ProcModuleMapEntry* first = provides.GetEntry(definition.name())) {
    errs.Append(Format("Procedure %s: defined in %s, redefined in %s.\n", definition.name().c_str(),
                       first->moduleName.c_str(), std::string(modulePath).c_str()));
    return;
  }
  provides.AddEntry(std::make_unique<ProcModuleMapEntry>(definition, modulePath));
}

void NeedProvCompAttr::CheckNeeds(std::string_view modulePath, const NeedProvSet& needs_set) {
  const std::string module(modulePath);
  NeedProvSetIterator it(needs_set);
  for (; it.Current() != nullptr; ++it) {
    const ProcInterface& call = *it.Current();
    const ProcModuleMapEntry* definition = provides.GetEntry(call.name());
    if (definition == nullptr) {
      errs.Append(Format("Procedure %s undefined: required by procedure %s in module %s.\n",
                         call.name().c_str(), call.enclosingScopeName.c_str(), module.c_str()));
      // With no definition there is nothing to compare; the remaining calls are still checked.
      continue;
    }
    CompareCallWithDefinition(call, *definition);
  }
}

void NeedProvCompAttr::CompareCallWithDefinition(const ProcInterface& call,
                                                 const ProcModuleMapEntry& definition) {
  const char* name = call.name().c_str();
  const char* caller = call.enclosingScopeName.c_str();
  const char* module = definition.moduleName.c_str();
  // The checks run from result type to argument count to argument types, and the first error ends
  // them, so one call adds at most one message to errs.
  if (ReturnTypesConsistent(call, definition) != TYPE_MATCH_OK) {
    errs.Append(
        Format("Procedure %s: return type `%s' expected of call from procedure %s does not "
               "match return type `%s' of definition in module %s.\n",
               name, TypeName(call.returnType), caller, TypeName(definition.returnType), module));
    return;
  }
  if (ArgCountConsistent(call, definition) != TYPE_MATCH_OK) {
    errs.Append(
        Format("Procedure %s: call from procedure %s passes %d args, definition in module "
               "%s expects %d args.\n",
               name, caller, call.maxArgs, module, definition.maxArgs));
    return;
  }
  // Reached only once the counts were found consistent, as the loop reads Arg(i) from both the
  // call and the definition.
  const int count = NumberArgsToTestForConsistency(call, definition);
  for (int i = 0; i < count; ++i) {
    const int match = ArgPairConsistent(call, definition, i);
    if (match == TYPE_MATCH_OK) continue;
    std::string message = Format(
        "Procedure %s:  call from procedure %s passes %s for arg %d, definition in module %s "
        "expects %s.\n",
        name, caller, TypeName(call.Arg(i)->type), i + 1, module,
        TypeName(definition.Arg(i)->type));
    // A warning lets the loop go on, an error ends it. If argument 1 gives a warning and argument
    // 2 an error, each is recorded, with i + 1 as its number, and argument 3 is not looked at.
    if (match == TYPE_MATCH_WARNING) {
      warnings.Append(std::move(message));
    } else {
      errs.Append(std::move(message));
      return;
    }
  }
}

}  // namespace korvex
