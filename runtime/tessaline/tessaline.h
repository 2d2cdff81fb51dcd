/* Tessaline: sparse derivative vectors behind integer handles.
 *
 * Every routine follows the Fortran calling convention of gfortran: lower-case
 * name with a trailing underscore, every argument by reference. Handles are
 * Fortran INTEGER (4 bytes) in libtessaline.a and INTEGER*8 in
 * libtessaline64.a, which is built with TSL_HANDLE64 defined; define it too
 * when including this header for that library. Indices and counts are always
 * default INTEGER.
 *
 * Handle values: 0 is the zero vector without storage (a result stored into it
 * allocates a vector and writes the new handle back), -1 the constant zero
 * gradient that is never written, positive values live vectors. Any other
 * value, or the handle of a freed vector, is reported on standard error and
 * read as the zero vector; an operation whose destination is such a handle is
 * skipped and leaves the handle as it was. The library is not thread-safe. */
#ifndef TESSALINE_H
#define TESSALINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef TSL_HANDLE64
typedef int64_t tsl_handle;
#else
typedef int32_t tsl_handle;
#endif

/* Fortran COMPLEX and DOUBLE COMPLEX. */
typedef struct {
  float re, im;
} tsl_fcomplex;
typedef struct {
  double re, im;
} tsl_dcomplex;

/* Gradient operations, in the quiet (tsl_) and verbose (tslv_) families. */
#define TSL_DECLARE_OP(ret, name, params) \
  ret tsl_##name##_ params;               \
  ret tslv_##name##_ params;

TSL_DECLARE_OP(void, sspzro, (tsl_handle * g))
TSL_DECLARE_OP(void, dspzro, (tsl_handle * g))
TSL_DECLARE_OP(void, cspzro, (tsl_handle * g))
TSL_DECLARE_OP(void, zspzro, (tsl_handle * g))
TSL_DECLARE_OP(void, sspcp, (tsl_handle * g, const tsl_handle* h))
TSL_DECLARE_OP(void, dspcp, (tsl_handle * g, const tsl_handle* h))
TSL_DECLARE_OP(void, cspcp, (tsl_handle * g, const tsl_handle* h))
TSL_DECLARE_OP(void, zspcp, (tsl_handle * g, const tsl_handle* h))
TSL_DECLARE_OP(void, cspim, (tsl_handle * g, const tsl_handle* h))
TSL_DECLARE_OP(void, zspim, (tsl_handle * g, const tsl_handle* h))
TSL_DECLARE_OP(void, cspcj, (tsl_handle * g, const tsl_handle* h))
TSL_DECLARE_OP(void, zspcj, (tsl_handle * g, const tsl_handle* h))
TSL_DECLARE_OP(void, ssp2c, (tsl_handle * g, const tsl_handle* hx, const tsl_handle* hy))
TSL_DECLARE_OP(void, dsp2c, (tsl_handle * g, const tsl_handle* hx, const tsl_handle* hy))
TSL_DECLARE_OP(void, ssp2z, (tsl_handle * g, const tsl_handle* hx, const tsl_handle* hy))
TSL_DECLARE_OP(void, dsp2z, (tsl_handle * g, const tsl_handle* hx, const tsl_handle* hy))
TSL_DECLARE_OP(void, csp2s, (tsl_handle * g, const tsl_handle* h))
TSL_DECLARE_OP(void, zsp2s, (tsl_handle * g, const tsl_handle* h))
TSL_DECLARE_OP(void, dsp2s, (tsl_handle * g, const tsl_handle* h))
TSL_DECLARE_OP(void, csp2d, (tsl_handle * g, const tsl_handle* h))
TSL_DECLARE_OP(void, zsp2d, (tsl_handle * g, const tsl_handle* h))
TSL_DECLARE_OP(void, ssp2d, (tsl_handle * g, const tsl_handle* h))

/* Linear combinations g := c1*h1 + ... + cn*hn for n = 1 .. 10; the type
 * letter fixes the coefficient type. g may be one of the h. */
#define TSL_PAIRS1(T) const T *c1, const tsl_handle *h1
#define TSL_PAIRS2(T) TSL_PAIRS1(T), const T *c2, const tsl_handle *h2
#define TSL_PAIRS3(T) TSL_PAIRS2(T), const T *c3, const tsl_handle *h3
#define TSL_PAIRS4(T) TSL_PAIRS3(T), const T *c4, const tsl_handle *h4
#define TSL_PAIRS5(T) TSL_PAIRS4(T), const T *c5, const tsl_handle *h5
#define TSL_PAIRS6(T) TSL_PAIRS5(T), const T *c6, const tsl_handle *h6
#define TSL_PAIRS7(T) TSL_PAIRS6(T), const T *c7, const tsl_handle *h7
#define TSL_PAIRS8(T) TSL_PAIRS7(T), const T *c8, const tsl_handle *h8
#define TSL_PAIRS9(T) TSL_PAIRS8(T), const T *c9, const tsl_handle *h9
#define TSL_PAIRS10(T) TSL_PAIRS9(T), const T *c10, const tsl_handle *h10

#define TSL_DECLARE_SPG(n)                                                    \
  TSL_DECLARE_OP(void, sspg##n, (tsl_handle * g, TSL_PAIRS##n(float)))        \
  TSL_DECLARE_OP(void, dspg##n, (tsl_handle * g, TSL_PAIRS##n(double)))       \
  TSL_DECLARE_OP(void, cspg##n, (tsl_handle * g, TSL_PAIRS##n(tsl_fcomplex))) \
  TSL_DECLARE_OP(void, zspg##n, (tsl_handle * g, TSL_PAIRS##n(tsl_dcomplex)))

TSL_DECLARE_SPG(1)
TSL_DECLARE_SPG(2)
TSL_DECLARE_SPG(3)
TSL_DECLARE_SPG(4)
TSL_DECLARE_SPG(5)
TSL_DECLARE_SPG(6)
TSL_DECLARE_SPG(7)
TSL_DECLARE_SPG(8)
TSL_DECLARE_SPG(9)
TSL_DECLARE_SPG(10)

/* Seeding: g := e_k, the unit vector of independent k (k >= 1). */
void tsl_seed_(tsl_handle* g, const int* k);
/* g := sum of val(i) * e_idx(i), i = 1 .. n; repeated indices add up. */
void tsl_ssetv_(tsl_handle* g, const int* n, const int* idx, const float* val);
void tsl_dsetv_(tsl_handle* g, const int* n, const int* idx, const double* val);
void tsl_csetv_(tsl_handle* g, const int* n, const int* idx, const tsl_fcomplex* val);
void tsl_zsetv_(tsl_handle* g, const int* n, const int* idx, const tsl_dcomplex* val);

/* Reading back. nnz: number of stored entries. getv: n := that number, and the
 * first min(n, cap) entries, by increasing index, go to idx and val. dense:
 * col(1:len) := the vector (entries beyond len are reported and left out). A
 * real read of a complex vector gives its real part. */
void tsl_nnz_(const tsl_handle* g, int* n);
void tsl_sgetv_(const tsl_handle* g, const int* cap, int* n, int* idx, float* val);
void tsl_dgetv_(const tsl_handle* g, const int* cap, int* n, int* idx, double* val);
void tsl_cgetv_(const tsl_handle* g, const int* cap, int* n, int* idx, tsl_fcomplex* val);
void tsl_zgetv_(const tsl_handle* g, const int* cap, int* n, int* idx, tsl_dcomplex* val);
void tsl_sdense_(const tsl_handle* g, float* col, const int* len);
void tsl_ddense_(const tsl_handle* g, double* col, const int* len);
void tsl_cdense_(const tsl_handle* g, tsl_fcomplex* col, const int* len);
void tsl_zdense_(const tsl_handle* g, tsl_dcomplex* col, const int* len);

/* The sparsity pattern of the rows g(1:m): nnz := the number of stored
 * entries; rowptr(1:m+1) (1-based, rowptr(1) = 1) and the first min(nnz, cap)
 * column indices, increasing within each row, go to colind. nnz > cap: call
 * again with room for nnz. m < 0: reported, nnz := -1. */
void tsl_pattern_(const int* m, const tsl_handle* g, const int* cap, int* rowptr, int* colind,
                  int* nnz);

/* Emptying every vector: each live handle stays valid, reads as the zero
 * vector, and takes the next result stored into it in place; the storage of
 * the entries is released. Meant between two evaluations of the same
 * derivative code, whose saved local gradients keep their handles. */
void tsl_clear_all_(void);
/* Releasing: one vector (g := 0), or every vector (all handles become stale,
 * those the derivative code keeps too; for the end of a run). */
void tsl_free_(tsl_handle* g);
void tsl_free_all_(void);
/* on (INTEGER) nonzero: combinations keep the terms whose coefficient is 0,
 * so that the vectors hold the structural pattern (every index a result
 * depends on along the path taken, also where its derivative is 0 at this
 * point): for taking a pattern with tsl_pattern. 0 (the default): such terms
 * are left out, which is faster. */
void tsl_structural_(const int* on);
/* bytes (INTEGER*8) := the memory the library holds now. */
void tsl_memory_(int64_t* bytes);

/* Statistics of the verbose family on standard error; the number of bad-input
 * reports so far. */
void tsl_stats_(void);
void tsl_errors_(int* n);

#ifdef __cplusplus
}
#endif

#endif
