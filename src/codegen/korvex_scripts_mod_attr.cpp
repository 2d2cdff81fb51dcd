// The translation-scripts attribute of a module and the per-module step of
// the driver.
#include "codegen/korvex_scripts_mod_attr.h"

#include <cstdio>

#include "activity/analysis_inputs.h"
#include "codegen/compute_module_scripts.h"
#include "codegen/module_translation.h"
#include "options/binding_opt.h"
#include "program/composition.h"
#include "program/fortran_module.h"
#include "repository/attribute_constructor.h"
#include "util/formatted_file.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Obtaining a module's scripts here also translates the module: a successful compute and a
// successful read from the cache both end in TranslateWithScripts. A provenance text of option
// bindings and file stamps is stored in front of the scripts, and a read compares it with a
// freshly built one before the scripts are used. The outcome of the translation travels separately
// from the result of the compute or read, and KorvexScriptsBuildAndProcess hands it to the caller.
const AttributeConstructor kScriptsConstructor(kKorvexScriptsModAttr,
                                               ConstructAttribute<KorvexScriptsModAttr>,
                                               FortranModule::RegisterAttributeConstructor);

// Generous: the provenance of a large program is long.
constexpr unsigned kMaxProvenance = 1u << 30;

Composition* Program(const AttributedFile& module) {
  return dynamic_cast<Composition*>(module.Parent());
}

}  // namespace

// The options are walked in sorted order, so the order in which they were bound does not change
// the text. An option AD_TOP with directory d and value f gives the line "AD_TOP=d|f". A module
// whose parent is no Composition gets the option lines alone.
std::string ScriptsProvenance(const AttributedFile& module) {
  StringBuffer text;
  for (BindingOptSortedIterator it(*GlobalBindingOpt); it.Current() != nullptr; ++it) {
    const BindingOptEntry& entry = *it.Current();
    text.Append("%s=%s|%s\n", entry.optName.c_str(), entry.dirName.c_str(), entry.value.c_str());
  }
  if (const Composition* program = Program(module)) {
    for (const auto& [path, stamp] : program->FileStampsNow()) {
      text.Append("%s %ld %lu\n", path.c_str(), static_cast<long>(stamp.lmtime()),
                  static_cast<unsigned long>(stamp.inode()));
    }
  }
  return text.str();
}

KorvexScriptsModAttr::KorvexScriptsModAttr(AttributedFile* file) : Attribute(file) {}

void KorvexScriptsModAttr::TranslateWithScripts() {
  auto* module = dynamic_cast<FortranModule*>(File());
  KORVEX_ASSERT(module != nullptr);
  translationStatus_ = KvtTranslateModule(*module, scripts_);
}

int KorvexScriptsModAttr::ComputeUpCall() {
  Composition* program = Program(*File());
  KORVEX_ASSERT(program != nullptr);
  scripts_ = ComputeModuleScripts(File()->ReferenceFilePathName(), *program);
  provenance_ = ScriptsProvenance(*File());
  // A failed translation does not fail the computation: the 0 below vouches for the scripts only,
  // and the translation's result stays in translationStatus_.
  TranslateWithScripts();
  return 0;
}

int KorvexScriptsModAttr::WriteUpCall(FormattedFile& file) const {
  if (file.WriteString(provenance_, kMaxProvenance) != 0) return -1;
  return scripts_.Write(file);
}

int KorvexScriptsModAttr::ReadUpCall(FormattedFile& file) {
  Composition* program = Program(*File());
  KORVEX_ASSERT(program != nullptr);
  if (file.ReadString(provenance_, kMaxProvenance) != 0 || scripts_.Read(file) != 0) return -1;
  // Scripts made from another program state would differ from fresh ones.
  if (provenance_ != ScriptsProvenance(*File()) || KorvexAnalysisInputsChanged(*program)) {
    // The read has already filled scripts_, so the rejected scripts are dropped before the -1
    // reports that they cannot be used.
    scripts_.Clear();
    return -1;
  }
  TranslateWithScripts();
  return 0;
}

int KorvexScriptsBuildAndProcess(FortranModule& module) {
  auto* attribute = module.AttachAttributeAs<KorvexScriptsModAttr>(kKorvexScriptsModAttr);
  if (attribute == nullptr) {
    std::fprintf(stderr, "Failed to retrieve adScript for %s.\n", module.ReferenceFilePathName());
    return -1;
  }
  // Copied now because the detach below flushes the attribute at once, and it must not be touched
  // after that.
  const int status = attribute->TranslationStatus();
  module.SaveAllNewAttributes();
  module.DetachAttribute(attribute, CACHE_FLUSH_IMMEDIATE);
  return status;
}

}  // namespace korvex
