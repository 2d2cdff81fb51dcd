/* The gradient operations that sparse derivative code calls, in the quiet
 * (tsl_) and verbose (tslv_) families, with Fortran handles of either width
 * (see tessaline.h). Linear combinations go through the generated wrappers. */
#include <stddef.h>
#include "tessaline.h"

#include "tsl_handles.h"
#include "tsl_internal.h"

/* A 0 handle already stands for the zero vector, so it returns before tsl_target, which would
   create a vector for it. Any other handle that cannot take a result is reported by tsl_target and
   left alone. */
static void tsl_zero(tsl_handle* g, const char* routine) {
  PREC_vectorstruct* dest;
  if (*g == 0) return;
  dest = tsl_target(g, routine);
  if (dest != NULL) tsl_set_zero(dest);
}

/* g := coef * h, keeping the real part unless the result is complex. */
static void tsl_scaled(tsl_handle* g, const tsl_handle* h, tsl_complex coef, int complex_result,
                       const char* routine) {
  tsl_term term;
  PREC_vectorstruct* dest;
  term.coef = coef;
  /* The source is resolved before the target. When g and h are the same variable holding 0, the
     term is then the zero vector (NULL), and only afterwards does the target create a vector and
     store its handle. */
  term.vec = tsl_source(h, routine);
  dest = tsl_target(g, routine);
  /* One term is enough for copies, part extraction and conversions. A NULL vector leaves no
     contributing term, so dest becomes the zero vector, and a dest that is also the source is read
     through the scratch vector before it is replaced. */
  if (dest != NULL) tsl_combine(dest, 1, &term, complex_result);
}

static const tsl_complex tsl_one = {1.0, 0.0};
/* Turns an imaginary part into a real one: for 3+4i, -i * (3+4i) = 4-3i, whose real part is 4. */
static const tsl_complex tsl_minus_i = {0.0, -1.0};
/* Moves a real value into the imaginary part: with x = 2 and y = 5, 1*x + i*y gives 2+5i. A
   complex y = a+bi would contribute -b+ai, so its imaginary part ends up in the real one. */
static const tsl_complex tsl_i = {0.0, 1.0};

/* Copies h into g as a complex vector, then flips the signs of the imaginary parts in place. That
   also works when g and h are the same handle, since the copy is complete before the loop starts. */
static void tsl_conjugate(tsl_handle* g, const tsl_handle* h, const char* routine) {
  PREC_vectorstruct* dest;
  int i;
  tsl_scaled(g, h, tsl_one, 1, routine);
  /* tsl_scaled returns nothing and may just have created the vector, so the handle is looked up
     again after the call. */
  dest = tsl_lookup(*g);
  /* im holds meaningful values only while dstype is complex and may not even be allocated
     otherwise, so a missing or non-complex result must not reach the loop. */
  if (dest == NULL || dest->dstype != TSL_DS_COMPLEX) return;
  for (i = 0; i < dest->nonzeroes; ++i) dest->im[i] = -dest->im[i];
}

/* Builds hx + i*hy in one two-term combination. The result has the union of both index sets: an
   index found only in hx gets imaginary part 0, one found only in hy gets real part 0 (for real
   inputs). */
static void tsl_to_complex(tsl_handle* g, const tsl_handle* hx, const tsl_handle* hy,
                           const char* routine) {
  tsl_term terms[2];
  PREC_vectorstruct* dest;
  terms[0].coef = tsl_one;
  terms[0].vec = tsl_source(hx, routine);
  terms[1].coef = tsl_i;
  terms[1].vec = tsl_source(hy, routine);
  /* Both sources are already resolved here, so g may be the same variable as hx or hy. */
  dest = tsl_target(g, routine);
  if (dest != NULL) tsl_combine(dest, 2, terms, 1);
}

/* Both families of one operation: the verbose routine counts the call. */
#define TSL_DEFINE_OP(name, params, body) \
  void tsl_##name##_ params {             \
    const char* routine = "tsl_" #name;   \
    body;                                 \
  }                                       \
  void tslv_##name##_ params {            \
    const char* routine = "tslv_" #name;  \
    tsl_count_operation(#name);           \
    body;                                 \
  }

/* The bodies passed to TSL_DEFINE_OP are pasted as text and refer to g, h, hx and hy, so these
   lists must declare exactly the names used there; routine comes from TSL_DEFINE_OP itself. */
#define TSL_UNARY(g, h) (tsl_handle * g, const tsl_handle* h)
#define TSL_BINARY (tsl_handle * g, const tsl_handle* hx, const tsl_handle* hy)

/* Vectors store doubles whatever the Fortran kind, so single and double variants of an operation
   share one body and differ only in symbol and reported name. What matters is the complex_result
   argument: 1 keeps imaginary parts, 0 drops them. */
TSL_DEFINE_OP(sspzro, (tsl_handle * g), tsl_zero(g, routine))
TSL_DEFINE_OP(dspzro, (tsl_handle * g), tsl_zero(g, routine))
TSL_DEFINE_OP(cspzro, (tsl_handle * g), tsl_zero(g, routine))
TSL_DEFINE_OP(zspzro, (tsl_handle * g), tsl_zero(g, routine))
TSL_DEFINE_OP(sspcp, TSL_UNARY(g, h), tsl_scaled(g, h, tsl_one, 0, routine))
TSL_DEFINE_OP(dspcp, TSL_UNARY(g, h), tsl_scaled(g, h, tsl_one, 0, routine))
TSL_DEFINE_OP(cspcp, TSL_UNARY(g, h), tsl_scaled(g, h, tsl_one, 1, routine))
TSL_DEFINE_OP(zspcp, TSL_UNARY(g, h), tsl_scaled(g, h, tsl_one, 1, routine))
/* The imaginary part of v is the real part of -i * v. */
TSL_DEFINE_OP(cspim, TSL_UNARY(g, h), tsl_scaled(g, h, tsl_minus_i, 0, routine))
TSL_DEFINE_OP(zspim, TSL_UNARY(g, h), tsl_scaled(g, h, tsl_minus_i, 0, routine))
TSL_DEFINE_OP(cspcj, TSL_UNARY(g, h), tsl_conjugate(g, h, routine))
TSL_DEFINE_OP(zspcj, TSL_UNARY(g, h), tsl_conjugate(g, h, routine))
TSL_DEFINE_OP(ssp2c, TSL_BINARY, tsl_to_complex(g, hx, hy, routine))
TSL_DEFINE_OP(dsp2c, TSL_BINARY, tsl_to_complex(g, hx, hy, routine))
TSL_DEFINE_OP(ssp2z, TSL_BINARY, tsl_to_complex(g, hx, hy, routine))
TSL_DEFINE_OP(dsp2z, TSL_BINARY, tsl_to_complex(g, hx, hy, routine))
TSL_DEFINE_OP(csp2s, TSL_UNARY(g, h), tsl_scaled(g, h, tsl_one, 0, routine))
TSL_DEFINE_OP(zsp2s, TSL_UNARY(g, h), tsl_scaled(g, h, tsl_one, 0, routine))
TSL_DEFINE_OP(dsp2s, TSL_UNARY(g, h), tsl_scaled(g, h, tsl_one, 0, routine))
TSL_DEFINE_OP(csp2d, TSL_UNARY(g, h), tsl_scaled(g, h, tsl_one, 0, routine))
TSL_DEFINE_OP(zsp2d, TSL_UNARY(g, h), tsl_scaled(g, h, tsl_one, 0, routine))
TSL_DEFINE_OP(ssp2d, TSL_UNARY(g, h), tsl_scaled(g, h, tsl_one, 0, routine))

/* Linear combinations: resolve the handles, then call the generated wrapper
 * of the arity, value kind and flavour. */
static int tsl_line = 0;
/* The wrappers take plain int* and char* for the call position, so this and tsl_line are writable
   objects, not constants. */
static char tsl_file[] = "";

/* Each step appends one coefficient and vector pair, so TSL_WRAPPER_ARGS2(c) becomes &c[0], &v[0],
   &c[1], &v[1], in the order TSL_WRAPPER_PAIRS2 declares. v is not a parameter: the function using
   the macro must have an array of that name. */
#define TSL_WRAPPER_ARGS1(c) &c[0], &v[0]
#define TSL_WRAPPER_ARGS2(c) TSL_WRAPPER_ARGS1(c), &c[1], &v[1]
#define TSL_WRAPPER_ARGS3(c) TSL_WRAPPER_ARGS2(c), &c[2], &v[2]
#define TSL_WRAPPER_ARGS4(c) TSL_WRAPPER_ARGS3(c), &c[3], &v[3]
#define TSL_WRAPPER_ARGS5(c) TSL_WRAPPER_ARGS4(c), &c[4], &v[4]
#define TSL_WRAPPER_ARGS6(c) TSL_WRAPPER_ARGS5(c), &c[5], &v[5]
#define TSL_WRAPPER_ARGS7(c) TSL_WRAPPER_ARGS6(c), &c[6], &v[6]
#define TSL_WRAPPER_ARGS8(c) TSL_WRAPPER_ARGS7(c), &c[7], &v[7]
#define TSL_WRAPPER_ARGS9(c) TSL_WRAPPER_ARGS8(c), &c[8], &v[8]
#define TSL_WRAPPER_ARGS10(c) TSL_WRAPPER_ARGS9(c), &c[9], &v[9]

/* Pastes arity and variant into the wrapper's name: k = 2 with rq calls spg2_ca_rq. dest is also
   taken from the surrounding function and passed by address. */
#define TSL_WRAPPER_CASE(k, variant, c)                                        \
  case k:                                                                      \
    spg##k##_ca_##variant(&dest, TSL_WRAPPER_ARGS##k(c), &tsl_line, tsl_file); \
    break;

/* Every arity has its own signature, so the choice needs a literal call per case. n comes from the
   surrounding function; a value outside 1 to 10 reaches default and leaves dest unchanged. */
#define TSL_WRAPPER_SWITCH(variant, c) \
  switch (n) {                         \
    TSL_WRAPPER_CASE(1, variant, c)    \
    TSL_WRAPPER_CASE(2, variant, c)    \
    TSL_WRAPPER_CASE(3, variant, c)    \
    TSL_WRAPPER_CASE(4, variant, c)    \
    TSL_WRAPPER_CASE(5, variant, c)    \
    TSL_WRAPPER_CASE(6, variant, c)    \
    TSL_WRAPPER_CASE(7, variant, c)    \
    TSL_WRAPPER_CASE(8, variant, c)    \
    TSL_WRAPPER_CASE(9, variant, c)    \
    TSL_WRAPPER_CASE(10, variant, c)   \
    default:                           \
      break;                           \
  }

/* Fills v with one vector per term, NULL for a zero one, and resolves the target last. For g = g +
   h with g still 0, the first term is therefore NULL and g gets its vector afterwards. */
static PREC_vectorstruct* tsl_resolve_terms(tsl_handle* g, int n, const tsl_handle* const* handles,
                                            PREC_vectorstruct** v, const char* routine) {
  int i;
  for (i = 0; i < n; ++i) v[i] = tsl_source(handles[i], routine);
  return tsl_target(g, routine);
}

/* Exactly one of real_c and complex_c holds the coefficients. */
static void tsl_spg(tsl_handle* g, int n, double* real_c, tsl_complex* complex_c,
                    const tsl_handle* const* handles, int verbose, const char* routine) {
  /* tsl_resolve_terms writes n entries here without a check, so n must not exceed TSL_MAX_ARITY. */
  PREC_vectorstruct* v[TSL_MAX_ARITY];
  PREC_vectorstruct* dest = tsl_resolve_terms(g, n, handles, v, routine);
  if (dest == NULL) return;
  /* The non-NULL coefficient array selects r or c, the verbose flag v or q; together they form the
     wrapper's suffix. */
  if (real_c != NULL && verbose) {
    TSL_WRAPPER_SWITCH(rv, real_c)
  } else if (real_c != NULL) {
    TSL_WRAPPER_SWITCH(rq, real_c)
  } else if (verbose) {
    TSL_WRAPPER_SWITCH(cv, complex_c)
  } else {
    TSL_WRAPPER_SWITCH(cq, complex_c)
  }
}

/* These names must match the parameters that TSL_PAIRS declares, as the lists initialise the
   pointer arrays in the routines below. */
#define TSL_COEFS1 c1
#define TSL_COEFS2 TSL_COEFS1, c2
#define TSL_COEFS3 TSL_COEFS2, c3
#define TSL_COEFS4 TSL_COEFS3, c4
#define TSL_COEFS5 TSL_COEFS4, c5
#define TSL_COEFS6 TSL_COEFS5, c6
#define TSL_COEFS7 TSL_COEFS6, c7
#define TSL_COEFS8 TSL_COEFS7, c8
#define TSL_COEFS9 TSL_COEFS8, c9
#define TSL_COEFS10 TSL_COEFS9, c10
#define TSL_HANDLES1 h1
#define TSL_HANDLES2 TSL_HANDLES1, h2
#define TSL_HANDLES3 TSL_HANDLES2, h3
#define TSL_HANDLES4 TSL_HANDLES3, h4
#define TSL_HANDLES5 TSL_HANDLES4, h5
#define TSL_HANDLES6 TSL_HANDLES5, h6
#define TSL_HANDLES7 TSL_HANDLES6, h7
#define TSL_HANDLES8 TSL_HANDLES7, h8
#define TSL_HANDLES9 TSL_HANDLES8, h9
#define TSL_HANDLES10 TSL_HANDLES9, h10

/* One routine: copy the coefficients into the kernel's value type. */
#define TSL_DEFINE_SPG_REAL(family, verbose, letter, T, n)         \
  void family##letter##spg##n##_(tsl_handle* g, TSL_PAIRS##n(T)) { \
    const T* cs[] = {TSL_COEFS##n};                                \
    const tsl_handle* hs[] = {TSL_HANDLES##n};                     \
    double c[n];                                                   \
    int i;                                                         \
    for (i = 0; i < n; ++i) c[i] = *cs[i];                         \
    tsl_spg(g, n, c, NULL, hs, verbose, #family #letter "spg" #n); \
  }

/* The parts are copied one by one because the Fortran complex types are distinct from tsl_complex;
   this also widens single precision. The name for reports is built from the same pieces as the
   symbol: tsl_, z and 3 define tsl_zspg3_ and report as tsl_zspg3. */
#define TSL_DEFINE_SPG_COMPLEX(family, verbose, letter, T, n)      \
  void family##letter##spg##n##_(tsl_handle* g, TSL_PAIRS##n(T)) { \
    const T* cs[] = {TSL_COEFS##n};                                \
    const tsl_handle* hs[] = {TSL_HANDLES##n};                     \
    tsl_complex c[n];                                              \
    int i;                                                         \
    for (i = 0; i < n; ++i) {                                      \
      c[i].re = cs[i]->re;                                         \
      c[i].im = cs[i]->im;                                         \
    }                                                              \
    tsl_spg(g, n, NULL, c, hs, verbose, #family #letter "spg" #n); \
  }

/* One arity yields eight routines, four value types in two families. The 0 or 1 after the family
   becomes the verbose flag of tsl_spg and must agree with the prefix. */
#define TSL_DEFINE_SPG(n)                              \
  TSL_DEFINE_SPG_REAL(tsl_, 0, s, float, n)            \
  TSL_DEFINE_SPG_REAL(tsl_, 0, d, double, n)           \
  TSL_DEFINE_SPG_COMPLEX(tsl_, 0, c, tsl_fcomplex, n)  \
  TSL_DEFINE_SPG_COMPLEX(tsl_, 0, z, tsl_dcomplex, n)  \
  TSL_DEFINE_SPG_REAL(tslv_, 1, s, float, n)           \
  TSL_DEFINE_SPG_REAL(tslv_, 1, d, double, n)          \
  TSL_DEFINE_SPG_COMPLEX(tslv_, 1, c, tsl_fcomplex, n) \
  TSL_DEFINE_SPG_COMPLEX(tslv_, 1, z, tsl_dcomplex, n)

/* The instantiations run up to TSL_MAX_ARITY. A higher arity needs a further step in each of the
   macro ladders above, in the switch and in the wrapper declarations, besides the generated
   wrapper itself. */
TSL_DEFINE_SPG(1)
TSL_DEFINE_SPG(2)
TSL_DEFINE_SPG(3)
TSL_DEFINE_SPG(4)
TSL_DEFINE_SPG(5)
TSL_DEFINE_SPG(6)
TSL_DEFINE_SPG(7)
TSL_DEFINE_SPG(8)
TSL_DEFINE_SPG(9)
TSL_DEFINE_SPG(10)
