// A damaged cache must never change what a program yields, nor crash the
// run: every cache file of a small program is truncated, emptied, overwritten
// at a few bytes, swapped with another cache file or deleted in turn, and the
// next run (a fresh Composition, as a new process would open it) must report
// the same errors, warnings, module interfaces and common-block summaries as
// a run over a clean cache, and a second run after it shows that nothing
// damaged was written back. Damage that the cache format cannot tell from a
// valid value must at least not crash the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "program/commons_mod_attr.h"
#include "program/composition.h"
#include "program/fort_tree_mod_attr.h"
#include "program/need_prov_mod_attr.h"
#include "program/parse_errors_mod_attr.h"
#include "program/proc_summaries_mod_attr.h"
#include "program_fixture.h"
#include "util/formatted_file.h"

namespace korvex::testing {
namespace {

// A program whose checks find something to say: a common block of two sizes,
// a call with too few arguments, a call with an argument of the wrong type,
// an undefined procedure. The second program adds a module that does not
// parse.
constexpr const char* kBlockInclude =
    "      REAL X(10)\n"
    "      INTEGER N\n"
    "      COMMON /BLK/ X, N\n";
constexpr const char* kMain =
    "      PROGRAM MAIN\n"
    "      INCLUDE 'blk.inc'\n"
    "      REAL F, Y\n"
    "      CALL INIT\n"
    "      CALL SOLVE(X, N)\n"
    "      Y = F(X(1))\n"
    "      CALL GONE(Y)\n"
    "      END\n";
constexpr const char* kInit =
    "      SUBROUTINE INIT\n"
    "      INCLUDE 'blk.inc'\n"
    "      INTEGER I\n"
    "      N = 10\n"
    "      DO 10 I = 1, N\n"
    "        X(I) = REAL(I)\n"
    "   10 CONTINUE\n"
    "      CALL SOLVE(X)\n"
    "      END\n";
constexpr const char* kSolve =
    "      SUBROUTINE SOLVE(A, M)\n"
    "      INTEGER M\n"
    "      REAL A(M)\n"
    "      REAL F\n"
    "      INTEGER I\n"
    "      DO 20 I = 1, M\n"
    "        A(I) = F(A(I))\n"
    "   20 CONTINUE\n"
    "      END\n"
    "      REAL FUNCTION F(Y)\n"
    "      REAL Y\n"
    "      F = Y * Y\n"
    "      END\n";
constexpr const char* kExtra =
    "      SUBROUTINE EXTRA(K)\n"
    "      INTEGER K\n"
    "      REAL W(5)\n"
    "      INTEGER N\n"
    "      COMMON /BLK/ W, N\n"
    "      CALL SOLVE(W, 2.0)\n"
    "      K = N\n"
    "      END\n";
constexpr const char* kBad =
    "      SUBROUTINE BAD(A)\n"
    "      REAL A\n"
    "      A = = 1.0\n"
    "      END\n";

using Bytes = std::string;
using CacheSnapshot = std::map<std::filesystem::path, Bytes>;

Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What an attribute persists, as text: a faithful picture of its value.
template <class AttrClass>
std::string Persisted(const Attribute* attribute, const std::filesystem::path& scratch) {
  const auto* typed = dynamic_cast<const AttrClass*>(attribute);
  if (typed == nullptr) return "(absent)\n";
  {
    FormattedFile file;
    if (file.Open(scratch.c_str(), "w") != 0) return "(cannot write scratch)\n";
    if (typed->WriteUpCall(file) != 0) return "(write failed)\n";
    file.Close();
  }
  return ReadBytes(scratch) + "\n";
}

std::string Lines(const char* title, const OrderedSetOfStrings& texts) {
  std::string text = std::string(title) + ":\n";
  for (int i = 0; i < texts.Size(); ++i) text += "  " + texts[i] + "\n";
  return text;
}

template <class AttrClass>
std::string ModuleAttribute(AttributedFile& module, const char* name,
                            const std::filesystem::path& scratch) {
  Attribute* attribute = module.AttachAttribute(name);
  std::string text = std::string(name) + ":\n" + Persisted<AttrClass>(attribute, scratch);
  if (attribute != nullptr) module.DetachAttribute(attribute, CACHE_FLUSH_LRU);
  return text;
}

std::string ParseErrors(AttributedFile& module) {
  Attribute* attribute = module.AttachAttribute(kParseErrorsFortModAttr);
  const auto* errors = dynamic_cast<const ParseErrorsFortModAttr*>(attribute);
  std::string text = errors != nullptr ? Lines("parse errors", errors->oss) : "(no parse errors)\n";
  if (attribute != nullptr) module.DetachAttribute(attribute, CACHE_FLUSH_LRU);
  return text;
}

class CacheDamageTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Write("blk.inc", kBlockInclude);
    Write("main.f", kMain);
    Write("init.f", kInit);
    Write("solve.f", kSolve);
    Write("extra.f", kExtra);
    Write("bad.f", kBad);
    Write("prog.cmp", "main.f, init.f\nsolve.f extra.f  # the whole program\n");
    Write("broken.cmp", "main.f bad.f\n");
    AgeSources();
  }

  // One run over one program, as a new process would make it.
  std::string RunOne(const std::string& composition) {
    const std::filesystem::path scratch = root_ / "scratch.dat";
    std::string text = "program " + composition + "\n";
    Composition program;
    text += "open: " + std::to_string(program.Open(Src(composition), nullptr)) + "\n";
    text += Lines("errors", program.errors());
    text += Lines("warnings", program.warnings());
    for (CompModulesIterator it(program); it.Current() != nullptr; ++it) {
      AttributedFile& module = *it.Current();
      text += "module " + std::string(module.ReferenceFilePathName()) + "\n";
      text += ParseErrors(module);
      text += ModuleAttribute<NeedProvModAttr>(module, kNeedProvModAttr, scratch);
      text += ModuleAttribute<CommonsModAttr>(module, kCommonsModAttr, scratch);
      text += ModuleAttribute<ProcSummariesModAttr>(module, kProcSummariesModAttr, scratch);
    }
    return text;
  }
  std::string Run() {
    ::testing::internal::CaptureStderr();
    std::string text = RunOne("prog.cmp") + RunOne("broken.cmp");
    ::testing::internal::GetCapturedStderr();
    return text;
  }

  CacheSnapshot Snapshot() const {
    CacheSnapshot files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ / "cache")) {
      if (entry.is_regular_file()) files[entry.path()] = ReadBytes(entry.path());
    }
    return files;
  }
  void Restore(const CacheSnapshot& files) {
    std::filesystem::remove_all(root_ / "cache");
    for (const auto& [path, bytes] : files) {
      std::filesystem::create_directories(path.parent_path());
      WriteBytes(path, bytes);
    }
  }
};

enum class Damage { kHalf, kEmpty, kFlip, kSwap, kDelete };

// Every damage must change nothing the program yields: a damage that breaks a
// file's form fails its read, and one that leaves it well formed (a changed
// letter inside a message, another module's interface of the same class) is
// caught by the data file's checksum.
struct DamageKind {
  Damage damage;
  const char* name;
};

constexpr DamageKind kDamageKinds[] = {
    {Damage::kHalf, "truncated to half"}, {Damage::kEmpty, "truncated to nothing"},
    {Damage::kFlip, "bytes overwritten"}, {Damage::kSwap, "swapped with another"},
    {Damage::kDelete, "deleted"},
};

// Overwrites a few bytes at random positions with random other values.
void FlipBytes(Bytes& bytes, std::mt19937& random) {
  if (bytes.empty()) return;
  for (int flip = 0; flip < 3; ++flip) {
    const std::size_t at = random() % bytes.size();
    bytes[at] = static_cast<char>(bytes[at] ^ (1 + random() % 255));
  }
}

void ApplyDamage(Damage damage, const std::filesystem::path& path, const CacheSnapshot& clean,
                 std::mt19937& random) {
  Bytes bytes = clean.at(path);
  switch (damage) {
    case Damage::kHalf:
      bytes.resize(bytes.size() / 2);
      break;
    case Damage::kEmpty:
      bytes.clear();
      break;
    case Damage::kFlip:
      FlipBytes(bytes, random);
      break;
    case Damage::kSwap: {
      auto other = std::next(clean.begin(), static_cast<long>(random() % (clean.size() - 1)));
      if (other->first == path) ++other;
      bytes = other->second;
      WriteBytes(other->first, clean.at(path));
      break;
    }
    case Damage::kDelete:
      std::filesystem::remove(path);
      return;
  }
  WriteBytes(path, bytes);
}

class CacheDamageRuns : public CacheDamageTest {
 protected:
  // Damages every cache file in every way, runs the programs twice after each
  // damage, and lists the runs that did not complete or did not yield the
  // clean result.
  void DamageEach() {
    const std::string expected = Run();
    ASSERT_NE(expected.find("Inconsistency in size of common block /blk/"), std::string::npos)
        << expected;
    ASSERT_NE(expected.find("A = = 1.0"), std::string::npos) << expected;
    ASSERT_EQ(Run(), expected) << "a run over the clean cache";

    const CacheSnapshot clean = Snapshot();
    ASSERT_GT(clean.size(), 20u);
    std::mt19937 random(20240611);
    std::vector<std::string> wrong;
    std::string firstWrong;
    for (const auto& [path, bytes] : clean) {
      for (const DamageKind& kind : kDamageKinds) {
        Restore(clean);
        ApplyDamage(kind.damage, path, clean, random);
        const std::string where = std::filesystem::relative(path, root_).string() + " " + kind.name;
        for (const char* run : {"", " (the run after)"}) {
          const std::string yielded = Run();
          const bool completed = yielded.find("program broken.cmp") != std::string::npos;
          if (completed && yielded == expected) continue;
          wrong.push_back(where + run);
          if (firstWrong.empty()) firstWrong = where + run + " yields:\n" + yielded;
        }
      }
    }
    EXPECT_EQ(wrong, std::vector<std::string>()) << firstWrong << "\nexpected:\n" << expected;
  }
};

TEST_F(CacheDamageRuns, ADamagedCacheFileChangesNothingTheProgramYields) { DamageEach(); }

}  // namespace
}  // namespace korvex::testing
