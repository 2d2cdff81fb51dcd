// Runs plomb_pd_gen at the edges of the argument-stem range and checks the
// text of the file it leaves behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch directory, so the fixed output name plomb_pd_int.c cannot collide
// between tests or pick up text from an earlier run.
class PlombPdGenRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/plomb_pd_gen_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    work_ = pattern;
  }
  void TearDown() override { fs::remove_all(work_); }

  // Exit status of plomb_pd_gen run in the scratch directory.
  int Run(const std::string& min_arity, const std::string& max_arity) {
    // The cd comes first because the generator writes to its current directory, which is where
    // Output() looks.
    const std::string command = "cd '" + work_.string() +
                                "' && '" KORVEX_BIN_DIR "/plomb_pd_gen' " + min_arity + " " +
                                max_arity + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // A run killed by a signal gives -1, which no real exit status (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A file that cannot be opened yields an empty string, so the searches then fail.
  std::string Output() const {
    std::ifstream in(work_ / "plomb_pd_int.c", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path work_;
};

TEST_F(PlombPdGenRun, LargestArityEndsWithStemZz) {
  // Two letters give 26 * 26 = 676 stems, numbered 0 to 675, so 676 is the largest arity they can
  // serve.
  ASSERT_EQ(Run("676", "676"), 0);
  const std::string text = Output();
  EXPECT_NE(text.find("\nvoid spg676_ca(destptrptr,aaptr,aaptrptr,baptr,baptrptr,"),
            std::string::npos);
  // 25 is "za", 26 "ab", 675 "zz": least significant letter first.
  EXPECT_NE(text.find("zaptr,zaptrptr,abptr,abptrptr,bbptr,bbptrptr,"), std::string::npos);
  EXPECT_NE(text.find("yzptr,yzptrptr,zzptr,zzptrptr,lineno,filename) \n"), std::string::npos);
  EXPECT_NE(text.find("**zzptrptr;\n  FLOATING_DECLARE "), std::string::npos);
  EXPECT_NE(text.find("*zzptr;\n"), std::string::npos);
  EXPECT_NE(text.find("\nadxpy676(destptrptr,aaptr,aaptrptr,"), std::string::npos);
  EXPECT_NE(text.find("collect_visual(676, effect_arity,"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\n} \n");
}

TEST_F(PlombPdGenRun, TooLargeArityStopsInsideItsWrapper) {
  ASSERT_EQ(Run("675", "680"), 1);
  const std::string text = Output();
  // Searching backwards from position 0 can match only at the start, making this a prefix test.
  EXPECT_EQ(text.rfind("#include \"PREC_plomb_pd_int_custom.c\" \n", 0), 0u);
  EXPECT_NE(text.find("void spg675_ca("), std::string::npos);
  // The wrappers for 675 and 676 are whole; the one for 677 stops where its
  // argument 676 would need a third letter.
  const size_t last = text.find("\n} \n\n \nvoid spg677_ca(destptrptr,aaptr,aaptrptr,");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(text.find("void spg678_ca"), std::string::npos);
  // The expected tail is exactly 30 characters, and the assertion on last ensures the text is
  // longer than that.
  EXPECT_EQ(text.substr(text.size() - 30), "yzptr,yzptrptr,zzptr,zzptrptr,");
}

TEST_F(PlombPdGenRun, EveryArityOfARangeInIncreasingOrder) {
  ASSERT_EQ(Run("1", "5"), 0);
  const std::string text = Output();
  size_t last = 0;
  for (int arity = 1; arity <= 5; ++arity) {
    const size_t at = text.find("void spg" + std::to_string(arity) + "_ca(");
    ASSERT_NE(at, std::string::npos) << arity;
    // Each search restarts at the beginning, so this comparison is what proves the order.
    EXPECT_GT(at, last);
    last = at;
  }
  // Arity 5 uses stems 0 to 4, hence the end at "ea".
  EXPECT_NE(text.find("daptr,daptrptr,eaptr,eaptrptr,lineno,filename); \n"), std::string::npos);
}

}  // namespace
