// The statement token: what the statement parser makes of one statement and
// the structure parser consumes. A simple statement carries its finished node;
// an opening or closing statement of a compound carries its parts.
#pragma once

#include <array>

#include "syntax/ast.h"

namespace korvex {

enum class StmtClass : int {
  kNone,
  kError,   // parts[0]: the ERROR node
  kSimple,  // parts[0]: the statement node (comments included)
  // program units: label, then the header's parts
  kProgram,     // label, name
  kSubroutine,  // label, name, formals
  kFunction,    // label, TYPE_LEN or null, name, formals
  kBlockData,   // label, name
  kDebug,       // label, option list
  kEnd,         // label
  // loops: label, terminal label reference or null, loop control
  kDo,
  kDoAll,
  kParallelLoop,
  kEndDo,    // label
  kEndAll,   // label
  kEndLoop,  // label
  // block IF
  kIfThen,  // label, condition
  kElseIf,  // label, condition
  kElse,    // label
  kEndIf,   // label
  // PARBEGIN ... PAREND
  kParBegin,        // label, control variable or null, count or null
  kParallelCase,    // label, expression list
  kOtherProcesses,  // label
  kParEnd,          // label
};

// The label number a closing token carries when a labelled statement implies it.
inline constexpr int kImpliedClosingLabel = -2;

struct StatementToken {
  StmtClass stmt_class = StmtClass::kNone;
  std::array<AST_INDEX, 5> parts{};
  bool missing = false;  // a closing made up by error recovery
  int conceal = 0;       // copied from the statement's text line
  int tag = 0;
  int label = 0;  // the statement's label number; 0 when none
};

// Display flags the parser sets: an optional comma that was not written, and
// a part that the unparser must not show.
inline constexpr int kDisplayNoComma = 0x1;
inline constexpr int kDisplayHidden = 0x2;

}  // namespace korvex
