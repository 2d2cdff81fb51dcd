/* The linear-combination kernel: a merge of sorted sparse vectors into a
 * scratch vector whose storage is then swapped with the destination's, so a
 * destination that is also a source is read before it is overwritten. */
#include <limits.h>
#include <stdlib.h>

#include "tsl_internal.h"

static PREC_vectorstruct scratch;

void tsl_release_scratch(void) {
  free(scratch.index);
  free(scratch.re);
  free(scratch.im);
  scratch = (PREC_vectorstruct){0};
}

static void tsl_swap_storage(PREC_vectorstruct* a, PREC_vectorstruct* b) {
  PREC_vectorstruct keep = *a;
  a->capacity = b->capacity;
  a->index = b->index;
  a->re = b->re;
  a->im = b->im;
  b->capacity = keep.capacity;
  b->index = keep.index;
  b->re = keep.re;
  b->im = keep.im;
}

/* The terms that contribute: a vector with entries and a nonzero coefficient. */
static int tsl_effective_terms(int count, const tsl_term* terms, tsl_term* effective, int* total) {
  int used = 0;
  int i;
  *total = 0;
  for (i = 0; i < count; ++i) {
    const PREC_vectorstruct* vec = terms[i].vec;
    if (vec == NULL || vec->nonzeroes == 0) continue;
    if (terms[i].coef.re == 0.0 && terms[i].coef.im == 0.0) continue;
    effective[used++] = terms[i];
    *total += vec->nonzeroes;
  }
  return used;
}

/* The general merge: one pass over the terms per result entry, which adds
 * up the terms at the current index and finds the next one. Exhausted terms
 * show INT_MAX at their head. Imaginary parts are computed only when a
 * coefficient or a source is complex, and stored only for a complex result. */
static int tsl_merge(int count, const tsl_term* terms, int complex_result, int real_only) {
  int head[TSL_MAX_ARITY];
  int position[TSL_MAX_ARITY] = {0};
  int remaining = count;
  int out = 0;
  int next = INT_MAX;
  int i;
  for (i = 0; i < count; ++i) {
    head[i] = terms[i].vec->index[0];
    if (head[i] < next) next = head[i];
  }
  while (remaining > 0) {
    double sum_re = 0.0, sum_im = 0.0;
    int following = INT_MAX;
    for (i = 0; i < count; ++i) {
      const PREC_vectorstruct* vec = terms[i].vec;
      if (head[i] == next && position[i] < vec->nonzeroes) {
        const int p = position[i]++;
        if (real_only) {
          sum_re += terms[i].coef.re * vec->re[p];
        } else {
          const double x = vec->re[p];
          const double y = vec->dstype == TSL_DS_COMPLEX ? vec->im[p] : 0.0;
          sum_re += terms[i].coef.re * x - terms[i].coef.im * y;
          sum_im += terms[i].coef.re * y + terms[i].coef.im * x;
        }
        if (position[i] < vec->nonzeroes) {
          head[i] = vec->index[position[i]];
        } else {
          head[i] = INT_MAX;
          --remaining;
        }
      }
      if (head[i] < following) following = head[i];
    }
    scratch.index[out] = next;
    scratch.re[out] = sum_re;
    if (complex_result) scratch.im[out] = sum_im;
    ++out;
    next = following;
  }
  return out;
}

/* Two real vectors, the common case of generated code, without the general
 * bookkeeping. */
static int tsl_merge_real_pair(const tsl_term* terms) {
  const PREC_vectorstruct* a = terms[0].vec;
  const PREC_vectorstruct* b = terms[1].vec;
  const double ca = terms[0].coef.re, cb = terms[1].coef.re;
  int i = 0, j = 0, out = 0;
  while (i < a->nonzeroes && j < b->nonzeroes) {
    int ia = a->index[i], ib = b->index[j];
    if (ia < ib) {
      scratch.index[out] = ia;
      scratch.re[out++] = ca * a->re[i++];
    } else if (ib < ia) {
      scratch.index[out] = ib;
      scratch.re[out++] = cb * b->re[j++];
    } else {
      scratch.index[out] = ia;
      scratch.re[out++] = ca * a->re[i++] + cb * b->re[j++];
    }
  }
  for (; i < a->nonzeroes; ++i, ++out) {
    scratch.index[out] = a->index[i];
    scratch.re[out] = ca * a->re[i];
  }
  for (; j < b->nonzeroes; ++j, ++out) {
    scratch.index[out] = b->index[j];
    scratch.re[out] = cb * b->re[j];
  }
  return out;
}

static int tsl_all_real(int count, const tsl_term* terms) {
  int i;
  for (i = 0; i < count; ++i) {
    if (terms[i].coef.im != 0.0 || terms[i].vec->dstype == TSL_DS_COMPLEX) return 0;
  }
  return 1;
}

void tsl_combine(PREC_vectorstruct* dest, int count, const tsl_term* terms, int complex_result) {
  tsl_term effective[TSL_MAX_ARITY];
  int total;
  int used;
  int stored;
  int real_only;
  if (count > TSL_MAX_ARITY) count = TSL_MAX_ARITY;
  used = tsl_effective_terms(count, terms, effective, &total);
  if (used == 0) {
    tsl_set_zero(dest);
    return;
  }
  tsl_reserve(&scratch, total, complex_result);
  real_only = tsl_all_real(used, effective);
  if (!complex_result && used == 2 && real_only) {
    stored = tsl_merge_real_pair(effective);
  } else {
    stored = tsl_merge(used, effective, complex_result, real_only);
  }
  tsl_swap_storage(dest, &scratch);
  dest->nonzeroes = stored;
  dest->dstype = complex_result ? TSL_DS_COMPLEX : TSL_DS_REAL;
}

/* Entry from the generated wrappers (adxpy<k>): unpack the argument list. */
static void tsl_adxpy(PREC_vectorstruct** dest, int arity, void** args, int complex_values) {
  tsl_term terms[TSL_MAX_ARITY];
  int i;
  if (*dest == NULL) return;
  if (arity > TSL_MAX_ARITY) arity = TSL_MAX_ARITY;
  for (i = 0; i < arity; ++i) {
    if (complex_values) {
      terms[i].coef = *(const tsl_complex*)args[2 * i];
    } else {
      terms[i].coef.re = *(const double*)args[2 * i];
      terms[i].coef.im = 0.0;
    }
    terms[i].vec = *(PREC_vectorstruct**)args[2 * i + 1];
  }
  tsl_combine(*dest, arity, terms, complex_values);
}

void tsl_adxpy_real(PREC_vectorstruct** dest, int arity, void** args) {
  tsl_adxpy(dest, arity, args, 0);
}

void tsl_adxpy_complex(PREC_vectorstruct** dest, int arity, void** args) {
  tsl_adxpy(dest, arity, args, 1);
}
