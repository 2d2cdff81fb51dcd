// The option table: accessors, replacement, cloning, dumps, comparison of
// tables, the persisted form and the guard on the unset global table.
#include "options/binding_opt.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "util/formatted_file.h"

namespace korvex {
namespace {

// Exercises a table of named options, each holding a text value and the directory it was bound in.
// TableOf builds a table from triples in the order name, directory, value, and NamesOf lists the
// names in table order. The tests cover plain lookup, the readings derived from the text (path,
// truth, integer, name set), replacement, cloning, comparison and the persisted form. The last two
// tests use the free functions, which work on GlobalBindingOpt: it has to be set before they are
// called, and both tests leave it unset for whatever runs next.
BindingOpt TableOf(std::initializer_list<std::array<const char*, 3>> bindings) {
  BindingOpt table;
  for (const auto& [name, dir, value] : bindings) {
    table.AddEntry(std::make_unique<BindingOptEntry>(name, dir, value));
  }
  return table;
}

// A null Current marks the end, so an empty table gives an empty list.
std::vector<std::string> NamesOf(BindingOptIterator it) {
  std::vector<std::string> names;
  for (; it.Current() != nullptr; ++it) names.push_back(it.Current()->optName);
  return names;
}

TEST(BindingOpt, TextAndDirectoryOfBoundAndUnboundOptions) {
  BindingOpt table = TableOf({{"AD_TOP", "/w/", "Foo"}});
  EXPECT_STREQ(table.BindingGetOpt("AD_TOP"), "Foo");
  EXPECT_STREQ(table.BindingGetDir("AD_TOP"), "/w/");
  // Null stands for an unbound option, which keeps it apart from one bound to an empty string.
  // Looking it up must not create an entry.
  EXPECT_EQ(table.BindingGetOpt("AD_IVARS"), nullptr);
  EXPECT_EQ(table.BindingGetDir("AD_IVARS"), nullptr);
  EXPECT_EQ(table.QueryEntry("AD_IVARS"), nullptr);
  ASSERT_NE(table.QueryEntry("AD_TOP"), nullptr);
  EXPECT_EQ(table.QueryEntry("AD_TOP")->value, "Foo");
}

TEST(BindingOpt, PathValuesResolveAgainstTheBindingDirectory) {
  BindingOpt table = TableOf({{"A", "/p/q/", "out"},
                              {"B", "/p/q/", "/abs/out"},
                              {"C", "/p/q/", "sub\\dir"},
                              {"D", "/p/q/", "c:\\tmp"}});
  // AddBinding records an empty directory, so the relative value comes back unchanged as "rel".
  table.AddBinding("E", "rel");
  EXPECT_EQ(table.BindingGetPathOpt("A"), "/p/q/out");
  EXPECT_EQ(table.BindingGetPathOpt("B"), "/abs/out");
  EXPECT_EQ(table.BindingGetPathOpt("C"), "/p/q/sub/dir");
  EXPECT_STREQ(table.BindingGetOpt("C"), "sub/dir");  // the stored value is converted too
  // A drive letter doesn't make a path absolute here; what counts is a leading slash. The value
  // c:\tmp is therefore put under /p/q/ after its backslash has been converted.
  EXPECT_EQ(table.BindingGetPathOpt("D"), "/p/q/c:/tmp");
  EXPECT_EQ(table.BindingGetPathOpt("E"), "rel");
  EXPECT_EQ(table.BindingGetPathOpt("F"), std::nullopt);
}

TEST(BindingOpt, LowerCasingChangesTheStoredValue) {
  BindingOpt table = TableOf({{"AD_TOP", "/", "MixedCase_1"}});
  table.BindingLowerOpt("AD_TOP");
  // Lowering an unbound name does nothing, and the last check makes sure that no entry appears for
  // it.
  table.BindingLowerOpt("AD_UNBOUND");
  EXPECT_STREQ(table.BindingGetOpt("AD_TOP"), "mixedcase_1");
  EXPECT_EQ(table.QueryEntry("AD_UNBOUND"), nullptr);
}

TEST(BindingOpt, NameSetsAreBuiltOnRequestAndEchoed) {
  BindingOpt table = TableOf({{"AD_EXCLUDE_PROCS", "/", "foo Bar foo"}, {"AD_EMPTY", "/", ""}});
  EXPECT_FALSE(table.BindingOptInSet("AD_EXCLUDE_PROCS", "foo"));  // not built yet
  testing::internal::CaptureStderr();
  // The value is split at blanks and each word is echoed to stderr, repeats included: "foo Bar
  // foo" gives three lines but a set of two names. An empty value still succeeds and gives an
  // empty set, while an unbound option returns -1.
  EXPECT_EQ(table.BindingOptBuildSet("AD_EXCLUDE_PROCS"), 0);
  EXPECT_EQ(table.BindingOptBuildSet("AD_EMPTY"), 0);
  EXPECT_EQ(table.BindingOptBuildSet("AD_UNBOUND"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "adding foo to set for AD_EXCLUDE_PROCS\nadding Bar to set for AD_EXCLUDE_PROCS\n"
            "adding foo to set for AD_EXCLUDE_PROCS\n");
  EXPECT_TRUE(table.BindingOptInSet("AD_EXCLUDE_PROCS", "foo"));
  EXPECT_TRUE(table.BindingOptInSet("AD_EXCLUDE_PROCS", "Bar"));
  EXPECT_FALSE(table.BindingOptInSet("AD_EXCLUDE_PROCS", "bar"));
  EXPECT_FALSE(table.BindingOptInSet("AD_EXCLUDE_PROCS", "fo"));
  EXPECT_FALSE(table.BindingOptInSet("AD_EMPTY", ""));
  EXPECT_FALSE(table.BindingOptInSet("AD_UNBOUND", "foo"));
  EXPECT_EQ(table.QueryEntry("AD_EXCLUDE_PROCS")->set->Size(), 2);
}

TEST(BindingOpt, TruthValues) {
  // Three spellings count as true: 1, true and TRUE. The whole value has to match, so "10" and "1
  // 2" are false, and so is the mixed-case True.
  const std::pair<const char*, bool> cases[] = {
      {"1", true},  {"true", true}, {"TRUE", true}, {"yes", false}, {"True", false},
      {"0", false}, {"", false},    {"1 2", false}, {"10", false},
  };
  for (const auto& [value, truth] : cases) {
    BindingOpt table = TableOf({{"AD_FLAG", "/", value}});
    EXPECT_EQ(table.OptIsTrue("AD_FLAG"), truth) << value;
  }
  EXPECT_FALSE(BindingOpt().OptIsTrue("AD_FLAG"));
}

TEST(BindingOpt, IntegerValues) {
  // Leading blanks and a sign are accepted and reading stops at the first character that is not a
  // digit, so "12abc" gives 12. Numbers out of range are clamped to the limits of a 32-bit int. A
  // value without digits gives -1, as does an unbound option, so a caller can't tell either from a
  // bound "-1". The lowest int is written as a subtraction because 2147483648 itself doesn't fit
  // an int.
  const std::pair<const char*, int> cases[] = {
      {"12abc", 12},
      {"abc", -1},
      {"", -1},
      {"  7", 7},
      {"+3", 3},
      {"-4", -4},
      {"-", -1},
      {"0", 0},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const auto& [value, number] : cases) {
    BindingOpt table;
    table.AddBinding("AD_PMAX", value);
    EXPECT_EQ(table.OptIntegerValue("AD_PMAX"), number) << value;
  }
  EXPECT_EQ(BindingOpt().OptIntegerValue("AD_PMAX"), -1);
}

TEST(BindingOpt, LaterBindingReplacesInPlace) {
  BindingOpt table = TableOf({{"B", "/b/", "1"}, {"A", "/a/", "2"}, {"C", "/c/", "3"}});
  // A set is attached by hand to show that rebinding drops it. A set that survived would keep
  // answering BindingOptInSet with words of the old value.
  table.QueryEntry("B")->set = std::make_unique<StringSet>();
  // Rebinding keeps the position in the table, so B stays first, but it replaces the value and
  // resets the directory to empty.
  table.AddBinding("B", "new");
  EXPECT_EQ(NamesOf(BindingOptIterator(table)), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_STREQ(table.BindingGetOpt("B"), "new");
  EXPECT_STREQ(table.BindingGetDir("B"), "");
  EXPECT_EQ(table.QueryEntry("B")->set, nullptr);
  std::vector<std::string> sorted;
  for (BindingOptSortedIterator it(table); it.Current() != nullptr; ++it) {
    sorted.push_back(it.Current()->optName);
  }
  EXPECT_EQ(sorted, (std::vector<std::string>{"A", "B", "C"}));
}

TEST(BindingOpt, CloneCopiesEntriesButNotSets) {
  BindingOpt table = TableOf({{"AD_TOP", "/w/", "foo"}, {"AD_IVARS", "/v/", "x y"}});
  // The capture just swallows the echo of the set being built.
  testing::internal::CaptureStderr();
  table.BindingOptBuildSet("AD_IVARS");
  testing::internal::GetCapturedStderr();
  const std::unique_ptr<BindingOpt> copy = table.Clone();
  EXPECT_EQ(NamesOf(BindingOptIterator(*copy)), (std::vector<std::string>{"AD_TOP", "AD_IVARS"}));
  EXPECT_STREQ(copy->BindingGetDir("AD_IVARS"), "/v/");
  EXPECT_STREQ(copy->BindingGetOpt("AD_IVARS"), "x y");
  // The clone has no set, so BindingOptBuildSet has to be called on it before membership can be
  // asked.
  EXPECT_FALSE(copy->BindingOptInSet("AD_IVARS", "x"));
  table.BindingLowerOpt("AD_TOP");
  // The original is changed after the copy was taken, which shows that the two tables share no
  // entries.
  table.AddBinding("AD_TOP", "changed");
  EXPECT_STREQ(copy->BindingGetOpt("AD_TOP"), "foo");
}

TEST(BindingOpt, DumpListsEntriesInTableOrder) {
  BindingOpt table = TableOf({{"AD_TOP", "/w/", "foo"}, {"AD_SEP", "", "_"}});
  testing::internal::CaptureStderr();
  table.Dump();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Bindings:\n\tAD_TOP=foo in dir /w/\n\tAD_SEP=_ in dir \n");
}

TEST(ChangedOption, ComparesOneOptionOfTwoTables) {
  const BindingOpt a = TableOf({{"X", "/a/", "1"}, {"Y", "/a/", "same"}, {"Z", "/a/", "1"}});
  const BindingOpt b = TableOf({{"X", "/b/", "2"}, {"Y", "/b/", "same"}, {"W", "/b/", ""}});
  // An option bound in one table alone counts as changed, even when its value is empty as for W. V
  // is bound in neither table and so is unchanged.
  EXPECT_TRUE(ChangedOption(a, b, "X"));
  EXPECT_FALSE(ChangedOption(a, b, "Y"));  // directories do not count
  EXPECT_TRUE(ChangedOption(a, b, "Z"));
  EXPECT_TRUE(ChangedOption(a, b, "W"));
  EXPECT_FALSE(ChangedOption(a, b, "V"));
}

// Reads the stream from its start and leaves it at the end, so a caller that wants to read it
// again has to rewind. The character is kept in an int so that a 0xFF byte isn't taken for EOF.
std::string ContentOf(std::FILE* stream) {
  std::rewind(stream);
  std::string text;
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text += static_cast<char>(c);
  return text;
}

TEST(BindingOpt, PersistedFormIsNameValueDirectory) {
  BindingOpt table = TableOf({{"AD_TOP", "/w/", "foo"}, {"AD_SEP", "", "_"}});
  std::FILE* written = std::tmpfile();
  {
    // The inner block ends the FormattedFile before the stream is read back. The stream itself
    // stays open and is closed at the end of the test.
    FormattedFile file(written);
    ASSERT_EQ(table.Write(file), 0);
  }
  std::FILE* expected = std::tmpfile();
  {
    FormattedFile file(expected);
    // The expected bytes are written by hand: an unsigned count of entries, then name, value and
    // directory for each, which is not the order TableOf takes. Reading back alone would miss a
    // change made to Write and Read alike.
    file.Write(2u);
    for (const char* text : {"AD_TOP", "foo", "/w/", "AD_SEP", "_", ""}) file.WriteString(text);
  }
  EXPECT_EQ(ContentOf(written), ContentOf(expected));

  // ContentOf left the position at the end of the stream, so it has to go back before Read.
  std::rewind(written);
  BindingOpt read;
  {
    FormattedFile file(written);
    ASSERT_EQ(read.Read(file), 0);
  }
  EXPECT_EQ(NamesOf(BindingOptIterator(read)), (std::vector<std::string>{"AD_TOP", "AD_SEP"}));
  EXPECT_STREQ(read.BindingGetOpt("AD_TOP"), "foo");
  EXPECT_STREQ(read.BindingGetDir("AD_TOP"), "/w/");
  EXPECT_STREQ(read.BindingGetDir("AD_SEP"), "");
  EXPECT_FALSE(ChangedOption(table, read, "AD_TOP"));
  std::fclose(written);
  std::fclose(expected);
}

TEST(GlobalBindingOpt, AccessorsReadTheGlobalTable) {
  GlobalBindingOpt = std::make_unique<BindingOpt>();
  AddBinding("AD_PMAX", "3");
  AddBinding("AD_FLAG", "TRUE");
  AddBinding("AD_NAMES", "A b");
  // Lowering has to come before the set is built, because the set takes the words as they are at
  // that moment. With "A b" lowered first it holds "a", which the check below looks for.
  BindingLowerOpt("AD_NAMES");
  testing::internal::CaptureStderr();
  BindingOptBuildSet("AD_NAMES");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "adding a to set for AD_NAMES\nadding b to set for AD_NAMES\n");
  EXPECT_TRUE(BindingOptInSet("AD_NAMES", "a"));
  EXPECT_EQ(OptIntegerValue("AD_PMAX"), 3);
  EXPECT_TRUE(OptIsTrue("AD_FLAG"));
  EXPECT_STREQ(BindingGetOpt("AD_PMAX"), "3");
  EXPECT_STREQ(BindingGetDir("AD_PMAX"), "");
  EXPECT_EQ(BindingGetPathOpt("AD_PMAX"), "3");
  EXPECT_NE(QueryEntry("AD_FLAG"), nullptr);
  GlobalBindingOpt.reset();
}

TEST(GlobalBindingOptDeathTest, AccessorsRefuseTheUnsetTable) {
  // Makes sure that no table is set, whatever ran before, since the report depends on it.
  GlobalBindingOpt.reset();
  // The pattern is anchored at both ends, so nothing else may be printed. The star is escaped
  // because it is a regular expression operator, and the line number is left open so that edits to
  // binding_opt.cpp don't break the test.
  const char* report =
      "^Attempting to retrieve binding from uninitialized BindingOpt.\n"
      "This was probably caused by an attempt to access \\*GlobalBindingOpt\n"
      "prior to assigning it the address of a valid BindingOpt.\n"
      "Assertion failed: file \"binding_opt.cpp\", line [0-9]+\n$";
  EXPECT_EXIT(BindingGetOpt("AD_TOP"), testing::ExitedWithCode(1), report);
  EXPECT_EXIT(OptIsTrue("AD_TOP"), testing::ExitedWithCode(1), report);
  // Writing is refused as well: AddBinding doesn't create the global table on first use.
  EXPECT_EXIT(AddBinding("AD_TOP", "x"), testing::ExitedWithCode(1), report);
  EXPECT_EXIT(BindingGetPathOpt("AD_TOP"), testing::ExitedWithCode(1), report);
}

}  // namespace
}  // namespace korvex
