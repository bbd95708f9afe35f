// Artists' credits, kept end to end: a SAUCE record travels from the art
// through tbm convert, info and export, into an article's caption, while
// the reader shows the picture as it did without it.
#include <gtest/gtest.h>

#include "picture/picture_test_util.h"
#include "picture/render.h"
#include "picture/sauce.h"
#include "picture/tbm_codec.h"
#include "support/cells.h"
#include "support/elements.h"
#include "support/paint.h"
#include "support/tbm_builder.h"
#include "support/tool_run.h"
#include "tbm/tbm_cli.h"
#include "tbm_element.h"
#include "tyset/tyset_cli.h"

using namespace tool_picture;
using picture_test::scratch_dir;
using tool_io::read_file;

namespace {

// Runs the tool in this process with an empty standard input, so the status and both output texts
// belong to this one call.
tessel_test::tool_result run_tbm(const std::vector<std::string>& args) {
  return tessel_test::run_tool(tbm_main, args);
}

// s must not be longer than n: the subtraction is unsigned, so a longer text would wrap to a huge
// count and std::string would throw.
std::string padded(const std::string& s, size_t n, char pad = ' ') {
  return s + std::string(n - s.size(), pad);
}

// A SAUCE record as an art editor writes it, with a comment block.
std::string sauce_tail(const std::string& title, const std::string& author,
                       const std::string& group,
                       const std::vector<std::string>& comments,
                       uint8_t data_type, uint8_t file_type, uint16_t width,
                       uint8_t tflags, const std::string& font,
                       uint32_t content_size) {
  // The end-of-file character stands between the art and the record, so that a viewer reading
  // plain text stops before the credits.
  std::string t = "\x1A";
  // The comment block is optional and comes before the record itself. Two comments take 5 + 2 * 64
  // = 133 bytes.
  if (!comments.empty()) {
    t += "COMNT";
    for (const std::string& c : comments)
      t += padded(c, 64);
  }
  // The text fields have fixed widths and are filled with spaces: 7 + 35 + 20 + 20 + 8 = 90 bytes
  // stand before the first number.
  t += "SAUCE00" + padded(title, 35) + padded(author, 20) + padded(group, 20) +
       "20261218";
  // Numbers are stored low byte first whatever the host's byte order: a size of 5 becomes 05 00 00
  // 00.
  for (int i = 0; i < 4; ++i)
    t += char(content_size >> (8 * i));
  t += char(data_type);
  t += char(file_type);
  // The width takes the first of four 16-bit values; the six zero bytes after it are the other
  // three.
  t += char(width & 0xFF);
  t += char(width >> 8);
  t += std::string(6, '\0');
  // The number of comment lines is one byte, and it has to agree with the block written above,
  // since it is what tells a reader how far back that block begins.
  t += char(comments.size());
  t += char(tflags);
  // The font name is filled with NULs, not spaces. It completes the record: 90 + 4 + 2 + 8 + 2 +
  // 22 = 128 bytes.
  t += padded(font, 22, '\0');
  return t;
}

// One source picture and the record put behind it. The record's texts are code page 437 bytes as
// they stand in the file, while m_credit is UTF-8, so a name with an accent is spelled differently
// in the two.
struct art_case {
  const char* m_name;
  std::string m_content;
  uint8_t m_data_type, m_file_type;
  uint16_t m_width;
  std::string m_title, m_author, m_group;
  std::vector<std::string> m_comments;
  uint8_t m_tflags;
  std::string m_credit; // the caption an article gives it
};

// The four cases differ in which credits are filled: all three with comments, a title and group
// without an author, an author alone with a non-ASCII letter, and comments without any credit. The
// last must give no caption at all, though it does have a record.
std::vector<art_case> art_cases() {
  std::string bin;
  // Each letter is followed by its attribute byte, so the text becomes eight cells in 16 bytes.
  // For binary text SAUCE keeps half the width in the file type, so the 4 below means 8 columns
  // and the cells fill one row.
  for (char c : std::string("Bin art!"))
    bin += std::string(1, c) + "\x1E";
  return {
      {"a.ans",
       "\x1b[1;33mSun\x1b[0m rise\r\n",
       1,
       1,
       20,
       "Dawn",
       "Ada",
       "Orbit",
       {"drawn for the issue", "second line"},
       0x01 | 0x02 | 0x08,
       "Dawn by Ada / Orbit"},
      {"b.bin",
       bin,
       5,
       4,
       0,
       "Tile",
       "",
       "Orbit",
       {},
       0x04 | 0x10,
       "Tile / Orbit"},
      {"c.txt",
       "plain words\r\n",
       1,
       0,
       16,
       "",
       "Bo \x84sterberg",
       "",
       {},
       0,
       "by Bo \xC3\xA4sterberg"},
      {"d.ans",
       "\x1b[31mno credits\r\n",
       1,
       1,
       16,
       "",
       "",
       "",
       {"only this"},
       0,
       ""},
  };
}

// The lines of `tbm info` that show the record's texts.
std::vector<std::string> credit_lines(const std::string& info) {
  std::vector<std::string> lines;
  std::istringstream in(info);
  // With a start of 0, rfind can match only at the beginning of the line, so a key that occurs
  // inside a credit or comment text is not taken for a line of its own. The lines keep their
  // order, and comparing two results compares that too.
  for (std::string line; std::getline(in, line);)
    for (const char* key : {"title:", "author:", "group:", "date:", "comment:"})
      if (line.rfind(key, 0) == 0)
        lines.push_back(line);
  return lines;
}

// How the reader's tbm element paints an image, on a 24 x 3 field of dots.
std::string painted(const std::vector<uint8_t>& bytes) {
  // Declared before the element, so it is destroyed after it and the image bytes outlast the
  // painting.
  tessel_test::tbm_bytes img(
      std::vector<unsigned char>(bytes.begin(), bytes.end()));
  // The dots show where the picture did not paint, so a picture of a different extent gives a
  // different string, not only one with different cells.
  tessel_test::cells target(24, 3, termel::from('.', 7, 0));
  tbm_element e;
  e.set_frame(0, 0, 24, 3);
  e.set_tbm(img.image);
  tessel_test::paint_as_owner(e, target.b);
  // Characters and attributes are joined so that a change of colour alone also makes two results
  // differ.
  return tessel_test::chars(target.b) + tessel_test::attrs(target.b);
}

} // namespace

// The credit lines that info prints for the source are the yardstick; the TBM and the XBin made
// from it must print the same ones. The steps depend on each other: export and the article both
// read the o.tbm that convert wrote.
TEST(tbm_credits, travel_through_convert_info_export_and_a_caption) {
  scratch_dir dir;
  for (const art_case& c : art_cases()) {
    SCOPED_TRACE(c.m_name);
    std::string in = dir.file(c.m_name), out = dir.file("o.tbm");
    std::string file =
        c.m_content + sauce_tail(c.m_title, c.m_author, c.m_group, c.m_comments,
                                 c.m_data_type, c.m_file_type, c.m_width,
                                 c.m_tflags, "IBM VGA",
                                 uint32_t(c.m_content.size()));
    tool_io::write_file_atomic(in, picture_test::bytes_of(file));
    const std::vector<std::string> source =
        credit_lines(run_tbm({"info", in}).m_out);
    // Title, author, group and date each have a line even when the text is empty, and each comment
    // adds one: 6 lines for a.ans, 5 for d.ans. Without this check two empty lists would compare
    // equal further down.
    ASSERT_EQ(source.size(), 4 + c.m_comments.size());

    tessel_test::tool_result r = run_tbm({"convert", in, out});
    ASSERT_EQ(r.m_status, 0) << r.m_err;
    std::vector<uint8_t> tbm_file = read_file(out);
    size_t chunk = tbm_chunk_size(tbm_file.data(), tbm_file.size());
    // Strictly less means that something follows the image, which is the record. It also keeps the
    // copy into bare within the file.
    ASSERT_LT(chunk, tbm_file.size());
    // The reader takes the picture with its record, and shows it exactly
    // as the chunk alone.
    EXPECT_TRUE(reader_accepts_tbm(tbm_file.data(), tbm_file.size()));
    // The image without its record, as the reference for what the reader should paint.
    std::vector<uint8_t> bare(tbm_file.begin(), tbm_file.begin() + long(chunk));
    EXPECT_EQ(painted(tbm_file), painted(bare));

    // The record is the TBM's now, every field of the source kept.
    std::string info = run_tbm({"info", out}).m_out;
    EXPECT_EQ(credit_lines(info), source);
    picture p = import_tbm(tbm_file.data(), tbm_file.size());
    // What describes the file itself is rewritten for the TBM: the data type, the size in cells
    // and the length of the content, which is now the chunk. The flags and the font name are
    // carried over from the source.
    EXPECT_EQ(p.m_sauce.m_data_type, c_tbm_sauce_data_type);
    EXPECT_EQ(p.m_sauce.m_tinfo[0], p.m_width);
    EXPECT_EQ(p.m_sauce.m_tinfo[1], p.m_height);
    EXPECT_EQ(p.m_sauce.m_file_size, chunk);
    EXPECT_EQ(p.m_sauce.m_tflags, c.m_tflags);
    EXPECT_EQ(p.m_sauce.m_tinfos, "IBM VGA");
    EXPECT_NE(info.find("font:        IBM VGA\n"), std::string::npos) << info;
    // Bit 0 of the flags decides the answer: a.ans has 0x0B and says yes, b.bin has 0x14 and says
    // no.
    EXPECT_NE(info.find(std::string("iCE colours: ") +
                        (c.m_tflags & 1 ? "yes" : "no")),
              std::string::npos);

    // An exported XBin carries them as well.
    ASSERT_EQ(run_tbm({"export", out, dir.file("o.xb")}).m_status, 0);
    std::vector<uint8_t> xb = read_file(dir.file("o.xb"));
    // The export rewrites the describing fields once more, now for an XBin, so the size must be
    // that of the new content and not the chunk size read from the TBM.
    picture back = import_xbin(xb.data(), xb.size());
    EXPECT_EQ(back.m_sauce.m_data_type, sauce_xbin);
    EXPECT_EQ(back.m_sauce.m_file_size,
              split_sauce(xb.data(), xb.size()).m_content_size);
    EXPECT_EQ(credit_lines(run_tbm({"info", dir.file("o.xb")}).m_out), source);

    // An article's picture without a caption is captioned by them.
    tool_io::write_file_atomic(dir.file("a.md"),
                               picture_test::bytes_of("![](o.tbm)\n"));
    // With both margins at 0 the page is as high as the picture, plus one row when there is a
    // caption. The height checks below count on that.
    tool_io::write_file_atomic(
        dir.file("t.toml"),
        picture_test::bytes_of("[page]\nmargin_top = 0\nmargin_bottom = 0\n"));
    r = tessel_test::run_tool(tyset_main,
                              {"render", dir.file("a.md"), dir.file("a.tbm"),
                               "--theme", dir.file("t.toml")});
    ASSERT_EQ(r.m_status, 0) << r.m_err;
    std::vector<uint8_t> article = read_file(dir.file("a.tbm"));
    picture page = import_tbm(article.data(), article.size());
    std::string dump = picture_test::text_dump(page);
    // The dump ends in a newline, so the search for the one before it starts at size - 2. For
    // "ab\ncd\n" it starts at 4, finds 2 and leaves "cd\n". A dump of one line finds nothing, and
    // npos + 1 is 0, which takes it whole.
    std::string last = dump.substr(dump.rfind('\n', dump.size() - 2) + 1);
    // Comments alone are no credit, so the page must not grow by an empty caption row.
    if (c.m_credit.empty()) {
      EXPECT_EQ(page.m_height, p.m_height);
    } else {
      ASSERT_EQ(page.m_height, p.m_height + 1);
      // The record holds code page 437 and the dump is UTF-8, so the line is converted before it
      // is compared: the byte 84 in the third case becomes C3 A4.
      std::string want = tool_text::cp437_text_to_utf8(credit_line(p.m_sauce));
      EXPECT_EQ(want, c.m_credit);
      EXPECT_NE(last.find(c.m_credit), std::string::npos) << dump;
    }
  }
}

TEST(tbm_credits, a_caption_of_its_own_wins) {
  scratch_dir dir;
  // Without a caption this picture would be captioned "Dawn by Ada / Orbit", as the first case
  // above shows.
  art_case c = art_cases()[0];
  tool_io::write_file_atomic(
      dir.file("a.ans"),
      picture_test::bytes_of(c.m_content + sauce_tail(c.m_title, c.m_author,
                                                      c.m_group, {}, 1, 1, 20,
                                                      0, "", 0)));
  tool_io::write_file_atomic(dir.file("a.md"),
                             picture_test::bytes_of("![The sunrise](a.ans)\n"));
  tessel_test::tool_result r = tessel_test::run_tool(
      tyset_main, {"render", dir.file("a.md"), dir.file("a.tbm")});
  ASSERT_EQ(r.m_status, 0) << r.m_err;
  std::vector<uint8_t> article = read_file(dir.file("a.tbm"));
  std::string dump =
      picture_test::text_dump(import_tbm(article.data(), article.size()));
  EXPECT_NE(dump.find("The sunrise"), std::string::npos) << dump;
  // The art itself reads "Sun rise", so "Dawn" on the page could only have come from the record.
  EXPECT_EQ(dump.find("Dawn"), std::string::npos) << dump;
}

TEST(tbm_credits, the_command_line_sets_or_replaces_them) {
  scratch_dir dir;
  std::string in = dir.file("a.ans"), out = dir.file("o.tbm");
  tool_io::write_file_atomic(
      in, picture_test::bytes_of("art\r\n" + sauce_tail("Dawn", "Ada", "Orbit",
                                                        {"kept"}, 1, 1, 80, 0,
                                                        "", 5)));
  tool_io::write_file_atomic(dir.file("bare.txt"),
                             picture_test::bytes_of("art\r\n"));
  // Options are given in UTF-8 and expected back in code page 437, as in the last case. The others
  // show that --sauce sets all three texts, that a single option leaves the other two alone, that
  // empty parts clear them, and that --title wins over --sauce and may contain a comma.
  struct {
    std::string m_input;
    std::vector<std::string> m_options;
    std::string m_title, m_author, m_group;
  } cases[] = {
      {in, {"--sauce", "Dusk,Bea,Night"}, "Dusk", "Bea", "Night"},
      {in, {"--author", "Bea"}, "Dawn", "Bea", "Orbit"},
      {in, {"--sauce", ",,"}, "", "", ""},
      {in,
       {"--sauce", "Dusk,Bea,Night", "--title", "Dusk, again"},
       "Dusk, again",
       "Bea",
       "Night"},
      {dir.file("bare.txt"), {"--group", "Caf\xC3\xA9"}, "", "", "Caf\x82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_options[1]);
    std::vector<std::string> args = {"convert", c.m_input, out};
    args.insert(args.end(), c.m_options.begin(), c.m_options.end());
    tessel_test::tool_result r = run_tbm(args);
    ASSERT_EQ(r.m_status, 0) << r.m_err;
    std::vector<uint8_t> bytes = read_file(out);
    picture p = import_tbm(bytes.data(), bytes.size());
    // The record must exist even where all three texts were cleared.
    ASSERT_TRUE(p.m_sauce.m_present);
    EXPECT_EQ(p.m_sauce.m_title, c.m_title);
    EXPECT_EQ(p.m_sauce.m_author, c.m_author);
    EXPECT_EQ(p.m_sauce.m_group, c.m_group);
    // Replacing credits does not drop the source's comment. The bare text file had no record and
    // so has no comment to keep.
    EXPECT_EQ(p.m_sauce.m_comments.size(), c.m_input == in ? 1u : 0u);
  }

  // A part too few, a part too many, one character over each of two limits, and a character that
  // code page 437 lacks.
  struct {
    std::vector<std::string> m_options;
    const char* m_error;
  } mistakes[] = {
      {{"--sauce", "Dawn,Ada"}, "--sauce takes TITLE,AUTHOR,GROUP"},
      {{"--sauce", "a,b,c,d"}, "--sauce takes TITLE,AUTHOR,GROUP"},
      {{"--title", std::string(36, 'x')},
       "is longer than the 35 characters SAUCE holds"},
      {{"--author", std::string(21, 'x')},
       "is longer than the 20 characters SAUCE holds"},
      {{"--group", "\xE2\x82\xAC"}, "holds U+20AC"},
  };
  // The loop above left a valid picture under this name. Each refused run names it as its output
  // again, so equal bytes afterwards show that a refusal leaves the old file alone.
  std::vector<uint8_t> before = read_file(out);
  for (const auto& m : mistakes) {
    SCOPED_TRACE(m.m_error);
    std::vector<std::string> args = {"convert", in, out};
    args.insert(args.end(), m.m_options.begin(), m.m_options.end());
    tessel_test::tool_result r = run_tbm(args);
    EXPECT_EQ(r.m_status, 2);
    EXPECT_NE(r.m_err.find(m.m_error), std::string::npos) << r.m_err;
  }
  EXPECT_EQ(read_file(out), before);
  // render writes no record, so a credit option is not one of its own and the error has to name
  // it.
  EXPECT_NE(run_tbm({"render", in, dir.file("a.png"), "--title", "x"})
                .m_err.find("--title"),
            std::string::npos);
}

TEST(tbm_credits, a_record_is_written_as_it_is_read) {
  sauce_record s;
  s.m_present = true;
  s.m_title = "Title";
  // The author and the second comment fill their fields to the last character, where there is no
  // padding to mark the end of the text.
  s.m_author = std::string(20, 'a');
  s.m_date = "20261218";
  s.m_data_type = sauce_character;
  s.m_file_type = 1;
  s.m_tinfo[0] = 80;
  s.m_tinfo[1] = 25;
  s.m_tflags = 0x13;
  s.m_tinfos = "IBM VGA50";
  s.m_comments = {"one", std::string(64, 'c')};
  std::vector<uint8_t> file = {'a', 'b', 'c'};
  // These two describe what is read back: three bytes of content and two comment lines. They are
  // set by hand because the comparison below covers the whole record.
  s.m_file_size = 3;
  s.m_comment_lines = 2;
  append_sauce(s, &file);
  // 3 bytes of content, the end-of-file character, the 5 letters of COMNT, two comments of 64 and
  // the record of 128 make 265.
  EXPECT_EQ(file.size(), 3 + 1 + 5 + 2 * 64 + 128u);
  sauce_split back = split_sauce(file.data(), file.size());
  EXPECT_EQ(back.m_content_size, 3u);
  EXPECT_TRUE(back.m_sauce == s);

  // A text too long for its field is refused, never cut.
  for (std::string sauce_record::*field :
       {&sauce_record::m_title, &sauce_record::m_group, &sauce_record::m_date,
        &sauce_record::m_tinfos}) {
    // 36 characters are too long for each of the four fields, of which the title is the widest
    // with 35.
    sauce_record bad = s;
    bad.*field = std::string(36, 'x');
    std::vector<uint8_t> out;
    EXPECT_NE(picture_test::error_of([&] { append_sauce(bad, &out); }),
              "(accepted)");
    // The refusal must come before anything is appended, or the caller would be left with half a
    // record.
    EXPECT_TRUE(out.empty());
  }
  sauce_record many = s;
  // The count is stored in one byte, so 256 would wrap to 0 and the comments would be lost on
  // reading.
  many.m_comments.assign(256, "x");
  std::vector<uint8_t> out;
  EXPECT_EQ(picture_test::error_of([&] { append_sauce(many, &out); }),
            "a SAUCE record holds at most 255 comment lines, not 256");
}

TEST(tbm_credits, cells_that_spell_a_record_are_cells) {
  // A plain picture whose last 128 bytes read "SAUCE00...": nothing
  // follows the chunk, so it has no record.
  std::string text = "SAUCE00" + std::string(121, 'x');
  // 128 characters, two to a cell, make one row of 64 cells.
  picture p(int(text.size() / 2), 1);
  // The first letter of a pair is the low byte: "SA" becomes 0x4153, which is stored as 53 41 and
  // so reads "SA" again in the file.
  for (size_t i = 0; i < text.size(); i += 2)
    p.m_cells[i / 2] = cell_t(uint8_t(text[i]) | uint8_t(text[i + 1]) << 8);
  std::vector<uint8_t> bytes = encode_tbm(p, tbm_layout::plain);
  // Checks the premise: if the image did not end in these bytes, the test would pass without
  // having tried anything.
  ASSERT_EQ(memcmp(bytes.data() + bytes.size() - 128, "SAUCE00", 7), 0);
  EXPECT_FALSE(import_tbm(bytes.data(), bytes.size()).m_sauce.m_present);
}

TEST(tbm_aspect, dos_stretches_rows_as_the_window_does) {
  scratch_dir dir;
  std::string text;
  // 25 rows of 80 equal letters without line breaks, so the rows come from wrapping at 80 columns.
  // No letter is used twice, so a pixel row taken from the wrong text row shows up.
  for (int y = 0; y < 25; ++y)
    text += std::string(80, char('A' + y % 26));
  tool_io::write_file_atomic(dir.file("s.txt"), picture_test::bytes_of(text));
  ASSERT_EQ(run_tbm({"render", dir.file("s.txt"), dir.file("sq.png")}).m_status,
            0);
  rgb_image square = decode_png(read_file(dir.file("sq.png")));
  // 25 rows of 14 pixels. The width is 80 * 8 = 640, which the comparison below uses as the row
  // length.
  ASSERT_EQ(square.m_height, 350);
  // Scale 2 is the reader's 1280 x 960 window: each window row shows the
  // picture row under its centre.
  for (auto [scale, width, height] :
       {std::tuple{1, 640, 480}, std::tuple{2, 1280, 960}}) {
    SCOPED_TRACE(scale);
    tessel_test::tool_result r =
        run_tbm({"render", dir.file("s.txt"), dir.file("dos.png"), "--aspect",
                 "dos", "--scale", std::to_string(scale)});
    ASSERT_EQ(r.m_status, 0) << r.m_err;
    rgb_image dos = decode_png(read_file(dir.file("dos.png")));
    ASSERT_EQ(dos.m_width, width);
    ASSERT_EQ(dos.m_height, height);
    // Counted rather than checked one by one, so a wrong picture gives one failure and not a
    // million.
    size_t differ = 0;
    for (int y = 0; y < height; ++y) {
      // The centre of an output row is mapped back to the 350 source rows. At 480 rows, y = 1
      // gives 1.09 and y = 2 gives 1.82, so both show source row 1; the last, 479, gives 349.6 and
      // stays inside the picture.
      int from = int((y + 0.5) * 350 / height);
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < 3; ++k)
          differ += dos.m_rgb[(size_t(y) * width + x) * 3 + k] !=
                    square.m_rgb[(size_t(from) * 640 + x / scale) * 3 + k];
    }
    EXPECT_EQ(differ, 0u);
  }
  // Any height: one row of 14 pixels becomes 19.2, rounded.
  EXPECT_EQ(preview_height(14, 1, pixel_aspect::dos), 19);
  // Square pixels are only multiplied by the scale: 14 * 3.
  EXPECT_EQ(preview_height(14, 3, pixel_aspect::square), 42);
  tessel_test::tool_result bad = run_tbm(
      {"render", dir.file("s.txt"), dir.file("x.png"), "--aspect", "tv"});
  EXPECT_EQ(bad.m_status, 2);
  EXPECT_NE(bad.m_err.find("--aspect takes square or dos, not 'tv'"),
            std::string::npos);
}
