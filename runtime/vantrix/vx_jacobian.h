/* The transposition behind the Jacobian routines korvex writes for MINPACK's
 * solvers. The dense derivative code leaves the Jacobian of m functions in n
 * variables with one row per direction, g_fvec(n, m), packed with leading
 * dimension n at the start of FJAC's storage; the solver wants one row per
 * function, FJAC(LDFJAC, N). Fortran calls the two entry points:
 *
 *   CALL vxjtrn(m, n, fjac, ldfjac)   DOUBLE PRECISION fjac
 *   CALL vxjtrs(m, n, fjac, ldfjac)   REAL fjac
 *
 * Rows m+1..ldfjac of the result are set to zero. */
#ifndef VX_JACOBIAN_H
#define VX_JACOBIAN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void vxjtrn_(const int* m, const int* n, double* fjac, const int* ldfjac);
void vxjtrs_(const int* m, const int* n, float* fjac, const int* ldfjac);

/* The transposition of elements of `size` bytes, through a buffer of m*n
 * elements when `buffered` is true and the buffer can be had, else in place
 * by following the permutation's cycles. 0, or -1 (nothing changed) when the
 * dimensions are negative or ldfjac < max(1, m). */
int vx_jacobian_transpose(void* fjac, size_t size, long m, long n, long ldfjac, int buffered);

#ifdef __cplusplus
}
#endif

#endif
