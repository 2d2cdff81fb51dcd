// File-name helpers and directory creation.
#include "util/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace korvex {
namespace {

// Directory part and last component put together give the path back: "a/b/" and "c.f" make
// "a/b/c.f". The directory therefore keeps its slash, and a path ending in a slash has no last
// component.
TEST(Paths, NameParts) {
  const struct {
    const char* path;
    const char* last;
    const char* directory;
  } cases[] = {
      {"a/b/c.f", "c.f", "a/b/"}, {"c.f", "c.f", ""}, {"/c.f", "c.f", "/"},
      {"a/b/", "", "a/b/"},       {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastPathComponent(c.path), c.last) << c.path;
    EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
  }
  EXPECT_EQ(JoinPath("out", "x.f"), "out/x.f");
  EXPECT_EQ(JoinPath("out/", "x.f"), "out/x.f");
  // An absolute second argument wins, and the directory in front of it is dropped.
  EXPECT_EQ(JoinPath("out", "/abs/x.f"), "/abs/x.f");
  EXPECT_EQ(JoinPath("", "x.f"), "x.f");
  EXPECT_EQ(WithTrailingSlash("d"), "d/");
  EXPECT_EQ(WithTrailingSlash("d/"), "d/");
  EXPECT_EQ(WithTrailingSlash(""), "");
  const std::string cwd = WorkingDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd.back(), '/');
  EXPECT_TRUE(IsDirectory(cwd));
}

class MakeDirectoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/korvex_paths_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  std::string root_;
};

TEST_F(MakeDirectoriesTest, CreatesMissingParents) {
  const std::string deep = root_ + "/a/b/c";
  ASSERT_EQ(MakeDirectories(deep), 0);
  EXPECT_TRUE(IsDirectory(root_ + "/a"));
  EXPECT_TRUE(IsDirectory(root_ + "/a/b"));
  EXPECT_TRUE(IsDirectory(deep));
  EXPECT_EQ(MakeDirectories(root_ + "/a/b/d/"), 0);  // a trailing slash
  EXPECT_TRUE(IsDirectory(root_ + "/a/b/d"));
}

TEST_F(MakeDirectoriesTest, AnExistingDirectoryIsNoError) {
  ASSERT_EQ(MakeDirectories(root_), 0);
  ASSERT_EQ(MakeDirectories(root_ + "/x"), 0);
  EXPECT_EQ(MakeDirectories(root_ + "/x"), 0);
}

TEST_F(MakeDirectoriesTest, AFileInTheWayFails) {
  const std::string file = root_ + "/plain";
  std::FILE* stream = std::fopen(file.c_str(), "w");
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  // The file blocks the path first as its last component, then as a parent. The checks below make
  // sure that neither attempt replaced it.
  EXPECT_EQ(MakeDirectories(file), -1);
  EXPECT_EQ(MakeDirectories(file + "/below"), -1);
  EXPECT_EQ(MakeDirectories(""), -1);
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(IsDirectory(file));
}

TEST_F(MakeDirectoriesTest, RelativePathsAreUnderTheWorkingDirectory) {
  const std::string saved = WorkingDirectory();
  ASSERT_EQ(chdir(root_.c_str()), 0);
  // The working directory belongs to the whole process. The result is kept and checked only after
  // the way back, as an ASSERT failing here would leave later tests inside a directory that
  // TearDown removes.
  const int result = MakeDirectories("rel/sub");
  ASSERT_EQ(chdir(saved.c_str()), 0);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(IsDirectory(root_ + "/rel/sub"));
}

}  // namespace
}  // namespace korvex
