// What decides a module's retranslation: scripts (vacuity, equality and the
// persisted form), the 15 options that change every module's code, the
// state file with the exact times of the sources, the output file names and
// the atomic writing of outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "codegen/module_scripts.h"
#include "codegen/translation_files.h"
#include "codegen/translation_state.h"
#include "options/binding_opt.h"
#include "util/formatted_file.h"

namespace korvex {
namespace {

// These tests pin down the rules by which a module is translated again or left alone. Small
// hand-made scripts and option tables are compared, written to a scratch directory and read back,
// and the file helpers are run on real files whose times are set to the nanosecond. Most tests
// start from a state that counts as unchanged and then alter one thing, so a failure points at
// that thing. Each script built here has one entry with one argument "x", the local names "x"
// (index 1) and "t" (index 2), and a dependence between those two indices.
std::unique_ptr<ProcScript> Script(const std::string& name, VariableState entryState,
                                   VariableState argState, const char* active = nullptr) {
  auto script = std::make_unique<ProcScript>(name);
  auto entry = std::make_unique<InterfaceDescEntry>(7, false, name, IsEntry, 1);
  entry->SetInterfaceState(entryState);
  entry->SetArgName(1, "x");
  entry->SetArgState(1, argState);
  script->entries.AddEntry(std::move(entry));
  script->localNames.AddIndex("x");
  script->localNames.AddIndex("t");
  script->localDepMatrix = SquareMatrix(2);
  script->localDepMatrix.SetElementOn(1, 2);
  if (active != nullptr) script->local_actives.Add(active);
  return script;
}

// Gives each test its own directory and an empty global option table, so neither files nor options
// carry over from one test to the next.
class TranslateStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/korvex-state-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    GlobalBindingOpt = std::make_unique<BindingOpt>();
  }
  void TearDown() override {
    GlobalBindingOpt.reset();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string WriteText(const std::string& name, const std::string& text) const {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller uses its path.
    std::ofstream(Path(name)) << text;
    return Path(name);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // A failed assertion leaves only this helper and not the calling test, which goes on with the
  // failure recorded.
  static void SetTimeNs(const std::string& path, long seconds, long nanos) {
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    const struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  std::filesystem::path dir_;
};

TEST_F(TranslateStateTest, VacuityLooksAtActivesEntriesAndCallSites) {
  ModuleScripts scripts;
  EXPECT_TRUE(scripts.IsVacuous());
  scripts.Add(Script("f", VarBottom, VarBottom));
  // A script whose states are all VarBottom adds nothing, so the set stays as vacuous as the empty
  // one.
  EXPECT_TRUE(scripts.IsVacuous());
  scripts.Add(Script("g", VarForced, VarBottom));
  EXPECT_FALSE(scripts.IsVacuous());
  // The set above has stopped being vacuous, so local actives and call sites each get a new set in
  // which they are the only activity.
  ModuleScripts actives;
  actives.Add(Script("h", VarBottom, VarBottom, "t"));
  EXPECT_FALSE(actives.IsVacuous());
  ModuleScripts callsites;
  callsites.Add(Script("k", VarBottom, VarBottom));
  auto call = std::make_unique<InterfaceDescEntry>(9, true, "f", IsCallSite, 0);
  call->SetInterfaceState(VarActive);
  callsites.Query("k")->callsites.AddEntry(std::move(call));
  EXPECT_FALSE(callsites.IsVacuous());
}

TEST_F(TranslateStateTest, EqualityComparesActivityInNameOrder) {
  ModuleScripts a;
  // The two sets hold the same scripts added in opposite orders, which must not matter.
  a.Add(Script("f", VarActive, VarActive, "x"));
  a.Add(Script("g", VarBottom, VarBottom));
  ModuleScripts b;
  b.Add(Script("g", VarBottom, VarBottom));
  b.Add(Script("f", VarActive, VarActive, "x"));
  EXPECT_TRUE(a == b);
  b.Query("f")->local_actives.Add("t");
  EXPECT_FALSE(a == b);
  // The copy has to be deep: if c shared its entries with a, the change made through c would show
  // in both and they would still compare equal.
  ModuleScripts c = a;
  c.Query("f")->entries.GetEntryByIndex(0)->SetArgState(1, VarForced);
  EXPECT_FALSE(a == c);
  ModuleScripts d = a;
  // Even a script without any activity makes the sets differ, because a has no "h".
  d.Add(Script("h", VarBottom, VarBottom));
  EXPECT_FALSE(a == d);
}

TEST_F(TranslateStateTest, ScriptsReadBackAsWritten) {
  ModuleScripts scripts;
  scripts.Add(Script("f", VarActive, VarForced, "x"));
  scripts.Add(Script("g", VarBottom, VarBottom));
  FormattedFile out;
  ASSERT_EQ(out.Open(Path("s").c_str(), "w"), 0);
  ASSERT_EQ(scripts.Write(out), 0);
  // Closing comes before reading, so that buffered text is in the file.
  out.Close();
  ModuleScripts read;
  FormattedFile in;
  ASSERT_EQ(in.Open(Path("s").c_str(), "r"), 0);
  ASSERT_EQ(read.Read(in), 0);
  in.Close();
  EXPECT_TRUE(read == scripts);
  // These values are checked directly, so the test does not rely on equality covering them: "t"
  // was the second name added, hence index 2.
  const ProcScript& f = *read.Query("f");
  EXPECT_EQ(f.localNames.QueryIndex("t"), 2);
  EXPECT_TRUE(f.localDepMatrix.Value(1, 2));
  EXPECT_EQ(f.entries.GetEntryByIndex(0)->Id(), 7);
  // A truncated file is a failed read.
  const std::string text = Read(Path("s"));
  WriteText("cut", text.substr(0, text.size() / 2));
  ModuleScripts cut;
  ASSERT_EQ(in.Open(Path("cut").c_str(), "r"), 0);
  EXPECT_NE(cut.Read(in), 0);
  in.Close();
  // A dependence matrix of another size than the local names beside it is
  // damage: its rows would not match the names' indices.
  for (const int size : {1, 3, 2147483647}) {
    ModuleScripts mismatched;
    const std::string written = Read(Path("s"));
    const std::string matrix = "2.1.0.2.";
    // Both scripts write the same matrix, and rfind picks the last one. The assertion below must
    // come before substr, which throws when given npos.
    const std::size_t at = written.rfind(matrix);
    ASSERT_NE(at, std::string::npos) << written;
    // Only the matrix text is swapped: for size 3, "2.1.0.2." becomes "3.0.", while the two local
    // names stay. The largest size tried is the greatest 32-bit int, so its square would overflow
    // an int.
    WriteText("m", written.substr(0, at) + std::to_string(size) + ".0." +
                       written.substr(at + matrix.size()));
    ASSERT_EQ(in.Open(Path("m").c_str(), "r"), 0);
    EXPECT_NE(mismatched.Read(in), 0) << size;
    in.Close();
  }
}

TEST_F(TranslateStateTest, EachOfTheFifteenOptionsChangesEveryModule) {
  BindingOpt stored;
  for (const char* name : kTransformOptions) stored.AddBinding(name, "1");
  stored.AddBinding("AD_TOP", "f");
  for (const char* name : kTransformOptions) {
    std::unique_ptr<BindingOpt> current = stored.Clone();
    // The unchanged clone is checked first, so that the result after the next binding can only
    // come from that one option.
    EXPECT_FALSE(TransformOptionsChanged(stored, *current));
    current->AddBinding(name, "2");
    EXPECT_TRUE(TransformOptionsChanged(stored, *current)) << name;
    // An option that was stored and is now unbound counts as changed too.
    BindingOpt unbound;
    EXPECT_TRUE(TransformOptionsChanged(stored, unbound)) << name;
  }
  std::unique_ptr<BindingOpt> current = stored.Clone();
  // AD_TOP is bound in both tables with different values, yet it is not one of the options
  // compared here.
  current->AddBinding("AD_TOP", "g");
  EXPECT_FALSE(TransformOptionsChanged(stored, *current));
}

TEST_F(TranslateStateTest, FileNamesWithAndWithoutTrailingSlash) {
  for (const char* dir : {"/out/dir", "/out/dir/"}) {
    // Only the last suffix is replaced, so "m.x.f" keeps its inner dot. The state file takes the
    // full module name behind a dot, without the prefix.
    const ModuleFileNames names = MakeModuleFileNames("src/sub/m.x.f", dir, "g");
    EXPECT_EQ(names.baseName, "m.x.f");
    EXPECT_EQ(names.finalBaseName, "g_m.x.f");
    EXPECT_EQ(names.preProcessed, "/out/dir/g_m.x.A");
    EXPECT_EQ(names.auxiliary, "/out/dir/g_m.x.aux");
    EXPECT_EQ(names.finalOutput, "/out/dir/g_m.x.f");
    EXPECT_EQ(names.backup, "/out/dir/g_m.x.A~");
    EXPECT_EQ(names.stateFile, "/out/dir/.m.x.f");
  }
  // Whatever the module's suffix, the derivative code is a ".f" file, which
  // is what knapp writes and what gfortran compiles without a preprocessor.
  const ModuleFileNames old = MakeModuleFileNames("src/TP006.FOR", "out", "g");
  EXPECT_EQ(old.finalBaseName, "g_TP006.f");
  EXPECT_EQ(old.finalOutput, "out/g_TP006.f");
  EXPECT_EQ(old.preProcessed, "out/g_TP006.A");
  EXPECT_EQ(old.stateFile, "out/.TP006.FOR");
  // The dot in "src.d" belongs to the directory and must not pass for a suffix. The call ends the
  // process, so it runs in a child whose exit code and message are checked.
  EXPECT_EXIT(MakeModuleFileNames("src.d/makefile", "/o", "g"), ::testing::ExitedWithCode(1),
              "Assertion failed");
}

TEST_F(TranslateStateTest, NewerSeesChangesWithinTheSameSecond) {
  const std::string output = WriteText("g_m.A", "out\n");
  SetTimeNs(output, 1700000000, 100);
  // Times are nanoseconds since the epoch, and the LL keeps the product in 64 bits. The output
  // stands at +100: +101 is newer, an equal time is not.
  EXPECT_TRUE(NewerThan(1700000000LL * 1000000000 + 101, output));
  EXPECT_FALSE(NewerThan(1700000000LL * 1000000000 + 100, output));
  // A missing output counts as older than any source, even one with time 0.
  EXPECT_TRUE(NewerThan(0, Path("missing")));
}

TEST_F(TranslateStateTest, StateFileRoundTripAndUsability) {
  const std::string module = WriteText("m.f", "      end\n");
  const std::string include = WriteText("m.h", "      x = 1\n");
  TranslationState state;
  // The stamp is taken after the module is written, since writing it again would change its time.
  state.moduleStamp = FileTimeStamp::OfFile(module);
  state.scripts.Add(Script("f", VarActive, VarActive, "x"));
  state.options = std::make_unique<BindingOpt>();
  state.options->AddBinding("AD_PMAX", "3");
  state.sources = SourceFilesNow({module, include});
  ASSERT_EQ(WriteTranslationState(Path(".m.f"), state), 0);

  TranslationState read;
  ASSERT_EQ(ReadTranslationState(Path(".m.f"), state.moduleStamp, read), StateRead::kUsable);
  EXPECT_TRUE(read.scripts == state.scripts);
  EXPECT_STREQ(read.options->BindingGetOpt("AD_PMAX"), "3");
  EXPECT_EQ(read.sources, state.sources);

  // Another inode, an older module or a missing file: not usable.
  const FileTimeStamp other(state.moduleStamp.lmtime(), state.moduleStamp.inode() + 1);
  EXPECT_EQ(ReadTranslationState(Path(".m.f"), other, read), StateRead::kUnusable);
  // One unit earlier is enough: a module whose time went backwards does not match its state
  // either.
  const FileTimeStamp older(state.moduleStamp.lmtime() - 1, state.moduleStamp.inode());
  EXPECT_EQ(ReadTranslationState(Path(".m.f"), older, read), StateRead::kUnusable);
  EXPECT_EQ(ReadTranslationState(Path("none"), state.moduleStamp, read), StateRead::kUnusable);
  // A body cut short is damaged.
  const std::string text = Read(Path(".m.f"));
  // The stamp still matches here, so the result has to be kDamaged and not kUnusable.
  WriteText(".cut", text.substr(0, text.size() - 10));
  EXPECT_EQ(ReadTranslationState(Path(".cut"), state.moduleStamp, read), StateRead::kDamaged);

  // An include edited within the same second shows in the source times.
  SetTimeNs(include, 1700000000, 5);
  const SourceFiles before = SourceFilesNow({module, include});
  SetTimeNs(include, 1700000000, 6);
  EXPECT_NE(SourceFilesNow({module, include}), before);
  // The module is left out because it was written just now, and its later time would win over the
  // include's.
  EXPECT_EQ(LatestModification(SourceFilesNow({include})), 1700000000LL * 1000000000 + 6);
}

TEST_F(TranslateStateTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  const std::string path = WriteText("out", "old\n");
  EXPECT_NE(WriteFileAtomically(path,
                                [](std::FILE* stream) {
                                  // Some text is written before the failure, so the test would
                                  // notice if the stream wrote straight into the old file.
                                  std::fputs("half", stream);
                                  return -1;
                                }),
            0);
  EXPECT_EQ(Read(path), "old\n");
  EXPECT_EQ(
      WriteFileAtomically(path, [](std::FILE* stream) { return std::fputs("new\n", stream) < 0; }),
      0);
  EXPECT_EQ(Read(path), "new\n");
  // The iterator also lists names that begin with a dot, so a leftover temporary would raise the
  // count above one.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) files += entry.exists();
  EXPECT_EQ(files, 1);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask can be read only by setting it, so it is put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  // The new file must have the permissions of an ordinarily created one: with mask 022, 0666
  // becomes 0644.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(TranslateStateTest, BackupKeepsThePreviousOutput) {
  const std::string file = WriteText("g_m.A", "first\n");
  // A backup from an earlier run is already there and has to be replaced.
  WriteText("g_m.A~", "older\n");
  BackUpAndDelete(file, Path("g_m.A~"));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(Read(Path("g_m.A~")), "first\n");
}

}  // namespace
}  // namespace korvex
