// The files a module's translation keeps in the output directory (their
// names, the backup of the pre-processed output, the "newer" test at full
// file-system time resolution) and the writing of an output through a
// temporary file that is renamed into place, so that an interrupted run never
// leaves a half-written file that a later run would trust.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

struct ModuleFileNames {
  std::string baseName;       // B: the module file name without directory
  std::string finalBaseName;  // X + "_" + R + ".f"
  std::string outputDir;      // D, ending in "/"
  std::string preProcessed;   // D + X + "_" + R + ".A"
  std::string auxiliary;      // D + X + "_" + R + ".aux"
  std::string finalOutput;    // D + X + "_" + R + ".f"
  std::string backup;         // D + X + "_" + R + ".A~"
  std::string stateFile;      // D + "." + B
};

// The names for the module at `modulePath`; a base name without a "." is an
// assertion report. The derivative code is always written as ".f", whatever
// the module's suffix (".FOR", ".f77", ...): gfortran compiles that as fixed
// form without a preprocessor, and knapp writes it so.
ModuleFileNames MakeModuleFileNames(std::string_view modulePath, std::string_view outputDir,
                                    std::string_view prefix);

// The names from AD_OUTPUT_DIR (a path option) and AD_PREFIX.
ModuleFileNames ModuleFileNamesFromOptions(std::string_view modulePath);

// Modification time in nanoseconds; -1 when the file cannot be read.
std::int64_t ModificationNs(const std::string& path);

// True when `source` was modified strictly later than `output`, at the
// finest resolution the file system records.
bool NewerThan(std::int64_t sourceNs, const std::string& output);

// Removes the old backup, copies (hard link) `file` to `backup`, removes
// `file`, with the messages of each failure; a failed removal of `file` is an
// assertion report.
void BackUpAndDelete(const std::string& file, const std::string& backup);

// Makes `backup` a hard link of `file` and leaves `file` in place, so that a
// run overlapping this one (or its post-processor) never finds `file`
// missing; the link is made under a name of this process and renamed over
// the backup, so that two runs backing up at once both succeed. Prints the
// message of a failed link.
void BackUp(const std::string& file, const std::string& backup);

// Removes the file when it exists; 0, or -1 when it exists and stays.
int RemoveIfPresent(const std::string& path);

// Writes `path` through `write` into a temporary file beside it, which is
// renamed to `path` only when `write` returned 0 and the file was closed
// without error. The temporary never outlives the call. 0 or -1.
int WriteFileAtomically(const std::string& path, const std::function<int(std::FILE*)>& write);

}  // namespace korvex
