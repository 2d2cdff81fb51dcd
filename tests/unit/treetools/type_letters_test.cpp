// Type letters and the floating-type test against AD_SLICE.
#include "treetools/type_letters.h"

#include <gtest/gtest.h>

#include <memory>

#include "language/type_codes.h"
#include "options/binding_opt.h"

namespace korvex {
namespace {

// Checks the mapping from type codes to single letters and the test built on it, which calls a
// type floating when its letter occurs in a slice string. The slice is either passed in or read
// from the AD_SLICE binding of the global options, so the tests of the second form install fresh
// options before each run and drop them afterwards.
TEST(TypeChar, EveryTypeCodeHasItsLetter) {
  // The position in this string is the type code: 0 gives u, 3 gives d, 11 gives n.
  const char* letters = "uirdczltaexnvsb";
  for (int code = 0; code < kNumTypeCodes; ++code) {
    EXPECT_EQ(TypeChar(code), letters[code]) << "type code " << code;
  }
  // The loop uses bare numbers; these two checks tie named constants to them.
  EXPECT_EQ(TypeChar(TYPE_DOUBLE_PRECISION), 'd');
  EXPECT_EQ(TypeChar(TYPE_NONE), 'n');
}

TEST(TypeCharDeathTest, CodeOutsideTheTableIsAFailedAssertion) {
  // The failure ends the process through an exit status, so EXPECT_EXIT also pins that status, not
  // just the message.
  EXPECT_EXIT(TypeChar(15), ::testing::ExitedWithCode(255),
              "KORVEX failed assertion:.*\nTypeChar invoked with type code 15\\.\n");
  EXPECT_EXIT(TypeChar(-1), ::testing::ExitedWithCode(255), "KORVEX failed assertion");
}

TEST(IsFloatingType, FollowsTheLettersOfTheSlice) {
  const struct {
    const char* slice;
    int type;
    bool floating;
  } cases[] = {
      {"rd", TYPE_REAL, true},
      {"rd", TYPE_DOUBLE_PRECISION, true},
      {"rd", TYPE_COMPLEX, false},
      {"rd", TYPE_INTEGER, false},
      {"r d", TYPE_DOUBLE_PRECISION, true},  // the system script's form
      {"d", TYPE_REAL, false},
      {"rdcz", TYPE_DOUBLE_COMPLEX, true},
      {"", TYPE_REAL, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isFloatingType(c.type, c.slice), c.floating)
        << "slice \"" << c.slice << "\", type " << TypeName(c.type);
  }
}

class IsFloatingTypeOption : public ::testing::Test {
 protected:
  void SetUp() override { GlobalBindingOpt = std::make_unique<BindingOpt>(); }
  void TearDown() override { GlobalBindingOpt.reset(); }
};

TEST_F(IsFloatingTypeOption, ReadsTheRunsSlice) {
  GlobalBindingOpt->AddBinding("AD_SLICE", "rd");
  EXPECT_TRUE(isFloatingType(TYPE_REAL));
  EXPECT_TRUE(isFloatingType(TYPE_DOUBLE_PRECISION));
  EXPECT_FALSE(isFloatingType(TYPE_COMPLEX));
}

TEST_F(IsFloatingTypeOption, UnboundSliceMakesNothingFloating) {
  // SetUp created the options but nothing bound a slice in them.
  EXPECT_FALSE(isFloatingType(TYPE_REAL));
}

}  // namespace
}  // namespace korvex
