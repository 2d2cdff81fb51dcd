// Opening a program: its components and iterators, the errors of components
// that cannot be opened, and the cache across runs: a second run is served
// without reading any source again, and a change to a module, to one of its
// include files or to an option it depends on recomputes exactly what it
// affects.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program/component_stamps_comp_attr.h"
#include "program/composition.h"
#include "program/fortran_module.h"
#include "program/need_prov_mod_attr.h"
#include "program/parse_errors_mod_attr.h"
#include "program_fixture.h"
#include "repository/attribute_constructor.h"
#include "util/formatted_file.h"

namespace korvex::testing {
namespace {

// Resumes the search one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa". The tests use this to count log lines, one "Adding module" line standing for one
// module read from source.
int Occurrences(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// Takes the iterator by value, so walking it to its null end does not move the caller's own.
std::vector<std::string> Paths(CompComponentsIterator it) {
  std::vector<std::string> paths;
  for (; it.Current() != nullptr; ++it) paths.push_back(it.Current()->ReferenceFilePathName());
  return paths;
}

// A program-wide attribute of the tests' own that counts its computations.
int& ProgramComputations() {
  // A function-local static outlives each Composition, so the count goes on from one simulated run
  // to the next. Returning it by reference lets a test set it back to 0.
  static int count = 0;
  return count;
}

// The value is the number of the computation that made it, and it is saved in the cache. A value
// read back therefore repeats the old number, while a computation yields the next one: after 1,
// another 1 means the cache was used and 2 means it was not.
class CountingCompAttr : public Attribute {
 public:
  using Attribute::Attribute;
  // Answers false for every option, so a changed option is no reason to recompute this attribute;
  // the tests below can put a new number down to the files.
  bool DependentOptionUpCall(std::string_view) const override { return false; }
  int ComputeUpCall() override {
    value = ++ProgramComputations();
    return 0;
  }
  // Must write exactly what ReadUpCall reads back, and passes on the result of the file operation
  // as its own.
  int WriteUpCall(FormattedFile& file) const override { return file.Write(value); }
  int ReadUpCall(FormattedFile& file) override { return file.Read(value); }
  int value = 0;
};

// Registers the constructor during static initialisation, before a test runs. The name has to be
// the one that the test later passes to AttachAttributeAs.
const AttributeConstructor kCountingCompAttr("CountingCompAttr",
                                             ConstructAttribute<CountingCompAttr>,
                                             Composition::RegisterAttributeConstructor);

class CompositionTest : public ProgramTest {
 protected:
  // The sources are aged after the copy, so that the copied files have a known time as well. Tests
  // that leave a file alone then expect 1000000000 for it.
  void SetUp() override {
    ProgramTest::SetUp();
    CopyFixture("small");
    AgeSources();
  }

  // One run of the program's front end: open the composition, read every
  // module's interface and error list, close. Returns what it wrote.
  std::string Run(const std::string& composition = "prog.cmp") {
    ::testing::internal::CaptureStderr();
    {
      // The inner block destroys the program before the captured output is fetched, so what
      // closing it writes is in the log too, and the next run starts with nothing open.
      Composition program;
      // EXPECT rather than ASSERT throughout, because gtest's ASSERT macros return without a value
      // and cannot be used in a function that returns a string.
      EXPECT_EQ(program.Open(Src(composition), nullptr), 0);
      for (CompModulesIterator it(program); it.Current() != nullptr; ++it) {
        AttributedFile* module = it.Current();
        Attribute* interface = module->AttachAttribute(kNeedProvModAttr);
        EXPECT_NE(interface, nullptr) << module->ReferenceFilePathName();
        module->DetachAttribute(interface, CACHE_FLUSH_LRU);
        Attribute* errors = module->AttachAttribute(kParseErrorsFortModAttr);
        EXPECT_NE(errors, nullptr);
        module->DetachAttribute(errors, CACHE_FLUSH_LRU);
      }
    }
    return ::testing::internal::GetCapturedStderr();
  }
};

// The module main.f is reached twice, directly and through the nested composition, and has to
// appear once, at its first position.
TEST_F(CompositionTest, OpensEveryModuleOnceInCompositionOrder) {
  Write("prog.cmp", "main.f sub/more.cmp\n");
  // Names are relative to the directory of the composition that holds them, hence the "../".
  // Blanks and commas both separate names, and "#" starts a comment; without that rule "again"
  // would be taken for a component that cannot be opened.
  Write("sub/more.cmp", "../sqr.f, ../main.f  # main.f again\n");
  ::testing::internal::CaptureStderr();
  Composition program;
  EXPECT_EQ(program.Open(Src("prog.cmp"), nullptr), 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(program.errors().Size(), 0);
  EXPECT_EQ(program.componentNames().Size(), 3);
  const std::vector<std::string> expected = {Src("main.f"), Src("sqr.f")};
  // The nested composition is not among the components the iterator yields; the modules it names
  // appear in its place.
  EXPECT_EQ(Paths(CompComponentsIterator(program)), expected);
  std::vector<std::string> modules;
  CompModulesIterator it(program);
  // Reset runs in the loop's increment, after each pass, so the second pass has to start at the
  // first module again and find the same list.
  for (int pass = 0; pass < 2; ++pass, it.Reset()) {
    modules.clear();
    for (; it.Current() != nullptr; ++it) {
      EXPECT_STREQ(it.Current()->ClassName(), "FortranModule");
      modules.push_back(it.Current()->ReferenceFilePathName());
    }
    EXPECT_EQ(modules, expected);
  }
  // Once for prog.cmp and once for sub/more.cmp.
  EXPECT_EQ(Occurrences(log, "Opening composition "), 2);
  EXPECT_STREQ(program.ClassName(), "Composition");
  // The qualified name asks the base class itself, whatever Composition declares under the same
  // name.
  EXPECT_TRUE(program.AttributedFile::IsOpen());
}

TEST_F(CompositionTest, AConsistentProgramPassesItsChecks) {
  ::testing::internal::CaptureStderr();
  Composition program;
  EXPECT_EQ(program.Open(Src("prog.cmp"), nullptr), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(program.errors().Size(), 0);
  EXPECT_EQ(program.warnings().Size(), 0);
  // Both attributes stay available after a successful Open; the test below shows them null when a
  // module has errors.
  ASSERT_NE(program.NeedProvAttr(), nullptr);
  ASSERT_NE(program.CommonsAttr(), nullptr);
  EXPECT_TRUE(program.IsCompleteAndConsistent());
  EXPECT_EQ(program.Errors().Size(), 0);
}

// Each component can be opened here, yet Open returns -1 because the listing of bad.f is not
// empty.
TEST_F(CompositionTest, AModuleWithErrorsStopsTheOtherChecks) {
  Write("prog.cmp", "main.f bad.f sqr.f\n");
  ::testing::internal::CaptureStderr();
  Composition program;
  EXPECT_EQ(program.Open(Src("prog.cmp"), nullptr), -1);
  ::testing::internal::GetCapturedStderr();
  // One heading with the module's path, then the two strings of its listing: the source line and
  // the message. The modules without errors, main.f and sqr.f, add no heading.
  ASSERT_EQ(program.errors().Size(), 3);
  EXPECT_EQ(program.errors()[0], "Module " + Src("bad.f") + ":");
  EXPECT_NE(program.errors()[1].find("A = = 1.0"), std::string::npos);
  // Null means that the interface and common-block checks left no result, as they are not carried
  // out on a program with erroneous modules.
  EXPECT_EQ(program.NeedProvAttr(), nullptr);
  EXPECT_EQ(program.CommonsAttr(), nullptr);
}

// Open goes on after the first component that fails, so one run reports both.
TEST_F(CompositionTest, ComponentsThatCannotBeOpenedAreAllNamed) {
  Write("prog.cmp", "main.f missing.f m.c\n");
  // This file exists, so m.c can fail on account of its suffix alone, unlike missing.f.
  Write("m.c", "int m;\n");
  ::testing::internal::CaptureStderr();
  Composition program;
  EXPECT_EQ(program.Open(Src("prog.cmp"), nullptr), -1);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(program.errors().Size(), 2);
  // The error list gives the name as the composition spells it, while the log below gives the full
  // path of the missing file.
  EXPECT_EQ(program.errors()[0], "Unable to open composition component missing.f.");
  EXPECT_EQ(program.errors()[1], "Unable to open composition component m.c.");
  EXPECT_NE(log.find("File '" + Src("missing.f") + "' is non-existent or inaccessible.\n"),
            std::string::npos);
  EXPECT_NE(log.find("File suffix .c for file m.c not recognized.\n"), std::string::npos);
  // The composition itself was not opened.
  EXPECT_FALSE(program.AttributedFile::IsOpen());
}

TEST_F(CompositionTest, AMissingCompositionFileIsAnError) {
  ::testing::internal::CaptureStderr();
  Composition program;
  EXPECT_EQ(program.Open(Src("absent.cmp"), nullptr), -1);
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(program.errors().Size(), 1);
  // The message has the file name without its directory, although Open was given the full path.
  EXPECT_EQ(program.errors()[0], "Unable to open composition absent.cmp.");
}

TEST_F(CompositionTest, TheProgramsTimeIsTheLatestOfItsFiles) {
  // Later than the 1000000000 of the other sources, so this one include file decides the program's
  // time.
  SetTime(Src("scale.inc"), 1000000500);
  ::testing::internal::CaptureStderr();
  Composition program;
  ASSERT_EQ(program.Open(Src("prog.cmp"), nullptr), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(program.GetTimeStamp().lmtime(), 1000000500);
  CompComponentsIterator it(program);
  // Stamps are kept per component: main.f does not include scale.inc and keeps its own time,
  // though the program as a whole is at 1000000500.
  EXPECT_EQ(it.Current()->GetTimeStamp().lmtime(), 1000000000);  // main.f
  ++it;
  EXPECT_EQ(it.Current()->GetTimeStamp().lmtime(), 1000000500);  // sqr.f with its include
}

TEST_F(CompositionTest, ASecondRunReadsNothingAgain) {
  const std::string first = Run();
  EXPECT_EQ(Occurrences(first, "Adding module main.f ...\n"), 1);
  EXPECT_EQ(Occurrences(first, "Adding module sqr.f ...\n"), 1);
  // Each source has a cache directory of its own name, holding one file per attribute, named by a
  // colon and the attribute.
  EXPECT_TRUE(std::filesystem::exists(Cache("main.f/:FortTreeModAttr")));
  EXPECT_TRUE(std::filesystem::exists(Cache("main.f/:NeedProvModAttr")));
  EXPECT_TRUE(std::filesystem::exists(Cache("sqr.f/:ModifyTimeModAttr")));
  // Searches without a module name, so a read of either module would be counted.
  EXPECT_EQ(Occurrences(Run(), "Adding module"), 0);
}

// Each case changes the sources between two runs and names the modules the
// second run must read again.
struct ChangeCase {
  const char* what;
  // A plain function pointer, which a lambda without captures converts to; that is why the test
  // object comes in as a parameter.
  void (*change)(CompositionTest& test);
  // An empty list means that the second run must be served from the cache entirely.
  std::vector<std::string> reread;
};

TEST_F(CompositionTest, AChangeRecomputesExactlyWhatItAffects) {
  // The order of the cases matters, since files and options keep what earlier cases did to them.
  // The replaced main.f gets 1000000100, the time the first case gave it, and the edit "within the
  // same second" counts on the 1000000200 set by the second case.
  const ChangeCase cases[] = {
      {"module touched",
       [](CompositionTest& t) { t.SetTime(t.Src("main.f"), 1000000100); },
       {"main.f"}},
      {"include file touched",
       [](CompositionTest& t) { t.SetTime(t.Src("scale.inc"), 1000000200); },
       {"sqr.f"}},
      {"module replaced by a new file with the same time",
       [](CompositionTest& t) {
         // A new file (new inode) under the old name with the old time.
         const std::string path = t.Src("main.f");
         // Written under another name and then renamed over main.f, because writing in place would
         // keep the inode and the case would test nothing new.
         t.Write("main.new",
                 "      PROGRAM MAIN\n      REAL X, Y\n      CALL SQR(X, Y)\n"
                 "      END\n");
         std::filesystem::rename(t.Src("main.new"), path);
         t.SetTime(path, 1000000100);
       },
       {"main.f"}},
      {"include file edited again within the same second",
       [](CompositionTest& t) { t.SetTime(t.Src("scale.inc"), 1000000200, 500000); },
       {"sqr.f"}},
      {"include file replaced by a file of the same time",
       [](CompositionTest& t) {
         const std::string path = t.Src("scale.inc");
         t.Write("scale.new", "      DOUBLE PRECISION SCALE\n      COMMON /SCL/ SCALE\n");
         std::filesystem::rename(t.Src("scale.new"), path);
         // Restores both the second and the part below it from the case before, so that the time
         // gives no hint of the replacement.
         t.SetTime(path, 1000000200, 500000);
       },
       {"sqr.f"}},
      {"AD_SLICE changed",
       [](CompositionTest&) { GlobalBindingOpt->AddBinding("AD_SLICE", "rdc"); },
       {"main.f", "sqr.f"}},
      {"an option nothing depends on",
       [](CompositionTest&) { GlobalBindingOpt->AddBinding("AD_TOP", "main"); },
       {}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Brings the cache up to date with what the previous case left behind; what the next run reads
    // again is then due to this case's change.
    Run();
    c.change(*this);
    const std::string log = Run();
    // Looks at both modules in every case, so that a needless read fails the test just as a
    // missing one does.
    for (const char* module : {"main.f", "sqr.f"}) {
      const bool expected = std::find(c.reread.begin(), c.reread.end(), module) != c.reread.end();
      EXPECT_EQ(Occurrences(log, std::string("Adding module ") + module + " ...\n"),
                expected ? 1 : 0)
          << module;
    }
    // With nothing changed since, a read here would mean that the second run did not save what it
    // recomputed.
    EXPECT_EQ(Occurrences(Run(), "Adding module"), 0) << "third run";
  }
}

// The program's stamp holds one time; a module replaced by a file of the
// same time changes no time, yet the program's cached values are stale.
TEST_F(CompositionTest, ProgramValuesAreRecomputedWhenAnyFileOfTheProgramChanges) {
  Write("prog.cmp", "main.f sub/more.cmp\n");
  Write("sub/more.cmp", "../sqr.f\n");
  // Needed a second time: the two compositions have just been written and carry the current time,
  // which is far later than the times set below.
  AgeSources();
  // Each call is a run of its own with a new Composition, so the number it returns comes either
  // from the cache or from a new computation.
  const auto programValue = [this] {
    ::testing::internal::CaptureStderr();
    Composition program;
    EXPECT_EQ(program.Open(Src("prog.cmp"), nullptr), 0);
    auto* attribute = program.AttachAttributeAs<CountingCompAttr>("CountingCompAttr");
    ::testing::internal::GetCapturedStderr();
    // Copied before the attribute is detached, as the pointer is not to be used after that. A
    // failed attach gives -1, which no computation can yield.
    const int value = attribute != nullptr ? attribute->value : -1;
    program.DetachAttribute(attribute, CACHE_FLUSH_LRU);
    return value;
  };
  // The counter belongs to the process, not to the test, so it is reset to make the numbers below
  // hold when the test is repeated.
  ProgramComputations() = 0;
  EXPECT_EQ(programValue(), 1);
  EXPECT_EQ(programValue(), 1);
  // The test never attaches this attribute itself; opening the program and using its cached values
  // leaves it in the cache.
  EXPECT_TRUE(std::filesystem::exists(Cache("prog.cmp/:ComponentStampsCompAttr")));

  const std::string path = Src("main.f");
  Write("main.new", "      PROGRAM MAIN\n      REAL X, Y\n      CALL SQR(X, Y)\n      END\n");
  std::filesystem::rename(Src("main.new"), path);
  // The same time as before the replacement, so the latest time of the program does not move, and
  // yet the value must go from 1 to 2.
  SetTime(path, 1000000000);
  EXPECT_EQ(programValue(), 2) << "module replaced, same time";
  EXPECT_EQ(programValue(), 2);

  SetTime(Src("scale.inc"), 1000000600);
  EXPECT_EQ(programValue(), 3) << "include file of a module touched";
  // The nested composition is no module and is not yielded by the iterators, but a change to it
  // still makes the program's values stale.
  SetTime(Src("sub/more.cmp"), 1000000700);
  EXPECT_EQ(programValue(), 4) << "nested composition touched";
  EXPECT_EQ(programValue(), 4);
  // The program's latest time is now the 1000000700 of sub/more.cmp, so this edit, from 1000000600
  // to a fraction later, leaves the maximum alone. It is noticed because the files are compared
  // one by one.
  SetTime(Src("scale.inc"), 1000000600, 250000);
  EXPECT_EQ(programValue(), 5) << "include file edited within the same second";
  EXPECT_EQ(programValue(), 5);
}

}  // namespace
}  // namespace korvex::testing
