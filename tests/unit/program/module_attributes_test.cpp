// The attributes of one Fortran module: its checked tree and module text,
// its error listing, its interface, its common-block summaries and the
// modification times of its files, computed and read back from the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program/commons_mod_attr.h"
#include "program/fort_text_tree_mod_attr.h"
#include "program/fort_tree_mod_attr.h"
#include "program/fortran_module.h"
#include "program/modify_time_mod_attr.h"
#include "program/need_prov_mod_attr.h"
#include "program/parse_errors_mod_attr.h"
#include "program_fixture.h"

namespace korvex::testing {
namespace {

// Each test opens modules directly, without a composition, and attaches attributes by name.
// Captured stderr tells where a value came from: an "Adding module" line when the source was read,
// nothing when the cache was enough.
class ModuleAttributesTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    CopyFixture("small");
    AgeSources();
  }

  template <typename T>
  T* Attach(FortranModule& module, const char* name) {
    // A null result is reported here but does not end the test, because gtest's ASSERT macros need
    // a void function. Callers therefore check the pointer again before they use it.
    auto* attribute = module.AttachAttributeAs<T>(name);
    EXPECT_NE(attribute, nullptr) << name;
    return attribute;
  }
};

TEST_F(ModuleAttributesTest, TreeAndTextOfACorrectModule) {
  FortranModule module;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(module.Open(Src("sqr.f"), nullptr), 0);
  auto* tree = Attach<FortTreeModAttr>(module, kFortTreeModAttr);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(tree, nullptr);
  // Compared as a whole, so a second reading of the source or a stray message would fail too.
  EXPECT_EQ(log, "Adding module sqr.f ...\n");
  EXPECT_EQ(ft_GetState(tree->Tree()), ft_INITIALIZED);
  EXPECT_NE(ft_Root(tree->Tree()), ast_null_node);
  auto* text = Attach<FortTextTreeModAttr>(module, kFortTextTreeModAttr);
  ASSERT_NE(text, nullptr);
  // Compares addresses: the text works on the very tree attribute attached above, not on a second
  // copy.
  EXPECT_EQ(text->TreeAttr(), tree);
  EXPECT_GE(ftt_NumLines(*text->Text()), 5);
  // The text goes before the tree, since it refers to the tree's attribute.
  module.DetachAttribute(text, CACHE_FLUSH_LRU);
  module.DetachAttribute(tree, CACHE_FLUSH_LRU);
}

TEST_F(ModuleAttributesTest, ACorrectModuleIsPreparedByTheRewrites) {
  // The source contains neither THEN nor ENDIF, so finding these words in the module's text shows
  // that the statement was rewritten.
  const std::string path = Write("lif.f",
                                 "      SUBROUTINE LIF(A)\n      REAL A\n"
                                 "      IF (A .GT. 0.0) A = 1.0\n      END\n");
  FortranModule module;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(module.Open(path, nullptr), 0);
  // Attaching the text alone is enough; the tree it depends on comes with it and is reached
  // through TreeAttr below.
  auto* text = Attach<FortTextTreeModAttr>(module, kFortTextTreeModAttr);
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(text, nullptr);
  std::string lines;
  for (int i = 0; i < ftt_NumLines(*text->Text()); ++i) {
    lines += ftt_GetTextLine(*text->Text(), i) + "\n";
  }
  // The logical IF has become a block IF.
  EXPECT_NE(lines.find("then"), std::string::npos) << lines;
  EXPECT_NE(lines.find("endif"), std::string::npos) << lines;
  EXPECT_EQ(ft_GetState(text->TreeAttr()->Tree()), ft_INITIALIZED);
  module.DetachAttribute(text, CACHE_FLUSH_LRU);
}

// The text's saved form names nodes of the tree it was saved with; over a
// tree computed afresh it must be computed too.
TEST_F(ModuleAttributesTest, TextIsNeverReadOverATreeComputedAfresh) {
  // One run on sqr.f with a module object of its own, so nothing is carried over in memory. The
  // expected log says where the data must come from: the "Adding module" line for the source, an
  // empty string for the cache. Returns the number of text lines, or -1 if the attach failed.
  const auto textLines = [this](const char* expectedLog) {
    FortranModule module;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(module.Open(Src("sqr.f"), nullptr), 0);
    auto* text = Attach<FortTextTreeModAttr>(module, kFortTextTreeModAttr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expectedLog);
    if (text == nullptr) return -1;
    const int lines = ftt_NumLines(*text->Text());
    module.DetachAttribute(text, CACHE_FLUSH_LRU);
    return lines;
  };
  const int lines = textLines("Adding module sqr.f ...\n");
  EXPECT_GE(lines, 5);
  EXPECT_TRUE(std::filesystem::exists(Cache("sqr.f/:FortTextTreeModAttr")));
  // Tree and text are both in the cache now, so neither needs the source.
  EXPECT_EQ(textLines(""), lines);
  // Removes the tree's file and leaves the text's in place. Reading that text would pair it with
  // nodes of a new tree, so the next run has to pass over a cache file that exists.
  std::filesystem::remove(Cache("sqr.f/:FortTreeModAttr"));
  // The same number of lines as in the first run shows that the recomputed text is equivalent in
  // length.
  EXPECT_EQ(textLines("Adding module sqr.f ...\n"), lines);
}

// The need that main.f records for its call has to meet the definition that sqr.f provides, which
// is how a program's modules are later matched.
TEST_F(ModuleAttributesTest, InterfaceOfEachModule) {
  FortranModule main;
  FortranModule sqr;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(main.Open(Src("main.f"), nullptr), 0);
  ASSERT_EQ(sqr.Open(Src("sqr.f"), nullptr), 0);
  auto* mainInterface = Attach<NeedProvModAttr>(main, kNeedProvModAttr);
  auto* sqrInterface = Attach<NeedProvModAttr>(sqr, kNeedProvModAttr);
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(mainInterface, nullptr);
  ASSERT_NE(sqrInterface, nullptr);
  ASSERT_NE(mainInterface->provs, nullptr);
  // The one entry is the main program itself; the subroutine it calls is listed under needs.
  EXPECT_EQ(mainInterface->provs->NumberOfEntries(), 1);
  // The iterator is a temporary and gone after this statement. The pointer refers to an entry of
  // the set, so it is used before the attribute is detached.
  const ProcInterface* called = NeedProvSetIterator(*mainInterface->needs).Current();
  ASSERT_NE(called, nullptr);
  const ProcInterface* defined = NeedProvSetIterator(*sqrInterface->provs).Current();
  ASSERT_NE(defined, nullptr);
  EXPECT_EQ(called->name(), defined->name());
  EXPECT_EQ(defined->procType, PI_SUBROUTINE);
  // Two, as in the statement CALL SQR(X, Y).
  EXPECT_EQ(defined->maxArgs, 2);
  EXPECT_EQ(sqrInterface->needs->NumberOfEntries(), 0);
  main.DetachAttribute(mainInterface, CACHE_FLUSH_LRU);
  sqr.DetachAttribute(sqrInterface, CACHE_FLUSH_LRU);
}

TEST_F(ModuleAttributesTest, ErrorListingNamesTheErroneousLineAndItsMessage) {
  FortranModule bad;
  FortranModule good;
  ::testing::internal::CaptureStderr();
  // Opening an erroneous module succeeds; its errors come to light when attributes are attached.
  ASSERT_EQ(bad.Open(Src("bad.f"), nullptr), 0);
  ASSERT_EQ(good.Open(Src("sqr.f"), nullptr), 0);
  auto* badErrors = Attach<ParseErrorsFortModAttr>(bad, kParseErrorsFortModAttr);
  auto* goodErrors = Attach<ParseErrorsFortModAttr>(good, kParseErrorsFortModAttr);
  // An erroneous module has no interface.
  EXPECT_EQ(bad.AttachAttribute(kNeedProvModAttr), nullptr);
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(badErrors, nullptr);
  ASSERT_NE(goodErrors, nullptr);
  EXPECT_EQ(goodErrors->oss.Size(), 0);
  // Two strings for one error: first the offending source line, then the message.
  ASSERT_EQ(badErrors->oss.Size(), 2);
  EXPECT_NE(badErrors->oss[0].find("A = = 1.0"), std::string::npos) << badErrors->oss[0];
  EXPECT_FALSE(badErrors->oss[1].empty());
  // Copies, because the attribute is detached and the module closed before the cached listing is
  // compared with them.
  const std::string listing[] = {badErrors->oss[0], badErrors->oss[1]};
  bad.DetachAttribute(badErrors, CACHE_FLUSH_LRU);
  good.DetachAttribute(goodErrors, CACHE_FLUSH_LRU);
  bad.Close();

  // Read back in a later run, without reading the source.
  FortranModule again;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(again.Open(Src("bad.f"), nullptr), 0);
  auto* cached = Attach<ParseErrorsFortModAttr>(again, kParseErrorsFortModAttr);
  // An empty log proves that the listing came from the cache, so errors can be shown again without
  // another parse.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(cached, nullptr);
  ASSERT_EQ(cached->oss.Size(), 2);
  EXPECT_EQ(cached->oss[0], listing[0]);
  EXPECT_EQ(cached->oss[1], listing[1]);
  again.DetachAttribute(cached, CACHE_FLUSH_LRU);
}

TEST_F(ModuleAttributesTest, ModificationTimesCoverTheIncludeFiles) {
  SetTime(Src("scale.inc"), 1000000300);
  FortranModule module;
  ASSERT_EQ(module.Open(Src("sqr.f"), nullptr), 0);
  // The later of the two files counts: sqr.f is at 1000000000 and its include file at 1000000300.
  EXPECT_EQ(module.GetTimeStamp().lmtime(), 1000000300);
  auto* times = module.AttachAttributeAs<ModifyTimeModAttr>(kModifyTimeModAttr, false);
  ASSERT_NE(times, nullptr);
  ASSERT_EQ(times->Table().NumberOfEntries(), 2);
  // The table hands out its general entry type, so the casts rely on the entries being
  // ModTimeEntry. The source file comes first and its include file after it.
  const auto* source = static_cast<const ModTimeEntry*>(times->Table().GetEntryByIndex(0));
  const auto* include = static_cast<const ModTimeEntry*>(times->Table().GetEntryByIndex(1));
  EXPECT_EQ(source->name(), Src("sqr.f"));
  EXPECT_EQ(source->modTime, 1000000000);
  EXPECT_EQ(include->modTime, 1000000300);
  // Searches for the name instead of comparing paths, so the test does not fix how the include
  // file's path is written.
  EXPECT_NE(include->name().find("scale.inc"), std::string::npos);
  module.DetachAttribute(times, CACHE_FLUSH_LRU);
  // Saved at once, before the module is closed.
  EXPECT_TRUE(std::filesystem::exists(Cache("sqr.f/:ModifyTimeModAttr")));
}

// The missing include file has to be remembered as a dependency. Otherwise the cached times of the
// first opening would still look right, since uses.f itself never changes.
TEST_F(ModuleAttributesTest, AnIncludeFileThatAppearsLaterChangesTheModule) {
  const std::string path = Write("uses.f",
                                 "      SUBROUTINE USES\n      INCLUDE 'later.inc'\n"
                                 "      END\n");
  SetTime(path, 1000000000);
  {
    FortranModule module;
    ::testing::internal::CaptureStderr();
    // A missing include file does not keep the module from being opened; its stamp is then that of
    // uses.f alone.
    ASSERT_EQ(module.Open(path, nullptr), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(module.GetTimeStamp().lmtime(), 1000000000);
  }
  // Created after the first module object has gone out of scope, so the second opening is the one
  // that has to discover it.
  SetTime(Write("later.inc", "      REAL Z\n"), 1000000400);
  FortranModule module;
  ASSERT_EQ(module.Open(path, nullptr), 0);
  EXPECT_EQ(module.GetTimeStamp().lmtime(), 1000000400);
}

// Summaries of the tests' own kind: one entry per module.
std::unique_ptr<NamedObjectTable> NewStringTable() { return std::make_unique<StringSet>(); }
std::unique_ptr<NamedObjectTable> CollectRootName(FortTree& tree) {
  auto table = std::make_unique<StringSet>();
  // Records whether the collector was handed a tree with a root, not the root's name, so
  // "summarised" in the table proves that a real tree arrived.
  table->Add(ft_Root(tree) != ast_null_node ? "summarised" : "empty");
  return table;
}

TEST_F(ModuleAttributesTest, CommonSummariesComeFromThePluggedCollector) {
  // The hooks are global to the process; they are kept here and put back at the end for the tests
  // that follow.
  const CommonSummariesHooks saved = GetCommonSummariesHooks();
  SetCommonSummariesHooks({});
  FortranModule module;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(module.Open(Src("sqr.f"), nullptr), 0);
  // Without a collector the attribute cannot be computed, and the attach gives null.
  EXPECT_EQ(module.AttachAttribute(kCommonsModAttr), nullptr);
  // The first hook makes an empty table, the second one filled from a tree. The same open module
  // is used again, so the earlier failure must not stick to it.
  SetCommonSummariesHooks({NewStringTable, CollectRootName});
  auto* commons = Attach<CommonsModAttr>(module, kCommonsModAttr);
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(commons, nullptr);
  ASSERT_NE(commons->mcs, nullptr);
  // The cast holds because both hooks above build a StringSet.
  EXPECT_TRUE(static_cast<StringSet&>(*commons->mcs).IsMember("summarised"));
  module.DetachAttribute(commons, CACHE_FLUSH_LRU);
  module.Close();

  FortranModule again;
  ASSERT_EQ(again.Open(Src("sqr.f"), nullptr), 0);
  auto* cached = Attach<CommonsModAttr>(again, kCommonsModAttr);
  ASSERT_NE(cached, nullptr);
  // A value just computed would still have to be saved, so false here shows that it was read from
  // the cache.
  EXPECT_FALSE(cached->NeedsSaving());
  EXPECT_TRUE(static_cast<StringSet&>(*cached->mcs).IsMember("summarised"));
  again.DetachAttribute(cached, CACHE_FLUSH_LRU);
  SetCommonSummariesHooks(saved);
}

}  // namespace
}  // namespace korvex::testing
