// The options whose values each module attribute's cached value depends on:
// a cached value is used only while these are bound as when it was saved.
#pragma once

#include <array>
#include <string_view>

namespace korvex {

// The options that change how a module is read and checked.
inline constexpr std::array<std::string_view, 4> kTreeOptions = {
    "AD_SLICE", "AD_EXCLUDE_PROCS", "AD_NAMESHIFT_CALLED_PROCS", "AD_NAMESHIFT_DEFINED_PROCS"};

// Those, and whether every variable counts as saved.
inline constexpr std::array<std::string_view, 5> kInterfaceOptions = {
    "AD_SLICE", "AD_EXCLUDE_PROCS", "AD_NAMESHIFT_CALLED_PROCS", "AD_NAMESHIFT_DEFINED_PROCS",
    "AD_ALL_SAVED"};

inline constexpr std::array<std::string_view, 1> kSummaryOptions = {"AD_ALL_SAVED"};

template <std::size_t N>
bool IsOneOf(const std::array<std::string_view, N>& options, std::string_view name) {
  for (std::string_view option : options) {
    if (option == name) return true;
  }
  return false;
}

}  // namespace korvex
