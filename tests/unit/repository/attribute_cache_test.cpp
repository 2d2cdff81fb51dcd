// Attaching attributes: computing on first demand, sharing in memory,
// saving, reading back in a later run, and every reason for a cached value
// to be dropped and recomputed instead of served stale.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "repository_fixture.h"

namespace korvex::testing {
namespace {

class AttributeCacheTest : public RepositoryTest {};

TEST_F(AttributeCacheTest, ComputesOnceAndSharesWhileInMemory) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  auto* first = file.AttachAttributeAs<CountingAttr>("CountingAttr");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->value, 101);
  EXPECT_EQ(first->RefCount(), 1u);
  EXPECT_TRUE(first->NeedsSaving());
  EXPECT_STREQ(first->ClassName(), "CountingAttr");
  EXPECT_EQ(first->File(), &file);

  auto* second = file.AttachAttributeAs<CountingAttr>("CountingAttr");
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->RefCount(), 2u);

  // Detached down to no users with LRU, it stays in memory unsaved.
  EXPECT_EQ(file.DetachAttribute(first, CACHE_FLUSH_LRU), 0);
  EXPECT_EQ(file.DetachAttribute(first, CACHE_FLUSH_LRU), 0);
  EXPECT_EQ(first->RefCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/:CountingAttr")));
  EXPECT_EQ(file.AttachAttribute("CountingAttr"), first);
  EXPECT_EQ(Computations()["CountingAttr"], 1);
  file.DetachAttribute(first, CACHE_FLUSH_LRU);

  // Closing saves it.
  EXPECT_EQ(file.Close(), 0);
  EXPECT_TRUE(std::filesystem::exists(CacheDir("x.f/.:CountingAttr")));
  EXPECT_EQ(Contents(CacheDir("x.f/:CountingAttr")), "101.");
}

TEST_F(AttributeCacheTest, ALaterRunReadsTheSavedValueInsteadOfComputing) {
  const std::string path = Source("x.f");
  EXPECT_EQ(ValueInNewRun(path), 101);
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  auto* attribute = file.AttachAttributeAs<CountingAttr>("CountingAttr");
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(attribute->value, 101);
  EXPECT_FALSE(attribute->NeedsSaving());
  EXPECT_EQ(Computations()["CountingAttr"], 1);
  file.DetachAttribute(attribute, CACHE_FLUSH_LRU);
}

TEST_F(AttributeCacheTest, HeaderHoldsVersionStampAndOptionTable) {
  const std::string path = Source("x.f");
  ValueInNewRun(path);
  const FileTimeStamp stamp = FileTimeStamp::OfFile(path);
  const std::string expected = Version() + std::to_string(stamp.lmtime()) + "." +
                               std::to_string(stamp.inode()) +
                               ".2.`AD_CACHE'`cache'`'`AD_SLICE'`rd'`'";
  EXPECT_EQ(Contents(CacheDir("x.f/.:CountingAttr")), expected);
}

// Each case changes the world between two runs; `recomputed` tells whether
// the second run may use the first run's value.
struct InvalidationCase {
  const char* what;
  std::function<void(RepositoryTest&, const std::string& path)> change;
  bool recomputed;
};

void SetModificationTime(const std::string& path, long seconds) {
  const timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

TEST_F(AttributeCacheTest, ChangesThatDoAndDoNotInvalidate) {
  const std::vector<InvalidationCase> cases = {
      {"nothing", [](RepositoryTest&, const std::string&) {}, false},
      {"dependent option changed",
       [](RepositoryTest&, const std::string&) { Bind("AD_SLICE", "r"); }, true},
      {"dependent option unbound", [](RepositoryTest&, const std::string&) { Unbind("AD_SLICE"); },
       true},
      {"other option changed", [](RepositoryTest&, const std::string&) { Bind("AD_TOP", "g"); },
       false},
      {"other option newly bound",
       [](RepositoryTest&, const std::string&) { Bind("AD_IVARS", "x"); }, false},
      {"newer modification time",
       [](RepositoryTest&, const std::string& path) { SetModificationTime(path, 2000000000); },
       true},
      {"older modification time",
       [](RepositoryTest&, const std::string& path) { SetModificationTime(path, 1000000000); },
       true},
      {"replaced by a new file with the same time",
       [](RepositoryTest&, const std::string& path) {
         const FileTimeStamp old = FileTimeStamp::OfFile(path);
         const std::string copy = path + ".new";
         std::filesystem::copy_file(path, copy);
         std::filesystem::rename(copy, path);
         SetModificationTime(path, static_cast<long>(old.lmtime()));
       },
       true},
  };
  for (const InvalidationCase& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string path = Source("x.f");
    std::filesystem::remove_all(CacheDir(""));
    Computations().clear();
    Bind("AD_SLICE", "rd");
    Bind("AD_TOP", "f");
    Unbind("AD_IVARS");
    ASSERT_EQ(ValueInNewRun(path), 101);
    test.change(*this, path);
    EXPECT_EQ(ValueInNewRun(path), test.recomputed ? 102 : 101);
    // A recomputed value replaces the cached one for the runs after.
    EXPECT_EQ(ValueInNewRun(path), test.recomputed ? 102 : 101);
  }
}

// Storing the bindings only compares those that were stored; a dependent
// option bound since then must count as a change too, or the old value
// would be served for different options.
TEST_F(AttributeCacheTest, ADependentOptionBoundSinceTheSaveInvalidates) {
  Unbind("AD_SLICE");
  const std::string path = Source("x.f");
  EXPECT_EQ(ValueInNewRun(path), 101);
  Bind("AD_SLICE", "rd");
  EXPECT_EQ(ValueInNewRun(path), 102);
}

class OptionFreeAttr : public CountingAttr {
 public:
  using CountingAttr::CountingAttr;
  bool DependentOptionUpCall(std::string_view) const override { return false; }
};
const AttributeConstructor kOptionFreeAttr("OptionFreeAttr", ConstructAttribute<OptionFreeAttr>,
                                           TestFile::RegisterAttributeConstructor);

TEST_F(AttributeCacheTest, AChangedOptionInvalidatesOnlyTheAttributesThatDependOnIt) {
  const std::string path = Source("x.f");
  EXPECT_EQ(ValueInNewRun(path, "CountingAttr"), 101);
  EXPECT_EQ(ValueInNewRun(path, "OptionFreeAttr"), 101);
  Bind("AD_SLICE", "c");
  EXPECT_EQ(ValueInNewRun(path, "CountingAttr"), 102);
  EXPECT_EQ(ValueInNewRun(path, "OptionFreeAttr"), 101);
}

TEST_F(AttributeCacheTest, TheFileClassModificationTimeIsTheStamp) {
  const std::string path = Source("x.f");
  {
    TestFile file;
    file.latestTime = 1234;
    ASSERT_EQ(file.Open(path, nullptr), 0);
    EXPECT_EQ(file.GetTimeStamp().lmtime(), 1234);
    EXPECT_EQ(file.GetTimeStamp().inode(), FileTimeStamp::OfFile(path).inode());
    file.DetachAttribute(file.AttachAttribute("CountingAttr"), CACHE_FLUSH_LRU);
  }
  TestFile file;
  file.latestTime = 1235;  // something the file depends on changed
  ASSERT_EQ(file.Open(path, nullptr), 0);
  auto* attribute = file.AttachAttributeAs<CountingAttr>("CountingAttr");
  EXPECT_EQ(attribute->value, 102);
  file.DetachAttribute(attribute, CACHE_FLUSH_LRU);
  // Without the stamp check the stored stamps are skipped, not compared.
  file.Close();
  file.latestTime = 1;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  attribute = file.AttachAttributeAs<CountingAttr>("CountingAttr", false);
  EXPECT_EQ(attribute->value, 102);
  file.DetachAttribute(attribute, CACHE_FLUSH_LRU);
}

// Stamps keep whole seconds; a change within the second of a save, by an
// in-place write that keeps the inode, must still be noticed.
void SetModificationTimeNs(const std::filesystem::path& path, std::int64_t ns) {
  const timespec times[2] = {
      {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)},
      {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(AttributeCacheTest, AChangeWithinTheSecondOfTheSaveIsNoticed) {
  const std::string path = Source("x.f");
  const auto header = CacheDir("x.f/.:CountingAttr");
  constexpr std::int64_t kSecond = 1000000000;
  const std::int64_t base = 1500000000 * kSecond;
  // Source and header in the same second, the source written first.
  SetModificationTimeNs(path, base + 100);
  EXPECT_EQ(ValueInNewRun(path), 101);
  SetModificationTimeNs(header, base + 200);
  EXPECT_EQ(ValueInNewRun(path), 101);
  // Written again after the save, in the same second.
  SetModificationTimeNs(path, base + 300);
  EXPECT_EQ(ValueInNewRun(path), 102);
  // A file dated after the save but in another second (from a clock ahead
  // of ours) is not recomputed on every run.
  SetModificationTimeNs(path, base + 1000 * kSecond);
  EXPECT_EQ(ValueInNewRun(path), 103);
  SetModificationTimeNs(header, base + 2 * kSecond);
  EXPECT_EQ(ValueInNewRun(path), 103);
}

TEST_F(AttributeCacheTest, AValueComputedWhileItsFileChangedIsNotCached) {
  const std::string path = Source("x.f");
  {
    TestFile file;
    ASSERT_EQ(file.Open(path, nullptr), 0);
    file.DetachAttribute(file.AttachAttribute("CountingAttr"), CACHE_FLUSH_LRU);
    // Rewritten in place within the second the file was stamped in.
    SetModificationTimeNs(path, ModificationTimeNs(path) + 1);
    EXPECT_EQ(file.SaveAllNewAttributes(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/.:CountingAttr")));
  EXPECT_EQ(ValueInNewRun(path), 102);
  EXPECT_EQ(ValueInNewRun(path), 102);
}

// Damage of every kind: the value is recomputed, never an error, and the
// next run finds a sound cache again.
TEST_F(AttributeCacheTest, DamagedCacheFilesAreRecomputed) {
  const std::vector<std::pair<const char*, std::function<void(RepositoryTest&)>>> damages = {
      {"truncated header",
       [](RepositoryTest& t) {
         const auto header = t.CacheDir("x.f/.:CountingAttr");
         const std::string text = Contents(header);
         Overwrite(header, text.substr(0, text.size() / 2));
       }},
      {"garbage header",
       [](RepositoryTest& t) { Overwrite(t.CacheDir("x.f/.:CountingAttr"), "\x01zz"); }},
      {"empty header", [](RepositoryTest& t) { Overwrite(t.CacheDir("x.f/.:CountingAttr"), ""); }},
      {"header of another version",
       [](RepositoryTest& t) {
         const auto header = t.CacheDir("x.f/.:CountingAttr");
         Overwrite(header, "7." + Contents(header).substr(Version().size()));
       }},
      {"header with a null stamp",
       [](RepositoryTest& t) {
         Overwrite(t.CacheDir("x.f/.:CountingAttr"), Version() + "0.0.0.");
       }},
      {"truncated data",
       [](RepositoryTest& t) { Overwrite(t.CacheDir("x.f/:CountingAttr"), "10"); }},
      {"empty data", [](RepositoryTest& t) { Overwrite(t.CacheDir("x.f/:CountingAttr"), ""); }},
      // Well formed but not what was saved: only the checksum can tell.
      {"data of another value",
       [](RepositoryTest& t) { Overwrite(t.CacheDir("x.f/:CountingAttr"), "7."); }},
      {"checksum deleted",
       [](RepositoryTest& t) { std::filesystem::remove(t.CacheDir("x.f/:CountingAttr.sum")); }},
      {"data deleted",
       [](RepositoryTest& t) { std::filesystem::remove(t.CacheDir("x.f/:CountingAttr")); }},
      {"header deleted",
       [](RepositoryTest& t) { std::filesystem::remove(t.CacheDir("x.f/.:CountingAttr")); }},
      {"cache directory deleted",
       [](RepositoryTest& t) { std::filesystem::remove_all(t.CacheDir("x.f")); }},
  };
  for (const auto& [what, damage] : damages) {
    SCOPED_TRACE(what);
    const std::string path = Source("x.f");
    std::filesystem::remove_all(CacheDir(""));
    Computations().clear();
    ASSERT_EQ(ValueInNewRun(path), 101);
    damage(*this);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ValueInNewRun(path), 102);
    EXPECT_EQ(ValueInNewRun(path), 102);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Contents(CacheDir("x.f/:CountingAttr")), "102.");
  }
}

// A read that fails half-way must not leave part of the cached value in
// the attribute that is then computed.
class AppendingAttr : public Attribute {
 public:
  using Attribute::Attribute;
  bool DependentOptionUpCall(std::string_view) const override { return false; }
  int ComputeUpCall() override {
    items.push_back(++Computations()[name()]);
    return 0;
  }
  int WriteUpCall(FormattedFile& file) const override {
    if (file.Write(static_cast<int>(items.size())) != 0) return -1;
    for (int item : items) {
      if (file.Write(item) != 0) return -1;
    }
    return 0;
  }
  int ReadUpCall(FormattedFile& file) override {
    int count = 0;
    if (file.Read(count) != 0) return -1;
    for (int i = 0; i < count; ++i) {
      int item = 0;
      if (file.Read(item) != 0) return -1;
      items.push_back(item);
    }
    return 0;
  }
  std::vector<int> items;
};
const AttributeConstructor kAppendingAttr("AppendingAttr", ConstructAttribute<AppendingAttr>,
                                          TestFile::RegisterAttributeConstructor);

TEST_F(AttributeCacheTest, APartlyReadValueIsComputedAfreshOnANewObject) {
  const std::string path = Source("x.f");
  {
    TestFile file;
    ASSERT_EQ(file.Open(path, nullptr), 0);
    file.DetachAttribute(file.AttachAttribute("AppendingAttr"), CACHE_FLUSH_LRU);
  }
  Overwrite(CacheDir("x.f/:AppendingAttr"), "3.77.88.");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  auto* attribute = file.AttachAttributeAs<AppendingAttr>("AppendingAttr");
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(attribute->items, std::vector<int>{2});
  EXPECT_EQ(attribute->RefCount(), 1u);
  file.DetachAttribute(attribute, CACHE_FLUSH_LRU);
}

TEST_F(AttributeCacheTest, SavingLeavesNoTemporaryAndAStaleTemporaryIsHarmless) {
  const std::string path = Source("x.f");
  ValueInNewRun(path);
  for (const auto& entry : std::filesystem::directory_iterator(CacheDir("x.f"))) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
  // Left over by a run that died while saving.
  Overwrite(CacheDir("x.f/:CountingAttr.tmp"), "9");
  Overwrite(CacheDir("x.f/.:CountingAttr.tmp"), "9");
  EXPECT_EQ(ValueInNewRun(path), 101);
  Bind("AD_SLICE", "other");
  EXPECT_EQ(ValueInNewRun(path), 102);
  EXPECT_EQ(ValueInNewRun(path), 102);
}

TEST_F(AttributeCacheTest, AFailedComputationLeavesNothingBehind) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  EXPECT_EQ(file.AttachAttribute("FailingAttr"), nullptr);
  EXPECT_EQ(file.AttachAttribute("FailingAttr"), nullptr);
  EXPECT_EQ(Computations()["FailingAttr"], 2);
  EXPECT_EQ(file.SaveAllNewAttributes(), 0);
  file.Close();
  EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/.:FailingAttr")));
  EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/:FailingAttr")));
}

TEST_F(AttributeCacheTest, AttributesOfDifferentNamesAreSeparate) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  auto* one = file.AttachAttributeAs<CountingAttr>("CountingAttr");
  auto* other = file.AttachAttributeAs<CountingAttr>("OtherCountingAttr");
  ASSERT_NE(one, other);
  EXPECT_EQ(other->name(), "OtherCountingAttr");
  file.DetachAttribute(one, CACHE_FLUSH_LRU);
  file.DetachAttribute(other, CACHE_FLUSH_LRU);
  file.Close();
  EXPECT_TRUE(std::filesystem::exists(CacheDir("x.f/:OtherCountingAttr")));
}

}  // namespace
}  // namespace korvex::testing
