// The activity states that the analysis gives entry points, call sites and
// their arguments, and the two kinds of interface description. The numbers
// are stored in cache and translation state files.
#pragma once

namespace korvex {

enum VariableState : int {
  VarBottom = 0,  // inactive
  VarActive = 1,
  VarForced = 2,  // made active because a caller or callee needs it
};

enum InterfaceType : int {
  IsEntry = 0,
  IsCallSite = 1,
};

inline constexpr bool IsValidVariableState(int state) {
  return state >= VarBottom && state <= VarForced;
}

inline constexpr bool IsValidInterfaceType(int type) {
  return type == IsEntry || type == IsCallSite;
}

}  // namespace korvex
