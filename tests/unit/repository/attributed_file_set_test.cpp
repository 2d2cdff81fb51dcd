// File sets: the suffix registry decides the class of each file, every path
// is opened once, and destroying the set closes (and so saves) its files.
#include <filesystem>
#include <string>
#include <vector>

#include "repository/attributed_file_set.h"
#include "repository/file_suffix_registry.h"
#include "repository_fixture.h"

namespace korvex::testing {
namespace {

class TestFileSet : public AttributedFileSet {
 public:
  const FileSuffixRegistry& GetFileSuffixRegistry() const override { return Registry(); }
  // The registry is a function-local static, built on the first call, so a registration made while
  // namespace-scope objects are still being initialized finds it ready. Every TestFileSet shares
  // this one registry.
  static FileSuffixRegistry& Registry() {
    static FileSuffixRegistry registry;
    return registry;
  }
  static void RegisterFileSuffixHandle(const FileSuffixHandle& handle) {
    Registry().Register(handle);
  }
};

std::unique_ptr<AttributedFile> NewTestFile() { return std::make_unique<TestFile>(); }

// Registers ".f" alone, which is what lets the tests below use ".for" as an unknown suffix.
const FileSuffixHandle kFortranSuffix(".f", NewTestFile, nullptr,
                                      TestFileSet::RegisterFileSuffixHandle);

class AttributedFileSetTest : public RepositoryTest {};

TEST_F(AttributedFileSetTest, SuffixOfAPath) {
  EXPECT_EQ(FileSuffixOf("/a/b/x.f"), ".f");
  // Only the part from the last dot counts, so "x.tar.f" gives ".f" and not ".tar.f"; a name
  // without a dot gives an empty suffix.
  EXPECT_EQ(FileSuffixOf("/a/b/x.tar.f"), ".f");
  EXPECT_EQ(FileSuffixOf("/a/b/x"), "");
  ASSERT_NE(TestFileSet::Registry().Lookup(".f"), nullptr);
  // A suffix must match whole: the registered ".f" does not answer for ".for", though it begins
  // it.
  EXPECT_EQ(TestFileSet::Registry().Lookup(".for"), nullptr);
}

TEST_F(AttributedFileSetTest, EachPathIsOpenedOnceInFirstOpenedOrder) {
  // b is opened before a, so the iterator check below can tell opening order from alphabetical
  // order.
  const std::string b = Source("b.f");
  const std::string a = Source("a.f");
  TestFileSet set;
  AttributedFile* first = set.OpenFile(b);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->ClassName(), "TestFile");
  EXPECT_TRUE(first->IsOpen());
  EXPECT_EQ(first->Parent(), nullptr);
  AttributedFile* second = set.OpenFile(a);
  EXPECT_EQ(set.OpenFile(b), first);
  // The repeated open returned the same object but was counted on its entry, hence 2.
  EXPECT_EQ(static_cast<AttrFileEntry*>(set.QueryEntry(b))->refCnt(), 2);

  std::vector<AttributedFile*> visited;
  AttributedFileSetIterator it(set);
  for (; it.Current() != nullptr; ++it) visited.push_back(it.Current());
  EXPECT_EQ(visited, (std::vector<AttributedFile*>{first, second}));
  it.Reset();
  EXPECT_EQ(it.Current(), first);
}

TEST_F(AttributedFileSetTest, UnknownSuffixesAndMissingFilesAreNotMembers) {
  // This file exists, so only its suffix can reject it; the next path has a known suffix, so only
  // its absence can.
  const std::string other = Source("m.for");
  const std::string missing = (root_ / "src/missing.f").string();
  TestFileSet set;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(set.OpenFile(other), nullptr);
  EXPECT_EQ(set.OpenFile(missing), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "File suffix .for for file m.for not recognized.\n"
            "File '" +
                missing + "' is non-existent or inaccessible.\n");
  EXPECT_EQ(set.NumberOfEntries(), 0);
}

TEST_F(AttributedFileSetTest, DestroyingTheSetClosesAndSavesItsFiles) {
  const std::string path = Source("x.f");
  {
    TestFileSet set;
    AttributedFile* file = set.OpenFile(path);
    file->DetachAttribute(file->AttachAttribute("CountingAttr"), CACHE_FLUSH_LRU);
    // The LRU detach left the value in memory unsaved, so the data file found after this scope
    // must come from the set's destruction.
    EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/:CountingAttr")));
  }
  EXPECT_EQ(Contents(CacheDir("x.f/:CountingAttr")), "101.");
}

// The observer protocol of the root object.
class Watcher : public TestFile {
 public:
  void NoteChange(Object* changed) override { seen.push_back(changed); }
  std::vector<Object*> seen;
};

TEST(ObjectTest, ObserversHearOfChangesUntilTheyLeave) {
  TestFile watched;
  Watcher one;
  Watcher two;
  watched.AddObserver(&one);
  watched.AddObserver(&two);
  // Adding an observer twice must not notify it twice: two changes give one exactly two entries,
  // not four.
  watched.AddObserver(&one);
  watched.Changed();
  watched.RemoveObserver(&two);
  watched.Changed();
  EXPECT_EQ(one.seen, (std::vector<Object*>{&watched, &watched}));
  EXPECT_EQ(two.seen, (std::vector<Object*>{&watched}));
}

}  // namespace
}  // namespace korvex::testing
