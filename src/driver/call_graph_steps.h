// The steps of a run that follow a correct program: building (and dumping)
// the call graph, the end of a check-only run, and the checks of the module
// base names and of the top procedure before translation.
#pragma once

namespace korvex {

class Composition;
class CallGraph;
class CallGraphCompAttr;

// Attaches the call-graph attribute and dumps the graph when
// AD_DUMP_CALLGRAPH is true. A graph that cannot be built ends the run.
CallGraphCompAttr* AttachProgramCallGraph(Composition& composition);
// When AD_CHECK_COMPOSITION is true: reports the program correct, releases
// the graph and closes the composition, and answers true (the run is over).
bool FinishCheckOnlyRun(Composition& composition, CallGraphCompAttr* callGraph);
// Two modules whose translations would write the same output files (the
// same file name, or names that differ only in their suffix) end the run.
void CheckDuplicateOutputNames(const Composition& composition);
// The top procedure must be a subroutine or function; it reaches itself.
void CheckTopProcedure(const CallGraph& graph);

}  // namespace korvex
