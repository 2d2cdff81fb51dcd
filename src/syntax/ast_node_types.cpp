// The node information table and the meta type table of Fortran trees, written
// as data: one row per node type with its son descriptors, one row per meta
// type with the alternatives it admits.
#include "syntax/ast_node_types.h"

#include <initializer_list>

#include "language/type_codes.h"

namespace korvex {
namespace {

// Short names of the meta types, so that the rows read like the node shapes.
constexpr std::uint16_t arg = META_ARG;
// Has no alternatives in metamap, but neither do terminal categories such as `name` or `text`, so
// a count of 0 alone does not tell them apart. It fills the trailing sons of ERROR and parts of
// DECL.
constexpr std::uint16_t any = META_ANY;
constexpr std::uint16_t array_decl_len = META_ARRAY_DECL_LEN;
constexpr std::uint16_t bound = META_BOUND;
// Admits the same nodes as `bound`, an expression or STAR, but is a separate category so that a
// TYPE_LEN length and a DIM upper bound stay distinguishable by meta type.
constexpr std::uint16_t len = META_LEN;
constexpr std::uint16_t common_elt = META_COMMON_ELT;
// The members of one COMMON_ELT are ARRAY_DECL_LEN nodes, so a common block entry can carry its
// own dimensions. The namelist counterpart, `namelist_vars`, admits plain names.
constexpr std::uint16_t common_vars = META_COMMON_VARS;
constexpr std::uint16_t constant = META_CONSTANT;
// One of REPETITIVE, CONDITIONAL or INDUCTIVE. A loop over I = 1, N fits INDUCTIVE: the name I,
// the expressions 1 and N, and an absent fourth son for the step.
constexpr std::uint16_t loop_control = META_LOOP_CONTROL;
constexpr std::uint16_t data_init = META_DATA_INIT;
// Shared by the item lists of PRINT, READ and WRITE and by the targets of DATA_ELT; besides
// expressions it admits IMPLIED_DO, whose own first son is again a list of `data`.
constexpr std::uint16_t data = META_DATA;
constexpr std::uint16_t dim = META_DIM;
constexpr std::uint16_t equiv = META_EQUIV;
constexpr std::uint16_t formal = META_FORMAL;
constexpr std::uint16_t format = META_FORMAT;
// IF holds a list of these instead of one condition and body. Each GUARD has its own expression
// and statement list, so a chain of conditions becomes several guards in order.
constexpr std::uint16_t guard = META_GUARD;
constexpr std::uint16_t implicit_def = META_IMPLICIT_DEF;
constexpr std::uint16_t letters = META_LETTERS;
// A value in a DATA or declaration initializer: either a constant or a REPEAT, which holds a count
// expression and a constant, so 3*0 is one node and not three.
constexpr std::uint16_t init = META_INIT;
constexpr std::uint16_t invocation = META_INVOCATION;
// Admits its alternatives through two further meta types, for specifiers and queries. Those two
// have no short name here because no node row uses them directly; the same goes for the subgroups
// of `expr` and `stmt`.
constexpr std::uint16_t kwd = META_KWD;
constexpr std::uint16_t lbl_def = META_LBL_DEF;
constexpr std::uint16_t lbl_ref = META_LBL_REF;
constexpr std::uint16_t letter = META_LETTER;
// Narrower than `expr`: a name, SUBSCRIPT or SUBSTRING, which is what the left side of an
// ASSIGNMENT takes.
constexpr std::uint16_t var = META_VAR;
constexpr std::uint16_t name = META_NAME;
constexpr std::uint16_t option = META_OPTION;
constexpr std::uint16_t parallel_case = META_PARALLEL_CASE;
constexpr std::uint16_t param_def = META_PARAM_DEF;
constexpr std::uint16_t posting = META_POSTING;
constexpr std::uint16_t post_expr = META_POST_EXPR;
constexpr std::uint16_t expr = META_EXPR;
constexpr std::uint16_t stmt = META_STMT;
constexpr std::uint16_t subprogram = META_SUBPROGRAM;
// Like `var` but without SUBSTRING, so the base of a substring cannot itself be a substring.
constexpr std::uint16_t string_var = META_STRING_VAR;
constexpr std::uint16_t text = META_TEXT;
constexpr std::uint16_t type_name = META_TYPE_NAME;
constexpr std::uint16_t type = META_TYPE;
constexpr std::uint16_t unit = META_UNIT;
constexpr std::uint16_t namelist_elt = META_NAMELIST_ELT;
constexpr std::uint16_t namelist_vars = META_NAMELIST_VARS;

// Son descriptor modifiers: a list of such nodes, an optional son, and an
// optional son that still gets its meta type, status and placeholder.
constexpr std::uint16_t list(std::uint16_t d) { return d | kSonIsList; }
// Sets no placeholder bit, unlike optp(). The flags lie above the low 8 bits, so the meta type is
// still readable through kSonMetaMask: opt(lbl_def) is 0x1000 | 23, or 0x1017.
constexpr std::uint16_t opt(std::uint16_t d) { return d | kSonOptional; }
// Modifiers combine by OR, so nesting order does not matter. optp(list(stmt)) is 38 with the list,
// optional and placeholder bits, or 0x3426.
constexpr std::uint16_t optp(std::uint16_t d) { return d | kSonOptional | kSonOptionalPlaceholder; }

// Row flags.
constexpr int S = 1;  // statement
// In the rows below this flag always comes with S and never with P.
constexpr int C = 2;  // compound (contains a statement list)
// Set on each row that is not compound, except the type-name leaves such as INTEGER or EVENT,
// which have no flags at all.
constexpr int P = 4;  // simple

// Builds one row at compile time, taking the son count from the length of `sons`. The row has room
// for kMaxSons descriptors; a seventh would index past the array during constant evaluation, which
// the compiler rejects. Positions left over stay 0, and 0 is also META_ARG, so readers must stop
// at number_of_sons and not look for a zero.
constexpr nodedef_t Def(const char* nodename, int flags, int inson,
                        std::initializer_list<std::uint16_t> sons = {}) {
  // Filled by position, so this must follow the field order of nodedef_t. `inson` and the son
  // count are both ints, and swapping them would still compile.
  nodedef_t row{
      nodename,         inson, static_cast<int>(sons.size()), (flags & S) != 0, (flags & C) != 0,
      (flags & P) != 0, {}};
  int i = 0;
  for (std::uint16_t son : sons) row.sons[i++] = son;
  return row;
}

// Cannot clash with a real position because `inson` counts from 1: DO gives 5 for its statement
// list, which is stored at sons[4].
constexpr int kNone = 0;  // no inner statement list

// The row index is the node type, so the order must match NodeType exactly: "DO" has to be at
// index 39. Nothing compares the names with the enum, so a swapped pair of rows would compile and
// give both types the wrong shape. A new type needs an enumerator, a row at the same index and a
// larger kNumNodeTypes. Too many rows is a compile error, but a missing last row is silently
// zero-filled and then counts as undefined.
constexpr nodedef_t kDefinedRows[kNumNodeTypes] = {
    Def("FREED_NODE", P, kNone),
    Def("NULL_NODE", P, kNone),
    Def("LIST_OF_NODES", P, kNone),
    Def("ERROR", S | P, kNone, {text, any, any, any, any, any}),
    Def("PLACE_HOLDER", P, kNone),
    Def("GLOBAL", S | C, 1, {list(subprogram)}),
    Def("FUNCTION", S | C, 6,
        {opt(lbl_def), opt(lbl_def), type, name, optp(list(formal)), optp(list(stmt))}),
    Def("PROGRAM", S | C, 4, {opt(lbl_def), opt(lbl_def), optp(name), optp(list(stmt))}),
    Def("SUBROUTINE", S | C, 5,
        {opt(lbl_def), opt(lbl_def), name, optp(list(formal)), optp(list(stmt))}),
    Def("BLOCK_DATA", S | C, 4, {opt(lbl_def), opt(lbl_def), optp(name), optp(list(stmt))}),
    Def("COMMON", S | P, kNone, {opt(lbl_def), list(common_elt)}),
    Def("COMMON_ELT", P, kNone, {optp(name), list(common_vars)}),
    Def("DIMENSION", S | P, kNone, {opt(lbl_def), list(array_decl_len)}),
    Def("EQUIVALENCE", S | P, kNone, {opt(lbl_def), list(equiv)}),
    Def("EQUIV_ELT", P, kNone, {list(var)}),
    Def("TYPE_STATEMENT", S | P, kNone, {opt(lbl_def), type, list(array_decl_len)}),
    Def("ARRAY_DECL_LEN", P, kNone, {name, opt(len), optp(list(dim)), opt(list(init))}),
    Def("EXTERNAL", S | P, kNone, {opt(lbl_def), list(name)}),
    Def("IMPLICIT", S | P, kNone, {opt(lbl_def), list(implicit_def)}),
    Def("IMPLICIT_ELT", P, kNone, {type, list(letters)}),
    Def("IMPLICIT_PAIR", P, kNone, {letter, letter}),
    Def("INTRINSIC", S | P, kNone, {opt(lbl_def), list(name)}),
    Def("PARAMETER", S | P, kNone, {opt(lbl_def), list(param_def)}),
    Def("PARAM_ELT", P, kNone, {name, expr}),
    Def("SAVE", S | P, kNone, {opt(lbl_def), list(name)}),
    Def("COMMENT", S | P, kNone, {optp(text)}),
    Def("ENTRY", S | P, kNone, {opt(lbl_def), name, optp(list(formal))}),
    Def("DATA", S | P, kNone, {opt(lbl_def), list(data_init)}),
    Def("IMPLIED_DO", P, kNone, {list(data), name, expr, expr, opt(expr)}),
    Def("DATA_ELT", P, kNone, {list(data), list(init)}),
    Def("STMT_FUNCTION", S | P, kNone, {opt(lbl_def), name, optp(list(formal)), expr}),
    Def("FORMAT", S | P, kNone, {lbl_def, text}),
    Def("ASSIGN", S | P, kNone, {opt(lbl_def), lbl_ref, name}),
    Def("ASSIGNMENT", S | P, kNone, {opt(lbl_def), var, expr}),
    Def("BACKSPACE_SHORT", S | P, kNone, {opt(lbl_def), unit}),
    Def("BACKSPACE_LONG", S | P, kNone, {opt(lbl_def), list(kwd)}),
    Def("CALL", S | P, kNone, {opt(lbl_def), invocation}),
    Def("CLOSE", S | P, kNone, {opt(lbl_def), list(kwd)}),
    Def("CONTINUE", S | P, kNone, {optp(lbl_def)}),
    Def("DO", S | C, 5, {opt(lbl_def), opt(lbl_def), lbl_ref, loop_control, optp(list(stmt))}),
    Def("ENDFILE_SHORT", S | P, kNone, {opt(lbl_def), unit}),
    Def("ENDFILE_LONG", S | P, kNone, {opt(lbl_def), list(kwd)}),
    Def("ASSIGNED_GOTO", S | P, kNone, {opt(lbl_def), name, optp(list(lbl_ref))}),
    Def("COMPUTED_GOTO", S | P, kNone, {opt(lbl_def), list(lbl_ref), expr}),
    Def("GOTO", S | P, kNone, {opt(lbl_def), lbl_ref}),
    Def("ARITHMETIC_IF", S | P, kNone, {opt(lbl_def), expr, lbl_ref, lbl_ref, lbl_ref}),
    Def("IF", S | C, 3, {opt(lbl_def), opt(lbl_def), list(guard)}),
    Def("LOGICAL_IF", S | C, 3, {opt(lbl_def), expr, list(stmt)}),
    Def("GUARD", S | C, 3, {opt(lbl_def), expr, list(stmt)}),
    Def("INQUIRE", S | P, kNone, {opt(lbl_def), list(kwd)}),
    Def("OPEN", S | P, kNone, {opt(lbl_def), list(kwd)}),
    Def("PAUSE", S | P, kNone, {opt(lbl_def), optp(constant)}),
    Def("PRINT", S | P, kNone, {opt(lbl_def), format, optp(list(data))}),
    Def("READ_SHORT", S | P, kNone, {opt(lbl_def), format, optp(list(data))}),
    Def("READ_LONG", S | P, kNone, {opt(lbl_def), list(kwd), optp(list(data))}),
    Def("RETURN", S | P, kNone, {opt(lbl_def), optp(expr)}),
    Def("REWIND_SHORT", S | P, kNone, {opt(lbl_def), unit}),
    Def("REWIND_LONG", S | P, kNone, {opt(lbl_def), list(kwd)}),
    Def("STOP", S | P, kNone, {opt(lbl_def), optp(constant)}),
    Def("WRITE", S | P, kNone, {opt(lbl_def), list(kwd), optp(list(data))}),
    Def("AT", S | P, kNone, {opt(lbl_def), lbl_ref}),
    Def("DEBUG", S | C, 4, {opt(lbl_def), opt(lbl_def), list(option), optp(list(stmt))}),
    Def("TRACEON", S | P, kNone, {opt(lbl_def)}),
    Def("TRACEOFF", S | P, kNone, {opt(lbl_def)}),
    Def("UNIT", P, kNone, {constant}),
    Def("SUBCHK", P, kNone, {optp(list(name))}),
    Def("TRACE", P, kNone),
    Def("INIT", P, kNone, {optp(list(name))}),
    Def("SUBTRACE", P, kNone),
    Def("TASK", S | P, kNone, {opt(lbl_def), invocation, posting}),
    Def("VALUE_PARAMETER", P, kNone, {expr}),
    Def("PARALLEL", S | C, 6,
        {opt(lbl_def), opt(lbl_def), var, expr, list(stmt), list(parallel_case)}),
    Def("PARALLEL_CASE", S | C, 3, {opt(lbl_def), list(expr), list(stmt)}),
    Def("DO_ALL", S | C, 5, {opt(lbl_def), opt(lbl_def), lbl_ref, loop_control, optp(list(stmt))}),
    Def("TASK_COMMON", S | P, kNone, {opt(lbl_def), list(common_elt)}),
    Def("LOCK", S | P, kNone, {opt(lbl_def), var}),
    Def("UNLOCK", S | P, kNone, {opt(lbl_def), var}),
    Def("WAIT", S | P, kNone, {opt(lbl_def), var, optp(expr)}),
    Def("POST", S | P, kNone, {opt(lbl_def), posting}),
    Def("POSTING", P, kNone, {var, optp(post_expr)}),
    Def("POST_TO", P, kNone, {expr}),
    Def("POST_INC", P, kNone, {expr}),
    Def("CLEAR", S | P, kNone, {opt(lbl_def), var}),
    Def("SET_BARRIER", S | P, kNone, {opt(lbl_def), var, expr}),
    Def("BLOCK", S | P, kNone, {opt(lbl_def), var}),
    Def("SEMAPHORE", 0, kNone),
    Def("EVENT", 0, kNone),
    Def("BARRIER", 0, kNone),
    Def("SUBSCRIPT", P, kNone, {name, list(expr)}),
    Def("SUBSTRING", P, kNone, {string_var, optp(expr), optp(expr)}),
    Def("INVOCATION", P, kNone, {name, optp(list(arg))}),
    Def("BINARY_EXPONENT", P, kNone, {expr, expr}),
    Def("BINARY_TIMES", P, kNone, {expr, expr}),
    Def("BINARY_DIVIDE", P, kNone, {expr, expr}),
    Def("BINARY_PLUS", P, kNone, {expr, expr}),
    Def("BINARY_MINUS", P, kNone, {expr, expr}),
    Def("BINARY_CONCAT", P, kNone, {expr, expr}),
    Def("BINARY_AND", P, kNone, {expr, expr}),
    Def("BINARY_OR", P, kNone, {expr, expr}),
    Def("BINARY_EQ", P, kNone, {expr, expr}),
    Def("BINARY_NE", P, kNone, {expr, expr}),
    Def("BINARY_GE", P, kNone, {expr, expr}),
    Def("BINARY_GT", P, kNone, {expr, expr}),
    Def("BINARY_LE", P, kNone, {expr, expr}),
    Def("BINARY_LT", P, kNone, {expr, expr}),
    Def("BINARY_EQV", P, kNone, {expr, expr}),
    Def("BINARY_NEQV", P, kNone, {expr, expr}),
    Def("UNARY_MINUS", P, kNone, {expr}),
    Def("UNARY_NOT", P, kNone, {expr}),
    Def("CONDITIONAL", P, kNone, {expr}),
    Def("INDUCTIVE", P, kNone, {name, expr, expr, opt(expr)}),
    Def("REPETITIVE", P, kNone, {expr}),
    Def("INTEGER", 0, kNone),
    Def("REAL", 0, kNone),
    Def("CHARACTER", 0, kNone),
    Def("DOUBLE_PRECISION", 0, kNone),
    Def("COMPLEX", 0, kNone),
    Def("LOGICAL", 0, kNone),
    Def("EXACT", 0, kNone),
    Def("EXIST_QUERY", P, kNone, {var}),
    Def("OPENED_QUERY", P, kNone, {var}),
    Def("NUMBER_QUERY", P, kNone, {var}),
    Def("NAMED_QUERY", P, kNone, {var}),
    Def("NAME_QUERY", P, kNone, {var}),
    Def("ACCESS_QUERY", P, kNone, {var}),
    Def("SEQUENTIAL_QUERY", P, kNone, {var}),
    Def("DIRECT_QUERY", P, kNone, {var}),
    Def("FORM_QUERY", P, kNone, {var}),
    Def("FORMATTED_QUERY", P, kNone, {var}),
    Def("UNFORMATTED_QUERY", P, kNone, {var}),
    Def("RECL_QUERY", P, kNone, {var}),
    Def("BLANK_QUERY", P, kNone, {var}),
    Def("NEXTREC_QUERY", P, kNone, {var}),
    Def("IOSTAT_QUERY", P, kNone, {var}),
    Def("FILE_SPECIFY", P, kNone, {expr}),
    Def("FMT_SPECIFY", P, kNone, {format}),
    Def("REC_SPECIFY", P, kNone, {expr}),
    Def("END_SPECIFY", P, kNone, {lbl_ref}),
    Def("STATUS_SPECIFY", P, kNone, {expr}),
    Def("ACCESS_SPECIFY", P, kNone, {expr}),
    Def("FORM_SPECIFY", P, kNone, {expr}),
    Def("RECL_SPECIFY", P, kNone, {expr}),
    Def("BLANK_SPECIFY", P, kNone, {expr}),
    Def("UNIT_SPECIFY", P, kNone, {unit}),
    Def("ERR_SPECIFY", P, kNone, {lbl_ref}),
    Def("LABEL_DEF", P, kNone),
    Def("LABEL_REF", P, kNone),
    Def("COMPLEX_CONSTANT", P, kNone, {constant, constant}),
    Def("CONSTANT", P, kNone),
    Def("LETTER", P, kNone),
    Def("TEXT", P, kNone),
    Def("IDENTIFIER", P, kNone),
    Def("STAR", P, kNone),
    Def("RETURN_LABEL", P, kNone, {lbl_ref}),
    Def("TYPE_LEN", P, kNone, {type_name, opt(len)}),
    Def("DIM", P, kNone, {expr, bound}),
    Def("REPEAT", P, kNone, {expr, constant}),
    Def("DECL", P, kNone, {optp(type), optp(list(any)), optp(any)}),
    Def("PARALLELLOOP", S | C, 5,
        {opt(lbl_def), opt(lbl_def), lbl_ref, loop_control, optp(list(stmt))}),
    Def("PRIVATE", S | P, 2, {opt(lbl_def), list(name)}),
    Def("STOPLOOP", S | P, 2, {opt(lbl_def), opt(lbl_ref)}),
    Def("NONE", P, kNone),
    Def("DOUBLE_COMPLEX", 0, kNone),
    Def("NAMELIST", S | P, kNone, {opt(lbl_def), list(namelist_elt)}),
    Def("NAMELIST_ELT", P, kNone, {optp(name), list(namelist_vars)}),
    Def("NML_SPECIFY", P, kNone, {expr}),
};

// The full table keeps room for kNodeInfoCapacity rows; the rest are undefined.
constexpr std::array<nodedef_t, kNodeInfoCapacity> MakeFortranRows() {
  // The empty braces matter: they leave `nodename` null in the rows from 166 to 331, and
  // ast_node_def() recognises undefined types by that null.
  std::array<nodedef_t, kNodeInfoCapacity> rows{};
  for (int i = 0; i < kNumNodeTypes; ++i) rows[i] = kDefinedRows[i];
  return rows;
}

// Has static storage, so the pointer that fortran_nodeinfo takes from it stays valid for the whole
// run.
constexpr std::array<nodedef_t, kNodeInfoCapacity> kFortranRows = MakeFortranRows();

// Encodes a meta type as an alternative: M(META_EXPR) is 512 + 33 = 545. The base lies above
// kNodeInfoCapacity, so such a value cannot be mistaken for a node type.
constexpr std::uint16_t M(int meta) {
  return static_cast<std::uint16_t>(kMetaAlternativeBase + meta);
}

// Counterpart of Def() for metamap rows. Without alternatives the count is 0. The array holds
// kMaxMetaAlternatives entries and "query_kwd" already uses all 15, so a further query node needs
// that constant raised first.
constexpr metamap_t Meta(const char* metaname,
                         std::initializer_list<std::uint16_t> alternatives = {}) {
  metamap_t row{metaname, 0, static_cast<int>(alternatives.size()), {}};
  int i = 0;
  for (std::uint16_t alternative : alternatives) row.exp[i++] = alternative;
  return row;
}

}  // namespace

// Capacity covers the undefined rows too, so an index below it is in bounds but may still name no
// type. Code that wants a usable row should go through ast_node_def().
const AstNodeInfo fortran_nodeinfo{kFortranRows.data(), kNodeInfoCapacity};

// Indexed by MetaType, so rows must keep the enum's order. Alternatives can nest: DO (39) is not
// listed under "stmt" itself but is reached through 552, which is 512 + META_CONTROL_STMT. A
// membership test therefore has to follow values of 512 and above into their own rows. The nesting
// has no cycles, so such a search ends; new alternatives must keep it that way.
const metamap_t metamap[kNumMetaTypes] = {
    Meta("arg", {M(META_EXPR), RETURN_LABEL}),
    Meta("any"),
    Meta("array_decl_len", {ARRAY_DECL_LEN}),
    Meta("bound", {M(META_EXPR), STAR}),
    Meta("len", {M(META_EXPR), STAR}),
    Meta("common_elt", {COMMON_ELT}),
    Meta("common_vars", {ARRAY_DECL_LEN}),
    Meta("constant"),
    Meta("loop_control", {REPETITIVE, CONDITIONAL, INDUCTIVE}),
    Meta("data_init", {DATA_ELT}),
    Meta("data", {M(META_EXPR), IMPLIED_DO}),
    Meta("dim", {DIM}),
    Meta("equiv", {EQUIV_ELT}),
    Meta("formal", {M(META_NAME), STAR}),
    Meta("format", {M(META_LBL_REF), M(META_EXPR), STAR}),
    Meta("guard", {GUARD}),
    Meta("implicit_def", {IMPLICIT_ELT}),
    Meta("letters", {IMPLICIT_PAIR, M(META_LETTER)}),
    Meta("init", {REPEAT, M(META_CONSTANT)}),
    Meta("invocation", {INVOCATION}),
    Meta("kwd", {M(META_SPECIFY_KWD), M(META_QUERY_KWD)}),
    Meta("specify_kwd",
         {ACCESS_SPECIFY, BLANK_SPECIFY, END_SPECIFY, ERR_SPECIFY, FILE_SPECIFY, FMT_SPECIFY,
          FORM_SPECIFY, REC_SPECIFY, RECL_SPECIFY, STATUS_SPECIFY, UNIT_SPECIFY}),
    Meta("query_kwd",
         {ACCESS_QUERY, BLANK_QUERY, DIRECT_QUERY, EXIST_QUERY, FORM_QUERY, FORMATTED_QUERY,
          IOSTAT_QUERY, NAME_QUERY, NAMED_QUERY, NEXTREC_QUERY, NUMBER_QUERY, OPENED_QUERY,
          RECL_QUERY, SEQUENTIAL_QUERY, UNFORMATTED_QUERY}),
    Meta("lbl_def"),
    Meta("lbl_ref"),
    Meta("letter"),
    Meta("var", {M(META_NAME), SUBSCRIPT, SUBSTRING}),
    Meta("name"),
    Meta("option", {UNIT, SUBCHK, TRACE, INIT, SUBTRACE}),
    Meta("parallel_case", {PARALLEL_CASE}),
    Meta("param_def", {PARAM_ELT}),
    Meta("posting", {POSTING}),
    Meta("post_expr", {POST_TO, POST_INC}),
    Meta("expr", {M(META_CONSTANT), M(META_NAME), SUBSCRIPT, INVOCATION, M(META_ARITH_EXPR),
                  M(META_STRING_EXPR), M(META_RELATIONAL_EXPR), M(META_LOGICAL_EXPR)}),
    Meta("arith_expr", {UNARY_MINUS, BINARY_PLUS, BINARY_MINUS, BINARY_TIMES, BINARY_DIVIDE,
                        BINARY_EXPONENT, COMPLEX_CONSTANT}),
    Meta("string_expr", {SUBSTRING, BINARY_CONCAT}),
    Meta("relational_expr", {BINARY_EQ, BINARY_NE, BINARY_GE, BINARY_GT, BINARY_LE, BINARY_LT}),
    Meta("logical_expr", {UNARY_NOT, BINARY_AND, BINARY_OR, BINARY_EQV, BINARY_NEQV}),
    Meta("stmt", {ASSIGNMENT, COMMENT, CONTINUE, M(META_SPECIFICATION_STMT), M(META_CONTROL_STMT),
                  M(META_IO_STMT), M(META_FENNMARK_STMT), M(META_DEBUG_STMT)}),
    Meta("specification_stmt",
         {COMMON, DATA, DIMENSION, ENTRY, EQUIVALENCE, EXTERNAL, STMT_FUNCTION, IMPLICIT, INTRINSIC,
          PARAMETER, SAVE, TYPE_STATEMENT}),
    Meta("control_stmt", {CALL, DO, GOTO, COMPUTED_GOTO, ASSIGNED_GOTO, IF, LOGICAL_IF,
                          ARITHMETIC_IF, PAUSE, RETURN, STOP}),
    Meta("io_stmt",
         {BACKSPACE_SHORT, BACKSPACE_LONG, CLOSE, ENDFILE_SHORT, ENDFILE_LONG, FORMAT, INQUIRE,
          OPEN, PRINT, READ_SHORT, READ_LONG, REWIND_SHORT, REWIND_LONG, WRITE}),
    Meta("fennmark_stmt", {BLOCK, CLEAR, TASK, DO_ALL, LOCK, PARALLEL, POST, SET_BARRIER,
                           TASK_COMMON, UNLOCK, WAIT}),
    Meta("debug_stmt", {AT, TRACEON, TRACEOFF}),
    Meta("subprogram", {COMMENT, PROGRAM, FUNCTION, SUBROUTINE, BLOCK_DATA, DEBUG}),
    Meta("string_var", {M(META_NAME), SUBSCRIPT}),
    Meta("text"),
    Meta("type_name", {BARRIER, CHARACTER, COMPLEX, DOUBLE_PRECISION, EVENT, EXACT, INTEGER,
                       LOGICAL, REAL, SEMAPHORE}),
    Meta("type", {TYPE_LEN}),
    Meta("unit", {M(META_EXPR), STAR}),
    Meta("namelist_elt", {NAMELIST_ELT}),
    Meta("namelist_vars", {M(META_NAME)}),
};

// Two checks decide whether a type is defined: the range, then the name. 165 gives the NML_SPECIFY
// row, 166 is in range but has no name, and 332 is out of range; the last two both give null. The
// result points into the static table and must not be freed.
const nodedef_t* ast_node_def(int node_type) {
  if (node_type < 0 || node_type >= fortran_nodeinfo.capacity) return nullptr;
  const nodedef_t* row = &fortran_nodeinfo.rows[node_type];
  return row->nodename != nullptr ? row : nullptr;
}

// Gives printable text for any integer, so it can be used in messages about damaged nodes without
// a check beforehand.
const char* ast_node_type_name(int node_type) {
  const nodedef_t* row = ast_node_def(node_type);
  return row != nullptr ? row->nodename : "UNKNOWN_NODE_TYPE";
}

// The range check is enough here, because all kNumMetaTypes rows have a name; metamap has no spare
// rows like the node table.
const char* ast_meta_type_name(int meta_type) {
  return meta_type >= 0 && meta_type < kNumMetaTypes ? metamap[meta_type].metaname
                                                     : "UNKNOWN_META_TYPE";
}

namespace {

// Pairs two separate numberings: `node_type` is a NodeType value from the tree, `type_code` one of
// the TYPE_ constants. For INTEGER these are 112 and 1.
struct TypeNameLeaf {
  int node_type;
  int type_code;
};

// Searched from the front by node_type_to_type(). Each node type appears once, so the order does
// not affect the result.
constexpr TypeNameLeaf kTypeNameLeaves[] = {
    {INTEGER, TYPE_INTEGER},
    {REAL, TYPE_REAL},
    {DOUBLE_PRECISION, TYPE_DOUBLE_PRECISION},
    {COMPLEX, TYPE_COMPLEX},
    {DOUBLE_COMPLEX, TYPE_DOUBLE_COMPLEX},
    {LOGICAL, TYPE_LOGICAL},
    {CHARACTER, TYPE_CHARACTER},
    {EVENT, TYPE_EVENT},
    {SEMAPHORE, TYPE_SEMAPHORE},
    {BARRIER, TYPE_BARRIER},
};

}  // namespace

// Expects the type-name leaf itself. A TYPE_LEN node matches no entry and gives TYPE_UNKNOWN, so
// callers holding one must pass the type of its first son.
int node_type_to_type(int node_type) {
  for (const TypeNameLeaf& leaf : kTypeNameLeaves) {
    if (leaf.node_type == node_type) return leaf.type_code;
  }
  return TYPE_UNKNOWN;
}

// Takes a type code, not a node type: for an INTEGER leaf, convert 112 with node_type_to_type()
// first and pass the resulting 1.
const char* gen_type_get_text(int type_code) { return TypeName(type_code); }
const char* gen_type_get_text_short(int type_code) { return TypeShortName(type_code); }

}  // namespace korvex
