// Procedure interfaces, their persisted rows, the interface sets and the
// comparisons of a use with a definition.
#include "semantics/proc_interface.h"

#include <algorithm>
#include <cstdio>

#include "util/reports.h"

namespace korvex {

// clang-format off
const int composition_type_match_table[kTypeMatchTableSize][kTypeMatchTableSize] = {
    /*        0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 */
    /*  0 */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /*  1 */ {0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 2, 2, 2},
    /*  2 */ {0, 1, 0, 1, 1, 1, 1, 2, 2, 2, 1, 2, 2, 2, 2},
    /*  3 */ {0, 1, 1, 0, 1, 1, 1, 2, 2, 2, 1, 2, 2, 2, 2},
    /*  4 */ {0, 1, 1, 1, 0, 1, 1, 2, 2, 2, 1, 2, 2, 2, 2},
    /*  5 */ {0, 1, 1, 1, 1, 0, 1, 2, 2, 2, 1, 2, 2, 2, 2},
    /*  6 */ {0, 1, 1, 1, 1, 1, 0, 2, 2, 2, 1, 2, 2, 2, 2},
    /*  7 */ {0, 1, 2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 2, 2, 2},
    /*  8 */ {0, 1, 2, 2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 2, 2},
    /*  9 */ {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    /* 10 */ {0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 0, 2, 2, 2, 2},
    /* 11 */ {0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 2, 2},
    /* 12 */ {0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    /* 13 */ {0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    /* 14 */ {0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
};
// clang-format on

namespace {

// Guards both ends, as type codes are plain ints and may be negative.
bool InTable(int type) { return type >= 0 && type < kTypeMatchTableSize; }

}  // namespace

int TypeMatch(int first_type, int second_type) {
  // A code from a damaged cache row must not index past the table.
  if (!InTable(first_type) || !InTable(second_type)) return TYPE_MATCH_ERROR;
  // The order of the codes counts: (0, 9) gives 0 but (9, 0) gives 2. Equal codes do not always
  // match either: (11, 11) gives 0, (12, 12) gives 2.
  return composition_type_match_table[first_type][second_type];
}

// --- ProcInterface -------------------------------------------------------------

ProcInterface::ProcInterface(std::string_view scope_name, std::string_view proc_name,
                             ProcInterfaceType kind, int return_type)
    : NamedObject(std::string(proc_name)),
      procType(kind),
      returnType(return_type),
      enclosingScopeName(scope_name) {}

// The argument vector is copied by value, so the copy shares nothing with its source and can
// outlive it.
ProcInterface::ProcInterface(const ProcInterface& other)
    : NamedObject(other.name()),
      nextArg(other.nextArg),
      args(other.args),
      maxArgs(other.maxArgs),
      procType(other.procType),
      returnType(other.returnType),
      enclosingScopeName(other.enclosingScopeName) {}

// Must come before InitNextArg: a new interface has maxArgs -1, which leaves no room for an
// argument. It also drops earlier arguments and restarts the filling at 0. Both 0 and -1 leave the
// vector empty, but 0 says "no arguments" while -1 says "not known".
void ProcInterface::AllocateAllArgs(int n) {
  maxArgs = n;
  nextArg = 0;
  args.assign(n > 0 ? static_cast<std::size_t>(n) : 0u, ProcInterfaceArg());
}

void ProcInterface::InitNextArg(ProcInterfaceArgUsage usage, int type, const char* name) {
  KORVEX_ASSERT(name != nullptr && nextArg < maxArgs);
  args[static_cast<std::size_t>(nextArg++)] = ProcInterfaceArg(name, usage, type);
}

// Bounded by the vector and not by maxArgs, which can be -1.
const ProcInterfaceArg* ProcInterface::Arg(int i) const {
  if (i < 0 || i >= static_cast<int>(args.size())) return nullptr;
  return &args[static_cast<std::size_t>(i)];
}

// The field order is the file format and has to stay in step with ReadUpCall. The procedure's own
// name is not among the fields written here. With maxArgs -1 the loop writes nothing, and the -1
// itself tells the reader that no arguments follow.
int ProcInterface::WriteUpCall(FormattedFile& file) const {
  if (file.WriteString(enclosingScopeName) != 0 || file.Write(maxArgs) != 0 ||
      file.Write(returnType) != 0 || file.Write(static_cast<int>(procType)) != 0) {
    return -1;
  }
  for (int i = 0; i < maxArgs; ++i) {
    const ProcInterfaceArg& arg = args[static_cast<std::size_t>(i)];
    if (file.WriteString(arg.name()) != 0 || file.Write(static_cast<int>(arg.usage)) != 0 ||
        file.Write(arg.type) != 0) {
      return -1;
    }
  }
  return 0;
}

// Reads straight into the members, so after a -1 the object may be half filled and should not be
// used.
int ProcInterface::ReadUpCall(FormattedFile& file) {
  int kind = 0;
  if (file.ReadString(enclosingScopeName) != 0 || file.Read(maxArgs) != 0 ||
      file.Read(returnType) != 0 || file.Read(kind) != 0) {
    return -1;
  }
  // Only the kinds a reader can act on; anything else marks a damaged row.
  if (kind < PI_PROGRAM || kind > PI_ILLEGAL || maxArgs < -1) return -1;
  procType = static_cast<ProcInterfaceType>(kind);
  // A count of -1 passes through unchanged, so "not known" survives a round trip. For other counts
  // this makes room for exactly the arguments the loop adds through InitNextArg.
  AllocateAllArgs(maxArgs);
  for (int i = 0; i < maxArgs; ++i) {
    std::string name;
    int usage = 0;
    int type = 0;
    if (file.ReadString(name) != 0 || file.Read(usage) != 0 || file.Read(type) != 0) return -1;
    // Checked before the cast, so that only declared usages enter the enum.
    if (usage < PI_LABEL || usage > PI_EXPRESSION) return -1;
    InitNextArg(static_cast<ProcInterfaceArgUsage>(usage), type, name.c_str());
  }
  return 0;
}

void ProcInterface::DumpUpCall() const {
  std::fprintf(stderr, "ProcInterface: scope(%s) procType(%d) returnType(%d)\n",
               enclosingScopeName.c_str(), static_cast<int>(procType), returnType);
  for (const ProcInterfaceArg& arg : args) {
    std::fprintf(stderr, "ProcInterfaceArg(%s): type(%d) usage(%d)\n", arg.name().c_str(), arg.type,
                 static_cast<int>(arg.usage));
  }
}

// --- comparisons ------------------------------------------------------------------

int ReturnTypesConsistent(const ProcInterface& a, const ProcInterface& b) {
  // Type 0 means unknown and fits anything. The kinds are not compared, but a subroutine call
  // carries kNoResultType (11), so it still clashes here with a function whose type is, say, 4.
  const bool both_known = a.returnType != 0 && b.returnType != 0;
  return both_known && a.returnType != b.returnType ? TYPE_MATCH_ERROR : TYPE_MATCH_OK;
}

int ArgCountConsistent(const ProcInterface& a, const ProcInterface& b) {
  // A call without arguments has count 0 and clashes with a definition of 2; a name merely passed
  // on has -1 and fits any count.
  if (a.maxArgs == -1 || b.maxArgs == -1 || a.maxArgs == b.maxArgs) return TYPE_MATCH_OK;
  return TYPE_MATCH_ERROR;
}

int NumberArgsToTestForConsistency(const ProcInterface& a, const ProcInterface& b) {
  // Counts 3 and 3 give 3 pairs; -1 and 3, or -1 twice, give 0 because at least one side has no
  // arguments to look at.
  return a.maxArgs == b.maxArgs && a.maxArgs != -1 ? a.maxArgs : 0;
}

// Position i must exist on both sides, which NumberArgsToTestForConsistency ensures for the loop
// in Consistent. Usage matters only as procedure or not: a variable and an expression are compared
// by type alone.
int ArgPairConsistent(const ProcInterface& a, const ProcInterface& b, int i) {
  const ProcInterfaceArg* first = a.Arg(i);
  const ProcInterfaceArg* second = b.Arg(i);
  KORVEX_ASSERT(first != nullptr && second != nullptr);
  const bool first_proc = first->usage == PI_PROCEDURE;
  const bool second_proc = second->usage == PI_PROCEDURE;
  if (first_proc != second_proc) return TYPE_MATCH_ERROR;
  if (first_proc && (first->type == 0 || second->type == 0)) return TYPE_MATCH_OK;
  return TypeMatch(first->type, second->type);
}

int Consistent(const ProcInterface& a, const ProcInterface& b) {
  // Result and count can only be right or wrong, so an error there ends the comparison before any
  // argument is read.
  if (ReturnTypesConsistent(a, b) == TYPE_MATCH_ERROR) return TYPE_MATCH_ERROR;
  if (ArgCountConsistent(a, b) == TYPE_MATCH_ERROR) return TYPE_MATCH_ERROR;
  int worst = TYPE_MATCH_OK;
  const int count = NumberArgsToTestForConsistency(a, b);
  // The CompTypeMatch values rise with severity, so the maximum is the worst: pairs rated 0, 1, 0
  // give 1, a warning.
  for (int i = 0; i < count; ++i) worst = std::max(worst, ArgPairConsistent(a, b, i));
  return worst;
}

// --- NeedProvSet -------------------------------------------------------------------

NeedProvSet::NeedProvSet(const NeedProvSet& other)
    : NamedObjectTable(), module_name(other.module_name) {
  // Copies entry by entry so that each set owns its own interfaces. The cast relies on the entries
  // being ProcInterface objects, the type that NewEntry and AddInterface supply.
  for (NamedObject* entry : other) {
    AddEntry(std::make_unique<ProcInterface>(*static_cast<ProcInterface*>(entry)));
  }
}

std::unique_ptr<NamedObject> NeedProvSet::NewEntry() const {
  return std::make_unique<ProcInterface>();
}

// Callers test the result for null to learn whether the name has been recorded yet. The pointer
// refers to the set's own entry, not to a copy.
ProcInterface* NeedProvSet::GetEntry(std::string_view name) const {
  return static_cast<ProcInterface*>(QueryEntry(name));
}

}  // namespace korvex
