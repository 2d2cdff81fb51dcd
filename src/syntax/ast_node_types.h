// The shapes of syntax-tree nodes: the node-type numbers, the meta types
// (syntactic categories of son positions), the son descriptors with their
// flags, and the node information and meta type tables that hold them.
#pragma once

#include <array>
#include <cstdint>

namespace korvex {

// Node types. The numbers are stored in trees and in cached tree files.
enum NodeType : int {
  FREED_NODE = 0,
  NULL_NODE = 1,
  LIST_OF_NODES = 2,
  ERROR = 3,
  PLACE_HOLDER = 4,
  GLOBAL = 5,
  FUNCTION = 6,
  PROGRAM = 7,
  SUBROUTINE = 8,
  BLOCK_DATA = 9,
  COMMON = 10,
  COMMON_ELT = 11,
  DIMENSION = 12,
  EQUIVALENCE = 13,
  EQUIV_ELT = 14,
  TYPE_STATEMENT = 15,
  ARRAY_DECL_LEN = 16,
  EXTERNAL = 17,
  IMPLICIT = 18,
  IMPLICIT_ELT = 19,
  IMPLICIT_PAIR = 20,
  INTRINSIC = 21,
  PARAMETER = 22,
  PARAM_ELT = 23,
  SAVE = 24,
  COMMENT = 25,
  ENTRY = 26,
  DATA = 27,
  IMPLIED_DO = 28,
  DATA_ELT = 29,
  STMT_FUNCTION = 30,
  FORMAT = 31,
  ASSIGN = 32,
  ASSIGNMENT = 33,
  BACKSPACE_SHORT = 34,
  BACKSPACE_LONG = 35,
  CALL = 36,
  CLOSE = 37,
  CONTINUE = 38,
  DO = 39,
  ENDFILE_SHORT = 40,
  ENDFILE_LONG = 41,
  ASSIGNED_GOTO = 42,
  COMPUTED_GOTO = 43,
  GOTO = 44,
  ARITHMETIC_IF = 45,
  IF = 46,
  LOGICAL_IF = 47,
  GUARD = 48,
  INQUIRE = 49,
  OPEN = 50,
  PAUSE = 51,
  PRINT = 52,
  READ_SHORT = 53,
  READ_LONG = 54,
  RETURN = 55,
  REWIND_SHORT = 56,
  REWIND_LONG = 57,
  STOP = 58,
  WRITE = 59,
  AT = 60,
  DEBUG = 61,
  TRACEON = 62,
  TRACEOFF = 63,
  UNIT = 64,
  SUBCHK = 65,
  TRACE = 66,
  INIT = 67,
  SUBTRACE = 68,
  TASK = 69,
  VALUE_PARAMETER = 70,
  PARALLEL = 71,
  PARALLEL_CASE = 72,
  DO_ALL = 73,
  TASK_COMMON = 74,
  LOCK = 75,
  UNLOCK = 76,
  WAIT = 77,
  POST = 78,
  POSTING = 79,
  POST_TO = 80,
  POST_INC = 81,
  CLEAR = 82,
  SET_BARRIER = 83,
  BLOCK = 84,
  SEMAPHORE = 85,
  EVENT = 86,
  BARRIER = 87,
  SUBSCRIPT = 88,
  SUBSTRING = 89,
  INVOCATION = 90,
  BINARY_EXPONENT = 91,
  BINARY_TIMES = 92,
  BINARY_DIVIDE = 93,
  BINARY_PLUS = 94,
  BINARY_MINUS = 95,
  BINARY_CONCAT = 96,
  BINARY_AND = 97,
  BINARY_OR = 98,
  BINARY_EQ = 99,
  BINARY_NE = 100,
  BINARY_GE = 101,
  BINARY_GT = 102,
  BINARY_LE = 103,
  BINARY_LT = 104,
  BINARY_EQV = 105,
  BINARY_NEQV = 106,
  UNARY_MINUS = 107,
  UNARY_NOT = 108,
  CONDITIONAL = 109,
  INDUCTIVE = 110,
  REPETITIVE = 111,
  INTEGER = 112,
  REAL = 113,
  CHARACTER = 114,
  DOUBLE_PRECISION = 115,
  COMPLEX = 116,
  LOGICAL = 117,
  EXACT = 118,
  EXIST_QUERY = 119,
  OPENED_QUERY = 120,
  NUMBER_QUERY = 121,
  NAMED_QUERY = 122,
  NAME_QUERY = 123,
  ACCESS_QUERY = 124,
  SEQUENTIAL_QUERY = 125,
  DIRECT_QUERY = 126,
  FORM_QUERY = 127,
  FORMATTED_QUERY = 128,
  UNFORMATTED_QUERY = 129,
  RECL_QUERY = 130,
  BLANK_QUERY = 131,
  NEXTREC_QUERY = 132,
  IOSTAT_QUERY = 133,
  FILE_SPECIFY = 134,
  FMT_SPECIFY = 135,
  REC_SPECIFY = 136,
  END_SPECIFY = 137,
  STATUS_SPECIFY = 138,
  ACCESS_SPECIFY = 139,
  FORM_SPECIFY = 140,
  RECL_SPECIFY = 141,
  BLANK_SPECIFY = 142,
  UNIT_SPECIFY = 143,
  ERR_SPECIFY = 144,
  LABEL_DEF = 145,
  LABEL_REF = 146,
  COMPLEX_CONSTANT = 147,
  CONSTANT = 148,
  LETTER = 149,
  TEXT = 150,
  IDENTIFIER = 151,
  STAR = 152,
  RETURN_LABEL = 153,
  TYPE_LEN = 154,
  DIM = 155,
  REPEAT = 156,
  DECL = 157,
  PARALLELLOOP = 158,
  PRIVATE = 159,
  STOPLOOP = 160,
  NONE = 161,
  DOUBLE_COMPLEX = 162,
  NAMELIST = 163,
  NAMELIST_ELT = 164,
  NML_SPECIFY = 165,
};

inline constexpr int kNumNodeTypes = 166;      // rows 0..165 are defined
inline constexpr int kNodeInfoCapacity = 332;  // room of the node information table
inline constexpr int kMaxSons = 6;

// Meta types: the syntactic category of the position a node fills.
enum MetaType : int {
  META_ARG = 0,
  META_ANY = 1,
  META_ARRAY_DECL_LEN = 2,
  META_BOUND = 3,
  META_LEN = 4,
  META_COMMON_ELT = 5,
  META_COMMON_VARS = 6,
  META_CONSTANT = 7,
  META_LOOP_CONTROL = 8,
  META_DATA_INIT = 9,
  META_DATA = 10,
  META_DIM = 11,
  META_EQUIV = 12,
  META_FORMAL = 13,
  META_FORMAT = 14,
  META_GUARD = 15,
  META_IMPLICIT_DEF = 16,
  META_LETTERS = 17,
  META_INIT = 18,
  META_INVOCATION = 19,
  META_KWD = 20,
  META_SPECIFY_KWD = 21,
  META_QUERY_KWD = 22,
  META_LBL_DEF = 23,
  META_LBL_REF = 24,
  META_LETTER = 25,
  META_VAR = 26,
  META_NAME = 27,
  META_OPTION = 28,
  META_PARALLEL_CASE = 29,
  META_PARAM_DEF = 30,
  META_POSTING = 31,
  META_POST_EXPR = 32,
  META_EXPR = 33,
  META_ARITH_EXPR = 34,
  META_STRING_EXPR = 35,
  META_RELATIONAL_EXPR = 36,
  META_LOGICAL_EXPR = 37,
  META_STMT = 38,
  META_SPECIFICATION_STMT = 39,
  META_CONTROL_STMT = 40,
  META_IO_STMT = 41,
  META_FENNMARK_STMT = 42,
  META_DEBUG_STMT = 43,
  META_SUBPROGRAM = 44,
  META_STRING_VAR = 45,
  META_TEXT = 46,
  META_TYPE_NAME = 47,
  META_TYPE = 48,
  META_UNIT = 49,
  META_NAMELIST_ELT = 50,
  META_NAMELIST_VARS = 51,
};

inline constexpr int kNumMetaTypes = 52;

// Son descriptor: meta type in the low 8 bits plus these flags.
inline constexpr std::uint16_t kSonMetaMask = 0xFF;
inline constexpr std::uint16_t kSonIsList = 0x400;
inline constexpr std::uint16_t kSonEmptyList = 0x800;
inline constexpr std::uint16_t kSonOptional = 0x1000;
inline constexpr std::uint16_t kSonOptionalPlaceholder = 0x2000;

// Status of the son position a node fills.
inline constexpr int kStatusNotSet = 0;
inline constexpr int kStatusRequired = 1;
inline constexpr int kStatusOptional = 2;

// One row of the node information table.
struct nodedef_t {
  const char* nodename;  // null for a row that is not defined
  int inson;             // compound statements: son number of the inner statement list
  int number_of_sons;
  bool statement;
  bool compound;
  bool simple;
  std::array<std::uint16_t, kMaxSons> sons;
};

// A node information table: the name, shape and flags of every node type.
struct AstNodeInfo {
  const nodedef_t* rows;
  int capacity;
};

// The table of Fortran nodes used for every module's tree.
extern const AstNodeInfo fortran_nodeinfo;

// One row of the meta type table: an alternative below 512 is a node type,
// 512 + k is meta type k; a terminal category has no alternatives.
inline constexpr int kMetaAlternativeBase = 512;
inline constexpr int kMaxMetaAlternatives = 15;

struct metamap_t {
  const char* metaname;
  int text_editable;
  int count;
  std::array<std::uint16_t, kMaxMetaAlternatives> exp;
};

extern const metamap_t metamap[kNumMetaTypes];

// Row of `node_type` in the Fortran table, or null when it is not a defined type.
const nodedef_t* ast_node_def(int node_type);

// Name of a node type ("FUNCTION"); "UNKNOWN_NODE_TYPE" for an undefined one.
const char* ast_node_type_name(int node_type);

// Name of a meta type ("expr"); "UNKNOWN_META_TYPE" outside the table.
const char* ast_meta_type_name(int meta_type);

// Type code of a type-name leaf (INTEGER -> 1 ...); 0 for every other node type.
int node_type_to_type(int node_type);

// Texts of type codes 0..10 ("INTEGER"/"INT"); "ILLEGAL"/"ILL" otherwise.
const char* gen_type_get_text(int type_code);
const char* gen_type_get_text_short(int type_code);

}  // namespace korvex
