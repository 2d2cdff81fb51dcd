/* Tessaline internals: the vector record, the handle table, the linear
 * combination kernel, reports and statistics. Independent of the handle width,
 * so one copy serves both the 4-byte and the 8-byte handle libraries. */
#ifndef TSL_INTERNAL_H
#define TSL_INTERNAL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The number of terms the library's linear combinations accept; the wrapper
 * source is generated for arities 1 .. TSL_MAX_ARITY. */
#define TSL_MAX_ARITY 10

/* What a vector holds: nothing, real values, or complex values. */
enum { TSL_DS_EMPTY = 0, TSL_DS_REAL = 1, TSL_DS_COMPLEX = 2, TSL_DS_KINDS = 3 };

/* A sparse vector: entries sorted by strictly increasing index (1-based
 * independent numbers). im is allocated only once the vector has held complex
 * values and is meaningful only while dstype is TSL_DS_COMPLEX. */
typedef struct PREC_vectorstruct {
  int nonzeroes;
  int dstype;
  int capacity;
  int* index;
  double* re;
  double* im;
  /* Verbose statistics. */
  long updates;
  long last_time;
  int max_arity;
} PREC_vectorstruct;

typedef struct {
  double re, im;
} tsl_complex;

/* One term of a linear combination: coefficient times vector (NULL: zero). */
typedef struct {
  tsl_complex coef;
  const PREC_vectorstruct* vec;
} tsl_term;

/* dest := sum of the terms; the result is complex when `complex_result` is
 * set, else the real part of the sum. dest may be one of the terms' vectors. */
void tsl_combine(PREC_vectorstruct* dest, int count, const tsl_term* terms, int complex_result);
void tsl_set_zero(PREC_vectorstruct* dest);
/* Frees the kernel's scratch storage. */
void tsl_release_scratch(void);
/* Bytes of the kernel's scratch storage. */
size_t tsl_scratch_bytes(void);
/* Makes room for `capacity` entries (with imaginary parts when asked); the
 * stored entries are lost. */
void tsl_reserve(PREC_vectorstruct* vec, int capacity, int with_im);

/* Handle table. Handles are passed around as long long whatever their width
 * on the Fortran side. */
PREC_vectorstruct* tsl_lookup(long long handle);
/* A new empty vector and its handle. */
PREC_vectorstruct* tsl_new_vector(long long* handle);
void tsl_release(long long handle);
void tsl_release_all(void);
/* Every live vector becomes the zero vector without storage; the vectors and
 * their handles stay valid. */
void tsl_empty_all(void);
/* Bytes of the handle table and of the vectors with their entries; bytes
 * of one vector's entries. */
size_t tsl_table_bytes(void);
size_t tsl_entry_bytes(const PREC_vectorstruct* vec);
/* Counts for the statistics report. */
void tsl_table_usage(long* live_vectors, long* stored_entries);

/* Bad-input reports on standard error, limited in number; all are counted. */
void tsl_report(const char* routine, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;
int tsl_report_count(void);
/* Out of memory: report and end the program. */
void tsl_out_of_memory(void);

/* Linear-combination entry through the generated wrappers: `args` holds, per
 * term, a pointer to the coefficient and a pointer to the vector pointer,
 * followed by the line number and file name pointers. */
void tsl_adxpy_real(PREC_vectorstruct** dest, int arity, void** args);
void tsl_adxpy_complex(PREC_vectorstruct** dest, int arity, void** args);

/* Statistics of the verbose family. */
/* Nonzero: terms with a zero coefficient still take part in combinations, so
 * that every result holds an entry for every index its terms reach, whatever
 * the values (set by tsl_structural). */
extern int tsl_keep_zero_terms;
extern long tsl_mult_count;
extern long tsl_add_count;
extern long tsl_adxpy_calls;
void tsl_collect_visual(int arity, int effect_arity, int zero_vecs, int zero_mult, int zero_both,
                        int lhs_is_in_rhs, int old_dstype, int new_dstype, int final_call);
void tsl_update_vector(PREC_vectorstruct* vec, long real_time, int arity, int effect_arity,
                       int new_dstype);
/* Counts one call of a verbose non-combination operation. */
void tsl_count_operation(const char* name);
void tsl_print_statistics(void);
void tsl_reset_statistics(void);

/* The generated wrappers, compiled once per value kind (r real, c complex)
 * and flavour (q quiet, v verbose with statistics). */
#define TSL_WRAPPER_PAIRS1(F) F*, PREC_vectorstruct**
#define TSL_WRAPPER_PAIRS2(F) TSL_WRAPPER_PAIRS1(F), F*, PREC_vectorstruct**
#define TSL_WRAPPER_PAIRS3(F) TSL_WRAPPER_PAIRS2(F), F*, PREC_vectorstruct**
#define TSL_WRAPPER_PAIRS4(F) TSL_WRAPPER_PAIRS3(F), F*, PREC_vectorstruct**
#define TSL_WRAPPER_PAIRS5(F) TSL_WRAPPER_PAIRS4(F), F*, PREC_vectorstruct**
#define TSL_WRAPPER_PAIRS6(F) TSL_WRAPPER_PAIRS5(F), F*, PREC_vectorstruct**
#define TSL_WRAPPER_PAIRS7(F) TSL_WRAPPER_PAIRS6(F), F*, PREC_vectorstruct**
#define TSL_WRAPPER_PAIRS8(F) TSL_WRAPPER_PAIRS7(F), F*, PREC_vectorstruct**
#define TSL_WRAPPER_PAIRS9(F) TSL_WRAPPER_PAIRS8(F), F*, PREC_vectorstruct**
#define TSL_WRAPPER_PAIRS10(F) TSL_WRAPPER_PAIRS9(F), F*, PREC_vectorstruct**

#define TSL_DECLARE_WRAPPER(k)                                                              \
  void spg##k##_ca_rq(PREC_vectorstruct**, TSL_WRAPPER_PAIRS##k(double), int*, char*);      \
  void spg##k##_ca_rv(PREC_vectorstruct**, TSL_WRAPPER_PAIRS##k(double), int*, char*);      \
  void spg##k##_ca_cq(PREC_vectorstruct**, TSL_WRAPPER_PAIRS##k(tsl_complex), int*, char*); \
  void spg##k##_ca_cv(PREC_vectorstruct**, TSL_WRAPPER_PAIRS##k(tsl_complex), int*, char*);

TSL_DECLARE_WRAPPER(1)
TSL_DECLARE_WRAPPER(2)
TSL_DECLARE_WRAPPER(3)
TSL_DECLARE_WRAPPER(4)
TSL_DECLARE_WRAPPER(5)
TSL_DECLARE_WRAPPER(6)
TSL_DECLARE_WRAPPER(7)
TSL_DECLARE_WRAPPER(8)
TSL_DECLARE_WRAPPER(9)
TSL_DECLARE_WRAPPER(10)

#ifdef __cplusplus
}
#endif

#endif
