// Computing, caching and reading the call graph of a composition.
#include "interproc/call_graph_comp_attr.h"

#include <array>
#include <vector>

#include "options/binding_opt.h"
#include "options/registered_options.h"
#include "program/proc_summaries_mod_attr.h"
#include "repository/attribute_constructor.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Computes the call graph of a composition, caches it as an attribute, and offers a walk that
// attaches one attribute per module. The attribute owns its graph through graph_, and both
// computing and reading put a fresh graph there before filling it. Computing goes from
// ComputeUpCall to CallGraph::Build, which gathers the summaries of the modules and hands them to
// BuildFromSummaries. The composition pointer lives only inside the graph, so it has to be fetched
// from the old graph before that one is replaced.
const RegisterOption kCallGraphOptions[] = {RegisterOption("AD_TOP"),
                                            RegisterOption("AD_DUMP_CALLGRAPH")};

// AD_DUMP_CALLGRAPH is registered above but not listed here, so DependentOptionUpCall answers
// false for it.
constexpr std::array<std::string_view, 6> kDependentOptions = {"AD_ALL_SAVED",
                                                               "AD_SLICE",
                                                               "AD_EXCLUDE_PROCS",
                                                               "AD_NAMESHIFT_DEFINED_PROCS",
                                                               "AD_NAMESHIFT_CALLED_PROCS",
                                                               "AD_TOP"};

const AttributeConstructor kConstructor(kCallGraphCompAttr, ConstructAttribute<CallGraphCompAttr>,
                                        Composition::RegisterAttributeConstructor);

}  // namespace

// The summaries of every module stay attached while the graph is built and
// are flushed at once afterwards: the graph keeps nothing of them.
void CallGraph::Build() {
  KORVEX_ASSERT(composition_ != nullptr);
  LinkSummaryAttributes();
  // Each attribute is remembered with its module because detaching needs both, while modules only
  // borrows pointers obtained from those attributes.
  std::vector<std::pair<AttributedFile*, Attribute*>> attached;
  std::vector<const ModuleProcSummaries*> modules;
  for (CompModulesIterator it(*composition_); it.Current() != nullptr; ++it) {
    auto* summaries = it.Current()->AttachAttributeAs<ProcSummariesModAttr>(kProcSummariesModAttr);
    if (summaries == nullptr || summaries->Summaries() == nullptr) {
      KORVEX_FAILED_ASSERTION(
          Format("No procedure summaries for module %s.\n", it.Current()->ReferenceFilePathName()));
    }
    attached.emplace_back(it.Current(), summaries);
    modules.push_back(summaries->Summaries());
  }
  BuildFromSummaries(modules, BindingGetOpt("AD_TOP"));
  for (auto [module, summaries] : attached) {
    module->DetachAttribute(summaries, CACHE_FLUSH_IMMEDIATE);
  }
}

// The cast yields null when the file is not a Composition. The graph then carries that null until
// ComputeUpCall answers -1 for it.
CallGraphCompAttr::CallGraphCompAttr(AttributedFile* file)
    : Attribute(file), graph_(std::make_unique<CallGraph>(dynamic_cast<Composition*>(file))) {}

bool CallGraphCompAttr::DependentOptionUpCall(std::string_view optionName) const {
  for (std::string_view option : kDependentOptions) {
    if (option == optionName) return true;
  }
  return false;
}

int CallGraphCompAttr::ComputeUpCall() {
  Composition* composition = graph_->composition();
  // A program whose modules do not even parse has no checks to ask.
  if (composition == nullptr || composition->NeedProvAttr() == nullptr ||
      composition->CommonsAttr() == nullptr || !composition->IsCompleteAndConsistent()) {
    return -1;
  }
  // Starting from an empty graph keeps nodes of an earlier computation out of the new one. The
  // refusals above come first, so a -1 leaves the old graph in place.
  graph_ = std::make_unique<CallGraph>(composition);
  graph_->Build();
  return 0;
}

int CallGraphCompAttr::WriteUpCall(FormattedFile& file) const { return graph_->Write(file); }

int CallGraphCompAttr::ReadUpCall(FormattedFile& file) {
  Composition* composition = graph_->composition();
  graph_ = std::make_unique<CallGraph>(composition);
  const int code = graph_->Read(file);
  // Whatever was read before the failure is thrown away with the graph that holds it.
  if (code != 0) graph_ = std::make_unique<CallGraph>(composition);
  return code;
}

CallGraphCompAttr* AttachCallGraphCompAttr(Composition& composition) {
  return composition.AttachAttributeAs<CallGraphCompAttr>(kConstructor.name());
}

ModuleInfoIterator::ModuleInfoIterator(Composition& composition, std::string attributeName)
    : modules_(composition), attributeName_(std::move(attributeName)) {
  AttachCurrent();
}

ModuleInfoIterator::~ModuleInfoIterator() { Release(); }

void ModuleInfoIterator::AttachCurrent() {
  attribute_ = nullptr;
  if (AttributedFile* module = modules_.Current()) {
    attribute_ = module->AttachAttribute(attributeName_);
  }
}

// Detaches from the module the walk stands on, so it must run before modules_ moves. Past the last
// module, or after a failed attach, it only clears the pointer.
void ModuleInfoIterator::Release() {
  if (attribute_ != nullptr && modules_.Current() != nullptr) {
    modules_.Current()->DetachAttribute(attribute_, CACHE_FLUSH_IMMEDIATE);
  }
  attribute_ = nullptr;
}

void ModuleInfoIterator::Advance(bool release) {
  if (release) Release();
  // Without release this forgets an attribute that is still attached, so a caller who wants to
  // detach it later must fetch the module and the attribute before advancing. Neither Reset nor
  // the destructor will reach it.
  attribute_ = nullptr;
  ++modules_;
  AttachCurrent();
}

void ModuleInfoIterator::Reset() {
  Release();
  modules_.Reset();
  AttachCurrent();
}

}  // namespace korvex
