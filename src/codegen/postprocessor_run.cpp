// The post-processor run: argument vector, direct start on PATH, outcome.
#include "codegen/postprocessor_run.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "options/binding_opt.h"

// Turns the bound options into an argument vector, starts the program with the current environment
// and converts its wait status into an outcome. RunPostprocessor drives this: KnappArguments
// flattens the command, RunProgram spawns the child and blocks until it ends, and Describe words a
// failure for standard error. The outcome is also returned, so a caller can still act on a failure
// already reported.
extern char** environ;

namespace korvex {

KnappCommand KnappCommandFromOptions(std::string preProcessedPath) {
  KnappCommand command;
  if (const char* dir = BindingGetOpt("AD_TEMPLATE_DIR")) command.templateDir = dir;
  const char* exception = BindingGetOpt("AD_EXCEPTION_FLAVOR");
  const char* tessaline = BindingGetOpt("AD_TESSALINE_FLAVOR");
  // An unbound flavor becomes an empty string, which KnappArguments still passes as an argument of
  // its own, so each flag keeps a value after it.
  command.exceptionFlavor = exception != nullptr ? exception : "";
  command.tessalineFlavor = tessaline != nullptr ? tessaline : "";
  command.preProcessedPath = std::move(preProcessedPath);
  return command;
}

std::vector<std::string> KnappArguments(const KnappCommand& command) {
  std::vector<std::string> argv{kPostprocessorName};
  if (command.templateDir) argv.insert(argv.end(), {"-L", *command.templateDir});
  argv.insert(argv.end(), {"-exception", command.exceptionFlavor, "-saxpy", command.tessalineFlavor,
                           command.preProcessedPath});
  return argv;
}

std::string PostprocessorOutcome::Describe() const {
  switch (kind) {
    case Kind::kSucceeded:
      return "succeeded";
    case Kind::kNotFound:
      return "not found on PATH";
    case Kind::kNotStarted:
      return std::string("could not be started (") + std::strerror(code) + ")";
    case Kind::kExited:
      return "exit status " + std::to_string(code);
    case Kind::kSignalled:
      return "killed by signal " + std::to_string(code);
  }
  return "unknown outcome";
}

namespace {

PostprocessorOutcome OutcomeOfWait(int status) {
  if (WIFEXITED(status)) {
    // The default outcome is kSucceeded with code 0; an exit status of 3 goes on to give kExited
    // with code 3.
    if (WEXITSTATUS(status) == 0) return {};
    return {PostprocessorOutcome::Kind::kExited, WEXITSTATUS(status)};
  }
  if (WIFSIGNALED(status)) return {PostprocessorOutcome::Kind::kSignalled, WTERMSIG(status)};
  return {PostprocessorOutcome::Kind::kExited, -1};
}

}  // namespace

PostprocessorOutcome RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  // The pointers borrow the strings of argv, which must hold at least the program name and stay
  // unchanged until the spawn returns.
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  // Messages of korvex and of the child must come out in order.
  std::fflush(stderr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so the checks below read the result and not
  // errno.
  const int error = posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ);
  if (error == ENOENT) return {PostprocessorOutcome::Kind::kNotFound, error};
  if (error != 0) return {PostprocessorOutcome::Kind::kNotStarted, error};
  int status = 0;
  pid_t ended = -1;
  // A handled signal can interrupt the wait with EINTR while the child still runs, so the wait is
  // repeated.
  do {
    ended = waitpid(pid, &status, 0);
  } while (ended < 0 && errno == EINTR);
  if (ended != pid) return {PostprocessorOutcome::Kind::kNotStarted, errno};
  return OutcomeOfWait(status);
}

PostprocessorOutcome RunPostprocessor(const KnappCommand& command, const std::string& modulePath) {
  const PostprocessorOutcome outcome = RunProgram(KnappArguments(command));
  if (!outcome.Succeeded()) {
    std::fprintf(stderr, "Post-processor %s failed on module %s: %s.\n", kPostprocessorName,
                 modulePath.c_str(), outcome.Describe().c_str());
  }
  return outcome;
}

}  // namespace korvex
