// The Fortran module class, its suffix handles (".f" and the fixed-form
// Fortran 77 suffixes of older systems), the suffixes it refuses because
// they mean preprocessing, and the registration of its attribute classes.
//
// Every registration of the module's classes is made here, by static objects
// of this one file: a registration in a static library is kept only when its
// object file is linked, and the composition links this file whenever it is
// used, through FortranModule::SuffixHandle. The summary attributes register
// in their own file, which SuffixHandle keeps linked the same way.
#include "program/fortran_module.h"

#include <string>
#include <string_view>

#include "program/cache_drop.h"
#include "program/commons_mod_attr.h"
#include "program/composition.h"
#include "program/fort_text_tree_mod_attr.h"
#include "program/fort_tree_mod_attr.h"
#include "program/modify_time_mod_attr.h"
#include "program/need_prov_mod_attr.h"
#include "program/parse_errors_mod_attr.h"
#include "program/proc_summaries_mod_attr.h"
#include "repository/file_suffix_registry.h"
#include "util/reports.h"

namespace korvex {
namespace {

AttributeConstructorRegistry& Registry() {
  static AttributeConstructorRegistry registry;
  return registry;
}

// A Fortran module's time is decided by the module itself.
std::time_t NoModificationTimeFunction(const char*) {
  KORVEX_ASSERT(false);
  return 0;
}

const FileSuffixHandle kFortranSuffix(".f", NewFortranModule, NoModificationTimeFunction,
                                      Composition::RegisterFileSuffixHandle);

// Sources of older systems name fixed-form Fortran 77 so; none of them
// implies a preprocessor there.
const FileSuffixHandle kOtherFortranSuffixes[] = {
    {".for", NewFortranModule, NoModificationTimeFunction, Composition::RegisterFileSuffixHandle},
    {".FOR", NewFortranModule, NoModificationTimeFunction, Composition::RegisterFileSuffixHandle},
    {".f77", NewFortranModule, NoModificationTimeFunction, Composition::RegisterFileSuffixHandle},
    {".F77", NewFortranModule, NoModificationTimeFunction, Composition::RegisterFileSuffixHandle},
};

// The module text is read as it stands: directives would be syntax errors,
// and macros would be read as names.
std::string ExplainPreprocessing(std::string_view suffix, std::string_view fileName) {
  const std::string name(fileName);
  const std::string output = name.substr(0, name.size() - suffix.size()) + ".f";
  return "File suffix " + std::string(suffix) + " for file " + name +
         " means the file must be preprocessed first.\n"
         "Preprocess it, e.g. with gfortran -E -cpp -P " +
         name + " -o " + output + ", and name " + output + " in the composition.\n";
}

const FileSuffixRefusal kPreprocessedSuffixes[] = {
    {".F", ExplainPreprocessing, Composition::RegisterFileSuffixRefusal},
    {".fpp", ExplainPreprocessing, Composition::RegisterFileSuffixRefusal},
    {".FPP", ExplainPreprocessing, Composition::RegisterFileSuffixRefusal},
};

void Register(const AttributeConstructor& constructor) {
  FortranModule::RegisterAttributeConstructor(constructor);
}

const AttributeConstructor kFortTree(kFortTreeModAttr, ConstructAttribute<FortTreeModAttr>,
                                     Register);
const AttributeConstructor kFortTextTree(kFortTextTreeModAttr,
                                         ConstructAttribute<FortTextTreeModAttr>, Register);
const AttributeConstructor kParseErrors(kParseErrorsFortModAttr,
                                        ConstructAttribute<ParseErrorsFortModAttr>, Register);
const AttributeConstructor kNeedProv(kNeedProvModAttr, ConstructAttribute<NeedProvFortModAttr>,
                                     Register);
const AttributeConstructor kCommons(kCommonsModAttr, ConstructAttribute<CommonsFortModAttr>,
                                    Register);
const AttributeConstructor kModifyTime(kModifyTimeModAttr, ConstructAttribute<ModifyTimeModAttr>,
                                       Register);

}  // namespace

std::unique_ptr<AttributedFile> NewFortranModule() { return std::make_unique<FortranModule>(); }

const AttributeConstructorRegistry& FortranModule::GetAttributeConstructorRegistry() const {
  return Registry();
}

void FortranModule::RegisterAttributeConstructor(const AttributeConstructor& constructor) {
  Registry().Register(constructor);
}

const FileSuffixHandle& FortranModule::SuffixHandle() {
  LinkSummaryAttributes();
  return kFortranSuffix;
}

std::time_t FortranModule::GetLastModificationTime() {
  auto* attribute = AttachAttributeAs<ModifyTimeModAttr>(kModifyTimeModAttr, false);
  if (attribute == nullptr) return 0;
  const std::time_t latest = attribute->GetLastModificationTime();
  if (attribute->ChangedUnseen()) {
    DropCachedAttributes(GetRepositoryContext()->CacheLocation(), kModifyTimeModAttr);
    NoteChangeUnseen();
  }
  DetachAttribute(attribute, CACHE_FLUSH_LRU);
  return latest;
}

}  // namespace korvex
