// The translation state file: its persisted form and the option test.
#include "codegen/translation_state.h"

#include <sys/stat.h>

#include <algorithm>

#include "codegen/translation_files.h"
#include "util/formatted_file.h"

namespace korvex {

const char* const kTransformOptions[15] = {
    "AD_PMAX",
    "AD_SUPPRESS_LDG",
    "AD_SUPPRESS_NUM_COLS",
    "AD_SCALAR_GRADIENTS",
    "AD_FLAVOR",
    "AD_EXCEPTION_FLAVOR",
    "AD_TRACE_RESULTS",
    "AD_TESSALINE_FLAVOR",
    "AD_TESSALINE_USE_64_PTR",
    "AD_SEP",
    "AD_PREFIX",
    "AD_NO_CLEANUP",
    "AD_NO_DIFFERENTIATE",
    "AD_NUM_RHS_VARS",
    "AD_TEMPLATE_DIR",
};

bool TransformOptionsChanged(const BindingOpt& stored, const BindingOpt& current) {
  return std::any_of(std::begin(kTransformOptions), std::end(kTransformOptions),
                     [&](const char* name) { return ChangedOption(stored, current, name); });
}

SourceFiles SourceFilesNow(const std::vector<std::string>& paths) {
  SourceFiles files;
  for (const std::string& path : paths) {
    struct stat info {};
    SourceFileState file{path};
    if (stat(path.c_str(), &info) == 0) {
      file.modifiedNs = ModificationNs(path);
      file.inode = static_cast<unsigned long>(info.st_ino);
    }
    files.push_back(std::move(file));
  }
  return files;
}

std::int64_t LatestModification(const SourceFiles& files) {
  std::int64_t latest = -1;
  for (const SourceFileState& file : files) latest = std::max(latest, file.modifiedNs);
  return latest;
}

namespace {

int WriteSources(FormattedFile& file, const SourceFiles& sources) {
  if (file.Write(static_cast<unsigned>(sources.size())) != 0) return -1;
  for (const SourceFileState& source : sources) {
    if (file.WriteString(source.path, static_cast<unsigned>(source.path.size())) != 0 ||
        file.Write(static_cast<long>(source.modifiedNs)) != 0 || file.Write(source.inode) != 0) {
      return -1;
    }
  }
  return 0;
}

int ReadSources(FormattedFile& file, SourceFiles& sources) {
  unsigned count = 0;
  if (file.Read(count) != 0) return -1;
  sources.clear();
  for (unsigned i = 0; i < count; ++i) {
    SourceFileState source;
    long modified = 0;
    if (file.ReadString(source.path, 1 << 16) != 0 || file.Read(modified) != 0 ||
        file.Read(source.inode) != 0) {
      return -1;
    }
    source.modifiedNs = modified;
    sources.push_back(std::move(source));
  }
  return 0;
}

int WriteDerivativeNames(FormattedFile& file, const DerivativeNameList& names) {
  if (file.Write(static_cast<unsigned>(names.size())) != 0) return -1;
  for (const auto& [procedure, derivative] : names) {
    if (file.WriteString(procedure, static_cast<unsigned>(procedure.size())) != 0 ||
        file.WriteString(derivative, static_cast<unsigned>(derivative.size())) != 0) {
      return -1;
    }
  }
  return 0;
}

int ReadDerivativeNames(FormattedFile& file, DerivativeNameList& names) {
  unsigned count = 0;
  if (file.Read(count) != 0) return -1;
  names.clear();
  for (unsigned i = 0; i < count; ++i) {
    std::string procedure;
    std::string derivative;
    if (file.ReadString(procedure, 1 << 16) != 0 || file.ReadString(derivative, 1 << 16) != 0) {
      return -1;
    }
    names.emplace_back(std::move(procedure), std::move(derivative));
  }
  return 0;
}

bool UsableHead(FormattedFile& file, const FileTimeStamp& moduleNow, FileTimeStamp& stored) {
  int version = 0;
  if (file.Read(version) != 0 || stored.Read(file) != 0) return false;
  return version == kTranslationStateVersion && moduleNow.lmtime() >= stored.lmtime() &&
         moduleNow.inode() == stored.inode();
}

}  // namespace

StateRead ReadTranslationState(const std::string& path, const FileTimeStamp& moduleNow,
                               TranslationState& state) {
  FormattedFile file;
  if (file.Open(path.c_str(), "r") != 0) return StateRead::kUnusable;
  StateRead result = StateRead::kUnusable;
  if (UsableHead(file, moduleNow, state.moduleStamp)) {
    state.options = std::make_unique<BindingOpt>();
    const bool read = state.scripts.Read(file) == 0 && state.options->Read(file) == 0 &&
                      ReadSources(file, state.sources) == 0 &&
                      ReadDerivativeNames(file, state.derivativeNames) == 0;
    result = read ? StateRead::kUsable : StateRead::kDamaged;
  }
  file.Close();
  return result;
}

int WriteTranslationState(const std::string& path, const TranslationState& state) {
  return WriteFileAtomically(path, [&](std::FILE* stream) {
    FormattedFile file(stream);
    if (file.Write(kTranslationStateVersion) != 0 || state.moduleStamp.Write(file) != 0 ||
        state.scripts.Write(file) != 0 || state.options->Write(file) != 0) {
      return -1;
    }
    if (WriteSources(file, state.sources) != 0) return -1;
    return WriteDerivativeNames(file, state.derivativeNames);
  });
}

}  // namespace korvex
