// Reading composition files: names on a line, comments and separators,
// nested compositions resolved against their own directory, and the
// messages for composition files that cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "program/composition_file.h"
#include "program_fixture.h"

namespace korvex::testing {
namespace {

// Follows a composition from text to a flat list of modules: a line is split into names, each name
// is resolved against the directory of the composition holding it, and nested compositions are
// expanded where they stand. The reading tests write small .cmp files through the fixture and pass
// in two collections, one for components and one for errors. A return of 0 means the whole tree
// was read, and -1 that reading stopped with a message in errors. Stderr is captured around each
// reading because every opened composition is logged there.
struct LineCase {
  std::string_view line;
  std::vector<std::string> names;
};

TEST(CompositionLineNamesTest, SplitsAtCommasAndBlanksAndDropsComments) {
  // Separators may repeat or stand at the ends without producing empty names, and '#' ends the
  // line even inside a word, so "a.f#b.f" gives just "a.f". The last case passes its length, 21,
  // because a string_view built from the bare literal would stop at the first NUL, after 12
  // characters.
  const LineCase cases[] = {
      {"a.f, b.f c.f # three modules", {"a.f", "b.f", "c.f"}},
      {"# only a comment", {}},
      {"", {}},
      {"   \t  ", {}},
      {"\ta.f\t\tb.f   ", {"a.f", "b.f"}},
      {"a.f,b.f", {"a.f", "b.f"}},
      {"a.f,,b.f", {"a.f", "b.f"}},
      {"a.f#b.f", {"a.f"}},
      {"/abs/x.f sub/y.f", {"/abs/x.f", "sub/y.f"}},
      // A NUL would cut the path short for the system but not for the cache.
      {std::string_view("main.f sqr.f\0other.f\0", 21), {"main.f", "sqr.f", "other.f"}},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(CompositionLineNames(c.line), c.names) << "line: " << c.line;
  }
}

// The composition's own file name is dropped before joining, and "." and ".." are folded away:
// "/w/sub/x.cmp" with "../a.f" gives "/w/a.f". An absolute name replaces the directory altogether.
// The test creates none of these paths.
TEST(ResolveComponentNameTest, RelativeNamesJoinTheCompositionsDirectory) {
  EXPECT_EQ(ResolveComponentName("/w/p.cmp", "a.f"), "/w/a.f");
  EXPECT_EQ(ResolveComponentName("/w/sub/x.cmp", "y.f"), "/w/sub/y.f");
  EXPECT_EQ(ResolveComponentName("/w/p.cmp", "/elsewhere/a.f"), "/elsewhere/a.f");
  EXPECT_EQ(ResolveComponentName("/w/sub/x.cmp", "../a.f"), "/w/a.f");
  EXPECT_EQ(ResolveComponentName("/w/sub/x.cmp", "./b/./c.f"), "/w/sub/b/c.f");
}

class CompositionFileTest : public ProgramTest {
 protected:
  // Copies by index, so comparing the result checks order as well as content. Despite the type's
  // name, repeated strings show up here as often as they were added.
  std::vector<std::string> Names(const OrderedSetOfStrings& set) {
    std::vector<std::string> names;
    for (int i = 0; i < set.Size(); ++i) names.push_back(set[i]);
    return names;
  }
};

TEST_F(CompositionFileTest, NestedCompositionsResolveAgainstTheirOwnDirectory) {
  const std::string top = Write("p.cmp", "a.f sub/x.cmp\nb.f\n# end\n");
  Write("sub/x.cmp", "y.f, a.f\n../b.f\n");
  OrderedSetOfStrings components;
  OrderedSetOfStrings errors;
  std::vector<std::string> read;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ReadCompositionFile(top, components, errors, &read), 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The contents of sub/x.cmp appear between a.f and b.f of the top file. Its "a.f" becomes
  // sub/a.f, a different module, while its "../b.f" leads back to the b.f that the top file also
  // lists, hence the two equal entries at the end.
  EXPECT_EQ(Names(components), (std::vector<std::string>{Src("a.f"), Src("sub/y.f"), Src("sub/a.f"),
                                                         Src("b.f"), Src("b.f")}));
  EXPECT_EQ(errors.Size(), 0);
  // The optional last argument collects the compositions themselves, in the order they were opened
  // and with the top one included.
  EXPECT_EQ(read, (std::vector<std::string>{top, Src("sub/x.cmp")}));
  EXPECT_EQ(log, "Opening composition " + top + "\nOpening composition " + Src("sub/x.cmp") + "\n");
}

TEST_F(CompositionFileTest, AMissingNestedCompositionStopsTheWholeReading) {
  const std::string top = Write("p.cmp", "a.f\nmissing.cmp\nb.f\n");
  OrderedSetOfStrings components;
  OrderedSetOfStrings errors;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ReadCompositionFile(top, components, errors), -1);
  ::testing::internal::GetCapturedStderr();
  // Components found before the failure stay in the list, so a caller has to check the return
  // value before using it. The b.f after the missing name is never reached.
  EXPECT_EQ(Names(components), std::vector<std::string>{Src("a.f")});
  EXPECT_EQ(Names(errors), std::vector<std::string>{"Unable to open composition missing.cmp."});
}

TEST_F(CompositionFileTest, AMissingTopCompositionIsNamedByItsLastComponent) {
  OrderedSetOfStrings components;
  OrderedSetOfStrings errors;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ReadCompositionFile(Src("nowhere.cmp"), components, errors), -1);
  ::testing::internal::GetCapturedStderr();
  // The full path was passed in, but the message keeps only its last component.
  EXPECT_EQ(Names(errors), std::vector<std::string>{"Unable to open composition nowhere.cmp."});
}

TEST_F(CompositionFileTest, ACompositionThatIncludesItselfIsAnErrorNotALoop) {
  const std::string top = Write("p.cmp", "a.f q.cmp\n");
  Write("q.cmp", "p.cmp\n");
  OrderedSetOfStrings components;
  OrderedSetOfStrings errors;
  ::testing::internal::CaptureStderr();
  // The loop goes through a second file: p.cmp names q.cmp, which names p.cmp again. Meeting a
  // composition that is still being read fails the whole reading, and the message names the one
  // met again, not the file that refers to it.
  EXPECT_EQ(ReadCompositionFile(top, components, errors), -1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Names(errors), std::vector<std::string>{"Composition p.cmp includes itself."});
}

TEST_F(CompositionFileTest, DuplicatesAreKeptInTheFlatList) {
  const std::string top = Write("p.cmp", "a.f\nq.cmp\na.f\n");
  Write("q.cmp", "a.f\n");
  OrderedSetOfStrings components;
  OrderedSetOfStrings errors;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ReadCompositionFile(top, components, errors), 0);
  ::testing::internal::GetCapturedStderr();
  // One a.f comes from before q.cmp, one from inside it and one from after it. Reading q.cmp to
  // its end and carrying on also shows that repeated modules are no error, unlike a composition
  // that includes itself.
  EXPECT_EQ(Names(components), (std::vector<std::string>{Src("a.f"), Src("a.f"), Src("a.f")}));
}

}  // namespace
}  // namespace korvex::testing
