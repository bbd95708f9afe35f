// The bundled issue in the reader itself: the headless host walks through
// every section and every article, and no screen on the way may show a
// missing picture's placeholder, a cell nothing painted, or nothing at all.
// Each article at rest must show its own picture, placed as the viewer
// places it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "built_issue.h"
#include "imstring.h"
#include "memory.h"
#include "support/tool_run.h"
#include "termviz.h"
#include "tyar/tyar_cli.h"
#include "tycfg/cfg_check.h"
#include "typreview/preview.h"

namespace {

const termel_t c_placeholder = termel::from('!', 10, 4, true);
const termel_t c_unpainted = 0xDB78; // light cyan 'x' on bright magenta
const termel_t c_viewer_background = termel::from(' ', 7, 0);

std::string screen_text(const headless_host::screen_t& cells) {
  std::string s;
  for (size_t i = 0; i < cells.size(); i++) {
    s += (char)termel::character(cells[i]);
    if (i % 80 == 79)
      s += '\n';
  }
  return s;
}

// The screen the viewer shows for a picture at rest at the top: centred
// when narrower or shorter than the screen, the background around it.
headless_host::screen_t viewer_screen(const tool_picture::picture& p) {
  headless_host::screen_t s;
  s.fill(c_viewer_background);
  const int x0 = (80 - p.m_width) / 2;
  const int y0 = p.m_height < 25 ? (25 - p.m_height) / 2 : 0;
  for (int y = 0; y < 25; y++)
    for (int x = 0; x < 80; x++) {
      const int px = x - x0, py = y - y0;
      if (px >= 0 && px < p.m_width && py >= 0 && py < p.m_height)
        s[(size_t)(y * 80 + x)] = (termel_t)p.at(px, py);
    }
  return s;
}

class bundled_issue : public testing::Test {
protected:
  void SetUp() override {
    m_archive = built_issue::read_bytes(TESSEL_BUNDLED_ARCHIVE);
    ASSERT_FALSE(m_archive.empty())
        << TESSEL_BUNDLED_ARCHIVE
        << " is missing: the test bundled_magazine_build makes it";
    m_sections = typreview_tool::sections_of(m_archive);
    for (const typreview_tool::shot& s : typreview_tool::run_reader(
             TESSEL_BUNDLED_ARCHIVE, typreview_tool::default_tour(m_archive)))
      m_shots[s.m_name] = s.m_cells;
  }

  const headless_host::screen_t& shot(const std::string& name) {
    static const headless_host::screen_t none{};
    auto it = m_shots.find(name);
    if (it == m_shots.end()) {
      ADD_FAILURE() << "no screen " << name;
      return none;
    }
    return it->second;
  }

  tool_picture::picture picture(const std::string& name) {
    return built_issue::archive_picture(m_archive, name);
  }

  std::vector<uint8_t> m_archive;
  std::vector<typreview_tool::section_stop> m_sections;
  std::map<std::string, headless_host::screen_t> m_shots;
};

TEST_F(bundled_issue, every_screen_of_the_walk_shows_what_it_should) {
  size_t articles = 0;
  for (const auto& s : m_sections)
    articles += s.m_articles.size();
  // The intro, and the menu and the list of each of the seven sections.
  EXPECT_EQ(m_shots.size(), 1 + 2 * m_sections.size() + articles);

  for (const auto& [name, cells] : m_shots) {
    std::set<termel_t> distinct(cells.begin(), cells.end());
    EXPECT_GT(distinct.size(), 2u) << name << " is empty";
    EXPECT_EQ(distinct.count(c_placeholder), 0u)
        << name << " shows a placeholder\n"
        << screen_text(cells);
    EXPECT_EQ(distinct.count(c_unpainted), 0u)
        << name << " shows an unpainted cell\n"
        << screen_text(cells);
  }

  for (const auto& section : m_sections) {
    // The list opens on its first article.
    ASSERT_FALSE(section.m_articles.empty()) << section.m_folder;
    EXPECT_NE(screen_text(shot("list-" + section.m_folder))
                  .find(section.m_articles[0].m_title),
              std::string::npos)
        << section.m_folder;
    for (const auto& article : section.m_articles)
      EXPECT_TRUE(shot(article.m_shot_name) ==
                  viewer_screen(picture(article.m_resource)))
          << article.m_resource << " shows\n"
          << screen_text(shot(article.m_shot_name));
  }
}

// The menu card's keys must be in view from its first screen on, whichever
// section is selected: one row naming how to move, open and leave.
TEST_F(bundled_issue, every_menu_view_shows_the_keys_once) {
  const char* const words[] = {"\x18 \x19 choose", "Enter", "open", "Esc",
                               "leave"};
  for (const auto& section : m_sections) {
    const std::string name = "menu-" + section.m_folder;
    const std::string text = screen_text(shot(name));
    int rows = 0;
    for (size_t y = 0; y < 25; y++) {
      const std::string row = text.substr(y * 81, 80);
      bool all = true;
      for (const char* w : words)
        all = all && row.find(w) != std::string::npos;
      rows += all;
    }
    EXPECT_EQ(rows, 1) << name << " should show the menu's keys on one row\n"
                       << text;
  }
}

// A list's leader (the dots from a title to its byline) is on the selected
// band alone, and starts in the title's column: no row of the list between
// header and footer shows a dot but the selected article's, and no dot
// comes before its title.
TEST_F(bundled_issue, only_the_selected_article_has_a_leader) {
  const char c_dot = (char)0xFA; // the middle dot of code page 437
  for (const auto& section : m_sections) {
    SCOPED_TRACE(section.m_folder);
    const std::string text = screen_text(shot("list-" + section.m_folder));
    const int top = picture(section.m_folder + "/list/header.tbm").m_height;
    const int bottom =
        25 - picture(section.m_folder + "/list/footer.tbm").m_height;
    const std::string& title = section.m_articles[0].m_title;
    int dotted = 0;
    for (int y = top; y < bottom; y++) {
      const std::string row = text.substr((size_t)y * 81, 80);
      const size_t dot = row.find(c_dot);
      if (dot == std::string::npos)
        continue;
      dotted++;
      const size_t at = row.find(title);
      EXPECT_TRUE(at != std::string::npos && dot > at)
          << "row " << y << " has a dot before the title \"" << title
          << "\" (or no title)\n"
          << text;
    }
    EXPECT_EQ(dotted, 1) << "rows with a leader\n" << text;
  }
}

// The issue leaves the reader room: the archive within 60 % of the memory
// the reader has, the string pool (as the build's check reports it) within
// half of its size.
TEST_F(bundled_issue, stays_well_within_the_reader_s_memory) {
  EXPECT_LE(m_archive.size(), sim::dos_memory_budget * 6 / 10);
  const std::string check =
      (std::filesystem::path(TESSEL_BUNDLED_ARCHIVE).parent_path() /
       "check.txt")
          .string();
  std::ifstream f(check);
  std::stringstream said;
  said << f.rdbuf();
  std::smatch m;
  const std::string text = said.str();
  ASSERT_TRUE(std::regex_search(
      text, m, std::regex("about (\\d+) of (?:the )?(\\d+) bytes")))
      << check << ": " << text;
  EXPECT_EQ(std::stoul(m[2]), aux_imstring::s_dynamic_pool_size);
  EXPECT_LE(std::stoul(m[1]), aux_imstring::s_dynamic_pool_size / 2u) << text;
}

// The gallery's pictures keep their SAUCE credits through the build, after
// each picture's chunk, where tyar list --credits finds them, and so does
// the soundtrack.
TEST(bundled_issue_credits, the_gallery_s_pictures_carry_their_credits) {
  const auto r = tessel_test::run_tool(
      tyar_main, {"list", TESSEL_BUNDLED_ARCHIVE, "--credits"});
  ASSERT_EQ(r.m_status, 0) << r.m_err;
  const struct {
    const char* name;
    const char* credits;
  } cases[] = {
      {"6gallery/viewer/KORVA-TESSEL.tbm",
       "Tessel, the cover by Ochre / Tessel"},
      {"6gallery/viewer/MORDALE-WASH_THE_DISHES.tbm",
       "Wash the dishes by Pewter / Tessel"},
      {"6gallery/viewer/charset.tbm", "Code page 437 by the kitchen / Tessel"},
      {"6gallery/viewer/palette.tbm",
       "Sixteen inks on eight papers by the kitchen / Tessel"},
      {"6gallery/viewer/tiles.tbm", "Tessellation by Ochre / Tessel"},
      {"assets/music", "Slow Tide by the editors / Tessel"},
  };
  for (const auto& c : cases)
    EXPECT_NE(r.m_out.find(std::string(c.name) + "  " + c.credits),
              std::string::npos)
        << c.name << "\n"
        << r.m_out;
}

// The soundtrack leaves the archive well inside the reader's memory
// budget: at most three quarters of it, by tycfg check's figures.
TEST(bundled_issue_music, the_soundtrack_is_sound_and_the_issue_fits) {
  const tycfg_tool::check_result r = tycfg_tool::check_archive(
      built_issue::read_bytes(TESSEL_BUNDLED_ARCHIVE), TESSEL_BUNDLED_ARCHIVE);
  EXPECT_FALSE(r.has_errors()) << r.format();
  EXPECT_EQ(r.music_format, "MOD");
  EXPECT_GT(r.music_size, 0u);
  EXPECT_LE(r.archive_size, r.memory_budget / 4 * 3) << r.format();
}

} // namespace
