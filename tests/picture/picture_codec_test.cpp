// The TBM encoder and decoder, and the way back to XBin.
#include <gtest/gtest.h>

#include <random>

#include "picture/import.h"
#include "picture/picture_test_util.h"
#include "picture/tbm_codec.h"
#include "picture/xbin_export.h"

using namespace tool_picture;
using picture_test::art_path;
using picture_test::picture_of;

namespace {

picture decode(const std::vector<uint8_t>& tbm) {
  return import_tbm(tbm.data(), tbm.size());
}

// The row index starts at byte 14 with one little-endian word per row, so row 3 is read from bytes
// 20 and 21. Nothing here checks y against the height.
uint16_t index_entry(const std::vector<uint8_t>& tbm, int y) {
  return uint16_t(tbm[14 + 2 * y] | tbm[15 + 2 * y] << 8);
}

// An alphabet above 256 asks for full 16-bit cells, which hardly compress. A smaller one puts the
// drawn value in both the character and the attribute byte, so 3 yields just 0x0000, 0x0101 and
// 0x0202, with plenty of runs. It must not be 0, being the divisor.
picture random_picture(std::mt19937& rng, int w, int h, unsigned alphabet) {
  picture p(w, h);
  for (cell_t& c : p.m_cells)
    c = alphabet > 256 ? cell_t(rng() & 0xFFFF)
                       : cell_t(rng() % alphabet) * 0x0101;
  return p;
}

} // namespace

TEST(tbm_codec, test_art_round_trips_through_both_layouts) {
  TESSEL_REQUIRE_SHARED();
  for (const char* name : picture_test::c_all_art) {
    SCOPED_TRACE(name);
    picture p = picture_test::load_art(name);
    std::vector<uint8_t> xbin = encode_tbm(p, tbm_layout::xbin);
    std::vector<uint8_t> plain = encode_tbm(p, tbm_layout::plain);
    std::vector<uint8_t> smallest = encode_tbm(p, tbm_layout::smallest);
    EXPECT_EQ(tbm_format_of(xbin.data()), 0x0700u);
    EXPECT_EQ(tbm_format_of(plain.data()), 0x0100u);
    EXPECT_EQ(decode(xbin).m_cells, p.m_cells);
    EXPECT_EQ(decode(plain).m_cells, p.m_cells);
    EXPECT_EQ(decode(smallest).m_cells, p.m_cells);
    // The allowance is one two-byte index entry per row; on this art the run bytes must not push
    // the compressed layout beyond it.
    EXPECT_LE(xbin.size(), plain.size() + 2 * size_t(p.m_height));
    EXPECT_EQ(smallest.size(), std::min(xbin.size(), plain.size()));
    // The size functions must agree with the encoder to the byte.
    EXPECT_EQ(xbin.size(), xbin_tbm_size(p));
    EXPECT_EQ(plain.size(), plain_tbm_size(p));
  }
}

TEST(tbm_codec, xbin_to_tbm_to_xbin_gives_back_the_cells) {
  TESSEL_REQUIRE_SHARED();
  for (const char* name : picture_test::c_all_art) {
    SCOPED_TRACE(name);
    picture p = picture_test::load_art(name);
    picture back = decode(encode_tbm(p, tbm_layout::smallest));
    // Starts at 1 so that the 0 expected below has to be written by encode_xbin.
    size_t clear = 1;
    std::vector<uint8_t> xb = encode_xbin(back, &clear);
    EXPECT_EQ(clear, 0u);
    picture again = import_xbin(xb.data(), xb.size());
    EXPECT_EQ(again.m_width, p.m_width);
    EXPECT_EQ(again.m_cells, p.m_cells);
    EXPECT_EQ(encode_tbm(again, tbm_layout::smallest),
              encode_tbm(p, tbm_layout::smallest));
    // The reader's own palette and font travel with it, so no warning.
    EXPECT_TRUE(again.m_warnings.empty()) << again.m_warnings[0];
    // Straight from the source, what bit 7 means travels too.
    xb = encode_xbin(p, &clear);
    EXPECT_EQ(import_xbin(xb.data(), xb.size()).m_ice_colors, p.m_ice_colors);
    // Byte 10 of an XBin header holds the flags; bit 3 set means bright backgrounds instead of
    // blinking.
    EXPECT_EQ((xb[10] & 0x08) != 0, p.m_ice_colors);
  }
}

TEST(tbm_codec, identical_rows_share_one_copy) {
  picture p = picture_of({"abcabc", "xyzxyz", "abcabc", "abcabc"});
  std::vector<uint8_t> tbm = encode_tbm(p, tbm_layout::xbin);
  EXPECT_EQ(index_entry(tbm, 0), index_entry(tbm, 2));
  EXPECT_EQ(index_entry(tbm, 0), index_entry(tbm, 3));
  EXPECT_NE(index_entry(tbm, 0), index_entry(tbm, 1));
  // Entries count from the index's own start: four entries of two bytes make 8, which is byte 22
  // of the file.
  EXPECT_EQ(index_entry(tbm, 0), 8u); // just after the 4-entry index
  EXPECT_EQ(decode(tbm).m_cells, p.m_cells);
}

TEST(tbm_codec, smallest_layout_never_exceeds_plain) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 40; ++trial) {
    // Widths up to 150 give rows of one to three 64-cell pieces: (150 + 63) / 64 is 3, so the
    // bound below allows the widest row 3 run bytes and 2 index bytes.
    int w = 1 + int(rng() % 150), h = 1 + int(rng() % 20);
    picture p = random_picture(rng, w, h, trial % 2 ? 3 : 65536);
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    std::vector<uint8_t> smallest = encode_tbm(p, tbm_layout::smallest);
    EXPECT_LE(smallest.size(), plain_tbm_size(p));
    // Forced compression of incompressible rows costs one run byte per
    // 64 cells on top of plain cells and the index.
    EXPECT_LE(xbin_tbm_size(p), plain_tbm_size(p) + 2 * size_t(h) +
                                    size_t(h) * size_t((w + 63) / 64));
    EXPECT_EQ(decode(smallest).m_cells, p.m_cells);
  }
}

TEST(tbm_codec, transparent_cells_survive_and_force_compression) {
  picture p = picture_of({"ab  ", "  cd"});
  // The cleared cells end one row and begin the next, so both positions in a row are covered.
  p.at(2, 0) = p.at(3, 0) = p.at(0, 1) = c_clear;
  p.at(1, 1) = 0; // a black NUL, not transparent
  std::vector<uint8_t> tbm = encode_tbm(p, tbm_layout::smallest);
  EXPECT_EQ(tbm_format_of(tbm.data()), 0x0700u);
  picture back = decode(tbm);
  EXPECT_EQ(back.m_cells, p.m_cells);
  // Three and not four: the zero cell at (1, 1) must not be counted as transparent.
  EXPECT_EQ(back.clear_count(), 3u);
}

TEST(tbm_codec, refuses_what_the_reader_cannot_show) {
  struct refusal {
    int m_width, m_height;
    tbm_layout m_layout;
    bool m_clear;
    const char* m_message;
  };
  // Each case trips one limit. 16384 x 1 is within the area limit but too wide; 200 x 200 is 40000
  // cells; 128 x 128 plain needs 32768 bytes for its cells alone, one too many.
  const refusal cases[] = {
      {16384, 1, tbm_layout::smallest, false, "at most 16383 cells each way"},
      {1, 16384, tbm_layout::smallest, false, "at most 16383 cells each way"},
      {200, 200, tbm_layout::smallest, false, "takes at most 32768"},
      {128, 128, tbm_layout::plain, false, "more than the 32767 a TBM holds"},
      {4, 4, tbm_layout::plain, true, "cannot hold transparent cells"},
  };
  for (const refusal& r : cases) {
    SCOPED_TRACE(r.m_message);
    picture p(r.m_width, r.m_height);
    if (r.m_clear)
      p.m_cells[0] = c_clear;
    std::string error =
        picture_test::error_of([&] { encode_tbm(p, r.m_layout); });
    EXPECT_NE(error.find(r.m_message), std::string::npos) << error;
  }
  // The largest area fits once compressed: 256 x 128 of one cell.
  EXPECT_EQ(decode(encode_tbm(picture(256, 128), tbm_layout::smallest)).area(),
            32768u);
}

TEST(tbm_codec, compressed_data_over_the_chunk_limit_is_refused) {
  std::mt19937 rng(5);
  // 19200 cells pass the area limit of 32768, but at two bytes each they need about 38400 bytes,
  // so the refusal has to come from the encoded size.
  picture p = random_picture(rng, 160, 120, 65536); // 19200 distinct cells
  std::string error =
      picture_test::error_of([&] { encode_tbm(p, tbm_layout::smallest); });
  EXPECT_NE(error.find("crop or split"), std::string::npos) << error;
}
