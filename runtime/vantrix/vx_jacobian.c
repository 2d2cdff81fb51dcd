/* Transposition of a Jacobian from the layout of dense derivative code (one
 * row per direction) into the layout MINPACK's solvers read (one row per
 * function), in FJAC's own storage. See vx_jacobian.h. */
#include "vx_jacobian.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef unsigned long long vx_index;

static unsigned char* vx_element(void* base, size_t size, vx_index index) {
  return (unsigned char*)base + index * size;
}

/* Where the element at `p` of a packed rows x cols matrix (column-major) goes
 * in its packed transpose: p*cols mod (rows*cols - 1); the last one stays. */
static vx_index vx_destination(vx_index p, vx_index cols, vx_index last) {
  return p == last ? p : (p * cols) % last;
}

/* Whether `start` is the smallest index of its cycle: each cycle is moved
 * once, from its smallest index, so no marks are needed. */
static int vx_cycle_leader(vx_index start, vx_index cols, vx_index last) {
  vx_index p = vx_destination(start, cols, last);
  while (p != start) {
    if (p < start) return 0;
    p = vx_destination(p, cols, last);
  }
  return 1;
}

/* Packed rows x cols into packed cols x rows without extra storage beyond
 * two elements. */
static void vx_transpose_packed(void* a, size_t size, vx_index rows, vx_index cols,
                                unsigned char* carry, unsigned char* swap) {
  const vx_index count = rows * cols;
  vx_index start;
  if (count < 3) return;
  for (start = 1; start + 1 < count; ++start) {
    vx_index p;
    if (!vx_cycle_leader(start, cols, count - 1)) continue;
    memcpy(carry, vx_element(a, size, start), size);
    p = vx_destination(start, cols, count - 1);
    while (p != start) {
      memcpy(swap, vx_element(a, size, p), size);
      memcpy(vx_element(a, size, p), carry, size);
      memcpy(carry, swap, size);
      p = vx_destination(p, cols, count - 1);
    }
    memcpy(vx_element(a, size, start), carry, size);
  }
}

/* Packed m x n (leading dimension m) spread to leading dimension ld >= m,
 * last column first so that no column is overwritten before it moves; rows
 * m+1..ld become zero. */
static void vx_spread_columns(void* a, size_t size, vx_index m, vx_index n, vx_index ld) {
  vx_index j = n;
  while (j-- > 0) {
    memmove(vx_element(a, size, j * ld), vx_element(a, size, j * m), (size_t)(m * size));
    memset(vx_element(a, size, j * ld + m), 0, (size_t)((ld - m) * size));
  }
}

static int vx_transpose_buffered(void* a, size_t size, vx_index m, vx_index n, vx_index ld) {
  vx_index i, k;
  unsigned char* packed = m * n == 0 ? NULL : (unsigned char*)malloc((size_t)(m * n * size));
  if (packed == NULL) return -1;
  memcpy(packed, a, (size_t)(m * n * size));
  for (k = 0; k < n; ++k) {
    for (i = 0; i < m; ++i) {
      memcpy(vx_element(a, size, i + k * ld), packed + (k + i * n) * size, size);
    }
    memset(vx_element(a, size, k * ld + m), 0, (size_t)((ld - m) * size));
  }
  free(packed);
  return 0;
}

int vx_jacobian_transpose(void* fjac, size_t size, long m, long n, long ldfjac, int buffered) {
  unsigned char carry[16], swap[16];
  if (m < 0 || n < 0 || ldfjac < m || ldfjac < 1 || size == 0 || size > sizeof carry) return -1;
  if (buffered &&
      vx_transpose_buffered(fjac, size, (vx_index)m, (vx_index)n, (vx_index)ldfjac) == 0)
    return 0;
  vx_transpose_packed(fjac, size, (vx_index)n, (vx_index)m, carry, swap);
  vx_spread_columns(fjac, size, (vx_index)m, (vx_index)n, (vx_index)ldfjac);
  return 0;
}

/* The solvers check LDFJAC before they call FCN; a wrong one here means the
 * routine was called some other way, and no result would be right. */
static void vx_jacobian_checked(void* fjac, size_t size, const char* routine, const int* m,
                                const int* n, const int* ldfjac) {
  if (vx_jacobian_transpose(fjac, size, *m, *n, *ldfjac, 1) == 0) return;
  fprintf(stderr, "vantrix: %s: cannot make the Jacobian with M = %d, N = %d, LDFJAC = %d\n",
          routine, *m, *n, *ldfjac);
  fprintf(stderr, "vantrix: M and N must not be negative and LDFJAC must be at least max(1, M)\n");
  exit(EXIT_FAILURE);
}

void vxjtrn_(const int* m, const int* n, double* fjac, const int* ldfjac) {
  vx_jacobian_checked(fjac, sizeof *fjac, "vxjtrn", m, n, ldfjac);
}

void vxjtrs_(const int* m, const int* n, float* fjac, const int* ldfjac) {
  vx_jacobian_checked(fjac, sizeof *fjac, "vxjtrs", m, n, ldfjac);
}
