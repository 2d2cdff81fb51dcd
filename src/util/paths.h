// File-name helpers shared by every layer: path components, joining, the
// working directory and directory creation with missing parents.
#pragma once

#include <string>
#include <string_view>

namespace korvex {

// "a/b/c.f" -> "c.f"; a name without '/' is returned whole.
std::string LastPathComponent(std::string_view path);

// "a/b/c.f" -> "a/b/"; "" when the path has no '/'.
std::string DirectoryPart(std::string_view path);

// Joins with exactly one '/' between dir and name; an absolute name stands alone.
std::string JoinPath(std::string_view dir, std::string_view name);

// The current working directory, always ending in '/'; "" when it cannot be read.
std::string WorkingDirectory();

// Appends '/' unless the text already ends in one (or is empty).
std::string WithTrailingSlash(std::string_view dir);

// Creates dir and every missing parent (mode 0777 before the umask). An
// existing directory is no error. Returns 0 on success, -1 on failure.
int MakeDirectories(std::string_view dir);

bool IsDirectory(std::string_view path);
bool FileExists(std::string_view path);

}  // namespace korvex
