// The real Fortran 77 corpus for tests (MINPACK and reference LAPACK),
// downloaded into the build tree by the corpus tool on first use.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvex {

inline constexpr const char* kFortranCorpusTool = "/work/shared/tools/fortran-corpus";

// The corpus directory, downloaded on first use; empty when that is
// impossible here (no tool, no network or no permission).
inline std::string FortranCorpusDirectory() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(KORVEX_BIN_DIR).parent_path() / "corpus";
  if (fs::exists(dir / ".complete")) return dir.string();
  if (!fs::exists(kFortranCorpusTool)) return {};
  const std::string command =
      std::string(kFortranCorpusTool) + " '" + dir.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !fs::exists(dir / ".complete")) return {};
  return dir.string();
}

}  // namespace korvex
