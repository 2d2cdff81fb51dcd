/* Resolving Fortran handles of the width this library is built for. */
#ifndef TSL_HANDLES_H
#define TSL_HANDLES_H

#include "tessaline.h"
#include "tsl_internal.h"

/* The vector a source handle refers to; NULL for the zero vector (0, -1, or
 * an invalid handle, which is reported). */
PREC_vectorstruct* tsl_source(const tsl_handle* h, const char* routine);
/* The vector a result goes to, created for a 0 handle; NULL (after a report)
 * when the handle cannot take a result. */
PREC_vectorstruct* tsl_target(tsl_handle* g, const char* routine);

#endif
