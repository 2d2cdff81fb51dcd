// Runs one command-line case (a *.case data file, see tests/cases/README.md):
// lays out a fresh working directory, runs the command there with only the
// case's environment, and compares exit status, standard error, standard
// output and output files exactly; then compiles every Fortran file the run
// wrote, so that derivative code gfortran refuses fails the case. Prints what
// differs and exits 1 on failure, 77 when only the compilation could not be
// checked (no gfortran, outside CI).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Takes a case from text to verdict. main has ParseCase split the file into Section values,
// expands the Placeholders in them, and lays out the inputs in a temporary work directory. Run
// then forks the command and captures its output in files outside that directory, and main
// compares the results with the sections. When all of that holds, CompileWritten gets the Fortran
// sources that differ from a snapshot. That snapshot must be taken after the inputs are laid out
// and before the run, or the wrong files would count as written.
struct Section {
  std::string kind;
  std::string arg;
  std::vector<std::string> lines;
  // Set by a closing "noeol" word in the header, for content that must end without a newline.
  bool no_eol = false;
  int line_number = 0;

  // Lines "a" and "b" give "a\nb\n", or "a\nb" with no_eol. A section without lines gives an empty
  // text either way.
  std::string Text() const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    if (no_eol && !text.empty()) text.pop_back();
    return text;
  }
};

struct Placeholders {
  std::string work, bin, share, source;

  std::string Expand(std::string text) const {
    const std::pair<const char*, const std::string*> table[] = {
        {"@WORK@", &work}, {"@BIN@", &bin}, {"@SHARE@", &share}, {"@SOURCE@", &source}};
    for (const auto& [key, value] : table) {
      // The search resumes behind the inserted value, so a value that contains its own key cannot
      // make the loop run forever.
      for (std::size_t pos = text.find(key); pos != std::string::npos;
           pos = text.find(key, pos + value->size())) {
        text.replace(pos, std::strlen(key), *value);
      }
    }
    return text;
  }
};

std::optional<std::vector<Section>> ParseCase(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read case file " + path;
    return std::nullopt;
  }
  std::vector<Section> sections;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("===", 0) == 0) {
      std::istringstream header(line.substr(3));
      Section section;
      section.line_number = number;
      header >> section.kind;
      std::string word;
      std::vector<std::string> words;
      while (header >> word) words.push_back(word);
      if (!words.empty() && words.back() == "noeol") {
        section.no_eol = true;
        words.pop_back();
      }
      // The remaining words are joined with one blank each, so runs of blanks in a header shrink
      // to one.
      for (std::size_t i = 0; i < words.size(); ++i) section.arg += (i ? " " : "") + words[i];
      sections.push_back(std::move(section));
      continue;
    }
    if (sections.empty()) continue;  // comments before the first section
    // A content line that must itself begin with "===" is written with a backslash in front, which
    // is dropped here.
    if (line.rfind("\\===", 0) == 0) line.erase(0, 1);
    sections.back().lines.push_back(line);
  }
  return sections;
}

bool WriteFile(const fs::path& path, const std::string& text) {
  // This error is not examined: if the parent directory is missing, opening the stream fails and
  // the function returns false.
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// An empty optional means the file could not be opened, which callers can tell from a file that is
// merely empty.
std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Exact comparison, except that "@NUM@" in the expected text stands for one or
// more decimal digits (source line numbers in reports, sizes, times).
bool Matches(const std::string& expected, const std::string& actual) {
  static constexpr std::string_view kNumber = "@NUM@";
  std::size_t e = 0, a = 0;
  while (e < expected.size()) {
    if (expected.compare(e, kNumber.size(), kNumber) == 0) {
      const std::size_t start = a;
      while (a < actual.size() && std::isdigit(static_cast<unsigned char>(actual[a]))) ++a;
      if (a == start) return false;
      e += kNumber.size();
      continue;
    }
    if (a >= actual.size() || expected[e] != actual[a]) return false;
    ++e;
    ++a;
  }
  // Text left over in actual is a mismatch too.
  return a == actual.size();
}

// Shows where two texts first differ, with both texts in full when short.
void ReportDifference(const std::string& what, const std::string& expected,
                      const std::string& actual) {
  std::size_t pos = 0;
  while (pos < expected.size() && pos < actual.size() && expected[pos] == actual[pos]) ++pos;
  const auto line = 1 + std::count(expected.begin(), expected.begin() + pos, '\n');
  std::cout << "FAIL: " << what << " differs (first difference at byte " << pos << ", line " << line
            << ")\n--- expected ---\n"
            << expected << "\n--- actual ---\n"
            << actual << "\n--- end ---\n";
}

struct RunResult {
  // Stays -1 unless the child exited or was ended by a signal.
  int status = -1;
  std::string out, err;
};

// Runs program in work with exactly the given environment and waits for it. Output goes to files
// instead of pipes, so the parent can simply wait without draining anything. The result is empty
// only when fork or waitpid fails; trouble in the child shows as status 126 (setup) or 127
// (execve). capture_dir should be absolute, since the child opens its files after changing
// directory.
std::optional<RunResult> Run(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, const fs::path& work,
                             const fs::path& capture_dir) {
  const fs::path out_path = capture_dir / "stdout";
  const fs::path err_path = capture_dir / "stderr";
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // _exit, unlike exit, does not flush the stdio buffers the child copied from the runner, so
    // pending output is not printed twice.
    if (chdir(work.c_str()) != 0) _exit(126);
    // A command that reads standard input gets end of file at once instead of waiting for a
    // terminal.
    const int in_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(126);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // execve wants arrays of char* that end in a null pointer, with the program as the first
    // argument. The strings belong to the caller's vectors, which outlive the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. Descriptor 2 is already redirected, so the message lands in
    // the captured standard error and shows up in the comparison.
    std::fprintf(stderr, "cli_case_runner: cannot run %s: %s\n", program.c_str(),
                 std::strerror(errno));
    _exit(127);
  }
  int wait_status = 0;
  if (waitpid(pid, &wait_status, 0) < 0) return std::nullopt;
  RunResult result;
  if (WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    // Follows the shell's convention: a command ended by SIGABRT (6) reports 134, which a case can
    // expect like any other status.
    result.status = 128 + WTERMSIG(wait_status);
  }
  result.out = ReadFile(out_path).value_or("");
  result.err = ReadFile(err_path).value_or("");
  return result;
}

// Variables of the runner's own environment that the command still needs.
std::vector<std::string> InheritedEnvironment() {
  std::vector<std::string> env;
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"}) {
    // A variable that is not set is left out, not passed as empty.
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// Adds NAME=VALUE, replacing an inherited binding of NAME: the case's own
// value (a PATH of its own, say) is the one the command must see.
void SetVariable(std::vector<std::string>& env, const std::string& binding) {
  // The name keeps its '=', so that setting PATH does not hit a variable whose name merely begins
  // with PATH.
  const std::string name = binding.substr(0, binding.find('=') + 1);
  for (std::string& existing : env) {
    if (existing.rfind(name, 0) == 0) {
      existing = binding;
      return;
    }
  }
  env.push_back(binding);
}

// The Fortran source files below dir, by path relative to it, with their text.
using FortranSnapshot = std::map<fs::path, std::string>;

FortranSnapshot FortranSources(const fs::path& dir) {
  FortranSnapshot files;
  // With an error code the walk ends instead of throwing, and the files found up to then are
  // returned.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::path& path = it->path();
    // Names starting with "." are korvex's translation state files, not code.
    const bool source = path.extension() == ".f" || path.extension() == ".for";
    if (!it->is_regular_file(ec) || !source || path.filename().string().front() == '.') continue;
    files[fs::relative(path, dir)] = ReadFile(path).value_or("");
  }
  return files;
}

// The files of `after` that the run wrote: new ones and changed inputs.
std::vector<fs::path> WrittenSources(const FortranSnapshot& before, const FortranSnapshot& after) {
  std::vector<fs::path> written;
  for (const auto& [path, text] : after) {
    const auto old = before.find(path);
    // Contents are compared, not times, so an input rewritten with the same text does not count as
    // written.
    if (old == before.end() || old->second != text) written.push_back(path);
  }
  return written;
}

// The executable `name` on the runner's own PATH, or empty.
std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // An unset PATH is treated as an empty one, which yields no directories and so an empty result.
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // By POSIX rules an empty PATH entry means the current directory.
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// Only the exact value "true" counts; CI=1 still allows a skip.
bool CompilerRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// The exit status CTest reads as a skipped test (SKIP_RETURN_CODE).
constexpr int kSkipped = 77;

// main fails the case on kRefused and reports it as skipped on kNoCompiler. kRefused also covers a
// missing compiler under CI and a compilation that could not be started.
enum class CompileOutcome { kCompiled, kRefused, kNoCompiler };

// Compiles each written file alone, as fixed-form Fortran 77 with the
// extensions korvex's output may use, into objects beside the working
// directory (so the case's own tree is left as the run left it); shows
// gfortran's messages for every file it refuses.
CompileOutcome CompileWritten(const std::vector<fs::path>& files, const fs::path& work,
                              const fs::path& root) {
  const std::string gfortran = FindOnPath("gfortran");
  if (gfortran.empty()) {
    if (CompilerRequired()) {
      std::cout << "FAIL: gfortran is not on PATH (CI=true), so the Fortran files the case wrote "
                   "cannot be compiled\n";
      return CompileOutcome::kRefused;
    }
    std::cout << "SKIPPED: gfortran is not on PATH; " << files.size()
              << " written Fortran file(s) not compiled\n";
    return CompileOutcome::kNoCompiler;
  }
  const fs::path objects = root / "objects";
  fs::create_directories(objects);
  CompileOutcome outcome = CompileOutcome::kCompiled;
  int number = 0;
  for (const fs::path& file : files) {
    // Objects are numbered because sources in different directories may share a name: a/x.f and
    // b/x.f become 1.o and 2.o.
    const std::string object = (objects / (std::to_string(++number) + ".o")).string();
    const std::vector<std::string> args = {"-c", "-ffixed-form", "-std=legacy",
                                           "-o", object,         (work / file).string()};
    // Run changes into objects first, which is why the source is passed with its work directory in
    // front. Each compilation overwrites the captured output of the one before, which Run has
    // already read.
    const auto result = Run(gfortran, args, InheritedEnvironment(), objects, objects);
    if (result && result->status == 0) continue;
    std::cout << "FAIL: gfortran refuses " << file.string() << " (a case whose output must not "
              << "compile says so with a nocompile section)\n"
              << (result ? result->err + result->out : std::string("gfortran did not run\n"));
    outcome = CompileOutcome::kRefused;
  }
  return outcome;
}

// Status 2 keeps a wrong command line apart from a failed case (1) and a skipped one (77).
int Usage() {
  std::cerr << "usage: cli_case_runner --bin DIR --share DIR --source DIR [--keep] CASE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Placeholders places;
  std::string case_path;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it again as an option or case path. Returns false when nothing follows.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--bin") {
      if (!value(places.bin)) return Usage();
    } else if (arg == "--share") {
      if (!value(places.share)) return Usage();
    } else if (arg == "--source") {
      if (!value(places.source)) return Usage();
    } else if (arg == "--keep") {
      keep = true;
    } else {
      // Whatever is not a known option is taken as the case path, and the last one given wins.
      case_path = arg;
    }
  }
  if (case_path.empty()) return Usage();

  std::string error;
  const auto sections = ParseCase(case_path, error);
  if (!sections) {
    std::cout << "FAIL: " << error << "\n";
    return 1;
  }

  std::string base = (fs::temp_directory_path() / "korvex-case-XXXXXX").string();
  // mkdtemp replaces the X's in place, so base must be writable and holds the real directory name
  // afterwards.
  if (mkdtemp(base.data()) == nullptr) {
    std::cout << "FAIL: cannot make a temporary directory\n";
    return 1;
  }
  const fs::path root = base;
  // Removes the temporary tree on every way out, unless a failing case is kept.
  struct Cleanup {
    fs::path root;
    bool keep = false;
    ~Cleanup() {
      // The error code overload is used because an exception must not leave a destructor.
      std::error_code ec;
      if (!keep) fs::remove_all(root, ec);
    }
  } cleanup{root};
  const fs::path work = root / "work";
  fs::create_directories(work);
  places.work = work.string();

  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> env = InheritedEnvironment();
  // These defaults apply when a case has no such section: it must then exit with 0 and print
  // nothing on either stream.
  int expected_status = 0;
  std::string expected_err, expected_out;
  bool compile_outputs = true;
  // Sections take effect in file order. Files and directories are created at once, args sections
  // add up, and a later env line replaces an earlier one of the same name.
  for (const auto& s : *sections) {
    if (s.kind == "command") {
      const std::string name = places.Expand(s.arg);
      // A bare name is looked for in the --bin directory, not on PATH. A name with a '/' is used
      // as it stands after expansion.
      program = name.find('/') == std::string::npos ? places.bin + "/" + name : name;
    } else if (s.kind == "args") {
      // Each line is one whole argument, with no splitting or quoting, so blanks survive and an
      // empty line passes an empty argument.
      for (const auto& line : s.lines) args.push_back(places.Expand(line));
    } else if (s.kind == "env") {
      for (const auto& line : s.lines) {
        if (!line.empty()) SetVariable(env, places.Expand(line));
      }
    } else if (s.kind == "file") {
      if (!WriteFile(work / places.Expand(s.arg), places.Expand(s.Text()))) {
        std::cout << "FAIL: cannot write input file " << s.arg << "\n";
        return 1;
      }
    } else if (s.kind == "dir") {
      fs::create_directories(work / places.Expand(s.arg));
    } else if (s.kind == "status") {
      expected_status = s.lines.empty() ? 0 : std::atoi(s.lines.front().c_str());
    } else if (s.kind == "stderr") {
      expected_err = places.Expand(s.Text());
    } else if (s.kind == "stdout") {
      expected_out = places.Expand(s.Text());
    } else if (s.kind == "nocompile") {
      // The reason is the text behind the kind in the header, and a case cannot switch compilation
      // off without one.
      if (s.arg.empty()) {
        std::cout << "FAIL: the nocompile section at line " << s.line_number
                  << " gives no reason\n";
        return 1;
      }
      compile_outputs = false;
    } else if (s.kind != "expect" && s.kind != "exists" && s.kind != "absent") {
      // The expect, exists and absent sections wait until after the run. Any other kind stops
      // here, so a misspelt section cannot pass as a check that was never made.
      std::cout << "FAIL: unknown section '" << s.kind << "' at line " << s.line_number << "\n";
      return 1;
    }
  }
  if (program.empty()) {
    std::cout << "FAIL: the case names no command\n";
    return 1;
  }

  const FortranSnapshot inputs = FortranSources(work);
  const auto result = Run(program, args, env, work, root);
  if (!result) {
    std::cout << "FAIL: could not run " << program << "\n";
    return 1;
  }

  // The checks below only ever clear this, so one run reports all its mismatches instead of
  // stopping at the first.
  bool ok = true;
  if (result->status != expected_status) {
    std::cout << "FAIL: exit status " << result->status << ", expected " << expected_status << "\n";
    ok = false;
  }
  if (!Matches(expected_err, result->err)) {
    ReportDifference("standard error", expected_err, result->err);
    ok = false;
  }
  if (!Matches(expected_out, result->out)) {
    ReportDifference("standard output", expected_out, result->out);
    ok = false;
  }
  for (const auto& s : *sections) {
    const fs::path path = work / places.Expand(s.arg);
    if (s.kind == "expect") {
      const auto actual = ReadFile(path);
      if (!actual) {
        std::cout << "FAIL: expected file " << s.arg << " was not written\n";
        ok = false;
      } else if (!Matches(places.Expand(s.Text()), *actual)) {
        ReportDifference("file " + s.arg, places.Expand(s.Text()), *actual);
        ok = false;
      }
    } else if (s.kind == "exists" && !fs::exists(path)) {
      std::cout << "FAIL: " << s.arg << " does not exist\n";
      ok = false;
    } else if (s.kind == "absent" && fs::exists(fs::symlink_status(path))) {
      // symlink_status does not follow links, so even a link whose target is missing counts as
      // present here. The exists check does follow them.
      std::cout << "FAIL: " << s.arg << " exists but should not\n";
      ok = false;
    }
  }

  // Compiled only once everything else holds: a case that already fails
  // says why first, and its outputs are not worth compiling.
  bool compiled = true;
  if (ok && compile_outputs) {
    const auto written = WrittenSources(inputs, FortranSources(work));
    if (!written.empty()) {
      const CompileOutcome outcome = CompileWritten(written, work, root);
      // A missing compiler leaves ok set and clears only compiled, which turns the result into a
      // skip, not a failure.
      ok = outcome != CompileOutcome::kRefused;
      compiled = outcome == CompileOutcome::kCompiled;
    }
  }

  if (!ok && keep) {
    cleanup.keep = true;
    std::cout << "kept working directory " << work << "\n";
  }
  if (!ok) return 1;
  if (!compiled) return kSkipped;
  std::cout << "PASS\n";
  return 0;
}
