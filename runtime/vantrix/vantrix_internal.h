/* Vantrix, the intrinsic-derivative library: what its parts share.
 * Every routine is called from Fortran, so arguments come by reference and
 * each character argument adds a hidden length at the end of the list. */
#ifndef VANTRIX_INTERNAL_H
#define VANTRIX_INTERNAL_H

#include <stddef.h>

/* The exception flavours as knapp passes them; "performance" (0) never
 * reports. */
enum { VX_PERFORMANCE = 0, VX_VERBOSE = 1, VX_TERSE = 2, VX_COUNTING = 3, VX_REPORTONCE = 4 };

/* Records (and, for the flavours that say so, prints) one exception: the
 * operation `op` (op_length characters) was evaluated at a point where it has
 * no derivative, in the procedure registered under `id`. `type` is the handler's
 * type letter; complex operands carry their imaginary parts. */
void vx_raise(int id, const char* op, size_t op_length, char type, double x_re, double x_im,
              double y_re, double y_im, int flavour);

#endif
