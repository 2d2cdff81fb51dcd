// Reading a composition file: the list of a program's source files, one or
// more names per line, with '#' comments and nested composition files whose
// names are resolved against their own directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/string_set.h"

namespace korvex {

// Appends the resolved component paths of the composition file at `path`
// (flattened through nested compositions, duplicates kept) to `components`.
// Announces every composition file read with "Opening composition %s\n". A
// composition file that cannot be opened adds its message to `errors` and
// stops the whole reading: -1. Otherwise 0. `compositionFiles`, when given,
// receives the path of every composition file read, the top one first.
int ReadCompositionFile(std::string_view path, OrderedSetOfStrings& components,
                        OrderedSetOfStrings& errors,
                        std::vector<std::string>* compositionFiles = nullptr);

// The names on one line of a composition file, comment and newline removed.
// Two separators in a row that include a comma name nothing.
std::vector<std::string> CompositionLineNames(std::string_view line);

// A name resolved against the directory of the composition file holding it,
// with "." and ".." steps removed.
std::string ResolveComponentName(std::string_view compositionPath, std::string_view name);

}  // namespace korvex
