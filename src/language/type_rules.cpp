// The type-combination tables of the Fortran operators and of assignment, and
// the operator rules that pick a table and convert the operands.
#include "language/type_rules.h"

namespace korvex {
namespace {

using namespace short_type;

// The core of every table covers the expression types UNKNOWN .. EXACT_PRECISION.
constexpr int kNumCoreTypes = TYPE_EXACT_PRECISION + 1;
using CoreBinaryTable = TypeCode[kNumCoreTypes][kNumCoreTypes];
using CoreUnaryTable = TypeCode[kNumCoreTypes];

// Beyond the core lie "no type" and the synchronisation types EVENT, SEMAPHORE
// and BARRIER. They combine to ERROR except where a table's SyncRule says what a
// synchronisation type gives with itself or with UNKNOWN. SAME stands for the
// synchronisation type itself.
constexpr TypeCode SAME = static_cast<TypeCode>(-1);

struct SyncRule {
  TypeCode with_itself;
  TypeCode unknown_left;   // UNKNOWN on the left, the synchronisation type on the right
  TypeCode unknown_right;  // the synchronisation type on the left, UNKNOWN on the right
};

// clang-format off
//                                   with_itself  unknown_left  unknown_right
constexpr SyncRule kSyncNever     = {ERR,         ERR,          ERR};
constexpr SyncRule kSyncEq        = {LGCL,        UNKN,         UNKN};
constexpr SyncRule kSyncEqArg     = {SAME,        UNKN,         UNKN};
constexpr SyncRule kSyncAssign    = {SAME,        UNKN,         ERR};
constexpr SyncRule kSyncRhsAssign = {SAME,        SAME,         SAME};
// clang-format on

constexpr bool IsSyncType(int type) { return type >= TYPE_EVENT && type <= TYPE_BARRIER; }

constexpr TypeCode BeyondCore(const SyncRule& rule, int left, int right) {
  TypeCode entry = ERR;
  int sync = TYPE_ERROR;
  if (IsSyncType(left) && left == right) {
    entry = rule.with_itself;
    sync = left;
  } else if (left == TYPE_UNKNOWN && IsSyncType(right)) {
    entry = rule.unknown_left;
    sync = right;
  } else if (IsSyncType(left) && right == TYPE_UNKNOWN) {
    entry = rule.unknown_right;
    sync = left;
  }
  return entry == SAME ? static_cast<TypeCode>(sync) : entry;
}

constexpr BinaryTypeMap Extend(const CoreBinaryTable& core, const SyncRule& rule) {
  BinaryTypeMap map{};
  for (int left = 0; left < kNumTypeCodes; ++left) {
    for (int right = 0; right < kNumTypeCodes; ++right) {
      const bool in_core = left < kNumCoreTypes && right < kNumCoreTypes;
      map[left][right] = in_core ? core[left][right] : BeyondCore(rule, left, right);
    }
  }
  return map;
}

constexpr UnaryTypeMap Extend(const CoreUnaryTable& core) {
  UnaryTypeMap map{};
  for (int operand = 0; operand < kNumTypeCodes; ++operand) {
    map[operand] = operand < kNumCoreTypes ? core[operand] : ERR;
  }
  return map;
}

// Rows are the left operand's type, columns the right operand's.
// clang-format off
// Arithmetic: + - * /.
constexpr CoreBinaryTable kMultCore = {
    //          UNKN  INT   REAL  DBLP  CPLX  DCPX  LGCL  LABL  CHAR  ERR   EXAC
    /* UNKN */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* INT  */ {UNKN, INT,  REAL, DBLP, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, EXAC},
    /* REAL */ {UNKN, REAL, REAL, DBLP, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, EXAC},
    /* DBLP */ {UNKN, DBLP, DBLP, DBLP, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, EXAC},
    /* CPLX */ {UNKN, CPLX, CPLX, CPLX, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, ERR},
    /* DCPX */ {UNKN, DCPX, DCPX, DCPX, DCPX, DCPX, ERR,  ERR,  ERR,  UNKN, ERR},
    /* LGCL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* LABL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* CHAR */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  CHAR, UNKN, ERR},
    /* ERR  */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* EXAC */ {UNKN, EXAC, EXAC, EXAC, ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, EXAC},
};

// Exponentiation.
constexpr CoreBinaryTable kExpCore = {
    //          UNKN  INT   REAL  DBLP  CPLX  DCPX  LGCL  LABL  CHAR  ERR   EXAC
    /* UNKN */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* INT  */ {UNKN, INT,  REAL, DBLP, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, EXAC},
    /* REAL */ {UNKN, REAL, REAL, DBLP, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, EXAC},
    /* DBLP */ {UNKN, DBLP, DBLP, DBLP, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, DBLP},
    /* CPLX */ {UNKN, CPLX, CPLX, CPLX, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, ERR},
    /* DCPX */ {UNKN, DCPX, DCPX, DCPX, DCPX, DCPX, ERR,  ERR,  ERR,  UNKN, ERR},
    /* LGCL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* LABL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* CHAR */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* ERR  */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* EXAC */ {UNKN, EXAC, EXAC, EXAC, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  EXAC},
};

// Ordering comparisons: .ge. .gt. .le. .lt.
constexpr CoreBinaryTable kGeCore = {
    //          UNKN  INT   REAL  DBLP  CPLX  DCPX  LGCL  LABL  CHAR  ERR   EXAC
    /* UNKN */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* INT  */ {UNKN, LGCL, LGCL, LGCL, ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, LGCL},
    /* REAL */ {UNKN, LGCL, LGCL, LGCL, ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, LGCL},
    /* DBLP */ {UNKN, LGCL, LGCL, LGCL, ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, LGCL},
    /* CPLX */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* DCPX */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* LGCL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* LABL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* CHAR */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  LGCL, UNKN, ERR},
    /* ERR  */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* EXAC */ {UNKN, LGCL, LGCL, LGCL, ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, LGCL},
};

// The type both operands of an ordering comparison are converted to.
constexpr CoreBinaryTable kGeArgCore = {
    //          UNKN  INT   REAL  DBLP  CPLX  DCPX  LGCL  LABL  CHAR  ERR   EXAC
    /* UNKN */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* INT  */ {UNKN, INT,  REAL, DBLP, ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, DBLP},
    /* REAL */ {UNKN, REAL, REAL, DBLP, ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, DBLP},
    /* DBLP */ {UNKN, DBLP, DBLP, DBLP, ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, DBLP},
    /* CPLX */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* DCPX */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* LGCL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* LABL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* CHAR */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  CHAR, UNKN, ERR},
    /* ERR  */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* EXAC */ {UNKN, DBLP, DBLP, DBLP, ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, DBLP},
};

// Equality comparisons: .eq. .ne.
constexpr CoreBinaryTable kEqCore = {
    //          UNKN  INT   REAL  DBLP  CPLX  DCPX  LGCL  LABL  CHAR  ERR   EXAC
    /* UNKN */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* INT  */ {UNKN, LGCL, LGCL, LGCL, LGCL, LGCL, ERR,  ERR,  ERR,  UNKN, LGCL},
    /* REAL */ {UNKN, LGCL, LGCL, LGCL, LGCL, LGCL, ERR,  ERR,  ERR,  UNKN, LGCL},
    /* DBLP */ {UNKN, LGCL, LGCL, LGCL, LGCL, LGCL, ERR,  ERR,  ERR,  UNKN, LGCL},
    /* CPLX */ {UNKN, LGCL, LGCL, LGCL, LGCL, LGCL, ERR,  ERR,  ERR,  UNKN, ERR},
    /* DCPX */ {UNKN, LGCL, LGCL, LGCL, LGCL, LGCL, ERR,  ERR,  ERR,  UNKN, ERR},
    /* LGCL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  LGCL, ERR,  ERR,  UNKN, ERR},
    /* LABL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* CHAR */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  LGCL, UNKN, ERR},
    /* ERR  */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* EXAC */ {UNKN, LGCL, LGCL, LGCL, ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, LGCL},
};

// The type both operands of an equality comparison are converted to.
constexpr CoreBinaryTable kEqArgCore = {
    //          UNKN  INT   REAL  DBLP  CPLX  DCPX  LGCL  LABL  CHAR  ERR   EXAC
    /* UNKN */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* INT  */ {UNKN, INT,  REAL, DBLP, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, DBLP},
    /* REAL */ {UNKN, REAL, REAL, DBLP, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, DBLP},
    /* DBLP */ {UNKN, DBLP, DBLP, DBLP, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, DBLP},
    /* CPLX */ {UNKN, CPLX, CPLX, CPLX, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, CPLX},
    /* DCPX */ {UNKN, DCPX, DCPX, DCPX, DCPX, DCPX, ERR,  ERR,  ERR,  UNKN, DCPX},
    /* LGCL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  LGCL, ERR,  ERR,  UNKN, ERR},
    /* LABL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* CHAR */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  CHAR, UNKN, ERR},
    /* ERR  */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* EXAC */ {UNKN, DBLP, DBLP, DBLP, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, DBLP},
};

// Assignment [variable][expression]: ERROR marks incompatible sides.
constexpr CoreBinaryTable kAssignCore = {
    //          UNKN  INT   REAL  DBLP  CPLX  DCPX  LGCL  LABL  CHAR  ERR   EXAC
    /* UNKN */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* INT  */ {UNKN, INT,  INT,  INT,  INT,  INT,  ERR,  ERR,  ERR,  UNKN, INT},
    /* REAL */ {UNKN, REAL, REAL, REAL, REAL, REAL, ERR,  ERR,  ERR,  UNKN, REAL},
    /* DBLP */ {UNKN, DBLP, DBLP, DBLP, DBLP, DBLP, ERR,  ERR,  ERR,  UNKN, DBLP},
    /* CPLX */ {UNKN, CPLX, CPLX, CPLX, CPLX, CPLX, ERR,  ERR,  ERR,  UNKN, CPLX},
    /* DCPX */ {UNKN, DCPX, DCPX, DCPX, DCPX, DCPX, ERR,  ERR,  ERR,  UNKN, DCPX},
    /* LGCL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  LGCL, ERR,  ERR,  UNKN, ERR},
    /* LABL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  LABL, ERR,  UNKN, ERR},
    /* CHAR */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  CHAR, UNKN, ERR},
    /* ERR  */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* EXAC */ {UNKN, EXAC, EXAC, EXAC, EXAC, EXAC, ERR,  ERR,  ERR,  UNKN, EXAC},
};

// Assignment [variable][expression]: the type the expression is converted to.
constexpr CoreBinaryTable kRhsAssignCore = {
    //          UNKN  INT   REAL  DBLP  CPLX  DCPX  LGCL  LABL  CHAR  ERR   EXAC
    /* UNKN */ {UNKN, INT,  REAL, DBLP, CPLX, DCPX, LGCL, LABL, CHAR, UNKN, EXAC},
    /* INT  */ {UNKN, INT,  INT,  INT,  INT,  INT,  LGCL, LABL, CHAR, UNKN, INT},
    /* REAL */ {UNKN, REAL, REAL, REAL, REAL, REAL, LGCL, LABL, CHAR, UNKN, REAL},
    /* DBLP */ {UNKN, DBLP, DBLP, DBLP, DBLP, DBLP, LGCL, LABL, CHAR, UNKN, DBLP},
    /* CPLX */ {UNKN, CPLX, CPLX, CPLX, CPLX, CPLX, LGCL, LABL, CHAR, UNKN, CPLX},
    /* DCPX */ {UNKN, DCPX, DCPX, DCPX, DCPX, DCPX, LGCL, LABL, CHAR, UNKN, DCPX},
    /* LGCL */ {UNKN, INT,  REAL, DBLP, CPLX, DCPX, LGCL, LABL, CHAR, UNKN, EXAC},
    /* LABL */ {UNKN, INT,  REAL, DBLP, CPLX, DCPX, LGCL, LABL, CHAR, UNKN, EXAC},
    /* CHAR */ {UNKN, INT,  REAL, DBLP, CPLX, DCPX, LGCL, LABL, CHAR, UNKN, EXAC},
    /* ERR  */ {UNKN, INT,  REAL, DBLP, CPLX, DCPX, LGCL, LABL, CHAR, UNKN, EXAC},
    /* EXAC */ {UNKN, EXAC, EXAC, EXAC, ERR,  DCPX, LGCL, LABL, CHAR, UNKN, EXAC},
};

// Logical operators: .and. .or. .eqv. .neqv.
constexpr CoreBinaryTable kAndCore = {
    //          UNKN  INT   REAL  DBLP  CPLX  DCPX  LGCL  LABL  CHAR  ERR   EXAC
    /* UNKN */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* INT  */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* REAL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* DBLP */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* CPLX */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* DCPX */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* LGCL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  LGCL, ERR,  ERR,  UNKN, ERR},
    /* LABL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* CHAR */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* ERR  */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* EXAC */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
};

// Concatenation.
constexpr CoreBinaryTable kConcatCore = {
    //          UNKN  INT   REAL  DBLP  CPLX  DCPX  LGCL  LABL  CHAR  ERR   EXAC
    /* UNKN */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* INT  */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* REAL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* DBLP */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* CPLX */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* DCPX */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* LGCL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* LABL */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
    /* CHAR */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  CHAR, UNKN, ERR},
    /* ERR  */ {UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN, UNKN},
    /* EXAC */ {UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  ERR,  UNKN, ERR},
};

// Unary minus.
constexpr CoreUnaryTable kMinusCore = {
    // UNKN  INT   REAL  DBLP  CPLX  DCPX  LGCL  LABL  CHAR  ERR   EXAC
       UNKN, INT,  REAL, DBLP, CPLX, DCPX, ERR,  ERR,  ERR,  UNKN, EXAC,
};

// .not.
constexpr CoreUnaryTable kNotCore = {
    // UNKN  INT   REAL  DBLP  CPLX  DCPX  LGCL  LABL  CHAR  ERR   EXAC
       UNKN, ERR,  ERR,  ERR,  ERR,  ERR,  LGCL, ERR,  ERR,  ERR,  ERR,
};
// clang-format on

}  // namespace

constexpr BinaryTypeMap mult_type_map = Extend(kMultCore, kSyncNever);
constexpr BinaryTypeMap exp_type_map = Extend(kExpCore, kSyncNever);
constexpr BinaryTypeMap ge_type_map = Extend(kGeCore, kSyncNever);
constexpr BinaryTypeMap ge_arg_type_map = Extend(kGeArgCore, kSyncNever);
constexpr BinaryTypeMap eq_type_map = Extend(kEqCore, kSyncEq);
constexpr BinaryTypeMap eq_arg_type_map = Extend(kEqArgCore, kSyncEqArg);
constexpr BinaryTypeMap assign_type_map = Extend(kAssignCore, kSyncAssign);
constexpr BinaryTypeMap rhs_assign_type_map = Extend(kRhsAssignCore, kSyncRhsAssign);
constexpr BinaryTypeMap and_type_map = Extend(kAndCore, kSyncNever);
constexpr BinaryTypeMap concat_type_map = Extend(kConcatCore, kSyncNever);
constexpr UnaryTypeMap minus_type_map = Extend(kMinusCore);
constexpr UnaryTypeMap not_type_map = Extend(kNotCore);

namespace {

using enum BinaryOperator;
using enum OperandConversion;

// Indexed by BinaryOperator.
// clang-format off
constexpr BinaryOperatorRule kBinaryOperatorRules[kNumBinaryOperators] = {
    {kExponent, &exp_type_map,    kPowerOperands},
    {kTimes,    &mult_type_map,   kBothToResult},
    {kDivide,   &mult_type_map,   kBothToResult},
    {kPlus,     &mult_type_map,   kBothToResult},
    {kMinus,    &mult_type_map,   kBothToResult},
    {kConcat,   &concat_type_map, kBothToResult},
    {kAnd,      &and_type_map,    kBothToResult},
    {kOr,       &and_type_map,    kBothToResult},
    {kEq,       &eq_type_map,     kEqualityCommon},
    {kNe,       &eq_type_map,     kEqualityCommon},
    {kGe,       &ge_type_map,     kOrderingCommon},
    {kGt,       &ge_type_map,     kOrderingCommon},
    {kLe,       &ge_type_map,     kOrderingCommon},
    {kLt,       &ge_type_map,     kOrderingCommon},
    {kEqv,      &and_type_map,    kBothToResult},
    {kNeqv,     &and_type_map,    kBothToResult},
};

// Indexed by UnaryOperator.
constexpr UnaryOperatorRule kUnaryOperatorRules[] = {
    {UnaryOperator::kMinus, &minus_type_map},
    {UnaryOperator::kNot,   &not_type_map},
};
// clang-format on

constexpr bool EveryRuleSitsAtItsOperator() {
  for (int i = 0; i < kNumBinaryOperators; ++i) {
    if (static_cast<int>(kBinaryOperatorRules[i].op) != i) return false;
  }
  for (int i = 0; i < 2; ++i) {
    if (static_cast<int>(kUnaryOperatorRules[i].op) != i) return false;
  }
  return true;
}
static_assert(EveryRuleSitsAtItsOperator(), "an operator rule is out of place");

constexpr bool IsTypeCode(int type) { return type >= 0 && type < kNumTypeCodes; }

}  // namespace

TypeCode LookupType(const BinaryTypeMap& map, int left, int right) {
  if (!IsTypeCode(left) || !IsTypeCode(right)) return TYPE_ERROR;
  return map[left][right];
}

TypeCode LookupType(const UnaryTypeMap& map, int operand) {
  if (!IsTypeCode(operand)) return TYPE_ERROR;
  return map[operand];
}

const BinaryOperatorRule& RuleOfOperator(BinaryOperator op) {
  return kBinaryOperatorRules[static_cast<int>(op)];
}

const UnaryOperatorRule& RuleOfOperator(UnaryOperator op) {
  return kUnaryOperatorRules[static_cast<int>(op)];
}

BinaryOperatorTypes TypesOfBinaryOperator(BinaryOperator op, int left, int right) {
  const BinaryOperatorRule& rule = RuleOfOperator(op);
  const TypeCode result = LookupType(*rule.result_map, left, right);
  switch (rule.conversion) {
    case kPowerOperands:
      // An INTEGER exponent stays INTEGER: x**2 is repeated multiplication,
      // not a power taken through logarithms.
      return {result, result, right == TYPE_INTEGER ? TYPE_INTEGER : result};
    case kEqualityCommon: {
      const TypeCode common = LookupType(eq_arg_type_map, left, right);
      return {result, common, common};
    }
    case kOrderingCommon: {
      const TypeCode common = LookupType(ge_arg_type_map, left, right);
      return {result, common, common};
    }
    case kBothToResult:
      break;
  }
  return {result, result, result};
}

UnaryOperatorTypes TypesOfUnaryOperator(UnaryOperator op, int operand) {
  const TypeCode result = LookupType(*RuleOfOperator(op).result_map, operand);
  return {result, result};
}

AssignmentTypes TypesOfAssignment(int left, int right) {
  return {LookupType(assign_type_map, left, right) != TYPE_ERROR,
          LookupType(rhs_assign_type_map, left, right)};
}

}  // namespace korvex
