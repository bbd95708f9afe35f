// typreview: the key script, the run in a child process, the pictures and
// the contact sheet, and the failures an editor meets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "application.h"
#include "support/emulated_time.h"
#include "support/fixture_magazine.h"
#include "support/tool_run.h"
#include "tessel.h"
#include "typreview/preview.h"
#include "typreview/typreview_cli.h"

namespace {

using typreview_tool::event;

// Exercises typreview in two ways: parse_script on script text alone, and typreview_main through
// run_tool, after which exit status, error text and the pictures in the output folder are checked.
// The fixture gives each test its own folder holding a fixture archive. Expected pictures are not
// stored: the same run is repeated on a headless session in this process, and its captured cells
// are drawn with render_screen and compared with the decoded PNGs. That second run changes
// process-wide state, so it has to put it back.
std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class typreview_test : public testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so it needs the string's own writable characters; m_dir
    // then holds the real name.
    m_dir = std::string(TESSEL_BINARY_DIR) + "/typreview_XXXXXX";
    ASSERT_NE(mkdtemp(&m_dir[0]), nullptr);
    m_archive = m_dir + "/issue.tya";
    std::string error;
    ASSERT_TRUE(tessel_test::try_write_fixture_archive(m_archive, &error))
        << error;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  void write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // tool run opens the file.
    std::ofstream(m_dir + "/" + name) << text;
  }

  // bare.tya: an archive the reader loads but that lacks every picture it
  // names, so that it stops on the first one it fetches.
  void write_bare_archive() {
    tyar_tool::bytes_t bytes;
    std::string error;
    ASSERT_TRUE(
        tyar_tool::try_build({{"note.txt", {'h', 'i'}}}, &bytes, &error))
        << error;
    // The archive is binary: the length is passed explicitly because its bytes may include zeros,
    // and binary mode keeps them unchanged.
    std::ofstream(m_dir + "/bare.tya", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               (std::streamsize)bytes.size());
  }

  std::string m_dir;
  std::string m_archive;
};

TEST(typreview_script, reads_each_kind_of_event) {
  const std::vector<event> e =
      typreview_tool::parse_script("# skip the intro, then look\n"
                                   "\n"
                                   "300 key Enter\n"
                                   "310 key PgDn\n"
                                   "320 key q\n"
                                   "330 key 0x0110\n"
                                   "1500 shot menu-at.rest_1\n"
                                   "4000 close\n");
  ASSERT_EQ(e.size(), 6u);
  // Four spellings of a key: two names, a single character, and a hexadecimal code, where 0x0110
  // must equal c_key_alt_q.
  const key_code_t keys[] = {c_key_enter, c_key_page_down, 'q', c_key_alt_q};
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(e[i].m_kind, event::key) << i;
    EXPECT_EQ(e[i].m_key, keys[i]) << i;
  }
  EXPECT_EQ(e[0].m_at_ms, 300u);
  EXPECT_EQ(e[4].m_kind, event::shot);
  EXPECT_EQ(e[4].m_name, "menu-at.rest_1");
  EXPECT_EQ(e[4].m_at_ms, 1500u);
  EXPECT_EQ(e[5].m_kind, event::close);
  EXPECT_EQ(e[5].m_at_ms, 4000u);
}

TEST(typreview_script, takes_times_up_to_ten_minutes) {
  // Ten minutes is 10 * 60 * 1000 = 600000 ms, and the bound is inclusive: 600001 is among the
  // mistakes below.
  const auto e = typreview_tool::parse_script("600000 close\n");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].m_at_ms, 600000u);
}

TEST(typreview_script, names_the_line_of_a_mistake) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"soon key Enter", "'soon' is not a time"},
      {"-5 key Enter", "'-5' is not a time"},
      {"600001 close", "600001 ms is past the 600000 ms"},
      {"100000000 close", "100000000 ms is past"},
      {"99999999999999999999999 key Enter",
       "99999999999999999999999 ms is past"},
      {"100 key Return", "'Return' is not a key"},
      {"100 key 0x0", "'0x0' is not a key"},
      {"100 key", "'' is not a key"},
      {"100 shot ../escape", "not '../escape'"},
      {"100 shot a/b", "not 'a/b'"},
      {"100 shot .hidden", "not '.hidden'"},
      {"100 press Enter", "expected key, shot or close"},
      {"100 key Enter now", "unexpected 'now' at the end"},
      {"100 close later", "unexpected 'later' at the end"},
  };
  for (const auto& c : cases) {
    try {
      typreview_tool::parse_script("# first\n" + std::string(c.line) + "\n");
      ADD_FAILURE() << c.line << " was accepted";
    } catch (const tool_cli::tool_error& e) {
      EXPECT_NE(std::string(e.what()).find("line 2: "), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << e.what();
    }
  }
}

// The pictures come back under their own names whatever the order of the
// script: each is the screen the reader showed at its time.
TEST_F(typreview_test, each_shot_is_the_screen_at_its_time) {
  // The later shot is written first, so pairing names with captures in script order would swap the
  // two pictures.
  write("keys", "2500 shot menu\n"
                "1500 shot intro\n"
                "1600 key Space\n");
  const auto r = tessel_test::run_tool(
      typreview_main, {m_archive, m_dir + "/out", "--keys", m_dir + "/keys"});
  ASSERT_EQ(r.m_status, 0) << r.m_err;

  // The same run on this process's headless host, for comparison.
  application::s_quitting = false;
  char old_dir[4096];
  ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
  // The in-process reader gets its archive as tessel.tya in the working directory, hence the copy
  // and the chdir. The old directory is kept to return to, since the change affects the whole
  // process.
  std::filesystem::copy_file(m_archive, m_dir + "/tessel.tya");
  ASSERT_EQ(chdir(m_dir.c_str()), 0);
  headless_host::session s;
  s.capture_at(1500);
  s.capture_at(2500);
  s.press_key(1600, 0x0020);
  // The close comes after the last capture at 2500, so both screens are taken before the reader is
  // asked to end.
  s.request_close(3500);
  testing::internal::CaptureStderr();
  s.run(tessel_main);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(chdir(old_dir), 0);
  // Later tests in this process must not inherit the quitting flag or the emulated time this
  // session left behind.
  application::s_quitting = false;
  tessel_test::reset_emulated_time();
  ASSERT_EQ(s.captures().size(), 2u);
  // The key at 1600 must really change the screen; with two equal captures, exchanged pictures
  // would pass unnoticed.
  EXPECT_NE(s.captures()[0].cells, s.captures()[1].cells);

  // Names in order of time, to match the captures: 1500 is intro, 2500 is menu.
  const char* names[] = {"intro", "menu"};
  for (size_t i = 0; i < 2; i++) {
    const tool_picture::rgb_image got = tool_picture::decode_png(
        read_bytes(m_dir + "/out/" + names[i] + ".png"));
    const tool_picture::rgb_image want =
        typreview_tool::render_screen(s.captures()[i].cells);
    // Single pictures keep the 640 x 350 pixels of the screen; the 4:3 shape is applied in the
    // sheet, not here.
    EXPECT_EQ(got.m_width, 640);
    EXPECT_EQ(got.m_height, 350);
    EXPECT_TRUE(got.m_rgb == want.m_rgb) << names[i];
  }
  // Two half-size pictures with their names, in one row of four, shaped
  // 4:3 as the window shows them: 320 x 240.
  const tool_picture::rgb_image sheet =
      tool_picture::decode_png(read_bytes(m_dir + "/out/contact-sheet.png"));
  // The width is that of four columns even for two shots: 8 + 4 * 328 = 1320. The height is 8 +
  // 240 + 14 + 8 = 270, the 14 being the label's row.
  EXPECT_EQ(sheet.m_width, 8 + 4 * (320 + 8));
  EXPECT_EQ(sheet.m_height, 8 + 240 + 14 + 8);
}

// The fixture's 0about shows the small picture in fifteen of its articles:
// shots are named by section and place, so the whole tour runs, one
// picture per article.
TEST_F(typreview_test, the_tour_names_articles_by_their_place) {
  const auto sections = typreview_tool::sections_of(read_bytes(m_archive));
  ASSERT_EQ(sections.size(), 7u);
  const auto& about = sections[0];
  ASSERT_EQ(about.m_articles.size(), 20u);
  // The index counts from 0 and the name from 1 with two digits, so index 5 is 0about-06.
  struct {
    size_t m_index;
    const char* m_name;
  } cases[] = {{0, "0about-01"}, {5, "0about-06"}, {19, "0about-20"}};
  for (const auto& c : cases)
    EXPECT_EQ(about.m_articles[c.m_index].m_shot_name, c.m_name);
  // Two neighbours share one resource, so names taken from the resource would make one picture
  // overwrite the other.
  EXPECT_EQ(about.m_articles[5].m_resource, about.m_articles[6].m_resource);
  EXPECT_EQ(sections[1].m_articles.at(0).m_shot_name, "1thought-01");

  // Without --keys the tool takes the tour of the sections, which must leave a picture for each
  // article listed above.
  const auto r =
      tessel_test::run_tool(typreview_main, {m_archive, m_dir + "/out"});
  ASSERT_EQ(r.m_status, 0) << r.m_err;
  for (const auto& section : sections)
    for (const auto& article : section.m_articles)
      EXPECT_TRUE(std::filesystem::exists(m_dir + "/out/" +
                                          article.m_shot_name + ".png"))
          << article.m_shot_name;
}

TEST_F(typreview_test, a_reader_that_stops_is_reported_not_followed) {
  write_bare_archive();
  write("keys", "100 shot start\n");
  const auto r = tessel_test::run_tool(
      typreview_main,
      {m_dir + "/bare.tya", m_dir + "/out", "--keys", m_dir + "/keys"});
  EXPECT_EQ(r.m_status, 1);
  EXPECT_NE(r.m_err.find("the reader stopped before the end of the run"),
            std::string::npos)
      << r.m_err;
  // The run must fail without leaving a picture that looks like a good result.
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/out/start.png"));
}

TEST_F(typreview_test, refuses_what_it_cannot_use) {
  write("keys", "100 shot twice\n200 shot twice\n");
  write("sheet", "100 shot contact-sheet\n");
  // This script is valid, so the case that uses it can fail only over its output folder, which is
  // the ordinary file written next.
  write("one", "100 shot one\n");
  write("file", "");
  write_bare_archive();
  const struct {
    std::vector<std::string> args;
    // Status 2 is for arguments wrong in themselves; status 1 is for those that turn out unusable
    // once files and folders are looked at.
    int status;
    const char* message;
  } cases[] = {
      {{m_archive}, 2, "typreview takes ARCHIVE OUT_DIR"},
      {{"-", m_dir + "/out"}, 2, "from a file, not from standard input"},
      {{m_archive, "-"}, 2, "a folder, not standard output"},
      {{m_archive, m_dir + "/out", "--keys", m_dir + "/keys"},
       1,
       "'twice' is used twice"},
      {{m_archive, m_dir + "/out", "--keys", m_dir + "/sheet"},
       1,
       "'contact-sheet' is used twice"},
      {{m_archive, m_dir + "/file", "--keys", m_dir + "/one"},
       1,
       "is not a folder"},
      // The tour of the sections needs the sections' files.
      {{m_dir + "/bare.tya", m_dir + "/out"},
       1,
       "0about/submenu.cfg is not in the archive"},
      {{m_dir + "/missing.tya", m_dir + "/out"}, 1, "missing.tya"},
  };
  for (const auto& c : cases) {
    const auto r = tessel_test::run_tool(typreview_main, c.args);
    EXPECT_EQ(r.m_status, c.status) << c.message << "\n" << r.m_err;
    EXPECT_NE(r.m_err.find(c.message), std::string::npos) << r.m_err;
  }
}

TEST(typreview_help, readme_shows_the_usage) {
  const auto r = tessel_test::run_tool(typreview_main, {"--help"});
  ASSERT_EQ(r.m_status, 0);
  // Comparing with an empty list, not just testing for emptiness, makes a failure print the lines
  // that are missing.
  EXPECT_EQ(tessel_test::help_lines_missing_from_readme(r.m_out),
            std::vector<std::string>{});
}

} // namespace

TEST(typreview_sheet, is_shaped_by_the_aspect_asked_for) {
  typreview_tool::shot s;
  s.m_name = "one";
  // Character 0xDB is the full block, so each cell shows just its foreground, 15, which is white:
  // a picture pixel has a red byte of 0xFF.
  s.m_cells.fill(0x1FDB);
  // Half of 640 x 350 is 320 x 175 with square pixels; the dos aspect stretches 175 rows to 240.
  // The pixel probed below is thus in row 247 or 182, at the left edge of the thumbnail.
  for (auto [aspect, thumb_h] :
       {std::pair{tool_picture::pixel_aspect::dos, 240},
        std::pair{tool_picture::pixel_aspect::square, 175}}) {
    const tool_picture::rgb_image sheet =
        typreview_tool::contact_sheet({s}, aspect);
    EXPECT_EQ(sheet.m_height, 8 + thumb_h + 14 + 8);
    // The thumbnail's last row is the picture, the one below the label.
    EXPECT_EQ(sheet.m_rgb[((size_t)(8 + thumb_h - 1) * sheet.m_width + 8) * 3],
              0xFF);
  }
  // At full size the dos aspect gives 480 rows, twice the thumbnail's 240.
  EXPECT_EQ(
      typreview_tool::render_screen(s.m_cells, tool_picture::pixel_aspect::dos)
          .m_height,
      480);
}
