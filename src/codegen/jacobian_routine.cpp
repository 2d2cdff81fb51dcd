// The text of the Jacobian routine for MINPACK's solvers.
#include "codegen/jacobian_routine.h"

#include "language/type_codes.h"
#include "util/string_buffer.h"

namespace korvex {
namespace {

// Turns a filled-in JacobianRoutine, taken as given, into Fortran text collected in one
// StringBuffer. JacobianRoutineText appends the comment header, the declarations and then the
// body, in the order the Fortran must have them. Statements pass through FixedFormStatement, which
// asks BreakPoint where to cut an overlong line; the header's comment lines are appended directly.
// The body it writes either calls the top procedure and returns, or checks sizes, seeds, clears
// FJAC, calls the derivative and transposes.
constexpr std::size_t kLastColumn = 72;
constexpr std::size_t kFirstColumn = 6;  // columns before the statement text

// Whatever is not double precision is written as REAL by the helpers below, so xType and fvecType
// must already be limited to those two types, as FindArrayFormal does.
bool IsDouble(int type) { return type == TYPE_DOUBLE_PRECISION; }

const char* TypeText(int type) { return IsDouble(type) ? "double precision" : "real"; }
const char* Zero(int type) { return IsDouble(type) ? "0.0d0" : "0.0"; }
const char* One(int type) { return IsDouble(type) ? "1.0d0" : "1.0"; }
// Vantrix's transposition for FJAC's type.
const char* Transposition(int type) { return IsDouble(type) ? "vxjtrn" : "vxjtrs"; }

// The blank after each comma matters: BreakPoint cuts at blanks, so a long argument list wraps
// between its items.
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Where a line of at most `room` characters of `text` may end: at the last
// blank outside a string constant (which is dropped), else at `room`.
struct Break {
  std::size_t end;
  std::size_t resume;
};

Break BreakPoint(const std::string& text, std::size_t room) {
  std::size_t blank = 0;
  bool quoted = false;
  // The bound is `<= room` because a blank at index `room` is dropped, leaving exactly `room`
  // characters on the line.
  for (std::size_t i = 0; i < text.size() && i <= room; ++i) {
    // A doubled apostrophe inside a constant flips the flag twice and so leaves it unchanged.
    if (text[i] == '\'') quoted = !quoted;
    if (!quoted && text[i] == ' ' && i > 0) blank = i;
  }
  // Zero stands for "no blank found", which is why a blank at index 0 is not recorded. At a blank,
  // `resume` skips it; a cut at `room` drops nothing.
  return blank == 0 ? Break{room, room} : Break{blank, blank + 1};
}

// The actual arguments of the derivative call: the number of directions
// first, then each formal, X and FVEC each followed by their gradient and
// its leading dimension (the seed, and FJAC's storage holding one row per
// direction).
std::vector<std::string> DerivativeActuals(const JacobianRoutine& r) {
  // With formals m, n, x, fvec, iflag and n columns, the list becomes n, m, n, x, seed, pmax name,
  // fvec, fjac, n, iflag.
  std::vector<std::string> actuals{r.columns};
  for (std::size_t i = 0; i < r.formals.size(); ++i) {
    actuals.push_back(r.formals[i]);
    if (i == r.x) {
      actuals.push_back(r.seed);
      actuals.push_back(r.pmaxName);
    } else if (i == r.fvec) {
      actuals.push_back(r.fjac);
      // The leading dimension is the number of columns, not LDFJAC, because the derivative stores
      // one row per direction; the transposition afterwards restores the caller's layout.
      actuals.push_back(r.columns);
    }
  }
  return actuals;
}

void AppendHeader(StringBuffer& text, const JacobianRoutine& r) {
  const char* lines[] = {
      "C     %s: the residual or the Jacobian of %s in the calling\n",
      "C     sequence of the FCN of MINPACK's hybrj and lmder, written by\n",
      "C     korvex. IFLAG = 2 gives the Jacobian in FJAC(LDFJAC, N): %s,\n",
      "C     the derivative of %s, with the identity seed (at most\n",
      "C     AD_PMAX = %d columns); any other IFLAG calls %s itself.\n",
  };
  text.Append(lines[0], r.name.c_str(), r.top.c_str());
  text.Append("%s", lines[1]);
  text.Append(lines[2], r.derivative.c_str());
  text.Append(lines[3], r.top.c_str());
  text.Append(lines[4], r.pmax, r.top.c_str());
  text.Append("C     Link it with the program, the derivative code korvex wrote\n");
  text.Append("C     and the Vantrix library, for example:\n");
  text.Append("C       gfortran driver.f %s.f %s %s ... libvantrix.a\n", r.name.c_str(),
              r.derivativeFile.c_str(), r.topFile.c_str());
}

void AppendDeclarations(StringBuffer& text, const JacobianRoutine& r) {
  // The formals come first because the bounds of FJAC below may use them.
  for (const std::string& declaration : r.declarations)
    text.Append("%s", FixedFormStatement(declaration).c_str());
  const char* fvecType = TypeText(r.fvecType);
  text.Append("%s", FixedFormStatement("integer " + r.ldfjac).c_str());
  text.Append("%s", FixedFormStatement(std::string(fvecType) + " " + r.fjac + "(" + r.ldfjac +
                                       ", " + r.columns + ")")
                        .c_str());
  // The explicit INTEGER comes before the PARAMETER statement, since the name's first letter could
  // otherwise make it REAL; both precede the seed, whose bounds use the constant.
  text.Append("%s", FixedFormStatement("integer " + r.pmaxName).c_str());
  text.Append(
      "%s", FixedFormStatement(Format("parameter (%s = %d)", r.pmaxName.c_str(), r.pmax)).c_str());
  text.Append("%s", FixedFormStatement(std::string(TypeText(r.xType)) + " " + r.seed + "(" +
                                       r.pmaxName + ", " + r.pmaxName + ")")
                        .c_str());
  text.Append("%s", FixedFormStatement("integer " + r.row + ", " + r.column).c_str());
  // Saved: a seed of AD_PMAX squared elements does not belong on the stack.
  text.Append("%s", FixedFormStatement("save " + r.seed).c_str());
}

}  // namespace

std::string FixedFormStatement(const std::string& statement, int indent, const std::string& label) {
  std::string text;
  std::string rest = std::string(static_cast<std::size_t>(indent), ' ') + statement;
  std::string lead = label;
  // Pads the label to the six columns before the statement, so "   10" leaves column 6 blank,
  // which marks an initial line.
  lead.resize(kFirstColumn, ' ');
  while (true) {
    const std::size_t room = kLastColumn - kFirstColumn;
    if (rest.size() <= room) return text + lead + rest + "\n";
    const Break cut = BreakPoint(rest, room);
    text += lead + rest.substr(0, cut.end) + "\n";
    // Each cut removes at least one character, so the loop ends once the rest fits in 66 columns.
    rest = rest.substr(cut.resume);
    lead = "     *";
  }
}

std::vector<std::string> JacobianRoutineFormals(const JacobianRoutine& r) {
  std::vector<std::string> formals = r.formals;
  // Needs at least one formal. For example, (m, n, x, fvec, iflag) becomes (m, n, x, fvec, fjac,
  // ldfjac, iflag).
  formals.insert(formals.end() - 1, {r.fjac, r.ldfjac});
  return formals;
}

std::string JacobianRoutineText(const JacobianRoutine& r) {
  StringBuffer text;
  AppendHeader(text, r);
  const std::string iflag = r.formals.back();
  const std::string& i = r.row;
  const std::string& j = r.column;
  auto statement = [&text](const std::string& s, int indent = 0, const std::string& label = "") {
    text.Append("%s", FixedFormStatement(s, indent, label).c_str());
  };
  statement("subroutine " + r.name + "(" + Joined(JacobianRoutineFormals(r)) + ")");
  AppendDeclarations(text, r);
  // The residual branch returns before the size checks, so these apply only when a Jacobian is
  // requested.
  statement("if (" + iflag + " .ne. 2) then");
  statement("call " + r.top + "(" + Joined(r.formals) + ")", 3);
  statement("return", 3);
  statement("end if");
  // The seed is declared AD_PMAX by AD_PMAX, so a larger n would index past it. The test is made
  // at run time because n may be a formal.
  statement("if (" + r.columns + " .gt. " + r.pmaxName + ") then");
  statement("print *, '" + r.name + ": the Jacobian has', " + r.columns + ", ' columns,'", 3);
  statement("print *, 'more than AD_PMAX =', " + r.pmaxName + ", ' allows.'", 3);
  statement("stop", 3);
  statement("end if");
  // The derivative writes m rows of n directions into FJAC's storage.
  statement("if (" + r.ldfjac + " .lt. " + r.rows + ") then");
  statement("print *, '" + r.name + ": LDFJAC =', " + r.ldfjac + ", ' is less than'", 3);
  statement("print *, 'the', " + r.rows + ", ' rows of the Jacobian.'", 3);
  statement("stop", 3);
  statement("end if");
  statement("do 20 " + j + " = 1, " + r.columns);
  statement("do 10 " + i + " = 1, " + r.columns, 3);
  statement(r.seed + "(" + i + ", " + j + ") = " + Zero(r.xType), 6);
  statement("continue", 3, "   10");
  // The diagonal element is set after its column has been zeroed; the other way round the 1 would
  // be erased.
  statement(r.seed + "(" + j + ", " + j + ") = " + One(r.xType), 3);
  statement("continue", 0, "   20");
  // Clears all LDFJAC rows, not just m: with LDFJAC = 5, m = 3 and n = 2 it zeroes 10 elements,
  // while the derivative's gradient takes up only the first 6.
  statement("do 40 " + j + " = 1, " + r.columns);
  statement("do 30 " + i + " = 1, " + r.ldfjac, 3);
  statement(r.fjac + "(" + i + ", " + j + ") = " + Zero(r.fvecType), 6);
  statement("continue", 3, "   30");
  statement("continue", 0, "   40");
  statement("call " + r.derivative + "(" + Joined(DerivativeActuals(r)) + ")");
  // Must follow the derivative call, which leaves FJAC as n by m; the routine name follows FVEC's
  // type because that is FJAC's type.
  statement("call " + std::string(Transposition(r.fvecType)) + "(" + r.rows + ", " + r.columns +
            ", " + r.fjac + ", " + r.ldfjac + ")");
  statement("end");
  return text.str();
}

}  // namespace korvex
