/* Resolving the Fortran handles that callers pass by reference. */
#include <stddef.h>

#include "tsl_handles.h"

/* The vector a source handle refers to; NULL for the zero vector. */
PREC_vectorstruct* tsl_source(const tsl_handle* h, const char* routine) {
  long long value = *h;
  PREC_vectorstruct* vec;
  if (value == 0 || value == -1) return NULL;
  vec = tsl_lookup(value);
  if (vec == NULL) tsl_report(routine, "invalid handle %lld is read as the zero vector", value);
  return vec;
}

/* The vector a result goes to, created for a 0 handle; NULL (after a report)
 * when the handle cannot take a result. */
PREC_vectorstruct* tsl_target(tsl_handle* g, const char* routine) {
  long long value = *g;
  PREC_vectorstruct* vec;
  if (value == 0) {
    long long created;
    vec = tsl_new_vector(&created);
    *g = (tsl_handle)created;
    return vec;
  }
  vec = tsl_lookup(value);
  if (vec == NULL) {
    tsl_report(routine, "invalid destination handle %lld: the call is skipped", value);
  }
  return vec;
}
