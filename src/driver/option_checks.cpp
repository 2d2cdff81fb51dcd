// The checks of the options a run starts with: the program path, the
// procedure sets, the differentiation options and the output directory.
#include "driver/option_checks.h"

#include <initializer_list>
#include <optional>
#include <string_view>

#include "options/binding_opt.h"
#include "options/registered_options.h"
#include "util/paths.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

const RegisterOption kCheckedOptions[] = {
    RegisterOption("AD_PROG"),
    RegisterOption("AD_TOP"),
    RegisterOption("AD_IVARS"),
    RegisterOption("AD_OVARS"),
    RegisterOption("AD_DVARS"),
    RegisterOption("AD_SLICE"),
    RegisterOption("AD_SEP"),
    RegisterOption("AD_PREFIX"),
    RegisterOption("AD_FLAVOR"),
    RegisterOption("AD_EXCEPTION_FLAVOR"),
    RegisterOption("AD_TESSALINE_FLAVOR"),
    RegisterOption("AD_SCALAR_GRADIENTS"),
    RegisterOption("AD_PMAX"),
    RegisterOption("AD_NUM_RHS_VARS"),
    RegisterOption("AD_OUTPUT_DIR"),
    RegisterOption("AD_EXCLUDE_PROCS"),
    RegisterOption("AD_NAMESHIFT_CALLED_PROCS"),
    RegisterOption("AD_NAMESHIFT_DEFINED_PROCS"),
    RegisterOption("AD_CHECK_COMPOSITION"),
    RegisterOption("AD_DUMP_INTERFACE"),
    RegisterOption("AD_DUMP_INTERFACE2"),
};

// The procedure-list options, in the order their sets are built.
constexpr const char* kProcedureSetOptions[] = {
    "AD_EXCLUDE_PROCS",
    "AD_NAMESHIFT_CALLED_PROCS",
    "AD_NAMESHIFT_DEFINED_PROCS",
};

// Only two cases matter to the checks: the option value nonsparse counts as Dense.
enum class Flavor { Dense, Sparse };

// The comparison is exact, so callers put the value in lower case first.
bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> choices) {
  for (std::string_view choice : choices) {
    if (value == choice) return true;
  }
  return false;
}

// Plain ranges are used instead of std::isalpha, so the answer does not depend on the locale and
// negative char values are harmless.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Keeps an unbound option apart from an empty one. The value is a copy, so later changes to the
// binding do not reach it.
std::optional<std::string> OptionalValue(const char* name) {
  const char* value = BindingGetOpt(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// Only the binding is required: an option bound to an empty value passes.
void RequireAndLower(const char* name) {
  if (BindingGetOpt(name) == nullptr) {
    KORVEX_FATAL(Format("Required option %s is not defined.\n", name));
  }
  BindingLowerOpt(name);
}

// AD_OVARS and AD_DVARS name the same thing: exactly one may be given, and
// the other then reads the same value.
void BindDependentVariables() {
  const std::optional<std::string> ovars = OptionalValue("AD_OVARS");
  const std::optional<std::string> dvars = OptionalValue("AD_DVARS");
  // Giving both is refused even when the two values are equal.
  if (ovars && dvars) {
    KORVEX_FATAL(Format("Only one of %s or %s must be specified.\n", "AD_OVARS", "AD_DVARS"));
  }
  if (!ovars && !dvars) {
    KORVEX_FATAL(Format("One of %s or %s must be specified.\n", "AD_OVARS", "AD_DVARS"));
  }
  // With only AD_OVARS bound to "F", AD_DVARS is bound to "F" as well, and the calls below turn
  // both into "f". Later stages can therefore read either name.
  if (ovars) {
    AddBinding("AD_DVARS", *ovars);
  } else {
    AddBinding("AD_OVARS", *dvars);
  }
  BindingLowerOpt("AD_OVARS");
  BindingLowerOpt("AD_DVARS");
}

// Lower-cases the option and ends the run unless it is one of the choices;
// hint lists the choices for the user.
void RequireChoice(const char* name, std::initializer_list<std::string_view> choices,
                   const char* hint) {
  BindingLowerOpt(name);
  // The value is fetched after the lowering, so "DENSE" matches "dense". The lower-case form stays
  // bound, which lets later code compare it exactly.
  const char* value = BindingGetOpt(name);
  // The null test must come first, because a string_view cannot be made from a null pointer.
  if (value == nullptr || !IsOneOf(value, choices)) {
    KORVEX_FATAL(Format("Specify %s as:\n", name) + hint);
  }
}

Flavor CheckFlavor() {
  RequireChoice("AD_FLAVOR", {"dense", "nonsparse", "sparse"}, "  dense or sparse.\n");
  // The value cannot be null here, since RequireChoice ends the run for an unbound option.
  return std::string_view(BindingGetOpt("AD_FLAVOR")) == "sparse" ? Flavor::Sparse : Flavor::Dense;
}

// Dense code needs AD_PMAX unless scalar gradients are on, while sparse code may leave it out. A
// bound value is checked for either flavor: 0 is always fatal, and 4 is fatal only with
// AD_SCALAR_GRADIENTS.
void CheckGradientLength(Flavor flavor) {
  const bool scalar = OptIsTrue("AD_SCALAR_GRADIENTS");
  const bool bound = BindingGetOpt("AD_PMAX") != nullptr;
  if (flavor == Flavor::Dense && !bound && !scalar) {
    KORVEX_FATAL(Format("To generate dense derivative code, %s must be defined.\n", "AD_PMAX"));
  }
  // Reached unbound only for sparse or scalar runs, which have no number to check.
  if (!bound) return;
  const int pmax = OptIntegerValue("AD_PMAX");
  if (pmax < 1) KORVEX_FATAL(Format("%s value must be at least 1.\n", "AD_PMAX"));
  if (scalar && pmax != 1) {
    KORVEX_FATAL(
        Format("%s value must be 1, since %s is true.\n", "AD_PMAX", "AD_SCALAR_GRADIENTS"));
  }
}

// The sparse library handles at most five right-hand side references.
void CheckRightHandSideLimit(Flavor flavor) {
  constexpr const char* kSparseLimit = "5";
  // A missing limit is fatal for dense code, but sparse code gets the library's maximum. The new
  // binding is then read back and goes through the same tests as a given one.
  if (BindingGetOpt("AD_NUM_RHS_VARS") == nullptr) {
    if (flavor == Flavor::Dense) {
      KORVEX_FATAL(Format("%s value must be defined.\n", "AD_NUM_RHS_VARS"));
    }
    AddBinding("AD_NUM_RHS_VARS", kSparseLimit);
  }
  const int limit = OptIntegerValue("AD_NUM_RHS_VARS");
  if (limit < 2) KORVEX_FATAL(Format("%s value must be at least 2.\n", "AD_NUM_RHS_VARS"));
  // A sparse limit above the maximum is lowered without a message: 8 becomes 5. A dense limit of 8
  // stays as it is, and 1 has already been refused for both flavors.
  if (flavor == Flavor::Sparse && limit > 5) AddBinding("AD_NUM_RHS_VARS", kSparseLimit);
}

// Being noreturn, it lets the caller go on to read the character without a further test.
[[noreturn]] void RefuseNameCharacter(const char* name) {
  KORVEX_FATAL(Format("%s must be a single character chosen from the set [a-zA-Z0-9_$].\n", name));
}

void CheckNameCharacters(const std::optional<std::string>& sep,
                         const std::optional<std::string>& prefix) {
  // The length is tested before front() is called, which is undefined on an empty string.
  if (!sep || sep->size() != 1) RefuseNameCharacter("AD_SEP");
  const char s = sep->front();
  // A separator stands inside a name, so unlike the prefix it may also be a digit, an underscore
  // or a dollar sign.
  if (!IsAsciiLetter(s) && !IsAsciiDigit(s) && s != '_' && s != '$') RefuseNameCharacter("AD_SEP");
  // Generated names begin with the prefix, so it must be a letter.
  if (!prefix || prefix->size() != 1 || !IsAsciiLetter(prefix->front())) {
    RefuseNameCharacter("AD_PREFIX");
  }
}

}  // namespace

std::string ProgramPath() {
  std::optional<std::string> path = BindingGetPathOpt("AD_PROG");
  if (!path) KORVEX_FATAL(Format("Option %s has not been defined.\n", "AD_PROG"));
  return *path;
}

void BuildProcedureSets() {
  for (const char* name : kProcedureSetOptions) {
    // An unbound option is skipped and gets no set built for it.
    if (BindingGetOpt(name) == nullptr) continue;
    // Lowering comes before the build, so the members of the set are in lower case.
    BindingLowerOpt(name);
    BindingOptBuildSet(name);
  }
}

bool IsCheckOrDumpRun() {
  return OptIsTrue("AD_CHECK_COMPOSITION") || OptIsTrue("AD_DUMP_INTERFACE") ||
         OptIsTrue("AD_DUMP_INTERFACE2");
}

// The order decides which error a user with several mistakes sees first. It also carries a
// dependency: the flavor must be known before the gradient length and the right-hand side limit
// can be judged.
void ValidateDifferentiationOptions() {
  RequireAndLower("AD_TOP");
  RequireAndLower("AD_IVARS");
  BindDependentVariables();
  RequireAndLower("AD_SLICE");
  // The separator and the prefix are read here but checked last. They are not put in lower case,
  // so a prefix "G" stays "G".
  const std::optional<std::string> sep = OptionalValue("AD_SEP");
  const std::optional<std::string> prefix = OptionalValue("AD_PREFIX");
  const Flavor flavor = CheckFlavor();
  RequireChoice("AD_EXCEPTION_FLAVOR",
                {"verbose", "terse", "performance", "counting", "reportonce"},
                "  verbose, terse,\n  counting, performance or reportonce.\n");
  RequireChoice("AD_TESSALINE_FLAVOR", {"verbose", "quiet"}, "  verbose, quiet.\n");
  CheckGradientLength(flavor);
  CheckRightHandSideLimit(flavor);
  CheckNameCharacters(sep, prefix);
}

void CreateOutputDirectory() {
  const std::optional<std::string> dir = BindingGetPathOpt("AD_OUTPUT_DIR");
  if (!dir) {
    KORVEX_FATAL(
        Format("Option %s must name the directory for the generated files.\n", "AD_OUTPUT_DIR"));
  }
  if (MakeDirectories(*dir) != 0) {
    KORVEX_FATAL(Format("Failed to create output directory %s\n", dir->c_str()));
  }
}

}  // namespace korvex
