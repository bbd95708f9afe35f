// The XBin, BIN and TBM importers, the SAUCE reader and the choice of
// importer, on hand-made files.
#include <gtest/gtest.h>

#include "ibm_font.h"
#include "picture/import.h"
#include "picture/picture_test_util.h"
#include "picture/tbm_codec.h"

using namespace tool_picture;
using picture_test::sauce;

namespace {

// Builds the 11 header bytes: five of signature, width and height with the low byte first, then
// font height and flags. In the flags, 0x01 announces a palette, 0x02 a font, 0x04 compressed
// cells, 0x08 iCE colours and 0x10 512 characters. Palette, font and cells must be appended in
// that order.
std::string xbin_header(int w, int h, int font_height, int flags) {
  return std::string("XBIN\x1A", 5) + char(w & 0xFF) + char(w >> 8) +
         char(h & 0xFF) + char(h >> 8) + char(font_height) + char(flags);
}

picture xbin(const std::string& s) {
  return import_xbin(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Gives "(accepted)" when the import throws nothing, so a missing refusal shows up as a failed
// comparison.
std::string xbin_error(const std::string& s) {
  return picture_test::error_of([&] { xbin(s); });
}
} // namespace

TEST(tbm_xbin, plain_and_compressed_cells) {
  // The literal is split after \x07 because a hex escape takes every hex digit that follows, and b
  // is one. Each cell is character, then attribute: 'a' 0x07 becomes 0x0761.
  picture p = xbin(xbin_header(2, 1, 16, 0) + "a\x07"
                                              "b\x1F");
  EXPECT_EQ(p.m_cells, (std::vector<cell_t>{0x0761, 0x1F62}));
  // A compressed run may run on into the next row.
  picture q = xbin(xbin_header(2, 2, 16, 0x04) +
                   std::string("\xC2\xDB\x0E\x00z\x07", 6));
  // 0xC2 repeats one cell 2 + 1 = 3 times, filling row 0 and the first cell of row 1; 0x00 then
  // stores the single cell 'z' 0x07. The explicit length 6 keeps that zero byte in the string.
  EXPECT_EQ(q.m_cells, (std::vector<cell_t>{0x0EDB, 0x0EDB, 0x0EDB, 0x077A}));
  EXPECT_FALSE(q.m_ice_colors);
  EXPECT_TRUE(xbin(xbin_header(1, 1, 16, 0x08) + "a\x07").m_ice_colors);
}

TEST(tbm_xbin, palette_and_font_warn_unless_they_are_the_readers) {
  // 48 bytes are 16 colours of three components. XBin components have 6 bits, so the reader's
  // 8-bit ones are shifted right by two: 0xAA becomes 0x2A.
  std::string own_palette(48, '\x3F'), readers_palette;
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k)
      readers_palette += char(ibm_font::palette_rgb[i][k] >> 2);
  // The source glyphs lie 16 bytes apart, but only the first 14 rows of each are taken, giving the
  // 256 * 14 bytes that a header with font height 14 calls for.
  std::string readers_font;
  for (int c = 0; c < 256; ++c)
    readers_font.append(
        reinterpret_cast<const char*>(ibm_font_bits_8x16) + 16 * c, 14);
  std::string cell = "a\x07";
  EXPECT_TRUE(
      xbin(xbin_header(1, 1, 14, 0x03) + readers_palette + readers_font + cell)
          .m_warnings.empty());
  // Here the font is 8 rows high, so 256 * 8 bytes must follow the palette, or the cell would be
  // read from the wrong place.
  picture p = xbin(xbin_header(1, 1, 8, 0x03) + own_palette +
                   std::string(256 * 8, '\x55') + cell);
  EXPECT_EQ(p.m_warnings, (std::vector<std::string>{
                              "the picture has its own palette; the reader "
                              "shows it in the standard 16 PC colours",
                              "the picture has its own 8x8 font; the reader "
                              "shows it in its 8x14 code page 437 font"}));
}

TEST(tbm_xbin, bad_headers_and_data_are_refused) {
  EXPECT_EQ(xbin_error("XBIN"), "not an XBin file (no XBIN signature)");
  EXPECT_EQ(xbin_error(xbin_header(0, 5, 16, 0)),
            "the XBin header declares an empty picture of 0 x 5 cells");
  // 0x12 is the 512-character flag together with the font flag.
  EXPECT_EQ(xbin_error(xbin_header(1, 1, 16, 0x12)),
            "the picture uses 512 characters; the reader has 256");
  // 40000 has its top bit set in 16 bits, so this also shows that the sizes are read as unsigned.
  EXPECT_EQ(xbin_error(xbin_header(40000, 40000, 16, 0)),
            "the XBin header declares 40000 x 40000 cells, more than 1048576");
  EXPECT_EQ(xbin_error(xbin_header(1, 1, 16, 0x01) + "abc"),
            "the file ends inside the XBin palette");
  // The height is refused before any font data is asked for: with height 0 the font would take no
  // bytes at all.
  EXPECT_EQ(xbin_error(xbin_header(1, 1, 0, 0x02)),
            "the XBin font height 0 is not 1 to 32");
  EXPECT_EQ(xbin_error(xbin_header(1, 1, 16, 0x02) + "abc"),
            "the file ends inside the XBin font");
  EXPECT_EQ(xbin_error(xbin_header(2, 1, 16, 0) + "a\x07"),
            "the file ends after 1 of 2 cells");
  // 0x41 starts a run of two cells whose character and attributes are absent. Byte 12 is the end
  // of the file: 11 header bytes and this one.
  EXPECT_EQ(xbin_error(xbin_header(2, 1, 16, 0x04) + "\x41"),
            "compressed data ends inside a run after 0 of 2 cells (byte 12)");
  // Runs far too few for the cells declared are refused before the cells
  // are made, with the same account of where they end.
  EXPECT_EQ(xbin_error(xbin_header(1000, 1000, 16, 0x04) +
                       std::string("\xFF\xDB\x0E\xFF\xDB\x0E\x41", 7)),
            "compressed data ends inside a run after 128 of 1000000 cells "
            "(byte 18)");
}

TEST(tbm_sauce, record_comments_and_content_end) {
  std::string body = "ab";
  std::string comments = "COMNT" + std::string(64, 'c') + std::string(64, 'd');
  // The order is content, end-of-file mark, comment block, record. The block is found by counting
  // back from the 128-byte record: 5 bytes of COMNT and 64 for each of the two comments.
  std::string file = body + "\x1A" + comments + sauce(1, 1, 80, 2, 2);
  sauce_split s =
      split_sauce(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  ASSERT_TRUE(s.m_sauce.m_present);
  // Only "ab" counts as content; the mark, the comments and the record are all left out.
  EXPECT_EQ(s.m_content_size, 2u);
  EXPECT_EQ(s.m_sauce.m_title, "A title.");
  EXPECT_EQ(s.m_sauce.m_author, "Artist");
  EXPECT_EQ(s.m_sauce.m_group, "Group");
  EXPECT_EQ(s.m_sauce.m_date, "20261218");
  EXPECT_EQ(s.m_sauce.m_tinfo[0], 80);
  EXPECT_EQ(
      s.m_sauce.m_comments,
      (std::vector<std::string>{std::string(64, 'c'), std::string(64, 'd')}));
  // A wrong recorded size is not trusted; the end-of-file mark still goes.
  file = body + "\x1A" + sauce(1, 1, 80, 0, 9999);
  EXPECT_EQ(
      split_sauce(reinterpret_cast<const uint8_t*>(file.data()), file.size())
          .m_content_size,
      2u);
  // Comments announced but missing: the record alone is cut off.
  file = body + sauce(1, 1, 80, 3, 0);
  // Three comments would need 5 + 3 * 64 = 197 bytes before the record, but only the two of body
  // are there.
  EXPECT_EQ(
      split_sauce(reinterpret_cast<const uint8_t*>(file.data()), file.size())
          .m_content_size,
      2u);
  // Nothing but the record, claiming 4 GB: the size must not wrap round.
  file = sauce(1, 1, 80, 0, 0xFFFFFFFF);
  EXPECT_EQ(
      split_sauce(reinterpret_cast<const uint8_t*>(file.data()), file.size())
          .m_content_size,
      0u);
  file = "no record here";
  EXPECT_FALSE(
      split_sauce(reinterpret_cast<const uint8_t*>(file.data()), file.size())
          .m_sauce.m_present);
}

TEST(tbm_bin, width_comes_from_option_record_or_default) {
  // Six cells, 12 bytes, whose attributes 0 to 5 number them, so a cell's attribute shows where it
  // came from.
  std::string cells;
  for (int i = 0; i < 6; ++i)
    cells += std::string("x") + char(i);
  auto bin = [](const std::string& s, int width) {
    import_options o;
    o.m_width = width;
    return import_bin(reinterpret_cast<const uint8_t*>(s.data()), s.size(), o);
  };
  picture p = bin(cells, 3);
  EXPECT_EQ(p.m_width, 3);
  EXPECT_EQ(p.m_height, 2);
  EXPECT_TRUE(p.m_warnings.empty());
  // Row 1 starts at cell 3 when rows are 3 wide, hence attribute 3.
  EXPECT_EQ(p.at(0, 1), cell_t('x' | 3 << 8));
  // SAUCE binary text: the file type is half the width.
  picture q = bin(cells + sauce(5, 1, 0, 0, 12), 0);
  // File type 1 means 2 columns, and the 12 content bytes make 3 rows; the record itself must not
  // be read as cells.
  EXPECT_EQ(q.m_width, 2);
  EXPECT_EQ(q.m_height, 3);
  picture r = bin(cells + "z", 0);
  EXPECT_EQ(r.m_width, 160);
  EXPECT_EQ(r.m_warnings,
            (std::vector<std::string>{
                "no width given; read as 160 columns (use --width)",
                "ignored the odd last byte",
                "the last row has 6 cells of 160; the rest is blank"}));
  // Column 6 is the first one past the data, so it holds the fill.
  EXPECT_EQ(r.at(6, 0), c_blank);
}

TEST(tbm_detect, content_first_then_record_then_extension) {
  // m_bytes is a std::string because SAUCE records contain zero bytes, which would end a C string
  // early.
  struct detect_case {
    const char* m_path;
    std::string m_bytes;
    input_format m_format;
  };
  // A dot in a folder name is no extension, so for dir.ans/a the content decides: an escape
  // sequence makes it ANSI, plain text stays text. A PCBoard code is a capital @X and two hex
  // digits in either case, so @x1f, @X0 and @XZ1 do not count. The IDF signature is split after
  // \x04 to keep the 1 out of the escape.
  const detect_case cases[] = {
      {"a.ans", "TBMa....", input_format::tbm},
      {"a.txt", "XBIN\x1A...", input_format::xbin},
      {"a.txt", "x" + sauce(5, 40, 0, 0, 1), input_format::bin},
      {"a.bin", "x" + sauce(1, 1, 80, 0, 1), input_format::ansi},
      {"a.bin", "x" + sauce(1, 0, 80, 0, 1), input_format::text},
      {"a.BIN", "xx", input_format::bin},
      {"a.Ans", "xx", input_format::ansi},
      {"a.nfo", "x\x1B[1mx", input_format::text},
      {"dir.ans/a", "x\x1B[1mx", input_format::ansi},
      {"dir.ans/a", "plain", input_format::text},
      // Signatures beat the extension; the SAUCE record beats it too.
      {"a.ans", "\x18TUNDRA24\x01", input_format::tundra},
      {"a.adf",
       std::string("\x04"
                   "1.4\0\0",
                   6),
       input_format::idf},
      {"a.ans", "x" + sauce(1, 4, 80, 0, 1), input_format::pcboard},
      {"a.ans", "x" + sauce(1, 8, 80, 0, 1), input_format::tundra},
      {"a.ADF", "xx", input_format::adf},
      {"a.idf", "xx", input_format::idf},
      {"a.tnd", "xx", input_format::tundra},
      {"a.pcb", "plain", input_format::pcboard},
      // PCBoard's colour codes, whatever the text-like name says.
      {"a.ans", "x\x1B[1m@X1Fy", input_format::pcboard},
      {"a", "@x1f@X0", input_format::text},
      {"a.txt", "@XZ1", input_format::text},
      {"a.nfo", "ab@Xf0", input_format::pcboard},
      // A binary format's cells may hold the same bytes by chance.
      {"a.bin", "@X1F", input_format::bin},
      {"a.adf", "@X1F", input_format::adf},
  };
  for (const detect_case& c : cases) {
    SCOPED_TRACE(c.m_path);
    EXPECT_EQ(detect_format(c.m_path,
                            reinterpret_cast<const uint8_t*>(c.m_bytes.data()),
                            c.m_bytes.size()),
              c.m_format);
  }
}

TEST(tbm_decode, reader_rejected_images_are_refused) {
  picture p = picture_test::picture_of({"abc"});
  std::vector<uint8_t> good = encode_tbm(p, tbm_layout::xbin);
  EXPECT_EQ(import_tbm(good.data(), good.size()).m_cells, p.m_cells);
  // One byte short, so the image ends before its last cell data is complete.
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  EXPECT_THROW(import_tbm(cut.data(), cut.size()), tool_error);
  // Starts again from the good image, so the changed format byte is the only reason left to refuse
  // it.
  std::vector<uint8_t> wrong = good;
  wrong[13] = 0x02; // format 0x0200
  EXPECT_THROW(import_tbm(wrong.data(), wrong.size()), tool_error);
}
