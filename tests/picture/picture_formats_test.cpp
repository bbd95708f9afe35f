// The PCBoard, ArtWorx, iCE Draw and TundraDraw importers on small
// hand-made files, and the colour mapping they share.
#include <gtest/gtest.h>

#include "ibm_font.h"
#include "picture/import.h"
#include "picture/import_palette.h"
#include "picture_test_util.h"

using namespace tool_picture;
using picture_test::sauce;

namespace {

// The pointer is good only while the string lives. A temporary lasts to the end of the full
// expression, which covers a single import call.
const uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// Six columns keep the expected rows short. A width of 0 leaves the choice to the importer: the
// SAUCE record's width, or 80 without one.
picture pcboard(const std::string& s, int width = 6) {
  import_options o;
  o.m_width = width;
  return import_pcboard(bytes(s), s.size(), o);
}

// The character comes first and the attribute second, so cell('a', 0x1F) reads back as the
// little-endian word 0x1F61.
std::string cell(char ch, uint8_t attr) {
  return std::string(1, ch) + char(attr);
}

// TundraDraw's numbers and colours are stored high byte first: 0x0000AA becomes 00 00 00 AA.
std::string be32(uint32_t v) {
  return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Low byte first, as iCE Draw's header and run counts need; values above 0xFFFF do not fit.
std::string le16(unsigned v) {
  return std::string{char(v & 0xFF), char(v >> 8)};
}

// The PC's 16 colours as 6-bit RGB, the form ArtWorx and iCE Draw store.
std::string pc_palette_6bit() {
  std::string p;
  // Dropping the two low bits turns 8-bit levels into 6-bit ones: 0xAA (170) becomes 42 and 0x55
  // (85) becomes 21.
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k)
      p += char(ibm_font::palette_rgb[i][k] >> 2);
  return p;
}

// The EGA's 64 colours: bits 0-2 blue, green and red at two thirds, bits 3-5
// the same at one third.
std::string ega_palette() {
  std::string p;
  // Taking bits 2, 1, 0 in that order writes red, green, blue. Entry 20 is binary 010100: red 42
  // from bit 2, green 21 from bit 4 and blue 0, which is brown.
  for (int i = 0; i < 64; ++i)
    for (int bit : {2, 1, 0})
      p += char((i >> bit & 1) * 42 + (i >> (bit + 3) & 1) * 21);
  return p;
}

// 256 glyphs of 16 bytes, all with the same pattern. Every ArtWorx and iCE Draw file built here
// carries it, which is why their pictures come with the font warning.
const std::string c_font_8x16(4096, '\x18');

picture adf(const std::string& palette, const std::string& cells) {
  std::string file = "\x01" + palette + c_font_8x16 + cells;
  return import_adf(bytes(file), file.size(), import_options());
}

// The four header words are left, top, right and bottom. Columns are counted inclusively, so x2 =
// 2 with a left of 0 gives three. The bottom stays 0 even for pictures of two rows, whose height
// follows from the cells.
std::string idf_file(unsigned x2, const std::string& cells,
                     const std::string& palette = pc_palette_6bit()) {
  // The literal is split because a hex escape takes every hex digit after it: written together,
  // the 1 would join the \x04.
  return std::string("\x04"
                     "1.4") +
         le16(0) + le16(0) + le16(x2) + le16(0) + cells + c_font_8x16 + palette;
}

picture idf(const std::string& file) {
  return import_idf(bytes(file), file.size());
}

// The signature takes 9 bytes, so the first byte of the stream is byte 9 in the importer's
// messages.
picture tundra(const std::string& stream) {
  std::string file = "\x18TUNDRA24" + stream;
  return import_tundra(bytes(file), file.size());
}

const std::string c_font_warning = "the picture has its own 8x16 font; the "
                                   "reader shows it in its 8x14 code page 437 "
                                   "font";

} // namespace

TEST(tbm_pcboard, colour_codes_clear_and_column_codes) {
  struct pcb_case {
    const char* m_input;
    std::vector<std::string> m_rows;
    std::vector<uint8_t> m_attrs; // of the first row
  };
  // A colour holds until the next code, and cells not drawn stay 0x07. The X must be a capital,
  // though the hex digits may be small. Columns in @POS count from 1, so 5 puts the b at index 4,
  // and 99 is held to the last column. The malformed @POS:x@ is drawn as text, and its eight
  // characters wrap after six.
  const pcb_case cases[] = {
      {"@X1FAb@X07c", {"Abc   "}, {0x1F, 0x1F, 0x07, 0x07, 0x07, 0x07}},
      {"@Xc4A@xc4", {"A@xc4 "}, {0xC4, 0xC4, 0xC4, 0xC4, 0xC4, 0x07}},
      {"a\r\n@X2Ab",
       {"a     ", "b     "},
       {0x07, 0x07, 0x07, 0x07, 0x07, 0x07}},
      // Not codes: drawn as they are.
      {"@X1G@X", {"@X1G@X"}, {0x07, 0x07, 0x07, 0x07, 0x07, 0x07}},
      {"gone\r\nx@CLS@@X4Ey", {"y     "}, {0x4E, 0x07, 0x07, 0x07, 0x07, 0x07}},
      {"a@POS:5@b@POS:1@c", {"c   b "}, {0x07, 0x07, 0x07, 0x07, 0x07, 0x07}},
      {"a@POS:x@", {"a@POS:", "x@    "}, {0x07, 0x07, 0x07, 0x07, 0x07, 0x07}},
      {"a@POS:99@b", {"a    b"}, {0x07, 0x07, 0x07, 0x07, 0x07, 0x07}},
      // The end-of-file mark ends the picture.
      {"ab\x1A@X1Fcd", {"ab    "}, {0x07, 0x07, 0x07, 0x07, 0x07, 0x07}},
  };
  for (const pcb_case& c : cases) {
    SCOPED_TRACE(c.m_input);
    picture p = pcboard(c.m_input);
    // An assertion that stops the test, since the loop below indexes m_rows by the picture's
    // height.
    ASSERT_EQ(p.m_height, int(c.m_rows.size()));
    for (int y = 0; y < p.m_height; ++y)
      EXPECT_EQ(picture_test::row_text(p, y), c.m_rows[y]);
    for (int x = 0; x < p.m_width; ++x)
      EXPECT_EQ(p.at(x, 0) >> 8, c.m_attrs[x]) << "column " << x;
    EXPECT_TRUE(p.m_warnings.empty());
    EXPECT_EQ(p.m_format, "PCBoard");
  }
}

TEST(tbm_pcboard, escapes_are_skipped_and_the_record_read) {
  // Two escapes are counted: the full colour sequence and the lone \x1B, which swallows nothing,
  // so the c after it is still drawn. The c has a literal of its own to stay out of the hex
  // escape.
  picture p = pcboard("a\x1B[1;31mb\x1B"
                      "c",
                      0);
  EXPECT_EQ(p.m_width, 80);
  EXPECT_EQ(picture_test::row_text(p, 0).substr(0, 3), "abc");
  EXPECT_EQ(p.m_warnings,
            (std::vector<std::string>{"ignored 2 escape sequences (PCBoard's "
                                      "colours are @X codes)"}));
  std::string file = std::string("@X9Fab\x1A") + sauce(1, 4, 3, 0, 0);
  // The SAUCE record is the last 128 bytes of the file, and its flags byte lies at offset 105
  // within it.
  file[file.size() - 128 + 105] = 1; // iCE colours
  picture q = pcboard(file, 0);
  // With no width given, the 3 comes from the record.
  EXPECT_EQ(q.m_width, 3);
  EXPECT_EQ(q.m_sauce.m_author, "Artist");
  EXPECT_TRUE(q.m_ice_colors);
  EXPECT_EQ(q.at(1, 0), cell_t('b' | 0x9F << 8));
  // The clear code wipes the x, and a picture left with nothing on it is refused.
  EXPECT_EQ(picture_test::error_of([] { pcboard("x@CLS@"); }),
            "nothing is drawn");
}

TEST(tbm_palette, nearest_colour_and_mapped_cells) {
  struct nearest_case {
    uint32_t m_rgb;
    uint8_t m_pc;
  };
  // The two middle greys sit on either side of the boundary: 0x7F is 42 from dark grey's 0x55 and
  // 43 from light grey's 0xAA, while 0x80 is the other way round.
  const nearest_case cases[] = {
      {0x000000, 0},  {0xAA5500, 6}, {0xFF0000, 4}, {0xFF6060, 12},
      {0x7F7F7F, 8},  {0x808080, 7}, {0xB0B0B0, 7}, {0xFFFFFF, 15},
      {0x00FFFF, 11}, {0x0000C0, 1}, {0x5555FF, 9}, {0x20A020, 2},
  };
  for (const nearest_case& c : cases)
    EXPECT_EQ(nearest_pc_colour(uint8_t(c.m_rgb >> 16), uint8_t(c.m_rgb >> 8),
                                uint8_t(c.m_rgb)),
              c.m_pc)
        << std::hex << c.m_rgb;
  std::string palette = pc_palette_6bit();
  colour_map same = map_6bit_palette(bytes(palette));
  EXPECT_FALSE(same.m_changed);
  // Colour 1 made dark orange, colour 14 pure blue: they become brown and
  // blue, the rest stay.
  palette.replace(3, 3, "\x30\x18\x00", 3);
  // Colour 14 starts at 14 * 3 = 42. The length is passed because the bytes hold NULs, at which a
  // plain C string would end.
  palette.replace(42, 3, "\x00\x00\x3F", 3);
  colour_map m = map_6bit_palette(bytes(palette));
  EXPECT_TRUE(m.m_changed);
  // Both halves of the attribute are mapped and the character is kept: background 1 becomes 6 and
  // text colour 14 becomes 1, so 0x1E turns into 0x61.
  EXPECT_EQ(map_cell_colours(0x1E41, m), cell_t(0x6141));
  EXPECT_EQ(map_cell_colours(0x7F42, m), cell_t(0x7F42));
}

TEST(tbm_adf, cells_colours_and_font) {
  // 81 cells: a full row of 80 and one more; the rest of that row is blank.
  std::string cells = cell('a', 0x1F);
  // The digits show where a cell landed: index 79 is '9' (0x39), last in the first row, and index
  // 80 is '0' (0x30), first in the second.
  for (int i = 1; i < 81; ++i)
    cells += cell(char('0' + i % 10), 0x70);
  picture p = adf(ega_palette(), cells);
  EXPECT_EQ(p.m_width, 80);
  EXPECT_EQ(p.m_height, 2);
  EXPECT_EQ(p.at(0, 0), cell_t(0x1F61));
  EXPECT_EQ(p.at(79, 0), cell_t(0x7039));
  EXPECT_EQ(p.at(0, 1), cell_t(0x7030));
  EXPECT_EQ(p.at(1, 1), c_blank);
  // Neither a flag nor a SAUCE record asks for this; the importer sets it for the format itself.
  EXPECT_TRUE(p.m_ice_colors);
  EXPECT_EQ(p.m_format, "ArtWorx");
  EXPECT_EQ(p.m_warnings, (std::vector<std::string>{c_font_warning}));

  // Text colour 6 is EGA entry 20; made pure red, brown cells turn red.
  std::string palette = ega_palette();
  palette.replace(3 * 20, 3, "\x3F\x00\x00", 3);
  // Colour 6 now maps to 4, as text in 0x16 (giving 0x14) and as background in 0x61 (giving 0x41).
  // The final z is half a cell and is dropped with a warning.
  picture q = adf(palette, cell('b', 0x16) + cell('c', 0x61) + "z");
  EXPECT_EQ(q.at(0, 0), cell_t(0x1462));
  EXPECT_EQ(q.at(1, 0), cell_t(0x4163));
  // Vectors compare in order, so the sequence of the warnings is checked too.
  EXPECT_EQ(q.m_warnings,
            (std::vector<std::string>{c_colours_mapped_warning, c_font_warning,
                                      "ignored the odd last byte"}));
}

TEST(tbm_adf, short_files_are_refused_and_the_record_read) {
  std::string head = "\x01" + ega_palette() + c_font_8x16;
  // The head is 1 + 192 + 4096 = 4289 bytes; 200 of them end just inside the font.
  EXPECT_EQ(picture_test::error_of([&] {
              import_adf(bytes(head.substr(0, 200)), 200, import_options());
            }),
            "not an ArtWorx file: it is shorter than the 4289 bytes of its "
            "version, palette and font");
  EXPECT_EQ(picture_test::error_of([&] { adf(ega_palette(), "x"); }),
            "the ArtWorx file holds no cells");
  // The end mark and the record must be cut off before cells are counted; otherwise their bytes
  // would fill the columns after the a.
  std::string file = head + cell('a', 0x07) + "\x1A" + sauce(0, 0, 0, 0, 0);
  picture p = import_adf(bytes(file), file.size(), import_options());
  EXPECT_EQ(p.m_height, 1);
  EXPECT_EQ(p.at(0, 0), cell_t(0x0761));
  EXPECT_EQ(p.at(1, 0), c_blank);
  EXPECT_EQ(p.m_sauce.m_title, "A title.");
}

TEST(tbm_idf, runs_rows_and_palette) {
  // Three columns: a cell, a run of four and a cell whose bytes look like
  // half a run marker.
  std::string cells = cell('a', 0x07) + std::string("\x01\x00", 2) + le16(4) +
                      cell('b', 0x9E) + cell('\x01', 0x01);
  // One cell, a run of four and one more make six, which fill two rows of three, so the run has to
  // carry on across the row's end. The last cell is 01 01; only 01 00 opens a run.
  picture p = idf(idf_file(2, cells));
  EXPECT_EQ(p.m_width, 3);
  EXPECT_EQ(p.m_height, 2);
  EXPECT_EQ(p.m_cells, (std::vector<cell_t>{0x0761, 0x9E62, 0x9E62, 0x9E62,
                                            0x9E62, 0x0101}));
  EXPECT_TRUE(p.m_ice_colors);
  EXPECT_EQ(p.m_format, "iCE Draw");
  EXPECT_EQ(p.m_warnings, (std::vector<std::string>{c_font_warning}));

  // The palette lies before the SAUCE record; its colour 7 made white.
  std::string palette = pc_palette_6bit();
  // Colour 7 starts at byte 21. It now maps to 15, so 0x07 becomes 0x0F and 0x70 becomes 0xF0
  // below.
  palette.replace(21, 3, "\x3F\x3F\x3F", 3);
  std::string file = idf_file(1, cell('c', 0x07) + cell('d', 0x70), palette) +
                     "\x1A" + sauce(0, 0, 0, 0, 0);
  picture q = idf(file);
  EXPECT_EQ(q.m_cells, (std::vector<cell_t>{0x0F63, 0xF064}));
  EXPECT_EQ(q.m_sauce.m_group, "Group");
  EXPECT_EQ(q.m_warnings, (std::vector<std::string>{c_colours_mapped_warning,
                                                    c_font_warning}));
}

TEST(tbm_idf, bad_files_are_refused) {
  struct bad_case {
    std::string m_file;
    const char* m_error;
  };
  std::string header = std::string("\x04"
                                   "1.4") +
                       le16(0) + le16(0) + le16(79) + le16(24);
  // The signature and header take 4 + 8 = 12 bytes, which is why the cut-off run is reported at
  // byte 12. The bare header with one cell is too short to hold the font and palette that must
  // close the file.
  const bad_case cases[] = {
      {"\x04"
       "1.3" +
           std::string(8, '\0'),
       "not an iCE Draw file (no \\x04 1.4 signature)"},
      {header + cell('a', 7), "the iCE Draw file ends before its font and "
                              "palette"},
      {idf_file(79, ""), "the iCE Draw file holds no cells"},
      {idf_file(79, std::string("\x01\x00\x05", 3)),
       "the file ends inside the run at byte 12"},
      {std::string("\x04"
                   "1.4") +
           le16(5) + le16(0) + le16(4) + le16(0) + c_font_8x16 +
           pc_palette_6bit(),
       "the iCE Draw header's right column 4 is left of its left column 5"},
      // Runs of 65535 cells: a small file may not ask for a huge picture.
      {idf_file(79,
                [] {
                  std::string runs;
                  // 17 is the fewest runs that pass the limit: 16 * 65535 is 1048560, still within
                  // 1048576, while 17 make 1114095.
                  for (int i = 0; i < 17; ++i)
                    runs += std::string("\x01\x00", 2) + le16(0xFFFF) +
                            cell('x', 7);
                  return runs;
                }()),
       "the iCE Draw file holds more than 1048576 cells"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.m_error);
    EXPECT_EQ(picture_test::error_of([&] { idf(c.m_file); }), c.m_error);
  }
}

TEST(tbm_tundra, commands_place_and_colour_the_characters) {
  // Command 1 moves to a row and column, 2 sets the text colour, 4 the background and 6 both; the
  // colour commands carry their character right after the command byte. Colours persist, so the e
  // keeps d's black on white. It fills column 79 of row 1, and the next character wraps to row 2.
  picture p = tundra("ab" + std::string("\x02") + "c" + be32(0xFF5555) +
                     "\x01" + be32(1) + be32(78) + "\x06" + "d" + be32(0) +
                     be32(0xFFFFFF) + "e" + "\x04" + "\x02" + be32(0x0000AA));
  EXPECT_EQ(p.m_width, 80);
  EXPECT_EQ(p.m_height, 3);
  EXPECT_EQ(p.at(0, 0), cell_t(0x0761));
  EXPECT_EQ(p.at(1, 0), cell_t(0x0762));
  EXPECT_EQ(p.at(2, 0), cell_t(0x0C63));
  EXPECT_EQ(p.at(3, 0), c_blank);
  EXPECT_EQ(p.at(78, 1), cell_t(0xF064));
  EXPECT_EQ(p.at(79, 1), cell_t(0xF065));
  // A command's character is drawn even when it is a command's byte.
  EXPECT_EQ(p.at(0, 2), cell_t(0x1002));
  EXPECT_TRUE(p.m_ice_colors);
  EXPECT_TRUE(p.m_warnings.empty()); // every colour is a PC colour

  picture q = tundra("\x02x" + be32(0x123456) + "\x02y" + be32(0xFE0000));
  // Neither colour is exactly a PC colour: 0x123456 is nearest to dark grey (8) and 0xFE0000 to
  // red (4). Two inexact colours still give a single warning.
  EXPECT_EQ(q.at(0, 0), cell_t(0x0878));
  EXPECT_EQ(q.at(1, 0), cell_t(0x0479));
  EXPECT_EQ(q.m_warnings, (std::vector<std::string>{c_colours_mapped_warning}));
}

TEST(tbm_tundra, bad_streams_are_refused) {
  struct bad_case {
    std::string m_stream;
    const char* m_error;
  };
  // The first two streams stop one 32-bit number short, and the offset named is that of the
  // command byte. The row limit is the cell limit in whole rows: 13107 * 80 = 1048560, and one
  // more row would pass 1048576.
  const bad_case cases[] = {
      {"ab\x01" + be32(0), "the file ends inside the command at byte 11"},
      {"\x06x" + be32(0), "the file ends inside the command at byte 9"},
      {"\x01" + be32(0) + be32(0), "nothing is drawn"},
      {"\x01" + be32(0xFFFFFFFF) + be32(0) + "x",
       "the picture grows past 13107 rows of 80 cells"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.m_error);
    EXPECT_EQ(picture_test::error_of([&] { tundra(c.m_stream); }), c.m_error);
  }
  EXPECT_EQ(picture_test::error_of([] {
              // One character short of the signature.
              std::string s = "\x18TUNDRA2";
              import_tundra(bytes(s), s.size());
            }),
            "not a TundraDraw file (no \\x18TUNDRA24 signature)");
}

TEST(tbm_formats, names_widths_and_the_dispatcher) {
  struct name_case {
    const char* m_option;
    input_format m_format;
  };
  const name_case names[] = {{"pcboard", input_format::pcboard},
                             {"adf", input_format::adf},
                             {"idf", input_format::idf},
                             {"tundra", input_format::tundra},
                             {"xbin", input_format::xbin}};
  for (const name_case& n : names) {
    // Reset for each name, so a value left by the previous one cannot pass.
    input_format f = input_format::automatic;
    EXPECT_TRUE(try_parse_format(n.m_option, &f)) << n.m_option;
    EXPECT_EQ(f, n.m_format);
  }
  input_format f;
  // The names shown to users are not accepted as options.
  EXPECT_FALSE(try_parse_format("iCE Draw", &f));
  EXPECT_FALSE(try_parse_format("ArtWorx", &f));

  import_options wide;
  wide.m_width = 40;
  // The name "a" has no extension, so the format must be recognised from the signature.
  std::vector<uint8_t> tnd = picture_test::bytes_of("\x18TUNDRA24x");
  EXPECT_EQ(picture_test::error_of([&] { import_picture("a", tnd, wide); }),
            "--width does not apply: the width of a TundraDraw picture is "
            "fixed in the file");
  std::vector<uint8_t> idf_bytes = picture_test::bytes_of(idf_file(1, "ab"));
  EXPECT_EQ(
      picture_test::error_of([&] { import_picture("a", idf_bytes, wide); }),
      "--width does not apply: the width of an iCE Draw picture is "
      "fixed in the file");
  EXPECT_EQ(import_picture("a", tnd, import_options()).m_format, "TundraDraw");
  EXPECT_EQ(
      import_picture("a.ans", picture_test::bytes_of("@X1Fx"), wide).m_width,
      40);
  // PCBoard art is text: a NUL-laden file is no more PCBoard than ANSI.
  std::vector<uint8_t> binary =
      picture_test::bytes_of(std::string("@X1F\0\0", 6));
  // The four characters of the colour code come first, so the first NUL is at byte 4.
  EXPECT_EQ(picture_test::error_of(
                [&] { import_picture("a.pcb", binary, import_options()); }),
            "not text art: it holds a NUL byte (at byte 4), which text has "
            "none of (--format text reads it as text all the same)");
}
