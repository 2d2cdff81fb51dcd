// The translation of one module: decision, translation, post-processor.
#include "codegen/module_translation.h"

#include <cstdio>
#include <string>
#include <vector>

#include "codegen/kvt_compile.h"
#include "codegen/postprocessor_run.h"
#include "codegen/program_derivative_names.h"
#include "codegen/translation_files.h"
#include "codegen/translation_flags.h"
#include "codegen/translation_state.h"
#include "codegen/unsupported_constructs.h"
#include "options/binding_opt.h"
#include "program/fort_text_tree_mod_attr.h"
#include "program/fort_tree_mod_attr.h"
#include "program/fortran_module.h"
#include "program/modify_time_mod_attr.h"
#include "syntax/export.h"
#include "syntax/fort_text_tree.h"
#include "syntax/fortran_text_hooks.h"
#include "util/paths.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

constexpr const char* kWriteHints =
    "     Out of disk space?\n"
    "     Bad file or directory permissions?\n";

[[noreturn]] void FailedWriting(const char* format, const std::string& path) {
  StringBuffer message;
  message.Append(format, path.c_str());
  message.Append("%s", kWriteHints);
  KORVEX_FATAL(message.str());
}

// The module file and every file it includes, as recorded with the module.
std::vector<std::string> ModuleSourcePaths(FortranModule& module) {
  std::vector<std::string> paths{module.ReferenceFilePathName()};
  module.GetLastModificationTime();  // records the files again when one changed
  auto* times = module.AttachAttributeAs<ModifyTimeModAttr>(kModifyTimeModAttr, false);
  if (times == nullptr) return paths;
  for (const NamedObject* entry : times->Table()) {
    if (entry->name() != paths.front()) paths.push_back(entry->name());
  }
  module.DetachAttribute(times, CACHE_FLUSH_LRU);
  return paths;
}

// Whether the stored state shows a translation made from other scripts,
// options, source files or derivative names of procedures than the present
// ones.
bool StateDiffers(const std::string& stateFile, const TranslationState& now) {
  TranslationState stored;
  if (ReadTranslationState(stateFile, now.moduleStamp, stored) != StateRead::kUsable) return true;
  return !(now.scripts == stored.scripts) ||
         TransformOptionsChanged(*stored.options, *now.options) || stored.sources != now.sources ||
         stored.derivativeNames != now.derivativeNames;
}

bool OutputsStale(const ModuleFileNames& names, std::int64_t latestSource) {
  for (const std::string* output : {&names.preProcessed, &names.auxiliary, &names.finalOutput}) {
    if (!FileExists(*output) || NewerThan(latestSource, *output)) return true;
  }
  return false;
}

// Nothing of an earlier translation outlives a module that became inactive.
void RemoveOutputsOfInactiveModule(const ModuleFileNames& names) {
  if (FileExists(names.preProcessed)) BackUpAndDelete(names.preProcessed, names.backup);
  RemoveIfPresent(names.auxiliary);
  RemoveIfPresent(names.finalOutput);
}

int Retranslate(const std::string& modulePath, const ModuleScripts& scripts,
                const ModuleFileNames& names) {
  // Until the translation completes, no state file and no final output may
  // claim that it did. The old pre-processed file stays until the new one
  // replaces it in one step: another run's post-processor may be reading it.
  RemoveIfPresent(names.stateFile);
  if (FileExists(names.preProcessed)) BackUp(names.preProcessed, names.backup);
  RemoveIfPresent(names.finalOutput);
  return Translate(modulePath, scripts, names.preProcessed, names.auxiliary);
}

void WritePreKnappFile(FortTextTree& text, const std::string& path) {
  const CommentHandlers handlers = TranslationCommentHandlers();
  const int written = WriteFileAtomically(path, [&](std::FILE* stream) {
    return ftt_ExportToFile(text, stream, kTranslationContinuation, &handlers);
  });
  if (written != 0) FailedWriting("Failed opening output file %s\n", path);
}

// `warnings` head the auxiliary file, as they stand on standard error.
void WriteAuxiliaryAndCompile(FortTree& tree, const ModuleScripts& scripts,
                              const std::string& modulePath, const std::string& path,
                              const std::string& warnings) {
  // The translation extends the active sets; the caller's scripts stay.
  ModuleScripts working = scripts;
  const int written = WriteFileAtomically(path, [&](std::FILE* stream) {
    FormattedFile auxiliary(stream);
    auxiliary.Printf("%s", warnings.c_str());
    std::unique_ptr<ModuleTransInfo> info = CollectModuleTransInfo(working, tree);
    KvtCompile(*info, working, tree, auxiliary, modulePath);
    return 0;
  });
  if (written != 0) FailedWriting("Failed writing auxiliary file %s.\n", path);
}

// The cached trees must stay those of the source: save them before the
// translation changes them, and never after.
void SaveUnchanged(FortranModule& module, Attribute* attribute) {
  if (attribute->NeedsSaving()) module.SaveAttribute(attribute);
}

}  // namespace

int Translate(const std::string& modulePath, const ModuleScripts& scripts,
              const std::string& preProcessedPath, const std::string& auxiliaryPath) {
  FortranModule module;
  if (module.Open(modulePath, nullptr) != 0) {
    StringBuffer message;
    message.Append("Failed opening module %s.\n     Bad file or directory permissions?\n",
                   modulePath.c_str());
    KORVEX_FATAL(message.str());
  }
  auto* treeAttr = module.AttachAttributeAs<FortTreeModAttr>(kFortTreeModAttr);
  auto* textAttr = module.AttachAttributeAs<FortTextTreeModAttr>(kFortTextTreeModAttr);
  KORVEX_ASSERT(treeAttr != nullptr && textAttr != nullptr && textAttr->Text() != nullptr);
  SaveUnchanged(module, treeAttr);
  SaveUnchanged(module, textAttr);
  treeAttr->AstSelect();
  FortTree& tree = treeAttr->Tree();
  FortTextTree& text = *textAttr->Text();
  int status = 0;
  const AST_INDEX root = ft_Root(tree);
  if (root != ast_null_node) {
    RefuseUnsupportedConstructs(tree, scripts, modulePath);
    RefuseReservedNames(scripts, tree, modulePath);
    // Read from the tree as written, before the translation changes it.
    const std::string warnings = DerivativesLostOutsideSlice(tree, scripts, modulePath);
    std::fprintf(stderr, "%s", warnings.c_str());
    ftt_TreeWillChange(text, root);
    WriteAuxiliaryAndCompile(tree, scripts, modulePath, auxiliaryPath, warnings);
    ftt_TreeChanged(text, root);
    WritePreKnappFile(text, preProcessedPath);
    const KnappCommand command = KnappCommandFromOptions(preProcessedPath);
    status = RunPostprocessor(command, modulePath).Succeeded() ? 0 : -1;
  }
  treeAttr->ClearNeedsSaving();
  textAttr->ClearNeedsSaving();
  module.DetachAttribute(textAttr, CACHE_FLUSH_IMMEDIATE);
  module.DetachAttribute(treeAttr, CACHE_FLUSH_IMMEDIATE);
  module.Close();
  return status;
}

int KvtTranslateModule(FortranModule& module, const ModuleScripts& scripts) {
  SetTranslationFlagsFromOptions();
  const std::string modulePath = module.ReferenceFilePathName();
  const ModuleFileNames names = ModuleFileNamesFromOptions(modulePath);
  const bool vacuous = scripts.IsVacuous();
  if (!vacuous) {
    std::fprintf(stderr, "Differentiate module %s to create %s.\n", names.baseName.c_str(),
                 names.finalBaseName.c_str());
  }
  if (OptIsTrue("AD_NO_TRANSLATE")) return 0;
  TranslationState now;
  now.moduleStamp = module.GetTimeStamp();
  now.scripts = scripts;
  now.options = GlobalBindingOpt->Clone();
  now.sources = SourceFilesNow(ModuleSourcePaths(module));
  if (const ProgramDerivativeNames* names = RunDerivativeNames()) {
    now.derivativeNames = names->ForModule(modulePath);
  }
  const bool changed = StateDiffers(names.stateFile, now);
  if (vacuous) {
    RemoveOutputsOfInactiveModule(names);
  } else if (changed || OutputsStale(names, LatestModification(now.sources))) {
    if (Retranslate(modulePath, scripts, names) != 0) {
      RemoveIfPresent(names.stateFile);
      return -1;
    }
  }
  if (WriteTranslationState(names.stateFile, now) != 0) {
    FailedWriting("Failed writing file in %s.\n", names.outputDir);
  }
  return 0;
}

}  // namespace korvex
