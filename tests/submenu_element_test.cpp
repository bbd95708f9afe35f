/*
 * Drives submenu_element through its public calls and checks the selection, the scroll position,
 * the slide and the painted cells against figures worked out by hand. Time is handed in through
 * animate, so a state halfway through a slide, a sweep or a scroll can be checked to the exact
 * cell. The first fixture runs on the fixture magazine; the loader tests build small archives,
 * sound or with one defect, and look at what layout does with them. Except where a test provokes a
 * stop, the order is fixed: load the archive, layout, enter_from_menu, activate, and destroy the
 * element before the archive is unloaded.
 */
#include "submenu_element.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/cells.h"
#include "support/death.h"
#include "support/fixture_magazine.h"
#include "support/paint.h"
#include "support/tbm_builder.h"
#include "tycfg/cfg_source.h"

namespace {

using tessel_test::cells;
using tycfg_tool::bytes_t;

std::string repeat(char c, int n) { return std::string((size_t)n, c); }

// The screen as the submenu paints it over a field of '~'.
std::vector<std::string> screen_rows(submenu_element& s) {
  cells screen(80, 25, termel::from('~', 0x00));
  tessel_test::paint_as_owner(s, screen.b);
  std::vector<std::string> rows;
  std::string all = tessel_test::chars(screen.b);
  // The loop needs a '\n' after each row, the last one included: without it find would give npos,
  // and nl + 1 would wrap to 0 and start the text again.
  for (size_t at = 0; at < all.size();) {
    size_t nl = all.find('\n', at);
    rows.push_back(all.substr(at, nl - at));
    at = nl + 1;
  }
  return rows;
}

// The attribute of one cell as the submenu paints it.
attribute_t attribute_at(submenu_element& s, coord_t x, coord_t y) {
  cells screen(80, 25, termel::from('~', 0x00));
  tessel_test::paint_as_owner(s, screen.b);
  // The cells lie row by row, 80 to a row: (68, 6) is at index 6 x 80 + 68 = 548.
  return termel::attr(screen.data[(size_t)(y * 80 + x)]);
}

using tessel_test::section_byline_row;
using tessel_test::section_title_row;

class submenu_test : public testing::Test {
protected:
  void SetUp() override {
    tessel_test::load_archive(tessel_test::fixture_resources());
    m_screen.emplace();
    m_screen->layout(80, 25);
  }
  void TearDown() override {
    // The element goes first, while the archive and the string pool still exist; unload_archive
    // tears both down.
    m_screen.reset();
    tessel_test::unload_archive();
  }

  // Opens a section as the application does and lets the slide finish.
  void open(const char* path) {
    // enter_from_menu starts the slide, and activate stops on an assertion when no transition is
    // running, so the two keep this order. The slide lasts 300 ms, which the single step covers.
    m_screen->enter_from_menu();
    m_screen->activate(imstring(path));
    step(300);
  }
  void step(anim_time_t ms) { m_screen->animate(ms); }
  void keys(std::initializer_list<key_code_t> ks) {
    // No time passes between the keys: they act as if pressed in one frame, and scrolls and sweeps
    // move on at the next step.
    for (key_code_t k : ks)
      EXPECT_FALSE(m_screen->handle_key(k));
  }
  segsize_t selected() const { return m_screen->selected_option(); }

  // Optional, so that SetUp and TearDown can fit its lifetime inside that of the archive.
  std::optional<submenu_element> m_screen;
};

TEST_F(submenu_test, loads_every_section_with_its_layout) {
  ASSERT_EQ(m_screen->submenus().size(), 7);
  const submenu_element::submenu& s = m_screen->submenus()[0];
  // The worked example: header 5, footer 3, bands 2, 20 articles.
  EXPECT_EQ(s.options.size(), 20);
  EXPECT_TRUE(s.option_origin == point(0, 5));
  EXPECT_EQ(s.option_height, 2);
  // The footer follows the last band, at 5 + 20 x 2 = 45, and its 3 rows bring the list to 48.
  EXPECT_TRUE(s.menu_footer_pos == point(0, 45));
  EXPECT_EQ(s.menu_height, 48);
  // The screen's 25 rows less 5 of header and 3 of footer leave 17, room for 8 whole bands of 2.
  EXPECT_EQ(s.page_jump, 8);
  EXPECT_EQ(std::string((const char*)s.options[3].resource.c_str()),
            tessel_test::c_article_exact);
  // A short list: the footer held on the bottom rows.
  const submenu_element::submenu& short_list = m_screen->submenus()[2];
  // Three bands end at 5 + 3 x 2 = 11, so the footer moves down to 25 - 3 = 22 and the list is as
  // tall as the screen.
  EXPECT_TRUE(short_list.menu_footer_pos == point(0, 22));
  EXPECT_EQ(short_list.menu_height, 25);
  // With 3 articles and with 1 the jump is one less than the count, so a page down from the first
  // article lands on the last.
  EXPECT_EQ(short_list.page_jump, 2);
  EXPECT_EQ(m_screen->submenus()[1].page_jump, 0);
}

TEST_F(submenu_test, page_jumps_of_the_worked_example) {
  open("0about/submenu.cfg");
  // Steps of 8 from 0; the third would reach 24 and is held at 19, the last article.
  const segsize_t down[] = {8, 16, 19, 19};
  for (segsize_t expected : down) {
    keys({c_key_page_down});
    EXPECT_EQ(selected(), expected);
  }
  // Back from 19 in steps of 8; the third would reach -5 and is held at 0.
  const segsize_t up[] = {11, 3, 0, 0};
  for (segsize_t expected : up) {
    keys({c_key_page_up});
    EXPECT_EQ(selected(), expected);
  }
  keys({c_key_up});
  EXPECT_EQ(selected(), 0);
  keys({c_key_end, c_key_down});
  EXPECT_EQ(selected(), 19);
  keys({c_key_home});
  EXPECT_EQ(selected(), 0);
}

TEST_F(submenu_test, scroll_targets_of_the_worked_example) {
  open("0about/submenu.cfg");
  // Article 10 from the top: band top 25, lower 5, upper 20: target 5,
  // 10 ms a row.
  for (int i = 0; i < 10; i++)
    keys({c_key_down});
  // Lower is 25 + 2 for the band + 3 for the footer - 25 screen rows = 5; upper is 25 less the
  // header's 5 = 20. The ten keys took no time, so the scroll sets out from 0 here and covers 4 of
  // its 5 rows in 40 ms.
  step(40);
  EXPECT_EQ(m_screen->scroll_y(), 4);
  step(10);
  EXPECT_EQ(m_screen->scroll_y(), 5);
  // Already visible with its margins: no scroll.
  keys({c_key_up});
  // Article 9 has its band top at 23, so scrolls from 23 + 2 + 3 - 25 = 3 to 23 - 5 = 18 show it
  // clear of the margins, and 5 lies between them.
  step(100);
  EXPECT_EQ(m_screen->scroll_y(), 5);
  // The last article: 48 - 25.
  keys({c_key_end});
  // From 5 to 23 is 18 rows, or 180 ms; stopping at 170 catches the row before the last.
  step(170);
  EXPECT_EQ(m_screen->scroll_y(), 22);
  step(10);
  EXPECT_EQ(m_screen->scroll_y(), 23);
  keys({c_key_home});
  // 23 rows at 10 ms each: this step ends exactly when the scroll does.
  step(230);
  EXPECT_EQ(m_screen->scroll_y(), 0);
}

TEST_F(submenu_test, the_list_at_rest_with_the_first_article_selected) {
  open("0about/submenu.cfg");
  std::vector<std::string> rows = screen_rows(*m_screen);
  for (int r = 0; r < 5; r++)
    EXPECT_EQ(rows[(size_t)r], repeat((char)('H' + r), 80));
  EXPECT_EQ(rows[5], section_title_row(0, true));
  EXPECT_EQ(rows[6], section_byline_row(0, true));
  // Ten bands of 2 fill rows 5 to 24, so the footer, at row 45 of the list, is below this screen.
  for (int i = 1; i < 10; i++) {
    EXPECT_EQ(rows[(size_t)(5 + 2 * i)], section_title_row(i, false)) << i;
    EXPECT_EQ(rows[(size_t)(6 + 2 * i)], section_byline_row(i, false)) << i;
  }
  // The byline is right-aligned: "by staff01" in columns 68 to 77.
  EXPECT_EQ(rows[8].substr(68, 10), "by staff01");
  EXPECT_EQ(rows[8][78], '_');
  // The text colours are those named in the fixture's section source, such as yellow on blue for
  // 0x1E. Cell (0, 7) lies left of the title's column 2 and so keeps the attribute of the band
  // picture.
  EXPECT_EQ(attribute_at(*m_screen, 2, 5), 0x1E);  // selected title
  EXPECT_EQ(attribute_at(*m_screen, 68, 6), 0x1F); // selected byline
  EXPECT_EQ(attribute_at(*m_screen, 2, 7), 0x07);  // title
  EXPECT_EQ(attribute_at(*m_screen, 68, 8), 0x08); // byline
  EXPECT_EQ(attribute_at(*m_screen, 0, 7), 0x06);  // band
}

TEST_F(submenu_test, the_sweep_at_50_ms_splits_both_highlights) {
  open("0about/submenu.cfg");
  keys({c_key_down});
  step(50); // the sweep column: 80 x 50 / 100
  std::vector<std::string> rows = screen_rows(*m_screen);
  // Left of column 40 the change is done, right of it still to come: article 0 has lost its
  // highlight on the left and article 1 has gained its own there. Article 1 was already in view,
  // so no scroll shifts the rows under the comparison.
  EXPECT_EQ(rows[5], section_title_row(0, false).substr(0, 40) +
                         section_title_row(0, true).substr(40));
  EXPECT_EQ(rows[6], section_byline_row(0, false).substr(0, 40) +
                         section_byline_row(0, true).substr(40));
  EXPECT_EQ(rows[7], section_title_row(1, true).substr(0, 40) +
                         section_title_row(1, false).substr(40));
  EXPECT_EQ(rows[8], section_byline_row(1, true).substr(0, 40) +
                         section_byline_row(1, false).substr(40));
  // At 100 ms the sweep column reaches 80 and both rows are whole again.
  step(50);
  rows = screen_rows(*m_screen);
  EXPECT_EQ(rows[5], section_title_row(0, false));
  EXPECT_EQ(rows[7], section_title_row(1, true));
}

TEST_F(submenu_test, a_short_list_keeps_its_footer_on_the_bottom_rows) {
  open("2meat/submenu.cfg");
  std::vector<std::string> rows = screen_rows(*m_screen);
  // The title starts in column 2 and the byline ends before column 78 whatever their length: 2 + 7
  // + 71 and 71 + 7 + 2 both make 80.
  EXPECT_EQ(rows[5], "==Piece 0" + repeat('=', 71));
  EXPECT_EQ(rows[6], repeat('#', 71) + "by pen0" + repeat('#', 2));
  EXPECT_EQ(rows[9], "--Piece 2" + repeat('-', 71));
  // Bands fill the rows between the last article and the footer.
  for (int r = 11; r < 22; r++)
    EXPECT_EQ(rows[(size_t)r], repeat(r % 2 ? '-' : '_', 80)) << r;
  // The filling covers 11 rows, five bands and the upper row of a sixth; the footer starts at 22
  // even though that cuts a band in two.
  EXPECT_EQ(rows[22], repeat('X', 80));
  EXPECT_EQ(rows[23], repeat('Y', 80));
  EXPECT_EQ(rows[24], repeat('Z', 80));
  keys({c_key_down, c_key_down});
  // Time enough for 30 rows of scroll, so a 0 here means that the list has nowhere to go.
  step(300);
  EXPECT_EQ(m_screen->scroll_y(), 0);
}

TEST_F(submenu_test, a_single_article_never_moves) {
  open("1thought/submenu.cfg");
  for (key_code_t k :
       {c_key_up, c_key_down, c_key_page_up, c_key_page_down, c_key_end}) {
    keys({k});
    step(10);
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(m_screen->scroll_y(), 0);
  }
}

TEST_F(submenu_test, slides_in_and_reverses_where_it_is) {
  EXPECT_FALSE(m_screen->active());
  m_screen->enter_from_menu();
  m_screen->activate(imstring("0about/submenu.cfg"));
  EXPECT_TRUE(m_screen->active());
  EXPECT_FALSE(m_screen->opaque());
  step(100); // 80 - 80 x 100 / 300, truncated toward 80
  EXPECT_EQ(m_screen->frame().x1, 54);
  // Escape: the slide out starts at 54, clock (54 x 300) / 80 = 202.
  m_screen->leave_to_menu();
  m_screen->deactivate();
  step(10); // clock 212: 80 x 212 / 300
  EXPECT_EQ(m_screen->frame().x1, 56);
  EXPECT_TRUE(m_screen->active());
  // Clock 292, still 8 ms short of the end.
  step(80);
  EXPECT_TRUE(m_screen->active());
  // Clock 302 is past the slide's 300 ms, so the element rests just off the screen and is no
  // longer active.
  step(10);
  EXPECT_EQ(m_screen->frame().x1, 80);
  EXPECT_FALSE(m_screen->active());
  EXPECT_FALSE(m_screen->opaque());
}

TEST_F(submenu_test, is_opaque_once_in_place) {
  open("0about/submenu.cfg");
  EXPECT_EQ(m_screen->frame().x1, 0);
  EXPECT_TRUE(m_screen->active());
  EXPECT_TRUE(m_screen->opaque());
  // No step follows, so the element has to stop being opaque at the call itself, before its frame
  // has moved.
  m_screen->leave_to_menu();
  m_screen->deactivate();
  EXPECT_TRUE(m_screen->active());
  EXPECT_FALSE(m_screen->opaque());
}

TEST_F(submenu_test, reopening_starts_at_the_first_article) {
  open("0about/submenu.cfg");
  keys({c_key_end});
  // Enough for the 230 ms scroll to the end: the section is left with article 19 selected and a
  // scroll of 23, and both have to return to 0.
  step(300);
  m_screen->leave_to_menu();
  m_screen->deactivate();
  step(300);
  open("0about/submenu.cfg");
  EXPECT_EQ(selected(), 0);
  EXPECT_EQ(m_screen->scroll_y(), 0);
  EXPECT_EQ(screen_rows(*m_screen)[5], section_title_row(0, true));
}

TEST_F(submenu_test, keys_before_activation_do_nothing) {
  open("0about/submenu.cfg");
  keys({c_key_page_down});
  m_screen->leave_to_menu();
  m_screen->deactivate();
  step(300);
  // Reopened: keys before activate in the same frame are not for the old
  // section, and nothing looks at a section yet.
  m_screen->enter_from_menu();
  keys({c_key_down, c_key_end, c_key_page_down, c_key_enter, c_key_space,
        c_key_right});
  // The 8 is left over from the page down before. Had the keys acted, End alone would have made it
  // 19; the reset comes from activate.
  EXPECT_EQ(selected(), 8);
  m_screen->activate(imstring("0about/submenu.cfg"));
  EXPECT_EQ(selected(), 0);
}

TEST_F(submenu_test, escape_and_enter_in_one_frame_keep_the_list_working) {
  open("0about/submenu.cfg");
  // Both in one frame: the slide out is taken back at once, and no
  // activation follows, as the mode has not changed.
  m_screen->leave_to_menu();
  // No step lies between the two calls and activate is not called again, so the section opened
  // before has to remain the current one.
  m_screen->enter_from_menu();
  step(10);
  EXPECT_TRUE(m_screen->opaque());
  keys({c_key_down});
  EXPECT_EQ(selected(), 1);
}

TEST_F(submenu_test, never_opened_it_paints_and_animates_nothing) {
  // Without activate there is no current section: the keys have no list to move in, and paint has
  // to leave the '~' field untouched.
  m_screen->enter_from_menu();
  keys({c_key_down, c_key_enter});
  step(10);
  EXPECT_EQ(screen_rows(*m_screen)[0], repeat('~', 80));
  m_screen->leave_to_menu();
  step(300);
  EXPECT_FALSE(m_screen->active());
}

TEST_F(submenu_test, stops_on_activation_out_of_order) {
  // A death test runs its statement in a child process, so the element here is unchanged by the
  // stop. The enter_from_menu that follows gives the second activate its transition, so that it
  // gets as far as looking up the path.
  EXPECT_ASSERTION(m_screen->activate(imstring("0about/submenu.cfg")),
                   "!\"should be running a transition animation by now\"");
  m_screen->enter_from_menu();
  EXPECT_ASSERTION(m_screen->activate(imstring("9none/submenu.cfg")),
                   "!\"invalid submenu path\"");
}

// Loading a small configuration built in the test, next to the fixture's
// pictures.
struct config_files {
  bytes_t menu;
  std::vector<tyar_tool::resource> extra;
};

// The sound section that the rejection cases start from. The pictures stand in the order header,
// footer, band, selected band, and the cases replace them by that index. With 0 articles the
// section is itself one of the defects.
tycfg_tool::section_source small_section(size_t articles) {
  tycfg_tool::section_source s;
  s.title = "Small";
  s.pictures = {tessel_test::c_section_header, tessel_test::c_section_footer,
                tessel_test::c_section_band,
                tessel_test::c_section_selected_band};
  s.offsets = {{{0, 0}, {1, 0}, {79, 1}}};
  s.colors = {7, 0x1E, 8, 0x1F};
  for (size_t i = 0; i < articles; i++)
    s.articles.push_back({"t", "b", "f", tessel_test::c_article_small, {}, {}});
  return s;
}

// The paths are taken as given, so a test can list a section that is not in the archive or list
// one twice.
tycfg_tool::menu_source menu_of(std::vector<std::string> paths) {
  tycfg_tool::menu_source m;
  for (const auto& p : paths)
    m.sections.push_back({{}, "", p, {}});
  return m;
}

void load_with(const bytes_t& menu, const bytes_t& section,
               const std::vector<tyar_tool::resource>& more = {}) {
  // The fixture's own .cfg files are left out, so that menu and s.cfg are the whole configuration;
  // its pictures stay because small_section names them.
  std::vector<tyar_tool::resource> all;
  for (auto& r : tessel_test::fixture_resources())
    if (r.name.find(".cfg") == std::string::npos)
      all.push_back(r);
  all.push_back({menu_config::c_menu_config_name, menu});
  all.push_back({"s.cfg", section});
  all.insert(all.end(), more.begin(), more.end());
  tessel_test::load_archive(all);
}

bytes_t picture_of_height(coord_t h) {
  return tessel_test::plain_tbm(80, h, std::vector<termel_t>(80u * h, 0x0720));
}

// One defect: make gets a sound menu and section, already encoded, and spoils one of them in place
// or adds resources through more.
struct rejection_case {
  const char* name;
  std::function<void(bytes_t* menu, bytes_t* section,
                     std::vector<tyar_tool::resource>* more)>
      make;
};

// The byte edits rely on the 8 bytes ahead of the data: four of magic, then the data size at
// offset 4, low byte first. The data is size() - 8 bytes long, so writing size() - 7 claims one
// byte too many.
const rejection_case c_rejections[] = {
    {"menu_wrong_magic", [](bytes_t* m, bytes_t*, auto*) { (*m)[3] = 'x'; }},
    {"section_wrong_magic", [](bytes_t*, bytes_t* s, auto*) { (*s)[0] = 'c'; }},
    {"data_size_above_7fff",
     [](bytes_t*, bytes_t* s, auto*) {
       // The two bytes set below make the data size 0x8000, one above the limit. The file is grown
       // past 8 + 0x8000 bytes so that the size still fits inside it and the limit is what gets
       // tested.
       s->resize(0x8008 + 8);
       (*s)[4] = 0x00;
       (*s)[5] = 0x80;
     }},
    {"data_size_past_the_file",
     [](bytes_t* m, bytes_t*, auto*) { (*m)[4] = (uint8_t)(m->size() - 7); }},
    {"string_without_nul",
     [](bytes_t* m, bytes_t*, auto*) {
       *m = {'C', 'F', 'm', 'n', 3, 0, 0, 0, 'a', 'b', 'c'};
     }},
    {"record_cut_short",
     [](bytes_t* m, bytes_t*, auto*) {
       (*m)[4] = (uint8_t)((*m)[4] - 1); // the path loses its NUL
     }},
    {"zero_articles", [](bytes_t*, bytes_t* s,
                         auto*) { *s = tycfg_tool::encode(small_section(0)); }},
    {"missing_section_file",
     [](bytes_t* m, bytes_t*, auto*) {
       *m = tycfg_tool::encode(menu_of({"s.cfg", "gone.cfg"}));
     }},
    {"missing_picture",
     [](bytes_t*, bytes_t* s, auto*) {
       tycfg_tool::section_source src = small_section(2);
       src.pictures[1] = "no/such.tbm";
       *s = tycfg_tool::encode(src);
     }},
    {"invalid_picture",
     [](bytes_t*, bytes_t* s, std::vector<tyar_tool::resource>* more) {
       tycfg_tool::section_source src = small_section(2);
       src.pictures[3] = "bad.tbm";
       *s = tycfg_tool::encode(src);
       // The name is found in the archive, so it is the contents that have to be refused.
       more->push_back({"bad.tbm", {'T', 'B', 'M', 'a', 2, 0, 0, 0, 1, 0}});
     }},
    {"header_and_two_bands_above_the_screen",
     [](bytes_t*, bytes_t* s, std::vector<tyar_tool::resource>* more) {
       tycfg_tool::section_source src = small_section(2);
       // 22 rows and two bands of 2 make 26, one more than the screen has.
       src.pictures[0] = "h22.tbm";
       *s = tycfg_tool::encode(src);
       more->push_back({"h22.tbm", picture_of_height(22)});
     }},
    {"footer_and_two_bands_above_the_screen",
     [](bytes_t*, bytes_t* s, std::vector<tyar_tool::resource>* more) {
       tycfg_tool::section_source src = small_section(2);
       src.pictures[1] = "h22.tbm";
       *s = tycfg_tool::encode(src);
       more->push_back({"h22.tbm", picture_of_height(22)});
     }},
    {"band_above_a_quarter_of_the_screen",
     [](bytes_t*, bytes_t* s, std::vector<tyar_tool::resource>* more) {
       tycfg_tool::section_source src = small_section(2);
       // A quarter of 25 rows is 6.25, so a band of 7 is too tall. Header and footer shrink to one
       // row: 1 + 2 x 7 = 15 keeps within the limits of the two cases above.
       src.pictures = {"h1.tbm", "h1.tbm", "h7.tbm", "h7.tbm"};
       *s = tycfg_tool::encode(src);
       more->push_back({"h1.tbm", picture_of_height(1)});
       more->push_back({"h7.tbm", picture_of_height(7)});
     }},
};

class submenu_loader_test : public testing::TestWithParam<rejection_case> {
protected:
  void TearDown() override {
    m_screen.reset();
    tessel_test::unload_archive();
  }
  std::optional<submenu_element> m_screen;
};

TEST_P(submenu_loader_test, stops_on_a_defect) {
  bytes_t menu = tycfg_tool::encode(menu_of({"s.cfg"}));
  bytes_t section = tycfg_tool::encode(small_section(2));
  std::vector<tyar_tool::resource> more;
  GetParam().make(&menu, &section, &more);
  load_with(menu, section, more);
  m_screen.emplace();
  // layout is the call that reads the configuration. The defects share one assertion text, so a
  // case must hold a single defect, or it could pass because of another.
  EXPECT_ASSERTION(m_screen->layout(80, 25), "!\"nnoooooooo\"");
}

INSTANTIATE_TEST_SUITE_P(each_defect, submenu_loader_test,
                         testing::ValuesIn(c_rejections),
                         [](const testing::TestParamInfo<rejection_case>& p) {
                           // The name becomes part of the test's name, so it must be unique and
                           // made of letters, digits and underscores.
                           return std::string(p.param.name);
                         });

class submenu_loader_edges_test : public testing::Test {
protected:
  void TearDown() override {
    m_screen.reset();
    tessel_test::unload_archive();
  }
  std::optional<submenu_element> m_screen;
};

TEST_F(submenu_loader_edges_test, the_sound_small_config_loads) {
  // The same menu and section that stops_on_a_defect starts from, here left whole: this shows that
  // the stops there come from the edits.
  load_with(tycfg_tool::encode(menu_of({"s.cfg"})),
            tycfg_tool::encode(small_section(2)));
  m_screen.emplace();
  m_screen->layout(80, 25);
  ASSERT_EQ(m_screen->submenus().size(), 1);
  EXPECT_EQ(m_screen->submenus()[0].options.size(), 2);
}

TEST_F(submenu_loader_edges_test, the_last_of_two_equal_paths_wins) {
  load_with(tycfg_tool::encode(menu_of({"s.cfg", "s.cfg"})),
            tycfg_tool::encode(small_section(2)));
  m_screen.emplace();
  m_screen->layout(80, 25);
  ASSERT_EQ(m_screen->submenus().size(), 2);
  m_screen->enter_from_menu();
  m_screen->activate(imstring("s.cfg"));
  // The two submenus have equal contents, so their addresses tell which one was chosen.
  EXPECT_EQ(m_screen->current(), &m_screen->submenus()[1]);
}

TEST_F(submenu_loader_edges_test, no_room_for_a_middle_article_stops_there) {
  // Header 13 + band 6 + footer 6 reach the 25 rows: loading passes.
  tycfg_tool::section_source src = small_section(3);
  src.pictures = {"h13.tbm", "h6.tbm", "h6.tbm", "h6.tbm"};
  load_with(
      tycfg_tool::encode(menu_of({"s.cfg"})), tycfg_tool::encode(src),
      {{"h13.tbm", picture_of_height(13)}, {"h6.tbm", picture_of_height(6)}});
  m_screen.emplace();
  m_screen->layout(80, 25);
  m_screen->enter_from_menu();
  m_screen->activate(imstring("s.cfg"));
  m_screen->animate(300);
  // The last article can still be shown, so this step passes; Up then selects article 1, the
  // middle one.
  m_screen->handle_key(c_key_end);
  m_screen->animate(10);
  m_screen->handle_key(c_key_up);
  // Article 1 has its band top at 13 + 6 = 19: lower is 19 + 6 + 6 - 25 = 6 and upper is 19 - 13 =
  // 6. With no row between them, the strict comparison fails.
  EXPECT_ASSERTION(m_screen->animate(10), "window_lower < window_upper");
}

TEST_F(submenu_loader_edges_test, too_many_articles_warn_then_stop) {
  tycfg_tool::section_source src = small_section(0);
  // Empty strings keep the section's data short, so that the number of articles stops the load and
  // not the 0x7fff limit on the data size.
  for (int i = 0; i < 5001; i++)
    src.articles.push_back({"", "", "", "", {}, {}});
  load_with(tycfg_tool::encode(menu_of({"s.cfg"})), tycfg_tool::encode(src));
  m_screen.emplace();
  // The pattern asks for the warning first and the assertion after it, with other lines allowed
  // between; the submenu's address changes from run to run and is matched as plain hex digits.
  EXPECT_DEATH(
      m_screen->layout(80, 25),
      "SUBMENU_ELEMENT: Too many options \\(5001\\) in submenu 0x[0-9a-f]+ "
      "\\(or background is too tall, 2tm\\)\n(.|\n)*" +
          tessel_test::assertion_text("n <= c_size_max"));
}

} // namespace
