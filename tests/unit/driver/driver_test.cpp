// The driver's checks of the differentiation options: the values they leave
// in the table for the later stages (synonyms, defaults, lower case).
#include "driver/option_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "options/binding_opt.h"

namespace korvex {
namespace {

using Bindings = std::vector<std::pair<const char*, const char*>>;

// A base set of options to which the tests add or rebind what they need. AD_OVARS and AD_DVARS are
// left unbound, and some names have capitals so that lower-casing shows.
const Bindings kValidDense = {
    {"AD_TOP", "Main"},
    {"AD_IVARS", "X Y"},
    {"AD_SLICE", "R D"},
    {"AD_SEP", "_"},
    {"AD_PREFIX", "g"},
    {"AD_FLAVOR", "dense"},
    {"AD_PMAX", "4"},
    {"AD_NUM_RHS_VARS", "5"},
    {"AD_EXCEPTION_FLAVOR", "reportonce"},
    {"AD_TESSALINE_FLAVOR", "quiet"},
};

class DriverOptionsTest : public testing::Test {
 protected:
  void Bind(const Bindings& bindings) {
    // Binding a name again replaces its value, which lets a test override the base set.
    for (const auto& [name, value] : bindings) AddBinding(name, value);
  }
  void SetUp() override {
    GlobalBindingOpt = std::make_unique<BindingOpt>();
    Bind(kValidDense);
  }
  void TearDown() override { GlobalBindingOpt.reset(); }
  static std::string Value(const char* name) {
    const char* value = BindingGetOpt(name);
    // A std::string must not be built from a null pointer, so an unbound name gets a text of its
    // own.
    return value == nullptr ? "<unbound>" : value;
  }
};

TEST_F(DriverOptionsTest, DependentVariablesAreCopiedToTheSynonym) {
  for (const char* given : {"AD_OVARS", "AD_DVARS"}) {
    // The table is rebuilt for each name; otherwise the second round would find both synonyms
    // already bound by the first.
    GlobalBindingOpt = std::make_unique<BindingOpt>();
    Bind(kValidDense);
    AddBinding(given, "F G");
    ValidateDifferentiationOptions();
    EXPECT_EQ(Value("AD_OVARS"), "f g") << given;
    EXPECT_EQ(Value("AD_DVARS"), "f g") << given;
  }
}

TEST_F(DriverOptionsTest, NamesAreLowerCased) {
  Bind({{"AD_OVARS", "F"}, {"AD_FLAVOR", "NonSparse"}, {"AD_EXCEPTION_FLAVOR", "Counting"}});
  ValidateDifferentiationOptions();
  EXPECT_EQ(Value("AD_TOP"), "main");
  EXPECT_EQ(Value("AD_IVARS"), "x y");
  EXPECT_EQ(Value("AD_SLICE"), "r d");
  EXPECT_EQ(Value("AD_FLAVOR"), "nonsparse");
  EXPECT_EQ(Value("AD_EXCEPTION_FLAVOR"), "counting");
}

// In the sparse cases the limit is at most 5: unbound and 9 both read 5, while 3 stays 3. Dense
// keeps its 9, and "Sparse" with a capital is treated like "sparse".
TEST_F(DriverOptionsTest, RightHandSideLimitOfEachFlavour) {
  struct Case {
    const char* flavor;
    const char* limit;  // null: unbound
    const char* read;
  };
  const Case cases[] = {
      {"sparse", nullptr, "5"}, {"sparse", "9", "5"},  {"sparse", "3", "3"},
      {"dense", "9", "9"},      {"Sparse", "6x", "5"},
  };
  for (const Case& c : cases) {
    GlobalBindingOpt = std::make_unique<BindingOpt>();
    for (const auto& [name, value] : kValidDense) {
      // The base value is skipped so that the null case is really unbound.
      if (std::string(name) != "AD_NUM_RHS_VARS") AddBinding(name, value);
    }
    Bind({{"AD_OVARS", "f"}, {"AD_FLAVOR", c.flavor}});
    if (c.limit != nullptr) AddBinding("AD_NUM_RHS_VARS", c.limit);
    ValidateDifferentiationOptions();
    EXPECT_EQ(Value("AD_NUM_RHS_VARS"), c.read) << c.flavor << " " << (c.limit ? c.limit : "");
  }
}

TEST_F(DriverOptionsTest, CheckAndDumpRunsAreRecognised) {
  EXPECT_FALSE(IsCheckOrDumpRun());
  for (const char* flag : {"AD_CHECK_COMPOSITION", "AD_DUMP_INTERFACE", "AD_DUMP_INTERFACE2"}) {
    GlobalBindingOpt = std::make_unique<BindingOpt>();
    // Being bound is not enough: "0" leaves the flag off, and binding "true" afterwards turns it
    // on.
    AddBinding(flag, "0");
    EXPECT_FALSE(IsCheckOrDumpRun()) << flag;
    AddBinding(flag, "true");
    EXPECT_TRUE(IsCheckOrDumpRun()) << flag;
  }
}

TEST_F(DriverOptionsTest, ProgramPathResolvesAgainstItsBinding) {
  // The entry carries the directory it was bound in. The value p\q.cmp has its backslash turned
  // into a slash and is joined to "/work/".
  GlobalBindingOpt->AddEntry(std::make_unique<BindingOptEntry>("AD_PROG", "/work/", "p\\q.cmp"));
  EXPECT_EQ(ProgramPath(), "/work/p/q.cmp");
}

}  // namespace
}  // namespace korvex
