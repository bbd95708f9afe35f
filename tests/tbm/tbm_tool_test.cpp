// The tbm command line, end to end through files.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "ibm_font.h"
#include "picture/import.h"
#include "picture/picture_test_util.h"
#include "picture/render.h"
#include "picture/tbm_codec.h"
#include "support/tool_run.h"
#include "tbm/tbm_cli.h"

using namespace tool_picture;
using picture_test::art_path;
using picture_test::scratch_dir;
using tool_io::read_file;
using tool_io::write_file_atomic;

namespace {

typedef tessel_test::tool_result run_result;

// The input matters only to the calls that name "-" as a file; the others leave it empty.
run_result tbm(const std::vector<std::string>& args,
               const std::string& input = "") {
  return tessel_test::run_tool(tbm_main, args, input);
}

// The text is a std::string, so NULs in it reach the file, provided the caller built it with an
// explicit length.
void write(const std::string& path, const std::string& bytes) {
  write_file_atomic(path, picture_test::bytes_of(bytes));
}

} // namespace

TEST(tbm_tool, converts_every_test_picture) {
  // Has to stand in the test's own body, since skipping works by returning from the function it is
  // used in.
  TESSEL_REQUIRE_SHARED();
  scratch_dir dir;
  for (const char* name : picture_test::c_all_art) {
    SCOPED_TRACE(name);
    std::string out = dir.file("out.tbm");
    run_result r = tbm({"convert", art_path(name), out});
    EXPECT_EQ(r.m_status, 0) << r.m_err;
    std::vector<uint8_t> bytes = read_file(out);
    // The reader's own check decides, so a file that only the tool could read back would fail
    // here.
    EXPECT_TRUE(reader_accepts_tbm(bytes.data(), bytes.size()));
  }
}

TEST(tbm_tool, render_of_ansi_matches_the_readers_rasteriser) {
  TESSEL_REQUIRE_SHARED();
  scratch_dir dir;
  std::string in = art_path("ansi/bs-ansilove.ans");
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    std::string png = dir.file("out.png");
    run_result r = tbm({"render", in, png, "--scale", std::to_string(scale)});
    ASSERT_EQ(r.m_status, 0) << r.m_err;
    rgb_image got = decode_png(read_file(png));

    // The expected pixels are made without the command line: the picture is loaded here and drawn
    // by the font code directly.
    picture p = picture_test::load_art("ansi/bs-ansilove.ans");
    std::vector<termel_t> cells(p.m_cells.begin(), p.m_cells.end());
    // A cell is 8 x 14 pixels of three bytes each.
    std::vector<uint8_t> want(p.area() * 8 * 14 * 3);
    ibm_font::rasterize_cells(cells.data(), p.m_width, p.m_height, want.data());
    // The sizes are asserted because the loop below indexes both images by them; 80 columns of 8
    // pixels give the 640.
    ASSERT_EQ(got.m_width, 640 * scale);
    ASSERT_EQ(got.m_height, 14 * p.m_height * scale);
    size_t differ = 0;
    // Every source pixel must fill a block of scale x scale. At scale 2, the output pixel (5, 3)
    // is compared with the source pixel (2, 1).
    for (int y = 0; y < got.m_height; ++y)
      for (int x = 0; x < got.m_width; ++x)
        for (int k = 0; k < 3; ++k)
          differ += got.m_rgb[(size_t(y) * got.m_width + x) * 3 + k] !=
                    want[(size_t(y / scale) * 640 + x / scale) * 3 + k];
    EXPECT_EQ(differ, 0u);
  }
}

TEST(tbm_tool, transparent_cells_render_as_a_checkerboard_or_as_alpha) {
  scratch_dir dir;
  // The width of 3 given below leaves just these three cells, and "20:*" matches a space of any
  // attribute, so only the middle one becomes transparent.
  write(dir.file("in.txt"), "A B");
  ASSERT_EQ(tbm({"convert", dir.file("in.txt"), dir.file("o.tbm"),
                 "--transparent", "20:*", "--width", "3"})
                .m_status,
            0);
  ASSERT_EQ(tbm({"render", dir.file("o.tbm"), dir.file("o.png")}).m_status, 0);
  rgb_image img = decode_png(read_file(dir.file("o.png")));
  ASSERT_EQ(img.m_width, 24);
  // Reads the red channel alone, which is enough to tell greys apart. A row is 3 cells of 8
  // pixels, hence the 24.
  auto px = [&](int x, int y) { return img.m_rgb[(size_t(y) * 24 + x) * 3]; };
  // Cell 1 is transparent: two greys in 4-pixel squares.
  EXPECT_EQ(px(8, 0), 0x80);
  EXPECT_EQ(px(12, 0), 0xC0);
  // Four pixels further down the two greys change places, which makes it a checkerboard and not
  // stripes.
  EXPECT_EQ(px(8, 4), 0xC0);
  EXPECT_EQ(px(12, 4), 0x80);
  // Cell 0 is drawn: only black and light grey.
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_TRUE(px(x, y) == 0x00 || px(x, y) == 0xAA);

  // With --alpha they are transparent pixels instead.
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    ASSERT_EQ(tbm({"render", dir.file("o.tbm"), dir.file("o.png"), "--alpha",
                   "--scale", std::to_string(scale)})
                  .m_status,
              0);
    rgb_image clear_img = decode_png(read_file(dir.file("o.png")));
    // One alpha byte for each pixel: 336 at scale 1 and 1344 at scale 2. Asserted first because
    // the loop indexes by it.
    ASSERT_EQ(clear_img.m_alpha.size(), size_t(24 * 14) * scale * scale);
    for (int y = 0; y < clear_img.m_height; ++y)
      for (int x = 0; x < clear_img.m_width; ++x) {
        // Undoes the scale and then the cell width. At scale 2, the pixels 16 to 31 of a row
        // belong to cell 1.
        bool clear = x / scale / 8 == 1;
        ASSERT_EQ(clear_img.m_alpha[size_t(y) * clear_img.m_width + x],
                  clear ? 0 : 255)
            << x << "," << y;
      }
  }
  // Without --alpha the file has no transparency at all.
  ASSERT_EQ(tbm({"render", dir.file("o.tbm"), dir.file("p.png")}).m_status, 0);
  // An image without transparency is decoded with an empty alpha plane, not with one full of 255.
  EXPECT_TRUE(decode_png(read_file(dir.file("p.png"))).m_alpha.empty());
  EXPECT_NE(tbm({"--help"}).m_out.find("checkerboard of two greys"),
            std::string::npos);
}

TEST(tbm_tool, info_tells_format_size_and_sauce) {
  TESSEL_REQUIRE_SHARED();
  run_result r = tbm({"info", art_path("ansi/bs-alove.ans")});
  EXPECT_EQ(r.m_status, 0);
  // The lines are compared with their padding, so the column in which the values start is part of
  // what is checked.
  for (const char* line :
       {"format:      ANSI\n", "size:        80 x 59 cells\n",
        "bytes:       9063\n", "title:       ansilove\n",
        "author:      burps\n", "group:       fuel\n",
        "transparent: 0 cells\n"})
    EXPECT_NE(r.m_out.find(line), std::string::npos) << line << r.m_out;
  EXPECT_NE(r.m_out.find("as TBM:      4102 bytes"), std::string::npos)
      << r.m_out;

  r = tbm({"info", art_path("xbin/icy-gj-icyviewxb.xb")});
  EXPECT_NE(r.m_out.find("comment:"), std::string::npos) << r.m_out;
  EXPECT_NE(r.m_out.find("format:      XBin, iCE colours"), std::string::npos);
}

TEST(tbm_tool, export_gives_an_xbin_with_the_same_cells) {
  scratch_dir dir;
  write(dir.file("in.txt"), "hello\r\nworld");
  ASSERT_EQ(tbm({"convert", dir.file("in.txt"), dir.file("a.tbm")}).m_status,
            0);
  run_result r = tbm({"export", dir.file("a.tbm"), dir.file("a.xb")});
  ASSERT_EQ(r.m_status, 0) << r.m_err;
  std::vector<uint8_t> xb = read_file(dir.file("a.xb"));
  picture p = import_xbin(xb.data(), xb.size());
  // No width was given, so the text was laid out on 80 columns, and the export keeps them.
  ASSERT_EQ(p.m_width, 80);
  // The sixth character is the blank after the word, so leftovers behind the text would be
  // noticed.
  EXPECT_EQ(picture_test::row_text(p, 0).substr(0, 6), "hello ");
  EXPECT_EQ(picture_test::row_text(p, 1).substr(0, 6), "world ");
}

TEST(tbm_tool, failures_name_the_file_and_write_nothing) {
  scratch_dir dir;
  // The length is given because the header contains NULs, at which a plain literal would end. The
  // header asks for 0x50 x 0x19 cells, that is 80 x 25 = 2000, and "ab" supplies one.
  write(dir.file("cut.xb"),
        std::string("XBIN\x1A\x50\x00\x19\x00\x10\x00", 11) + "ab");
  // The largest size the two 16-bit fields can declare, with no data behind it. It has to be
  // refused from the header alone.
  write(dir.file("huge.xb"),
        std::string("XBIN\x1A\xFF\xFF\xFF\xFF\x10\x04", 11));
  write(dir.file("odd.tbm"), "TBMa\x10\x00");
  write(dir.file("fine.txt"), "fine");
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0777), 0);
  // Opening a FIFO for reading waits until someone writes to it, so a tool that opened it like a
  // file would hang this test.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0666), 0);
  struct failing {
    std::vector<std::string> m_args;
    const char* m_message;
  };
  // The cases go from inputs that are damaged, missing or not files, to folders that cannot take
  // the output, to outputs that exist but are not regular files.
  const failing cases[] = {
      {{"convert", dir.file("cut.xb"), dir.file("o.tbm")},
       "cut.xb: the file ends after 1 of 2000 cells"},
      {{"render", dir.file("huge.xb"), dir.file("o.png")},
       "huge.xb: the XBin header declares 65535 x 65535 cells"},
      {{"export", dir.file("odd.tbm"), dir.file("o.xb")},
       "odd.tbm: the reader rejects this TBM image"},
      {{"convert", dir.file("missing.ans"), dir.file("o.tbm")},
       "missing.ans: cannot open: No such file or directory"},
      {{"info", dir.file("folder")}, "folder: not a regular file"},
      {{"convert", dir.file("fifo"), dir.file("o.tbm")},
       "fifo: not a regular file"}, // and no wait for a writer
      {{"convert", dir.file("fine.txt"), dir.file("nofolder/o.tbm")},
       "nofolder: there is no such folder"},
      // A folder that exists but holds no files of ours.
      {{"convert", dir.file("fine.txt"), "/proc/o.tbm"},
       "tbm: /proc/o.tbm: cannot create a file in /proc: that folder does "
       "not take new files\n"},
      // Renaming over these would replace them, not write to them.
      {{"convert", dir.file("fine.txt"), dir.file("folder")},
       "folder: is a folder, not a file name"},
      {{"render", dir.file("fine.txt"), dir.file("folder/")},
       "folder/: is a folder, not a file name"},
      {{"export", dir.file("fine.txt"), dir.file("fifo")},
       "fifo: is not a regular file"},
  };
  for (const failing& f : cases) {
    SCOPED_TRACE(f.m_message);
    run_result r = tbm(f.m_args);
    // Status 1 is for a command that was understood but failed; mistakes in the command line
    // itself give 2.
    EXPECT_EQ(r.m_status, 1);
    EXPECT_NE(r.m_err.find(f.m_message), std::string::npos) << r.m_err;
  }
  // Only the inputs are there: no output and no temporary file.
  EXPECT_EQ(dir.entries().size(), 6u);
  struct stat st;
  ASSERT_EQ(stat(dir.file("fifo").c_str(), &st), 0);
  // A regular file under this name would mean that the output had been renamed over the FIFO.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  DIR* folder = opendir(dir.file("folder").c_str());
  ASSERT_NE(folder, nullptr);
  size_t inside = 0;
  // readdir also returns the entries "." and "..", so an empty folder counts 2.
  while (readdir(folder))
    ++inside;
  closedir(folder);
  EXPECT_EQ(inside, 2u); // . and ..
}

TEST(tbm_tool, an_output_name_of_the_longest_length_is_written) {
  scratch_dir dir;
  write(dir.file("in.txt"), "x");
  // 255 bytes is the usual limit for one file name, so a temporary name made by adding to this one
  // would be too long to create.
  std::string name = std::string(251, 'n') + ".tbm"; // 255 bytes
  run_result r = tbm({"convert", dir.file("in.txt"), dir.file(name)});
  EXPECT_EQ(r.m_status, 0) << r.m_err;
  // The input and the output: no temporary file stays behind.
  EXPECT_EQ(dir.entries().size(), 2u);
}

TEST(tbm_tool, a_report_that_cannot_be_written_is_a_failure) {
  scratch_dir dir;
  write(dir.file("in.txt"), "x");
  // tbm_main is called directly here because run_tool supplies an output stream of its own, which
  // does not fail.
  std::istringstream in;
  std::ostream no_output(nullptr); // every write fails
  std::ostringstream err;
  EXPECT_EQ(tbm_main({"info", dir.file("in.txt")}, in, no_output, err), 1);
  EXPECT_EQ(err.str(), "tbm: cannot write to standard output\n");
}

TEST(tbm_tool, a_failed_convert_keeps_the_old_output) {
  scratch_dir dir;
  // 20000 characters fill 250 rows of 80 columns, two bytes to a cell, which is more than the
  // plain layout takes.
  write(dir.file("big.txt"), std::string(20000, 'x'));
  write(dir.file("o.tbm"), "old");
  run_result r =
      tbm({"convert", dir.file("big.txt"), dir.file("o.tbm"), "--plain"});
  EXPECT_EQ(r.m_status, 1);
  EXPECT_NE(r.m_err.find("leave out --plain"), std::string::npos) << r.m_err;
  // The old bytes are still there, so the output is not emptied or replaced before the conversion
  // has succeeded.
  EXPECT_EQ(read_file(dir.file("o.tbm")), picture_test::bytes_of("old"));
}

TEST(tbm_tool, command_line_mistakes_exit_2_with_a_hint) {
  // Among these are a number with trailing letters, an option without its value, an option that
  // belongs to another command, and standard input named twice, which can be read only once. None
  // of the files exist, so status 2 also shows that the arguments are judged before any file is
  // opened.
  const std::vector<std::string> cases[] = {
      {},
      {"draw", "a", "b"},
      {"convert", "a"},
      {"convert", "a", "b", "--plain", "--xbin"},
      {"convert", "a", "b", "--width", "0"},
      {"convert", "a", "b", "--width", "12x"},
      {"render", "a", "b", "--scale"},
      {"info", "a", "--transparent", "20:07"},
      {"convert", "a", "b", "--bogus"},
      {"info", "-", "a", "-"},
  };
  for (const auto& args : cases) {
    run_result r = tbm(args);
    EXPECT_EQ(r.m_status, 2);
    // One line saying what is wrong, then the hint.
    EXPECT_EQ(r.m_err.rfind("tbm: ", 0), 0u) << r.m_err;
    // Two newlines in all: the message must not spread over several lines.
    EXPECT_EQ(std::count(r.m_err.begin(), r.m_err.end(), '\n'), 2) << r.m_err;
    EXPECT_NE(r.m_err.find("\nTry 'tbm --help'.\n"), std::string::npos);
    EXPECT_EQ(r.m_out, "");
  }
  // Asking for help is no mistake: it needs no file names, goes to standard output and ends with
  // 0.
  run_result r = tbm({"convert", "--help"});
  EXPECT_EQ(r.m_status, 0);
  EXPECT_EQ(r.m_out.rfind("usage: tbm convert", 0), 0u);
  // What a SPEC means is told there, not only its syntax.
  EXPECT_NE(r.m_out.find("a cell that matches one of them is transparent"),
            std::string::npos);
}

TEST(tbm_tool, reader_limits_and_look_are_reported) {
  scratch_dir dir;
  // Blink under the default blink mode, then a bright background.
  write(dir.file("blink.ans"), "\x1B[5mA");
  // The first sequence switches to iCE colours, where the blink attribute means a bright
  // background. The same letter and blink code therefore lead to a different warning than in
  // blink.ans.
  write(dir.file("ice.ans"), "\x1B[?33h\x1B[5mA");
  run_result r = tbm({"convert", dir.file("blink.ans"), dir.file("a.tbm")});
  EXPECT_NE(r.m_err.find("warning: 1 cell blinks; the reader shows them "
                         "steadily"),
            std::string::npos)
      << r.m_err;
  r = tbm({"convert", dir.file("ice.ans"), dir.file("b.tbm")});
  EXPECT_NE(r.m_err.find("warning: 1 cell has a bright background"),
            std::string::npos)
      << r.m_err;
  // 16384 cells of two bytes, one cell more than the width asked for, so a second row has to be
  // started.
  write(dir.file("wide.bin"), std::string(2 * 16384, 'x'));
  r = tbm(
      {"convert", dir.file("wide.bin"), dir.file("c.tbm"), "--width", "16383"});
  EXPECT_EQ(r.m_status, 0) << r.m_err; // 16383 x 2, the last row padded
  // 16384 line breaks put the x on row 16385, which is too tall for the reader. The advice in the
  // message is checked along with the status.
  write(dir.file("tall.txt"), std::string(16384, '\n') + "x");
  r = tbm({"convert", dir.file("tall.txt"), dir.file("d.tbm"), "--width", "1"});
  EXPECT_EQ(r.m_status, 1);
  EXPECT_NE(r.m_err.find("crop or split it first"), std::string::npos)
      << r.m_err;
}

TEST(tbm_tool, a_converted_picture_renders_like_its_source) {
  TESSEL_REQUIRE_SHARED();
  scratch_dir dir;
  std::string in = art_path("ansi/n-silove.ans");
  ASSERT_EQ(tbm({"convert", in, dir.file("a.tbm")}).m_status, 0);
  ASSERT_EQ(tbm({"render", in, dir.file("a.png")}).m_status, 0);
  ASSERT_EQ(tbm({"render", dir.file("a.tbm"), dir.file("b.png")}).m_status, 0);
  rgb_image a = decode_png(read_file(dir.file("a.png")));
  rgb_image b = decode_png(read_file(dir.file("b.png")));
  EXPECT_EQ(a.m_width, 640);
  EXPECT_EQ(a.m_height, 34 * 14);
  // Compared inside EXPECT_TRUE so that a failure does not print two whole images.
  EXPECT_TRUE(a.m_rgb == b.m_rgb);
}

TEST(tbm_tool, transparency_is_reported_by_info_and_export) {
  scratch_dir dir;
  write(dir.file("in.txt"), "a b");
  // "20:07" asks for a space with exactly the attribute 07, the one plain text gets, so one cell
  // of the three matches.
  ASSERT_EQ(tbm({"convert", dir.file("in.txt"), dir.file("a.tbm"), "--width",
                 "3", "--transparent", "20:07"})
                .m_status,
            0);
  run_result r = tbm({"info", dir.file("a.tbm")});
  EXPECT_NE(r.m_out.find("format:      TBM, compressed\n"), std::string::npos)
      << r.m_out;
  EXPECT_NE(r.m_out.find("transparent: 1 cells\n"), std::string::npos);
  EXPECT_NE(r.m_out.find("compression: "), std::string::npos);
  r = tbm({"export", dir.file("a.tbm"), dir.file("a.xb")});
  EXPECT_EQ(r.m_status, 0);
  EXPECT_NE(r.m_err.find("warning: 1 transparent cell written as black NUL "
                         "cells; XBin has no transparency"),
            std::string::npos)
      << r.m_err;
  // Transparency exists only in the compressed layout, so asking for the plain one must fail
  // instead of quietly filling the cell.
  r = tbm({"convert", dir.file("a.tbm"), dir.file("b.tbm"), "--plain"});
  EXPECT_EQ(r.m_status, 1);
  EXPECT_NE(r.m_err.find("cannot hold transparent cells"), std::string::npos);
  // 41 is a capital A and the text has only a small one. A pattern that matches nothing is worth a
  // warning, since it is probably mistyped.
  r = tbm({"convert", dir.file("in.txt"), dir.file("c.tbm"), "--transparent",
           "41:07"});
  EXPECT_NE(r.m_err.find("warning: --transparent matches no cell"),
            std::string::npos);
  // A malformed SPEC is a usage error, found before anything is read.
  r = tbm({"convert", dir.file("missing"), dir.file("c.tbm"), "--transparent",
           "2:07"});
  // The input does not exist, so a tool that read it first would have ended with status 1.
  EXPECT_EQ(r.m_status, 2);
  EXPECT_NE(r.m_err.find("tbm: --transparent: '2:07' is not CHAR:ATTR"),
            std::string::npos)
      << r.m_err;
}

TEST(tbm_tool, png_keeps_every_colour_with_or_without_a_palette) {
  // Two rows of distinct colours: 18 and 256 fit a palette, 300 do not.
  for (int width : {9, 128, 150}) {
    SCOPED_TRACE(width);
    rgb_image img;
    img.m_width = width;
    img.m_height = 2;
    // Red counts columns and green counts rows, so no two pixels are equal. The width stays below
    // 256, or red would wrap and repeat.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < width; ++x)
        img.m_rgb.insert(img.m_rgb.end(), {uint8_t(x), uint8_t(y), 7});
    rgb_image back = decode_png(encode_png(img));
    EXPECT_EQ(back.m_width, img.m_width);
    EXPECT_EQ(back.m_height, 2);
    EXPECT_TRUE(back.m_rgb == img.m_rgb);
  }
}

TEST(tbm_tool, a_dash_is_standard_input_and_output) {
  scratch_dir dir;
  write(dir.file("in.ans"), "\x1B[1;31mhi");
  ASSERT_EQ(tbm({"convert", dir.file("in.ans"), dir.file("want.tbm")}).m_status,
            0);
  // The file made by name is the reference for the streamed one.
  std::vector<uint8_t> want = read_file(dir.file("want.tbm"));
  // Detected by content alone: a stream has no extension.
  run_result r = tbm({"convert", "-", "-"}, "\x1B[1;31mhi");
  EXPECT_EQ(r.m_status, 0) << r.m_err;
  // Standard output carries the picture here, so the usual result line would corrupt it.
  EXPECT_EQ(r.m_out, std::string(want.begin(), want.end())); // no report
  r = tbm({"info", "-"}, std::string(want.begin(), want.end()));
  EXPECT_NE(r.m_out.find("format:      TBM"), std::string::npos) << r.m_out;
  // No file named "-" anywhere.
  EXPECT_EQ(dir.entries().size(), 2u);

  // The same through the built tool and a pipe.
  std::string cmd = "cd '" + dir.file("") +
                    "' && cat in.ans | '" TBM_PATH "' convert - - | '" TBM_PATH
                    "' export - out.xb";
  // A shell reports only the last command of a pipe, so the cells of out.xb are checked as well to
  // show that the first command did its part.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<uint8_t> xb = read_file(dir.file("out.xb"));
  picture p = import_xbin(xb.data(), xb.size());
  EXPECT_EQ(picture_test::row_text(p, 0).substr(0, 3), "hi ");
  // The attribute is the high byte of a cell: red is 4 and bold adds 8, which gives 0x0C.
  EXPECT_EQ(p.at(0, 0) >> 8, 0x0Cu);

  // Never a picture onto a terminal: `script` gives the tool one.
  std::string tty = "cd '" + dir.file("") +
                    "' && script -qec \"'" TBM_PATH
                    "' convert in.ans -\" /dev/null </dev/null >tty.txt";
  // With -e, script ends with the status of the command it ran, so the refusal shows here. The
  // text is checked too, because script itself could fail for other reasons.
  EXPECT_NE(std::system(tty.c_str()), 0);
  std::vector<uint8_t> shown = read_file(dir.file("tty.txt"));
  EXPECT_NE(std::string(shown.begin(), shown.end())
                .find("tbm: standard output: is a terminal; send it to a "
                      "file or a pipe"),
            std::string::npos);
}

TEST(tbm_tool, an_output_never_replaces_an_input) {
  scratch_dir dir;
  write(dir.file("in.txt"), "hello");
  // The name has no extension, so all three commands accept it as an output name and get as far as
  // comparing it with the input.
  ASSERT_EQ(tbm({"convert", dir.file("in.txt"), dir.file("same")}).m_status, 0);
  std::vector<uint8_t> before = read_file(dir.file("same"));
  // The link has another name but leads to the same file, so comparing the two paths as text would
  // miss it.
  ASSERT_EQ(symlink(dir.file("same").c_str(), dir.file("link").c_str()), 0);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"render", dir.file("same"), dir.file("same")},
           {"convert", dir.file("same"), dir.file("link")},
           {"export", dir.file("link"), dir.file("same")}}) {
    run_result r = tbm(args);
    EXPECT_EQ(r.m_status, 1);
    EXPECT_NE(r.m_err.find(": is the input file too; give the output another "
                           "name\n"),
              std::string::npos)
        << r.m_err;
  }
  // Unchanged after all three attempts, so the refusal came before any writing.
  EXPECT_EQ(read_file(dir.file("same")), before);
}

TEST(tbm_tool, an_output_named_for_another_format_is_refused) {
  scratch_dir dir;
  write(dir.file("in.txt"), "hello");
  // Capitals make no difference: OUT.XB is refused and out.TBM is accepted. A name without an
  // extension, or with one that belongs to no known format, is left to the user.
  struct {
    std::vector<std::string> m_args;
    const char* m_message; // "" when accepted
  } cases[] = {
      {{"convert", "in.txt", "out.png"},
       "/out.png: convert writes TBM, not PNG; name the output .tbm\n"},
      {{"convert", "in.txt", "OUT.XB"}, "convert writes TBM, not XBin"},
      {{"render", "in.txt", "out.tbm"}, "render writes PNG, not TBM"},
      {{"export", "in.txt", "out.ans"}, "export writes XBin, not ANSI"},
      {{"convert", "in.txt", "out.TBM"}, ""},
      {{"convert", "in.txt", "out"}, ""},
      {{"convert", "in.txt", "out.picture"}, ""},
      {{"export", "in.txt", "out.xbin"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_args[2]);
    std::vector<std::string> args = c.m_args;
    // The table holds bare names so that it stays readable; both are moved into the scratch folder
    // here.
    args[1] = dir.file(args[1]);
    args[2] = dir.file(args[2]);
    run_result r = tbm(args);
    if (*c.m_message == '\0') {
      EXPECT_EQ(r.m_status, 0) << r.m_err;
      continue;
    }
    EXPECT_EQ(r.m_status, 2);
    EXPECT_NE(r.m_err.find(c.m_message), std::string::npos) << r.m_err;
  }
  // in.txt and the four accepted outputs: nothing under a refused name.
  EXPECT_EQ(dir.entries().size(), 5u);
}

TEST(tbm_tool, input_that_is_plainly_not_text_is_refused) {
  scratch_dir dir;
  std::string random;
  // A fixed seed gives the same 200 bytes on every run. The upper bits are taken because the low
  // bits of such a generator repeat after a few steps.
  unsigned v = 12345;
  for (int i = 0; i < 200; ++i) {
    v = v * 1103515245u + 12345u;
    random += char(v >> 16);
  }
  // The explicit lengths keep the NULs in the literals. The name does not decide: an .ans
  // extension and an escape sequence do not save the GIF. A few low characters among text, as in
  // hearts.txt, are taken as glyphs. For the random bytes the reason is left open.
  struct {
    const char* m_name;
    std::string m_bytes;
    const char* m_reason; // "" when it is taken as text
  } cases[] = {
      {"image.txt", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
       "not text art: it is a PNG image (--format text reads it as text all "
       "the same)"},
      {"random", random, "not text art: "},
      {"nul.asc", std::string("text\0more", 9),
       "not text art: it holds a NUL byte (at byte 4)"},
      {"controls",
       "a\x01\x02\x03\x04\x05\x06\x07"
       "b",
       "not text art: 7 of its 9 bytes are control characters"},
      {"disguised.ans", std::string("GIF89a\x1B[0m", 10),
       "not text art: it is a GIF image"},
      {"hearts.txt", "I \x03 text art \x01\r\n\tand tabs", ""},
      {"ansi", "\x1B[1;31mred\x1B[0m\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_name);
    write(dir.file(c.m_name), c.m_bytes);
    run_result r = tbm({"convert", dir.file(c.m_name), dir.file("o.tbm")});
    if (*c.m_reason == '\0') {
      EXPECT_EQ(r.m_status, 0) << r.m_err;
      continue;
    }
    EXPECT_EQ(r.m_status, 1);
    EXPECT_NE(r.m_err.find(std::string(c.m_name) + ": " + c.m_reason),
              std::string::npos)
        << r.m_err;
    // Naming the format overrides the judgement, so the very file just refused is now read as
    // text.
    r = tbm({"info", "--format", "text", dir.file(c.m_name)});
    EXPECT_EQ(r.m_status, 0) << r.m_err;
    EXPECT_NE(r.m_out.find("format:      text"), std::string::npos);
  }
  // PNG is something the tool writes, not a picture format it reads, so it is refused as a value
  // of --format.
  EXPECT_EQ(tbm({"info", "--format", "png", "x"}).m_status, 2);
}

TEST(tbm_tool, an_ansi_file_cut_off_in_a_sequence_is_drawn_with_a_warning) {
  scratch_dir dir;
  // "abc" takes the bytes 0 to 2, so the unfinished sequence starts at byte 3, counted from 0.
  write(dir.file("cut.ans"), "abc\x1B[1;3");
  run_result r = tbm({"convert", dir.file("cut.ans"), dir.file("o.tbm")});
  EXPECT_EQ(r.m_status, 0) << r.m_err;
  EXPECT_EQ(r.m_err, "tbm: " + dir.file("cut.ans") +
                         ": warning: the file ends inside the escape sequence "
                         "at byte 3; drew what came before it\n");
  EXPECT_EQ(
      tbm({"convert", "-q", dir.file("cut.ans"), dir.file("o.tbm")}).m_err, "");
}

TEST(tbm_tool, a_character_without_a_glyph_is_an_error_unless_lossy) {
  scratch_dir dir;
  const std::string in = dir.file("note.txt"), out = dir.file("o.tbm");
  write(in, "first line\r\nsnow \xE2\x98\x83 here\r\n");
  struct {
    std::vector<std::string> m_options;
    int m_status;
    std::string m_err;
  } cases[] = {
      {{},
       1,
       "tbm: " + in +
           ": line 2, column 6: U+2603 (\xE2\x98\x83) has no glyph in code "
           "page 437; --lossy turns them into '?'\n"},
      {{"--lossy"},
       0,
       "tbm: " + in +
           ": warning: 1 character has no code page 437 glyph and became '?' "
           "(first at line 2, column 6: U+2603 (\xE2\x98\x83))\n"},
      {{"--lossy", "-q"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_status);
    std::vector<std::string> args = {"convert", in, out};
    args.insert(args.end(), c.m_options.begin(), c.m_options.end());
    run_result r = tbm(args);
    EXPECT_EQ(r.m_status, c.m_status);
    EXPECT_EQ(r.m_err, c.m_err);
    // The stream is good only if the file exists: a refused run must not leave an output, and a
    // lossy one must.
    EXPECT_EQ(std::ifstream(out).good(), c.m_status == 0);
    // Removed so that the next case cannot pass on the file of this one. After the refused case
    // there is nothing to remove, and the call merely fails.
    std::remove(out.c_str());
  }
}

TEST(tbm_tool, info_reports_on_each_file_and_goes_on_past_a_failure) {
  scratch_dir dir;
  write(dir.file("a.txt"), "a");
  write(dir.file("b.ans"), "\x1B[?33h\x1B[5;41mb");
  // The missing file stands in the middle, so a report on the third shows that the failure did not
  // end the run.
  run_result r =
      tbm({"info", dir.file("a.txt"), dir.file("missing"), dir.file("b.ans")});
  // One failed file is enough for status 1, even though the other two were reported.
  EXPECT_EQ(r.m_status, 1);
  EXPECT_EQ(r.m_err, "tbm: " + dir.file("missing") +
                         ": cannot open: No such file or directory\n");
  size_t a = r.m_out.find("file:        " + dir.file("a.txt") + "\n");
  size_t b = r.m_out.find("\nfile:        " + dir.file("b.ans") + "\n");
  EXPECT_NE(a, std::string::npos) << r.m_out;
  EXPECT_NE(b, std::string::npos) << r.m_out;
  EXPECT_NE(r.m_out.find("\n\nfile:"), std::string::npos); // a blank between
  // iCE colours are named alike by info and convert.
  EXPECT_NE(r.m_out.find("format:      ANSI, iCE colours\n"),
            std::string::npos);
  r = tbm({"convert", dir.file("b.ans"), dir.file("b.tbm")});
  // The 0 makes rfind match only at the start, so the result line must begin with the output's
  // name.
  EXPECT_EQ(
      r.m_out.rfind(dir.file("b.tbm") + ": 80 x 1 cells, iCE colours, ", 0), 0u)
      << r.m_out;
}

TEST(tbm_tool, a_width_for_a_picture_of_fixed_width_is_a_usage_error) {
  scratch_dir dir;
  write(dir.file("in.txt"), "x");
  // Both files are made by the tool itself from one letter. They store their own width, unlike a
  // text or BIN file, where --width has something to decide.
  ASSERT_EQ(tbm({"convert", dir.file("in.txt"), dir.file("a.tbm")}).m_status,
            0);
  ASSERT_EQ(tbm({"export", dir.file("a.tbm"), dir.file("a.xb")}).m_status, 0);
  for (const char* name : {"a.tbm", "a.xb"}) {
    run_result r = tbm({"info", dir.file(name), "--width", "40"});
    EXPECT_EQ(r.m_status, 2);
    EXPECT_NE(r.m_err.find(dir.file(name) + ": --width does not apply: the "
                                            "width of"),
              std::string::npos)
        << r.m_err;
  }
}

TEST(tbm_tool, readme_shows_the_help_text) {
  run_result r = tbm({"--help"});
  // Each line is searched for after the previous match, so the README has to show them in the same
  // order. Comparing with an empty list makes a failure print the lines that are missing.
  EXPECT_EQ(tessel_test::help_lines_missing_from_readme(r.m_out),
            std::vector<std::string>{});
}
