/* The value and first-derivative handlers of COMPLEX (C) and DOUBLE COMPLEX
 * (Z) operands; Fortran's complex types share C's complex layout. */
#include <complex.h>
#include <string.h>
#include <tgmath.h>

#include "vantrix_internal.h"

#define VX_T float complex
#define VX_R float
#define VX_TYPE 'C'
#define VX_NAME(name) vx_##name##_c
#define VX_FIRST(op) vxd_##op##_c_
#define VX_VALUE(op) vxv_##op##_c_
#include "vx_complex_ops.inc"
#undef VX_T
#undef VX_R
#undef VX_TYPE
#undef VX_NAME
#undef VX_FIRST
#undef VX_VALUE

#define VX_T double complex
#define VX_R double
#define VX_TYPE 'Z'
#define VX_NAME(name) vx_##name##_z
#define VX_FIRST(op) vxd_##op##_z_
#define VX_VALUE(op) vxv_##op##_z_
#include "vx_complex_ops.inc"
