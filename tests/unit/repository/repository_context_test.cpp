// Where files cache: the directory layout for files opened alone and in the
// context of another, the cache name option, and the failures of opening a
// file and of creating its cache.
#include <sys/time.h>

#include <filesystem>
#include <string>

#include "repository/repository_context.h"
#include "repository_fixture.h"

namespace korvex::testing {
namespace {

// Opens TestFile objects in the scratch directory of RepositoryTest and compares the resulting
// cache paths, files on disk and error texts with exact expectations. A source path goes to Open,
// with a parent file for a nested one; attributes are then attached, detached and flushed by
// Close. CountingAttr shows where a value came from: it is 100 plus the number of computations, a
// count that outlives the file objects and is cleared before each test. Cases that end the process
// run under EXPECT_EXIT, in a child process, so the objects of the test itself stay as they were.
class RepositoryContextTest : public RepositoryTest {};

TEST_F(RepositoryContextTest, AFileOpenedAloneCachesUnderTheWorkingDirectory) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  const RepositoryContextS* state = file.GetRepositoryContext()->state();
  EXPECT_EQ(state->cacheLocation, (root_ / "cache/x.f/").string());
  EXPECT_EQ(state->absoluteLocation, path);
  EXPECT_EQ(state->absoluteLocationDir, (root_ / "src/").string());
  EXPECT_EQ(state->absoluteLocationBase, "x.f");
  EXPECT_EQ(state->cacheName, "cache");
  EXPECT_TRUE(std::filesystem::is_directory(CacheDir("x.f")));
  // Both names are appended to cacheLocation, which ends in a slash. The header and data files of
  // an attribute differ by the leading dot alone: ".:A" and ":A".
  EXPECT_EQ(file.GetRepositoryContext()->HeaderPath("A"), (root_ / "cache/x.f/.:A").string());
  EXPECT_EQ(file.GetRepositoryContext()->DataPath("A"), (root_ / "cache/x.f/:A").string());
  EXPECT_STREQ(file.UniqueNameInContext(), path.c_str());
  EXPECT_EQ(file.Parent(), nullptr);
}

TEST_F(RepositoryContextTest, AFileOpenedInAnotherCachesInsideItsCacheDirectory) {
  const std::string program = Source("p.cmp", "x.f\n");
  const std::string module = Source("x.f");
  TestFile parent;
  // Declared after parent and so destroyed before it; the child refers to its parent while it is
  // open.
  TestFile child;
  ASSERT_EQ(parent.Open(program, nullptr), 0);
  ASSERT_EQ(child.Open(module, &parent), 0);
  EXPECT_EQ(child.GetRepositoryContext()->CacheLocation(), (root_ / "cache/p.cmp/x.f/").string());
  EXPECT_STREQ(child.UniqueNameInContext(), (program + ":" + module).c_str());
  EXPECT_EQ(child.Parent(), &parent);
  EXPECT_TRUE(std::filesystem::is_directory(CacheDir("p.cmp/x.f")));

  // Not the same file as the module opened alone: separate attributes.
  TestFile alone;
  ASSERT_EQ(alone.Open(module, nullptr), 0);
  // Both attributes are held at the same time, so different pointers really mean two objects and
  // not one address used twice.
  Attribute* inContext = child.AttachAttribute("CountingAttr");
  Attribute* own = alone.AttachAttribute("CountingAttr");
  EXPECT_NE(inContext, own);
  child.DetachAttribute(inContext, CACHE_FLUSH_LRU);
  alone.DetachAttribute(own, CACHE_FLUSH_LRU);
  child.Close();
  alone.Close();
  EXPECT_TRUE(std::filesystem::exists(CacheDir("p.cmp/x.f/:CountingAttr")));
  EXPECT_TRUE(std::filesystem::exists(CacheDir("x.f/:CountingAttr")));
}

// The header of a file opened in context holds its own stamp and its
// parent's; a change of the parent invalidates the child's values.
TEST_F(RepositoryContextTest, ANestedValueDependsOnTheParentsStampToo) {
  const std::string program = Source("p.cmp", "x.f\n");
  const std::string module = Source("x.f");
  auto valueInContext = [&](std::time_t parentTime) {
    TestFile parent;
    // The child's latestTime stays 0, and its header field is expected to be the module's real
    // modification time. The parent's field is the number set here.
    parent.latestTime = parentTime;
    TestFile child;
    EXPECT_EQ(parent.Open(program, nullptr), 0);
    EXPECT_EQ(child.Open(module, &parent), 0);
    auto* attribute = child.AttachAttributeAs<CountingAttr>("CountingAttr");
    const int value = attribute->value;
    child.DetachAttribute(attribute, CACHE_FLUSH_LRU);
    child.Close();
    return value;
  };
  // The first computation gives 100 + 1. A repeated 101 below therefore means the value was read
  // back from the cache, while a new computation would give 102.
  EXPECT_EQ(valueInContext(1000), 101);
  const FileTimeStamp own = FileTimeStamp::OfFile(module);
  const FileTimeStamp parentStamp = FileTimeStamp::OfFile(program);
  // Compares the header up to the marker: version, the module's time and inode, then 1000 and the
  // parent's inode. This has to come before the run with time 1001.
  EXPECT_EQ(Contents(CacheDir("p.cmp/x.f/.:CountingAttr"))
                .substr(0, Contents(CacheDir("p.cmp/x.f/.:CountingAttr")).find(".2.`")),
            Version() + std::to_string(own.lmtime()) + "." + std::to_string(own.inode()) +
                ".1000." + std::to_string(parentStamp.inode()));
  EXPECT_EQ(valueInContext(1000), 101);
  // The module is unchanged; one second on the parent's stamp is enough to force the second
  // computation.
  EXPECT_EQ(valueInContext(1001), 102);
}

TEST_F(RepositoryContextTest, TheCacheNameIsCutAtItsFirstSlash) {
  const std::string path = Source("x.f");
  Bind("AD_CACHE", "store/sub/dir");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  EXPECT_EQ(file.GetRepositoryContext()->CacheLocation(), (root_ / "store/x.f/").string());
  // The cut is written back to the option table, so later readers see "store" as well.
  EXPECT_STREQ(GlobalBindingOpt->BindingGetOpt("AD_CACHE"), "store");
  file.Close();

  Bind("AD_CACHE", "/elsewhere");  // names the working directory itself
  ASSERT_EQ(file.Open(path, nullptr), 0);
  // Cutting "/elsewhere" at index 0 leaves an empty name, so no cache component appears between
  // root_ and x.f.
  EXPECT_EQ(file.GetRepositoryContext()->CacheLocation(), (root_ / "x.f/").string());
}

TEST_F(RepositoryContextTest, AMissingFileIsNotOpened) {
  // Built by hand because Source would create the file.
  const std::string path = (root_ / "src/missing.f").string();
  TestFile file;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(file.Open(path, nullptr), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "File '" + path + "' is non-existent or inaccessible.\n");
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.ReferenceFilePathName(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(CacheDir("")));
}

// A name that would put the cache directory above or on the cache
// directory of the program is refused.
TEST_F(RepositoryContextTest, AFileNameThatWouldLeaveTheCacheIsRefused) {
  // The directory must exist, or the names could fail as missing files with the other message.
  std::filesystem::create_directories(root_ / "src/sub");
  // The part after the last slash would name the cache directory: ".." gives cache/.., the working
  // directory, while "." and the empty name give cache itself.
  for (const std::string name : {"src/sub/..", "src/sub/.", "src/sub/"}) {
    SCOPED_TRACE(name);
    TestFile file;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(file.Open((root_ / name).string(), nullptr), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "File '" + (root_ / name).string() + "' cannot be given a cache directory.\n");
  }
  EXPECT_FALSE(std::filesystem::exists(CacheDir("")));
}

TEST_F(RepositoryContextTest, AnUnopenedFileSaysSo) {
  TestFile file;
  ::testing::internal::CaptureStderr();
  // One capture spans both calls, so the expected text depends on attaching first and asking for
  // the parent second.
  EXPECT_EQ(file.AttachAttribute("CountingAttr"), nullptr);
  EXPECT_EQ(file.Parent(), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "AttributedFile: unable to attach attribute\n"
            "since ARO internal representation not initialized.\n"
            "AttributedFile: unable to determine parent of AttributedFile\n"
            "since ARO internal representation not initialized.\n");
  // Closing an unopened file succeeds, which matters because ~TestFile closes unconditionally.
  EXPECT_EQ(file.Close(), 0);
  EXPECT_TRUE(file.GetTimeStamp().IsNull());
}

TEST_F(RepositoryContextTest, AFileMayBeReopenedAfterClosing) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  file.DetachAttribute(file.AttachAttribute("CountingAttr"), CACHE_FLUSH_LRU);
  file.Close();
  ASSERT_EQ(file.Open(path, nullptr), 0);
  auto* attribute = file.AttachAttributeAs<CountingAttr>("CountingAttr");
  // A recomputation after reopening would show 102 here and a count of 2.
  EXPECT_EQ(attribute->value, 101);
  EXPECT_EQ(Computations()["CountingAttr"], 1);
  file.DetachAttribute(attribute, CACHE_FLUSH_LRU);
}

using RepositoryContextDeathTest = RepositoryContextTest;

TEST_F(RepositoryContextDeathTest, AnUnboundCacheNameEndsTheRun) {
  const std::string path = Source("x.f");
  Unbind("AD_CACHE");
  TestFile file;
  EXPECT_EXIT(file.Open(path, nullptr), ::testing::ExitedWithCode(255),
              "^CACHE variable is undefined.\n$");
}

TEST_F(RepositoryContextDeathTest, ACacheThatCannotBeCreatedEndsTheRunAtTheFirstSave) {
  const std::string path = Source("x.f");
  Overwrite(root_ / "blocked", "a file where the cache directory should be");
  Bind("AD_CACHE", "blocked");
  TestFile file;
  // Opening succeeds although "blocked" is a regular file; the failure appears when something is
  // saved.
  ASSERT_EQ(file.Open(path, nullptr), 0);
  Attribute* attribute = file.AttachAttribute("CountingAttr");
  ASSERT_NE(attribute, nullptr);
  EXPECT_EXIT(file.SaveAttribute(attribute), ::testing::ExitedWithCode(255),
              "KORVEX exiting after error:\n(.|\n)*\\*\\*\\*\\*\\*\\*\\*\\*\\*\\*\n"
              "Failed to create file in AD_CACHE.\n"
              "     Out of disk space\\?\n"
              "     Bad file or directory permissions\\?\n"
              "\\*\\*\\*\\*\\*\\*\\*\\*\\*\\*\n$");
  file.DetachAttribute(attribute, CACHE_FLUSH_LRU);
  // The save above ran in the child process, so this copy is still unsaved. Without clearing the
  // flag, the Close in ~TestFile could attempt the same save here and end the test program.
  attribute->ClearNeedsSaving();
}

TEST_F(RepositoryContextDeathTest, AnUnregisteredAttributeIsAnAssertionReport) {
  const std::string path = Source("x.f");
  TestFile file;
  ASSERT_EQ(file.Open(path, nullptr), 0);
  // Unlike attaching to an unopened file, which returns null, an unknown name ends the process,
  // with status 1 and not 255. The pattern accepts any line number, so edits to that source do not
  // break the test.
  EXPECT_EXIT(file.AttachAttribute("NoSuchAttr"), ::testing::ExitedWithCode(1),
              "^Assertion failed: file \"attribute_constructor.cpp\", line [0-9]+\n$");
}

}  // namespace
}  // namespace korvex::testing
