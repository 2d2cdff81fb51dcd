/* Tessaline vector storage: the handle table, vector memory, and the
 * bad-input reports. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "tsl_internal.h"

/* A handle is the slot number plus one in its low 24 bits and the slot's
 * generation in the 7 bits above, so it fits a 4-byte INTEGER and a handle
 * kept after its vector was freed is recognised as stale. */
enum { TSL_SLOT_BITS = 24, TSL_GENERATION_MASK = 0x7f };
/* This is both the slot limit and the mask for a handle's low 24 bits: the highest slot, 16777214,
   is stored as 16777215 and still fits. */
#define TSL_MAX_SLOTS ((1L << TSL_SLOT_BITS) - 1)

typedef struct {
  /* NULL while the slot is free; the table owns the vector otherwise. */
  PREC_vectorstruct* vec;
  unsigned generation;
} tsl_slot;

static tsl_slot* slots;
/* Slots ever handed out. It doesn't fall on release, so freed slots keep their generation. */
static long slot_count;
static long slot_capacity;
/* A stack of released slots, grown together with slots so that a push needs no capacity check. */
static long* free_slots;
static long free_count;

enum { TSL_REPORT_LIMIT = 20 };
static int report_count;

void tsl_out_of_memory(void) {
  fputs("Tessaline: out of memory\n", stderr);
  exit(EXIT_FAILURE);
}

/* A NULL result for a count of zero is not taken as a failure, since realloc may return it then. */
static void* tsl_grow(void* block, size_t count, size_t size) {
  void* grown = realloc(block, count * size);
  if (grown == NULL && count > 0) tsl_out_of_memory();
  return grown;
}

void tsl_report(const char* routine, const char* format, ...) {
  va_list args;
  /* Counted before the limit is tested, so tsl_report_count also includes the suppressed reports. */
  ++report_count;
  if (report_count > TSL_REPORT_LIMIT) return;
  fprintf(stderr, "Tessaline: %s: ", routine);
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  if (report_count == TSL_REPORT_LIMIT)
    fputs("Tessaline: further reports are suppressed\n", stderr);
}

int tsl_report_count(void) { return report_count; }

/* A fresh block for `count` elements in place of `block`, whose contents
 * are not needed. */
static void* tsl_replace(void* block, size_t count, size_t size) {
  free(block);
  return tsl_grow(NULL, count, size);
}

/* Growing discards the stored entries, so callers must fill the vector afterwards. Growth is by
   half or to the request, whichever is larger: from 100, a request for 101 gives 150 and one for
   400 gives 400. */
void tsl_reserve(PREC_vectorstruct* vec, int capacity, int with_im) {
  if (capacity > vec->capacity) {
    int grown = vec->capacity + vec->capacity / 2;
    if (grown < capacity) grown = capacity;
    vec->index = tsl_replace(vec->index, (size_t)grown, sizeof *vec->index);
    vec->re = tsl_replace(vec->re, (size_t)grown, sizeof *vec->re);
    /* An existing im grows even when with_im is 0, because all allocated arrays must hold capacity
       elements. */
    if (vec->im != NULL) vec->im = tsl_replace(vec->im, (size_t)grown, sizeof *vec->im);
    vec->capacity = grown;
  }
  if (with_im && vec->im == NULL && vec->capacity > 0) {
    vec->im = tsl_grow(NULL, (size_t)vec->capacity, sizeof *vec->im);
  }
}

void tsl_set_zero(PREC_vectorstruct* dest) {
  dest->nonzeroes = 0;
  dest->dstype = TSL_DS_EMPTY;
}

static void tsl_free_vector(PREC_vectorstruct* vec) {
  free(vec->index);
  free(vec->re);
  free(vec->im);
  free(vec);
}

/* Slot 0 gives handle 1 in generation 0 and 16777217 in generation 1; adding one to the slot keeps
   0 from being a handle. */
static long long tsl_encode(long slot) {
  return ((long long)(slots[slot].generation & TSL_GENERATION_MASK) << TSL_SLOT_BITS) | (slot + 1);
}

PREC_vectorstruct* tsl_lookup(long long handle) {
  long slot;
  if (handle <= 0 || handle >= (1LL << 31)) return NULL;
  slot = (long)(handle & TSL_MAX_SLOTS) - 1;
  if (slot < 0 || slot >= slot_count || slots[slot].vec == NULL) return NULL;
  /* Encoding the slot again compares the generation, which rejects a handle from before the slot
     was reused. */
  if (tsl_encode(slot) != handle) return NULL;
  return slots[slot].vec;
}

static long tsl_take_slot(void) {
  if (free_count > 0) return free_slots[--free_count];
  if (slot_count == TSL_MAX_SLOTS) return -1;
  if (slot_count == slot_capacity) {
    slot_capacity = slot_capacity ? slot_capacity * 2 : 1024;
    /* Doubling from 1024 would reach 16777216, one above the limit. */
    if (slot_capacity > TSL_MAX_SLOTS) slot_capacity = TSL_MAX_SLOTS;
    slots = tsl_grow(slots, (size_t)slot_capacity, sizeof *slots);
    free_slots = tsl_grow(free_slots, (size_t)slot_capacity, sizeof *free_slots);
  }
  slots[slot_count].vec = NULL;
  slots[slot_count].generation = 0;
  return slot_count++;
}

PREC_vectorstruct* tsl_new_vector(long long* handle) {
  long slot = tsl_take_slot();
  PREC_vectorstruct* vec;
  if (slot < 0) {
    fprintf(stderr, "Tessaline: more than %ld live vectors\n", TSL_MAX_SLOTS);
    tsl_out_of_memory();
  }
  /* Zeroed memory gives capacity 0 and no arrays, the state from which tsl_reserve makes its first
     allocation. */
  vec = calloc(1, sizeof *vec);
  if (vec == NULL) tsl_out_of_memory();
  slots[slot].vec = vec;
  *handle = tsl_encode(slot);
  return vec;
}

static void tsl_clear_slot(long slot) {
  tsl_free_vector(slots[slot].vec);
  slots[slot].vec = NULL;
  /* Handles already given out for this slot stop matching. The caller must put the slot on the
     free stack. */
  slots[slot].generation++;
}

void tsl_release(long long handle) {
  long slot;
  /* Stale or repeated releases end here, so a slot can't be pushed twice. */
  if (tsl_lookup(handle) == NULL) return;
  slot = (long)(handle & TSL_MAX_SLOTS) - 1;
  tsl_clear_slot(slot);
  free_slots[free_count++] = slot;
}

void tsl_release_all(void) {
  long slot;
  /* The stack is rebuilt from every slot, so old entries must go first or they would appear twice. */
  free_count = 0;
  /* Lowest slots are handed out first again. */
  for (slot = slot_count - 1; slot >= 0; --slot) {
    if (slots[slot].vec != NULL) tsl_clear_slot(slot);
    free_slots[free_count++] = slot;
  }
}

void tsl_table_usage(long* live_vectors, long* stored_entries) {
  long slot;
  *live_vectors = 0;
  *stored_entries = 0;
  for (slot = 0; slot < slot_count; ++slot) {
    if (slots[slot].vec == NULL) continue;
    ++*live_vectors;
    *stored_entries += slots[slot].vec->nonzeroes;
  }
}

/* Frees the arrays but keeps the vectors in their slots, so handles stay valid and tsl_reserve can
   allocate again. */
void tsl_empty_all(void) {
  long slot;
  for (slot = 0; slot < slot_count; ++slot) {
    PREC_vectorstruct* vec = slots[slot].vec;
    if (vec == NULL) continue;
    free(vec->index);
    free(vec->re);
    free(vec->im);
    vec->index = NULL;
    vec->re = NULL;
    vec->im = NULL;
    vec->capacity = 0;
    tsl_set_zero(vec);
  }
}

/* Measures allocated capacity, not the entries in use. */
size_t tsl_entry_bytes(const PREC_vectorstruct* vec) {
  size_t per_entry = sizeof *vec->index + sizeof *vec->re;
  if (vec->im != NULL) per_entry += sizeof *vec->im;
  return (size_t)vec->capacity * per_entry;
}

size_t tsl_table_bytes(void) {
  size_t bytes = (size_t)slot_capacity * (sizeof *slots + sizeof *free_slots);
  long slot;
  for (slot = 0; slot < slot_count; ++slot) {
    if (slots[slot].vec != NULL)
      bytes += sizeof *slots[slot].vec + tsl_entry_bytes(slots[slot].vec);
  }
  return bytes;
}
