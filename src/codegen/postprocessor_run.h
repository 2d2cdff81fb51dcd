// Running the post-processor knapp on a module's pre-processed output. knapp
// is found by name on PATH and started directly with an argument vector, so
// paths and option values reach it as they are, whatever characters they
// hold; its outcome is reported, never assumed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvex {

inline constexpr const char* kPostprocessorName = "knapp";

// What one knapp run is given.
struct KnappCommand {
  std::optional<std::string> templateDir;  // "-L DIR", only when bound
  std::string exceptionFlavor;             // "-exception FLAVOR"
  std::string tessalineFlavor;             // "-saxpy FLAVOR"
  std::string preProcessedPath;            // the input file, last
};

// The command for `preProcessedPath` from AD_TEMPLATE_DIR,
// AD_EXCEPTION_FLAVOR and AD_TESSALINE_FLAVOR.
KnappCommand KnappCommandFromOptions(std::string preProcessedPath);

// The argument vector, the program name first: knapp [-L DIR] -exception F
// -saxpy S PATH.
std::vector<std::string> KnappArguments(const KnappCommand& command);

// How a run of the post-processor ended.
struct PostprocessorOutcome {
  enum class Kind { kSucceeded, kNotFound, kNotStarted, kExited, kSignalled };
  Kind kind = Kind::kSucceeded;
  int code = 0;  // errno, exit status or signal number

  bool Succeeded() const { return kind == Kind::kSucceeded; }
  // "not found on PATH", "exit status 3", "killed by signal 9", ...
  std::string Describe() const;
};

// Starts argv[0] found on PATH with `argv` (no shell) and waits for it.
PostprocessorOutcome RunProgram(const std::vector<std::string>& argv);

// Runs knapp; on failure reports "Post-processor knapp failed on module %s:
// %s.\n" (module path, reason) on standard error.
PostprocessorOutcome RunPostprocessor(const KnappCommand& command, const std::string& modulePath);

}  // namespace korvex
