/* The linear-combination kernel: a merge of sorted sparse vectors into a
 * scratch vector whose storage is then swapped with the destination's, so a
 * destination that is also a source is read before it is overwritten. */
#include <limits.h>
#include <stdlib.h>

#include "tsl_internal.h"

static PREC_vectorstruct scratch;
static PREC_vectorstruct partial;

static void tsl_free_storage(PREC_vectorstruct* vec) {
  free(vec->index);
  free(vec->re);
  free(vec->im);
  *vec = (PREC_vectorstruct){0};
}

void tsl_release_scratch(void) {
  tsl_free_storage(&scratch);
  tsl_free_storage(&partial);
}

size_t tsl_scratch_bytes(void) { return tsl_entry_bytes(&scratch) + tsl_entry_bytes(&partial); }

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

int tsl_keep_zero_terms = 0;

/* The terms that contribute: a vector with entries and a nonzero coefficient
 * (any coefficient while structural patterns are asked for). */
static int tsl_effective_terms(int count, const tsl_term* terms, tsl_term* effective, int* total) {
  int used = 0;
  int i;
  *total = 0;
  for (i = 0; i < count; ++i) {
    const PREC_vectorstruct* vec = terms[i].vec;
    if (vec == NULL || vec->nonzeroes == 0) continue;
    if (!tsl_keep_zero_terms && terms[i].coef.re == 0.0 && terms[i].coef.im == 0.0) continue;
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
static int tsl_merge_real_pair(const tsl_term* first, const tsl_term* second,
                               PREC_vectorstruct* sum) {
  /* Local copies, so the stores below cannot be taken for changes of the
   * sources' lengths or arrays. */
  const int* restrict ai = first->vec->index;
  const double* restrict av = first->vec->re;
  const int* restrict bi = second->vec->index;
  const double* restrict bv = second->vec->re;
  int* restrict si = sum->index;
  double* restrict sv = sum->re;
  const int an = first->vec->nonzeroes, bn = second->vec->nonzeroes;
  const double ca = first->coef.re, cb = second->coef.re;
  int i = 0, j = 0, out = 0;
  while (i < an && j < bn) {
    const int ia = ai[i], ib = bi[j];
    if (ia < ib) {
      si[out] = ia;
      sv[out++] = ca * av[i++];
    } else if (ib < ia) {
      si[out] = ib;
      sv[out++] = cb * bv[j++];
    } else {
      si[out] = ia;
      sv[out++] = ca * av[i++] + cb * bv[j++];
    }
  }
  for (; i < an; ++i, ++out) {
    si[out] = ai[i];
    sv[out] = ca * av[i];
  }
  for (; j < bn; ++j, ++out) {
    si[out] = bi[j];
    sv[out] = cb * bv[j];
  }
  sum->nonzeroes = out;
  return out;
}

/* More real vectors, merged two at a time: the running sum in the scratch
 * vector is merged with the next term into the partial vector and the two
 * swap. Faster than the general merge, whose per-entry scan over all terms
 * mispredicts often on long vectors. */
static int tsl_merge_real_chain(int count, const tsl_term* terms, int total) {
  int stored = tsl_merge_real_pair(&terms[0], &terms[1], &scratch);
  int i;
  for (i = 2; i < count; ++i) {
    tsl_term running;
    running.coef.re = 1.0;
    running.coef.im = 0.0;
    running.vec = &scratch;
    tsl_reserve(&partial, total, 0);
    stored = tsl_merge_real_pair(&running, &terms[i], &partial);
    tsl_swap_storage(&scratch, &partial);
    scratch.nonzeroes = stored;
  }
  return stored;
}

/* One real term: a scaled copy into sum, without the merge bookkeeping. */
static int tsl_scale_real(const tsl_term* term, PREC_vectorstruct* sum) {
  const PREC_vectorstruct* vec = term->vec;
  const double coef = term->coef.re;
  int i;
  for (i = 0; i < vec->nonzeroes; ++i) {
    sum->index[i] = vec->index[i];
    sum->re[i] = coef * vec->re[i];
  }
  return vec->nonzeroes;
}

/* Up to this many entries in all, real terms are merged in one pass by
 * insertion; longer ones two at a time. */
enum { TSL_SMALL_TOTAL = 16 };

/* Few real entries in all, the common case of derivative code on sparse
 * problems: each term's entries are inserted into sum in index order, equal indices added in the
 * order of the terms (the order, and so the rounding, of the pairwise merge). One pass instead of
 * one per term, without the reserve and swap of the partial sums. */
static int tsl_merge_real_small(int count, const tsl_term* terms, PREC_vectorstruct* sum) {
  int* restrict si = sum->index;
  double* restrict sv = sum->re;
  int out = 0;
  int t, p, k;
  for (t = 0; t < count; ++t) {
    const PREC_vectorstruct* vec = terms[t].vec;
    const double coef = terms[t].coef.re;
    for (p = 0; p < vec->nonzeroes; ++p) {
      const int index = vec->index[p];
      const double value = coef * vec->re[p];
      int j;
      for (k = out; k > 0 && si[k - 1] > index; --k) {
      }
      if (k > 0 && si[k - 1] == index) {
        sv[k - 1] += value;
        continue;
      }
      for (j = out; j > k; --j) {
        si[j] = si[j - 1];
        sv[j] = sv[j - 1];
      }
      si[k] = index;
      sv[k] = value;
      ++out;
    }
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

static int tsl_is_term(const PREC_vectorstruct* vec, int count, const tsl_term* terms) {
  int i;
  for (i = 0; i < count; ++i) {
    if (terms[i].vec == vec) return 1;
  }
  return 0;
}

/* Short real results are written straight into a destination that is none
 * of the terms: its storage only grows to the longest result it has held,
 * so a gradient that is overwritten evaluation after evaluation stops
 * allocating. Other results go to the scratch vector, whose storage is then
 * swapped with the destination's. */
void tsl_combine(PREC_vectorstruct* dest, int count, const tsl_term* terms, int complex_result) {
  tsl_term effective[TSL_MAX_ARITY];
  PREC_vectorstruct* sum;
  int total;
  int used;
  int stored;
  int real;
  int small;
  if (count > TSL_MAX_ARITY) count = TSL_MAX_ARITY;
  used = tsl_effective_terms(count, terms, effective, &total);
  if (used == 0) {
    tsl_set_zero(dest);
    return;
  }
  real = !complex_result && tsl_all_real(used, effective);
  small = real && (used == 1 || total <= TSL_SMALL_TOTAL);
  sum = small && !tsl_is_term(dest, used, effective) ? dest : &scratch;
  tsl_reserve(sum, total, complex_result);
  if (small && used == 1) {
    stored = tsl_scale_real(&effective[0], sum);
  } else if (small) {
    stored = tsl_merge_real_small(used, effective, sum);
  } else if (real) {
    stored = tsl_merge_real_chain(used, effective, total);
  } else {
    stored = tsl_merge(used, effective, complex_result, tsl_all_real(used, effective));
  }
  if (sum == &scratch) tsl_swap_storage(dest, &scratch);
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
