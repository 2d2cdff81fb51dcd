// The gradient statement of one differentiated assignment: zero, copy,
// apply a linear call and accumulate, dense (loop over the gradient index,
// scalar gradients) and sparse (runtime calls, 64-bit handles).
#include "codegen/gradientify_segment.h"

#include "gradient_test_support.h"
#include "treetools/statement_maps.h"
#include "treetools/tree_builders.h"

namespace korvex::testing_support {
namespace {

// Builds gradient statements for chosen assignments of one fixed procedure and compares the whole
// resulting text under each set of translation flags. A test picks the flags, then Everything or
// the test itself hands Run a list of assignment indices with their loads. Run turns the loads
// into the two maps a SegmentRequest points to, has GradientifySegment put the gradient code ahead
// of each assignment, and finishes the procedure so that the declarations match the gradients
// used. The same requests serve nearly all tests, so differences between the expected texts come
// from the flags alone.
class GradientSegment : public GradientTest {
 protected:
  // One load of the statement: value temporary, its bar, the reference.
  struct Load {
    // The temporary's name is the key under which Run enters the load in both maps, so it must be
    // unique within a statement, while var may repeat.
    const char* temp;
    const char* bar;
    int type;
    const char* var;
  };

  // The procedure whose assignments get gradient code; c is inactive.
  std::vector<AST_INDEX> Procedure() {
    // The targets cover real, double precision, complex and double complex, so each precision of
    // the runtime calls is reached. w is the only local variable, hence the only program variable
    // whose gradient is sized by g_pmax_ and saved; the others are formals. Run and Everything
    // address the assignments by position, so their order matters.
    return Module({
        "      subroutine s(x, y, c, z, cc, zz, d)",
        "      real x, y, c, w",
        "      complex z, cc",
        "      double complex zz",
        "      double precision d",
        "      y = 2.0",
        "      w = x",
        "      z = cmplx(x, c)",
        "      cc = cmplx(zz)",
        "      zz = dcmplx(cc)",
        "      y = x",
        "      d = x",
        "      end",
    });
  }

  // Gradient code for the `index`-th assignment of `unit` with `loads`;
  // returns the procedure's text once finished.
  std::string Run(const std::vector<std::pair<int, std::vector<Load>>>& statements) {
    const AST_INDEX unit = Procedure()[0];
    auto info = Info("s", unit);
    auto gradients = GradientifyInit(info->tva());
    std::vector<AST_INDEX> assignments;
    // All seven assignments are looked up before any gradient code exists. Dense gradient code
    // consists of assignments too, so a later search would count those and return the wrong
    // statement. The 7 must match the number of assignments in Procedure, and an index in a
    // request must stay below it.
    for (int k = 0; k < 7; ++k) assignments.push_back(Find(unit, ASSIGNMENT, k));
    for (const auto& [index, loads] : statements) {
      NameToExprMap n;
      VarToBarMap b;
      for (const Load& load : loads) {
        // The two maps share the key: n leads from the temporary to the variable whose gradient is
        // used, b to the factor in front of it. The load r1_v, r1_b, x thus becomes the term r1_b
        // * g_x.
        n.Add(load.temp, load.type, ast_null_node, TreeTool_gen_ID(load.type, load.var));
        b.Add(load.temp, TreeTool_gen_ID(load.type, load.bar), load.type, 1);
      }
      SegmentRequest request;
      request.stmt = assignments[index];
      request.loads = &n;
      request.bars = &b;
      // Any identifier but c, alone or as an argument of a call.
      request.contains_active = [](AST_INDEX e) {
        // For a call the loop walks the argument list; for anything else it looks at e once and
        // stops. So 2.0 is inactive and leads to a zero gradient, x is active and leads to a copy,
        // and cmplx(x, c) is active through x, while c asked for alone is not.
        const bool call = ast_get_node_type(e) == INVOCATION;
        for (AST_INDEX a = call ? list_first(ast_get_son_n(e, 2)) : e; a != ast_null_node;
             a = call ? list_next(a) : ast_null_node) {
          if (ast_get_node_type(a) == IDENTIFIER && TextOf(a) != "c") return true;
        }
        return false;
      };
      // Left empty because the loads here refer to program variables, not to temporaries with
      // gradients of their own. Like both maps, the set lives for one pass only, so the request
      // must be used up within it.
      StringSet temps;
      request.active_temps = &temps;
      GradientifySegment(*gradients, request);
    }
    // Finish comes after the last segment, since it declares the gradients that the segments asked
    // for. It also consumes the context; the text is then read from the tree through unit.
    Finish(std::move(info), *gradients);
    return Text(unit);
  }

  // Zero, copy, the three linear calls and two accumulations.
  std::string Everything() {
    // Without loads, the right-hand side decides between zero, copy and linear call. With loads,
    // they decide: statement 5 reads y = x but gets terms for x, y and w. Statement 6 mixes a real
    // factor into a double precision sum and loads d twice, which must stay two terms, with d2_b
    // ahead of d1_b in the expected text.
    return Run({{0, {}},
                {1, {}},
                {2, {}},
                {3, {}},
                {4, {}},
                {5,
                 {{"r1_v", "r1_b", TYPE_REAL, "x"},
                  {"r2_v", "r2_b", TYPE_REAL, "y"},
                  {"r3_v", "r3_b", TYPE_REAL, "w"}}},
                {6,
                 {{"r1_v", "r1_b", TYPE_REAL, "x"},
                  {"d1_v", "d1_b", TYPE_DOUBLE_PRECISION, "d"},
                  {"d2_v", "d2_b", TYPE_DOUBLE_PRECISION, "d"}}}});
  }
};

// Formals take their extent from ldg_ arguments, but g_w has only g_pmax_ elements, so a larger
// g_p_ must stop the program before the first loop. The inactive c contributes 0.0 to the gradient
// of cmplx(x, c). Updating g_y in place is sound because each pass reads and writes the same index
// only.
TEST_F(GradientSegment, Dense) {
  EXPECT_EQ(Everything(),
            "      subroutine s(x, y, c, z, cc, zz, d)\n"
            "        real x, y, c, w\n"
            "        complex z, cc\n"
            "        double complex zz\n"
            "        double precision d\n"
            "        integer g_pmax_\n"
            "        parameter (g_pmax_ = 10)\n"
            "        integer g_i_, g_p_, ldg_y, ldg_x, ldg_z, ldg_zz, ldg_cc, ldg_d\n"
            "        real g_y(ldg_y), g_x(ldg_x), g_w(g_pmax_)\n"
            "        double precision g_d(ldg_d)\n"
            "        complex g_z(ldg_z), g_cc(ldg_cc)\n"
            "        double complex g_zz(ldg_zz)\n"
            "        save g_w\n"
            "        if (g_p_ .gt. g_pmax_) then\n"
            "          print *, 'Parameter g_p_ is greater than g_pmax_'\n"
            "          stop\n"
            "        endif\n"
            "        do g_i_ = 1, g_p_\n"
            "          g_y(g_i_) = 0.0\n"
            "        enddo\n"
            "        y = 2.0\n"
            "        do g_i_ = 1, g_p_\n"
            "          g_w(g_i_) = g_x(g_i_)\n"
            "        enddo\n"
            "        w = x\n"
            "        do g_i_ = 1, g_p_\n"
            "          g_z(g_i_) = cmplx(g_x(g_i_), 0.0)\n"
            "        enddo\n"
            "        z = cmplx(x, c)\n"
            "        do g_i_ = 1, g_p_\n"
            "          g_cc(g_i_) = cmplx(g_zz(g_i_))\n"
            "        enddo\n"
            "        cc = cmplx(zz)\n"
            "        do g_i_ = 1, g_p_\n"
            "          g_zz(g_i_) = dcmplx(g_cc(g_i_))\n"
            "        enddo\n"
            "        zz = dcmplx(cc)\n"
            "        do g_i_ = 1, g_p_\n"
            "          g_y(g_i_) = r1_b * g_x(g_i_) + r2_b * g_y(g_i_) + r3_b * g_w(g_i_)\n"
            "        enddo\n"
            "        y = x\n"
            "        do g_i_ = 1, g_p_\n"
            "          g_d(g_i_) = r1_b * g_x(g_i_) + d2_b * g_d(g_i_) + d1_b * g_d(g_i_)\n"
            "        enddo\n"
            "        d = x\n"
            "      end\n");
}

// With a single direction each gradient is a plain variable: the loops, g_p_, the leading
// dimensions and the guard all disappear, while g_w is still saved.
TEST_F(GradientSegment, DenseScalar) {
  Dense(true);
  EXPECT_EQ(Everything(),
            "      subroutine s(x, y, c, z, cc, zz, d)\n"
            "        real x, y, c, w\n"
            "        complex z, cc\n"
            "        double complex zz\n"
            "        double precision d\n"
            "        real g_y, g_x, g_w\n"
            "        double precision g_d\n"
            "        complex g_z, g_cc\n"
            "        double complex g_zz\n"
            "        save g_w\n"
            "        g_y = 0.0\n"
            "        y = 2.0\n"
            "        g_w = g_x\n"
            "        w = x\n"
            "        g_z = cmplx(g_x, 0.0)\n"
            "        z = cmplx(x, c)\n"
            "        g_cc = cmplx(g_zz)\n"
            "        cc = cmplx(zz)\n"
            "        g_zz = dcmplx(g_cc)\n"
            "        zz = dcmplx(cc)\n"
            "        g_y = r1_b * g_x + r2_b * g_y + r3_b * g_w\n"
            "        y = x\n"
            "        g_d = r1_b * g_x + d2_b * g_d + d1_b * g_d\n"
            "        d = x\n"
            "      end\n");
}

// The third argument drops g_p_, so the loops run to the constant g_pmax_ and no guard is needed.
// The leading dimensions stay, as the second argument leaves them on.
TEST_F(GradientSegment, DenseWithoutNumberOfColumns) {
  Dense(false, false, true);
  EXPECT_EQ(Everything(),
            "      subroutine s(x, y, c, z, cc, zz, d)\n"
            "        real x, y, c, w\n"
            "        complex z, cc\n"
            "        double complex zz\n"
            "        double precision d\n"
            "        integer g_pmax_\n"
            "        parameter (g_pmax_ = 10)\n"
            "        integer g_i_, ldg_y, ldg_x, ldg_z, ldg_zz, ldg_cc, ldg_d\n"
            "        real g_y(ldg_y), g_x(ldg_x), g_w(g_pmax_)\n"
            "        double precision g_d(ldg_d)\n"
            "        complex g_z(ldg_z), g_cc(ldg_cc)\n"
            "        double complex g_zz(ldg_zz)\n"
            "        save g_w\n"
            "        do g_i_ = 1, g_pmax_\n"
            "          g_y(g_i_) = 0.0\n"
            "        enddo\n"
            "        y = 2.0\n"
            "        do g_i_ = 1, g_pmax_\n"
            "          g_w(g_i_) = g_x(g_i_)\n"
            "        enddo\n"
            "        w = x\n"
            "        do g_i_ = 1, g_pmax_\n"
            "          g_z(g_i_) = cmplx(g_x(g_i_), 0.0)\n"
            "        enddo\n"
            "        z = cmplx(x, c)\n"
            "        do g_i_ = 1, g_pmax_\n"
            "          g_cc(g_i_) = cmplx(g_zz(g_i_))\n"
            "        enddo\n"
            "        cc = cmplx(zz)\n"
            "        do g_i_ = 1, g_pmax_\n"
            "          g_zz(g_i_) = dcmplx(g_cc(g_i_))\n"
            "        enddo\n"
            "        zz = dcmplx(cc)\n"
            "        do g_i_ = 1, g_pmax_\n"
            "          g_y(g_i_) = r1_b * g_x(g_i_) + r2_b * g_y(g_i_) + r3_b * g_w(g_i_)\n"
            "        enddo\n"
            "        y = x\n"
            "        do g_i_ = 1, g_pmax_\n"
            "          g_d(g_i_) = r1_b * g_x(g_i_) + d2_b * g_d(g_i_) + d1_b * g_d(g_i_)\n"
            "        enddo\n"
            "        d = x\n"
            "      end\n");
}

// The letter before sp in a routine's name follows the type of the target, as in cspcp for cc and
// zspcp for zz; ssp2c, which makes a complex gradient from real parts, starts with s. The -1 takes
// the place of a handle for the inactive c. The real factor r1_b is wrapped in dble because an
// external routine gets its arguments without conversion.
TEST_F(GradientSegment, Sparse) {
  Sparse();
  EXPECT_EQ(Everything(),
            "      subroutine s(x, y, c, z, cc, zz, d)\n"
            "        real x, y, c, w\n"
            "        complex z, cc\n"
            "        double complex zz\n"
            "        double precision d\n"
            "        integer g_y, g_w, g_x, g_z, g_cc, g_zz, g_d\n"
            "        save g_w\n"
            "        call AD_SPARSE_sspzro(g_y)\n"
            "        y = 2.0\n"
            "        call AD_SPARSE_sspcp(g_w, g_x)\n"
            "        w = x\n"
            "        call AD_SPARSE_ssp2c(g_z, g_x, -1)\n"
            "        z = cmplx(x, c)\n"
            "        call AD_SPARSE_cspcp(g_cc, g_zz)\n"
            "        cc = cmplx(zz)\n"
            "        call AD_SPARSE_zspcp(g_zz, g_cc)\n"
            "        zz = dcmplx(cc)\n"
            "        call AD_SPARSE_sspg3(g_y, r1_b, g_x, r2_b, g_y, r3_b, g_w)\n"
            "        y = x\n"
            "        call AD_SPARSE_dspg3(g_d, dble(r1_b), g_x, d2_b, g_d, d1_b, g_d)\n"
            "        d = x\n"
            "      end\n");
}

// Twelve terms: more than one runtime call sums, through a handle of its own.
TEST_F(GradientSegment, SparseLongSum) {
  Sparse();
  std::vector<Load> loads;
  const char* temps[] = {"r1_v", "r2_v", "r3_v", "r4_v",  "r5_v",  "r6_v",
                         "r7_v", "r8_v", "r9_v", "r10_v", "r11_v", "r12_v"};
  const char* bars[] = {"r1_b", "r2_b", "r3_b", "r4_b",  "r5_b",  "r6_b",
                        "r7_b", "r8_b", "r9_b", "r10_b", "r11_b", "r12_b"};
  for (int k = 0; k < 12; ++k) {
    // Odd k loads y, so y is an operand in both halves of the sum, up to r12_b.
    loads.push_back({temps[k], bars[k], TYPE_REAL, k % 2 != 0 ? "y" : "x"});
  }
  // The first call takes ten terms, and the second adds the remaining two to the partial sum,
  // which enters with factor 1.0: three terms, hence sspg3. The partial sum cannot go straight
  // into g_y, because the second call still needs the old g_y for r12_b; only the final copy
  // overwrites it. The other assignments are not requested and stay without gradient code.
  EXPECT_EQ(Run({{5, loads}}),
            "      subroutine s(x, y, c, z, cc, zz, d)\n"
            "        real x, y, c, w\n"
            "        complex z, cc\n"
            "        double complex zz\n"
            "        double precision d\n"
            "        integer g_itmp1_, g_y, g_x\n"
            "        save g_itmp1_\n"
            "        y = 2.0\n"
            "        w = x\n"
            "        z = cmplx(x, c)\n"
            "        cc = cmplx(zz)\n"
            "        zz = dcmplx(cc)\n"
            "        call AD_SPARSE_sspg10(g_itmp1_, r1_b, g_x, r2_b, g_y, r3_b, g_x, r4_b, "
            "g_y, r5_b, g_x, r6_b, g_y, r7_b, g_x, r8_b, g_y, r9_b, g_x, r10_b, g_y)\n"
            "        call AD_SPARSE_sspg3(g_itmp1_, 1.0, g_itmp1_, r11_b, g_x, r12_b, g_y)\n"
            "        call AD_SPARSE_sspcp(g_y, g_itmp1_)\n"
            "        y = x\n"
            "        d = x\n"
            "      end\n");
}

// Handles become integer*8, and so must the marker for the inactive c: a literal -1 would be a
// default integer, which does not match an 8-byte argument passed by reference. The typed constant
// g_noh_ carries the value instead.
TEST_F(GradientSegment, Sparse64) {
  Sparse(true);
  EXPECT_EQ(Everything(),
            "      subroutine s(x, y, c, z, cc, zz, d)\n"
            "        real x, y, c, w\n"
            "        complex z, cc\n"
            "        double complex zz\n"
            "        double precision d\n"
            "        integer*8 g_noh_\n"
            "        parameter (g_noh_ = -1)\n"
            "        integer*8 g_y, g_w, g_x, g_z, g_cc, g_zz, g_d\n"
            "        save g_w\n"
            "        call AD_SPARSE_sspzro(g_y)\n"
            "        y = 2.0\n"
            "        call AD_SPARSE_sspcp(g_w, g_x)\n"
            "        w = x\n"
            "        call AD_SPARSE_ssp2c(g_z, g_x, g_noh_)\n"
            "        z = cmplx(x, c)\n"
            "        call AD_SPARSE_cspcp(g_cc, g_zz)\n"
            "        cc = cmplx(zz)\n"
            "        call AD_SPARSE_zspcp(g_zz, g_cc)\n"
            "        zz = dcmplx(cc)\n"
            "        call AD_SPARSE_sspg3(g_y, r1_b, g_x, r2_b, g_y, r3_b, g_w)\n"
            "        y = x\n"
            "        call AD_SPARSE_dspg3(g_d, dble(r1_b), g_x, d2_b, g_d, d1_b, g_d)\n"
            "        d = x\n"
            "      end\n");
}

}  // namespace
}  // namespace korvex::testing_support
