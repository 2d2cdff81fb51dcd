// The registered option names, and the options whose readers are not part of
// the program yet (they move to their reading unit as it arrives).
#include "options/registered_options.h"

namespace korvex {

StringSet& RegisteredBindings() {
  static StringSet names;
  return names;
}

RegisterOption::RegisterOption(const char* name) { RegisteredBindings().Add(name); }

namespace {

// Kept in this unit because the set above is defined here: whoever reads the
// set links these registrations in as well.
const RegisterOption kPendingReaders[] = {
    RegisterOption("AD_CACHE"),
    RegisterOption("AD_ACTIVATE_ALL"),
    RegisterOption("AD_ALL_SAVED"),
    RegisterOption("AD_TRACE_IP"),
    RegisterOption("AD_TRACE_RESULTS"),
    RegisterOption("AD_NO_CLEANUP"),
    RegisterOption("AD_SUPPRESS_NUM_COLS"),
    RegisterOption("AD_SUPPRESS_LDG"),
    RegisterOption("AD_TESSALINE_USE_64_PTR"),
    RegisterOption("AD_TEMPLATE_DIR"),
    // Accepted for compatibility of scripts; nothing reads it.
    RegisterOption("AD_KNAPP_COMMAND"),
};

}  // namespace
}  // namespace korvex
