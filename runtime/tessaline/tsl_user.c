/* The calls a user makes around sparse derivative code: seed the independent
 * vectors, read the results back (values or the sparsity pattern), empty or
 * release the vectors, look at statistics and memory. */
#include <limits.h>
#include <stdlib.h>

#include "tessaline.h"
#include "tsl_handles.h"
#include "tsl_internal.h"

/* Element access for the four Fortran value types. */
typedef tsl_complex (*tsl_load)(const void* values, int i);
/* A store function receives both parts whatever its type, so the readers below need no case per
   value type. */
typedef void (*tsl_store)(void* values, int i, double re, double im);

/* The real loads give an imaginary part of 0, so that all four types arrive as tsl_complex. */
static tsl_complex tsl_load_s(const void* values, int i) {
  tsl_complex v = {((const float*)values)[i], 0.0};
  return v;
}
static tsl_complex tsl_load_d(const void* values, int i) {
  tsl_complex v = {((const double*)values)[i], 0.0};
  return v;
}
static tsl_complex tsl_load_c(const void* values, int i) {
  tsl_complex v = {((const tsl_fcomplex*)values)[i].re, ((const tsl_fcomplex*)values)[i].im};
  return v;
}
static tsl_complex tsl_load_z(const void* values, int i) {
  tsl_complex v = {((const tsl_dcomplex*)values)[i].re, ((const tsl_dcomplex*)values)[i].im};
  return v;
}
/* The real stores drop the imaginary part: reading a complex vector with a real routine gives its
   real parts. The single-precision ones also round the stored doubles to float. */
static void tsl_store_s(void* values, int i, double re, double im) {
  (void)im;
  ((float*)values)[i] = (float)re;
}
static void tsl_store_d(void* values, int i, double re, double im) {
  (void)im;
  ((double*)values)[i] = re;
}
static void tsl_store_c(void* values, int i, double re, double im) {
  ((tsl_fcomplex*)values)[i].re = (float)re;
  ((tsl_fcomplex*)values)[i].im = (float)im;
}
static void tsl_store_z(void* values, int i, double re, double im) {
  ((tsl_dcomplex*)values)[i].re = re;
  ((tsl_dcomplex*)values)[i].im = im;
}

/* Pairs an index with its value so that sorting moves both together. */
typedef struct {
  int index;
  tsl_complex value;
} tsl_entry;

/* Comparing instead of subtracting cannot overflow. For 5 and 3 it gives 1 - 0 = 1, for equal
   indices 0; qsort leaves the order of equal ones open, so duplicates may be added in any order. */
static int tsl_by_index(const void* a, const void* b) {
  int left = ((const tsl_entry*)a)->index, right = ((const tsl_entry*)b)->index;
  return (left > right) - (left < right);
}

/* Valid entries of the input, sorted by index; returns their number. */
static int tsl_sorted_entries(int n, const int* idx, const void* values, tsl_load load,
                              tsl_entry* entries, const char* routine) {
  int used = 0;
  int i;
  for (i = 0; i < n; ++i) {
    if (idx[i] < 1) {
      /* The position is reported counting from 1, as Fortran code numbers its arrays. */
      tsl_report(routine, "index %d of entry %d is below 1: the entry is left out", idx[i], i + 1);
      continue;
    }
    entries[used].index = idx[i];
    entries[used].value = load(values, i);
    ++used;
  }
  qsort(entries, (size_t)used, sizeof *entries, tsl_by_index);
  return used;
}

/* Whether every index is valid and the indices strictly increase, as in a
 * seed or entries given in order: then they need no sorting or merging. */
static int tsl_in_order(int n, const int* idx) {
  int i;
  /* Checking the first index is enough, because the loop makes each later one larger. {2, 5, 9}
     passes; {2, 5, 5} and {3, 1} do not. With n = 0 nothing is read and the answer is yes. */
  if (n > 0 && idx[0] < 1) return 0;
  for (i = 1; i < n; ++i) {
    if (idx[i] <= idx[i - 1]) return 0;
  }
  return 1;
}

/* Entries in order go straight into the vector's storage, which is
 * allocated only when it has too little room: seeding a live handle again
 * allocates nothing. */
static int tsl_store_in_order(PREC_vectorstruct* dest, int n, const int* idx, const void* values,
                              tsl_load load, int complex_values) {
  int i;
  /* A vector that has held only real values has no im array, so complex values need a reserve even
     when the capacity suffices. That the reserve loses the old entries does not matter, as all are
     overwritten. */
  if (n > dest->capacity || (complex_values && dest->im == NULL)) {
    tsl_reserve(dest, n, complex_values);
  }
  for (i = 0; i < n; ++i) {
    const tsl_complex value = load(values, i);
    dest->index[i] = idx[i];
    dest->re[i] = value.re;
    if (complex_values) dest->im[i] = value.im;
  }
  return n;
}

/* Any other entries: the valid ones sorted into a scratch list, entries of
 * one index summed. */
static int tsl_store_sorted(PREC_vectorstruct* dest, int n, const int* idx, const void* values,
                            tsl_load load, int complex_values, const char* routine) {
  /* Asking for at least one entry keeps NULL an unambiguous sign of failure, since malloc(0) may
     return NULL too. */
  tsl_entry* entries = malloc((size_t)(n > 0 ? n : 1) * sizeof *entries);
  int used, i, out = 0;
  if (entries == NULL) tsl_out_of_memory();
  used = tsl_sorted_entries(n, idx, values, load, entries, routine);
  /* used is an upper bound for the result, as merging duplicates can only shorten it. */
  tsl_reserve(dest, used, complex_values);
  for (i = 0; i < used; ++i) {
    /* Sorting has made equal indices neighbours, so comparing with the last stored one finds every
       duplicate. Indices 4, 2, 4 with values 1, 3, 0.5 become 2: 3 and 4: 1.5. A sum of 0 stays
       stored as an entry. */
    if (out > 0 && dest->index[out - 1] == entries[i].index) {
      dest->re[out - 1] += entries[i].value.re;
      if (complex_values) dest->im[out - 1] += entries[i].value.im;
      continue;
    }
    dest->index[out] = entries[i].index;
    dest->re[out] = entries[i].value.re;
    if (complex_values) dest->im[out] = entries[i].value.im;
    ++out;
  }
  free(entries);
  return out;
}

/* Common path of the setters: resolve the target, store the entries by the cheaper route when they
   are in order, then set length and kind. An unusable target ends the call before idx and values
   are read. */
static void tsl_set_entries(tsl_handle* g, const int* n, const int* idx, const void* values,
                            tsl_load load, int complex_values, const char* routine) {
  PREC_vectorstruct* dest = tsl_target(g, routine);
  int count = *n;
  int out;
  if (dest == NULL) return;
  if (count < 0) {
    tsl_report(routine, "negative entry count %d is read as 0", count);
    count = 0;
  }
  if (tsl_in_order(count, idx)) {
    out = tsl_store_in_order(dest, count, idx, values, load, complex_values);
  } else {
    out = tsl_store_sorted(dest, count, idx, values, load, complex_values, routine);
  }
  dest->nonzeroes = out;
  /* Without any valid entry the vector is marked empty, even when the caller passed complex
     values. */
  dest->dstype = out == 0 ? TSL_DS_EMPTY : complex_values ? TSL_DS_COMPLEX : TSL_DS_REAL;
}

/* Called for every independent before every evaluation: a valid index goes
 * straight in; a bad one takes the general path, which reports it. */
void tsl_seed_(tsl_handle* g, const int* k) {
  static const int one = 1;
  static const double unit = 1.0;
  PREC_vectorstruct* dest;
  /* k itself serves as the one-element index list here, so the general path reports the bad value
     and leaves an empty vector. */
  if (*k < 1) {
    tsl_set_entries(g, &one, k, &unit, tsl_load_d, 0, "tsl_seed");
    return;
  }
  dest = tsl_target(g, "tsl_seed");
  if (dest == NULL) return;
  /* Only the capacity matters: a seed is real, and an im array left from earlier complex use is
     ignored while dstype is real. */
  if (dest->capacity < 1) tsl_reserve(dest, 1, 0);
  dest->index[0] = *k;
  dest->re[0] = 1.0;
  dest->nonzeroes = 1;
  dest->dstype = TSL_DS_REAL;
}

void tsl_ssetv_(tsl_handle* g, const int* n, const int* idx, const float* val) {
  tsl_set_entries(g, n, idx, val, tsl_load_s, 0, "tsl_ssetv");
}
void tsl_dsetv_(tsl_handle* g, const int* n, const int* idx, const double* val) {
  tsl_set_entries(g, n, idx, val, tsl_load_d, 0, "tsl_dsetv");
}
void tsl_csetv_(tsl_handle* g, const int* n, const int* idx, const tsl_fcomplex* val) {
  tsl_set_entries(g, n, idx, val, tsl_load_c, 1, "tsl_csetv");
}
void tsl_zsetv_(tsl_handle* g, const int* n, const int* idx, const tsl_dcomplex* val) {
  tsl_set_entries(g, n, idx, val, tsl_load_z, 1, "tsl_zsetv");
}

void tsl_nnz_(const tsl_handle* g, int* n) {
  const PREC_vectorstruct* vec = tsl_source(g, "tsl_nnz");
  *n = vec == NULL ? 0 : vec->nonzeroes;
}

/* im may be missing or stale unless the vector is complex, so readers fetch imaginary parts
   through this check. */
static double tsl_im_at(const PREC_vectorstruct* vec, int i) {
  return vec->dstype == TSL_DS_COMPLEX ? vec->im[i] : 0.0;
}

/* Sets n to the full entry count even when fewer fit, so a caller can see the size it needs: with
   5 entries and a capacity of 3, three are written and n is 5. A negative capacity counts as 0. */
static void tsl_get_entries(const tsl_handle* g, const int* cap, int* n, int* idx, void* values,
                            tsl_store store, const char* routine) {
  const PREC_vectorstruct* vec = tsl_source(g, routine);
  int limit = *cap < 0 ? 0 : *cap;
  int i;
  *n = vec == NULL ? 0 : vec->nonzeroes;
  if (*n > limit) {
    tsl_report(routine, "the vector has %d entries, room for %d: the rest is left out", *n, limit);
  }
  for (i = 0; i < *n && i < limit; ++i) {
    idx[i] = vec->index[i];
    store(values, i, vec->re[i], tsl_im_at(vec, i));
  }
}

void tsl_sgetv_(const tsl_handle* g, const int* cap, int* n, int* idx, float* val) {
  tsl_get_entries(g, cap, n, idx, val, tsl_store_s, "tsl_sgetv");
}
void tsl_dgetv_(const tsl_handle* g, const int* cap, int* n, int* idx, double* val) {
  tsl_get_entries(g, cap, n, idx, val, tsl_store_d, "tsl_dgetv");
}
void tsl_cgetv_(const tsl_handle* g, const int* cap, int* n, int* idx, tsl_fcomplex* val) {
  tsl_get_entries(g, cap, n, idx, val, tsl_store_c, "tsl_cgetv");
}
void tsl_zgetv_(const tsl_handle* g, const int* cap, int* n, int* idx, tsl_dcomplex* val) {
  tsl_get_entries(g, cap, n, idx, val, tsl_store_z, "tsl_zgetv");
}

static void tsl_dense(const tsl_handle* g, void* col, const int* len, tsl_store store,
                      const char* routine) {
  const PREC_vectorstruct* vec = tsl_source(g, routine);
  int rows = *len < 0 ? 0 : *len;
  int beyond = 0;
  int i;
  /* The whole column is cleared first, since the vector stores only some of the rows; for a zero
     vector this is already the complete result. */
  for (i = 0; i < rows; ++i) store(col, i, 0.0, 0.0);
  if (vec == NULL) return;
  for (i = 0; i < vec->nonzeroes; ++i) {
    if (vec->index[i] > rows) {
      /* Entries beyond the column are counted, not reported singly, so one call makes at most one
         such report. */
      ++beyond;
      continue;
    }
    /* Indices count from 1 and the C array from 0, so index 1 lands in col[0]. */
    store(col, vec->index[i] - 1, vec->re[i], tsl_im_at(vec, i));
  }
  if (beyond > 0) {
    tsl_report(routine, "%d entries have an index above the column length %d: they are left out",
               beyond, rows);
  }
}

void tsl_sdense_(const tsl_handle* g, float* col, const int* len) {
  tsl_dense(g, col, len, tsl_store_s, "tsl_sdense");
}
void tsl_ddense_(const tsl_handle* g, double* col, const int* len) {
  tsl_dense(g, col, len, tsl_store_d, "tsl_ddense");
}
void tsl_cdense_(const tsl_handle* g, tsl_fcomplex* col, const int* len) {
  tsl_dense(g, col, len, tsl_store_c, "tsl_cdense");
}
void tsl_zdense_(const tsl_handle* g, tsl_dcomplex* col, const int* len) {
  tsl_dense(g, col, len, tsl_store_z, "tsl_zdense");
}

/* Writes the patterns of m vectors as compressed rows with 1-based row starts. Rows {1, 3} and {2}
   give rowptr 1, 3, 4 and nnz 3. With a capacity of 2, colind receives only 1 and 3 while rowptr
   and nnz stay complete, so a call with capacity 0 measures the space needed. rowptr needs m + 1
   elements. */
void tsl_pattern_(const int* m, const tsl_handle* g, const int* cap, int* rowptr, int* colind,
                  int* nnz) {
  static const char routine[] = "tsl_pattern";
  /* Wider than int, so that adding a row's count cannot overflow before the limit is checked
     below. */
  long long total = 0;
  int limit = *cap;
  int i, k;
  if (*m < 0) {
    tsl_report(routine, "negative row count %d: nothing is written", *m);
    *nnz = -1;
    return;
  }
  if (limit < 0) {
    tsl_report(routine, "negative capacity %d is read as 0", limit);
    limit = 0;
  }
  rowptr[0] = 1;
  for (i = 0; i < *m; ++i) {
    const PREC_vectorstruct* vec = tsl_source(&g[i], routine);
    const int count = vec == NULL ? 0 : vec->nonzeroes;
    for (k = 0; k < count && total + k < limit; ++k) colind[total + k] = vec->index[k];
    total += count;
    /* The row start after the last entry is total + 1 and must fit an int, so INT_MAX - 1 is the
       largest total accepted. */
    if (total >= INT_MAX) {
      tsl_report(routine, "more than %d entries: the pattern is not written", INT_MAX - 1);
      *nnz = -1;
      return;
    }
    rowptr[i + 1] = (int)total + 1;
  }
  *nnz = (int)total;
}

/* 0 and -1 refer to no stored vector, so freeing them does nothing. After a release g is set to 0,
   which makes a second call on the same variable harmless; other variables holding the handle keep
   the old value. */
void tsl_free_(tsl_handle* g) {
  if (*g == 0 || *g == -1) return;
  if (tsl_lookup(*g) == NULL) {
    tsl_report("tsl_free", "invalid handle %lld: nothing is freed", (long long)*g);
    return;
  }
  tsl_release(*g);
  *g = 0;
}

/* Releases the vectors themselves. The caller's handle variables are not reset to 0 here, unlike
   in tsl_free_. */
void tsl_free_all_(void) {
  tsl_release_all();
  tsl_release_scratch();
}

/* Gives up the entry storage but keeps the vectors, so existing handles remain usable and read as
   zero vectors. */
void tsl_clear_all_(void) {
  tsl_empty_all();
  tsl_release_scratch();
}

/* The flag is global and applies to every later combination in both families. While it is set, a
   term with coefficient 0 and an entry at index 3 still leaves an entry there, so tsl_pattern_
   shows structural rather than numerical nonzeros. */
void tsl_structural_(const int* on) { tsl_keep_zero_terms = *on != 0; }

/* Adds the kernel's two scratch vectors to the handle table and the vectors with their entries. */
void tsl_memory_(int64_t* bytes) { *bytes = (int64_t)(tsl_table_bytes() + tsl_scratch_bytes()); }

void tsl_stats_(void) { tsl_print_statistics(); }

/* Counts all reports, including those beyond the printing limit. */
void tsl_errors_(int* n) { *n = tsl_report_count(); }
