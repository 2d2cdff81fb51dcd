/* Compressed Jacobians (see vx_compress.h): colouring the column intersection
 * graph of a sparsity pattern, seeding dense derivative code with one
 * direction per colour, and recovering the Jacobian from the product.
 *
 * The intersection graph is never formed: the neighbours of a column are
 * found through its rows (a transposed copy of the pattern) and the rows'
 * columns, with a visit mark per column, so memory stays linear in the
 * pattern and time is the sum of the squared row lengths. */
#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vx_compress.h"

static void vx_compress_report(const char* routine, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

static void vx_compress_report(const char* routine, const char* format, ...) {
  va_list args;
  fprintf(stderr, "Vantrix: %s: ", routine);
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
}

/* 0 when the number of rows is not negative and rowptr(1) is 1. */
static int vx_check_head(const char* routine, int m, const int* rowptr) {
  if (m < 0) {
    vx_compress_report(routine, "the number of rows %d is negative", m);
    return -1;
  }
  if (rowptr[0] != 1) {
    vx_compress_report(routine, "rowptr(1) = %d, not 1", rowptr[0]);
    return -1;
  }
  return 0;
}

/* 0 when rowptr(1:m+1) starts at 1 and never decreases and every column
 * index lies in 1..n (n < 0: no upper bound is known). */
static int vx_check_pattern(const char* routine, int m, int n, const int* rowptr,
                            const int* colind) {
  int i, k;
  if (vx_check_head(routine, m, rowptr) != 0) return -1;
  for (i = 0; i < m; ++i) {
    if (rowptr[i + 1] < rowptr[i]) {
      vx_compress_report(routine, "rowptr(%d) = %d is below rowptr(%d) = %d", i + 2, rowptr[i + 1],
                         i + 1, rowptr[i]);
      return -1;
    }
  }
  for (k = 0; k < rowptr[m] - 1; ++k) {
    if (colind[k] < 1 || (n >= 0 && colind[k] > n)) {
      if (n >= 0) {
        vx_compress_report(routine, "colind(%d) = %d is outside the columns 1..%d", k + 1,
                           colind[k], n);
      } else {
        vx_compress_report(routine, "colind(%d) = %d is below 1", k + 1, colind[k]);
      }
      return -1;
    }
  }
  return 0;
}

static int vx_check_columns(const char* routine, int n) {
  if (n >= 0) return 0;
  vx_compress_report(routine, "the number of columns %d is negative", n);
  return -1;
}

/* ---- Colouring ---------------------------------------------------------- */

/* When the saturation colouring is tried as well: its work at most this many
 * neighbour passes, plus a floor below which any work is cheap. */
#define VX_SATURATION_PASSES 32.0
#define VX_SATURATION_FLOOR 1e7

/* The pattern seen from both sides, and the work arrays of the colouring,
 * all 0-based. */
typedef struct {
  int n;
  const int* rowptr; /* as given: 1-based positions */
  const int* colind; /* as given: 1-based columns */
  int* colptr;       /* n + 1: column j's rows are rows[colptr[j] .. colptr[j+1]-1] */
  int* rows;
  int* stamp; /* per column: the visit that last reached it */
  int tag;
  int* degree; /* per column: remaining neighbours, -1 once ordered */
  int* head;   /* per degree: first column of that degree, -1 if none */
  int* next;
  int* prev;
  int* list;      /* neighbours of the column at hand */
  int* order;     /* colouring order */
  int* forbidden; /* per colour: the step at which a neighbour holds it */
  int* other;     /* a second colouring */
  int* block;
} vx_graph;

static int vx_graph_init(vx_graph* g, int n, const int* rowptr, const int* colind, int nnz) {
  const size_t nn = (size_t)n;
  int* p;
  memset(g, 0, sizeof *g);
  g->block = malloc(((nn + 1) + (size_t)nnz + 9 * nn + 2) * sizeof(int));
  if (g->block == NULL) return -1;
  p = g->block;
  g->n = n;
  g->rowptr = rowptr;
  g->colind = colind;
  g->colptr = p, p += nn + 1;
  g->rows = p, p += nnz;
  g->stamp = p, p += nn;
  g->degree = p, p += nn;
  g->head = p, p += nn;
  g->next = p, p += nn;
  g->prev = p, p += nn;
  g->list = p, p += nn;
  g->order = p, p += nn;
  g->other = p, p += nn;
  g->forbidden = p;
  memset(g->stamp, 0, nn * sizeof(int));
  return 0;
}

/* The rows of every column, from the rows' columns. */
static void vx_transpose(vx_graph* g, int m) {
  int i, j, k;
  memset(g->colptr, 0, ((size_t)g->n + 1) * sizeof(int));
  for (k = 0; k < g->rowptr[m] - 1; ++k) g->colptr[g->colind[k]]++;
  for (j = 0; j < g->n; ++j) g->colptr[j + 1] += g->colptr[j];
  /* Fill from each column's start; the starts move up to the next column's. */
  for (i = 0; i < m; ++i) {
    for (k = g->rowptr[i] - 1; k < g->rowptr[i + 1] - 1; ++k) {
      g->rows[g->colptr[g->colind[k] - 1]++] = i;
    }
  }
  for (j = g->n; j > 0; --j) g->colptr[j] = g->colptr[j - 1];
  g->colptr[0] = 0;
}

/* The distinct columns other than v that share a row with v, into g->list;
 * returns their number. */
static int vx_neighbours(vx_graph* g, int v) {
  int count = 0;
  int p, k;
  ++g->tag;
  g->stamp[v] = g->tag;
  for (p = g->colptr[v]; p < g->colptr[v + 1]; ++p) {
    const int i = g->rows[p];
    for (k = g->rowptr[i] - 1; k < g->rowptr[i + 1] - 1; ++k) {
      const int w = g->colind[k] - 1;
      if (g->stamp[w] == g->tag) continue;
      g->stamp[w] = g->tag;
      g->list[count++] = w;
    }
  }
  return count;
}

static void vx_unlink(vx_graph* g, int v) {
  if (g->prev[v] >= 0) {
    g->next[g->prev[v]] = g->next[v];
  } else {
    g->head[g->degree[v]] = g->next[v];
  }
  if (g->next[v] >= 0) g->prev[g->next[v]] = g->prev[v];
}

static void vx_link(vx_graph* g, int v) {
  g->prev[v] = -1;
  g->next[v] = g->head[g->degree[v]];
  if (g->next[v] >= 0) g->prev[g->next[v]] = v;
  g->head[g->degree[v]] = v;
}

/* Sets every column's number of neighbours. Returns the work the saturation
 * colouring would take, in visited pattern entries: per column, its
 * neighbours times the entries of its rows. */
static double vx_degrees(vx_graph* g, double* pass) {
  double saturation = 0.0;
  int v, p;
  *pass = 0.0;
  for (v = 0; v < g->n; ++v) {
    double entries = 0.0;
    g->degree[v] = vx_neighbours(g, v);
    for (p = g->colptr[v]; p < g->colptr[v + 1]; ++p) {
      entries += g->rowptr[g->rows[p] + 1] - g->rowptr[g->rows[p]];
    }
    *pass += entries;
    saturation += entries * g->degree[v];
  }
  return saturation;
}

/* Smallest-last order: take out a column of fewest remaining neighbours, over
 * and over; the colouring visits them in the reverse order, so every column
 * meets at most as many coloured neighbours as it had when taken out. */
static void vx_smallest_last(vx_graph* g) {
  int lowest = 0;
  int v, k, i;
  for (v = 0; v < g->n; ++v) g->head[v] = -1;
  /* Linked from the last column, so ties go to the lowest index. */
  for (v = g->n - 1; v >= 0; --v) vx_link(g, v);
  for (k = g->n - 1; k >= 0; --k) {
    int count;
    while (g->head[lowest] < 0) ++lowest;
    v = g->head[lowest];
    vx_unlink(g, v);
    g->degree[v] = -1;
    g->order[k] = v;
    count = vx_neighbours(g, v);
    for (i = 0; i < count; ++i) {
      const int w = g->list[i];
      if (g->degree[w] < 0) continue;
      vx_unlink(g, w);
      g->degree[w]--;
      vx_link(g, w);
    }
    /* A neighbour lost at most one: the new lowest degree is no smaller. */
    if (lowest > 0) --lowest;
  }
}

/* Greedy colouring in g->order: each column takes the smallest colour that
 * no coloured neighbour holds. Returns the number of colours. */
static int vx_greedy(vx_graph* g, int* colour) {
  int ncolour = 0;
  int k, i;
  memset(g->forbidden, 0, ((size_t)g->n + 2) * sizeof(int));
  for (k = 0; k < g->n; ++k) colour[k] = 0;
  for (k = 0; k < g->n; ++k) {
    const int v = g->order[k];
    const int count = vx_neighbours(g, v);
    int c = 1;
    for (i = 0; i < count; ++i) {
      if (colour[g->list[i]] > 0) g->forbidden[colour[g->list[i]]] = k + 1;
    }
    while (g->forbidden[c] == k + 1) ++c;
    colour[v] = c;
    if (c > ncolour) ncolour = c;
  }
  return ncolour;
}

/* Whether column w has a neighbour other than v of colour c. */
static int vx_sees_colour(const vx_graph* g, int w, int v, int c, const int* colour) {
  int p, k;
  for (p = g->colptr[w]; p < g->colptr[w + 1]; ++p) {
    const int i = g->rows[p];
    for (k = g->rowptr[i] - 1; k < g->rowptr[i + 1] - 1; ++k) {
      const int u = g->colind[k] - 1;
      if (u != v && u != w && colour[u] == c) return 1;
    }
  }
  return 0;
}

/* Saturation order: colour next the column whose neighbours hold the most
 * distinct colours, with the smallest colour it may take. Often fewer colours
 * than any fixed order (5 for the 5-point Laplacian, where smallest-last needs
 * 7), at the price of a scan of a neighbour's rows per edge. The buckets of
 * g->degree hold the saturation. Returns the number of colours. */
static int vx_saturation(vx_graph* g, int* colour) {
  int highest = 0, ncolour = 0;
  int v, k, i;
  memset(g->forbidden, 0, ((size_t)g->n + 2) * sizeof(int));
  for (v = 0; v < g->n; ++v) {
    g->head[v] = -1;
    colour[v] = 0;
  }
  for (v = g->n - 1; v >= 0; --v) {
    g->degree[v] = 0;
    vx_link(g, v);
  }
  for (k = 0; k < g->n; ++k) {
    int count, c = 1;
    while (highest > 0 && g->head[highest] < 0) --highest;
    v = g->head[highest];
    vx_unlink(g, v);
    count = vx_neighbours(g, v);
    for (i = 0; i < count; ++i) {
      if (colour[g->list[i]] > 0) g->forbidden[colour[g->list[i]]] = k + 1;
    }
    while (g->forbidden[c] == k + 1) ++c;
    colour[v] = c;
    if (c > ncolour) ncolour = c;
    for (i = 0; i < count; ++i) {
      const int w = g->list[i];
      if (colour[w] > 0 || vx_sees_colour(g, w, v, c, colour)) continue;
      vx_unlink(g, w);
      g->degree[w]++;
      vx_link(g, w);
      if (g->degree[w] > highest) highest = g->degree[w];
    }
  }
  return ncolour;
}

void jcp_colour_(const int* m, const int* n, const int* rowptr, const int* colind, int* colour,
                 int* ncolour) {
  static const char routine[] = "jcp_colour";
  vx_graph graph;
  double pass_work, saturation_work;
  *ncolour = -1;
  if (vx_check_columns(routine, *n) != 0) return;
  if (vx_check_pattern(routine, *m, *n, rowptr, colind) != 0) return;
  if (vx_graph_init(&graph, *n, rowptr, colind, rowptr[*m] - 1) != 0) {
    vx_compress_report(routine, "out of memory for %d columns", *n);
    return;
  }
  vx_transpose(&graph, *m);
  saturation_work = vx_degrees(&graph, &pass_work);
  vx_smallest_last(&graph);
  *ncolour = vx_greedy(&graph, colour);
  /* The saturation colouring where it costs no more than a few dozen
   * passes: not on patterns with long rows, where every order needs about
   * as many colours as the longest row has entries. */
  if (saturation_work <= VX_SATURATION_PASSES * pass_work + VX_SATURATION_FLOOR) {
    const int fewer = vx_saturation(&graph, graph.other);
    if (fewer < *ncolour) {
      memcpy(colour, graph.other, (size_t)*n * sizeof *colour);
      *ncolour = fewer;
    }
  }
  /* Columns without entries took colour 1 like any column without
   * neighbours; a pattern without columns needs no colour. */
  free(graph.block);
}

/* ---- Seeding ------------------------------------------------------------ */

/* g_x(c, j) := 1 when colour(j) = c, else 0, for c = 1 .. ncolour; elements
 * of `size` bytes. */
static void vx_seed(const char* routine, int n, const int* colour, int ncolour, char* g_x, int ldg,
                    size_t size, const void* one, const void* zero) {
  int j, c;
  if (vx_check_columns(routine, n) != 0) return;
  if (n == 0) return;
  if (ncolour < 1) {
    vx_compress_report(routine, "ncolour = %d: there is no colouring to seed with", ncolour);
    return;
  }
  if (ldg < ncolour) {
    vx_compress_report(routine, "the leading dimension %d is below ncolour = %d", ldg, ncolour);
    return;
  }
  for (j = 0; j < n; ++j) {
    if (colour[j] < 1 || colour[j] > ncolour) {
      vx_compress_report(routine, "colour(%d) = %d is outside 1..%d", j + 1, colour[j], ncolour);
      return;
    }
  }
  for (j = 0; j < n; ++j) {
    char* column = g_x + (size_t)j * (size_t)ldg * size;
    for (c = 0; c < ncolour; ++c) {
      memcpy(column + (size_t)c * size, c + 1 == colour[j] ? one : zero, size);
    }
  }
}

void jcp_dseed_(const int* n, const int* colour, const int* ncolour, double* g_x, const int* ldg) {
  static const double one = 1.0, zero = 0.0;
  vx_seed("jcp_dseed", *n, colour, *ncolour, (char*)g_x, *ldg, sizeof one, &one, &zero);
}

void jcp_sseed_(const int* n, const int* colour, const int* ncolour, float* g_x, const int* ldg) {
  static const float one = 1.0f, zero = 0.0f;
  vx_seed("jcp_sseed", *n, colour, *ncolour, (char*)g_x, *ldg, sizeof one, &one, &zero);
}

/* ---- Recovery ----------------------------------------------------------- */

/* Recovery runs once per Jacobian, after derivative code that costs a few
 * dozen instructions per row, so it is one pass over the pattern that checks
 * and copies each entry together. last[c] holds the position of the latest
 * entry of colour c: when that lies in the current row and holds another
 * column, two columns of the row share the colour. */
#define VX_STACK_COLOURS 512

typedef struct {
  const char* routine;
  int m;
  unsigned columns; /* column indices must lie in 1..columns */
  unsigned ldg;
  const int* rowptr;
  const int* colind;
  const int* colour;
  int* last; /* per colour 1..ldg */
} vx_recovery;

/* Sets up a recovery: the checks that take constant time (the rest happen
 * in the pass) and the colour stamps, on the stack for the usual few
 * colours. ldfjac: the leading dimension of a dense result, INT_MAX for
 * none. Returns -1 after a report. */
static int vx_recovery_open(vx_recovery* r, const char* routine, int m, int n, const int* rowptr,
                            const int* colind, const int* colour, int ldg, int ldfjac, int* stack) {
  r->routine = routine;
  if (vx_check_head(routine, m, rowptr) != 0) return -1;
  if (ldfjac < (m > 1 ? m : 1)) {
    vx_compress_report(routine, "the leading dimension ldfjac = %d is below the %d rows", ldfjac,
                       m);
    return -1;
  }
  if (ldg < 1) {
    vx_compress_report(routine, "the leading dimension ldg = %d is below 1", ldg);
    return -1;
  }
  r->m = m;
  r->columns = n < 0 ? (unsigned)INT_MAX : (unsigned)n;
  r->ldg = (unsigned)ldg;
  r->rowptr = rowptr;
  r->colind = colind;
  r->colour = colour;
  r->last = stack;
  if (r->ldg >= VX_STACK_COLOURS) {
    r->last = malloc(((size_t)r->ldg + 1) * sizeof *r->last);
    if (r->last == NULL) {
      vx_compress_report(routine, "out of memory for %d colours", ldg);
      return -1;
    }
  }
  memset(r->last, 0xff, ((size_t)r->ldg + 1) * sizeof *r->last); /* every stamp -1 */
  return 0;
}

static void vx_recovery_close(vx_recovery* r, const int* stack) {
  if (r->last != stack) free(r->last);
}

/* Reports what stopped the pass at entry k of row i (0-based). */
static void vx_recovery_fault(const vx_recovery* r, int i, int k) {
  int j, c;
  if (r->rowptr[i + 1] < r->rowptr[i]) {
    /* k is where the row would start, maybe past the last entry: not read. */
    vx_compress_report(r->routine, "rowptr(%d) = %d is below rowptr(%d) = %d", i + 2,
                       r->rowptr[i + 1], i + 1, r->rowptr[i]);
    return;
  }
  j = r->colind[k];
  if ((unsigned)(j - 1) >= r->columns) {
    if (r->columns < (unsigned)INT_MAX) {
      vx_compress_report(r->routine, "colind(%d) = %d is outside the columns 1..%u", k + 1, j,
                         r->columns);
    } else {
      vx_compress_report(r->routine, "colind(%d) = %d is below 1", k + 1, j);
    }
  } else if ((unsigned)((c = r->colour[j - 1]) - 1) >= r->ldg) {
    vx_compress_report(r->routine, "colour(%d) = %d is outside 1..%u", j, c, r->ldg);
  } else {
    vx_compress_report(r->routine,
                       "columns %d and %d share row %d and colour %d: the colouring does not "
                       "fit the pattern",
                       r->colind[r->last[c]], j, i + 1, c);
  }
}

/* The pass gets the registers to itself rather than sharing them with the
 * set-up code around it. */
#ifdef __GNUC__
#define VX_NOINLINE __attribute__((noinline))
#else
#define VX_NOINLINE
#endif

/* The pass for one value type and one destination: returns -1 when every
 * entry was copied, else the 0-based position of the entry (or of the row's
 * start) where a fault stopped it, with the fault reported. The destination
 * position of entry k of row i (0-based) is TARGET. */
#define VX_DEFINE_RECOVERY_PASS(name, type, TARGET)                                             \
  VX_NOINLINE static int name(const vx_recovery* r, const type* g_f, type* out, size_t ldout) { \
    const int* const colind = r->colind;                                                        \
    const int* const colour = r->colour;                                                        \
    int* const last = r->last;                                                                  \
    int i;                                                                                      \
    ptrdiff_t k = 0;                                                                            \
    (void)ldout;                                                                                \
    for (i = 0; i < r->m; ++i) {                                                                \
      const ptrdiff_t start = r->rowptr[i] - 1, end = r->rowptr[i + 1] - 1;                     \
      const type* product = g_f + (size_t)i * r->ldg - 1; /* product[c]: colour c */            \
      type* row = out + i;                                                                      \
      (void)row;                                                                                \
      k = start;                                                                                \
      if (end < start) goto fault;                                                              \
      for (; k < end; ++k) {                                                                    \
        const int j = colind[k];                                                                \
        int c;                                                                                  \
        if ((unsigned)(j - 1) >= r->columns) goto fault;                                        \
        c = colour[j - 1];                                                                      \
        if ((unsigned)(c - 1) >= r->ldg) goto fault;                                            \
        if (last[c] >= start && colind[last[c]] != j) goto fault;                               \
        last[c] = (int)k;                                                                       \
        TARGET = product[c];                                                                    \
      }                                                                                         \
    }                                                                                           \
    return -1;                                                                                  \
  fault:                                                                                        \
    vx_recovery_fault(r, i, (int)k);                                                            \
    return (int)k;                                                                              \
  }

VX_DEFINE_RECOVERY_PASS(vx_scatter_d, double, row[(size_t)(j - 1) * ldout])
VX_DEFINE_RECOVERY_PASS(vx_scatter_s, float, row[(size_t)(j - 1) * ldout])
VX_DEFINE_RECOVERY_PASS(vx_copy_d, double, out[k])
VX_DEFINE_RECOVERY_PASS(vx_copy_s, float, out[k])

/* Zeroes columns 1..n of rows 1..m of a column-major array: one block when
 * the columns are contiguous. */
static void vx_zero_columns(void* array, size_t m, size_t n, size_t ld, size_t size) {
  size_t j;
  if (ld == m) {
    memset(array, 0, m * n * size);
    return;
  }
  for (j = 0; j < n; ++j) memset((char*)array + j * ld * size, 0, m * size);
}

/* The dense Jacobian: zeroed column by column, then the pattern's entries
 * scattered into it. A fault found in the pass leaves the whole of it zero,
 * never a partly recovered Jacobian. */
#define VX_DEFINE_RECOVER(entry, routine_name, type, pass)                                        \
  void entry(const int* m, const int* n, const int* rowptr, const int* colind, const int* colour, \
             const type* g_f, const int* ldg, type* fjac, const int* ldfjac) {                    \
    int stack[VX_STACK_COLOURS];                                                                  \
    vx_recovery r;                                                                                \
    if (vx_check_columns(routine_name, *n) != 0) return;                                          \
    if (vx_recovery_open(&r, routine_name, *m, *n, rowptr, colind, colour, *ldg, *ldfjac,         \
                         stack) != 0)                                                             \
      return;                                                                                     \
    vx_zero_columns(fjac, (size_t)*m, (size_t)*n, (size_t)*ldfjac, sizeof *fjac);                 \
    if (pass(&r, g_f, fjac, (size_t)*ldfjac) >= 0) {                                              \
      vx_zero_columns(fjac, (size_t)*m, (size_t)*n, (size_t)*ldfjac, sizeof *fjac);               \
    }                                                                                             \
    vx_recovery_close(&r, stack);                                                                 \
  }

VX_DEFINE_RECOVER(jcp_drecover_, "jcp_drecover", double, vx_scatter_d)
VX_DEFINE_RECOVER(jcp_srecover_, "jcp_srecover", float, vx_scatter_s)

/* The values in pattern order. A fault found in the pass sets the values
 * before it to zero (those after it were never written): no value of a
 * wrong colouring survives. */
#define VX_DEFINE_RECOVER_CRS(entry, routine_name, type, pass)                            \
  void entry(const int* m, const int* rowptr, const int* colind, const int* colour,       \
             const type* g_f, const int* ldg, type* values) {                             \
    int stack[VX_STACK_COLOURS];                                                          \
    vx_recovery r;                                                                        \
    int fault;                                                                            \
    if (vx_recovery_open(&r, routine_name, *m, -1, rowptr, colind, colour, *ldg, INT_MAX, \
                         stack) != 0)                                                     \
      return;                                                                             \
    fault = pass(&r, g_f, values, 0);                                                     \
    if (fault > 0) memset(values, 0, (size_t)fault * sizeof *values);                     \
    vx_recovery_close(&r, stack);                                                         \
  }

VX_DEFINE_RECOVER_CRS(jcp_drecover_crs_, "jcp_drecover_crs", double, vx_copy_d)
VX_DEFINE_RECOVER_CRS(jcp_srecover_crs_, "jcp_srecover_crs", float, vx_copy_s)
