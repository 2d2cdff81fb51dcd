/* The value and first-derivative handlers of REAL (S) and DOUBLE PRECISION
 * (D) operands, and DPROD. knapp calls them where the inline form of a
 * handler cannot stand in place (a labelled call, a call under a logical IF,
 * a result that shares storage with an operand). */
#include <string.h>
#include <tgmath.h>

#include "vantrix_internal.h"

#define VX_T float
#define VX_TYPE 'S'
#define VX_NAME(name) vx_##name##_s
#define VX_FIRST(op) vxd_##op##_s_
#define VX_VALUE(op) vxv_##op##_s_
#include "vx_real_ops.inc"
#undef VX_T
#undef VX_TYPE
#undef VX_NAME
#undef VX_FIRST
#undef VX_VALUE

#define VX_T double
#define VX_TYPE 'D'
#define VX_NAME(name) vx_##name##_d
#define VX_FIRST(op) vxd_##op##_d_
#define VX_VALUE(op) vxv_##op##_d_
#include "vx_real_ops.inc"
#undef VX_T
#undef VX_TYPE
#undef VX_NAME
#undef VX_FIRST
#undef VX_VALUE

/* DPROD takes REAL operands and gives a DOUBLE PRECISION result; its
 * partials have the result's type. */
void vxv_dprod_s_(const float* x, const float* y, double* r) { *r = (double)*x * (double)*y; }

void vxd_dprod_s_(const float* xp, const float* yp, double* r, double* px, double* py,
                  const int* id, const int* fl) {
  double x = *xp, y = *yp;
  (void)id;
  (void)fl;
  *px = y;
  *py = x;
  *r = x * y;
}
