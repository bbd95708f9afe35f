/*
 * Checks four pieces in turn: the glyph table, the RGB atlas built from it, the splitting of a
 * text cell and the pixel rasteriser. The table is compared with a shared font file. The atlas and
 * rasteriser tests then mostly take their expected pixels from that table through glyph_bit.
 * Output buffers start out filled with 0x5A, so a byte that was not written differs from both 0
 * and 255.
 */
#include "ibm_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/testdata.h"

using namespace ibm_font;

namespace {

std::vector<uint8_t> atlas() {
  std::vector<uint8_t> a(atlas_bytes, 0x5A);
  build_font_atlas(a.data());
  return a;
}

// Red channel of texel (k, r) in the slot of character c.
uint8_t texel(const std::vector<uint8_t>& a, int c, int k, int r) {
  // The atlas holds 16 slots per row, each 16 by 16 texels, and three bytes per texel. For 'A'
  // (65), 65 % 16 = 1 and 65 / 16 = 4, so the slot starts at x 16, y 64.
  int x = 16 * (c % 16) + k, y = 16 * (c / 16) + r;
  return a[((size_t)y * atlas_side + x) * 3];
}

// Bit 7 is the leftmost column, so k must stay within 0..7. Row value 0x10 has only column 3 set.
bool glyph_bit(int c, int k, int r) {
  return (ibm_font_bits_8x16[c * 16 + r] >> (7 - k)) & 1;
}

} // namespace

TEST(ibm_font, glyph_table_is_the_shared_face_with_two_blank_rows) {
  TESSEL_REQUIRE_SHARED();
  std::ifstream in(tessel_test::shared_dir() + "/fonts/vga-8x14.bin",
                   std::ios::binary);
  std::vector<uint8_t> face((std::istreambuf_iterator<char>(in)), {});
  // Stops the test before the loop can index past the data: the last access is 255 * 14 + 13 =
  // 3583.
  ASSERT_EQ(face.size(), 256u * 14);
  for (int c = 0; c < 256; c++)
    for (int r = 0; r < 16; r++)
      ASSERT_EQ(ibm_font_bits_8x16[c * 16 + r], r < 14 ? face[c * 14 + r] : 0)
          << "glyph " << c << " row " << r;
}

TEST(ibm_font, capital_a_sits_in_its_atlas_slot) {
  // Only 11 rows are listed; the language sets rows 11 to 15 to zero.
  static const uint8_t a_rows[16] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6,
                                     0xC6, 0xFE, 0xC6, 0xC6, 0xC6};
  std::vector<uint8_t> a = atlas();
  // 'A' is 0x41: slot column 1, slot row 4, top-left texel (16, 64).
  for (int r = 0; r < 16; r++)
    for (int k = 0; k < 16; k++) {
      // Testing k < 8 first keeps the shift count from going negative in the right half of the
      // slot.
      bool set = k < 8 && ((a_rows[r] >> (7 - k)) & 1);
      size_t at = ((size_t)(64 + r) * atlas_side + 16 + k) * 3;
      for (int ch = 0; ch < 3; ch++)
        ASSERT_EQ(a[at + ch], set ? 255 : 0) << "k " << k << " r " << r;
    }
}

TEST(ibm_font, atlas_copies_the_ninth_column_for_line_drawing_only) {
  std::vector<uint8_t> a = atlas();
  int copied = 0, not_copied = 0;
  for (int c = 0; c < 256; c++) {
    bool line_drawing = c >= 192 && c <= 223;
    for (int r = 0; r < 16; r++) {
      for (int k = 0; k < 8; k++)
        ASSERT_EQ(texel(a, c, k, r), glyph_bit(c, k, r) ? 255 : 0);
      bool col7 = glyph_bit(c, 7, r);
      ASSERT_EQ(texel(a, c, 8, r), line_drawing && col7 ? 255 : 0)
          << "character " << c << " row " << r;
      // Counts the set pixels in column 7 for each side of the rule; with a zero count, that side
      // would have passed without testing anything.
      copied += line_drawing && col7;
      not_copied += !line_drawing && col7;
      for (int k = 9; k < 16; k++)
        ASSERT_EQ(texel(a, c, k, r), 0);
    }
  }
  // Both sides of the rule are exercised by the face itself.
  EXPECT_GT(copied, 0);
  EXPECT_GT(not_copied, 0);
}

TEST(ibm_font, rows_14_and_15_are_never_set) {
  std::vector<uint8_t> a = atlas();
  for (int c = 0; c < 256; c++)
    for (int r = 14; r < 16; r++)
      for (int k = 0; k < 16; k++)
        ASSERT_EQ(texel(a, c, k, r), 0) << "character " << c;
}

TEST(ibm_font, cell_contents_split_the_cell) {
  struct {
    termel_t cell;
    rasterize_contents_t want;
  } cases[] = {
      {0x073A, {0x3A, 7, 0, 0}},  {0x1F41, {0x41, 15, 1, 0}},
      {0x8E00, {0x00, 14, 0, 1}}, // blink bit, not part of the background
      {0xF1DB, {0xDB, 1, 7, 1}},  // background from bits 12..14 only
      {0x70FF, {0xFF, 0, 7, 0}},  {0xFFFF, {0xFF, 15, 7, 1}},
  };
  // Example: 0xF1DB has low byte 0xDB, foreground 1 from bits 8..11, background 7 from bits 12..14
  // and blink from bit 15.
  for (const auto& c : cases) {
    rasterize_contents_t out = cell_contents(c.cell);
    EXPECT_EQ(out.i_char, c.want.i_char) << std::hex << c.cell;
    EXPECT_EQ(out.i_fg, c.want.i_fg) << std::hex << c.cell;
    EXPECT_EQ(out.i_bg, c.want.i_bg) << std::hex << c.cell;
    EXPECT_EQ(out.i_blink, c.want.i_blink) << std::hex << c.cell;
  }
}

TEST(ibm_font, rasterizer_draws_glyphs_in_palette_colours) {
  // Light grey ':' on black, a full block, a blinking cell drawn steadily
  // with background 1, a NUL that shows only background; in each layout,
  // RGBA opaque.
  const termel_t cells[4] = {0x073A, 0x0CDB, 0x9E41, 0x4F00};
  for (pixel_format_t format : {pixel_format_t::rgb, pixel_format_t::rgba}) {
    // The value of the enumerator doubles as the number of bytes per pixel.
    const int bpp = (int)format;
    SCOPED_TRACE(bpp);
    // One pixel more than the picture: the rasteriser writes none of it.
    std::vector<uint8_t> px((4 * 8 * 14 + 1) * bpp, 0x5A);
    rasterize_cells(cells, 4, 1, px.data(), format);
    // One picture row is 4 cells of 8 pixels, hence the stride of 32.
    auto pixel = [&](int x, int y) { return &px[((size_t)y * 32 + x) * bpp]; };
    auto is = [&](const uint8_t* p, int colour) {
      return memcmp(p, palette_rgb[colour], 3) == 0 &&
             (bpp == 3 || p[3] == 0xFF);
    };
    for (int y = 0; y < 14; y++)
      for (int k = 0; k < 8; k++) {
        EXPECT_TRUE(is(pixel(k, y), glyph_bit(0x3A, k, y) ? 7 : 0));
        EXPECT_TRUE(is(pixel(8 + k, y), 12));
        EXPECT_TRUE(is(pixel(16 + k, y), glyph_bit(0x41, k, y) ? 14 : 1));
        EXPECT_TRUE(is(pixel(24 + k, y), 4));
      }
    // Walks backwards over the extra pixel at the end, which must still hold its fill value.
    for (int b = 0; b < bpp; b++)
      EXPECT_EQ(px[px.size() - 1 - b], 0x5A);
  }
  EXPECT_EQ(palette_rgb[7][0], 0xAA);
  EXPECT_EQ(palette_rgb[6][1], 0x55); // brown, not dark yellow
}
