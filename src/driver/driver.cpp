// The pipeline of a korvex run: the banner, the option table, the option
// checks, then the stages that open and translate the program.
#include "driver/driver.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/analysis_steps.h"
#include "driver/call_graph_steps.h"
#include "driver/derivative_names_step.h"
#include "driver/jacobian_routine_step.h"
#include "driver/option_checks.h"
#include "driver/program_open.h"
#include "driver/translation_steps.h"
#include "interproc/call_graph_comp_attr.h"
#include "options/binding_opt.h"
#include "options/registered_options.h"
#include "program/composition.h"

namespace korvex {
namespace {

// Exit status of a run that translated everything but could not write the
// Jacobian routine AD_JACOBIAN_ROUTINE asked for.
constexpr int kJacobianRoutineNotWritten = 3;

const RegisterOption kPipelineOptions[] = {
    RegisterOption("AD_NO_TRANSLATE"),
    RegisterOption("AD_NO_DIFFERENTIATE"),
    RegisterOption("AD_DUMP_CALLGRAPH"),
};

// The notice printed after the first banner line; "%s" is KorvexVersion.
constexpr const char* kNoticeLines[] = {
    "Runtime libraries: Vantrix 1.5 (intrinsic derivatives), Tessaline 1.1 (sparse derivatives).\n",
    "This is korvex, automatic differentiation of Fortran 77 programs.\n",
    "%s Preprocessor:\n",
    "Copyright (c) the korvex developers. All rights reserved.\n",
    "\n",
    "Created by the korvex developers as a source-to-source\n",
    "translator from Fortran 77 to Fortran 77 with derivatives.\n",
    "See the disclaimer in the KORVEX-generated code for details.\n",
    "\n",
    "korvex is provided as is, without warranty of any kind.\n",
    "You may use it and the code it generates freely.\n",
    "Please send reports of problems and suggestions to the\n",
    "korvex developers through the korvex issue tracker.\n",
    "\n",
};

}  // namespace

void PrintBanner() {
  std::fprintf(stderr, "The KORVEX 2.0 System [%s]\n", KorvexCompiledDate);
  // Each line is itself a format that gets the version as its argument. Lines without "%s" ignore
  // it, and "%s Preprocessor:" prints as "KORVEX 2.1.8 Preprocessor:". A literal percent sign in a
  // notice line would have to be doubled.
  for (const char* line : kNoticeLines) std::fprintf(stderr, line, KorvexVersion);
}

void BuildBindings(int argc, const char* const* argv) {
  // Must run before the first option is queried; a table from an earlier call is replaced and
  // freed.
  GlobalBindingOpt = std::make_unique<BindingOpt>("AD_HOME", "korvex", "AD_SCRIPT", argc, argv);
}

int KorvexMain(int argc, const char* const* argv) {
  PrintBanner();
  BuildBindings(argc, argv);
  const std::string program_path = ProgramPath();
  BuildProcedureSets();
  const bool check_or_dump = IsCheckOrDumpRun();
  if (!check_or_dump) ValidateDifferentiationOptions();
  // Runs that translate nothing leave the file system without a new output directory.
  if (!check_or_dump && !OptIsTrue("AD_NO_TRANSLATE")) CreateOutputDirectory();
  Composition composition;
  OpenProgram(composition, program_path);
  // An interface dump ends the run here, before the stop on program errors and before a call graph
  // is built.
  if (RunInterfaceDump(composition)) return 0;
  StopOnProgramErrors(composition);
  CallGraphCompAttr* call_graph = AttachProgramCallGraph(composition);
  if (FinishCheckOnlyRun(composition, call_graph)) return 0;
  // Comes before the check of the top procedure, whose reachability question needs the initial
  // annotations on the graph.
  KorvexInputsCompAttr* inputs = AttachAnalysisInputs(composition);
  CheckDuplicateOutputNames(composition);
  CheckTopProcedure(call_graph->Graph());
  // Must precede the translation, so that all modules use one table of names.
  if (!OptIsTrue("AD_NO_TRANSLATE")) ChooseDerivativeNames(composition, call_graph->Graph());
  // A module that fails does not end the run: the failures are collected, handed to the Jacobian
  // step, and counted for the exit status.
  const std::vector<std::string> failed_modules = TranslateModules(composition);
  const int jacobian = WriteJacobianRoutine(composition, call_graph->Graph(), failed_modules);
  PrintExceptionReminder();
  // Done before the finishing step, which takes over the composition and the call graph.
  SaveAnalysisInputs(composition, inputs);
  const int status =
      FinishTranslationRun(composition, call_graph, static_cast<int>(failed_modules.size()));
  // A failure of the run itself outranks a missing Jacobian routine: status 0 with a nonzero
  // Jacobian result returns 3, while status 1 returns 1 whatever the Jacobian result was.
  return status == 0 && jacobian != 0 ? kJacobianRoutineNotWritten : status;
}

}  // namespace korvex
