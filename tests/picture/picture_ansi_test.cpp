// The ANSI and text importers on small hand-made inputs.
#include <gtest/gtest.h>

#include "picture/import.h"
#include "picture/picture_test_util.h"

using namespace tool_picture;
using picture_test::row_text;

namespace {

// The default width of 8 keeps each expected row short enough to write out as an eight-character
// literal, with blanks padded by spaces. Pointer and size are passed separately, so the importer
// does not depend on a terminator.
picture ansi(const std::string& s, int width = 8) {
  import_options o;
  o.m_width = width;
  return import_ansi(reinterpret_cast<const uint8_t*>(s.data()), s.size(), o);
}

picture text(const std::string& s, int width = 8) {
  import_options o;
  o.m_width = width;
  return import_text(reinterpret_cast<const uint8_t*>(s.data()), s.size(), o);
}

// Runs the ANSI import only for its failure message. The picture_test:: qualification picks the
// helper that takes a callable rather than this function.
std::string error_of(const std::string& s, int width = 8) {
  return picture_test::error_of([&] { ansi(s, width); });
}

} // namespace

TEST(tbm_ansi, cursor_moves_place_the_characters) {
  struct move_case {
    const char* m_input;
    std::vector<std::string> m_rows;
  };
  // Positions in H and f count from one, so ESC[2;3H puts the x at column index 2 of row index 1.
  // Moves past an edge stop at it: after "a", ESC[99C leaves the cursor in column 7. ESC[2J also
  // homes the cursor, and ESC[1K erases the cell under the cursor too: back 3 from column 6 it
  // blanks columns 0 to 3, leaving "ef".
  const move_case cases[] = {
      {"ab\r\ncd", {"ab      ", "cd      "}},
      {"ab\rc", {"cb      "}},
      {"a\x1B[3Cb", {"a   b   "}},
      {"a\x1B[Cb", {"a b     "}},
      {"abc\x1B[2Dx", {"axc     "}},
      {"\x1B[2Bx\x1B[Ay", {"        ", " y      ", "x       "}},
      {"\x1B[2;3Hx\x1B[Hy", {"y       ", "  x     "}},
      {"\x1B[2;3fx", {"        ", "  x     "}},
      {"ab\x1B[s\x1B[2Bcd\x1B[uef", {"abef    ", "        ", "  cd    "}},
      {"a\x1B[99Cb", {"a      b"}},
      {"x\x1B[99Dy", {"y       "}},
      {"\x1B[9Ay", {"y       "}},
      {"a\tb", {"a      b"}}, // no tab stop past the last column
      {"abcdefghij", {"abcdefgh", "ij      "}},
      // A full row wraps at once, so CR LF after it leaves a blank row.
      {"abcdefgh\r\nx", {"abcdefgh", "        ", "x       "}},
      {"gone\x1B[2Jx", {"x       "}},
      {"abcdef\x1B[3D\x1B[K", {"abc     "}},
      {"abcdef\x1B[3D\x1B[1K", {"    ef  "}},
      {"ab\x1A\x1B[this is never read", {"ab      "}},
      // Rows that are only moved over are not part of the picture.
      {"ab\r\n\r\n\r\n", {"ab      "}},
  };
  for (const move_case& c : cases) {
    SCOPED_TRACE(c.m_input);
    picture p = ansi(c.m_input);
    // Must stay an ASSERT: the loop below runs to the picture's height and would index past the
    // expected rows if the picture were taller.
    ASSERT_EQ(size_t(p.m_height), c.m_rows.size());
    for (int y = 0; y < p.m_height; ++y)
      EXPECT_EQ(row_text(p, y), c.m_rows[y]);
  }
}

TEST(tbm_ansi, sgr_sets_pc_attributes) {
  struct sgr_case {
    const char* m_sgr;
    uint8_t m_attr;
  };
  // The background is the high nibble, the foreground the low one, and ANSI's red and blue swap
  // bits on the way: 33;44 gives foreground 6 on background 1, 0x16. Bold adds 0x08 and blink
  // 0x80, so 5;37;44 is 0x17 + 0x80 = 0x97. Reverse swaps the colours but leaves bold on the
  // foreground, hence 0x78. The 38;5 and 38;2 cases end in 32 to prove that the extended colour's
  // own arguments are consumed.
  const sgr_case cases[] = {
      {"", 0x07},
      {"0", 0x07},
      {"31", 0x04},
      {"34", 0x01},
      {"33;44", 0x16},
      {"1;31", 0x0C},
      {"31;1", 0x0C},
      {"1;31;22", 0x04},
      {"5;37;44", 0x97},
      {"5;25", 0x07},
      {"7", 0x70},
      {"1;7", 0x78},
      {"7;27", 0x07},
      {"31;39", 0x07},
      {"41;49", 0x07},
      {"91", 0x0C},
      {"104", 0x97},
      {"38;5;200;32", 0x02},
      {"38;2;1;2;3;32", 0x02},
      {"4;3;32", 0x02},
      {"1;0;32", 0x02},
  };
  for (const sgr_case& c : cases) {
    SCOPED_TRACE(c.m_sgr);
    picture p = ansi(std::string("\x1B[") + c.m_sgr + "mx");
    // The shift binds tighter than the |, so the attribute lands in the high byte: 'x' (0x78) with
    // 0x04 is 0x0478.
    EXPECT_EQ(p.at(0, 0), cell_t('x' | c.m_attr << 8));
  }
}

TEST(tbm_ansi, unknown_sequences_are_skipped_and_reported) {
  // ESC[5n and ESC[?7h are the two counted. ESC( does not start a sequence here, so the characters
  // after it are drawn.
  picture p = ansi("a\x1B[5nb\x1B[?7hc\x1B(Bd");
  EXPECT_EQ(row_text(p, 0), "abc(Bd  ");
  ASSERT_EQ(p.m_warnings.size(), 1u);
  EXPECT_EQ(p.m_warnings[0], "ignored 2 escape sequences that art does not "
                             "need (the first: ESC[5n)");
  // An unsupported colour has a warning of its own; the sequence is not counted among the ignored
  // ones as well.
  picture q = ansi("\x1B[38;2;1;2;3mx");
  ASSERT_EQ(q.m_warnings.size(), 1u);
  EXPECT_EQ(q.m_warnings[0], "ignored 1 colour outside the 16 PC colours");
}

TEST(tbm_ansi, a_file_cut_off_in_a_sequence_shows_what_came_before) {
  // The cuts fall after the ESC, after the bracket and inside the parameters. The ESC is at offset
  // 2 each time, so one message fits all three.
  for (const char* cut : {"ab\x1B", "ab\x1B[", "ab\x1B[12;"}) {
    SCOPED_TRACE(cut);
    picture p = ansi(cut);
    EXPECT_EQ(row_text(p, 0), "ab      ");
    ASSERT_EQ(p.m_warnings.size(), 1u);
    EXPECT_EQ(p.m_warnings[0], "the file ends inside the escape sequence at "
                               "byte 2; drew what came before it");
  }
  // Nothing before it is still nothing.
  EXPECT_EQ(error_of("\x1B[1;"), "nothing is drawn");
}

TEST(tbm_ansi, bad_input_is_refused_with_a_reason) {
  EXPECT_EQ(error_of("\x1B[" + std::string(300, '1') + "m"),
            "the escape sequence at byte 0 runs on for more than 256 bytes");
  EXPECT_EQ(error_of(""), "nothing is drawn");
  // Line breaks and attribute changes move or set state without drawing a cell, so they count as
  // empty input.
  EXPECT_EQ(error_of("\r\n\x1B[0m"), "nothing is drawn");
  EXPECT_EQ(error_of("\x1B[99999999Bx"),
            "the picture grows past 131072 rows of 8 cells");
  // A few bytes can make the canvas fill a million cells, again and again.
  std::string refill, erase = "x";
  // Each round draws on the last permitted row, making 131072 * 8 = 1048576 cells. The limit
  // equals 64 such canvases, so 70 rounds pass it although no single canvas is too tall.
  for (int i = 0; i < 70; ++i)
    refill += "\x1B[131071Bx\x1B[2J";
  // At width 16383 the 4200 line erasures touch 68808600 cells, just over the limit. At the
  // default width of 8 they would touch only 33600, so the call below has to pass the width.
  for (int i = 0; i < 4200; ++i)
    erase += "\x1B[2K";
  const std::string too_much = "the drawing clears and fills more than "
                               "67108864 cells; no art file needs that many";
  EXPECT_EQ(error_of(refill), too_much);
  EXPECT_EQ(error_of(erase, 16383), too_much);
  // A control byte breaks a sequence off; it is then read as usual.
  picture p = ansi("a\x1B[1\nb");
  // The line feed that broke the sequence off also returned to column 0, since b starts the next
  // row.
  EXPECT_EQ(row_text(p, 1), "b       ");
}

TEST(tbm_ansi, sauce_gives_width_and_ice_colours) {
  std::string sauce(128, '\0');
  // Each replacement is as long as the text it replaces, so the record stays 128 bytes and the
  // fixed offsets below remain right.
  sauce.replace(0, 7, "SAUCE00");
  sauce.replace(7, 5, "Title");
  sauce[94] = 1;  // character
  sauce[95] = 1;  // ANSI
  sauce[96] = 40; // TInfo1: width
  sauce[105] = 1; // iCE colours
  // The 0x1A ends the drawing, which keeps the record's bytes from being drawn as text.
  std::string file = "\x1B[5mab\x1A" + sauce;
  picture p = import_ansi(reinterpret_cast<const uint8_t*>(file.data()),
                          file.size(), import_options());
  EXPECT_EQ(p.m_width, 40);
  EXPECT_TRUE(p.m_ice_colors);
  EXPECT_EQ(p.m_sauce.m_title, "Title");
  // --width wins over the record.
  import_options o;
  o.m_width = 10;
  EXPECT_EQ(
      import_ansi(reinterpret_cast<const uint8_t*>(file.data()), file.size(), o)
          .m_width,
      10);
}

TEST(tbm_text, code_page_437_and_utf8_give_the_same_glyphs) {
  // C9 followed by CD is not valid UTF-8, so these bytes can only be read as code page 437. The
  // second string spells the same five glyphs in UTF-8.
  picture cp = text("\xC9\xCD\xBB\xB0\x01");
  picture u8 = text("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x96\x91"
                    "\xE2\x98\xBA");
  EXPECT_EQ(cp.m_cells, u8.m_cells);
  EXPECT_EQ(cp.m_format, "text (code page 437)");
  EXPECT_EQ(u8.m_format, "text (UTF-8)");
  EXPECT_TRUE(u8.m_warnings.empty());
}

TEST(tbm_text, escapes_are_glyphs) {
  picture p = text("\x1B[1m");
  EXPECT_EQ(row_text(p, 0), "\x1B[1m    ");
}

// A character code page 437 cannot show is an error at its line and
// column (counted in characters); --lossy makes it '?' with a warning.
TEST(tbm_text, unmapped_characters_are_errors_unless_lossy) {
  // The error names the first unmapped character and counts the others, so two give "and 1 more",
  // while the warning counts both. Each becomes a single '?' however many bytes encoded it.
  struct {
    const char* m_name;
    std::string m_text;
    const char* m_error;
    const char* m_row; // the row with --lossy
    int m_y;
    const char* m_warning;
  } cases[] = {
      {"two on the first line", "\xEF\xBB\xBFok \xE2\x82\xAC\xF0\x9F\x98\x80",
       "line 1, column 5: U+20AC (\xE2\x82\xAC) has no glyph in code page 437 "
       "(and 1 more characters without one); --lossy turns them into '?'",
       "ok ??   ", 0,
       "2 characters have no code page 437 glyph and became '?' (first at "
       "line 1, column 5: U+20AC (\xE2\x82\xAC))"},
      {"one after CR LF and box drawing",
       "\xE2\x95\x94\xE2\x95\x90\r\n ab\xE2\x98\x83",
       "line 2, column 4: U+2603 (\xE2\x98\x83) has no glyph in code page 437; "
       "--lossy turns them into '?'",
       " ab?    ", 1,
       "1 character has no code page 437 glyph and became '?' (first at line "
       "2, column 4: U+2603 (\xE2\x98\x83))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_name);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(c.m_text.data());
    import_options o;
    o.m_width = 8;
    EXPECT_EQ(
        picture_test::error_of([&] { import_text(data, c.m_text.size(), o); }),
        c.m_error);
    // The same input and options run again with only this flag changed, so the difference in
    // outcome comes from it alone.
    o.m_lossy = true;
    picture p = import_text(data, c.m_text.size(), o);
    EXPECT_EQ(row_text(p, c.m_y), c.m_row);
    ASSERT_EQ(p.m_warnings.size(), 1u);
    EXPECT_EQ(p.m_warnings[0], c.m_warning);
  }
}

// A line that fills the row exactly ends there: its line break moves to
// the next row once, not twice.
TEST(tbm_text, a_full_line_and_its_break_take_one_row) {
  // Unlike the ANSI importer, which leaves a blank row after a full one and CR LF, text absorbs
  // the first break. In "12345678\r\n\r\nab" only the second break makes the blank row. A tab is
  // not absorbed: it moves along the new row to the last column, where x lands.
  struct {
    const char* m_text;
    std::vector<std::string> m_rows;
  } cases[] = {
      {"12345678\r\nab", {"12345678", "ab      "}},
      {"12345678\nab", {"12345678", "ab      "}},
      {"1234567\r\nab", {"1234567 ", "ab      "}},
      {"12345678\r\n\r\nab", {"12345678", "        ", "ab      "}},
      {"12345678\r\n", {"12345678"}},
      {"123456789", {"12345678", "9       "}},
      {"12345678\tx", {"12345678", "       x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_text);
    picture p = text(c.m_text);
    // Collecting the rows first lets one comparison check both their number and their content,
    // with no index that could run past the expected list.
    std::vector<std::string> rows;
    for (int y = 0; y < p.m_height; ++y)
      rows.push_back(row_text(p, y));
    EXPECT_EQ(rows, c.m_rows);
  }
}
