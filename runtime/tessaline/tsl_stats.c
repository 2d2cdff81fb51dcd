/* Statistics of the verbose flavour: what the generated wrappers observe
 * around every linear combination, and calls of the other operations. */
#include <stdio.h>
#include <string.h>

#include "tsl_internal.h"

/* These three are external so that code outside this file can add to them; here they are only
   printed and reset. */
long tsl_mult_count;
long tsl_add_count;
long tsl_adxpy_calls;

/* Indexed by arity, then effective arity, so a call of arity 3 with effective arity 2 counts in
   [3][2]. The extra row and column make room for 0 through TSL_MAX_ARITY. */
static long calls_by_arity[TSL_MAX_ARITY + 1][TSL_MAX_ARITY + 1];
static long zero_vectors, zero_multipliers, zero_both, lhs_in_rhs;
static long dstype_changes[TSL_DS_KINDS][TSL_DS_KINDS];
static long most_updates;

/* The names fill the table from the front, and the first NULL ends the used part. Only the
   pointers are kept, so a name must outlive the statistics, as the string literals from
   TSL_DEFINE_OP do. */
enum { TSL_OPERATION_NAMES = 32 };
static const char* operation_names[TSL_OPERATION_NAMES];
static long operation_calls[TSL_OPERATION_NAMES];

/* Keeps table indices in range by counting outliers in the border cell: with limit 10, 12 becomes
   10 and -1 becomes 0. */
static int tsl_clamp(int value, int limit) {
  if (value < 0) return 0;
  return value > limit ? limit : value;
}

void tsl_collect_visual(int arity, int effect_arity, int zero_vecs, int zero_mult, int zero_both_,
                        int lhs_is_in_rhs, int old_dstype, int new_dstype, int final_call) {
  (void)final_call;
  calls_by_arity[tsl_clamp(arity, TSL_MAX_ARITY)][tsl_clamp(effect_arity, TSL_MAX_ARITY)]++;
  zero_vectors += zero_vecs;
  zero_multipliers += zero_mult;
  zero_both += zero_both_;
  if (lhs_is_in_rhs) ++lhs_in_rhs;
  dstype_changes[tsl_clamp(old_dstype, TSL_DS_KINDS - 1)]
                [tsl_clamp(new_dstype, TSL_DS_KINDS - 1)]++;
}

/* The counts live in the vector's own record; most_updates keeps the highest one seen, even after
   that vector is released. */
void tsl_update_vector(PREC_vectorstruct* vec, long real_time, int arity, int effect_arity,
                       int new_dstype) {
  (void)effect_arity;
  (void)new_dstype;
  if (vec == NULL) return;
  vec->updates++;
  vec->last_time = real_time;
  if (arity > vec->max_arity) vec->max_arity = arity;
  if (vec->updates > most_updates) most_updates = vec->updates;
}

void tsl_count_operation(const char* name) {
  int i;
  /* Stops at the matching name or at the first free slot, so the two lines after the loop serve
     both cases: they store a new name or rewrite the same one. */
  for (i = 0; i < TSL_OPERATION_NAMES && operation_names[i] != NULL; ++i) {
    if (strcmp(operation_names[i], name) == 0) break;
  }
  /* With all slots taken by other names, a further operation goes uncounted. */
  if (i == TSL_OPERATION_NAMES) return;
  operation_names[i] = name;
  operation_calls[i]++;
}

static void tsl_print_arity_table(void) {
  int arity, effective;
  fputs("  calls by arity (effective arity: count)\n", stderr);
  for (arity = 1; arity <= TSL_MAX_ARITY; ++arity) {
    long sum = 0;
    for (effective = 0; effective <= TSL_MAX_ARITY; ++effective)
      sum += calls_by_arity[arity][effective];
    if (sum == 0) continue;
    fprintf(stderr, "    %2d: %ld  (", arity, sum);
    /* The list ends at arity, since no more terms than that can be effective. */
    for (effective = 0; effective <= arity; ++effective) {
      fprintf(stderr, "%s%d: %ld", effective ? ", " : "", effective,
              calls_by_arity[arity][effective]);
    }
    fputs(")\n", stderr);
  }
}

void tsl_print_statistics(void) {
  static const char* const kind_names[TSL_DS_KINDS] = {"empty", "real", "complex"};
  long live, stored;
  int from, to, i;
  tsl_table_usage(&live, &stored);
  fputs("Tessaline statistics\n", stderr);
  fprintf(stderr, "  linear combinations: %ld\n", tsl_adxpy_calls);
  fprintf(stderr, "  multiplications: %ld\n", tsl_mult_count);
  fprintf(stderr, "  additions (estimate): %ld\n", tsl_add_count);
  tsl_print_arity_table();
  fprintf(stderr, "  zero vectors: %ld, zero multipliers: %ld, both zero: %ld\n", zero_vectors,
          zero_multipliers, zero_both);
  fprintf(stderr, "  destination also a source: %ld\n", lhs_in_rhs);
  for (from = 0; from < TSL_DS_KINDS; ++from) {
    for (to = 0; to < TSL_DS_KINDS; ++to) {
      if (dstype_changes[from][to] == 0) continue;
      fprintf(stderr, "  %s -> %s: %ld\n", kind_names[from], kind_names[to],
              dstype_changes[from][to]);
    }
  }
  for (i = 0; i < TSL_OPERATION_NAMES && operation_names[i] != NULL; ++i) {
    fprintf(stderr, "  %s: %ld\n", operation_names[i], operation_calls[i]);
  }
  fprintf(stderr, "  live vectors: %ld, stored entries: %ld, most updates of one vector: %ld\n",
          live, stored, most_updates);
}

/* Only the totals are cleared; the per-vector counts stay in their records. Clearing the names
   also empties the operation list, so new names start again at slot 0. */
void tsl_reset_statistics(void) {
  tsl_mult_count = tsl_add_count = tsl_adxpy_calls = 0;
  memset(calls_by_arity, 0, sizeof calls_by_arity);
  zero_vectors = zero_multipliers = zero_both = lhs_in_rhs = 0;
  memset(dstype_changes, 0, sizeof dstype_changes);
  most_updates = 0;
  memset(operation_names, 0, sizeof operation_names);
  memset(operation_calls, 0, sizeof operation_calls);
}
