/* Included at the top of the generated wrapper source plomb_pd_int.c: the
 * types and macros its text names. The wrapper source is compiled four times:
 * real (double) or complex coefficients (TSL_COMPLEX_VALUES), quiet or verbose
 * (_VTRACE). Each compilation renames the wrappers spg<k>_ca with a variant
 * suffix and routes adxpy<k> to the linear combination of its value kind. */
#include <stddef.h>
#include <sys/times.h>

#include "tsl_internal.h"

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#ifdef TSL_COMPLEX_VALUES
#define FLOATING_DECLARE tsl_complex
#define X_IS_ZERO(x) ((x).re == 0.0 && (x).im == 0.0)
#define TSL_ADXPY(arity, dest, ...) tsl_adxpy_complex(dest, arity, (void*[]){__VA_ARGS__})
#ifdef _VTRACE
#define TSL_VARIANT(name) name##_cv
#else
#define TSL_VARIANT(name) name##_cq
#endif
#else
#define FLOATING_DECLARE double
#define X_IS_ZERO(x) ((x) == 0.0)
#define TSL_ADXPY(arity, dest, ...) tsl_adxpy_real(dest, arity, (void*[]){__VA_ARGS__})
#ifdef _VTRACE
#define TSL_VARIANT(name) name##_rv
#else
#define TSL_VARIANT(name) name##_rq
#endif
#endif

#define MULT_COUNT tsl_mult_count
#define ADD_COUNT tsl_add_count
#define ADXPY_CALLS tsl_adxpy_calls
#define collect_visual tsl_collect_visual
#define update_vector tsl_update_vector

#define spg1_ca TSL_VARIANT(spg1_ca)
#define spg2_ca TSL_VARIANT(spg2_ca)
#define spg3_ca TSL_VARIANT(spg3_ca)
#define spg4_ca TSL_VARIANT(spg4_ca)
#define spg5_ca TSL_VARIANT(spg5_ca)
#define spg6_ca TSL_VARIANT(spg6_ca)
#define spg7_ca TSL_VARIANT(spg7_ca)
#define spg8_ca TSL_VARIANT(spg8_ca)
#define spg9_ca TSL_VARIANT(spg9_ca)
#define spg10_ca TSL_VARIANT(spg10_ca)

#define adxpy1(...) TSL_ADXPY(1, __VA_ARGS__)
#define adxpy2(...) TSL_ADXPY(2, __VA_ARGS__)
#define adxpy3(...) TSL_ADXPY(3, __VA_ARGS__)
#define adxpy4(...) TSL_ADXPY(4, __VA_ARGS__)
#define adxpy5(...) TSL_ADXPY(5, __VA_ARGS__)
#define adxpy6(...) TSL_ADXPY(6, __VA_ARGS__)
#define adxpy7(...) TSL_ADXPY(7, __VA_ARGS__)
#define adxpy8(...) TSL_ADXPY(8, __VA_ARGS__)
#define adxpy9(...) TSL_ADXPY(9, __VA_ARGS__)
#define adxpy10(...) TSL_ADXPY(10, __VA_ARGS__)
