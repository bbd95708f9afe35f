// The reader itself on the headless host, through a section and its
// articles: scripted keys at emulated times, screens compared cell for cell
// with pictures placed by hand from the fixture's known layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "application.h"
#include "headless_host.h"
#include "support/emulated_time.h"
#include "support/fixture_magazine.h"
#include "tessel.h"

namespace {

std::string repeat(char c, int n) { return std::string((size_t)n, c); }

std::string row_text(const headless_host::screen_t& cells, int y) {
  std::string s;
  for (int x = 0; x < 80; x++)
    s += (char)termel::character(cells[(size_t)(y * 80 + x)]);
  return s;
}

std::string numbered_row(int r) {
  char label[8];
  snprintf(label, sizeof label, "%03d", r);
  return label + repeat('.', 77);
}

// The 20-article section's screen at rest, scrolled by `scroll` rows, with
// `selected` highlighted: header rows H..L, then two rows per article.
std::vector<std::string> section_screen(int scroll, int selected) {
  std::vector<std::string> list;
  for (int r = 0; r < 5; r++)
    list.push_back(repeat((char)('H' + r), 80));
  for (int i = 0; i < 20; i++) {
    list.push_back(tessel_test::section_title_row(i, i == selected));
    list.push_back(tessel_test::section_byline_row(i, i == selected));
  }
  for (int r = 0; r < 3; r++)
    list.push_back(repeat((char)('X' + r), 80));
  return std::vector<std::string>(list.begin() + scroll,
                                  list.begin() + scroll + 25);
}

class sections_scenario : public testing::Test {
protected:
  void SetUp() override {
    application::s_quitting = false;
    m_dir = std::string(TESSEL_BINARY_DIR) + "/sections_scenario_XXXXXX";
    ASSERT_NE(mkdtemp(&m_dir[0]), nullptr);
    std::string error;
    ASSERT_TRUE(
        tessel_test::try_write_fixture_archive(m_dir + "/tessel.tya", &error))
        << error;
    ASSERT_NE(getcwd(m_old_dir, sizeof m_old_dir), nullptr);
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(m_old_dir), 0);
    std::filesystem::remove_all(m_dir);
    application::s_quitting = false;
    tessel_test::reset_emulated_time();
  }

  // Runs the reader to the end; its log (standard error) is kept.
  void run(headless_host::session& s) {
    testing::internal::CaptureStderr();
    s.run(tessel_main);
    m_log = testing::internal::GetCapturedStderr();
  }

  void expect_rows(const headless_host::screen_t& cells,
                   const std::vector<std::string>& rows) {
    for (int y = 0; y < 25; y++)
      EXPECT_EQ(row_text(cells, y), rows[(size_t)y]) << "row " << y;
  }

  std::string m_dir;
  char m_old_dir[4096];
  std::string m_log;
};

TEST_F(sections_scenario, through_a_section_and_two_articles) {
  headless_host::session s;
  s.press_key(300, c_key_enter);  // skips the intro
  s.press_key(1500, c_key_enter); // opens the first section
  s.capture_at(2500);             // 0: the list at rest
  s.press_key(2600, c_key_page_down);
  s.capture_at(3500); // 1: article 8, scrolled by 1
  s.press_key(3600, c_key_home);
  s.press_key(4000, c_key_enter); // the tall article
  s.capture_at(4500);             // 2: its top
  s.press_key(4600, c_key_page_down);
  s.capture_at(5200); // 3: paged down by 23 rows
  s.press_key(5300, c_key_escape);
  s.capture_at(5800); // 4: back on the list
  s.press_key(5900, c_key_down);
  s.press_key(6300, c_key_enter); // the small article
  s.capture_at(6800);             // 5: centred
  s.press_key(6900, c_key_escape);
  s.press_key(7400, c_key_escape); // back to the menu
  s.press_key(8000, c_key_enter);  // the same section again
  s.capture_at(9000);              // 6: reopened at its first article
  s.request_close(9500);
  run(s);
  ASSERT_EQ(s.captures().size(), 7u);
  EXPECT_EQ(s.keys_left(), 0u);

  expect_rows(s.captures()[0].cells, section_screen(0, 0));
  // Article 8: band top 21, the footer's 3 rows below it: scroll 1.
  expect_rows(s.captures()[1].cells, section_screen(1, 8));
  std::vector<std::string> top, paged;
  for (int r = 0; r < 25; r++) {
    top.push_back(numbered_row(r));
    paged.push_back(numbered_row(23 + r));
  }
  expect_rows(s.captures()[2].cells, top);
  expect_rows(s.captures()[3].cells, paged);
  expect_rows(s.captures()[4].cells, section_screen(0, 0));
  // 60 x 10 at (10, 7) in light grey spaces.
  std::vector<std::string> small(25, repeat(' ', 80));
  for (int y = 7; y < 17; y++)
    small[(size_t)y] =
        repeat(' ', 10) + repeat((char)('a' + y - 7), 60) + repeat(' ', 10);
  expect_rows(s.captures()[5].cells, small);
  const headless_host::screen_t& centred = s.captures()[5].cells;
  EXPECT_EQ(centred[0], termel::from(' ', 7, 0));
  EXPECT_EQ(centred[7 * 80 + 10], termel::from('a', 0x2E));
  expect_rows(s.captures()[6].cells, section_screen(0, 0));

  // The run ended normally: the pool held no string at its teardown.
  EXPECT_NE(m_log.find("APPLICATION: bye!"), std::string::npos) << m_log;
  EXPECT_EQ(m_log.find("IMSTRING:"), std::string::npos) << m_log;
}

TEST_F(sections_scenario, escape_while_the_section_slides_in) {
  headless_host::session s;
  s.press_key(300, c_key_enter);
  s.press_key(1500, c_key_enter);
  s.press_key(1600, c_key_escape); // about a third of the way in
  s.capture_at(1640);              // reversed, on its way out again
  s.capture_at(2200);
  s.request_close(2500);
  run(s);
  ASSERT_EQ(s.captures().size(), 2u);
  // The slide reversed where it was (about column 54) and moves right.
  const std::string row5 = row_text(s.captures()[0].cells, 5);
  const size_t edge = row5.find("==Article");
  EXPECT_NE(edge, std::string::npos) << row5;
  EXPECT_GT(edge, 54u) << row5;
  EXPECT_LT(edge, 72u) << row5;
  // Gone: the menu background's numbered rows show again.
  const std::string later = row_text(s.captures()[1].cells, 5);
  EXPECT_EQ(later.find("Article"), std::string::npos) << later;
  EXPECT_EQ(application::s_mode, application::mode_menu);
}

TEST_F(sections_scenario, the_last_article_and_back_to_the_top) {
  headless_host::session s;
  s.press_key(300, c_key_enter);
  s.press_key(1500, c_key_enter);
  s.press_key(2500, c_key_end);
  s.capture_at(3500);
  s.request_close(3600);
  run(s);
  ASSERT_EQ(s.captures().size(), 1u);
  expect_rows(s.captures()[0].cells, section_screen(23, 19));
}

} // namespace
