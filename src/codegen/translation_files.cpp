// The output files of a module's translation.
#include "codegen/translation_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "options/binding_opt.h"
#include "repository/file_time_stamp.h"
#include "util/paths.h"
#include "util/reports.h"

namespace korvex {

// Derives the output paths of a module from its path, an output directory and a prefix, and
// provides the file operations that compare, back up, remove and write such files. Replacement
// works through a temporary name followed by a rename, so a reader of the final name sees either
// the old content or the complete new one. Failures come back as -1 or are reported on standard
// error, depending on the function.
ModuleFileNames MakeModuleFileNames(std::string_view modulePath, std::string_view outputDir,
                                    std::string_view prefix) {
  ModuleFileNames names;
  names.baseName = LastPathComponent(modulePath);
  const std::size_t dot = names.baseName.rfind('.');
  KORVEX_ASSERT(dot != std::string::npos);
  // Only the last extension is cut: "flow.v2.f" has the root "flow.v2", and with prefix "g" its
  // final base name is "g_flow.v2.f".
  const std::string root = names.baseName.substr(0, dot);
  names.outputDir = WithTrailingSlash(outputDir);
  const std::string stem = names.outputDir + std::string(prefix) + "_";
  names.finalBaseName = std::string(prefix) + "_" + root + ".f";
  names.preProcessed = stem + root + ".A";
  names.auxiliary = stem + root + ".aux";
  names.finalOutput = stem + root + ".f";
  names.backup = stem + root + ".A~";
  // The state file keeps the extension and takes no prefix: base name "flow.f" in "out/" gives
  // "out/.flow.f".
  names.stateFile = names.outputDir + "." + names.baseName;
  return names;
}

ModuleFileNames ModuleFileNamesFromOptions(std::string_view modulePath) {
  const std::optional<std::string> dir = BindingGetPathOpt("AD_OUTPUT_DIR");
  const char* prefix = BindingGetOpt("AD_PREFIX");
  return MakeModuleFileNames(modulePath, dir.value_or("./"), prefix != nullptr ? prefix : "g");
}

std::int64_t ModificationNs(const std::string& path) { return ModificationTimeNs(path); }

bool NewerThan(std::int64_t sourceNs, const std::string& output) {
  // The comparison is strict, so equal times do not count as newer.
  return sourceNs > ModificationNs(output);
}

int RemoveIfPresent(const std::string& path) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return -1;
}

void BackUpAndDelete(const std::string& file, const std::string& backup) {
  // link refuses an existing target, so the old backup has to go first.
  if (RemoveIfPresent(backup) != 0) {
    std::fprintf(stderr, "Failed to unlink backup file %s prior to making backup\nof file %s.\n",
                 backup.c_str(), file.c_str());
  }
  if (link(file.c_str(), backup.c_str()) != 0) {
    std::fprintf(stderr, "Failed to link file %s to backup file %s.\n", file.c_str(),
                 backup.c_str());
  }
  if (unlink(file.c_str()) != 0) {
    std::fprintf(stderr, "Failed to unlink file %s.\n", file.c_str());
    KORVEX_ASSERT(false);
  }
}

void BackUp(const std::string& file, const std::string& backup) {
  const std::string own = backup + "." + std::to_string(getpid());
  RemoveIfPresent(own);
  // The hard link leaves the file in place, and the rename replaces an existing backup in one
  // step. The process id keeps concurrent runs from sharing the intermediate name.
  if (link(file.c_str(), own.c_str()) != 0 || rename(own.c_str(), backup.c_str()) != 0) {
    RemoveIfPresent(own);
    std::fprintf(stderr, "Failed to link file %s to backup file %s.\n", file.c_str(),
                 backup.c_str());
  }
}

namespace {

// mkstemp creates 0600; outputs get what an ordinary create would give.
int GiveDefaultMode(int descriptor) {
  // The mask can only be read by setting it, so the second call restores it at once.
  const mode_t mask = umask(0);
  umask(mask);
  return fchmod(descriptor, 0666 & ~mask);
}

}  // namespace

int WriteFileAtomically(const std::string& path, const std::function<int(std::FILE*)>& write) {
  std::string temporary = path + ".XXXXXX";
  // mkstemp overwrites the X characters in the string, which from here on names the real file. It
  // lies beside the target, so the rename stays within one directory.
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return -1;
  std::FILE* stream = fdopen(descriptor, "w");
  if (stream == nullptr) {
    close(descriptor);
    unlink(temporary.c_str());
    return -1;
  }
  bool ok = GiveDefaultMode(descriptor) == 0 && write(stream) == 0;
  // The call stands before "&& ok" so that flushing and closing happen even after a failed write.
  ok = std::fflush(stream) == 0 && ok;
  ok = std::fclose(stream) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return -1;
  }
  return 0;
}

}  // namespace korvex
