// The examination of the top procedure for the Jacobian routine: whether its
// formals have the form of the FCN of MINPACK's derivative-free solvers
// (hybrd's FCN(N, X, FVEC, IFLAG), lmdif's FCN(M, N, X, FVEC, IFLAG), and
// generally X and FVEC arrays among other formals and an INTEGER IFLAG
// last), whether its derivative is the dense one the routine can call, and
// what the routine is written from; or, when it cannot be written, why.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "codegen/jacobian_routine.h"
#include "codegen/translation_flags.h"
#include "semantics/symbol_table.h"
#include "syntax/ast.h"

namespace korvex {

class InterfaceDescEntry;

// What the run gives the routine. Names are lower case.
struct JacobianRequest {
  std::string name;        // AD_JACOBIAN_ROUTINE
  std::string top;         // AD_TOP
  std::string ivars;       // AD_IVARS: items separated by blanks
  std::string ovars;       // AD_OVARS
  std::string derivative;  // the top's derivative routine
  std::string topFile;     // the top's module file and its derivative file
  std::string derivativeFile;
  TranslationFlags flags;
  bool noDifferentiate = false;  // AD_NO_DIFFERENTIATE
  std::string prefix;            // AD_PREFIX and AD_SEP
  std::string separator;
  // Whether a name is a procedure of the program or a derivative routine.
  std::function<bool(std::string_view)> isProcedure;
};

struct JacobianOutcome {
  std::optional<JacobianRoutine> routine;
  std::string refusal;  // when there is no routine: why, in lines ending in "\n"
};

// A Fortran name: a letter, then letters, digits and underscores. Only such
// a name becomes a file name in the output directory.
bool IsFortranName(const std::string& name);

// Why the options alone rule the routine out (the derivative code is not
// dense with gradient arrays, leading dimensions and the number of
// directions, or the routine's name is no Fortran name); "" when they do not.
std::string JacobianOptionRefusal(const JacobianRequest& request);

// The routine for the top's unit `unit` (in the current tree) with its
// symbols `symbols`, given the activity description of the top's entry (null
// when it has none).
JacobianOutcome DescribeJacobianRoutine(const JacobianRequest& request, SymDescriptor& symbols,
                                        AST_INDEX unit, const InterfaceDescEntry* entry);

}  // namespace korvex
