// The option table of a run and its accessors.
#include "options/binding_opt.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "options/binding_script.h"
#include "options/registered_options.h"
#include "util/formatted_file.h"
#include "util/paths.h"
#include "util/reports.h"
#include "util/string_buffer.h"

namespace korvex {

// Builds the option table of a run and answers questions about it. The constructor hands the
// scripts and then the command-line arguments to a BindingScriptReader, which parses each text and
// adds the resulting entries to this table. The member accessors look an entry up by name and
// interpret its stored text on demand as a path, flag, integer or word set; some of them rewrite
// that text in place, which later readers then see. The free functions at the end forward to the
// same members of GlobalBindingOpt, so it has to be set before they are called.
std::unique_ptr<BindingOpt> GlobalBindingOpt;

namespace {

// ParseBinding turns away unregistered names before AddBindingText compares them with the script
// option, so AD_SCRIPT must be registered for scripts to name other scripts.
const RegisterOption kRegisterScript("AD_SCRIPT");

// The cast matters: isspace is undefined for negative values, which a plain char above 127 may
// have.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits after optional blanks and sign; saturates at the int range
// so that a huge count reads as huge, not as garbage.
int LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Text without a number, such as "", "-" or "abc", gives -1, the same result as the text "-1".
  if (i >= text.size() || !IsDigit(text[i])) return -1;
  long long magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Capping at INT_MAX + 1 rather than INT_MAX keeps INT_MIN reachable: with a 32-bit int,
    // "-2147483648" has the magnitude 2147483648 and negates to INT_MIN, while the same digits
    // without the sign are clamped to INT_MAX below. The cap at each digit also keeps the product
    // from overflowing long long.
    magnitude = std::min(magnitude * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  const long long result = negative ? -magnitude : magnitude;
  return static_cast<int>(std::clamp<long long>(result, INT_MIN, INT_MAX));
}

BindingOpt& RequireGlobalTable() {
  if (GlobalBindingOpt == nullptr) {
    std::fputs("Attempting to retrieve binding from uninitialized BindingOpt.\n", stderr);
    std::fputs("This was probably caused by an attempt to access *GlobalBindingOpt\n", stderr);
    std::fputs("prior to assigning it the address of a valid BindingOpt.\n", stderr);
  }
  KORVEX_ASSERT(GlobalBindingOpt != nullptr);
  return *GlobalBindingOpt;
}

}  // namespace

// The base class is initialised first and reads name before optName takes the string over by move.
BindingOptEntry::BindingOptEntry(std::string name, std::string dir, std::string value)
    : NamedObject(name),
      optName(std::move(name)),
      dirName(std::move(dir)),
      value(std::move(value)) {}

int BindingOptEntry::WriteUpCall(FormattedFile& file) const {
  if (file.WriteString(value) != 0) return -1;
  return file.WriteString(dirName);
}

// Reads in the order WriteUpCall writes: value, then directory. The option name is taken from the
// base object, and a set built from the former value is discarded.
int BindingOptEntry::ReadUpCall(FormattedFile& file) {
  if (file.ReadString(value) != 0 || file.ReadString(dirName) != 0) return -1;
  optName = name();
  set.reset();
  return 0;
}

BindingOpt::BindingOpt(const char* homeVariable, const char* programName, const char* scriptOption,
                       int argc, const char* const* argv) {
  const std::string cwd = WorkingDirectory();
  if (cwd.empty()) KORVEX_FATAL("Cannot determine the current working directory.\n");
  // This variable is mandatory, whereas a missing HOME further down only skips the user's script.
  const char* home = std::getenv(homeVariable);
  if (home == nullptr || *home == '\0') {
    KORVEX_FATAL(Format("Environment variable '%s' not defined.\n", homeVariable));
  }
  const std::string script_name = std::string(".") + programName;
  // The reader adds entries while this constructor is still running, which works because the base
  // table is already complete.
  BindingScriptReader reader(*this, homeVariable, scriptOption);
  reader.ReadScript(home, script_name, false, BindingType::System);
  const char* user_home = std::getenv("HOME");
  if (user_home != nullptr && *user_home != '\0') {
    reader.ReadScript(user_home, script_name, false, BindingType::User);
  }
  reader.ReadScript(cwd, script_name, false, BindingType::User);
  for (int i = 1; i < argc; ++i) reader.AddBindingText(argv[i], cwd, BindingType::User);
}

// Entries have to be of this type because BindingOptEntryIterator casts to it without a check.
std::unique_ptr<NamedObject> BindingOpt::NewEntry() const {
  return std::make_unique<BindingOptEntry>();
}

BindingOptEntry* BindingOpt::QueryEntry(std::string_view name) const {
  return dynamic_cast<BindingOptEntry*>(NamedObjectTable::QueryEntry(name));
}

// An option bound to empty text gives "", not null, so callers can tell it from an unbound one.
const char* BindingOpt::BindingGetOpt(std::string_view name) const {
  const BindingOptEntry* entry = QueryEntry(name);
  return entry == nullptr ? nullptr : entry->value.c_str();
}

// The separators are converted before the test for '/', so "\tmp" counts as absolute. A relative
// value is appended to dirName without adding a separator: "/home/u/" and "lib\a.f" give
// "/home/u/lib/a.f". With an empty dirName the value is returned as it is.
std::optional<std::string> BindingOpt::BindingGetPathOpt(std::string_view name) {
  BindingOptEntry* entry = QueryEntry(name);
  if (entry == nullptr) return std::nullopt;
  std::replace(entry->value.begin(), entry->value.end(), '\\', '/');
  if (!entry->value.empty() && entry->value.front() == '/') return entry->value;
  return entry->dirName + entry->value;
}

const char* BindingOpt::BindingGetDir(std::string_view name) const {
  const BindingOptEntry* entry = QueryEntry(name);
  return entry == nullptr ? nullptr : entry->dirName.c_str();
}

// Changes the stored value itself; a set built earlier keeps its words in their old case.
void BindingOpt::BindingLowerOpt(std::string_view name) {
  BindingOptEntry* entry = QueryEntry(name);
  if (entry == nullptr) return;
  for (char& c : entry->value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

int BindingOpt::BindingOptBuildSet(std::string_view name) {
  BindingOptEntry* entry = QueryEntry(name);
  if (entry == nullptr) return -1;
  entry->set = std::make_unique<StringSet>();
  std::string_view rest = entry->value;
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    const std::string word(rest.substr(0, blank));
    // The last word needs its own case: npos + 1 wraps to 0, so rest would never shrink and the
    // loop would not end.
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    // Adjacent blanks produce empty words. Parsed values have none, but AddBinding stores its text
    // without normalising it.
    if (word.empty()) continue;
    entry->set->Add(word);
    std::fprintf(stderr, "adding %s to set for %s\n", word.c_str(), entry->optName.c_str());
  }
  return 0;
}

// Also false when BindingOptBuildSet has not been called for the option.
bool BindingOpt::BindingOptInSet(std::string_view name, std::string_view word) const {
  const BindingOptEntry* entry = QueryEntry(name);
  return entry != nullptr && entry->set != nullptr && entry->set->IsMember(word);
}

// Only these three spellings count, so "True" and "yes" are false, as is an unbound option.
bool BindingOpt::OptIsTrue(std::string_view name) const {
  const char* value = BindingGetOpt(name);
  if (value == nullptr) return false;
  const std::string_view text(value);
  return text == "1" || text == "true" || text == "TRUE";
}

int BindingOpt::OptIntegerValue(std::string_view name) const {
  const char* value = BindingGetOpt(name);
  return value == nullptr ? -1 : LeadingInteger(value);
}

void BindingOpt::AddBinding(std::string_view name, std::string_view value) {
  AddEntry(std::make_unique<BindingOptEntry>(std::string(name), std::string(), std::string(value)));
}

std::unique_ptr<BindingOpt> BindingOpt::Clone() const {
  auto copy = std::make_unique<BindingOpt>();
  for (BindingOptIterator it(*this); it.Current() != nullptr; ++it) {
    const BindingOptEntry& entry = *it.Current();
    copy->AddEntry(std::make_unique<BindingOptEntry>(entry.optName, entry.dirName, entry.value));
  }
  return copy;
}

void BindingOpt::Dump() const {
  std::fputs("Bindings:\n", stderr);
  for (BindingOptIterator it(*this); it.Current() != nullptr; ++it) {
    const BindingOptEntry& entry = *it.Current();
    std::fprintf(stderr, "\t%s=%s in dir %s\n", entry.optName.c_str(), entry.value.c_str(),
                 entry.dirName.c_str());
  }
}

bool ChangedOption(const BindingOpt& a, const BindingOpt& b, std::string_view name) {
  const char* value_a = a.BindingGetOpt(name);
  const char* value_b = b.BindingGetOpt(name);
  // Null has to be handled before the comparison, since a string_view cannot be built from it. Two
  // unbound options count as unchanged.
  if (value_a == nullptr || value_b == nullptr) return (value_a == nullptr) != (value_b == nullptr);
  return std::string_view(value_a) != std::string_view(value_b);
}

// Here and in the functions below the table is fetched anew at each call, so a replaced
// GlobalBindingOpt takes effect at once.
const char* BindingGetOpt(std::string_view name) {
  return RequireGlobalTable().BindingGetOpt(name);
}

std::optional<std::string> BindingGetPathOpt(std::string_view name) {
  return RequireGlobalTable().BindingGetPathOpt(name);
}

const char* BindingGetDir(std::string_view name) {
  return RequireGlobalTable().BindingGetDir(name);
}

void BindingLowerOpt(std::string_view name) { RequireGlobalTable().BindingLowerOpt(name); }

int BindingOptBuildSet(std::string_view name) {
  return RequireGlobalTable().BindingOptBuildSet(name);
}

bool BindingOptInSet(std::string_view name, std::string_view word) {
  return RequireGlobalTable().BindingOptInSet(name, word);
}

bool OptIsTrue(std::string_view name) { return RequireGlobalTable().OptIsTrue(name); }

int OptIntegerValue(std::string_view name) { return RequireGlobalTable().OptIntegerValue(name); }

void AddBinding(std::string_view name, std::string_view value) {
  RequireGlobalTable().AddBinding(name, value);
}

BindingOptEntry* QueryEntry(std::string_view name) { return RequireGlobalTable().QueryEntry(name); }

}  // namespace korvex
