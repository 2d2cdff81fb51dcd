// knapp: turns the pre-processed file X_name.A that korvex writes into the
// final Fortran file X_name.f, replacing the runtime calls left in it by
// their final form from the template files.
//
//   knapp [-L dir] -exception FLAVOUR -saxpy FLAVOUR path/X_name.A
//
// Errors go to standard error as "knapp: file:line: message" with a non-zero
// exit status; the output file is written to a temporary beside it and renamed
// only when everything succeeded, so it is never left half-written.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "call_expander.h"
#include "fixed_form.h"
#include "template_set.h"

namespace korvex {
namespace {

constexpr int kInputError = 1;
constexpr int kUsageError = 2;

struct CommandLine {
  std::string template_dir;
  std::string exception_flavour;
  std::string saxpy_flavour;
  std::string input;
};

int Usage(const char* message) {
  std::fprintf(stderr, "knapp: %s\n", message);
  std::fprintf(stderr,
               "usage: knapp [-L dir] -exception FLAVOUR -saxpy FLAVOUR path/file.A\n"
               "  -exception: verbose, terse, performance, counting or reportonce\n"
               "  -saxpy:     verbose or quiet\n");
  return kUsageError;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Returns 0, or the exit status after a usage message.
int ParseCommandLine(int argc, char** argv, CommandLine& line) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    std::string* target = nullptr;
    if (word == "-L") target = &line.template_dir;
    if (word == "-exception") target = &line.exception_flavour;
    if (word == "-saxpy") target = &line.saxpy_flavour;
    if (target != nullptr) {
      if (i + 1 >= argc) return Usage(("option " + word + " needs a value").c_str());
      *target = argv[++i];
      continue;
    }
    if (!word.empty() && word.front() == '-') return Usage(("unknown option " + word).c_str());
    if (!line.input.empty()) return Usage("only one input file is allowed");
    line.input = word;
  }
  if (line.input.empty()) return Usage("no input file");
  if (line.exception_flavour.empty()) return Usage("-exception is required");
  if (line.saxpy_flavour.empty()) return Usage("-saxpy is required");
  line.exception_flavour = Lower(line.exception_flavour);
  line.saxpy_flavour = Lower(line.saxpy_flavour);
  if (!IsExceptionFlavour(line.exception_flavour))
    return Usage(("unknown exception flavour " + line.exception_flavour).c_str());
  if (!IsSaxpyFlavour(line.saxpy_flavour))
    return Usage(("unknown saxpy flavour " + line.saxpy_flavour).c_str());
  const std::string& input = line.input;
  if (input.size() < 3 || input.compare(input.size() - 2, 2, ".A") != 0 ||
      input[input.size() - 3] == '/')
    return Usage(("the input file name must end in .A: " + input).c_str());
  return 0;
}

// The installed templates lie at ../share/korvex/templates from the program;
// the build copies them to the same place in the build tree.
std::string DefaultTemplateDir() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (length <= 0) return "share/korvex/templates";
  std::string program(buffer.data(), static_cast<std::size_t>(length));
  const auto slash = program.rfind('/');
  return program.substr(0, slash) + "/../share/korvex/templates";
}

int ReadFile(const std::string& path, std::string& content) {
  struct stat info {};
  // A directory opens like a file and reads as empty: refuse anything but a
  // regular file.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  std::ifstream input(path, std::ios::binary);
  if (!input) return -1;
  std::stringstream stream;
  stream << input.rdbuf();
  if (input.bad()) return -1;
  content = stream.str();
  return 0;
}

// mkstemp creates files readable by their owner only; give the output the
// permissions an ordinary new file gets.
int fchmod_like(const std::string& path) {
  const mode_t mask = umask(0);
  umask(mask);
  return chmod(path.c_str(), 0666 & ~mask);
}

// Writes `lines` to a temporary beside `path` and renames it into place.
int WriteAtomically(const std::string& path, const std::vector<std::string>& lines) {
  std::string temporary = path + ".XXXXXX";
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return -1;
  FILE* file = fdopen(descriptor, "w");
  if (file == nullptr) {
    close(descriptor);
    unlink(temporary.c_str());
    return -1;
  }
  bool ok = true;
  for (const auto& line : lines) {
    if (std::fputs(line.c_str(), file) < 0 || std::fputc('\n', file) == EOF) ok = false;
  }
  if (std::fclose(file) != 0) ok = false;
  if (ok) ok = fchmod_like(temporary) == 0;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return -1;
  }
  return 0;
}

}  // namespace

int RunKnapp(int argc, char** argv) {
  CommandLine line;
  if (const int status = ParseCommandLine(argc, argv, line); status != 0) return status;
  const std::string template_dir =
      line.template_dir.empty() ? DefaultTemplateDir() : line.template_dir;
  TemplateSet templates;
  std::string error;
  if (templates.Load(template_dir, error) != 0) {
    std::fprintf(stderr, "knapp: %s\n", error.c_str());
    return kInputError;
  }
  std::string content;
  if (ReadFile(line.input, content) != 0) {
    std::fprintf(stderr, "knapp: %s: cannot read the file\n", line.input.c_str());
    return kInputError;
  }
  FixedFormSource source;
  int error_line = 0;
  std::vector<std::string> output;
  const std::string output_path = line.input.substr(0, line.input.size() - 2) + ".f";
  const auto slash = output_path.rfind('/');
  ExpansionOptions options{
      line.exception_flavour, line.saxpy_flavour,
      slash == std::string::npos ? output_path : output_path.substr(slash + 1)};
  if (ReadFixedForm(content, source, error, error_line) != 0 ||
      ExpandSource(source, templates, options, output, error, error_line) != 0) {
    std::fprintf(stderr, "knapp: %s:%d: %s\n", line.input.c_str(), error_line, error.c_str());
    return kInputError;
  }
  if (WriteAtomically(output_path, output) != 0) {
    std::fprintf(stderr, "knapp: %s: cannot write the file\n", output_path.c_str());
    return kInputError;
  }
  return 0;
}

}  // namespace korvex

int main(int argc, char** argv) { return korvex::RunKnapp(argc, argv); }
