#include "rewrite/ftx_passes.h"
namespace korvex {
void ftx_adRewrite(ftx_state_t* state) { (void)state; }
}  // namespace korvex
