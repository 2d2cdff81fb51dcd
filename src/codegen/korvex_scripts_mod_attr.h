// KorvexScriptsModAttr: the translation scripts of a module, cached with the
// module inside the program's cache. Computing or reading it translates the
// module. The scripts depend on the whole program (an edit of another module
// can make a formal of this one active) and on the options of the analysis,
// so what they were computed from is stored beside them: cached scripts are
// used only when the program's files and the options are the same as when
// they were computed, and always equal what an empty cache would give.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "codegen/module_scripts.h"
#include "repository/attribute.h"

namespace korvex {

class FortranModule;

inline constexpr const char* kKorvexScriptsModAttr = "KorvexScriptsModAttr";

class KorvexScriptsModAttr : public Attribute {
 public:
  explicit KorvexScriptsModAttr(AttributedFile* file);

  bool DependentOptionUpCall(std::string_view) const override { return false; }
  // ComputeModuleScripts, then KvtTranslateModule.
  int ComputeUpCall() override;
  // What the scripts were computed from, then the scripts.
  int WriteUpCall(FormattedFile& file) const override;
  // Fails (so the scripts are computed afresh) when the program or the
  // options changed since; else KvtTranslateModule with the read scripts.
  int ReadUpCall(FormattedFile& file) override;

  const ModuleScripts& Scripts() const { return scripts_; }
  // 0 when the module's translation completed (or was not needed).
  int TranslationStatus() const { return translationStatus_; }

 private:
  void TranslateWithScripts();

  ModuleScripts scripts_;
  std::string provenance_;
  int translationStatus_ = 0;
};

// The program state and options the module's scripts are computed from: the
// program's files with their stamps and every option binding.
std::string ScriptsProvenance(const AttributedFile& module);

// Attaches the attribute (which translates the module), saves the module's
// new attributes and detaches it. Returns 0, or -1 when the attribute could
// not be attached ("Failed to retrieve adScript for %s.\n") or the
// translation did not complete (the post-processor failed).
int KorvexScriptsBuildAndProcess(FortranModule& module);

}  // namespace korvex
