// The Jacobian routine for MINPACK's solvers: the routine made from the top
// procedure's formals for the forms of hybrd's and lmdif's FCN and more
// general ones (extents, types, names that clash, formals passed through),
// and every reason the routine is refused.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "codegen/compile_expr.h"
#include "codegen/jacobian_routine.h"
#include "codegen/jacobian_top.h"
#include "unit/codegen/gradient_test_support.h"

namespace korvex {
namespace {

using testing_support::GradientTest;

// Drives the description of a Jacobian routine without running a translation. The fixture parses a
// top procedure, sets the activity of its formals by hand in an interface entry, and passes both
// with a request to DescribeJacobianRoutine. The outcome holds either a routine, which
// JacobianRoutineText turns into Fortran, or the text of a refusal. The form tests look for chosen
// lines in order in that Fortran; the refusal test starts from a working request and source and
// spoils one thing per case.
class JacobianRoutineTest : public GradientTest {
 protected:
  // A request that succeeds with hybrd's form. The tests change a copy, so a refusal can be traced
  // to the changed field.
  static JacobianRequest Request() {
    JacobianRequest request;
    request.name = "fcnj";
    request.top = "model";
    request.ivars = "x";
    request.ovars = "fvec";
    request.derivative = "g_model";
    request.topFile = "model.f";
    request.derivativeFile = "g_model.f";
    // Becomes g_pmax_ = 10 in the routine and bounds the number of directions, that is, the
    // elements of x.
    request.flags.pmax = 10;
    request.prefix = "g";
    request.separator = "_";
    // Stands in for the program's procedure table; a routine name for which it returns true is
    // refused.
    request.isProcedure = [](std::string_view name) {
      return name == "model" || name == "g_model";
    };
    return request;
  }

  // The top is the first unit of `lines`; `active` names its formals whose
  // entry states are active (none: the top has no derivative).
  JacobianOutcome Outcome(std::initializer_list<const char*> lines,
                          const std::vector<std::string>& active, const JacobianRequest& request) {
    // Module gives the units of the source; the top has to be the first, and request.top must name
    // it, because the symbols are looked up by that name below.
    const AST_INDEX unit = Module(lines).front();
    const AST_INDEX formals = get_formals_in_entry(unit);
    // A procedure without formals may have no list at all, so the length is not asked of a null
    // node.
    const int n = formals == ast_null_node ? 0 : list_length(formals);
    // The fixture owns the entry and hands out a raw pointer to it. It lives until the next call
    // of Outcome replaces it or the test ends.
    entry_ = std::make_unique<InterfaceDescEntry>(static_cast<int>(unit), false, request.top,
                                                  IsEntry, n);
    int position = 0;
    for (AST_INDEX f = n == 0 ? ast_null_node : list_first(formals); f != ast_null_node;
         f = list_next(f)) {
      // Counted before the type check, so that an alternate return still takes its position: in
      // (N, X, FVEC, *, IFLAG) the flag is argument 5, not 4.
      ++position;
      if (ast_get_node_type(f) != IDENTIFIER) continue;
      for (const std::string& name : active) {
        // The active names are given in lower case although the sources are written in upper case.
        if (IdentifierText(f) == name) entry_->SetArgState(position, VarActive);
      }
    }
    // With no active formal the whole interface is set to VarBottom, which leads to the refusal
    // that the top is not active.
    entry_->SetInterfaceState(active.empty() ? VarBottom : VarActive);
    return DescribeJacobianRoutine(request, Symbols(request.top.c_str()), unit, entry_.get());
  }

  std::string Text(std::initializer_list<const char*> lines, const JacobianRequest& request) {
    const JacobianOutcome outcome = Outcome(lines, {"x", "fvec"}, request);
    // EXPECT lets the function go on and return a value, so the next line must not read a missing
    // routine; it returns an empty text instead.
    EXPECT_TRUE(outcome.routine.has_value()) << outcome.refusal;
    return outcome.routine ? JacobianRoutineText(*outcome.routine) : std::string();
  }

 private:
  std::unique_ptr<InterfaceDescEntry> entry_;
};

// The expected lines must appear in the text in this order.
void ExpectLinesInOrder(const std::string& text, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    // The newlines on both sides make this a match of a whole line, so "      end" is not found
    // inside a longer line.
    const std::size_t found = text.find("\n" + line + "\n", at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order:\n" << line << "\nin\n" << text;
    // Steps past the leading newline but keeps the one that ends the line, since that one also
    // begins the next line. Adjacent lines can thus both match, and a line listed twice must occur
    // twice.
    at = found + 1;
  }
}

// FJAC and LDFJAC go in between FVEC and IFLAG. For IFLAG other than 2 the top itself is called;
// otherwise x is seeded with the identity matrix. The derivative stores its gradients in FJAC with
// n, the number of directions, as leading dimension, and vxjtrn then rearranges them for leading
// dimension LDFJAC.
TEST_F(JacobianRoutineTest, HybrdFormCallsTheDerivativeWithTheSeedAndFjacStorage) {
  const std::string text =
      Text({"      SUBROUTINE MODEL(N, X, FVEC, IFLAG)", "      INTEGER N, IFLAG",
            "      DOUBLE PRECISION X(N), FVEC(N)", "      FVEC(1) = X(1)", "      END"},
           Request());
  ExpectLinesInOrder(text, {
                               "      subroutine fcnj(n, x, fvec, fjac, ldfjac, iflag)",
                               "      double precision fjac(ldfjac, n)",
                               "      parameter (g_pmax_ = 10)",
                               "      double precision g_x(g_pmax_, g_pmax_)",
                               "      save g_x",
                               "      if (iflag .ne. 2) then",
                               "         call model(n, x, fvec, iflag)",
                               "      if (n .gt. g_pmax_) then",
                               "      if (ldfjac .lt. n) then",
                               "         g_x(g_j_, g_j_) = 1.0d0",
                               "         do 30 g_i_ = 1, ldfjac",
                               "      call g_model(n, n, x, g_x, g_pmax_, fvec, fjac, n, iflag)",
                               "      call vxjtrn(n, n, fjac, ldfjac)",
                               "      end",
                           });
}

// Tells the two extents apart, which are both n in hybrd's form. The n variables give the
// direction count and the leading dimension of the gradients, and the m functions give the rows,
// so LDFJAC is checked against m.
TEST_F(JacobianRoutineTest, LmdifFormHasMRowsAndNColumns) {
  JacobianRequest request = Request();
  // The name and the derivative's name change together; the call lines below are built from both.
  request.top = "res";
  request.derivative = "g_res";
  const std::string text =
      Text({"      SUBROUTINE RES(M, N, X, FVEC, IFLAG)", "      INTEGER M, N, IFLAG",
            "      DOUBLE PRECISION X(N), FVEC(M)", "      FVEC(1) = X(1)", "      END"},
           request);
  ExpectLinesInOrder(text, {
                               "      subroutine fcnj(m, n, x, fvec, fjac, ldfjac, iflag)",
                               "      double precision fjac(ldfjac, n)",
                               "         call res(m, n, x, fvec, iflag)",
                               "      if (ldfjac .lt. m) then",
                               "      call g_res(n, m, n, x, g_x, g_pmax_, fvec, fjac, n, iflag)",
                               "      call vxjtrn(m, n, fjac, ldfjac)",
                           });
}

// Extents from constant and formal bounds, REAL arrays, formals passed
// through, and names of the routine's own that a formal already has.
TEST_F(JacobianRoutineTest, GeneralFormsKeepTheirFormalsAndChooseFreeNames) {
  // X(K:N) has n - k + 1 elements and FVEC(0:2, 3) has 3 * 3 = 9, the two extents passed to
  // vxjtrs. FJAC, LDFJAC and G_X are already formals, so the routine takes g_fjac, g_ldfjac and
  // g__x for its own. REAL arrays select vxjtrs and the constant 0.0 in place of vxjtrn and double
  // precision constants.
  const std::string text = Text(
      {"      SUBROUTINE MODEL(K, N, X, FJAC, G_X, C, F, IW, L, FVEC,",
       "     *                 LDFJAC)", "      INTEGER K, N, IW(*), LDFJAC",
       "      REAL X(K:N), FVEC(0:2, 3), FJAC, G_X", "      CHARACTER*(*) C", "      LOGICAL L",
       "      REAL F", "      EXTERNAL F", "      FVEC(1, 1) = F(X(1)) + FJAC + G_X", "      END"},
      Request());
  ExpectLinesInOrder(text,
                     {
                         "      subroutine fcnj(k, n, x, fjac, g_x, c, f, iw, l, fvec, g_fjac,",
                         "     *g_ldfjac, ldfjac)",
                         "      real x(*)",
                         "      character*(*) c",
                         "      real f",
                         "      external f",
                         "      integer iw(*)",
                         "      logical l",
                         "      real fvec(*)",
                         "      real g_fjac(g_ldfjac, (n - k + 1))",
                         "      real g__x(g_pmax_, g_pmax_)",
                         "         call model(k, n, x, fjac, g_x, c, f, iw, l, fvec, ldfjac)",
                         "            g__x(g_i_, g_j_) = 0.0",
                         "      call g_model((n - k + 1), k, n, x, g__x, g_pmax_, fjac, g_x, c, f,",
                         "     *iw, l, fvec, g_fjac, (n - k + 1), ldfjac)",
                         "      call vxjtrs(9, (n - k + 1), g_fjac, g_ldfjac)",
                     });
}

// One way to make the routine impossible: a source, the active formals and a change to the
// request.
struct RefusalCase {
  const char* what;
  // Owned by the case, because the parser is given a pointer into it while the case is tested.
  std::string source;  // the top
  std::vector<std::string> active;
  // Applied to a fresh request just before the description is made.
  std::function<void(JacobianRequest&)> change;
  const char* refusal;  // the start of the reason
};

// hybrd's FCN, with `declaration` for X and FVEC.
std::string Hybrd(const char* declaration = "      DOUBLE PRECISION X(N), FVEC(N)") {
  // The whole procedure is one string with newlines inside, so it reaches Outcome as a single list
  // element.
  return std::string("      SUBROUTINE MODEL(N, X, FVEC, IFLAG)\n      INTEGER N, IFLAG\n") +
         declaration + "\n      FVEC(1) = X(1)\n      END";
}

const std::vector<std::string> kXAndFvec = {"x", "fvec"};
// For cases where the source or the activity, not the request, is the reason for the refusal.
void Keep(JacobianRequest&) {}

TEST_F(JacobianRoutineTest, RefusesWhatItCannotServeAndSaysWhy) {
  // Near limits are chosen where there is one: X(11) is one element more than the 10 directions of
  // the request, and 1fcn is wrong just in its first character. An extent such as N is unknown
  // here, so it is not refused; the routine compares it with g_pmax_ when it runs. A variable may
  // carry its procedure's name, so model:x still means x and clashes with the independent, while
  // other:fvec belongs elsewhere.
  const RefusalCase cases[] = {
      {"sparse", Hybrd(), kXAndFvec, [](JacobianRequest& r) { r.flags.dense = false; },
       "AD_FLAVOR is sparse"},
      {"scalar", Hybrd(), kXAndFvec, [](JacobianRequest& r) { r.flags.scalar_gradients = true; },
       "AD_SCALAR_GRADIENTS is true"},
      {"no ldg", Hybrd(), kXAndFvec, [](JacobianRequest& r) { r.flags.suppress_ldg = true; },
       "AD_SUPPRESS_LDG is true"},
      {"no g_p_", Hybrd(), kXAndFvec, [](JacobianRequest& r) { r.flags.suppress_num_cols = true; },
       "AD_SUPPRESS_NUM_COLS is true"},
      {"no derivatives", Hybrd(), kXAndFvec, [](JacobianRequest& r) { r.noDifferentiate = true; },
       "AD_NO_DIFFERENTIATE is true"},
      {"bad name", Hybrd(), kXAndFvec, [](JacobianRequest& r) { r.name = "1fcn"; },
       "AD_JACOBIAN_ROUTINE = 1fcn is not a Fortran name"},
      {"a procedure's name", Hybrd(), kXAndFvec, [](JacobianRequest& r) { r.name = "g_model"; },
       "AD_JACOBIAN_ROUTINE = g_model is the name of a procedure"},
      {"a formal's name", Hybrd(), kXAndFvec, [](JacobianRequest& r) { r.name = "n"; },
       "n is also a formal of model"},
      {"function",
       "      DOUBLE PRECISION FUNCTION MODEL(N, X, FVEC, IFLAG)\n      INTEGER N, IFLAG\n"
       "      DOUBLE PRECISION X(N), FVEC(N)\n      MODEL = X(1)\n      END",
       kXAndFvec, Keep, "model is not a subroutine"},
      {"two formals",
       "      SUBROUTINE MODEL(X, FVEC)\n      DOUBLE PRECISION X(2), FVEC(2)\n"
       "      FVEC(1) = X(1)\n      END",
       kXAndFvec, Keep, "model has 2 formals"},
      {"alternate return",
       "      SUBROUTINE MODEL(N, X, FVEC, *, IFLAG)\n      INTEGER N, IFLAG\n"
       "      DOUBLE PRECISION X(N), FVEC(N)\n      FVEC(1) = X(1)\n      END",
       kXAndFvec, Keep, "model has an alternate return formal"},
      {"two independents", Hybrd(), kXAndFvec, [](JacobianRequest& r) { r.ivars = "x fvec"; },
       "AD_IVARS must name exactly one variable"},
      {"other procedure's variable", Hybrd(), kXAndFvec,
       [](JacobianRequest& r) { r.ovars = "other:fvec"; }, "AD_OVARS names other:fvec"},
      {"scalar independent", Hybrd(), kXAndFvec, [](JacobianRequest& r) { r.ivars = "n"; },
       "AD_IVARS names n, which is not an array formal"},
      {"same variable twice", Hybrd(), kXAndFvec, [](JacobianRequest& r) { r.ovars = "model:x"; },
       "AD_IVARS and AD_OVARS both name x"},
      {"complex", Hybrd("      COMPLEX X(N), FVEC(N)"), kXAndFvec, Keep,
       "AD_IVARS names x, which is neither REAL nor DOUBLE PRECISION"},
      {"assumed size", Hybrd("      DOUBLE PRECISION X(*), FVEC(N)"), kXAndFvec, Keep,
       "the bounds of x must be constants or INTEGER formals"},
      {"expression bound", Hybrd("      DOUBLE PRECISION X(N), FVEC(N+1)"), kXAndFvec, Keep,
       "the bounds of fvec must be constants or INTEGER formals"},
      {"more columns than AD_PMAX", Hybrd("      DOUBLE PRECISION X(11), FVEC(N)"), kXAndFvec, Keep,
       "x has 11 elements, more than AD_PMAX = 10 directions"},
      {"IFLAG not INTEGER",
       "      SUBROUTINE MODEL(N, X, FVEC, FLAG)\n      INTEGER N\n"
       "      DOUBLE PRECISION X(N), FVEC(N)\n      FVEC(1) = X(1)\n      END",
       kXAndFvec, Keep, "the last formal of model, flag, must be an INTEGER scalar"},
      {"no derivative", Hybrd(), {}, Keep, "model is not active"},
      {"independent not active", Hybrd(), {"fvec"}, Keep, "x is not active in model"},
      {"another active formal",
       "      SUBROUTINE MODEL(N, X, P, FVEC, IFLAG)\n      INTEGER N, IFLAG\n"
       "      DOUBLE PRECISION X(N), P, FVEC(N)\n      FVEC(1) = X(1)*P\n      END",
       {"x", "p", "fvec"},
       Keep,
       "formal p of model is active"},
  };
  for (const RefusalCase& c : cases) {
    // Built anew for each case, so that a change does not carry over to the next one.
    JacobianRequest request = Request();
    c.change(request);
    const JacobianOutcome outcome = Outcome({c.source.c_str()}, c.active, request);
    EXPECT_FALSE(outcome.routine.has_value()) << c.what;
    // rfind with position 0 can match at the start alone, which makes this a prefix test; the rest
    // of the reason is free to change.
    EXPECT_EQ(outcome.refusal.rfind(c.refusal, 0), 0u) << c.what << ": " << outcome.refusal;
    // The reason ends its own last line, so a caller can print it as it is.
    EXPECT_EQ(outcome.refusal.back(), '\n') << c.what;
  }
}

}  // namespace
}  // namespace korvex
