/* Vantrix's bookkeeping: procedure names for the function ids, the record of
 * exceptions raised by the derivative handlers, and the report routine ehrpt.
 * Exceptions are rare, so plain arrays searched in order serve. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vantrix_internal.h"

/* The length includes the terminating NUL, so a record keeps at most 15 characters of an operation
   name; vx_raise cuts longer ones. */
enum { VX_OP_LENGTH = 16 };

/* One record stands for one combination of procedure id, operation and flavour. The type letter is
   not part of that key: a later occurrence of another type only raises the count, and type and
   operands stay those of the first. */
typedef struct {
  int id;
  int flavour;
  char op[VX_OP_LENGTH];
  char type;
  long count;
  double x_re, x_im, y_re, y_im; /* operands of the first occurrence */
} vx_record;

/* The name of id k is at index k - 1, so id 0 can mean "not registered yet". */
static char** vx_names = NULL;
static int vx_name_count = 0;
static vx_record* vx_records = NULL;
static int vx_record_count = 0;
/* Outlives a report: ehrpt resets only the record count, and the allocated records are filled
   again afterwards. */
static int vx_record_capacity = 0;

/* Operations with two operands, whose second operand is worth reporting. */
static const char* const vx_two_operand_ops[] = {
    "ATAN2", "DIM", "MAX", "MIN", "MOD", "SIGN", "POWERBOTH", "POWERBASE", "POWEREXP"};

static int vx_has_two_operands(const char* op) {
  size_t i;
  for (i = 0; i < sizeof vx_two_operand_ops / sizeof vx_two_operand_ops[0]; ++i) {
    if (strcmp(op, vx_two_operand_ops[i]) == 0) return 1;
  }
  return 0;
}

static const char* vx_procedure_name(int id) {
  if (id >= 1 && id <= vx_name_count) return vx_names[id - 1];
  return "(unregistered procedure)";
}

/* Fortran passes names blank-padded; the registered name is trimmed. */
static size_t vx_trimmed_length(const char* text, size_t length) {
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
  return length;
}

/* CALL vxsfid(id, 'name'): gives the procedure its id on its first call. A
 * name registered before keeps its id. */
void vxsfid_(int* id, const char* name, size_t name_length) {
  /* The name arrives without a terminating NUL; name_length is the hidden length argument that
     Fortran passes for a CHARACTER actual. */
  size_t length = vx_trimmed_length(name, name_length);
  int i;
  char** grown;
  /* The caller's variable must start at zero and keep its value between calls; then every call
     after a successful one ends here without a search. */
  if (*id != 0) return;
  for (i = 0; i < vx_name_count; ++i) {
    /* The lengths are compared first because strncmp alone would take a registered FOOBAR for a
       new FOO. */
    if (strlen(vx_names[i]) == length && strncmp(vx_names[i], name, length) == 0) {
      *id = i + 1;
      return;
    }
  }
  grown = realloc(vx_names, (size_t)(vx_name_count + 1) * sizeof *vx_names);
  if (grown == NULL) return; /* stays unregistered: reports say so */
  /* Assigned only after realloc has succeeded, so a failure leaves the names registered so far in
     place. */
  vx_names = grown;
  vx_names[vx_name_count] = malloc(length + 1);
  /* The array then has one slot more than vx_name_count says; the slot is not read, and the next
     registration uses it. */
  if (vx_names[vx_name_count] == NULL) return;
  memcpy(vx_names[vx_name_count], name, length);
  vx_names[vx_name_count][length] = '\0';
  *id = ++vx_name_count;
}

static void vx_format_value(char* buffer, size_t size, char type, double re, double im) {
  if (type == 'C' || type == 'Z') {
    /* 9 and 17 significant digits are enough to read a float or a double back to the same value. */
    snprintf(buffer, size, type == 'C' ? "(%.9g,%.9g)" : "(%.17g,%.17g)", re, im);
  } else {
    snprintf(buffer, size, type == 'S' ? "%.9g" : "%.17g", re);
  }
}

static void vx_describe(FILE* out, const char* op, int id, char type, double x_re, double x_im,
                        double y_re, double y_im) {
  /* The longest text is a double complex pair: two numbers of at most 24 characters, two
     parentheses and a comma, 51 in all. */
  char x_text[96];
  char y_text[96];
  vx_format_value(x_text, sizeof x_text, type, x_re, x_im);
  if (vx_has_two_operands(op)) {
    vx_format_value(y_text, sizeof y_text, type, y_re, y_im);
    fprintf(out, "%s at x = %s, y = %s in %s", op, x_text, y_text, vx_procedure_name(id));
  } else {
    fprintf(out, "%s at x = %s in %s", op, x_text, vx_procedure_name(id));
  }
}

static vx_record* vx_find_record(int id, const char* op, int flavour) {
  int i;
  for (i = 0; i < vx_record_count; ++i) {
    vx_record* record = &vx_records[i];
    if (record->id == id && record->flavour == flavour && strcmp(record->op, op) == 0)
      return record;
  }
  return NULL;
}

/* Called after vx_find_record has found nothing; it does not look for duplicates itself. Growth
   may move the array, so a record pointer must not be kept across this call. */
static vx_record* vx_new_record(int id, const char* op, int flavour) {
  vx_record* record;
  if (vx_record_count == vx_record_capacity) {
    /* Capacity runs 16, 32, 64 and so on, so the 17th record causes the first move. */
    int capacity = vx_record_capacity == 0 ? 16 : 2 * vx_record_capacity;
    vx_record* grown = realloc(vx_records, (size_t)capacity * sizeof *grown);
    if (grown == NULL) return NULL;
    vx_records = grown;
    vx_record_capacity = capacity;
  }
  record = &vx_records[vx_record_count++];
  /* The slot may hold a record from before the last report, or fresh memory from realloc; the
     count has to start at zero because vx_raise only increments it. */
  memset(record, 0, sizeof *record);
  record->id = id;
  record->flavour = flavour;
  memcpy(record->op, op, strlen(op) + 1); /* callers keep op shorter than VX_OP_LENGTH */
  return record;
}

/* Finds or creates the record, stores the operands if it is new, counts the occurrence and,
   depending on the flavour, prints a line at once. Terse and counting flavours stay silent until
   ehrpt. */
void vx_raise(int id, const char* op_text, size_t op_length, char type, double x_re, double x_im,
              double y_re, double y_im, int flavour) {
  char op[VX_OP_LENGTH];
  size_t length = vx_trimmed_length(op_text, op_length);
  vx_record* record;
  int first;
  if (flavour == VX_PERFORMANCE) return;
  /* Cutting here, before the search, makes the lookup use the same text as the stored name, and
     keeps the copy in vx_new_record within bounds. */
  if (length >= VX_OP_LENGTH) length = VX_OP_LENGTH - 1;
  memcpy(op, op_text, length);
  op[length] = '\0';
  record = vx_find_record(id, op, flavour);
  first = record == NULL;
  if (first) record = vx_new_record(id, op, flavour);
  /* Without memory for a new record the occurrence is neither counted nor printed, and the
     computation goes on. */
  if (record == NULL) return;
  if (first) {
    record->type = type;
    record->x_re = x_re;
    record->x_im = x_im;
    record->y_re = y_re;
    record->y_im = y_im;
  }
  ++record->count;
  /* "Once" means once per record, so the same operation in another procedure prints its own line,
     and after ehrpt the line can appear again. */
  if (flavour == VX_VERBOSE || (flavour == VX_REPORTONCE && first)) {
    fputs("vantrix: no derivative of ", stderr);
    vx_describe(stderr, op, id, type, x_re, x_im, y_re, y_im);
    fputs(flavour == VX_REPORTONCE ? " (reported once)\n" : "\n", stderr);
  }
}

/* Adds up occurrences, not records: two records with counts 3 and 4 give 7. */
static long vx_total(int flavour) {
  long total = 0;
  int i;
  for (i = 0; i < vx_record_count; ++i) {
    if (vx_records[i].flavour == flavour) total += vx_records[i].count;
  }
  return total;
}

static void vx_report_terse(void) {
  int i;
  long total = vx_total(VX_TERSE);
  if (total == 0) return;
  fprintf(stderr, "vantrix: %ld exception%s at points without a derivative; the first: ", total,
          total == 1 ? "" : "s");
  /* Records are appended in order of first occurrence, so the first terse one found holds the
     operands of the earliest terse exception. */
  for (i = 0; i < vx_record_count; ++i) {
    const vx_record* r = &vx_records[i];
    if (r->flavour != VX_TERSE) continue;
    vx_describe(stderr, r->op, r->id, r->type, r->x_re, r->x_im, r->y_re, r->y_im);
    fputs("\n", stderr);
    return;
  }
}

static void vx_report_table(void) {
  int i;
  if (vx_total(VX_COUNTING) + vx_total(VX_REPORTONCE) == 0) return;
  fputs("vantrix: exceptions by procedure and operation:\n", stderr);
  for (i = 0; i < vx_record_count; ++i) {
    const vx_record* r = &vx_records[i];
    if (r->flavour != VX_COUNTING && r->flavour != VX_REPORTONCE) continue;
    fprintf(stderr, "  %-24s %-10s %10ld\n", vx_procedure_name(r->id), r->op, r->count);
  }
}

/* CALL ehrpt: prints what the exception flavours collected since the last
 * report, then forgets it. */
void ehrpt_(void) {
  long verbose = vx_total(VX_VERBOSE);
  if (vx_record_count == 0) {
    fputs("vantrix: no exceptions were raised while computing derivatives\n", stderr);
    return;
  }
  if (verbose > 0) {
    fprintf(stderr, "vantrix: %ld exception%s reported as raised\n", verbose,
            verbose == 1 ? " was" : "s were");
  }
  vx_report_terse();
  vx_report_table();
  /* Names are kept, because callers still hold their ids and will not register again. */
  vx_record_count = 0;
}

/* CALL vxexc<t>(id, 'OP', x, y, flavour): the out-of-line report of the
 * inline derivative code, one per type letter. */
void vxexcs_(const int* id, const char* op, const float* x, const float* y, const int* flavour,
             size_t op_length) {
  /* Both operands are read even for a one-operand operation, so y must point to readable storage
     there too. */
  vx_raise(*id, op, op_length, 'S', *x, 0.0, *y, 0.0, *flavour);
}

void vxexcd_(const int* id, const char* op, const double* x, const double* y, const int* flavour,
             size_t op_length) {
  vx_raise(*id, op, op_length, 'D', *x, 0.0, *y, 0.0, *flavour);
}

void vxexcc_(const int* id, const char* op, const float* x, const float* y, const int* flavour,
             size_t op_length) {
  /* A Fortran complex is two consecutive reals, real part first, hence the indices 0 and 1. */
  vx_raise(*id, op, op_length, 'C', x[0], x[1], y[0], y[1], *flavour);
}

void vxexcz_(const int* id, const char* op, const double* x, const double* y, const int* flavour,
             size_t op_length) {
  vx_raise(*id, op, op_length, 'Z', x[0], x[1], y[0], y[1], *flavour);
}
