// The template language in which every Fortran statement and expression form
// is written, the node and line templates themselves, and the operator
// precedences that decide where parentheses are needed.
//
// A template is read character by character:
//   \b \h \i \r \u   toggle bold, half-bright, italic, reverse, underline;
//   \c               (any other c) outputs c;
//   %s               the object's own text;  %N  part N (1..9);
//   @                blanks up to the indentation column;
//   {name(%N) ... }  a group written only when predicate `name` holds for
//                    part N (%0 the object itself); "{!name(%N)" negates;
//   anything else    is output as it is.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvex {

// Style bits of a rendered character (the high byte of a 16-bit text cell).
inline constexpr int kStyleBold = 1;
inline constexpr int kStyleItalic = 2;
inline constexpr int kStyleUnderline = 4;
inline constexpr int kStyleReverse = 8;
inline constexpr int kStyleHalfBright = 16;
inline constexpr int kStylePlaceholder = 128;

// Answers the predicates of conditional groups.
class TemplatePredicates {
 public:
  virtual ~TemplatePredicates() = default;
  // `name` is the predicate's name without a leading "!"; `part` 0 is the object.
  virtual bool Evaluate(std::string_view name, int part) = 0;
};

enum class TemplateEventKind { kEnd, kChar, kText, kPart, kIndent, kStyle };

struct TemplateEvent {
  TemplateEventKind kind = TemplateEventKind::kEnd;
  char ch = 0;    // kChar
  int value = 0;  // kPart: the part number; kStyle: the style bit to toggle
};

// Steps through one template, evaluating and skipping conditional groups, and
// yields what is to be output. A renderer keeps one cursor per open template,
// which lets it nest templates without recursion.
class TemplateCursor {
 public:
  TemplateCursor() = default;
  explicit TemplateCursor(std::string_view text) : text_(text) {}

  TemplateEvent Next(TemplatePredicates& predicates);

 private:
  // Reads "name(%N)" after an opening brace; returns whether the group is written.
  bool OpenGroup(TemplatePredicates& predicates);
  // Moves past the "}" that closes the group whose "{...)" was just read.
  void SkipGroup();

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The output procedures that ftt_format calls.
class FormatProcedures : public TemplatePredicates {
 public:
  virtual void OutputChar(char ch) = 0;
  virtual void OutputText() = 0;
  virtual void OutputPart(int part) = 0;
  virtual void MoveToIndent() = 0;
  virtual void ToggleStyle(int style) = 0;
};

// Interprets `text` over the object behind `procedures`; returns 0.
int ftt_format(std::string_view text, FormatProcedures& procedures);

// The node template of a node type; empty for types that are never written by
// template (program units, compound statements, lists, ERROR, PLACE_HOLDER).
std::string_view unp_NodeTemplate(int node_type);

// The lines that are not the node template of a simple statement.
enum class LineTemplate : int {
  kNode = 0,  // a simple statement: its node template
  kProgram,
  kSubroutine,
  kFunction,
  kBlockData,
  kDebug,
  kEnd,
  kDo,
  kDoLabelled,
  kEnddo,
  kForall,
  kForallLabelled,
  kEndfor,
  kParallelLoop,
  kParallelLoopLabelled,
  kEndLoop,
  kIfThen,
  kElseIf,
  kElse,
  kEndif,
  kParbegin,
  kParbeginControl,
  kParend,
  kParallelCase,
  kParallelCaseExprs,
  kOtherProcesses,
  kStatementPlaceholder,
};

std::string_view unp_LineTemplate(LineTemplate key);

// Precedence of an operator node type (exponent 9 ... eqv/neqv 0), -1 for
// node types that are not operators in the parenthesisation rules.
int unp_Precedence(int node_type);
bool unp_IsBinaryOperator(int node_type);
bool unp_IsUnaryOperator(int node_type);

}  // namespace korvex
