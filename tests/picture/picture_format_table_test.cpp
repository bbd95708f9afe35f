// The picture-format table against what reads it: detection by extension,
// the --format spellings, the names, the fixed widths and the importers;
// then the import rules that hold for every format (SAUCE is not content)
// and TBM images of every size the format allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "picture/formats.h"
#include "picture/import.h"
#include "picture/sauce.h"
#include "picture/tbm_codec.h"
#include "picture_test_util.h"

using namespace tool_picture;

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    c = char(toupper((unsigned char)c));
  return s;
}

} // namespace

TEST(picture_format_table, every_row_is_read_back_by_its_readers) {
  std::vector<std::string> extensions;
  for (const format_row& row : format_rows()) {
    SCOPED_TRACE(row.m_name);
    input_format parsed = input_format::automatic;
    EXPECT_TRUE(try_parse_format(row.m_option, &parsed));
    EXPECT_EQ(parsed, row.m_format);
    EXPECT_STREQ(format_name(row.m_format), row.m_name);
    EXPECT_EQ(row_of(row.m_format), &row);
    EXPECT_NE(format_options_text().find(row.m_option), std::string::npos);
    ASSERT_FALSE(row.m_extensions.empty());
    // Bytes that hold no signature, record, colour code nor escape: the
    // name alone decides, in any case.
    const std::string plain = "plain";
    for (const std::string& ext : row.m_extensions) {
      for (const std::string& name : {"a." + ext, "dir/A." + upper(ext)}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(detect_format(name,
                                reinterpret_cast<const uint8_t*>(plain.data()),
                                plain.size()),
                  row.m_format);
      }
      EXPECT_EQ(row_of_extension(ext), &row);
      extensions.push_back("." + ext);
    }
    // A width given for a picture whose file fixes it is refused before
    // the bytes are read; elsewhere it reaches the importer.
    import_options wide;
    wide.m_width = 40;
    const std::vector<uint8_t> bytes = picture_test::bytes_of("xx");
    const std::string error = picture_test::error_of(
        [&] { import_picture("a", bytes, wide, row.m_format); });
    const std::string fixed = std::string("--width does not apply: the width "
                                          "of ") +
                              row.m_with_article +
                              " picture is fixed in the file";
    if (row.m_width_given)
      EXPECT_NE(error, fixed);
    else
      EXPECT_EQ(error, fixed);
  }
  EXPECT_EQ(source_extensions(), extensions);
  EXPECT_EQ(source_extensions().front(), ".xb");
  EXPECT_EQ(format_options_text(), "xbin, ansi, bin, text, tbm, pcboard, adf, "
                                   "idf or tundra");
  input_format f;
  EXPECT_FALSE(try_parse_format("XBin", &f));
  EXPECT_FALSE(try_parse_format("", &f));
  EXPECT_EQ(row_of_extension("png"), nullptr);
  EXPECT_EQ(row_of(input_format::automatic), nullptr);
}

// The character-art formats: what their importers read, a file holding a
// SAUCE record whose padding holds NULs, is text all the same.
TEST(picture_format_table, a_sauce_record_is_not_the_content_of_text) {
  sauce_record s;
  s.m_present = true;
  s.m_title = "Notes";
  s.m_data_type = sauce_none; // says nothing of the kind of file
  struct sauce_case {
    const char* m_name;
    std::string m_content;
    input_format m_format;
    const char* m_first_row;
  };
  const sauce_case cases[] = {
      {"a.txt", "hello", input_format::text, "hello"},
      {"a.nfo", "hi\r\nthere", input_format::text, "hi"},
      {"a.ans", "\x1B[1mbold", input_format::ansi, "bold"},
      {"a.pcb", "@X1Fpcb", input_format::pcboard, "pcb"},
      // The record's title is not a colour code, nor its padding content.
      {"a", "plain", input_format::text, "plain"},
  };
  for (const sauce_case& c : cases) {
    SCOPED_TRACE(c.m_name);
    std::vector<uint8_t> bytes = picture_test::bytes_of(c.m_content);
    sauce_record r = s;
    r.m_title = c.m_format == input_format::text ? "@X1F title" : "title";
    append_sauce(r, &bytes);
    ASSERT_NE(std::find(bytes.begin(), bytes.end(), 0), bytes.end());
    EXPECT_EQ(detect_format(c.m_name, bytes.data(), bytes.size()), c.m_format);
    picture p;
    ASSERT_NO_THROW(p = import_picture(c.m_name, bytes, import_options()));
    EXPECT_EQ(picture_test::row_text(p, 0).substr(0, strlen(c.m_first_row)),
              c.m_first_row);
    EXPECT_EQ(p.m_sauce.m_title, r.m_title);
  }
  // A NUL in the content itself still says binary.
  std::vector<uint8_t> binary = picture_test::bytes_of(std::string("a\0b", 3));
  append_sauce(s, &binary);
  EXPECT_EQ(picture_test::error_of(
                [&] { import_picture("a.txt", binary, import_options()); }),
            "not text art: it holds a NUL byte (at byte 1), which text has "
            "none of (--format text reads it as text all the same)");
}

// The format's sides reach 16383 cells, twice what the drawing code's
// bitmaps take: the importer decodes every one of them, cell for cell,
// transparent runs across the tiles' edges included.
TEST(picture_format_table, tbm_images_of_every_side_the_format_allows) {
  struct size_case {
    int m_width, m_height;
    tbm_layout m_layout;
  };
  const size_case cases[] = {
      {8191, 4, tbm_layout::xbin},  {8192, 1, tbm_layout::xbin},
      {16383, 2, tbm_layout::xbin}, {16383, 2, tbm_layout::smallest},
      {1, 8192, tbm_layout::plain}, {1, 16380, tbm_layout::plain},
      {2, 8190, tbm_layout::plain},
  };
  for (const size_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.m_width) + " x " +
                 std::to_string(c.m_height));
    picture p(c.m_width, c.m_height);
    const bool plain = c.m_layout == tbm_layout::plain;
    for (int y = 0; y < p.m_height; ++y)
      for (int x = 0; x < p.m_width; ++x) {
        // Plain images store every cell: each its own; compressed ones
        // runs of 97, so that no run ends at a tile's edge.
        const int i = y * p.m_width + x;
        p.at(x, y) = cell_t(0x0741 + (plain ? i % 26 : (i / 97) % 26));
      }
    if (!plain)
      for (int x = 8150; x < std::min(8250, p.m_width); ++x)
        p.at(x, 0) = c_clear;
    std::vector<uint8_t> tbm = encode_tbm(p, c.m_layout);
    ASSERT_TRUE(reader_accepts_tbm(tbm.data(), tbm.size()));
    picture back;
    ASSERT_NO_THROW(back = import_tbm(tbm.data(), tbm.size()));
    EXPECT_EQ(back.m_width, c.m_width);
    EXPECT_EQ(back.m_height, c.m_height);
    EXPECT_TRUE(back.m_cells == p.m_cells);
  }
}
