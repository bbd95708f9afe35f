// The importers against cell grids decoded independently from the shared
// art files.
#include <gtest/gtest.h>

#include "picture/import.h"
#include "picture/picture_test_util.h"

using namespace tool_picture;
using picture_test::art_path;
using tool_io::read_file;
using tool_io::write_file_atomic;

namespace {

struct golden_case {
  const char* m_input;
  const char* m_cells;
  int m_width; // of the expected grid
  int m_bin_width;
};

const golden_case c_golden[] = {
    {"xbin/bs-alove.xb", "bs-alove.xb.cells", 80, 0},
    {"xbin/icy-welcome.xb", "icy-welcome.xb.cells", 26, 0},
    {"xbin/icy-gj-icyviewxb.xb", "icy-gj-icyviewxb.xb.cells", 80, 0},
    {"xbin/itm-test1.xb", "itm-test1.xb.cells", 80, 0},
    {"ansi/bs-alove.ans", "bs-alove.ans.cells", 80, 0},
    {"ansi/bs-ansilove.ans", "bs-ansilove.ans.cells", 80, 0},
    {"ansi/n-silove.ans", "n-silove.ans.cells", 80, 0},
    {"ansi/cl-al05.ans", "cl-al05.ans.cells", 80, 0},
    {"ansi/cl-al02.ans", "cl-al02.ans.cells", 80, 0},
    {"ansi-unit/itm-move.ans", "itm-move.ans.cells", 80, 0},
    {"ansi-unit/itm-saverestore.ans", "itm-saverestore.ans.cells", 80, 0},
    {"ansi-unit/itm-clearscreen-2.ans", "itm-clearscreen-2.ans.cells", 80, 0},
    {"ansi-unit/itm-blink.ans", "itm-blink.ans.cells", 80, 0},
    {"ansi-unit/itm-ascii-81cols.txt", "itm-ascii-81cols.txt.cells", 80, 0},
    // The BIN has no golden grid of its own: it is compared with the XBin.
    {"bin/bs-alove.bin", nullptr, 80, 80},
};

std::vector<cell_t> cells_of(const std::vector<uint8_t>& raw) {
  std::vector<cell_t> out(raw.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = cell_t(raw[2 * i] | raw[2 * i + 1] << 8);
  return out;
}

} // namespace

TEST(tbm_golden, importers_give_the_expected_cells) {
  TESSEL_REQUIRE_SHARED();
  for (const golden_case& g : c_golden) {
    SCOPED_TRACE(g.m_input);
    picture p = picture_test::load_art(g.m_input, g.m_bin_width);
    if (!g.m_cells)
      continue;
    std::vector<cell_t> want =
        cells_of(read_file(art_path(std::string("expected/") + g.m_cells)));
    EXPECT_EQ(p.m_width, g.m_width);
    EXPECT_EQ(size_t(p.m_width) * p.m_height, want.size());
    if (p.m_cells.size() != want.size())
      continue;
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); ++i)
      if (p.m_cells[i] != want[i] && differ++ < 5)
        ADD_FAILURE() << "cell " << i % p.m_width << "," << i / p.m_width
                      << ": " << std::hex << p.m_cells[i] << " != " << want[i];
    EXPECT_EQ(differ, 0u);
  }
}

TEST(tbm_golden, bin_is_the_xbin_picture_up_to_blank_characters) {
  TESSEL_REQUIRE_SHARED();
  picture bin = picture_test::load_art("bin/bs-alove.bin", 80);
  picture x = picture_test::load_art("xbin/bs-alove.xb");
  ASSERT_EQ(bin.area(), x.area());
  size_t differ = 0;
  for (size_t i = 0; i < x.area(); ++i)
    if (bin.m_cells[i] != x.m_cells[i]) {
      ++differ;
      EXPECT_EQ(bin.m_cells[i] & 0xFF00, x.m_cells[i] & 0xFF00);
      // One has a space where the other has a NUL; both draw as blank.
      EXPECT_EQ((bin.m_cells[i] & 0xFF) | (x.m_cells[i] & 0xFF), 0x20u);
    }
  EXPECT_EQ(differ, 9u);
}

// DOS moves a tab to the next multiple of 8; the golden grid adds 8
// columns instead, so this file is checked on its own.
TEST(tbm_golden, tab_moves_to_the_next_tab_stop) {
  TESSEL_REQUIRE_SHARED();
  picture p = picture_test::load_art("ansi-unit/itm-tab.ans");
  ASSERT_EQ(p.m_height, 1);
  EXPECT_EQ(p.at(8, 0) & 0xFF, 'T');
  EXPECT_EQ(p.at(16, 0) & 0xFF, 'E');
  EXPECT_EQ(p.at(17, 0) & 0xFF, 'S');
  EXPECT_EQ(p.at(18, 0) & 0xFF, 'T');
}
