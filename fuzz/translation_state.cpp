// Fuzz target: a module's translation state file of arbitrary bytes, read as
// the next run reads it to decide whether the module is translated again.
// The module's present stamp is taken from the file's own head, so that a
// head which parses is accepted and the body behind it is read; the same
// bytes are read once more against a module changed since, which must find
// them unusable.
//
// A state that reads as usable must be written again by the writer and read
// back equal: otherwise the module would be translated again on every run.
// That is checked and ends the run as a crash.
//
// The seeds (fuzz/seeds/translation_state) are state files written by runs
// of korvex on small programs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "codegen/translation_state.h"
#include "fuzz_support.h"
#include "options/binding_opt.h"
#include "repository/file_time_stamp.h"
#include "util/formatted_file.h"

using namespace korvex;

namespace {

constexpr const char* kStateFile = "state";
constexpr const char* kRewrittenFile = "rewritten";

// The stamp the file's head records; the null stamp when the head does not
// parse (the reader then refuses the file before its body).
FileTimeStamp HeadStamp(std::string_view bytes) {
  fuzzing::MemoryFormattedFile memory(bytes);
  FileTimeStamp stamp;
  int version = 0;
  if (memory.file() == nullptr || memory.file()->Read(version) != 0 ||
      stamp.Read(*memory.file()) != 0) {
    return {};
  }
  return stamp;
}

bool SameState(const TranslationState& a, const TranslationState& b) {
  return a.scripts == b.scripts && !TransformOptionsChanged(*a.options, *b.options) &&
         a.sources == b.sources && a.derivativeNames == b.derivativeNames;
}

// Writes the usable state and reads it back; anything but an equal usable
// state is a fault of the writer or of the reader.
void CheckRoundTrip(const TranslationState& state) {
  if (WriteTranslationState(kRewrittenFile, state) != 0) std::abort();
  TranslationState reread;
  if (ReadTranslationState(kRewrittenFile, state.moduleStamp, reread) != StateRead::kUsable ||
      !SameState(state, reread)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::ScratchDirectory();
  GlobalBindingOpt = std::make_unique<BindingOpt>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzzing::AsText(data, size);
  if (!fuzzing::WriteBytes(kStateFile, bytes)) return 0;
  const FileTimeStamp head = HeadStamp(bytes);

  TranslationState state;
  const StateRead read = ReadTranslationState(kStateFile, head, state);
  if (read == StateRead::kUsable) {
    // What a run compares the stored state with.
    TransformOptionsChanged(*state.options, *GlobalBindingOpt);
    LatestModification(state.sources);
    CheckRoundTrip(state);
  }

  // A module whose file changed after the state was written (an older
  // stamp now) never finds the state usable.
  if (head.lmtime() > 0) {
    TranslationState older;
    const FileTimeStamp changed(head.lmtime() - 1, head.inode());
    if (ReadTranslationState(kStateFile, changed, older) != StateRead::kUnusable) std::abort();
  }
  return 0;
}
