// The semantic error messages: each code finds its own message, and codes the
// table does not know fall back to the internal-problem message.
#include "language/semantic_errors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvex {
namespace {

// Checks that the message table is indexed by the code itself, that no two codes share a text, and
// that codes outside the table are turned into SEM_INVALID_ERROR_CODE. A row put in the wrong
// place fails the comparison of its code with its index, and a copied message fails the insertion
// into the set of texts seen so far.
TEST(SemanticErrors, EveryCodeHasItsOwnMessage) {
  std::set<std::string> seen;
  for (int code = 0; code < kNumSemanticErrors; ++code) {
    EXPECT_EQ(ft_SemanticErrorTable[code].code, code);
    const std::string message = ft_SemanticErrorMessage(code);
    EXPECT_FALSE(message.empty()) << code;
    EXPECT_TRUE(seen.insert(message).second) << "code " << code << " repeats " << message;
  }
}

TEST(SemanticErrors, MessagesMatchTheirCodes) {
  struct Case {
    int code;
    const char* message;
  };
  const Case cases[] = {
      {SEM_NO_ERROR, "No error"},
      {SEM_TYPE_INVALID_IN_CONTEXT, "Type invalid in this context"},
      {SEM_BAD_DO_EXPRESSION_TYPE, "Expression in DO is not INTEGER, REAL, or DOUBLE PRECISION"},
      {SEM_INCOMPATIBLE_ASSIGNMENT, "Incompatible lhs and rhs types in ASSIGNMENT statement"},
      {SEM_BUILTIN_ARG_TYPES_DIFFER, "Incompatible argument types for built-in function"},
      {SEM_BUILTIN_ARG_TYPE, "Invalid argument type for built-in function"},
      {SEM_BUILTIN_ARG_COUNT, "Wrong number of arguments to built-in function"},
      {SEM_INTRINSIC_AS_ACTUAL,
       "KORVEX Restriction: Intrinsics may not be passed as actual arguments"},
      {SEM_TYPE_CHECKER_LOGIC, "Logic problem in the type checker"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ft_SemanticErrorMessage(c.code), c.message);
  // The numbers are pinned beside the names, so inserting a code ahead of these two shows up here.
  EXPECT_EQ(SEM_INCOMPATIBLE_ASSIGNMENT, 63);
  EXPECT_EQ(SEM_TYPE_CHECKER_LOGIC, 98);
}

TEST(SemanticErrors, UnknownCodesBecomeTheInvalidCodeError) {
  // Both edges are tried: -1 and the first number past the table. The low 16 bits of 0x10000 are
  // zero, so a code cut to 16 bits would pass for SEM_NO_ERROR.
  for (int code : {-1, kNumSemanticErrors, 1000, 0x10000}) {
    EXPECT_EQ(ft_NormalizeSemanticErrorCode(code), SEM_INVALID_ERROR_CODE) << code;
    EXPECT_STREQ(ft_SemanticErrorMessage(code),
                 "Invalid error code - type checker internal problem")
        << code;
  }
  EXPECT_EQ(ft_NormalizeSemanticErrorCode(0), 0);
  EXPECT_EQ(ft_NormalizeSemanticErrorCode(98), 98);
}

}  // namespace
}  // namespace korvex
