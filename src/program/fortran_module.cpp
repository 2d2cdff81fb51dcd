// The Fortran module class, its ".f" suffix handle and the registration of
// its attribute classes.
//
// Every registration of the module's classes is made here, by static objects
// of this one file: a registration in a static library is kept only when its
// object file is linked, and the composition links this file whenever it is
// used, through FortranModule::SuffixHandle. The summary attributes register
// in their own file, which SuffixHandle keeps linked the same way.
#include "program/fortran_module.h"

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
