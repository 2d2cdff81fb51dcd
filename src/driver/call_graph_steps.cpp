// Call graph, check-only run, module output names and top procedure.
#include "driver/call_graph_steps.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "activity/activity_queries.h"
#include "codegen/translation_files.h"
#include "interproc/call_graph_comp_attr.h"
#include "options/binding_opt.h"
#include "options/registered_options.h"
#include "program/composition.h"
#include "program/proc_summary.h"
#include "util/paths.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Takes a program that opened correctly to the point where its modules can be translated. The call
// graph is attached first and the later steps borrow it: a check-only run releases it and stops,
// and any other run has its output names compared and its top procedure looked up. A program that
// cannot go on is reported through KORVEX_FATAL, so the caller has no error status to test.
const RegisterOption kCallGraphStepOptions[] = {
    RegisterOption("AD_CHECK_COMPOSITION"),
    RegisterOption("AD_DUMP_CALLGRAPH"),
    RegisterOption("AD_TOP"),
};

// Modules whose translations would write the same output files: the same
// file name in different folders, or names that differ only in their
// Fortran suffix (a.f and a.for both give g_a.f).
struct OutputNameGroup {
  std::string derivativeFile;
  std::vector<std::string> paths;
};

// Groups and the paths within them keep the order in which the composition yields its modules. For
// x/a.f, b.f and y/a.for the result is two groups: one with x/a.f and y/a.for, one with b.f alone.
std::vector<OutputNameGroup> GroupByOutputName(const Composition& composition) {
  std::vector<OutputNameGroup> groups;
  for (CompModulesIterator it(composition); it.Current() != nullptr; ++it) {
    const char* path = it.Current()->ReferenceFilePathName();
    // A null path must not reach the std::string built from it below.
    if (path == nullptr) continue;
    const std::string output = ModuleFileNamesFromOptions(path).finalBaseName;
    auto group = groups.begin();
    while (group != groups.end() && group->derivativeFile != output) ++group;
    if (group == groups.end()) {
      groups.push_back({output, {path}});
    } else {
      group->paths.emplace_back(path);
    }
  }
  return groups;
}

// Chooses the wording of the message: x/a.f and y/a.f share a.f, while a.f and a.for clash only in
// their output.
bool ShareBaseName(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (LastPathComponent(path) != LastPathComponent(paths.front())) return false;
  }
  return true;
}

std::string Lowered(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative char values
  // other than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

CallGraphCompAttr* AttachProgramCallGraph(Composition& composition) {
  CallGraphCompAttr* attribute = AttachCallGraphCompAttr(composition);
  if (attribute == nullptr) {
    // Closed here because the fatal report ends the run before a caller could do it.
    composition.Close();
    KORVEX_FATAL("Unable to build the call graph of the program.\n");
  }
  if (OptIsTrue("AD_DUMP_CALLGRAPH")) DumpCallGraph(attribute->Graph());
  return attribute;
}

bool FinishCheckOnlyRun(Composition& composition, CallGraphCompAttr* callGraph) {
  if (!OptIsTrue("AD_CHECK_COMPOSITION")) return false;
  std::fputs("\nProgram appears to be correct and consistent.\n", stderr);
  // The graph is detached before its composition closes; the caller must not use the pointer after
  // a true answer.
  composition.DetachAttribute(callGraph, CACHE_FLUSH_LRU);
  composition.Close();
  return true;
}

void CheckDuplicateOutputNames(const Composition& composition) {
  StringBuffer message;
  // The clashes of all groups are gathered before the run ends, so one run names every module to
  // rename.
  for (const OutputNameGroup& group : GroupByOutputName(composition)) {
    if (group.paths.size() < 2) continue;
    if (ShareBaseName(group.paths)) {
      message.Append("Multiple different modules have basename %s:\n",
                     LastPathComponent(group.paths.front()).c_str());
    } else {
      message.Append("Multiple different modules would be translated to %s:\n",
                     group.derivativeFile.c_str());
    }
    for (const std::string& path : group.paths) message.Append(" %s\n", path.c_str());
    message.Append("\n");
  }
  if (!message.str().empty()) KORVEX_FATAL(message.str());
}

void CheckTopProcedure(const CallGraph& graph) {
  const char* top = BindingGetOpt("AD_TOP");
  KORVEX_ASSERT(top != nullptr);
  // The lookup uses the lower-case name, so AD_TOP=FOO finds the node foo.
  CallGraphNode* node = graph.LookupNode(Lowered(top));
  KORVEX_ASSERT(node != nullptr);
  if (node->procType == ProcType_PGM) {
    KORVEX_FATAL(
        Format("Top procedure %s is a program unit.\n"
               "Only functions and subroutines may be specified as top.\n",
               top));
  }
  // The first question the analysis answers: it solves the reachability
  // problem, which every later problem reads.
  KORVEX_ASSERT(isReachableFromTop(*node));
}

}  // namespace korvex
