// Type letters: the one-letter names of the type codes that the activity
// analysis and the generated names share, and the floating-type test that
// decides which variables carry derivatives (the letters listed in AD_SLICE).
#pragma once

#include <string_view>

namespace korvex {

// The letter of type code 0..14; any other code is a failed-assertion report.
char TypeChar(int type);

// True when the letter of the type occurs in `slice`.
bool isFloatingType(int type, std::string_view slice);

// The same against the run's AD_SLICE; an unbound AD_SLICE makes no type
// floating.
bool isFloatingType(int type);

}  // namespace korvex
