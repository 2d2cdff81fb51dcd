#include "rewrite/ftx_passes.h"
namespace korvex {
void ftx_admp(ftx_state_t* state) { (void)state; }
}  // namespace korvex
