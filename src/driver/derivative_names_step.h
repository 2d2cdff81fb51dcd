// The choice of the derivative names of the program's procedures, made once
// per run before any module is translated: a caller and its callee must
// agree on the name whatever symbols each of them has.
#pragma once

namespace korvex {

class CallGraph;
class Composition;

// For every procedure and entry f of the call graph, picks the first name of
// the pattern (prefix, one or more separators, f: g_f, g__f, ...) that is no
// symbol of a unit that names f (its callers, the units passing it, f's own
// unit) and no procedure's name, and makes the table the run's.
void ChooseDerivativeNames(Composition& composition, const CallGraph& graph);

}  // namespace korvex
