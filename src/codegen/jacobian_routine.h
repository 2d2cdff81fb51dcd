// The text of the Jacobian routine korvex writes on request for MINPACK's
// solvers that take a Jacobian (hybrj, lmder): a subroutine with the calling
// sequence of their FCN that gives the residual (IFLAG other than 2) by
// calling the top procedure, or the Jacobian (IFLAG = 2) by calling the top's
// dense derivative with the identity seed, FJAC's own storage holding the
// dependent's gradient, which Vantrix then transposes into FJAC(LDFJAC, N).
// Plain Fortran 77 that needs no post-processing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korvex {

// Everything the text is made from; names are lower case.
struct JacobianRoutine {
  std::string name;        // the written routine
  std::string top;         // the residual routine (AD_TOP)
  std::string derivative;  // its derivative routine
  // The top's formals in order, and the written routine's declarations of
  // them (one statement each, without indentation).
  std::vector<std::string> formals;
  std::vector<std::string> declarations;
  std::size_t x = 0;     // position of the independent array in `formals`
  std::size_t fvec = 0;  // position of the dependent array
  int xType = 0;         // type codes of X and FVEC: REAL or DOUBLE PRECISION
  int fvecType = 0;
  std::string columns;         // n, the extent of X, as an expression of the formals
  std::string rows;            // m, the extent of FVEC
  int pmax = 1;                // AD_PMAX: the most columns the derivative code allows
  std::string topFile;         // the module file of the top, for the link hint
  std::string derivativeFile;  // the derivative file of that module
  // Names the routine adds, none of them a formal of the top or a procedure.
  std::string fjac;
  std::string ldfjac;
  std::string seed;      // the identity seed, X's gradient
  std::string pmaxName;  // the PARAMETER holding pmax
  std::string row;       // loop indices
  std::string column;
};

// The formals of the written routine: the top's with FJAC and LDFJAC
// inserted before the last one (IFLAG).
std::vector<std::string> JacobianRoutineFormals(const JacobianRoutine& routine);

// The whole file: a comment header saying what the routine is and how to
// link it, then the routine.
std::string JacobianRoutineText(const JacobianRoutine& routine);

// A statement as fixed-form lines: from column 7 after `indent` blanks,
// continued in column 6 with '*' where it would pass column 72, breaking
// after a comma or a blank where it can.
std::string FixedFormStatement(const std::string& statement, int indent = 0,
                               const std::string& label = "");

}  // namespace korvex
