/* Compressed Jacobians: a column colouring of a sparsity pattern, the seed
 * matrix it gives for dense derivative code, and the recovery of the Jacobian
 * from the compressed product.
 *
 * Every routine follows gfortran's calling convention (lower-case name with a
 * trailing underscore, every argument by reference, default 4-byte INTEGER).
 * Indices are 1-based. A pattern of m rows is given in compressed rows: row i
 * holds the columns colind(rowptr(i) : rowptr(i+1)-1), with rowptr(1) = 1 and
 * rowptr non-decreasing. Bad input is reported by one line on standard error;
 * the routine then writes nothing (jcp_colour sets ncolour = -1), except where
 * the recovery finds it in the pass that copies (see below). */
#ifndef VX_COMPRESS_H
#define VX_COMPRESS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Greedy colouring of the columns: two columns that share a row get
 * different colours. The fewer colours of smallest-last order and (where the
 * rows are short enough for it to be cheap) saturation order are kept.
 * colour(1:n) in 1..ncolour; a column without entries gets colour 1. */
void jcp_colour_(const int* m, const int* n, const int* rowptr, const int* colind, int* colour,
                 int* ncolour);

/* The seed g_x(ldg, n): g_x(c, j) = 1 when colour(j) = c, else 0, for
 * c = 1 .. ncolour; rows beyond ncolour are left alone. */
void jcp_dseed_(const int* n, const int* colour, const int* ncolour, double* g_x, const int* ldg);
void jcp_sseed_(const int* n, const int* colour, const int* ncolour, float* g_x, const int* ldg);

/* From the compressed product g_f(ldg, m) (g_f(c, i): derivative of f(i) in
 * direction c) to the dense Jacobian fjac(ldfjac, n): fjac(i, j) =
 * g_f(colour(j), i) on the pattern, 0 elsewhere. The pattern and the
 * colouring are checked in the pass that copies: a decreasing rowptr, a
 * column out of range, a colour outside 1..ldg, or two columns of one row
 * sharing a colour is reported and leaves fjac all zero. */
void jcp_drecover_(const int* m, const int* n, const int* rowptr, const int* colind,
                   const int* colour, const double* g_f, const int* ldg, double* fjac,
                   const int* ldfjac);
void jcp_srecover_(const int* m, const int* n, const int* rowptr, const int* colind,
                   const int* colour, const float* g_f, const int* ldg, float* fjac,
                   const int* ldfjac);

/* The same into values(k) for every pattern entry k in compressed-row order.
 * colour must have an entry for every column index of the pattern. A fault
 * found in the pass leaves the values before the faulty entry zero and the
 * rest untouched. */
void jcp_drecover_crs_(const int* m, const int* rowptr, const int* colind, const int* colour,
                       const double* g_f, const int* ldg, double* values);
void jcp_srecover_crs_(const int* m, const int* rowptr, const int* colind, const int* colour,
                       const float* g_f, const int* ldg, float* values);

#ifdef __cplusplus
}
#endif

#endif
