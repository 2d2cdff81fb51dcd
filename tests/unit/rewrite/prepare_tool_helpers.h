// Helpers for tests that run `fortran-roundtrip --prepare` and gfortran as
// programs: quoting paths for the shell, running a command, preparing a file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvex {

// The path in single quotes for the shell; the paths used here come from the
// build tree and the downloaded corpus and contain no quote.
inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// True when the shell command ends with status 0.
inline bool Succeeds(const std::string& command) { return std::system(command.c_str()) == 0; }

// True when gfortran can be run here.
inline bool HaveGfortran() { return Succeeds("gfortran --version >/dev/null 2>&1"); }

// The built tool; the test executables do not depend on it, so a test
// checks that it is there before using it.
inline std::filesystem::path PrepareTool() {
  return std::filesystem::path(KORVEX_BIN_DIR) / "fortran-roundtrip";
}

// Writes the prepared form of source to target with the built tool; false
// when the tool refuses the file.
inline bool PrepareWithTool(const std::filesystem::path& source,
                            const std::filesystem::path& target) {
  return Succeeds(Quoted(PrepareTool()) + " --prepare " + Quoted(source) + " AD_SLICE=rd > " +
                  Quoted(target) + " 2>/dev/null");
}

}  // namespace korvex
