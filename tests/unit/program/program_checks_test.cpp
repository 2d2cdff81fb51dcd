// The program checks fed with interface sets and common blocks directly:
// every message, which list it lands in, and the persisted forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "language/type_codes.h"
#include "program/commons_comp_attr.h"
#include "program/need_prov_comp_attr.h"
#include "program/parse_errors_comp_attr.h"
#include "util/formatted_file.h"

namespace korvex {
namespace {

struct ArgSpec {
  int type;
  // Defaults to a variable, so that most cases can give the type alone, as in {TYPE_REAL}.
  ProcInterfaceArgUsage usage = PI_VARIABLE;
};

// Builds an interface with its arguments filled in. The default count of -2 means "as many as
// given in args"; it cannot be -1, because that value is passed on and stands for an unknown
// number of arguments.
std::unique_ptr<ProcInterface> Interface(const char* scope, const char* name,
                                         ProcInterfaceType kind, int result,
                                         std::vector<ArgSpec> args, int count = -2) {
  auto iface = std::make_unique<ProcInterface>(scope, name, kind, result);
  iface->AllocateAllArgs(count == -2 ? static_cast<int>(args.size()) : count);
  for (const ArgSpec& arg : args) iface->InitNextArg(arg.usage, arg.type, "a");
  return iface;
}

// Copies the strings in the order of the set, so that a comparison checks their order as well and
// a failure prints them.
std::vector<std::string> Texts(const OrderedSetOfStrings& set) {
  std::vector<std::string> texts;
  for (int i = 0; i < set.Size(); ++i) texts.push_back(set[i]);
  return texts;
}

// One call of `called` from procedure main against its definition in d.f.
struct CallCase {
  const char* what;
  // Functions rather than ready objects: AddInterface takes over the unique_ptr, so each use needs
  // an interface made afresh.
  std::unique_ptr<ProcInterface> (*call)();
  std::unique_ptr<ProcInterface> (*definition)();
  // The complete list in the expected order; an empty one demands that nothing is reported.
  std::vector<std::string> errs;
  std::vector<std::string> warnings;
};

// Serves for calls and definitions alike. The scope "main" is what the messages name as the
// calling procedure, and "s" is the name by which a call finds its definition.
std::unique_ptr<ProcInterface> SubCall(std::vector<ArgSpec> args, int count = -2) {
  return Interface("main", "s", PI_SUBROUTINE, TYPE_NONE, std::move(args), count);
}

// The cases cover the comparison step by step: kind and result type, number of arguments, then
// type and usage of each argument. Where a subroutine's TYPE_NONE meets a function's REAL, the
// message prints it as ILLEGAL.
const CallCase kCallCases[] = {
    {"matching call",
     [] {
       return SubCall({{TYPE_REAL}, {TYPE_INTEGER}});
     },
     [] {
       return SubCall({{TYPE_REAL}, {TYPE_INTEGER}});
     },
     {},
     {}},
    {"function called as subroutine",
     [] { return SubCall({{TYPE_REAL}}); },
     [] { return Interface("f", "s", PI_FUNCTION, TYPE_REAL, {{TYPE_REAL}}); },
     {"Procedure s: return type `ILLEGAL' expected of call from procedure main does not match "
      "return type `REAL' of definition in module d.f.\n"},
     {}},
    {"argument count",
     [] { return SubCall({{TYPE_REAL}}); },
     [] {
       // One argument against two gives the count message and nothing else.
       return SubCall({{TYPE_REAL}, {TYPE_INTEGER}});
     },
     {"Procedure s: call from procedure main passes 1 args, definition in module d.f expects 2 "
      "args.\n"},
     {}},
    {"unknown count is never compared",
     [] { return SubCall({}, -1); },
     [] {
       // The call has the count -1, so the two arguments expected here lead to no message.
       return SubCall({{TYPE_REAL}, {TYPE_INTEGER}});
     },
     {},
     {}},
    {"integer for real warns and goes on",
     [] {
       // Both arguments differ, INTEGER for REAL and REAL for INTEGER. The first warning does not
       // end the comparison, so there are two.
       return SubCall({{TYPE_INTEGER}, {TYPE_REAL}});
     },
     [] {
       return SubCall({{TYPE_REAL}, {TYPE_INTEGER}});
     },
     {},
     {"Procedure s:  call from procedure main passes INTEGER for arg 1, definition in module d.f "
      "expects REAL.\n",
      "Procedure s:  call from procedure main passes REAL for arg 2, definition in module d.f "
      "expects INTEGER.\n"}},
    {"character for real is an error and stops",
     [] {
       // Argument 1 gives a warning and argument 2 an error, which ends the comparison. Argument 3
       // is just as wrong as argument 2 but is never reached, so there is one error and not two.
       return SubCall({{TYPE_INTEGER}, {TYPE_CHARACTER}, {TYPE_CHARACTER}});
     },
     [] {
       return SubCall({{TYPE_REAL}, {TYPE_REAL}, {TYPE_REAL}});
     },
     {"Procedure s:  call from procedure main passes CHARACTER for arg 2, definition in module d.f "
      "expects REAL.\n"},
     {"Procedure s:  call from procedure main passes INTEGER for arg 1, definition in module d.f "
      "expects REAL.\n"}},
    {"procedure for variable",
     [] {
       // The types agree, both being REAL; the difference in usage alone makes this an error.
       return SubCall({{TYPE_REAL, PI_PROCEDURE}});
     },
     [] { return SubCall({{TYPE_REAL}}); },
     {"Procedure s:  call from procedure main passes REAL for arg 1, definition in module d.f "
      "expects REAL.\n"},
     {}},
};

TEST(NeedProvCompAttr, ComparesEachCallWithItsDefinition) {
  for (const CallCase& c : kCallCases) {
    SCOPED_TRACE(c.what);
    // A new attribute for each case, so that no definition or message is left over from the one
    // before. It belongs to no file, since the checks are fed by hand.
    NeedProvCompAttr attr(nullptr);
    NeedProvSet provides;
    provides.AddInterface(c.definition());
    // Definitions go in before the calls are checked, because a call is compared with what has
    // been recorded up to then.
    attr.AddProvides("d.f", provides);
    NeedProvSet needs;
    needs.AddInterface(c.call());
    attr.CheckNeeds("m.f", needs);
    EXPECT_EQ(Texts(attr.errs), c.errs);
    EXPECT_EQ(Texts(attr.warnings), c.warnings);
  }
}

// Modules are added in the order a, b, c, and the first definition of a name wins. The later ones
// are reported but do not replace it.
TEST(NeedProvCompAttr, DefinitionsAcrossModules) {
  NeedProvCompAttr attr(nullptr);
  NeedProvSet a;
  a.AddInterface(Interface("", "main", PI_PROGRAM, TYPE_NONE, {}, 0));
  a.AddInterface(SubCall({}));
  NeedProvSet b;
  b.AddInterface(Interface("", "other", PI_PROGRAM, TYPE_NONE, {}, 0));
  b.AddInterface(SubCall({}));
  NeedProvSet c;
  c.AddInterface(Interface("", "other", PI_PROGRAM, TYPE_NONE, {}, 0));
  attr.AddProvides("/p/a.f", a);
  attr.AddProvides("/p/b.f", b);
  attr.AddProvides("/p/c.f", c);
  NeedProvSet needs;
  // The procedure s calls t, which none of the modules defines, so the message names s as the one
  // that requires it.
  needs.AddInterface(Interface("s", "t", PI_SUBROUTINE, TYPE_NONE, {}, 0));
  attr.CheckNeeds("/p/b.f", needs);

  EXPECT_EQ(attr.programName, "main");
  // A second main program is ignored without a "redefined" message, even
  // when a third unit has the same name.
  EXPECT_EQ(Texts(attr.errs),
            (std::vector<std::string>{
                "Multiple program units encountered: main in /p/a.f and other in /p/b.f\n"
                "Ignoring definition of other\n",
                "Procedure s: defined in /p/a.f, redefined in /p/b.f.\n",
                "Multiple program units encountered: main in /p/a.f and other in /p/c.f\n"
                "Ignoring definition of other\n",
                "Procedure t undefined: required by procedure s in module /p/b.f.\n"}));
  ASSERT_NE(attr.provides.GetEntry("s"), nullptr);
  EXPECT_EQ(attr.provides.GetEntry("s")->moduleName, "/p/a.f");
  // The ignored program was never entered. That is why the "other" of c.f is again compared with
  // main and not reported as a redefinition of the one in b.f.
  EXPECT_EQ(attr.provides.GetEntry("other"), nullptr);
  EXPECT_TRUE(attr.warnings.Size() == 0);
}

TEST(NeedProvCompAttr, MissingInterfaceMessage) {
  NeedProvCompAttr attr(nullptr);
  // Used when a module's interface cannot be attached: the failure becomes an entry in the error
  // list and so stays visible in the result.
  attr.ReportMissingInterface("/p/x.f");
  EXPECT_EQ(Texts(attr.errs),
            (std::vector<std::string>{"Unable to compute Needs/Provides information\n"
                                      "       for module /p/x.f.\n"}));
}

// Writes an attribute to a temporary file and reads it into another.
template <typename T>
bool RoundTrip(const T& written, T& read) {
  // The temporary file has no name to clean up and disappears when it is closed.
  std::FILE* stream = std::tmpfile();
  if (stream == nullptr) return false;
  FormattedFile out(stream);
  const bool wrote = written.WriteUpCall(out) == 0;
  // Writing and reading share one stream, and C requires a repositioning between the two; rewind
  // also flushes what was written.
  std::rewind(stream);
  FormattedFile in(stream);
  // Reads only if the writing succeeded, so a false result covers a failure on either side.
  const bool ok = wrote && const_cast<T&>(read).ReadUpCall(in) == 0;
  std::fclose(stream);
  return ok;
}

TEST(NeedProvCompAttr, WarningsSurviveTheCache) {
  NeedProvCompAttr attr(nullptr);
  NeedProvSet provides;
  provides.AddInterface(Interface("", "main", PI_PROGRAM, TYPE_NONE, {}, 0));
  provides.AddInterface(SubCall({{TYPE_REAL}}));
  attr.AddProvides("/p/a.f", provides);
  NeedProvSet needs;
  // INTEGER for REAL gives the one warning, and the call of the undefined u below gives the one
  // error.
  needs.AddInterface(SubCall({{TYPE_INTEGER}}));
  needs.AddInterface(Interface("main", "u", PI_SUBROUTINE, TYPE_NONE, {}, 0));
  attr.CheckNeeds("/p/a.f", needs);
  // Checked before the round trip, since comparing two empty lists afterwards would prove nothing.
  ASSERT_EQ(attr.warnings.Size(), 1);
  ASSERT_EQ(attr.errs.Size(), 1);

  NeedProvCompAttr read(nullptr);
  ASSERT_TRUE(RoundTrip(attr, read));
  EXPECT_EQ(Texts(read.warnings), Texts(attr.warnings));
  EXPECT_EQ(Texts(read.errs), Texts(attr.errs));
  EXPECT_EQ(read.programName, "main");
  ASSERT_NE(read.provides.GetEntry("s"), nullptr);
  EXPECT_EQ(read.provides.GetEntry("s")->moduleName, "/p/a.f");
  // The arguments are saved along with the interface, so a definition read from the cache still
  // has its types.
  EXPECT_EQ(read.provides.GetEntry("s")->Arg(0)->type, TYPE_REAL);
  // Two calls were checked, but none of them is found among the needs that come back.
  EXPECT_EQ(read.needs.NumberOfEntries(), 0);
}

TEST(NeedProvCompAttr, TruncatedCacheLeavesEverythingEmpty) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  {
    FormattedFile out(stream);
    NeedProvCompAttr attr(nullptr);
    NeedProvSet provides;
    // Gives the file real content, so that the empty results below are not simply what was
    // written.
    provides.AddInterface(Interface("", "main", PI_PROGRAM, TYPE_NONE, {}, 0));
    attr.AddProvides("/p/a.f", provides);
    // The layout without the warning list, as an older cache holds it.
    ASSERT_EQ(attr.needs.Write(out), 0);
    // The calls follow the order of the layout: needs, provides, errors, program name. The file
    // ends where the warnings would start.
    ASSERT_EQ(attr.provides.Write(out), 0);
    ASSERT_EQ(attr.errs.Write(out), 0);
    ASSERT_EQ(out.WriteString(attr.programName), 0);
  }
  std::rewind(stream);
  FormattedFile in(stream);
  NeedProvCompAttr read(nullptr);
  // Reading runs into the end of the file and has to fail instead of taking the missing list for
  // an empty one.
  EXPECT_NE(read.ReadUpCall(in), 0);
  // The definitions were complete in the file, yet nothing of them may remain: a failed read
  // leaves the attribute as if it had not been tried, ready to be computed.
  EXPECT_EQ(read.provides.NumberOfEntries(), 0);
  EXPECT_EQ(read.programName, "");
  std::fclose(stream);
}

// Each block is compared with its first occurrence, here the 40 bytes of /c1/ in routine main, and
// not with the one seen last.
TEST(CommonsCompAttr, SizesComparedWithTheFirstOccurrence) {
  CommonsCompAttr attr(nullptr);
  attr.AddCommonBlock("/p/a.f", "main", "/c1/", 40);
  attr.AddCommonBlock("/p/a.f", "main", "//", 8);
  attr.AddCommonBlock("/p/b.f", "s", "/c1/", 80);
  // The unnamed block is 16 bytes here and 8 in a.f, but no message is expected: blank common may
  // differ in size between program units.
  attr.AddCommonBlock("/p/b.f", "s", "//", 16);
  // Equal to the first occurrence again, so nothing is reported, although the 80 bytes of routine
  // s came in between.
  attr.AddCommonBlock("/p/b.f", "t", "/c1/", 40);
  // The same 80 bytes as in b.f, but the comparison is with the 40 of a.f, which makes this a
  // second message.
  attr.AddCommonBlock("/p/c.f", "u", "/c1/", 80);
  EXPECT_EQ(Texts(attr.errs),
            (std::vector<std::string>{"  Inconsistency in size of common block /c1/,\n"
                                      "    Module /p/b.f:\n"
                                      "        80 bytes in routine s.\n"
                                      "    Module /p/a.f:\n"
                                      "        40 bytes in routine main.\n",
                                      "  Inconsistency in size of common block /c1/,\n"
                                      "    Module /p/c.f:\n"
                                      "        80 bytes in routine u.\n"
                                      "    Module /p/a.f:\n"
                                      "        40 bytes in routine main.\n"}));

  CommonsCompAttr read(nullptr);
  ASSERT_TRUE(RoundTrip(attr, read));
  EXPECT_EQ(Texts(read.errs), Texts(attr.errs));
  ASSERT_NE(read.commons.GetEntry("/c1/"), nullptr);
  // What is saved for the block is still its first occurrence; the differing sizes seen later did
  // not overwrite it.
  EXPECT_EQ(read.commons.GetEntry("/c1/")->Source(), "/p/a.f");
  EXPECT_EQ(read.commons.GetEntry("/c1/")->Entry(), "main");
  EXPECT_EQ(read.commons.GetEntry("/c1/")->Size(), 40);
}

TEST(ParseErrorsCompAttr, ListingsUnderTheirModule) {
  ParseErrorsCompAttr attr(nullptr);
  OrderedSetOfStrings listing;
  listing.Append("      x = = 1");
  listing.Append("*** syntax error");
  // A module with an empty listing adds nothing, not even its heading, so an empty result means a
  // program without parse errors.
  attr.AddModuleListing("/p/a.f", OrderedSetOfStrings());
  attr.AddModuleListing("/p/b.f", listing);
  // A listing that cannot be attached is an entry as well; otherwise the module would look as if
  // it had no errors.
  attr.ReportMissingListing("/p/c.f");
  EXPECT_EQ(Texts(attr.oss),
            (std::vector<std::string>{"Module /p/b.f:", "      x = = 1", "*** syntax error",
                                      "Unable to attach ParseErrorsFortModAttr\n"
                                      "       for module /p/c.f.\n"}));
  ParseErrorsCompAttr read(nullptr);
  ASSERT_TRUE(RoundTrip(attr, read));
  EXPECT_EQ(Texts(read.oss), Texts(attr.oss));
}

TEST(ProgramChecks, DependentOptions) {
  NeedProvCompAttr need_prov(nullptr);
  ParseErrorsCompAttr parse_errors(nullptr);
  CommonsCompAttr commons(nullptr);
  // These options make the interface and parse-error results stale but leave the common-block
  // sizes valid, so a change to one of them must not discard the latter.
  for (const char* option : {"AD_SLICE", "AD_EXCLUDE_PROCS", "AD_NAMESHIFT_CALLED_PROCS",
                             "AD_NAMESHIFT_DEFINED_PROCS", "AD_ALL_SAVED"}) {
    EXPECT_TRUE(need_prov.DependentOption(option)) << option;
    EXPECT_TRUE(parse_errors.DependentOption(option)) << option;
    EXPECT_FALSE(commons.DependentOption(option)) << option;
  }
  EXPECT_FALSE(need_prov.DependentOption("AD_TOP"));
  EXPECT_FALSE(parse_errors.DependentOption("AD_PMAX"));
}

}  // namespace
}  // namespace korvex
