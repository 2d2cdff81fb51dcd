// The translation state file of a module: what its last completed
// translation was made from (the module's time stamp, its scripts, the
// options of that run, the derivative names of procedures it used, and the
// exact times of the module file and of every file it includes). Comparing
// it with the present decides whether the module is translated again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codegen/module_scripts.h"
#include "codegen/program_derivative_names.h"
#include "options/binding_opt.h"
#include "repository/file_time_stamp.h"

namespace korvex {

class FormattedFile;

inline constexpr int kTranslationStateVersion = -6;

// The 15 options whose change changes the generated code of every module.
extern const char* const kTransformOptions[15];

// True when any of kTransformOptions differs between the two tables.
bool TransformOptionsChanged(const BindingOpt& stored, const BindingOpt& current);

// One source file of a module as it is on disk: the module file or one of
// its include files.
struct SourceFileState {
  std::string path;
  std::int64_t modifiedNs = -1;
  unsigned long inode = 0;
  bool operator==(const SourceFileState&) const = default;
};
using SourceFiles = std::vector<SourceFileState>;

// The files as they are now.
SourceFiles SourceFilesNow(const std::vector<std::string>& paths);
// The latest modification time of them (-1 when none can be read).
std::int64_t LatestModification(const SourceFiles& files);

struct TranslationState {
  FileTimeStamp moduleStamp;
  ModuleScripts scripts;
  std::unique_ptr<BindingOpt> options;
  SourceFiles sources;
  // The derivative names of the procedures the module defines, calls or
  // passes: a change of them changes its code.
  DerivativeNameList derivativeNames;
};

// Reads the state file. kUnusable: missing, unreadable head, wrong version,
// written for another inode or for a newer module; kDamaged: a usable head
// followed by an unreadable body.
enum class StateRead { kUsable, kUnusable, kDamaged };
StateRead ReadTranslationState(const std::string& path, const FileTimeStamp& moduleNow,
                               TranslationState& state);

// Writes the state file through a temporary; 0 or -1.
int WriteTranslationState(const std::string& path, const TranslationState& state);

}  // namespace korvex
