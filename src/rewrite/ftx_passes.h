// The six preparatory rewrites, run in this order on every module that
// checked without errors: logical IF to block IF, a private terminal
// statement for every labelled loop, DO WHILE to IF and GOTO, ELSE IF to
// nested IF, expression normalisation, and name shifting.
#pragma once

#include "rewrite/rewrite_state.h"

namespace korvex {

void ftx_blockIF(ftx_state_t* state);
void ftx_DOtarget(ftx_state_t* state);
void ftx_UnDOWHILE(ftx_state_t* state);
void ftx_noELSEIF(ftx_state_t* state);
void ftx_adRewrite(ftx_state_t* state);
void ftx_admp(ftx_state_t* state);

}  // namespace korvex
