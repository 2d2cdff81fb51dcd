// Shared scaffolding of the repository tests: a scratch working directory
// with a global option table, a file class of the tests' own and small
// attribute classes that count their computations.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "options/binding_opt.h"
#include "repository/attribute.h"
#include "repository/attribute_constructor.h"
#include "repository/attributed_file.h"
#include "util/formatted_file.h"

namespace korvex::testing {

// A file class of its own, with its own registry of attribute classes.
class TestFile : public AttributedFile {
 public:
  ~TestFile() override { Close(); }
  const char* ClassName() const override { return "TestFile"; }
  const AttributeConstructorRegistry& GetAttributeConstructorRegistry() const override {
    return Registry();
  }
  std::time_t GetLastModificationTime() override { return latestTime; }

  static AttributeConstructorRegistry& Registry() {
    static AttributeConstructorRegistry registry;
    return registry;
  }
  static void RegisterAttributeConstructor(const AttributeConstructor& constructor) {
    Registry().Register(constructor);
  }

  std::time_t latestTime = 0;
};

// Computations per attribute name, over all files of a test.
// The first field of every cache header, with its separating dot.
inline std::string Version() { return std::to_string(Attribute::kDefaultSoftwareVersionId) + "."; }

inline std::map<std::string, int>& Computations() {
  static std::map<std::string, int> counts;
  return counts;
}

// Persists one integer; depends on AD_SLICE only.
class CountingAttr : public Attribute {
 public:
  using Attribute::Attribute;
  bool DependentOptionUpCall(std::string_view option) const override {
    return option == "AD_SLICE";
  }
  int ComputeUpCall() override {
    value = 100 + ++Computations()[name()];
    return 0;
  }
  int WriteUpCall(FormattedFile& file) const override { return file.Write(value); }
  int ReadUpCall(FormattedFile& file) override { return file.Read(value); }

  int value = 0;
};

// Has no persisted form: the default up-calls report and fail.
class UnsavableAttr : public Attribute {
 public:
  using Attribute::Attribute;
  bool DependentOptionUpCall(std::string_view) const override { return false; }
  int ComputeUpCall() override {
    ++Computations()[name()];
    return 0;
  }
};

// Its computation always fails.
class FailingAttr : public Attribute {
 public:
  using Attribute::Attribute;
  bool DependentOptionUpCall(std::string_view) const override { return false; }
  int ComputeUpCall() override {
    ++Computations()[name()];
    return -1;
  }
};

// A pair that keeps each other alive the way a tree and its source text do:
// the text holds the tree for its whole life, computing the tree attaches
// the text once, and detaching the tree releases an unused text.
class PairTreeAttr : public CountingAttr {
 public:
  using CountingAttr::CountingAttr;
  int ComputeUpCall() override {
    Attribute* text = File()->AttachAttribute("PairTextAttr");
    if (text == nullptr) return -1;
    File()->DetachAttribute(text, CACHE_FLUSH_LRU);
    return CountingAttr::ComputeUpCall();
  }
  void DetachUpCall() override { File()->DetachAttributeIfUnreferenced("PairTextAttr"); }
};

class PairTextAttr : public CountingAttr {
 public:
  explicit PairTextAttr(AttributedFile* file) : CountingAttr(file) {
    tree_ = file->AttachAttribute("PairTreeAttr");
  }
  ~PairTextAttr() override {
    if (tree_ != nullptr) File()->DetachAttribute(tree_, CACHE_FLUSH_LRU);
  }

 private:
  Attribute* tree_ = nullptr;
};

// Uses CountingAttr from construction to destruction, with no DetachUpCall.
class HolderAttr : public CountingAttr {
 public:
  explicit HolderAttr(AttributedFile* file) : CountingAttr(file) {
    held_ = file->AttachAttribute("CountingAttr");
  }
  ~HolderAttr() override {
    if (held_ != nullptr) File()->DetachAttribute(held_, CACHE_FLUSH_LRU);
  }

 private:
  Attribute* held_ = nullptr;
};

inline const AttributeConstructor kCountingAttr("CountingAttr", ConstructAttribute<CountingAttr>,
                                                TestFile::RegisterAttributeConstructor);
inline const AttributeConstructor kOtherCountingAttr("OtherCountingAttr",
                                                     ConstructAttribute<CountingAttr>,
                                                     TestFile::RegisterAttributeConstructor);
inline const AttributeConstructor kUnsavableAttr("UnsavableAttr", ConstructAttribute<UnsavableAttr>,
                                                 TestFile::RegisterAttributeConstructor);
inline const AttributeConstructor kFailingAttr("FailingAttr", ConstructAttribute<FailingAttr>,
                                               TestFile::RegisterAttributeConstructor);
inline const AttributeConstructor kHolderAttr("HolderAttr", ConstructAttribute<HolderAttr>,
                                              TestFile::RegisterAttributeConstructor);
inline const AttributeConstructor kPairTreeAttr("PairTreeAttr", ConstructAttribute<PairTreeAttr>,
                                                TestFile::RegisterAttributeConstructor);
inline const AttributeConstructor kPairTextAttr("PairTextAttr", ConstructAttribute<PairTextAttr>,
                                                TestFile::RegisterAttributeConstructor);

// Runs each test in a fresh working directory with AD_CACHE = cache and
// AD_SLICE = rd; the source files live in src/.
class RepositoryTest : public ::testing::Test {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/korvex-repository-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    std::filesystem::create_directory(root_ / "src");
    Computations().clear();
    GlobalBindingOpt = std::make_unique<BindingOpt>();
    Bind("AD_CACHE", "cache");
    Bind("AD_SLICE", "rd");
  }
  void TearDown() override {
    GlobalBindingOpt.reset();
    std::filesystem::current_path(oldCwd_);
    std::filesystem::remove_all(root_);
  }

  static void Bind(const char* name, const char* value) {
    GlobalBindingOpt->AddBinding(name, value);
  }
  static void Unbind(const char* name) { GlobalBindingOpt->DeleteEntry(name); }

  // Writes a source file below src/ and returns its absolute path.
  std::string Source(const std::string& name, const std::string& text = "      end\n") {
    const std::filesystem::path path = root_ / "src" / name;
    std::ofstream(path) << text;
    return path.string();
  }
  std::filesystem::path CacheDir(const std::string& relative) const {
    return root_ / "cache" / relative;
  }
  static std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Overwrite(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
  }

  // Attaches the attribute of a fresh run: a new file object over the same
  // cache, closed again at once; returns the value seen.
  int ValueInNewRun(const std::string& path, const char* name = "CountingAttr") {
    TestFile file;
    EXPECT_EQ(file.Open(path, nullptr), 0);
    auto* attribute = file.AttachAttributeAs<CountingAttr>(name);
    EXPECT_NE(attribute, nullptr);
    const int value = attribute != nullptr ? attribute->value : -1;
    if (attribute != nullptr) file.DetachAttribute(attribute, CACHE_FLUSH_LRU);
    file.Close();
    return value;
  }

  std::filesystem::path root_;
  std::filesystem::path oldCwd_;
};

}  // namespace korvex::testing
