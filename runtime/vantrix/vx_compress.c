/* Compressed Jacobians (see vx_compress.h): colouring the column intersection
 * graph of a sparsity pattern, seeding dense derivative code with one
 * direction per colour, and recovering the Jacobian from the product.
 *
 * The intersection graph is never formed: the neighbours of a column are
 * found through its rows (a transposed copy of the pattern) and the rows'
 * columns, with a visit mark per column, so memory stays linear in the
 * pattern and time is the sum of the squared row lengths. */
#include <stdarg.h>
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

/* 0 when rowptr(1:m+1) starts at 1 and never decreases and every column
 * index lies in 1..n (n < 0: no upper bound is known). */
static int vx_check_pattern(const char* routine, int m, int n, const int* rowptr,
                            const int* colind) {
  int i, k;
  if (m < 0) {
    vx_compress_report(routine, "the number of rows %d is negative", m);
    return -1;
  }
  if (rowptr[0] != 1) {
    vx_compress_report(routine, "rowptr(1) = %d, not 1", rowptr[0]);
    return -1;
  }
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

/* 0 when every column of the pattern has a colour in 1..ldg and no row holds
 * two different columns of one colour: otherwise the compressed product mixes
 * their derivatives and no recovery is right. */
static int vx_check_colouring(const char* routine, int m, const int* rowptr, const int* colind,
                              const int* colour, int ldg) {
  int most = 0;
  int* owner;
  int* seen_in;
  int i, k;
  if (ldg < 1) {
    vx_compress_report(routine, "the leading dimension ldg = %d is below 1", ldg);
    return -1;
  }
  for (k = 0; k < rowptr[m] - 1; ++k) {
    const int c = colour[colind[k] - 1];
    if (c < 1 || c > ldg) {
      vx_compress_report(routine, "colour(%d) = %d is outside 1..%d", colind[k], c, ldg);
      return -1;
    }
    if (c > most) most = c;
  }
  owner = malloc(2 * ((size_t)most + 1) * sizeof *owner);
  if (owner == NULL) {
    vx_compress_report(routine, "out of memory for %d colours", most);
    return -1;
  }
  seen_in = owner + most + 1;
  for (k = 0; k <= most; ++k) seen_in[k] = -1;
  for (i = 0; i < m; ++i) {
    for (k = rowptr[i] - 1; k < rowptr[i + 1] - 1; ++k) {
      const int j = colind[k];
      const int c = colour[j - 1];
      if (seen_in[c] == i && owner[c] != j) {
        vx_compress_report(routine,
                           "columns %d and %d share row %d and colour %d: the colouring does not "
                           "fit the pattern",
                           owner[c], j, i + 1, c);
        free(owner);
        return -1;
      }
      seen_in[c] = i;
      owner[c] = j;
    }
  }
  free(owner);
  return 0;
}

static void vx_recover(const char* routine, int m, int n, const int* rowptr, const int* colind,
                       const int* colour, const char* g_f, int ldg, char* fjac, int ldfjac,
                       size_t size, const void* zero) {
  int i, j, k;
  if (vx_check_columns(routine, n) != 0) return;
  if (vx_check_pattern(routine, m, n, rowptr, colind) != 0) return;
  if (ldfjac < (m > 1 ? m : 1)) {
    vx_compress_report(routine, "the leading dimension ldfjac = %d is below the %d rows", ldfjac,
                       m);
    return;
  }
  if (vx_check_colouring(routine, m, rowptr, colind, colour, ldg) != 0) return;
  for (j = 0; j < n; ++j) {
    char* column = fjac + (size_t)j * (size_t)ldfjac * size;
    for (i = 0; i < m; ++i) memcpy(column + (size_t)i * size, zero, size);
  }
  for (i = 0; i < m; ++i) {
    const char* product = g_f + (size_t)i * (size_t)ldg * size;
    for (k = rowptr[i] - 1; k < rowptr[i + 1] - 1; ++k) {
      const int col = colind[k] - 1;
      memcpy(fjac + ((size_t)col * (size_t)ldfjac + (size_t)i) * size,
             product + (size_t)(colour[col] - 1) * size, size);
    }
  }
}

void jcp_drecover_(const int* m, const int* n, const int* rowptr, const int* colind,
                   const int* colour, const double* g_f, const int* ldg, double* fjac,
                   const int* ldfjac) {
  static const double zero = 0.0;
  vx_recover("jcp_drecover", *m, *n, rowptr, colind, colour, (const char*)g_f, *ldg, (char*)fjac,
             *ldfjac, sizeof zero, &zero);
}

void jcp_srecover_(const int* m, const int* n, const int* rowptr, const int* colind,
                   const int* colour, const float* g_f, const int* ldg, float* fjac,
                   const int* ldfjac) {
  static const float zero = 0.0f;
  vx_recover("jcp_srecover", *m, *n, rowptr, colind, colour, (const char*)g_f, *ldg, (char*)fjac,
             *ldfjac, sizeof zero, &zero);
}

static void vx_recover_crs(const char* routine, int m, const int* rowptr, const int* colind,
                           const int* colour, const char* g_f, int ldg, char* values, size_t size) {
  int i, k;
  if (vx_check_pattern(routine, m, -1, rowptr, colind) != 0) return;
  if (vx_check_colouring(routine, m, rowptr, colind, colour, ldg) != 0) return;
  for (i = 0; i < m; ++i) {
    const char* product = g_f + (size_t)i * (size_t)ldg * size;
    for (k = rowptr[i] - 1; k < rowptr[i + 1] - 1; ++k) {
      memcpy(values + (size_t)k * size, product + (size_t)(colour[colind[k] - 1] - 1) * size, size);
    }
  }
}

void jcp_drecover_crs_(const int* m, const int* rowptr, const int* colind, const int* colour,
                       const double* g_f, const int* ldg, double* values) {
  vx_recover_crs("jcp_drecover_crs", *m, rowptr, colind, colour, (const char*)g_f, *ldg,
                 (char*)values, sizeof *values);
}

void jcp_srecover_crs_(const int* m, const int* rowptr, const int* colind, const int* colour,
                       const float* g_f, const int* ldg, float* values) {
  vx_recover_crs("jcp_srecover_crs", *m, rowptr, colind, colour, (const char*)g_f, *ldg,
                 (char*)values, sizeof *values);
}
