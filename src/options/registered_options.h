// The process-wide set of option names a binding may use. Each source unit
// that reads an option registers its name with a static RegisterOption object,
// so the set is complete before the entry point runs.
#pragma once

#include "util/string_set.h"

namespace korvex {

// Built on first use, so registrations from any unit's static initialisation
// find it ready whatever the order of initialisation.
StringSet& RegisteredBindings();

// One static instance per option name and per source unit that reads it.
class RegisterOption {
 public:
  explicit RegisterOption(const char* name);
};

}  // namespace korvex
