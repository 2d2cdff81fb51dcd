// Opening a program: its composition file, its modules and the program
// checks, and walking its components.
#include "program/composition.h"

#include <algorithm>
#include <cstdio>

#include "program/cache_drop.h"
#include "program/component_stamps_comp_attr.h"
#include "program/composition_file.h"
#include "program/fortran_module.h"
#include "program/modify_time_mod_attr.h"
#include "program/module.h"
#include "program/program_checks.h"
#include "util/paths.h"
#include "util/reports.h"

namespace korvex {
namespace {

AttributeConstructorRegistry& AttributeRegistry() {
  static AttributeConstructorRegistry registry;
  return registry;
}

FileSuffixRegistry& SuffixRegistry() {
  static FileSuffixRegistry registry;
  return registry;
}

const AttributeConstructor kComponentStamps(kComponentStampsCompAttr,
                                            ConstructAttribute<ComponentStampsCompAttr>,
                                            Composition::RegisterAttributeConstructor);

void CopyInto(const OrderedSetOfStrings& from, OrderedSetOfStrings& to) {
  for (int i = 0; i < from.Size(); ++i) to.Append(from[i]);
}

}  // namespace

CompositionS::~CompositionS() {
  if (npcAttr != nullptr) composition->DetachAttribute(npcAttr, CACHE_FLUSH_LRU);
  if (ccAttr != nullptr) composition->DetachAttribute(ccAttr, CACHE_FLUSH_LRU);
}

Composition::~Composition() { Close(); }

void Composition::RegisterAttributeConstructor(const AttributeConstructor& constructor) {
  AttributeRegistry().Register(constructor);
}

void Composition::RegisterFileSuffixHandle(const FileSuffixHandle& handle) {
  SuffixRegistry().Register(handle);
}

void Composition::RegisterFileSuffixRefusal(const FileSuffixRefusal& refusal) {
  SuffixRegistry().Refuse(refusal);
}

const AttributeConstructorRegistry& Composition::GetAttributeConstructorRegistry() const {
  return AttributeRegistry();
}

const FileSuffixRegistry& Composition::GetFileSuffixRegistry() const {
  // Links in the module classes, whose static objects register the Fortran
  // suffixes in this registry.
  FortranModule::SuffixHandle();
  return SuffixRegistry();
}

int Composition::Open(std::string_view path, AttributedFile* parent) {
  KORVEX_ASSERT(!AttributedFile::IsOpen() && attributedCompositionRepr_ == nullptr);
  // Keeps the check classes, which register themselves, in the link.
  LinkProgramChecks();
  attributedCompositionRepr_ = std::make_unique<CompositionS>(this);
  compositionFiles_.clear();
  if (ReadCompositionFile(path, componentNames_, errors_, &compositionFiles_) != 0 ||
      OpenComponents() != 0) {
    attributedCompositionRepr_.reset();
    return -1;
  }
  if (AttributedFile::Open(path, parent) != 0) {
    attributedCompositionRepr_.reset();
    errors_.Append("Failed to create cache entry for composition " + LastPathComponent(path) + ".");
    return -1;
  }
  return RunProgramChecks();
}

// Every component is attempted, so that all that are missing are named.
int Composition::OpenComponents() {
  int result = 0;
  for (int i = 0; i < componentNames_.Size(); ++i) {
    const std::string& component = componentNames_[i];
    if (OpenFile(component) == nullptr) {
      errors_.Append("Unable to open composition component " + LastPathComponent(component) + ".");
      result = -1;
    }
  }
  return result;
}

// Parse errors of any module make the other checks meaningless.
int Composition::RunProgramChecks() {
  bool parseErrors = false;
  if (CompositionCheckAttr* parse = AttachCheck(kParseErrorsCompAttr)) {
    CopyInto(parse->CheckErrors(), errors_);
    parseErrors = parse->CheckErrors().Size() > 0;
    DetachAttribute(parse, CACHE_FLUSH_LRU);
  }
  if (parseErrors) return -1;
  CompositionS& state = *attributedCompositionRepr_;
  state.npcAttr = AttachCheck(kNeedProvCompAttr);
  if (state.npcAttr != nullptr) {
    CopyInto(state.npcAttr->CheckErrors(), errors_);
    CopyInto(state.npcAttr->CheckWarnings(), warnings_);
  }
  state.ccAttr = AttachCheck(kCommonsCompAttr);
  if (state.ccAttr != nullptr) CopyInto(state.ccAttr->CheckErrors(), errors_);
  if (state.npcAttr != nullptr) SaveAttribute(state.npcAttr);
  return 0;
}

// A check whose class is not linked into the program is not run; one that
// cannot be computed is an error of the program.
CompositionCheckAttr* Composition::AttachCheck(const char* name) {
  if (!GetAttributeConstructorRegistry().IsRegistered(name)) return nullptr;
  Attribute* attached = AttachAttribute(name);
  auto* check = dynamic_cast<CompositionCheckAttr*>(attached);
  if (check == nullptr) {
    // A class that does not expose its messages cannot be read as a check.
    if (attached != nullptr) DetachAttribute(attached, CACHE_FLUSH_LRU);
    errors_.Append(std::string("Unable to compute ") + name + " for composition " +
                   LastPathComponent(ReferenceFilePathName()) + ".");
  }
  return check;
}

int Composition::Close() {
  attributedCompositionRepr_.reset();
  return AttributedFile::Close();
}

// A module's stamp already holds the latest time of its own files; a stamp
// rather than a time of 0 keeps a module that cannot tell its time from
// hiding the program's changes.
std::time_t Composition::GetLastModificationTime() {
  std::time_t latest = 0;
  for (const std::string& file : compositionFiles_) {
    const std::time_t time = ModificationTimeOf(file);
    if (time == kNoModificationTime) return 0;
    latest = std::max(latest, time);
  }
  for (CompComponentsIterator it(*this); it.Current() != nullptr; ++it) {
    latest = std::max(latest, it.Current()->GetTimeStamp().lmtime());
  }
  DropCacheOnUnseenChanges();
  return latest;
}

std::vector<std::pair<std::string, FileTimeStamp>> Composition::FileStampsNow() const {
  std::vector<std::pair<std::string, FileTimeStamp>> stamps;
  for (const std::string& file : compositionFiles_) {
    stamps.emplace_back(file, FileTimeStamp::OfFile(file));
  }
  for (CompComponentsIterator it(*this); it.Current() != nullptr; ++it) {
    stamps.emplace_back(it.Current()->ReferenceFilePathName(), it.Current()->GetTimeStamp());
  }
  return stamps;
}

bool Composition::AnyModuleChangedUnseen() const {
  for (CompModulesIterator it(*this); it.Current() != nullptr; ++it) {
    const auto* module = dynamic_cast<const Module*>(it.Current());
    if (module != nullptr && module->ContentChangedUnseen()) return true;
  }
  return false;
}

// The record is attached without the stamp check: it is what tells whether
// the program's stamp can be trusted.
void Composition::DropCacheOnUnseenChanges() {
  auto* record = AttachAttributeAs<ComponentStampsCompAttr>(kComponentStampsCompAttr, false);
  if (record == nullptr) return;
  const bool readFromCache = !record->NeedsSaving();
  if (readFromCache && (record->DiffersFrom(FileStampsNow()) || AnyModuleChangedUnseen())) {
    DropCachedAttributes(GetRepositoryContext()->CacheLocation(), kComponentStampsCompAttr);
    record->ComputeUpCall();
  }
  DetachAttribute(record, CACHE_FLUSH_LRU);
}

OrderedSetOfStrings Composition::Errors() const {
  OrderedSetOfStrings all;
  if (CompositionCheckAttr* npc = NeedProvAttr()) {
    CopyInto(npc->CheckErrors(), all);
    CopyInto(npc->CheckWarnings(), all);
  }
  if (CompositionCheckAttr* cc = CommonsAttr()) CopyInto(cc->CheckErrors(), all);
  return all;
}

bool Composition::IsCompleteAndConsistent() const {
  CompositionCheckAttr* npc = NeedProvAttr();
  CompositionCheckAttr* cc = CommonsAttr();
  KORVEX_ASSERT(npc != nullptr && cc != nullptr);
  return npc->CheckErrors().Size() == 0 && npc->CheckWarnings().Size() == 0 &&
         cc->CheckErrors().Size() == 0;
}

CompositionCheckAttr* Composition::NeedProvAttr() const {
  return attributedCompositionRepr_ != nullptr ? attributedCompositionRepr_->npcAttr : nullptr;
}

CompositionCheckAttr* Composition::CommonsAttr() const {
  return attributedCompositionRepr_ != nullptr ? attributedCompositionRepr_->ccAttr : nullptr;
}

CompModulesIterator::CompModulesIterator(const Composition& composition)
    : composition_(composition) {
  Reset();
}

void CompModulesIterator::Reset() {
  stack_.clear();
  stack_.emplace_back(composition_);
  Settle();
}

// Descends into nested compositions and climbs out of finished ones until
// the top of the stack is a module or the walk is over.
void CompModulesIterator::Settle() {
  while (!stack_.empty()) {
    AttributedFile* current = stack_.back().Current();
    if (current == nullptr) {
      stack_.pop_back();
      if (!stack_.empty()) ++stack_.back();
      continue;
    }
    auto* nested = dynamic_cast<Composition*>(current);
    if (nested == nullptr) return;
    stack_.emplace_back(*nested);
  }
}

void CompModulesIterator::operator++() {
  if (stack_.empty()) return;
  ++stack_.back();
  Settle();
}

AttributedFile* CompModulesIterator::Current() const {
  return stack_.empty() ? nullptr : stack_.back().Current();
}

}  // namespace korvex
