// --transparent SPEC: which cells a list of CHAR:ATTR patterns picks.
#include <gtest/gtest.h>

#include "picture/picture_test_util.h"
#include "picture/transparency.h"

using namespace tool_picture;

TEST(tbm_transparency, patterns_pick_cells_by_character_and_attribute) {
  // A grey space, a black-on-black space, a black NUL, a bright block.
  const std::vector<cell_t> cells = {0x0720, 0x0020, 0x0000, 0x0FDB};
  // Entry i of m_clear tells whether the spec picks cell i, so its length must match that of
  // cells.
  struct spec_case {
    const char* m_spec;
    std::vector<bool> m_clear;
  };
  // Both halves are hex bytes in either letter case, and a star matches every value: 20:07 picks
  // 0x0720 but not 0x0020, whose attribute is 00. With a comma, one matching pattern is enough.
  const spec_case cases[] = {
      {"20:07", {true, false, false, false}},
      {"20:*", {true, true, false, false}},
      {"*:00", {false, true, true, false}},
      {"00:*", {false, false, true, false}},
      {"db:0F", {false, false, false, true}},
      {"20:07,00:00", {true, false, true, false}},
      {"*:*", {true, true, true, true}},
      {"41:07", {false, false, false, false}},
  };
  for (const spec_case& c : cases) {
    SCOPED_TRACE(c.m_spec);
    picture p(4, 1);
    p.m_cells = cells;
    // The picked cells are overwritten in p itself, so cells keeps the old values for the
    // comparison below.
    size_t n = make_transparent(&p, parse_transparent_spec(c.m_spec));
    size_t want = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(p.m_cells[i], c.m_clear[i] ? c_clear : cells[i]) << i;
      want += c.m_clear[i];
    }
    EXPECT_EQ(n, want);
  }
}

TEST(tbm_transparency, malformed_specs_are_refused) {
  // Each half needs exactly two hex digits or one star, and an empty item beside a comma is
  // refused too.
  for (const char* spec : {"", "2007", "2:07", "20:7", "g0:07", "20:07,",
                           ",20:07", "20:07:00", "20 :07", "**:07"}) {
    SCOPED_TRACE(spec);
    std::string error =
        picture_test::error_of([&] { parse_transparent_spec(spec); });
    EXPECT_NE(error.find("is not CHAR:ATTR"), std::string::npos) << error;
  }
}
