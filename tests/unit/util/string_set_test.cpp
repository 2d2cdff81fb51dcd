// StringSet (a set in table order) and OrderedSetOfStrings (a list that keeps
// duplicates), with their persisted forms.
#include "util/string_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_file.h"

namespace korvex {
namespace {

using testing::ScratchFile;
using Texts = std::vector<std::string>;

Texts Members(const StringSet& set) {
  Texts members;
  // A null Current() marks the end. The texts are copied into strings, so the result stays valid
  // when the set changes later.
  for (StringSetIterator it(set); it.Current() != nullptr; ++it) members.push_back(it.Current());
  return members;
}

Texts Items(const OrderedSetOfStrings& list) {
  Texts items;
  for (int i = 0; i < list.Size(); ++i) items.push_back(list[i]);
  return items;
}

StringSet SetOf(std::initializer_list<const char*> texts) {
  StringSet set;
  for (const char* text : texts) set.Add(text);
  return set;
}

TEST(StringSet, MembershipAndTableOrder) {
  // The second "x" adds nothing, which leaves x, y and z at indexes 0, 1 and 2.
  StringSet set = SetOf({"x", "y", "x", "z"});
  EXPECT_EQ(Members(set), (Texts{"x", "y", "z"}));
  EXPECT_TRUE(set.IsMember("y"));
  EXPECT_FALSE(set.IsMember("w"));
  EXPECT_EQ(set.GetMemberIndex("z"), 2);
  EXPECT_EQ(set.GetMemberIndex("w"), -1);
  // One past the last member gives null, whereas the index operator of OrderedSetOfStrings
  // asserts.
  EXPECT_EQ(set.GetMember(3), nullptr);

  set.Delete("x");
  // The last member takes the freed place: z moves to index 0 and y stays at 1. An index is
  // therefore not stable across Delete.
  EXPECT_EQ(Members(set), (Texts{"z", "y"}));
  set.Delete("w");  // not a member: no effect
  EXPECT_EQ(set.Size(), 2);

  std::string first;
  // Extract hands out the member at index 0 and removes it; on an empty set it returns false.
  ASSERT_TRUE(set.Extract(first));
  EXPECT_EQ(first, "z");
  ASSERT_TRUE(set.Extract(first));
  EXPECT_EQ(first, "y");
  EXPECT_TRUE(set.Empty());
  EXPECT_FALSE(set.Extract(first));
}

TEST(StringSet, EqualityUnionAndCopies) {
  const StringSet a = SetOf({"p", "q"});
  const StringSet b = SetOf({"q", "p"});
  // Equality ignores table order. The next two sets differ in size, then in one member at equal
  // size.
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == SetOf({"p"}));
  EXPECT_FALSE(a == SetOf({"p", "r"}));

  StringSet c = SetOf({"r", "p"});
  // Only q is new to c, so it goes to the end and r and p keep their places.
  c |= a;
  EXPECT_EQ(Members(c), (Texts{"r", "p", "q"}));
  // Here the set being read is also the one being added to, and it must not grow.
  c |= c;
  EXPECT_EQ(c.Size(), 3);

  StringSet copy(c);
  StringSet clone = c.Clone();
  // Changing c after the copies were made shows that they do not share its table.
  c.Delete("r");
  EXPECT_EQ(Members(copy), (Texts{"r", "p", "q"}));
  EXPECT_EQ(Members(clone), (Texts{"r", "p", "q"}));
  // Assignment replaces the old members, so r disappears from the copy as well.
  copy = c;
  EXPECT_EQ(Members(copy), Members(c));
}

TEST(StringSet, SortedIteratorUsesByteOrder) {
  StringSet set = SetOf({"b", "B", "a", "\xc3\xa4"});
  Texts sorted;
  for (StringSetSortedIterator it(set); it.Current() != nullptr; ++it) {
    sorted.push_back(it.Current());
  }
  // The byte 0xc3 sorts after the ASCII letters, which holds only if bytes compare as unsigned; as
  // a signed char it would come first.
  EXPECT_EQ(sorted, (Texts{"B", "a", "b", "\xc3\xa4"}));
}

TEST(StringSet, WriteReadRoundTripAddsToTheSet) {
  const StringSet set = SetOf({"one", "t'wo", ""});
  ScratchFile scratch;
  ASSERT_EQ(set.Write(scratch.file()), 0);
  // The form is the count, a full stop, then the texts between a backquote and a quote. A quote
  // inside a text is doubled. Contents also rewinds the stream, which the Read below relies on.
  EXPECT_EQ(scratch.Contents(), "3.`one'`t''wo'`'");

  StringSet read = SetOf({"t'wo", "zero"});
  ASSERT_EQ(read.Read(scratch.file()), 0);
  // Members already there keep their places, and "t'wo" from the file is not added twice.
  EXPECT_EQ(Members(read), (Texts{"t'wo", "zero", "one", ""}));
}

TEST(StringSet, TruncatedFileKeepsMembersRead) {
  // The count promises three texts, but the third has no closing quote, so it is dropped.
  ScratchFile scratch("3.`a'`b'`c");
  StringSet set;
  EXPECT_EQ(set.Read(scratch.file()), -1);
  EXPECT_EQ(Members(set), (Texts{"a", "b"}));
}

TEST(OrderedSetOfStrings, KeepsDuplicatesAndOrder) {
  OrderedSetOfStrings list;
  for (const char* text : {"b", "a", "b"}) list.Append(text);
  EXPECT_EQ(Items(list), (Texts{"b", "a", "b"}));
  list.DeallocateStrings();
  EXPECT_EQ(list.Size(), 0);
}

TEST(OrderedSetOfStrings, WriteReadRoundTripAppends) {
  OrderedSetOfStrings list;
  for (const char* text : {"b", "a'", "b"}) list.Append(text);
  ScratchFile scratch;
  ASSERT_EQ(list.Write(scratch.file()), 0);
  // In "a'" the inner quote is doubled and the closing one follows, hence three in a row.
  EXPECT_EQ(scratch.Contents(), "3.`b'`a'''`b'");

  OrderedSetOfStrings read;
  read.Append("first");
  ASSERT_EQ(read.Read(scratch.file()), 0);
  EXPECT_EQ(Items(read), (Texts{"first", "b", "a'", "b"}));
}

TEST(OrderedSetOfStrings, DamagedFilesFailKeepingTextsRead) {
  const struct {
    const char* contents;
    Texts kept;
  } cases[] = {
      {"2.`x'", {"x"}},
      {"2.`x'y'", {"x"}},
      {"-2.", {}},
      {"two.", {}},
  };
  // The first two files break off at the second text, so "x" is kept; the other two fail at the
  // count, before any text.
  for (const auto& c : cases) {
    ScratchFile scratch(c.contents);
    OrderedSetOfStrings list;
    EXPECT_EQ(list.Read(scratch.file()), -1) << c.contents;
    EXPECT_EQ(Items(list), c.kept) << c.contents;
  }
}

TEST(OrderedSetOfStringsDeathTest, IndexAtOrBeyondTheCountIsAnAssertion) {
  OrderedSetOfStrings list;
  list.Append("only");
  // The line number is left open because the assertion sits in string_set.cpp, where it may move.
  EXPECT_EXIT(list[1], ::testing::ExitedWithCode(1),
              "^Assertion failed: file \"string_set.cpp\", line [0-9]+\n$");
  EXPECT_EXIT(list[-1], ::testing::ExitedWithCode(1), "^Assertion failed");
}

TEST(StringSet, DumpAndPrintText) {
  const StringSet set = SetOf({"u", "v"});
  ::testing::internal::CaptureStderr();
  set.Dump();
  // Dump puts a space after each member and ends without a newline; Print below gives each text
  // its own line.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "StringSet:\nu v ");

  OrderedSetOfStrings list;
  list.Append("u");
  list.Append("u");
  ::testing::internal::CaptureStderr();
  list.Print();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "u\nu\n");
}

}  // namespace
}  // namespace korvex
