// The template format: entries, conditions, placeholders and their errors,
// and the shipped templates covering every handler knapp must rewrite.
#include "template_set.h"

#include <gtest/gtest.h>

#include "intrinsic_reference.h"

namespace korvex {
namespace {

// Checks how TemplateSet turns template text into entries and finds them again. LoadText takes the
// text and the file name to use in messages, and returns 0 or -1 with the message in the error
// string; Load does the same for a directory. The Find calls then give a pointer to the matching
// entry or null. Each test fills its own set, so no entries carry over, and the test of the
// shipped templates takes its operations and type letters from OperationCases.
TEST(TemplateSet, ReadsEntriesWithConditionsAndIndentation) {
  TemplateSet set;
  std::string error;
  ASSERT_EQ(set.LoadText("# c\n@ first sin SD\n  {px} = cos({x})\n?check:    call e({id})\n"
                         "@ sparse sspg# quiet\n  call tsl_{op}({args})\n",
                         "t.tpl", error),
            0)
      << error;
  const TemplateEntry* entry = set.FindIntrinsic(true, "SIN", 'D');
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->body.size(), 2u);
  EXPECT_EQ(entry->body[1].conditions, std::vector<std::string>{"check"});
  EXPECT_EQ(entry->body[1].indent, 2);
  EXPECT_EQ(entry->body[1].text, "call e({id})");
  EXPECT_EQ(set.FindIntrinsic(true, "SIN", 'C'), nullptr);
  EXPECT_EQ(set.FindIntrinsic(false, "SIN", 'D'), nullptr);
  std::string digits;
  // The # in the header name sspg# stands for digits: SSPG12 matches and hands back "12", while
  // sspg without digits finds nothing. The mode has to match too, so sspg2 fails under verbose.
  ASSERT_NE(set.FindSparse("SSPG12", "quiet", digits), nullptr);
  EXPECT_EQ(digits, "12");
  EXPECT_EQ(set.FindSparse("sspg", "quiet", digits), nullptr);
  EXPECT_EQ(set.FindSparse("sspg2", "verbose", digits), nullptr);
}

struct BadTemplate {
  const char* text;
  const char* message;
};

TEST(TemplateSet, RejectsBadTemplatesWithFileAndLine) {
  // Errors are reported at the line they belong to: an entry without a body at its own header, a
  // bad placeholder at the body line. In the last case the type letters S and DS share just the S,
  // which is enough to count as a repeat.
  const BadTemplate cases[] = {
      {"  x = 1\n", "t.tpl:1: body line outside an entry"},
      {"@ first sin SQ\n  x\n", "t.tpl:1: type letters are S, D, C and Z, not 'SQ'"},
      {"@ second sin S\n  x\n", "t.tpl:1: unknown entry kind 'second'"},
      {"@ first sin S\n  {r} = {w}\n", "t.tpl:2: placeholder {w} is not known here"},
      {"@ call AD_DENSE 3\n  write (*,*) {x}\n", "t.tpl:2: placeholder {x} is not known here"},
      {"@ first sin S\n?fast: x\n", "t.tpl:2: unknown condition 'fast'"},
      {"@ first sin S\n@ fval sin S\n  x\n", "t.tpl:1: entry has no body"},
      {"@ fallback first\n  a\n  b\n",
       "t.tpl:1: a fallback entry is a single unconditional statement"},
      {"@ first sin S\n  a\n@ first sin DS\n  b\n",
       "t.tpl:3: entry repeats the one at t.tpl:1: (SIN)"},
  };
  for (const auto& c : cases) {
    TemplateSet set;
    std::string error;
    EXPECT_EQ(set.LoadText(c.text, "t.tpl", error), -1) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
  }
}

TEST(TemplateSet, ShippedTemplatesCoverEveryHandlerAndRuntimeCall) {
  TemplateSet set;
  std::string error;
  ASSERT_EQ(set.Load(KNAPP_TEMPLATES, error), 0) << error;
  for (const auto& operation : OperationCases()) {
    // The flag selects the entry kind, true being the one written "@ first". A type letter has to
    // be served by both kinds.
    for (const char type : std::string(operation.types)) {
      EXPECT_NE(set.FindIntrinsic(true, operation.op, type), nullptr) << operation.op << type;
      EXPECT_NE(set.FindIntrinsic(false, operation.op, type), nullptr) << operation.op << type;
    }
  }
  EXPECT_NE(set.FindFallback(true), nullptr);
  EXPECT_NE(set.FindFallback(false), nullptr);
  EXPECT_NE(set.FindCall("AD_INTRINSIC_SETUP_FUNCTION_ID"), nullptr);
  EXPECT_NE(set.FindCall("ad_dense"), nullptr);
  const char* sparse[] = {"sspzro", "dspcp", "cspg3", "zspg10", "cspim", "zspcj",
                          "ssp2c",  "dsp2z", "csp2s", "zsp2d",  "ssp2d", "dsp2s"};
  for (const char* op : sparse) {
    std::string digits;
    EXPECT_NE(set.FindSparse(op, "quiet", digits), nullptr) << op;
    EXPECT_NE(set.FindSparse(op, "verbose", digits), nullptr) << op;
  }
}

TEST(TemplateSet, ReportsAMissingOrEmptyDirectory) {
  TemplateSet set;
  std::string error;
  EXPECT_EQ(set.Load("/nonexistent/templates", error), -1);
  EXPECT_EQ(error, "cannot open the template directory /nonexistent/templates");
}

}  // namespace
}  // namespace korvex
