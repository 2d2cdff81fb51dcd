// Replacing the runtime calls of a pre-processed file by their final form.
#include "call_expander.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string_view>

namespace korvex {
namespace {

// Every operation a handler call can name, with its number of operands.
struct Operation {
  const char* name;
  int operands;
};

constexpr Operation kOperations[] = {
    {"ABS", 1},       {"ACOS", 1},     {"AINT", 1},   {"ANINT", 1},     {"ASIN", 1},
    {"ATAN", 1},      {"ATAN2", 2},    {"COS", 1},    {"COSH", 1},      {"DIM", 2},
    {"EXP", 1},       {"LOG", 1},      {"LOG10", 1},  {"MAX", 2},       {"MIN", 2},
    {"MOD", 2},       {"SIGN", 2},     {"SIN", 1},    {"SINH", 1},      {"SQRT", 1},
    {"TAN", 1},       {"TANH", 1},     {"DPROD", 2},  {"SQRT4CABS", 1}, {"POWERBOTH", 2},
    {"POWERBASE", 2}, {"POWEREXP", 2}, {"IPOWER", 2},
};

struct FlavourCode {
  const char* name;
  int code;
};

// The numbers the library's report routine knows the flavours by.
constexpr FlavourCode kExceptionFlavours[] = {
    {"performance", 0}, {"verbose", 1}, {"terse", 2}, {"counting", 3}, {"reportonce", 4},
};

constexpr std::string_view kFirstPrefix = "AD_INTRINSIC_FIRST_";
constexpr std::string_view kFvalPrefix = "AD_INTRINSIC_FVAL_";
constexpr std::string_view kSparsePrefix = "AD_SPARSE_";
constexpr std::string_view kFunctionId = "AD_INTRINSIC_FUNCTION_ID";
// The translator's note of the intrinsic names a program unit's own
// declarations hide: "C$KNAPP HIDDEN name ..." (after the comment letter).
constexpr std::string_view kHiddenNote = "$KNAPP HIDDEN";

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string Lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

const Operation* FindOperation(std::string_view name) {
  for (const auto& operation : kOperations) {
    if (name == operation.name) return &operation;
  }
  return nullptr;
}

// Index just past the parenthesis that closes the one at `open`, skipping
// character constants; npos when it is not closed.
std::size_t MatchingParen(std::string_view text, std::size_t open) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;  // a doubled quote closes and reopens: same effect
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Splits an argument list at the commas outside parentheses and constants.
std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> arguments;
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      arguments.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  arguments.emplace_back(text.substr(start));
  return arguments;
}

// A CALL statement, possibly the action of a logical IF.
struct ParsedCall {
  std::string if_prefix;  // "IF(cond)" as written, or empty
  std::string name;
  std::vector<std::string> arguments;
};

// 1: `compact` calls a name beginning with AD_; 0: it does not; -1: it does
// but the call cannot be read (`error` says why).
int ParseRuntimeCall(const std::string& compact, ParsedCall& call, std::string& error) {
  const std::string upper = Upper(compact);
  std::size_t position = 0;
  call = ParsedCall();
  if (StartsWith(upper, "IF(")) {
    const auto close = MatchingParen(upper, 2);
    if (close == std::string::npos) return 0;
    call.if_prefix = compact.substr(0, close);
    position = close;
  }
  if (upper.compare(position, 4, "CALL") != 0) return 0;
  position += 4;
  std::size_t end = position;
  while (end < upper.size() && IsNameChar(upper[end])) ++end;
  const std::string name = compact.substr(position, end - position);
  if (!StartsWith(Upper(name), "AD_")) return 0;
  call.name = name;
  if (end == upper.size()) return 1;
  if (upper[end] != '(') return 0;  // CALLAD_X=... is an assignment
  const auto close = MatchingParen(upper, end);
  if (close == std::string::npos) {
    error = "unbalanced parentheses in the call of " + name;
    return -1;
  }
  if (close != upper.size()) {
    if (upper[close] == '=') return 0;
    error = "unexpected text after the argument list of " + name;
    return -1;
  }
  const std::string inside = compact.substr(end + 1, close - end - 2);
  if (!inside.empty()) call.arguments = SplitArguments(inside);
  for (const auto& argument : call.arguments) {
    if (argument.empty()) {
      error = "empty argument in the call of " + name;
      return -1;
    }
  }
  return 1;
}

// A statement whose text, blanks removed, calls an AD_ name (possibly under
// a logical IF): the test for statements that could not be read further.
bool LooksLikeRuntimeCall(std::string_view text) {
  std::string squeezed;
  for (char c : text) {
    if (c != ' ' && c != '\t')
      squeezed += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return StartsWith(squeezed, "CALLAD_") ||
         (StartsWith(squeezed, "IF(") && squeezed.find(")CALLAD_") != std::string::npos);
}

// A variable or array element (something a routine can write), not a constant.
bool IsVariableReference(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
  std::size_t end = 0;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  if (end == text.size()) return true;
  return text[end] == '(' && MatchingParen(text, end) == text.size();
}

std::string BaseName(std::string_view reference) {
  std::size_t end = 0;
  while (end < reference.size() && IsNameChar(reference[end])) ++end;
  return Upper(reference.substr(0, end));
}

// Upper-cased names in an expression, outside character constants; a letter
// right after a digit (the exponent of 1.0e0) does not start a name.
std::set<std::string> NamesIn(std::string_view text) {
  std::set<std::string> names;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(c))) continue;
    if (i > 0 && IsNameChar(text[i - 1])) continue;
    std::size_t end = i;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    names.insert(Upper(text.substr(i, end - i)));
    i = end - 1;
  }
  return names;
}

// An unsigned numeric constant such as 2, 0.5 or 1.0d0.
bool IsUnsignedNumber(std::string_view text) {
  if (text.empty() ||
      !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
    return false;
  return std::all_of(
             text.begin(), text.end(),
             [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.'; }) &&
         text.find_first_of("+-") == std::string_view::npos;
}

// Operands go into template expressions such as {k:1}/{x}: anything but a
// plain reference or number is put in parentheses.
std::string AsOperand(const std::string& text) {
  if (IsVariableReference(text) || IsUnsignedNumber(text)) return text;
  return "(" + text + ")";
}

// True when a template line writes or reads the slot `name` without being
// guarded by the condition that the slot is a variable.
bool UsesSlotUnguarded(const TemplateEntry& entry, const std::string& name) {
  const std::string placeholder = "{" + name + "}";
  for (const auto& line : entry.body) {
    if (line.text.find(placeholder) == std::string::npos) continue;
    if (std::find(line.conditions.begin(), line.conditions.end(), name) == line.conditions.end())
      return true;
  }
  return false;
}

// A constant of the handler's type for a template's {k:N}, or of its real
// part's type for {kr:N}.
std::string TypedConstant(std::string_view number, char type, bool real_part) {
  std::string mantissa(number);
  if (mantissa.find('.') == std::string::npos) mantissa += ".0";
  const bool double_kind = type == 'D' || type == 'Z';
  const std::string real = mantissa + (double_kind ? "d0" : "e0");
  if (real_part || type == 'S' || type == 'D') return real;
  return "(" + real + "," + (double_kind ? "0.0d0" : "0.0e0") + ")";
}

std::string QuotedFortranText(std::string_view text) {
  std::string result;
  for (char c : text) {
    result += c;
    if (c == '\'') result += '\'';
  }
  return result;
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += arguments[i];
  }
  return joined;
}

// What a template's placeholders stand for at one call.
struct CallValues {
  std::map<std::string, std::string> named;
  std::vector<std::string> arguments;
  char type = 'S';
  std::set<std::string> true_conditions;
};

int LookupPlaceholder(const CallValues& values, const std::string& name, std::string& out) {
  if (StartsWith(name, "k:")) {
    out = TypedConstant(name.substr(2), values.type, false);
    return 0;
  }
  if (StartsWith(name, "kr:")) {
    out = TypedConstant(name.substr(3), values.type, true);
    return 0;
  }
  if (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front()))) {
    const auto index = static_cast<std::size_t>(std::stoul(name));
    if (index == 0 || index > values.arguments.size()) return -1;
    out = values.arguments[index - 1];
    return 0;
  }
  const auto found = values.named.find(name);
  if (found == values.named.end()) return -1;
  out = found->second;
  return 0;
}

bool ConditionsHold(const TemplateLine& line, const CallValues& values) {
  for (const auto& condition : line.conditions) {
    const bool negated = condition.front() == '!';
    const std::string name = negated ? condition.substr(1) : condition;
    if ((values.true_conditions.count(name) != 0) == negated) return false;
  }
  return true;
}

// The names a template line calls or reads itself, leaving out what the
// placeholders will bring in (an operand may well use a hidden name: it
// means there what the unit means by it).
std::set<std::string> TemplateNames(std::string_view text) {
  std::string bare;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') {
      bare += text[i];
      continue;
    }
    const auto close = text.find('}', i);
    if (close == std::string_view::npos) break;
    bare += ' ';
    i = close;
  }
  return NamesIn(bare);
}

// Whether a line `entry` writes for this call names something the unit
// declares for itself: there the name is not the intrinsic the line means.
bool CallsHiddenName(const TemplateEntry& entry, const CallValues& values,
                     const std::set<std::string>& hidden) {
  if (hidden.empty()) return false;
  for (const auto& line : entry.body) {
    if (!ConditionsHold(line, values)) continue;
    for (const auto& name : TemplateNames(line.text)) {
      if (hidden.count(name) != 0) return true;
    }
  }
  return false;
}

struct GeneratedStatement {
  int indent = 0;
  std::string text;
};

// The statements of `entry` for one call. Returns 0, or -1 with `error`.
int Instantiate(const TemplateEntry& entry, const CallValues& values,
                std::vector<GeneratedStatement>& statements, std::string& error) {
  statements.clear();
  for (const auto& line : entry.body) {
    if (!ConditionsHold(line, values)) continue;
    GeneratedStatement statement;
    statement.indent = line.indent;
    std::string unknown;
    auto lookup = [&](const std::string& name, std::string& out) {
      return LookupPlaceholder(values, name, out);
    };
    if (SubstitutePlaceholders(line.text, lookup, statement.text, unknown) != 0) {
      error = "the template at " + entry.file + ":" + std::to_string(line.line) + " needs {" +
              unknown + "}, which this call does not supply";
      return -1;
    }
    statements.push_back(statement);
  }
  return 0;
}

// The parts of a handler name AD_INTRINSIC_{FIRST,FVAL}_op_T.
struct HandlerName {
  bool first = false;
  std::string op;
  char type = 'S';
  const Operation* operation = nullptr;
};

// Reads the handler name of `call` and checks its argument count.
int ParseHandlerName(const ParsedCall& call, HandlerName& handler, std::string& error) {
  const std::string name = Upper(call.name);
  handler.first = StartsWith(name, kFirstPrefix);
  const std::string rest = name.substr(handler.first ? kFirstPrefix.size() : kFvalPrefix.size());
  const auto underscore = rest.rfind('_');
  handler.op = underscore == std::string::npos ? rest : rest.substr(0, underscore);
  const std::string letter = underscore == std::string::npos ? "" : rest.substr(underscore + 1);
  handler.operation = FindOperation(handler.op);
  if (handler.operation == nullptr) {
    error = "unknown intrinsic operation '" + handler.op + "' in " + call.name;
    return -1;
  }
  if (letter.size() != 1 || std::string_view("SDCZ").find(letter[0]) == std::string_view::npos) {
    error = "handler " + call.name + " needs a type letter S, D, C or Z";
    return -1;
  }
  handler.type = letter[0];
  const int operands = handler.operation->operands;
  const auto wanted = static_cast<std::size_t>(handler.first ? 2 * operands + 1 : operands + 1);
  if (call.arguments.size() != wanted) {
    error = call.name + " takes " + std::to_string(wanted) + " arguments, not " +
            std::to_string(call.arguments.size());
    return -1;
  }
  return 0;
}

// Inline code reads the operands after it has written results, so a result
// or partial variable that also appears among the operands rules it out.
bool ResultsAmongOperands(const std::vector<std::string>& arguments, const HandlerName& handler) {
  const std::size_t operands = static_cast<std::size_t>(handler.operation->operands);
  std::set<std::string> operand_names;
  for (std::size_t i = 0; i < operands; ++i) {
    const auto names = NamesIn(arguments[i]);
    operand_names.insert(names.begin(), names.end());
  }
  for (std::size_t i = operands; i < arguments.size(); ++i) {
    if (IsVariableReference(arguments[i]) && operand_names.count(BaseName(arguments[i])))
      return true;
  }
  return false;
}

// State of one run over a file.
class Expansion {
 public:
  Expansion(const TemplateSet& templates, const ExpansionOptions& options,
            std::vector<std::string>& output)
      : templates_(templates), options_(options), output_(output) {}

  int Statement(const FixedFormSource& source, const FixedFormStatement& statement,
                std::string& error);
  // A comment line: copied, unless it is the note of hidden names, which
  // is read and dropped.
  void Comment(const std::string& line);

 private:
  int Intrinsic(const ParsedCall& call, const FixedFormStatement& statement, std::string& error);
  int BindHandler(const ParsedCall& call, const HandlerName& handler, const TemplateEntry& entry,
                  CallValues& values, std::string& error) const;
  int Sparse(const ParsedCall& call, const FixedFormStatement& statement, std::string& error);
  int Runtime(const ParsedCall& call, const FixedFormStatement& statement, std::string& error);
  int Emit(const std::vector<GeneratedStatement>& statements, const ParsedCall& call,
           const FixedFormStatement& statement, std::string& error);
  void CopyLines(const FixedFormSource& source, int first, int last);
  CallValues BaseValues(const ParsedCall& call) const;

  const TemplateSet& templates_;
  const ExpansionOptions& options_;
  std::vector<std::string>& output_;
  bool unit_has_function_id_ = false;
  std::set<std::string> hidden_;  // upper case, for the current unit
};

void Expansion::Comment(const std::string& line) {
  const std::string upper = Upper(line);
  if (upper.size() <= kHiddenNote.size() ||
      upper.compare(1, kHiddenNote.size(), kHiddenNote) != 0) {
    output_.push_back(line);
    return;
  }
  const auto names = NamesIn(upper.substr(1 + kHiddenNote.size()));
  hidden_.insert(names.begin(), names.end());
}

void Expansion::CopyLines(const FixedFormSource& source, int first, int last) {
  for (int line = first; line <= last; ++line) output_.push_back(source.lines[line]);
}

CallValues Expansion::BaseValues(const ParsedCall& call) const {
  CallValues values;
  values.arguments = call.arguments;
  values.named["args"] = JoinArguments(call.arguments);
  values.named["name"] = call.name;
  values.named["file"] = QuotedFortranText(options_.output_name);
  values.named["id"] = unit_has_function_id_ ? std::string(kFunctionId) : "0";
  values.named["flavour"] = std::to_string(ExceptionFlavourCode(options_.exception_flavour));
  // {line} is the output line the replacement starts on.
  values.named["line"] = std::to_string(output_.size() + 1);
  return values;
}

int Expansion::Statement(const FixedFormSource& source, const FixedFormStatement& statement,
                         std::string& error) {
  if (Upper(statement.text).find("AD_") == std::string::npos) {
    CopyLines(source, statement.first_line, statement.last_line);
    // The function id variable belongs to one program unit.
    std::string compact;
    if (CompactStatementText(statement.text, compact) == 0 && Upper(compact) == "END") {
      unit_has_function_id_ = false;
      hidden_.clear();
    }
    return 0;
  }
  std::string compact;
  if (CompactStatementText(statement.text, compact) != 0) {
    // Only a runtime call must be readable; other statements are the
    // compiler's business.
    if (!LooksLikeRuntimeCall(statement.text)) {
      CopyLines(source, statement.first_line, statement.last_line);
      return 0;
    }
    error = "character constant not closed";
    return -1;
  }
  if (Upper(compact).find(kFunctionId) != std::string::npos) unit_has_function_id_ = true;
  ParsedCall call;
  const int parsed = ParseRuntimeCall(compact, call, error);
  if (parsed < 0) return -1;
  if (parsed == 0) {
    CopyLines(source, statement.first_line, statement.last_line);
    return 0;
  }
  // Comments caught between the call's lines go first.
  for (int comment : statement.inner_comments) output_.push_back(source.lines[comment]);
  const std::string name = Upper(call.name);
  if (StartsWith(name, kFirstPrefix) || StartsWith(name, kFvalPrefix))
    return Intrinsic(call, statement, error);
  if (StartsWith(name, kSparsePrefix)) return Sparse(call, statement, error);
  return Runtime(call, statement, error);
}

int Expansion::Intrinsic(const ParsedCall& call, const FixedFormStatement& statement,
                         std::string& error) {
  HandlerName handler;
  if (ParseHandlerName(call, handler, error) != 0) return -1;
  const TemplateEntry* entry = templates_.FindIntrinsic(handler.first, handler.op, handler.type);
  if (entry == nullptr) {
    error = "no template for " + call.name;
    return -1;
  }
  CallValues values = BaseValues(call);
  if (BindHandler(call, handler, *entry, values, error) != 0) return -1;
  std::vector<GeneratedStatement> statements;
  if (Instantiate(*entry, values, statements, error) != 0) return -1;
  const bool in_place =
      statements.size() == 1 || (statement.label.empty() && call.if_prefix.empty());
  // The library routine computes the same in a scope of its own, where no
  // declaration of the unit can hide what the inline code would call.
  if (!in_place || ResultsAmongOperands(call.arguments, handler) ||
      CallsHiddenName(*entry, values, hidden_)) {
    const TemplateEntry* fallback = templates_.FindFallback(handler.first);
    if (fallback == nullptr) {
      error = "no fallback template for " + call.name + ", which cannot be written in place";
      return -1;
    }
    if (Instantiate(*fallback, values, statements, error) != 0) return -1;
  }
  return Emit(statements, call, statement, error);
}

int Expansion::BindHandler(const ParsedCall& call, const HandlerName& handler,
                           const TemplateEntry& entry, CallValues& values,
                           std::string& error) const {
  const int operands = handler.operation->operands;
  const std::vector<std::string>& arguments = call.arguments;
  values.type = handler.type;
  values.named["x"] = AsOperand(arguments[0]);
  if (operands == 2) values.named["y"] = AsOperand(arguments[1]);
  values.named["r"] = arguments[operands];
  values.named["op"] = handler.op;
  values.named["opl"] = Lower(handler.op);
  values.named["t"] = std::string(1, static_cast<char>(std::tolower(handler.type)));
  if (handler.first) {
    values.named["px"] = arguments[operands + 1];
    if (operands == 2) values.named["py"] = arguments[operands + 2];
  }
  if (!IsVariableReference(values.named["r"])) {
    error = "the result argument of " + call.name + " is not a variable: " + values.named["r"];
    return -1;
  }
  // The translator passes a constant for a partial it does not want; only
  // lines guarded by the slot's condition may use such a slot.
  for (const char* slot : {"px", "py"}) {
    if (!values.named.count(slot)) continue;
    if (IsVariableReference(values.named[slot])) {
      values.true_conditions.insert(slot);
    } else if (UsesSlotUnguarded(entry, slot)) {
      error =
          "the partial argument " + values.named[slot] + " of " + call.name + " must be a variable";
      return -1;
    }
  }
  if (options_.exception_flavour != "performance") values.true_conditions.insert("check");
  values.true_conditions.insert(options_.exception_flavour);
  return 0;
}

int Expansion::Sparse(const ParsedCall& call, const FixedFormStatement& statement,
                      std::string& error) {
  const std::string op = call.name.substr(kSparsePrefix.size());
  std::string digits;
  const TemplateEntry* entry = templates_.FindSparse(op, options_.saxpy_flavour, digits);
  if (entry == nullptr) {
    error = "unknown sparse operation " + call.name;
    return -1;
  }
  CallValues values = BaseValues(call);
  values.named["n"] = digits;
  values.named["op"] = op;
  values.true_conditions.insert(options_.saxpy_flavour);
  std::vector<GeneratedStatement> statements;
  if (Instantiate(*entry, values, statements, error) != 0) return -1;
  return Emit(statements, call, statement, error);
}

int Expansion::Runtime(const ParsedCall& call, const FixedFormStatement& statement,
                       std::string& error) {
  const TemplateEntry* entry = templates_.FindCall(call.name);
  if (entry == nullptr) {
    error = "unknown runtime operation " + call.name;
    return -1;
  }
  if (entry->arguments >= 0 &&
      call.arguments.size() != static_cast<std::size_t>(entry->arguments)) {
    error = call.name + " takes " + std::to_string(entry->arguments) + " arguments, not " +
            std::to_string(call.arguments.size());
    return -1;
  }
  CallValues values = BaseValues(call);
  values.named["n"] = std::to_string(call.arguments.size());
  if (options_.exception_flavour != "performance") values.true_conditions.insert("check");
  values.true_conditions.insert(options_.exception_flavour);
  std::vector<GeneratedStatement> statements;
  if (Instantiate(*entry, values, statements, error) != 0) return -1;
  return Emit(statements, call, statement, error);
}

int Expansion::Emit(const std::vector<GeneratedStatement>& statements, const ParsedCall& call,
                    const FixedFormStatement& statement, std::string& error) {
  if (statements.size() != 1 && (!statement.label.empty() || !call.if_prefix.empty())) {
    error = "the call of " + call.name +
            " is labelled or the action of an IF, but its template gives " +
            std::to_string(statements.size()) + " statements";
    return -1;
  }
  std::string label = statement.label;
  for (const auto& generated : statements) {
    std::string text = generated.text;
    if (!call.if_prefix.empty()) {
      if (StartsWith(Upper(text), "IF")) {
        error = "the call of " + call.name + " is the action of an IF, but its template is an IF";
        return -1;
      }
      text = call.if_prefix + " " + text;
    }
    for (auto& line : CutStatement(label, statement.indent + generated.indent, text))
      output_.push_back(std::move(line));
    label.clear();
  }
  return 0;
}

}  // namespace

int ExceptionFlavourCode(const std::string& flavour) {
  for (const auto& entry : kExceptionFlavours) {
    if (flavour == entry.name) return entry.code;
  }
  return -1;
}

bool IsExceptionFlavour(const std::string& flavour) { return ExceptionFlavourCode(flavour) >= 0; }

bool IsSaxpyFlavour(const std::string& flavour) {
  return flavour == "verbose" || flavour == "quiet";
}

int ExpandSource(const FixedFormSource& source, const TemplateSet& templates,
                 const ExpansionOptions& options, std::vector<std::string>& output,
                 std::string& error, int& error_line) {
  output.clear();
  Expansion expansion(templates, options, output);
  for (const auto& item : source.items) {
    if (item.is_comment) {
      expansion.Comment(source.lines[item.line]);
      continue;
    }
    if (expansion.Statement(source, item.statement, error) != 0) {
      error_line = item.statement.first_line + 1;
      return -1;
    }
  }
  return 0;
}

}  // namespace korvex
