// The tyset command line, through its in-process entry point and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "picture/import.h"
#include "picture/picture_test_util.h"
#include "picture/render.h"
#include "picture/tbm_codec.h"
#include "support/tool_run.h"
#include "tyset/typeset.h"
#include "tyset/tyset_cli.h"
#include "tyset_test_util.h"

using namespace tyset_tool;
using picture_test::scratch_dir;
namespace fs = std::filesystem;

namespace {

// Runs the tyset command line in-process and checks what a user would see: exit status, both
// standard streams and the files left behind. A test writes its article, theme and art into a
// scratch folder, passes their paths as arguments, then reads the output back and compares text,
// cells or pixels. Status 0 covers success, warnings included; 1 means an input or output was
// refused, 2 a faulty command line. Messages are mostly compared whole, with their line and
// column, so changing a wording, or the text of an article or theme, means changing the
// expectation with it.
tessel_test::tool_result tyset(const std::vector<std::string>& args,
                               const std::string& input = "") {
  return tessel_test::run_tool(tyset_main, args, input);
}

// Tests call this again on the same path to change an article between runs, so it has to replace a
// file that exists.
void write(const std::string& path, const std::string& text) {
  tool_io::write_file_atomic(path, picture_test::bytes_of(text));
}

// The importer is given a pointer and a length, so the vector has to stay alive until it returns.
tool_picture::picture load_tbm(const std::string& path) {
  std::vector<uint8_t> bytes = tool_io::read_file(path);
  return tool_picture::import_tbm(bytes.data(), bytes.size());
}

// Without a newline, find gives npos and substr returns the whole string, so a message of one
// unended line, or an empty one, works too.
std::string first_line(const std::string& s) {
  return s.substr(0, s.find('\n'));
}

} // namespace

TEST(tyset_tool, render_writes_the_typeset_article_with_its_pictures) {
  scratch_dir dir;
  // The picture is found beside the article, in a format tbm reads; text
  // art is 80 columns wide, and so centred on the page.
  write(dir.file("art.txt"), "<>");
  write(dir.file("a.md"), "# Hi\n\n![](art.txt)\n");
  // Zero margins and an empty underline leave three rows: the heading, a gap and the drawing. That
  // is the 3 in the summary line below.
  write(dir.file("t.toml"), "[page]\nmargin_top = 0\nmargin_bottom = 0\n"
                            "[heading1]\nunderline = \"\"\n");
  tessel_test::tool_result r =
      tyset({"render", dir.file("a.md"), dir.file("a.tbm"), "--theme",
             dir.file("t.toml")});
  ASSERT_EQ(r.m_status, 0) << r.m_err;
  // The byte count is taken from the file on disk, so the summary has to agree with what was
  // really written.
  EXPECT_EQ(r.m_out,
            dir.file("a.tbm") + ": 80 x 3 cells, " +
                std::to_string(tool_io::read_file(dir.file("a.tbm")).size()) +
                " bytes\n");
  EXPECT_EQ(r.m_err, "");
  tool_picture::picture p = load_tbm(dir.file("a.tbm"));
  // Both the heading and the drawing are 2 columns wide, so each starts after (80 - 2) / 2 = 39
  // blanks.
  EXPECT_EQ(picture_test::text_dump(p),
            std::string(39, ' ') + "Hi\n\n" + std::string(39, ' ') + "<>\n");
}

// An ANSI or text picture is as wide as its drawing, and so centred under
// its caption, unless its SAUCE record or the title's width= says how wide
// it is.
TEST(tyset_tool, a_small_drawing_is_centred_unless_its_width_is_given) {
  scratch_dir dir;
  // A SAUCE record is 128 bytes at the end of the file. Filling it with zeros first leaves the
  // unset fields zero, among them the high byte of the two-byte width at offset 96, so the width
  // reads as 80.
  std::string sauce(128, '\0');
  sauce.replace(0, 7, "SAUCE00");
  sauce[94] = 1;  // character
  sauce[95] = 0;  // plain text
  sauce[96] = 80; // TInfo1: width
  struct {
    const char* m_name;
    std::string m_file, m_title;
    // Half of what the drawing leaves free of 80 columns, rounded down: 2 columns give 39, the 3
    // columns with the coloured blank give 77 / 2 = 38, and a stated width of 80 gives 0.
    int m_x; // the drawing's first column on the page
  } cases[] = {
      {"a text drawing", "/\\\r\n\\/", "", 39},
      {"an ANSI drawing", "\x1B[1m/\\\x1B[0m\r\n\\/", "", 39},
      {"a coloured blank counts", "/\\\x1B[44m \x1B[0m\r\n\\/", "", 38},
      {"width= in the title", "/\\\r\n\\/", " \"width=80\"", 0},
      {"a SAUCE record", "/\\\r\n\\/\x1A" + sauce, "", 0},
  };
  write(dir.file("t.toml"), "[page]\nmargin_top = 0\nmargin_bottom = 0\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_name);
    // The escape character decides the file's extension, so the cases with a SAUCE record or a
    // title width go through as plain text.
    const bool ansi = c.m_file.find('\x1B') != std::string::npos;
    const std::string art = ansi ? "art.ans" : "art.txt";
    write(dir.file(art), c.m_file);
    write(dir.file("a.md"), "![a caption](" + art + c.m_title + ")\n");
    tessel_test::tool_result r =
        tyset({"render", dir.file("a.md"), dir.file("a.tbm"), "--theme",
               dir.file("t.toml")});
    ASSERT_EQ(r.m_status, 0) << r.m_err;
    const std::string dump =
        picture_test::text_dump(load_tbm(dir.file("a.tbm")));
    // With no top margin the drawing's first row is the page's first row, so comparing that one
    // line is enough to find its column.
    EXPECT_EQ(dump.substr(0, dump.find('\n')),
              std::string(size_t(c.m_x), ' ') + "/\\")
        << dump;
  }
}

TEST(tyset_tool, pictures_come_from_every_format_tbm_reads) {
  TESSEL_REQUIRE_SHARED();
  scratch_dir dir;
  // BIN has no width of its own: the title gives it. A picture lies in
  // the article's folder, so the art is copied beside it for the run.
  for (auto [name, width] : {std::pair{"xbin/bs-alove.xb", 0},
                             {"ansi/bs-alove.ans", 0},
                             {"bin/bs-alove.bin", 80}}) {
    SCOPED_TRACE(name);
    // Width 0 stands for a format that carries its own width; then no width= is put in the title
    // either.
    tool_picture::picture want = picture_test::load_art(name, width);
    std::string title = width ? " \"width=" + std::to_string(width) + "\"" : "";
    // Drops the folder, so "xbin/bs-alove.xb" becomes "bs-alove.xb", a name that lies directly
    // beside the article.
    std::string file =
        std::string(name).substr(std::string(name).find('/') + 1);
    tool_io::write_file_atomic(
        dir.file(file), tool_io::read_file(picture_test::art_path(name)));
    write(dir.file("a.md"), "![](" + file + title + ")\n");
    write(dir.file("t.toml"), "[page]\nmargin_top = 0\nmargin_bottom = 0\n");
    tessel_test::tool_result r =
        tyset({"render", dir.file("a.md"), dir.file("a.tbm"), "--theme",
               dir.file("t.toml")});
    ASSERT_EQ(r.m_status, 0) << r.m_err;
    tool_picture::picture got = load_tbm(dir.file("a.tbm"));
    // Without a caption, the picture's credits are one.
    ASSERT_EQ(got.m_height,
              want.m_height + (want.m_sauce.has_credits() ? 1 : 0));
    // The column where a centred picture begins; one of the full 80 columns gives 0.
    int x0 = (80 - want.m_width) / 2;
    // Differing cells are counted and checked once, so a shifted picture gives one failure instead
    // of one for each cell.
    size_t differ = 0;
    for (int y = 0; y < want.m_height; ++y)
      for (int x = 0; x < want.m_width; ++x)
        differ += got.at(x0 + x, y) != want.at(x, y);
    EXPECT_EQ(differ, 0u);
  }
}

TEST(tyset_tool, a_width_for_a_picture_that_has_its_own_is_refused) {
  scratch_dir dir;
  // The picture really is 2 columns wide, so the title's width=2 agrees with it and is refused all
  // the same: what counts is that the format states its own width.
  std::vector<uint8_t> tbm = tool_picture::encode_tbm(
      tool_picture::picture(2, 1), tool_picture::tbm_layout::plain);
  tool_io::write_file_atomic(dir.file("p.tbm"), tbm);
  write(dir.file("a.md"), "![](p.tbm \"width=2\")\n");
  tessel_test::tool_result r =
      tyset({"render", dir.file("a.md"), dir.file("a.tbm")});
  EXPECT_EQ(r.m_status, 1);
  // The reason is the importer's own.
  EXPECT_EQ(r.m_err.rfind("tyset: " + dir.file("a.md") +
                              ":1:5: picture p.tbm: its title's width=2 does "
                              "not apply (",
                          0),
            0u)
      << r.m_err;
}

TEST(tyset_tool, preview_draws_the_same_cells_in_the_readers_font) {
  scratch_dir dir;
  write(dir.file("a.md"), "Some *text* to see.\n");
  // Neither this run nor the preview names a theme, so both lay out the article with the same
  // defaults and their cells can be compared.
  ASSERT_EQ(tyset({"render", dir.file("a.md"), dir.file("a.tbm")}).m_status, 0);
  tessel_test::tool_result r =
      tyset({"preview", dir.file("a.md"), dir.file("a.png")});
  ASSERT_EQ(r.m_status, 0) << r.m_err;
  // The page is 80 columns by 3 rows, one line of text between two blank margin rows. At 8 x 14
  // pixels a cell that makes 640 x 42.
  EXPECT_EQ(r.m_out, dir.file("a.png") + ": 640 x 42 pixels\n");
  tool_picture::rgb_image got =
      tool_picture::decode_png(tool_io::read_file(dir.file("a.png")));
  // The expected image is drawn from the TBM written above, so the test needs no stored picture
  // and ties preview to render.
  tool_picture::rgb_image want =
      tool_picture::render_picture(load_tbm(dir.file("a.tbm")), 1);
  EXPECT_EQ(got.m_width, want.m_width);
  EXPECT_EQ(got.m_height, want.m_height);
  // Comparing inside EXPECT_TRUE keeps the pixel arrays out of the failure message.
  EXPECT_TRUE(got.m_rgb == want.m_rgb);
}

TEST(tyset_tool, standard_streams_for_dash) {
  scratch_dir dir;
  ASSERT_EQ(tyset({"render", "-", dir.file("f.tbm")}, "text\n").m_status, 0);
  tessel_test::tool_result r = tyset({"render", "-", "-"}, "text\n");
  ASSERT_EQ(r.m_status, 0) << r.m_err;
  std::vector<uint8_t> file = tool_io::read_file(dir.file("f.tbm"));
  // Equality with the whole file also shows that the summary line is not printed when the picture
  // itself goes to standard output, where it would corrupt the picture.
  EXPECT_EQ(r.m_out, std::string(file.begin(), file.end()));
}

TEST(tyset_tool, usage_errors_exit_2_with_the_usage) {
  // The file names here are never created. Getting the usage message rather than "cannot open"
  // shows that the arguments are checked before any file is opened.
  struct {
    std::vector<std::string> m_args;
    const char* m_message;
  } cases[] = {
      {{}, "tyset: no command given"},
      {{"typeset", "a", "b"}, "tyset: unknown command 'typeset'"},
      {{"render", "a.md"},
       "tyset: render takes IN.md OUT.tbm (it typesets an article as a TBM "
       "picture)"},
      {{"preview", "a", "b", "c"},
       "tyset: preview takes IN.md OUT.png (it draws the typeset article "
       "as PNG)"},
      {{"render", "a", "b", "--theme"}, "tyset: --theme needs a value"},
      {{"render", "a", "b", "--width", "3"}, "tyset: unknown option --width"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_message);
    tessel_test::tool_result r = tyset(c.m_args);
    EXPECT_EQ(r.m_status, 2);
    EXPECT_EQ(first_line(r.m_err), c.m_message);
    // Everything after the first line must be this one hint, so the full usage text stays reserved
    // for --help.
    EXPECT_EQ(r.m_err.substr(r.m_err.find('\n') + 1), "Try 'tyset --help'.\n");
    EXPECT_EQ(r.m_out, "");
  }
  // Asking for help wins over the missing file names: status 0, and the text goes to standard
  // output instead of the error stream.
  tessel_test::tool_result help = tyset({"render", "--help"});
  EXPECT_EQ(help.m_status, 0);
  EXPECT_EQ(first_line(help.m_out),
            "usage: tyset render IN.md OUT.tbm [--theme THEME.toml] [--root "
            "DIR]");
  // After --, a name that looks like an option is a file.
  EXPECT_EQ(first_line(tyset({"render", "--", "--x.md", "o"}).m_err),
            "tyset: --x.md: cannot open: No such file or directory");
}

TEST(tyset_tool, bad_input_exits_1_naming_the_file_and_writes_nothing) {
  scratch_dir dir;
  std::string md = dir.file("a.md"), out = dir.file("out.tbm");
  write(dir.file("bad.md"), "snow \u2603\n\n![x](none.ans)\n");
  // The misspelt key is deliberate: it has to draw the "did you mean" suggestion. A bad value is
  // reported at the value's column (6), an unknown key at the key's own (1).
  write(dir.file("bad.toml"),
        "[text]\nfg = 99\nbg = \"light blue\"\n[page]\nwidht = 70\n");
  // The expected message names none.flf in the scratch folder, so a font file is looked up beside
  // the theme that names it.
  write(dir.file("font.toml"), "[heading1]\nfont = \"none.flf\"\n");
  // Tall enough to pass the cell limit while staying a small file. The 210 short paragraphs take 2
  // rows each with their gaps, 420 of the 428; the long word, broken over several rows, and the
  // margins take the other 8. 428 x 80 = 34240 cells is 1472 over 32768, and 1472 / 80 = 18.4 is
  // rounded up to 19 rows.
  write(
      dir.file("long.md"), std::string(400, 'x') + "\n\n" + [] {
        std::string s;
        for (int i = 0; i < 210; ++i)
          s += "p\n\n";
        return s;
      }());
  write(md, "# fine\n");
  // One byte past the limit, to test the boundary itself.
  write(dir.file("huge.md"), std::string(c_article_size_max + 1, 'x'));
  struct {
    std::vector<std::string> m_args;
    std::string m_err;
  } cases[] = {
      {{"render", dir.file("missing.md"), out},
       "tyset: " + dir.file("missing.md") +
           ": cannot open: No such file or directory\n"},
      {{"render", dir.file("bad.md"), out},
       "tyset: " + dir.file("bad.md") +
           ":1:6: U+2603 (\u2603) has no glyph in code page 437\n"
           "tyset: " +
           dir.file("bad.md") +
           ":3:6: picture none.ans: cannot open: No such file or directory\n"},
      {{"render", md, out, "--theme", dir.file("bad.toml")},
       // Every fault of the theme, in the form of a source's.
       dir.file("bad.toml") +
           ":2:6: error: text.fg: 99 is not a colour: a number from 0 to 15 "
           "or a name such as \"light cyan\"\n" +
           dir.file("bad.toml") +
           ":3:6: error: text.bg: \"light blue\": a background is one of "
           "the eight dark colours (black to light grey); the reader cannot "
           "show bright backgrounds\n" +
           dir.file("bad.toml") +
           ":5:1: error: page.widht: unknown key in [page] (did you mean "
           "'width'?)\n"},
      {{"preview", md, out, "--theme", dir.file("font.toml")},
       "tyset: " + dir.file("none.flf") +
           ": cannot open: No such file or directory\n"},
      {{"render", dir.file("huge.md"), out},
       "tyset: " + dir.file("huge.md") + ": " +
           std::to_string(c_article_size_max + 1) + " bytes, more than the " +
           std::to_string(c_article_size_max) + " bytes allowed here\n"},
      {{"render", dir.file("long.md"), out},
       "tyset: " + dir.file("long.md") +
           ": the article is 80 x 428 cells, 34240 cells: 1472 cells (19 "
           "rows) over the limit of 32768; split it into parts\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_args[1]);
    tessel_test::tool_result r = tyset(c.m_args);
    EXPECT_EQ(r.m_status, 1);
    EXPECT_EQ(r.m_err, c.m_err);
    EXPECT_EQ(r.m_out, "");
  }
  // Looks at all names that begin with "out", not just out.tbm, so a partly written file left
  // under a longer name is caught as well.
  for (const std::string& name : dir.entries())
    EXPECT_NE(name.substr(0, 3), "out") << name;
}

// Sources an editor may be sent: themes nested deep enough to overflow
// the TOML parser's stack or too large to be one, and articles naming
// pictures outside their root. Each is refused with its place, and no
// output is written.
TEST(tyset_tool, hostile_sources_are_refused_where_they_go_wrong) {
  scratch_dir dir;
  // The article's folder, one level below the scratch folder, so that up.txt lies just outside the
  // default root yet inside the wider one given with --root further down.
  const std::string sec = dir.file("sec");
  fs::create_directory(sec);
  write(dir.file("up.txt"), "<>");
  write(sec + "/own.txt", "<>");
  // The link's own name is inside the root and only its target is outside, so a check of the
  // path's text alone would let it through.
  fs::create_symlink("/etc/passwd", sec + "/link.txt");
  const std::string md = sec + "/a.md", out = sec + "/out.tbm";
  write(md, "# fine\n");
  const std::string deep =
      ": nested more than 64 levels deep (tables, arrays, inline tables and "
      "dotted keys)\n";
  // The expected columns show where level 65 begins. In arrays.toml the [page] table is the first
  // level, so the 64th bracket is one too many: 8 characters of "width = " plus 64 is column 72.
  // The huge theme is a single comment of 2 + 2097152 bytes, refused for its size alone.
  const struct {
    std::string m_name, m_text;
    std::string m_err; // after "FILE", or "tyset: FILE" for a file unread
  } themes[] = {
      {"tables.toml",
       "[" + std::string(40000, 'a') + "]\n[" +
           [] {
             // The first header is one name of 40000 letters, which passes because length is not
             // depth. In this second one, dot number n stands at column 2n + 1, so the 64th, which
             // leads to the 65th name, is at 129.
             std::string k = "a";
             for (int i = 0; i < 40000; ++i)
               k += ".a";
             return k;
           }() +
           "]",
       ":2:129: error" + deep},
      {"dotted.toml",
       [] {
         // Dot number n stands at column 2n. The last name of a dotted key is a value and not a
         // table, so it takes the 65th dot, at column 130, to go too deep.
         std::string k = "k";
         for (int i = 0; i < 40000; ++i)
           k += ".k";
         return k + " = 1";
       }(),
       ":1:130: error" + deep},
      {"arrays.toml", "[page]\nwidth = " + std::string(40000, '['),
       ":2:72: error" + deep},
      {"inline.toml",
       [] {
         // Brace number n stands at column 8 + 5(n - 1), which puts the 65th at 328.
         std::string t = "page = ";
         for (int i = 0; i < 40000; ++i)
           t += "{a = ";
         return t;
       }(),
       ":1:328: error" + deep},
      {"huge.toml", "# " + std::string(2 << 20, 'x'),
       ": 2097154 bytes, more than the 1048576 bytes allowed here\n"},
  };
  for (const auto& c : themes) {
    SCOPED_TRACE(c.m_name);
    write(dir.file(c.m_name), c.m_text);
    tessel_test::tool_result r =
        tyset({"render", md, out, "--theme", dir.file(c.m_name)});
    EXPECT_EQ(r.m_status, 1);
    // A theme that is read reports as a source does, FILE:LINE:COLUMN.
    const bool read = c.m_err[1] != ' ';
    // Index 1 tells the two forms apart: a digit in ":2:129: error", a space in ": 2097154 bytes".
    // Only the second kind, a file not read, carries the program's name in front.
    EXPECT_EQ(r.m_err, (read ? "" : "tyset: ") + dir.file(c.m_name) + c.m_err);
    EXPECT_FALSE(fs::exists(out));
  }
  const struct {
    std::string m_src;
    std::string m_err; // after "tyset: ARTICLE:3:6: picture SRC: "
  } pictures[] = {
      {"/etc/passwd", "is an absolute path; name it relative to the article, "
                      "inside " +
                          sec},
      {"../../../../../../etc/passwd", "climbs out of " + sec + " with .."},
      {"../up.txt", "climbs out of " + sec + " with .."},
      {"link.txt", "leads out of " + sec + " through a symbolic link"},
  };
  for (const auto& c : pictures) {
    SCOPED_TRACE(c.m_src);
    write(md, "# T\n\n![c](" + c.m_src + ")\n");
    tessel_test::tool_result r = tyset({"render", md, out});
    EXPECT_EQ(r.m_status, 1);
    EXPECT_EQ(r.m_err, "tyset: " + md + ":3:6: picture " + c.m_src + ": " +
                           c.m_err + "\n");
    EXPECT_FALSE(fs::exists(out));
    // A wider root lets ".." reach the other folders, never the
    // machine's.
    r = tyset({"render", md, out, "--root", dir.file("")});
    EXPECT_EQ(r.m_status, c.m_src == "../up.txt" ? 0 : 1) << r.m_err;
    // The run that succeeds leaves an output, which would make the next case's check for no file
    // fail. Removing a file that does not exist is not an error.
    fs::remove(out);
  }
}

TEST(tyset_tool, theme_loads_a_system_font_and_the_hyphenation_patterns) {
  std::string font = std::string(c_figlet_dir) + "/standard.flf";
  // A stream that could not open its file tests false, so the test is skipped on machines without
  // these system files.
  if (!std::ifstream(font) || !std::ifstream(c_hyphen_dictionary))
    GTEST_SKIP() << "needs " << font << " and " << c_hyphen_dictionary;
  scratch_dir dir;
  write(dir.file("a.md"), "# Hi\n\ntext\n");
  write(dir.file("t.toml"), "[page]\nhyphenate = true\nmargin_top = 0\n"
                            "[heading1]\nfont = \"standard\"\n");
  tessel_test::tool_result r =
      tyset({"render", dir.file("a.md"), dir.file("a.tbm"), "--theme",
             dir.file("t.toml")});
  ASSERT_EQ(r.m_status, 0) << r.m_err;
  // Six rows of letters, the underline, a gap, the text, the margin.
  EXPECT_EQ(load_tbm(dir.file("a.tbm")).m_height, 10);
}

TEST(tyset_tool, language_picks_the_patterns_and_missing_ones_are_an_error) {
  // Both languages are needed: German for the theme's setting, the default dictionary for the case
  // whose front matter overrides it.
  std::string german = hyphenation_patterns_for("de");
  if (!std::ifstream(german) || !std::ifstream(c_hyphen_dictionary))
    GTEST_SKIP() << "needs " << german << " and " << c_hyphen_dictionary;
  scratch_dir dir;
  // 20 columns less the two margins leave 18, exactly the length of "aaaaaaaa Zeitungs-" (8 + 1 +
  // 9). With the English patterns the word is not split there and moves whole to the next line.
  write(dir.file("t.toml"), "[page]\nwidth = 20\nmargin_left = 1\n"
                            "margin_right = 1\nhyphenate = true\n"
                            "language = \"de\"\n");
  // The theme's German patterns, then the English ones that the front
  // matter asks for.
  struct {
    const char* m_front_matter;
    const char* m_expected;
  } cases[] = {
      {"", "\n aaaaaaaa Zeitungs-\n artikel\n\n"},
      {"---\nlanguage: en_US\n---\n", "\n aaaaaaaa\n Zeitungsartikel\n\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_front_matter);
    write(dir.file("a.md"),
          std::string(c.m_front_matter) + "aaaaaaaa Zeitungsartikel\n");
    tessel_test::tool_result r =
        tyset({"render", dir.file("a.md"), dir.file("a.tbm"), "--theme",
               dir.file("t.toml")});
    ASSERT_EQ(r.m_status, 0) << r.m_err;
    EXPECT_EQ(picture_test::text_dump(load_tbm(dir.file("a.tbm"))),
              c.m_expected);
  }
  // This front matter is fenced with +++ and written as TOML, where the case above uses --- and
  // "key: value"; both forms can set the language. The theme's German patterns do not serve as a
  // fallback for a language that has none.
  write(dir.file("a.md"), "+++\nlanguage = \"xx_YY\"\n+++\ntext\n");
  tessel_test::tool_result r =
      tyset({"render", dir.file("a.md"), dir.file("b.tbm"), "--theme",
             dir.file("t.toml")});
  EXPECT_EQ(r.m_status, 1);
  EXPECT_EQ(r.m_err, "tyset: /usr/share/hyphen/hyph_xx_YY.dic: no hyphenation "
                     "patterns for language \"xx_YY\", which the article's "
                     "front matter names (Debian packages them as "
                     "hyphen-LANG: hyphen-en-us, hyphen-de, hyphen-fr...)\n");
  // The output has a name of its own because the loop above already wrote a.tbm, which would hide
  // whether this run wrote anything.
  EXPECT_FALSE(std::ifstream(dir.file("b.tbm")));
}

TEST(tyset_tool, never_writes_over_one_of_its_inputs) {
  scratch_dir dir;
  write(dir.file("art.txt"), "<>");
  write(dir.file("a.md"), "![](art.txt)\n");
  write(dir.file("t.toml"), "[page]\njustify = true\n");
  // The outputs cover each way a file becomes an input: as the article, as a picture named only
  // inside it, and as the theme. "./t.toml" spells the theme's path differently, so comparing the
  // path strings would not be enough.
  for (const std::string& out : {dir.file("a.md"), dir.file("art.txt"),
                                 dir.file("t.toml"), dir.file("./t.toml")}) {
    SCOPED_TRACE(out);
    // Taken before the run, because a refusal that came after the file was truncated would still
    // give the right message.
    std::vector<uint8_t> before = tool_io::read_file(out);
    tessel_test::tool_result r =
        tyset({"render", dir.file("a.md"), out, "--theme", dir.file("t.toml")});
    EXPECT_EQ(r.m_status, 1);
    EXPECT_EQ(r.m_err, "tyset: " + out +
                           ": is the input file too; give the output another "
                           "name\n");
    EXPECT_TRUE(tool_io::read_file(out) == before);
  }
}

TEST(tyset_tool, warnings_name_the_line_and_column_and_do_not_fail) {
  scratch_dir dir;
  write(dir.file("a.md"), "text\n\n<div>raw</div>\n");
  tessel_test::tool_result r =
      tyset({"render", dir.file("a.md"), dir.file("a.tbm")});
  EXPECT_EQ(r.m_status, 0);
  EXPECT_EQ(r.m_err, "tyset: " + dir.file("a.md") +
                         ":3:1: warning: raw HTML is shown as text\n");
}

// Pasted prose sets with a warning; a character with no form fails the
// article unless --lossy (or the theme) asks for '?'.
TEST(tyset_tool, lossy_sets_what_has_no_glyph_as_a_question_mark) {
  scratch_dir dir;
  // Columns count characters, not bytes: the apostrophe is the 3rd character and the snowman the
  // 6th, though in UTF-8 the snowman starts at the 8th byte.
  write(dir.file("a.md"), "it\u2019s \u2603\n");
  write(dir.file("lossy.toml"), "[page]\nlossy = true\n");
  const std::string md = dir.file("a.md"), out = dir.file("a.tbm");
  // Expected in every case, the failing one too: a character with a near equivalent is only a
  // warning, with or without --lossy.
  const std::string nearest =
      "tyset: " + md +
      ":1:3: warning: 1 character that code page 437 lacks is set as its "
      "nearest form: U+2019 (\u2019) as '\n";
  const std::string unknown = "tyset: " + md +
                              ":1:6: warning: 1 character that code page 437 "
                              "lacks is set as '?': U+2603 (\u2603)\n";
  struct {
    std::vector<std::string> m_args;
    int m_status;
    std::string m_err;
  } cases[] = {
      {{"render", md, out},
       1,
       nearest + "tyset: " + md +
           ":1:6: U+2603 (\u2603) has no glyph in code page 437\n"},
      {{"render", md, out, "--lossy"}, 0, nearest + unknown},
      {{"preview", md, dir.file("a.png"), "--lossy"}, 0, nearest + unknown},
      {{"render", md, out, "--theme", dir.file("lossy.toml")},
       0,
       nearest + unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_args.size());
    tessel_test::tool_result r = tyset(c.m_args);
    EXPECT_EQ(r.m_status, c.m_status);
    EXPECT_EQ(r.m_err, c.m_err);
  }
  // The render cases share one output path, so this reads what the last one, with the theme's
  // lossy setting, left there.
  EXPECT_EQ(picture_test::text_dump(load_tbm(out)), "\n   it's ?\n\n");
}
