// The three program checks of a composition (module errors, interfaces
// across modules, common-block sizes) register themselves with the
// composition class. Calling this from the code that opens programs keeps
// their registrations in a statically linked program.
#pragma once

namespace korvex {

// The number of check classes registered with the composition class.
int LinkProgramChecks();

}  // namespace korvex
