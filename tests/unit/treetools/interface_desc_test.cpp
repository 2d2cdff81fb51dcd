// Activity descriptions: fields, copies, equality that ignores ids, and the
// persisted form that cache and translation state files hold.
#include "treetools/interface_desc.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "unit/util/scratch_file.h"

namespace korvex {
namespace {

using testing::ScratchFile;

// f(x, n, g): a function whose first argument is active, whose third is a
// procedure parameter, and whose result is forced.
std::unique_ptr<InterfaceDescEntry> MakeFunctionEntry(int id) {
  // The count of 3 covers x, n and g. Slot 0 comes on top of it and carries the function's own
  // name and state, so the entry has four slots, 0 to 3.
  auto entry = std::make_unique<InterfaceDescEntry>(id, true, "f", IsEntry, 3);
  entry->SetInterfaceState(VarActive);
  entry->SetArgName(0, "f");
  entry->SetArgState(0, VarForced);
  entry->SetArgName(1, "x");
  entry->SetArgState(1, VarActive);
  entry->SetArgFormalFlag(1, true);
  entry->SetArgName(2, "n");
  entry->SetArgFormalFlag(2, true);
  entry->SetArgName(3, "g");
  entry->SetArgProcParamFlag(3, true);
  entry->SetArgFormalFlag(3, true);
  return entry;
}

// Exposes the slot order through the ids. The equality operator cannot show it, since it compares
// neither ids nor slot positions.
std::vector<int> IdsInTableOrder(const InterfaceDesc& desc) {
  std::vector<int> ids;
  for (InterfaceDescIterator it(desc); it.Current() != nullptr; ++it)
    ids.push_back(it.Current()->Id());
  return ids;
}

TEST(InterfaceDescEntry, StartsInactiveWithEmptyArguments) {
  const InterfaceDescEntry entry(17, false, "sub", IsCallSite, 2);
  EXPECT_EQ(entry.Id(), 17);
  EXPECT_FALSE(entry.IsFunction());
  EXPECT_EQ(entry.Name(), "sub");
  EXPECT_EQ(entry.GetNumArgs(), 2);
  EXPECT_EQ(entry.GetInterfaceType(), IsCallSite);
  EXPECT_EQ(entry.GetInterfaceState(), VarBottom);
  // The bound is inclusive because slot 0 exists beside the counted arguments: a count of 2 gives
  // slots 0, 1 and 2.
  for (int i = 0; i <= 2; ++i) {
    EXPECT_EQ(entry.GetArgName(i), "");
    EXPECT_EQ(entry.GetArgState(i), VarBottom);
    EXPECT_FALSE(entry.GetArgProcParamFlag(i));
    EXPECT_FALSE(entry.GetArgFormalFlag(i));
  }
}

TEST(InterfaceDescEntryDeathTest, ArgumentIndexBeyondTheCountIsAnAssertion) {
  const InterfaceDescEntry entry(1, false, "sub", IsEntry, 2);
  // With a count of 2 the valid indices are 0 to 2, so 3 and -1 are the nearest wrong values on
  // either side. The calls run in a child process, which must exit with status 1.
  EXPECT_EXIT(entry.GetArgState(3), ::testing::ExitedWithCode(1), "Assertion failed");
  EXPECT_EXIT(entry.GetArgName(-1), ::testing::ExitedWithCode(1), "Assertion failed");
}

TEST(InterfaceDescEntry, PersistedFieldsInOrder) {
  ScratchFile scratch;
  const InterfaceDescEntry entry = *MakeFunctionEntry(42);
  // Numbers end in a dot, while names stand between a backquote and a quote without one. The head
  // therefore reads as id 42, function flag 1, name f, count 3, type 0 and state 1.
  ASSERT_EQ(entry.Write(scratch.file()), 0);
  // id, is-function, name, n, type, state, then per argument 0..n: name,
  // state, procedure-parameter flag, formal flag.
  EXPECT_EQ(scratch.Contents(),
            "42.1.`f'3.0.1."
            "`f'2.0.0."
            "`x'1.0.1."
            "`n'0.0.1."
            "`g'0.1.1.");
}

TEST(InterfaceDesc, RoundTripKeepsTableOrderAndEveryField) {
  InterfaceDesc desc;
  desc.AddEntry(MakeFunctionEntry(30));
  // A quote inside a name must survive the quoted form. The count of 0 also shows that slot 0 is
  // stored for an entry without arguments.
  auto call = std::make_unique<InterfaceDescEntry>(12, false, "it's", IsCallSite, 0);
  call->SetArgName(0, "quote'd");
  desc.AddEntry(std::move(call));
  desc.AddEntry(std::make_unique<InterfaceDescEntry>(5, false, "noargs", IsCallSite, 0));

  ScratchFile scratch;
  ASSERT_EQ(desc.Write(scratch.file()), 0);
  // Writing leaves the position behind the data, so the read needs the file set back to its start.
  scratch.Rewind();
  InterfaceDesc back;
  ASSERT_EQ(back.Read(scratch.file()), 0);

  EXPECT_EQ(IdsInTableOrder(back), (std::vector<int>{30, 12, 5}));
  for (int id : {30, 12, 5}) {
    ASSERT_NE(back.QueryEntry(id), nullptr);
    EXPECT_TRUE(back.QueryEntry(id)->EqualsIgnoringId(*desc.QueryEntry(id))) << id;
  }
  EXPECT_EQ(back.QueryEntry(12)->GetArgName(0), "quote'd");
  // Nothing may be left over: the read has to consume exactly what Write produced.
  EXPECT_EQ(scratch.Rest(), "");
}

TEST(InterfaceDesc, ReadFailsOnDamagedInput) {
  // The texts hold one entry with id 7, laid out as entry count, id, function flag, name, argument
  // count, type, state and then the slots. In the first, a count of 1 needs slots 0 and 1 but only
  // slot 0 is there. In the last, the count is the largest 32-bit int, so adding one for slot 0
  // would overflow that type.
  const struct {
    const char* why;
    const char* text;
  } cases[] = {
      {"cut short in the arguments", "1.7.0.`s'1.1.0.`'0.0.0."},
      {"negative argument count", "1.7.0.`s'-1.1.0."},
      {"state out of range", "1.7.0.`s'0.1.3.`'0.0.0."},
      {"argument state out of range", "1.7.0.`s'0.1.0.`'5.0.0."},
      {"interface type out of range", "1.7.0.`s'0.2.0.`'0.0.0."},
      {"flag neither 0 nor 1", "1.7.2.`s'0.1.0.`'0.0.0."},
      {"huge count, no data", "1.7.0.`s'2147483647.1.0."},
  };
  for (const auto& c : cases) {
    ScratchFile scratch(c.text);
    InterfaceDesc desc;
    EXPECT_NE(desc.Read(scratch.file()), 0) << c.why;
  }
}

TEST(InterfaceDescEntry, FailedReadLeavesTheEntryAsItWas) {
  InterfaceDescEntry entry = *MakeFunctionEntry(4);
  // ReadUpCall starts at the function flag, so the text has neither an entry count nor an id in
  // front.
  ScratchFile scratch("0.`s'5.1.0.`'0.0.0.");  // five arguments announced, one there
  EXPECT_NE(entry.ReadUpCall(scratch.file()), 0);
  // The name s and the count 5 were readable before the data ran out, yet none of it may show in
  // the entry.
  EXPECT_TRUE(entry.EqualsIgnoringId(*MakeFunctionEntry(4)));
  EXPECT_EQ(entry.GetArgName(3), "g");
}

TEST(InterfaceDesc, EqualityIgnoresIdsAndTableOrder) {
  InterfaceDesc a;
  a.AddEntry(MakeFunctionEntry(3));
  a.AddEntry(std::make_unique<InterfaceDescEntry>(9, false, "s", IsCallSite, 1));
  InterfaceDesc b;
  b.AddEntry(MakeFunctionEntry(100));
  b.AddEntry(std::make_unique<InterfaceDescEntry>(200, false, "s", IsCallSite, 1));
  // Sorted by id, 3 pairs with 100 and 9 with 200, and both pairs hold the same fields.
  EXPECT_TRUE(a == b);

  // The walk pairs entries by increasing id, so the same entries under ids
  // in the other order do not pair up.
  InterfaceDesc swapped;
  // Now the subroutine has the lower id, 100, and is paired with the function under 3.
  swapped.AddEntry(MakeFunctionEntry(200));
  swapped.AddEntry(std::make_unique<InterfaceDescEntry>(100, false, "s", IsCallSite, 1));
  EXPECT_FALSE(a == swapped);
}

TEST(InterfaceDesc, EveryFieldTakesPartInEquality) {
  // Each setter must move its field away from the value MakeFunctionEntry gives it, or the
  // comparison would prove nothing; argument 2, for example, goes from n to m.
  const std::vector<std::pair<const char*, std::function<void(InterfaceDescEntry&)>>> changes = {
      {"interface state", [](InterfaceDescEntry& e) { e.SetInterfaceState(VarForced); }},
      {"argument name", [](InterfaceDescEntry& e) { e.SetArgName(2, "m"); }},
      {"argument state", [](InterfaceDescEntry& e) { e.SetArgState(2, VarActive); }},
      {"procedure flag", [](InterfaceDescEntry& e) { e.SetArgProcParamFlag(0, true); }},
      {"formal flag", [](InterfaceDescEntry& e) { e.SetArgFormalFlag(3, false); }},
  };
  InterfaceDesc original;
  original.AddEntry(MakeFunctionEntry(1));
  for (const auto& [what, change] : changes) {
    // A fresh copy for each change keeps the differences from adding up, so a failure points at
    // one field.
    InterfaceDesc changed(original);
    change(*changed.QueryEntry(1));
    EXPECT_FALSE(original == changed) << what;
  }
  // These fields are given to the constructor, so they are varied by building whole entries. The
  // counterpart is a plain entry with empty arguments, which leaves one difference per case.
  const struct {
    const char* what;
    InterfaceDescEntry entry;
  } others[] = {
      {"is-function", InterfaceDescEntry(1, false, "f", IsEntry, 3)},
      {"name", InterfaceDescEntry(1, true, "g", IsEntry, 3)},
      {"argument count", InterfaceDescEntry(1, true, "f", IsEntry, 2)},
      {"type", InterfaceDescEntry(1, true, "f", IsCallSite, 3)},
  };
  const InterfaceDescEntry plain(1, true, "f", IsEntry, 3);
  for (const auto& other : others) EXPECT_FALSE(plain.EqualsIgnoringId(other.entry)) << other.what;

  InterfaceDesc longer(original);
  longer.AddEntry(std::make_unique<InterfaceDescEntry>(2, false, "s", IsCallSite, 0));
  // Both directions are compared, because a walk that ended with its left table would miss the
  // extra entry in one of them.
  EXPECT_FALSE(original == longer);
  EXPECT_FALSE(longer == original);
}

TEST(InterfaceDesc, CopyIsDeepAndKeepsOrder) {
  InterfaceDesc original;
  for (int id : {8, 2, 5}) original.AddEntry(MakeFunctionEntry(id));
  // The table goes from {8, 2, 5} to {5, 2}. A copy made in id order would give {2, 5} and be
  // noticed.
  original.DeleteEntry(8);  // 5 moves into the hole

  InterfaceDesc copy(original);
  EXPECT_EQ(IdsInTableOrder(copy), (std::vector<int>{5, 2}));
  EXPECT_TRUE(copy == original);
  copy.QueryEntry(2)->SetArgState(1, VarBottom);
  EXPECT_EQ(original.QueryEntry(2)->GetArgState(1), VarActive);

  InterfaceDesc assigned;
  assigned.AddEntry(MakeFunctionEntry(99));
  // The entry with id 99 must disappear: assignment replaces the old contents instead of merging.
  assigned = original;
  EXPECT_EQ(IdsInTableOrder(assigned), (std::vector<int>{5, 2}));
}

TEST(InterfaceDesc, LongNamesFailToWriteInsteadOfBeingCut) {
  InterfaceDesc desc;
  // The longest name that can be written has 1024 characters. One more makes Write fail, while
  // exactly 1024 must come back unchanged below.
  desc.AddEntry(std::make_unique<InterfaceDescEntry>(1, false, std::string(1025, 'a'), IsEntry, 0));
  ScratchFile scratch;
  EXPECT_NE(desc.Write(scratch.file()), 0);

  InterfaceDesc fits;
  fits.AddEntry(std::make_unique<InterfaceDescEntry>(1, false, std::string(1024, 'a'), IsEntry, 0));
  ScratchFile again;
  ASSERT_EQ(fits.Write(again.file()), 0);
  again.Rewind();
  InterfaceDesc back;
  ASSERT_EQ(back.Read(again.file()), 0);
  EXPECT_TRUE(back == fits);
}

}  // namespace
}  // namespace korvex
