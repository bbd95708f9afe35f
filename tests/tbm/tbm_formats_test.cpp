// tbm's command line against the picture-format table, and the exact words
// of its messages about formats, credits and quiet runs.
#include <gtest/gtest.h>

#include "common/tool_file_io.h"
#include "picture/formats.h"
#include "picture/picture_test_util.h"
#include "picture/sauce.h"
#include "picture/tbm_codec.h"
#include "support/tool_run.h"
#include "tbm/tbm_cli.h"

using namespace tool_picture;
using picture_test::scratch_dir;

namespace {

tessel_test::tool_result tbm(const std::vector<std::string>& args) {
  return tessel_test::run_tool(tbm_main, args);
}

void write(const std::string& path, const std::string& bytes) {
  tool_io::write_file_atomic(path, picture_test::bytes_of(bytes));
}

} // namespace

TEST(tbm_formats, every_format_is_offered_and_named) {
  scratch_dir dir;
  write(dir.file("in.txt"), "hello");
  const tessel_test::tool_result r =
      tbm({"convert", dir.file("in.txt"), dir.file("o.tbm"), "--format", "x"});
  EXPECT_EQ(r.m_status, 2);
  EXPECT_EQ(r.m_err, "tbm: --format takes xbin, ansi, bin, text, tbm, "
                     "pcboard, adf, idf or tundra, not 'x'\n"
                     "Try 'tbm --help'.\n");
  const std::string help = tbm({"--help"}).m_out;
  for (const format_row& row : format_rows()) {
    SCOPED_TRACE(row.m_name);
    EXPECT_NE(r.m_err.find(row.m_option), std::string::npos);
    EXPECT_NE(help.find(row.m_option), std::string::npos);
    EXPECT_NE(help.find(row.m_name), std::string::npos);
    // Read as the format named, whatever the name of the file.
    const tessel_test::tool_result info =
        tbm({"info", dir.file("in.txt"), "--format", row.m_option});
    if (info.m_status == 0) {
      EXPECT_NE(info.m_out.find(std::string("format:      ") + row.m_name),
                std::string::npos)
          << info.m_out;
    }
    // An output named for a picture format is refused by every command
    // that writes another.
    for (const std::string& ext : row.m_extensions) {
      const std::string out = dir.file("o." + ext);
      const tessel_test::tool_result c =
          tbm({"convert", dir.file("in.txt"), out});
      if (row.m_format == input_format::tbm) {
        EXPECT_EQ(c.m_status, 0) << c.m_err;
        continue;
      }
      EXPECT_EQ(c.m_status, 2);
      EXPECT_EQ(c.m_err, "tbm: " + out + ": convert writes TBM, not " +
                             row.m_name +
                             "; name the output .tbm\nTry 'tbm --help'.\n");
      const tessel_test::tool_result e =
          tbm({"export", dir.file("in.txt"), out});
      EXPECT_EQ(e.m_status, row.m_format == input_format::xbin ? 0 : 2)
          << e.m_err;
    }
  }
}

// -q means errors only: the result line and the warnings go, an error
// stays.
TEST(tbm_formats, quiet_runs_print_errors_only) {
  scratch_dir dir;
  // A BIN file without a width is read with a warning.
  write(dir.file("in.bin"), "A\x1F"
                            "B\x1F");
  const std::string in = dir.file("in.bin");
  struct quiet_case {
    std::vector<std::string> m_args;
    const char* m_out; // without -q
  };
  const quiet_case cases[] = {
      {{"convert", in, dir.file("o.tbm")},
       "o.tbm: 160 x 1 cells, compressed, 29 bytes (plain 334)\n"},
      {{"render", in, dir.file("o.png")}, "o.png: 1280 x 14 pixels\n"},
      {{"export", in, dir.file("o.xb")}, "o.xb: 160 x 1 cells, 3656 bytes\n"},
  };
  const std::string warning =
      "tbm: " + in +
      ": warning: no width given; read as 160 columns (use --width)\n"
      "tbm: " +
      in + ": warning: the last row has 2 cells of 160; the rest is blank\n";
  for (const quiet_case& c : cases) {
    SCOPED_TRACE(c.m_args[0]);
    tessel_test::tool_result loud = tbm(c.m_args);
    EXPECT_EQ(loud.m_status, 0);
    EXPECT_EQ(loud.m_out, dir.file(c.m_out));
    EXPECT_EQ(loud.m_err, warning);
    for (const char* q : {"-q", "--quiet"}) {
      std::vector<std::string> args = c.m_args;
      args.push_back(q);
      tessel_test::tool_result quiet = tbm(args);
      EXPECT_EQ(quiet.m_status, 0);
      EXPECT_EQ(quiet.m_out, "");
      EXPECT_EQ(quiet.m_err, "");
    }
  }
  tessel_test::tool_result failed =
      tbm({"convert", "-q", dir.file("missing.ans"), dir.file("o.tbm")});
  EXPECT_EQ(failed.m_status, 1);
  EXPECT_EQ(failed.m_out, "");
  EXPECT_EQ(failed.m_err, "tbm: " + dir.file("missing.ans") +
                              ": cannot open: No such file or directory\n");
}

// Credits are echoed with their control characters escaped, and a control
// character is refused: it would reach whatever shows the record.
TEST(tbm_formats, credits_with_control_characters_are_refused) {
  scratch_dir dir;
  write(dir.file("in.txt"), "hello");
  struct credit_case {
    std::vector<std::string> m_options;
    const char* m_error;
  };
  const credit_case cases[] = {
      {{"--title", "a\x1A"
                   "b"},
       "the title 'a\\x1ab' holds the control character U+001A; SAUCE texts "
       "are printable characters"},
      {{"--author", "two\nlines"},
       "the author 'two\\x0alines' holds the control character U+000A; SAUCE "
       "texts are printable characters"},
      {{"--group", "\x1B]0;x\x07"},
       "the group '\\x1b]0;x\\x07' holds the control character U+001B; SAUCE "
       "texts are printable characters"},
      {{"--sauce", "ok,tab\there,g"},
       "the author 'tab\\x09here' holds the control character U+0009; SAUCE "
       "texts are printable characters"},
      {{"--title", "del\x7F"},
       "the title 'del\\x7f' holds the control character U+007F; SAUCE texts "
       "are printable characters"},
      {{"--title", "\x1B\xE2\x82\xAC"},
       "the title '\\x1b\xE2\x82\xAC' holds U+20AC, which code page 437 "
       "cannot show"},
      {{"--title", std::string(36, 'x')},
       "the title 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' is longer than the 35 "
       "characters SAUCE holds"},
  };
  for (const credit_case& c : cases) {
    SCOPED_TRACE(c.m_error);
    std::vector<std::string> args = {"convert", dir.file("in.txt"),
                                     dir.file("o.tbm")};
    args.insert(args.end(), c.m_options.begin(), c.m_options.end());
    const tessel_test::tool_result r = tbm(args);
    EXPECT_EQ(r.m_status, 2);
    EXPECT_EQ(r.m_err,
              std::string("tbm: ") + c.m_error + "\nTry 'tbm --help'.\n");
  }
  EXPECT_EQ(dir.entries().size(), 1u);
  // Glyphs of code page 437 below 0x20 are printable: a heart is a heart.
  EXPECT_EQ(tbm({"convert", dir.file("in.txt"), dir.file("o.tbm"), "--title",
                 "I \xE2\x99\xA5 art"})
                .m_status,
            0);
}

// A text picture's SAUCE record holds NULs (its padding, its numbers): it is
// taken off before the text is judged, whatever kind of file it says.
TEST(tbm_formats, a_text_picture_with_a_sauce_record_converts) {
  scratch_dir dir;
  for (uint8_t data_type : {sauce_none, sauce_character}) {
    SCOPED_TRACE(int(data_type));
    std::vector<uint8_t> bytes = picture_test::bytes_of("Hello\r\nthere\r\n");
    sauce_record s;
    s.m_present = true;
    s.m_title = "Notes";
    s.m_data_type = data_type;
    append_sauce(s, &bytes);
    tool_io::write_file_atomic(dir.file("notes.txt"), bytes);
    const tessel_test::tool_result r =
        tbm({"convert", "-q", dir.file("notes.txt"), dir.file("notes.tbm")});
    EXPECT_EQ(r.m_status, 0) << r.m_err;
    EXPECT_EQ(r.m_err, "");
    const std::string info = tbm({"info", dir.file("notes.tbm")}).m_out;
    EXPECT_NE(info.find("title:       Notes\n"), std::string::npos) << info;
  }
}
