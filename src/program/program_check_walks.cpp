// The walks of the program checks over the modules of a composition, and the
// registration of the check attributes with the composition class.
#include <iterator>
#include <string>

#include "program/common_summary.h"
#include "program/commons_comp_attr.h"
#include "program/commons_mod_attr.h"
#include "program/composition.h"
#include "program/need_prov_comp_attr.h"
#include "program/need_prov_mod_attr.h"
#include "program/parse_errors_comp_attr.h"
#include "program/parse_errors_mod_attr.h"
#include "program/proc_summaries_mod_attr.h"
#include "program/program_checks.h"

namespace korvex {
namespace {

// Computes the composition-wide checks from attributes of the single modules. Each ComputeUpCall
// clears its old results, walks the modules, attaches the attribute it needs, copies what it needs
// into the check and detaches again. A module whose attribute cannot be had is reported by path
// and the walk goes on. The return value is -1 only when the attribute belongs to no composition;
// problems found in modules still give 0. The constants here register the check classes during
// static initialization.
const AttributeConstructor kParseErrorsCheck(kParseErrorsCompAttr,
                                             ConstructAttribute<ParseErrorsCompAttr>,
                                             Composition::RegisterAttributeConstructor);
const AttributeConstructor kNeedProvCheck(kNeedProvCompAttr, ConstructAttribute<NeedProvCompAttr>,
                                          Composition::RegisterAttributeConstructor);
const AttributeConstructor kCommonsCheck(kCommonsCompAttr, ConstructAttribute<CommonsCompAttr>,
                                         Composition::RegisterAttributeConstructor);

// Calls visit(module, path) for every module of the composition the
// attribute belongs to, in module order; false when it belongs to none.
template <typename Visit>
bool ForEachModule(const Attribute& attribute, Visit visit) {
  const auto* composition = dynamic_cast<const Composition*>(attribute.File());
  // A null File() also ends here, since the cast of a null pointer is null.
  if (composition == nullptr) return false;
  for (CompModulesIterator it(*composition); it.Current() != nullptr; ++it) {
    AttributedFile* file = it.Current();
    const char* path = file->ReferenceFilePathName();
    // A std::string must not be built from a null pointer, so a missing path becomes "".
    visit(*file, std::string(path != nullptr ? path : ""));
  }
  return true;
}

// Null means either that nothing was attached or that the attribute has another class; in the
// second case the reference just taken is given back. A caller that gets a non-null result must
// detach it.
template <typename T>
T* AttachModuleAttribute(AttributedFile& file, const char* name) {
  Attribute* attached = file.AttachAttribute(name);
  auto* typed = dynamic_cast<T*>(attached);
  if (typed == nullptr && attached != nullptr)
    file.DetachAttribute(attached, CACHE_FLUSH_IMMEDIATE);
  return typed;
}

// A module's interface is usable only when it has both sets.
NeedProvModAttr* AttachInterface(AttributedFile& file) {
  auto* attr = AttachModuleAttribute<NeedProvModAttr>(file, kNeedProvModAttr);
  if (attr != nullptr && (attr->needs == nullptr || attr->provs == nullptr)) {
    // The caller sees null and will not detach, so the reference has to be given back here.
    file.DetachAttribute(attr, CACHE_FLUSH_IMMEDIATE);
    return nullptr;
  }
  return attr;
}

}  // namespace

int LinkProgramChecks() {
  // The common-block check reads the summaries that this collection makes.
  LinkSummaryAttributes();
  // The count returned is the length of this array, now 3, so a new check has to be listed here to
  // be counted.
  const AttributeConstructor* checks[] = {&kParseErrorsCheck, &kNeedProvCheck, &kCommonsCheck};
  return static_cast<int>(std::size(checks));
}

int ParseErrorsCompAttr::ComputeUpCall() {
  oss.DeallocateStrings();
  const bool walked = ForEachModule(*this, [this](AttributedFile& file, const std::string& path) {
    auto* listing = AttachModuleAttribute<ParseErrorsFortModAttr>(file, kParseErrorsFortModAttr);
    if (listing == nullptr) {
      ReportMissingListing(path);
      return;
    }
    // The listing is used before the detach, because the reference held here is what keeps it in
    // use.
    AddModuleListing(path, listing->oss);
    file.DetachAttribute(listing, CACHE_FLUSH_IMMEDIATE);
  });
  return walked ? 0 : -1;
}

// Every definition must be known before any call is checked.
int NeedProvCompAttr::ComputeUpCall() {
  Reset();
  const bool walked = ForEachModule(*this, [this](AttributedFile& file, const std::string& path) {
    NeedProvModAttr* interface = AttachInterface(file);
    if (interface == nullptr) {
      ReportMissingInterface(path);
      return;
    }
    AddProvides(path, *interface->provs);
    file.DetachAttribute(interface, CACHE_FLUSH_IMMEDIATE);
    file.SaveAllNewAttributes();
  });
  if (!walked) return -1;
  // If module A calls a routine defined in a later module B, checking A during the first walk
  // would miss B's definition. The result is ignored because the first walk has already
  // established that there is a composition.
  ForEachModule(*this, [this](AttributedFile& file, const std::string& path) {
    NeedProvModAttr* interface = AttachInterface(file);
    if (interface == nullptr) return;  // reported by the first pass
    CheckNeeds(path, *interface->needs);
    file.DetachAttribute(interface, CACHE_FLUSH_IMMEDIATE);
  });
  return 0;
}

int CommonsCompAttr::ComputeUpCall() {
  errs.DeallocateStrings();
  commons.Clear();
  const bool walked = ForEachModule(*this, [this](AttributedFile& file, const std::string& path) {
    auto* summaries = AttachModuleAttribute<CommonsModAttr>(file, kCommonsModAttr);
    // An attribute without its summaries is treated like a missing one, but it was attached and so
    // must still be detached.
    if (summaries == nullptr || summaries->mcs == nullptr) {
      if (summaries != nullptr) file.DetachAttribute(summaries, CACHE_FLUSH_IMMEDIATE);
      ReportMissingSummaries(path);
      return;
    }
    for (NamedObject* routine : *summaries->mcs) {
      const auto& procedure = static_cast<const ProcCommonSummary&>(*routine);
      for (NamedObject* block : procedure.GetSummaries()) {
        const auto& entry = static_cast<const ProcCommonSummariesEntry&>(*block);
        // Called once per block and procedure, so a block declared in two procedures is added
        // twice, each time with its own procedure name and size. The casts above rely on the
        // tables holding exactly these entry classes.
        AddCommonBlock(path, procedure.Name(), entry.Name(), static_cast<int>(entry.Size()));
      }
    }
    file.DetachAttribute(summaries, CACHE_FLUSH_IMMEDIATE);
  });
  return walked ? 0 : -1;
}

}  // namespace korvex
