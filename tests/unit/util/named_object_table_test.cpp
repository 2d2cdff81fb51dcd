// Keyed tables: table order under add, delete and replace; lookups at scale;
// sorted iteration; persisted forms including truncated files.
#include "util/named_object_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_file.h"
#include "util/formatted_file.h"

namespace korvex {
namespace {

using testing::ScratchFile;

// An entry with a payload, so that replacement and up-calls are visible.
class Valued : public NamedObject {
 public:
  // NewEntry needs an entry without a name or value, which is filled in while a table is read.
  Valued() = default;
  Valued(std::string name, int value) : NamedObject(std::move(name)), value_(value) {}
  const char* ClassName() const override { return "Valued"; }
  // Reads the payload alone, since the name stands before it in the file. Its result matters: a -1
  // from here makes the whole table read fail. It must take exactly the items that WriteUpCall
  // writes, in the same order.
  int ReadUpCall(FormattedFile& file) override { return file.Read(value_); }
  int WriteUpCall(FormattedFile& file) const override { return file.Write(value_); }
  int value() const { return value_; }

 private:
  int value_ = 0;
};

class ValuedTable : public NamedObjectTable {
 public:
  // Read obtains its entries here, so this override decides their type and with it which
  // ReadUpCall runs.
  std::unique_ptr<NamedObject> NewEntry() const override { return std::make_unique<Valued>(); }
};

std::vector<std::string> Names(const NamedObjectTable& table) {
  std::vector<std::string> names;
  for (const NamedObject* entry : table) names.push_back(entry->name());
  return names;
}

// Gives -1 both for a missing name and for an entry that is not a Valued, because dynamic_cast
// turns a null pointer into null as well. A stored value of -1 would look the same, so tests that
// use this helper avoid it.
int ValueOf(const NamedObjectTable& table, std::string_view name) {
  const auto* entry = dynamic_cast<const Valued*>(table.QueryEntry(name));
  return entry == nullptr ? -1 : entry->value();
}

using Order = std::vector<std::string>;

TEST(NamedObjectTable, DeleteMovesLastEntryIntoTheHoleAndReplaceKeepsPosition) {
  ValuedTable table;
  for (const char* name : {"a", "b", "c"}) table.AddEntry(std::make_unique<Valued>(name, 1));
  EXPECT_EQ(Names(table), (Order{"a", "b", "c"}));

  // The last entry moves into the freed place instead of the others shifting down: "c" goes from
  // index 2 to 0 while "b" stays at 1. An index kept across a delete may thus refer to another
  // entry.
  EXPECT_EQ(table.DeleteEntry("a"), 0);
  EXPECT_EQ(Names(table), (Order{"c", "b"}));
  EXPECT_EQ(table.QueryEntry("a"), nullptr);

  table.AddEntry(std::make_unique<Valued>("a", 2));
  EXPECT_EQ(Names(table), (Order{"c", "b", "a"}));

  // Adding a name that is already present replaces the entry at its old index and leaves the count
  // alone.
  table.AddEntry(std::make_unique<Valued>("b", 7));
  EXPECT_EQ(Names(table), (Order{"c", "b", "a"}));
  EXPECT_EQ(ValueOf(table, "b"), 7);
  EXPECT_EQ(table.NumberOfEntries(), 3);
  EXPECT_EQ(table.GetEntryIndex("a"), 2);
  EXPECT_EQ(table.GetEntryIndex("zz"), -1);
  // Three entries have the indexes 0 to 2, so 3 is the first one past the end. Both it and -1
  // yield null.
  EXPECT_EQ(table.GetEntryByIndex(3), nullptr);
  EXPECT_EQ(table.GetEntryByIndex(-1), nullptr);
  EXPECT_EQ(table.DeleteEntry("zz"), -1);
}

// Deleting the last entry leaves no hole to fill, and deleting the only one must leave a table
// that still accepts additions.
TEST(NamedObjectTable, DeletingTheLastEntryAndTheOnlyEntry) {
  ValuedTable table;
  table.AddEntry(std::make_unique<Valued>("x", 1));
  table.AddEntry(std::make_unique<Valued>("y", 2));
  EXPECT_EQ(table.DeleteEntry("y"), 0);
  EXPECT_EQ(Names(table), (Order{"x"}));
  EXPECT_EQ(table.DeleteEntry("x"), 0);
  EXPECT_EQ(table.NumberOfEntries(), 0);
  table.AddEntry(std::make_unique<Valued>("y", 3));
  EXPECT_EQ(ValueOf(table, "y"), 3);
}

TEST(NamedObjectTable, DeletingByTheEntrysOwnName) {
  ValuedTable table;
  for (const char* name : {"p", "q", "r"}) table.AddEntry(std::make_unique<Valued>(name, 1));
  // The key refers into the entry being destroyed.
  EXPECT_EQ(table.DeleteEntry(table.GetEntryByIndex(0)->name()), 0);
  EXPECT_EQ(Names(table), (Order{"r", "q"}));
}

TEST(NamedObjectTable, TenThousandNamesKeepInsertionOrderAndStayFindable) {
  ValuedTable table;
  constexpr int kCount = 10000;
  for (int i = 0; i < kCount; ++i) {
    table.AddEntry(std::make_unique<Valued>("n" + std::to_string(i), i));
  }
  ASSERT_EQ(table.NumberOfEntries(), kCount);
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "n" + std::to_string(i);
    // Without deletions or repeated names, the index of an entry equals the number of additions
    // before it.
    ASSERT_EQ(table.GetEntryIndex(name), i);
    ASSERT_EQ(ValueOf(table, name), i);
  }
  // Delete every other name, then check that the rest is still found where
  // the moves put it.
  for (int i = 0; i < kCount; i += 2) ASSERT_EQ(table.DeleteEntry("n" + std::to_string(i)), 0);
  ASSERT_EQ(table.NumberOfEntries(), kCount / 2);
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "n" + std::to_string(i);
    if (i % 2 == 0) {
      ASSERT_EQ(table.QueryEntry(name), nullptr) << name;
    } else {
      // After the deletions the index can no longer be computed from i, so the check is that index
      // and name still lead to each other.
      const int index = table.GetEntryIndex(name);
      ASSERT_GE(index, 0) << name;
      ASSERT_EQ(table.GetEntryByIndex(index)->name(), name);
    }
  }
}

TEST(NamedObjectTable, ChurnOfAddsAndDeletesKeepsLookupsRight) {
  ValuedTable table;
  std::vector<std::string> expected;  // mirrors the table order
  for (int round = 0; round < 2000; ++round) {
    // The 97 names come round in turn: rounds 0 to 96 add them all, rounds 97 to 193 delete them
    // all, and so on. Additions and deletions thus come in long runs that fill and empty the
    // table.
    const std::string name = "k" + std::to_string(round % 97);
    const int index = table.GetEntryIndex(name);
    if (index >= 0) {
      ASSERT_EQ(table.DeleteEntry(name), 0);
      // Repeats the table's own move on the mirror, using the index taken before the delete. When
      // the deleted name is the last one, this assigns it to itself and the pop removes it.
      expected[index] = expected.back();
      expected.pop_back();
    } else {
      table.AddEntry(std::make_unique<Valued>(name, round));
      expected.push_back(name);
    }
    ASSERT_EQ(Names(table), expected);
  }
}

TEST(NamedObjectTable, IteratorsFollowTableOrderAndByteOrder) {
  ValuedTable table;
  for (const char* name : {"beta", "Alpha", "\xe9t\xe9", "alpha"}) {
    table.AddEntry(std::make_unique<Valued>(name, 0));
  }
  Order in_table;
  for (NamedObjectTableIterator it(table); it.Current() != nullptr; ++it) {
    in_table.push_back(it.Current()->name());
  }
  EXPECT_EQ(in_table, (Order{"beta", "Alpha", "\xe9t\xe9", "alpha"}));

  // The sorted iterator takes its list of entries when it is built, so the addition below does not
  // appear in the first pass. Reset takes a new list, and "0late" then leads because the digit
  // sorts before the letters.
  NamedObjectTableSortedIterator sorted(table);
  table.AddEntry(std::make_unique<Valued>("0late", 0));  // after the snapshot
  Order by_name;
  for (; sorted.Current() != nullptr; ++sorted) by_name.push_back(sorted.Current()->name());
  // Bytes compare unsigned: 0xe9 sorts after every ASCII letter.
  EXPECT_EQ(by_name, (Order{"Alpha", "alpha", "beta", "\xe9t\xe9"}));
  sorted.Reset();
  EXPECT_EQ(sorted.Current()->name(), "0late");
}

TEST(NamedObjectTable, WriteAndReadBackKeepsEntriesAndOrder) {
  ValuedTable table;
  for (const char* name : {"c", "it's", "a"}) table.AddEntry(std::make_unique<Valued>(name, 5));
  // The delete moves "a" to the front, so the file shows table order, not the order of insertion:
  // "a", "it's", and then "b".
  table.DeleteEntry("c");
  table.AddEntry(std::make_unique<Valued>("b", -4));
  ScratchFile scratch;
  ASSERT_EQ(table.Write(scratch.file()), 0);
  // The count is followed by each name as a quoted string and then by the items of its
  // WriteUpCall. No separator marks the end of an entry, so a payload read wrongly would spoil the
  // next name.
  EXPECT_EQ(scratch.Contents(), "3.`a'5.`it''s'5.`b'-4.");

  ValuedTable copy;
  ASSERT_EQ(copy.Read(scratch.file()), 0);
  EXPECT_EQ(Names(copy), (Order{"a", "it's", "b"}));
  EXPECT_EQ(ValueOf(copy, "b"), -4);
}

// The count in the file is the number of records, not of distinct names. Three records leave two
// entries here and the read still succeeds, with "x" at its first place holding the later value.
TEST(NamedObjectTable, ReadingARepeatedNameReplacesTheEarlierEntry) {
  ScratchFile scratch("3.`x'1.`y'2.`x'3.");
  ValuedTable table;
  ASSERT_EQ(table.Read(scratch.file()), 0);
  EXPECT_EQ(Names(table), (Order{"x", "y"}));
  EXPECT_EQ(ValueOf(table, "x"), 3);
}

TEST(NamedObjectTable, TruncatedOrDamagedFilesFailAndKeepTheEntriesRead) {
  struct Case {
    const char* contents;
    Order kept;
  };
  // An entry joins the table only after its payload has been read: in the third case "b" has its
  // name but no complete integer, and only "a" is kept.
  const Case cases[] = {
      {"", {}},
      {"3.`a'1.`b'2.", {"a", "b"}},  // the count promises more
      {"2.`a'1.`b'", {"a"}},         // entry cut before its payload
      {"2.`a'1.`b", {"a"}},          // name cut inside its text
      {"2.`a'1.b'2.", {"a"}},        // name without its backquote
      {"2.`a'1x.`b'2.", {}},         // payload not an integer
      {"-1.", {}},                   // a count cannot be negative
  };
  for (const Case& c : cases) {
    ScratchFile scratch(c.contents);
    ValuedTable table;
    // A failed read leaves the earlier entries in place, so the return value is the sole sign that
    // the table is incomplete.
    EXPECT_EQ(table.Read(scratch.file()), -1) << c.contents;
    EXPECT_EQ(Names(table), c.kept) << c.contents;
  }
}

// A table that is to be read must override NewEntry. The count of 1 makes Read ask the base
// version for an entry, which ends the process, so the check runs in a child process. The pattern
// leaves the line number open.
TEST(NamedObjectTableDeathTest, ReadingThroughTheBaseEntryFactoryIsAnAssertion) {
  ScratchFile scratch("1.`a'");
  NamedObjectTable table;
  EXPECT_EXIT(table.Read(scratch.file()), ::testing::ExitedWithCode(1),
              "^Assertion failed: file \"named_object_table.cpp\", line [0-9]+\n$");
}

TEST(NamedObjectTable, DumpWritesTheClassNameThenEachEntry) {
  ValuedTable table;
  table.AddEntry(std::make_unique<Valued>("a", 1));
  // A plain NamedObject next to a Valued shows that each entry prints its own ClassName. The
  // heading remains NamedObjectTable because ValuedTable does not supply a name.
  table.AddEntry(std::make_unique<NamedObject>("b"));
  ::testing::internal::CaptureStderr();
  table.Dump();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "NamedObjectTable\nValued(name = a)\n\nNamedObject(name = b)\n\n");
}

// ---- IntegerObjectTable ----

class Counted : public IntegerObject {
 public:
  Counted() = default;
  Counted(int key, std::string label) : IntegerObject(key), label_(std::move(label)) {}
  // Passes on the result of ReadString, so a label that is cut short makes the table read fail.
  // The key is not read here.
  int ReadUpCall(FormattedFile& file) override { return file.ReadString(label_); }
  int WriteUpCall(FormattedFile& file) const override { return file.WriteString(label_); }
  const std::string& label() const { return label_; }

 private:
  std::string label_;
};

class CountedTable : public IntegerObjectTable {
 public:
  // As with ValuedTable, entries read from a file have to be Counted objects for their labels to
  // be read.
  std::unique_ptr<IntegerObject> NewEntry() const override { return std::make_unique<Counted>(); }
};

std::vector<int> Keys(const IntegerObjectTable& table) {
  std::vector<int> keys;
  for (IntegerObjectTableIterator it(table); it.Current() != nullptr; ++it) {
    keys.push_back(it.Current()->key());
  }
  return keys;
}

TEST(IntegerObjectTable, OrderUnderAddDeleteAndReplace) {
  CountedTable table;
  for (int key : {30, -7, 12, 0}) table.AddEntry(std::make_unique<Counted>(key, "first"));
  // 30 stands first, so the last key, 0, takes its place and the other two stay where they are.
  EXPECT_EQ(table.DeleteEntry(30), 0);
  EXPECT_EQ(Keys(table), (std::vector<int>{0, -7, 12}));
  table.AddEntry(std::make_unique<Counted>(-7, "second"));
  EXPECT_EQ(Keys(table), (std::vector<int>{0, -7, 12}));
  // The cast is valid because the test puts only Counted entries into this table.
  EXPECT_EQ(static_cast<Counted*>(table.QueryEntry(-7))->label(), "second");
  EXPECT_EQ(table.QueryEntry(30), nullptr);
  EXPECT_EQ(table.DeleteEntry(30), -1);

  std::vector<int> sorted;
  for (IntegerObjectTableSortedIterator it(table); it.Current() != nullptr; ++it) {
    sorted.push_back(it.Current()->key());
  }
  // Keys sort as signed numbers, so -7 comes before 0.
  EXPECT_EQ(sorted, (std::vector<int>{-7, 0, 12}));
}

TEST(IntegerObjectTable, DumpWritesKeys) {
  CountedTable table;
  table.AddEntry(std::make_unique<Counted>(-5, ""));
  ::testing::internal::CaptureStderr();
  table.Dump();
  // Counted does not override ClassName, so the entry appears under the base name, and its label
  // is not printed.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "IntegerObjectTable\nIntegerObject(key = -5)\n\n");
}

TEST(IntegerObjectTable, ManyKeysIncludingExtremes) {
  CountedTable table;
  std::vector<int> keys = {INT32_MIN, INT32_MAX, -1};
  // Multiples of 1024 have their ten lowest bits clear. A table that chose cells by those bits
  // alone would send all 5000 keys to the same one.
  for (int i = 0; i < 5000; ++i) keys.push_back(i * 1024);  // same low bits
  for (int key : keys) table.AddEntry(std::make_unique<Counted>(key, ""));
  EXPECT_EQ(Keys(table), keys);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(table.GetEntryIndex(keys[i]), static_cast<int>(i));
  }
}

TEST(IntegerObjectTable, WriteAndReadBackAndTruncation) {
  CountedTable table;
  table.AddEntry(std::make_unique<Counted>(4, "four"));
  table.AddEntry(std::make_unique<Counted>(-2, "minus two"));
  ScratchFile scratch;
  ASSERT_EQ(table.Write(scratch.file()), 0);
  const std::string contents = scratch.Contents();
  EXPECT_EQ(contents, "2.4.`four'-2.`minus two'");

  CountedTable copy;
  ASSERT_EQ(copy.Read(scratch.file()), 0);
  EXPECT_EQ(Keys(copy), (std::vector<int>{4, -2}));
  EXPECT_EQ(static_cast<Counted*>(copy.QueryEntry(-2))->label(), "minus two");

  // Dropping three characters leaves the second label as "minus t" without its closing quote. The
  // entry for -2 is therefore lost, and the one for 4, complete before the cut, stays.
  ScratchFile cut(contents.substr(0, contents.size() - 3));
  CountedTable partial;
  EXPECT_EQ(partial.Read(cut.file()), -1);
  EXPECT_EQ(Keys(partial), (std::vector<int>{4}));
}

}  // namespace
}  // namespace korvex
