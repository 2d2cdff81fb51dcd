// Detaching attributes with either flush spec, attributes that hold one
// another, closing a file with attributes in use, and files that share
// their in-memory attributes.
#include <filesystem>
#include <string>

#include "repository_fixture.h"

namespace korvex::testing {
namespace {

class DetachTest : public RepositoryTest {};

TEST_F(DetachTest, ImmediateFlushSavesAndDropsAnUnusedAttribute) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  Attribute* attribute = file.AttachAttribute("CountingAttr");
  file.AttachAttribute("CountingAttr");
  // Still used: an immediate detach only counts down.
  EXPECT_EQ(file.DetachAttribute(attribute, CACHE_FLUSH_IMMEDIATE), 0);
  EXPECT_EQ(attribute->RefCount(), 1u);
  EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/:CountingAttr")));

  EXPECT_EQ(file.DetachAttribute(attribute, CACHE_FLUSH_IMMEDIATE), 0);
  EXPECT_EQ(Contents(CacheDir("x.f/:CountingAttr")), "101.");
  // Gone from memory: the next attach reads the cache.
  auto* again = file.AttachAttributeAs<CountingAttr>("CountingAttr");
  EXPECT_EQ(again->value, 101);
  EXPECT_FALSE(again->NeedsSaving());
  EXPECT_EQ(Computations()["CountingAttr"], 1);
  file.DetachAttribute(again, CACHE_FLUSH_LRU);
}

TEST_F(DetachTest, DetachingNothingOrOnAClosedFileFails) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  EXPECT_EQ(file.DetachAttribute(nullptr, CACHE_FLUSH_LRU), -1);
  Attribute* attribute = file.AttachAttribute("CountingAttr");
  file.DetachAttribute(attribute, CACHE_FLUSH_LRU);
  file.Close();
  TestFile closed;
  EXPECT_EQ(closed.DetachAttribute(attribute, CACHE_FLUSH_LRU), -1);
}

TEST_F(DetachTest, DetachIfUnreferencedTouchesOnlyUnusedAttributes) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  Attribute* used = file.AttachAttribute("CountingAttr");
  file.DetachAttributeIfUnreferenced("CountingAttr");
  file.DetachAttributeIfUnreferenced("NotInMemoryAttr");
  EXPECT_EQ(used->RefCount(), 1u);
  EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/:CountingAttr")));
  file.DetachAttribute(used, CACHE_FLUSH_LRU);
  file.DetachAttributeIfUnreferenced("CountingAttr");
  EXPECT_EQ(Contents(CacheDir("x.f/:CountingAttr")), "101.");
}

// The text attribute holds the tree; computing the tree attaches the text
// once. An immediate detach of the tree releases the unused text through
// the tree's DetachUpCall, and both are saved and freed.
TEST_F(DetachTest, ImmediateFlushReachesTheAttributesReleasedOnTheWay) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  Attribute* tree = file.AttachAttribute("PairTreeAttr");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->RefCount(), 2u);  // its user and the text
  file.DetachAttribute(tree, CACHE_FLUSH_IMMEDIATE);
  EXPECT_TRUE(std::filesystem::exists(CacheDir("x.f/:PairTreeAttr")));
  EXPECT_TRUE(std::filesystem::exists(CacheDir("x.f/:PairTextAttr")));

  // Both come back from the cache.
  Attribute* again = file.AttachAttribute("PairTreeAttr");
  EXPECT_EQ(again->RefCount(), 1u);
  EXPECT_EQ(Computations()["PairTreeAttr"], 1);
  EXPECT_EQ(Computations()["PairTextAttr"], 1);
  file.DetachAttribute(again, CACHE_FLUSH_LRU);
}

// The text's constructor attaches the tree, whose computation attaches the
// text: the text entered by that computation is the one handed out.
TEST_F(DetachTest, AttachingTheHolderFirstYieldsOneOfEach) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  Attribute* text = file.AttachAttribute("PairTextAttr");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->RefCount(), 1u);
  Attribute* tree = file.AttachAttribute("PairTreeAttr");
  EXPECT_EQ(tree->RefCount(), 2u);  // its user and the text
  EXPECT_EQ(Computations()["PairTreeAttr"], 1);
  EXPECT_EQ(Computations()["PairTextAttr"], 1);
  file.DetachAttribute(tree, CACHE_FLUSH_LRU);
  file.DetachAttribute(text, CACHE_FLUSH_LRU);
  file.Close();
  EXPECT_EQ(ValueInNewRun(path, "PairTextAttr"), 101);
  EXPECT_EQ(ValueInNewRun(path, "PairTreeAttr"), 101);
}

TEST_F(DetachTest, LruDetachOfTheTreeStillReleasesTheUnusedText) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  Attribute* tree = file.AttachAttribute("PairTreeAttr");
  file.DetachAttribute(tree, CACHE_FLUSH_LRU);
  EXPECT_EQ(tree->RefCount(), 0u);
  EXPECT_TRUE(std::filesystem::exists(CacheDir("x.f/:PairTextAttr")));
  EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/:PairTreeAttr")));
  EXPECT_EQ(file.AttachAttribute("PairTreeAttr"), tree);
  file.DetachAttribute(tree, CACHE_FLUSH_LRU);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_TRUE(std::filesystem::exists(CacheDir("x.f/:PairTreeAttr")));
}

// Closing meets the held attribute first, while the holder still uses it;
// the holder's destructor releases it later in the same close, and it must
// be saved then rather than lost.
TEST_F(DetachTest, CloseSavesAnAttributeReleasedWhileClosing) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  Attribute* held = file.AttachAttribute("CountingAttr");
  Attribute* holder = file.AttachAttribute("HolderAttr");
  EXPECT_EQ(held->RefCount(), 2u);
  file.DetachAttribute(held, CACHE_FLUSH_LRU);
  file.DetachAttribute(holder, CACHE_FLUSH_LRU);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(Contents(CacheDir("x.f/:CountingAttr")), "101.");
  EXPECT_EQ(Contents(CacheDir("x.f/:HolderAttr")), "101.");
  EXPECT_EQ(ValueInNewRun(path), 101);
  EXPECT_EQ(ValueInNewRun(path, "HolderAttr"), 101);
  EXPECT_EQ(Computations()["CountingAttr"], 1);
}

// Still attached when its file closes: not destroyed under its user, but
// its value is saved rather than lost.
TEST_F(DetachTest, AnAttributeStillInUseAtCloseIsSavedAndKept) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  auto* attribute = file.AttachAttributeAs<CountingAttr>("CountingAttr");
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(attribute->value, 101);
  EXPECT_EQ(file.DetachAttribute(attribute, CACHE_FLUSH_LRU), -1);
  EXPECT_EQ(ValueInNewRun(path), 101);
  EXPECT_EQ(Computations()["CountingAttr"], 1);
}

TEST_F(DetachTest, SaveAllNewAttributesSavesOnlyWhatChanged) {
  const std::string path = Source("x.f");
  ValueInNewRun(path);
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  Attribute* cached = file.AttachAttribute("CountingAttr");
  Attribute* fresh = file.AttachAttribute("OtherCountingAttr");
  const auto before = std::filesystem::last_write_time(CacheDir("x.f/.:CountingAttr"));
  std::filesystem::remove(CacheDir("x.f/:CountingAttr"));
  EXPECT_EQ(file.SaveAllNewAttributes(), 0);
  EXPECT_FALSE(fresh->NeedsSaving());
  EXPECT_TRUE(std::filesystem::exists(CacheDir("x.f/:OtherCountingAttr")));
  // The one read from the cache was not written again.
  EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/:CountingAttr")));
  EXPECT_EQ(std::filesystem::last_write_time(CacheDir("x.f/.:CountingAttr")), before);
  file.DetachAttribute(cached, CACHE_FLUSH_LRU);
  file.DetachAttribute(fresh, CACHE_FLUSH_LRU);
}

TEST_F(DetachTest, AnAttributeWithoutPersistenceReportsAndLeavesNoCacheFiles) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  Attribute* attribute = file.AttachAttribute("UnsavableAttr");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(file.SaveAllNewAttributes(), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Default WriteUpCall() for attr UnsavableAttr of " + path + " invoked.\n" +
                "AttributedFile::SaveAllAttributes: error saving attribute `UnsavableAttr'\n");
  EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/.:UnsavableAttr")));
  EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/:UnsavableAttr")));
  // A failed save is not retried at close.
  file.DetachAttribute(attribute, CACHE_FLUSH_LRU);
  ::testing::internal::CaptureStderr();
  file.Close();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(DetachTest, AFailedSaveRemovesTheOldCacheEntry) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  Attribute* attribute = file.AttachAttribute("UnsavableAttr");
  // An entry of an earlier run must not outlive a failed save of new data.
  Overwrite(CacheDir("x.f/.:UnsavableAttr"), "old");
  Overwrite(CacheDir("x.f/:UnsavableAttr"), "old");
  ::testing::internal::CaptureStderr();
  EXPECT_NE(file.SaveAttribute(attribute), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/.:UnsavableAttr")));
  EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/:UnsavableAttr")));
  file.DetachAttribute(attribute, CACHE_FLUSH_LRU);
}

TEST_F(DetachTest, FilesOpenedOnTheSamePathShareTheirAttributes) {
  const std::string path = Source("x.f");
  auto first = std::make_unique<TestFile>();
  TestFile second;
  ASSERT_EQ(first->Open(path, nullptr), 0);
  ASSERT_EQ(second.Open(path, nullptr), 0);
  EXPECT_STREQ(first->UniqueNameInContext(), second.UniqueNameInContext());
  auto* attribute = first->AttachAttributeAs<CountingAttr>("CountingAttr");
  EXPECT_EQ(second.AttachAttribute("CountingAttr"), attribute);
  EXPECT_EQ(attribute->RefCount(), 2u);
  first->DetachAttribute(attribute, CACHE_FLUSH_LRU);

  // The first opener goes away; the attribute lives on with the second.
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(CacheDir("x.f/:CountingAttr")));
  EXPECT_EQ(attribute->File(), &second);
  EXPECT_EQ(attribute->value, 101);
  second.DetachAttribute(attribute, CACHE_FLUSH_LRU);
  second.Close();
  EXPECT_EQ(Contents(CacheDir("x.f/:CountingAttr")), "101.");
}

}  // namespace
}  // namespace korvex::testing
