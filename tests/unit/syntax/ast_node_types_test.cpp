// The node-type and meta type tables: shapes that later stages rely on.
#include <gtest/gtest.h>

#include <cstring>

#include "syntax/ast_node_types.h"

namespace korvex {
namespace {

TEST(NodeTypeTable, DefinesExactlyTheKnownRows) {
  EXPECT_EQ(fortran_nodeinfo.capacity, 332);
  for (int type = 0; type < kNumNodeTypes; ++type) {
    // This has to be an ASSERT because the next lines dereference the row.
    ASSERT_NE(ast_node_def(type), nullptr) << type;
    EXPECT_GE(ast_node_def(type)->number_of_sons, 0);
    EXPECT_LE(ast_node_def(type)->number_of_sons, kMaxSons);
  }
  // Rows fill only the first part of the table. The first number after them, the last one within
  // the capacity (331) and a negative one all give null, so callers can pass unchecked numbers.
  EXPECT_EQ(ast_node_def(kNumNodeTypes), nullptr);
  EXPECT_EQ(ast_node_def(331), nullptr);
  EXPECT_EQ(ast_node_def(-1), nullptr);
  EXPECT_STREQ(ast_node_type_name(NML_SPECIFY), "NML_SPECIFY");
  EXPECT_STREQ(ast_node_type_name(PARALLELLOOP), "PARALLELLOOP");
}

TEST(NodeTypeTable, RowsCarryShapesAndFlags) {
  // The columns follow the row's own fields. inson is not tied to compound: PRIVATE is a simple
  // statement and still has 2.
  struct Case {
    int type;
    int sons;
    bool statement, compound, simple;
    int inson;
  };
  const Case cases[] = {
      {FUNCTION, 6, true, true, false, 6},  {ASSIGNMENT, 3, true, false, true, 0},
      {IF, 3, true, true, false, 3},        {GUARD, 3, true, true, false, 3},
      {INTEGER, 0, false, false, false, 0}, {IDENTIFIER, 0, false, false, true, 0},
      {ERROR, 6, true, false, true, 0},     {PRIVATE, 2, true, false, true, 2},
      {DECL, 3, false, false, true, 0},     {PARALLEL, 6, true, true, false, 6},
  };
  for (const Case& c : cases) {
    const nodedef_t* row = ast_node_def(c.type);
    // Adds the node's name to a failure message, since the checks below would otherwise show only
    // numbers.
    SCOPED_TRACE(row->nodename);
    EXPECT_EQ(row->number_of_sons, c.sons);
    EXPECT_EQ(row->statement, c.statement);
    EXPECT_EQ(row->compound, c.compound);
    EXPECT_EQ(row->simple, c.simple);
    EXPECT_EQ(row->inson, c.inson);
  }
}

TEST(NodeTypeTable, SonDescriptorsEncodeMetaTypeAndFlags) {
  const nodedef_t* function = ast_node_def(FUNCTION);
  // A descriptor is a meta type with flag bits ORed in, so a plain META_TYPE is a required single
  // son. The array counts from 0, whereas ast_get_son_n counts from 1.
  EXPECT_EQ(function->sons[0], META_LBL_DEF | kSonOptional);
  EXPECT_EQ(function->sons[2], META_TYPE);
  EXPECT_EQ(function->sons[4], META_FORMAL | kSonIsList | kSonOptional | kSonOptionalPlaceholder);
  EXPECT_EQ(ast_node_def(INDUCTIVE)->sons[3], META_EXPR | kSonOptional);
  EXPECT_EQ(ast_node_def(SUBSCRIPT)->sons[1], META_EXPR | kSonIsList);
  for (int type = 0; type < kNumNodeTypes; ++type) {
    // No row sets kSonEmptyList, so code that meets this bit did not get it from the table.
    for (std::uint16_t son : ast_node_def(type)->sons) EXPECT_EQ(son & kSonEmptyList, 0);
  }
}

TEST(MetaTypeTable, AlternativesNameNodeTypesOrMetaTypes) {
  EXPECT_STREQ(metamap[META_ARG].metaname, "arg");
  EXPECT_STREQ(metamap[META_NAMELIST_VARS].metaname, "namelist_vars");
  EXPECT_EQ(metamap[META_ANY].count, 0);
  EXPECT_EQ(metamap[META_QUERY_KWD].count, 15);
  // One array holds two kinds of alternative: values offset by kMetaAlternativeBase name another
  // meta type, while plain ones such as SUBSTRING are node types.
  EXPECT_EQ(metamap[META_EXPR].exp[0], kMetaAlternativeBase + META_CONSTANT);
  EXPECT_EQ(metamap[META_VAR].exp[2], SUBSTRING);
  for (const metamap_t& row : metamap) EXPECT_EQ(row.text_editable, 0);
}

TEST(TypeTexts, NodeTypesMapToTypeCodes) {
  // The codes have gaps, for example from 6 to 8, so they cannot be computed from the order of the
  // node types. Nodes that are not types map to 0.
  const int expected[][2] = {{INTEGER, 1},   {REAL, 2},           {DOUBLE_PRECISION, 3},
                             {COMPLEX, 4},   {DOUBLE_COMPLEX, 5}, {LOGICAL, 6},
                             {CHARACTER, 8}, {EVENT, 12},         {SEMAPHORE, 13},
                             {BARRIER, 14},  {EXACT, 0},          {IDENTIFIER, 0}};
  for (const auto& pair : expected) EXPECT_EQ(node_type_to_type(pair[0]), pair[1]) << pair[0];
  EXPECT_STREQ(gen_type_get_text(3), "DOUBLE_PRECISION");
  EXPECT_STREQ(gen_type_get_text_short(5), "DCPX");
  // Codes without a type get a fixed text and not a null pointer, both for a gap such as 11 and
  // for a negative number.
  EXPECT_STREQ(gen_type_get_text(11), "ILLEGAL");
  EXPECT_STREQ(gen_type_get_text_short(-1), "ILL");
}

}  // namespace
}  // namespace korvex
