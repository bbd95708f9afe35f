// The soak driver finds what it is meant to find, on fixture magazines made
// faulty on purpose, and a seed gives the same soak every time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "iff.h"
#include "soak.h"
#include "support/fixture_magazine.h"
#include "support/scenario.h"
#include "tbm.h"

namespace {

using tessel_test::fixture_folder;
using tessel_test::solid_picture;

tessel_soak::report soak(const std::vector<tyar_tool::resource>& extra,
                         uint64_t seed, uint64_t minutes) {
  fixture_folder folder(extra);
  tessel_soak::options o;
  o.seed = seed;
  o.emulated_ms = minutes * 60 * 1000;
  // Test programs run side by side: a log of this process's own.
  const std::string log =
      testing::TempDir() + "soak_test-" + std::to_string(getpid()) + ".log";
  const tessel_soak::report r = tessel_soak::run_isolated(o, log);
  remove(log.c_str());
  std::cout << tessel_soak::describe(o, r);
  return r;
}

tyar_tool::resource picture(const std::string& name, coord_t w, coord_t h,
                            bool clear_runs = false) {
  tessel_test::fixture_picture p =
      solid_picture(name, w, h, termel::from('#', 0x1F));
  if (clear_runs)
    for (size_t i = 0; i < p.cells.size(); i += 3) {
      p.cells[i] = 0;
      p.transparent[i] = true;
    }
  return tessel_test::picture_resource(p);
}

TEST(soak, the_fixture_soaks_clean) {
  const tessel_soak::report r = soak({}, 1, 3);
  EXPECT_TRUE(r.ok) << r.failure;
  EXPECT_GT(r.runs, 1u);
  EXPECT_GT(r.keys, 100u);
  EXPECT_GE(r.emulated_ms, 3u * 60 * 1000);
  EXPECT_GT(r.pool_high_water, 0u);
}

TEST(soak, a_seed_gives_the_same_soak) {
  const tessel_soak::report a = soak({}, 7, 2), b = soak({}, 7, 2);
  EXPECT_EQ(a.runs, b.runs);
  EXPECT_EQ(a.keys, b.keys);
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_EQ(a.emulated_ms, b.emulated_ms);
  const tessel_soak::report c = soak({}, 8, 2);
  EXPECT_NE(a.frames, c.frames);
}

// Clear cells in the sections' header leave cells no element paints.
TEST(soak, an_unpainted_cell_at_rest_is_found) {
  const tessel_soak::report r =
      soak({picture(tessel_test::c_section_header, 80, 5, true)}, 1, 10);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.failure.find("an unpainted cell"), std::string::npos)
      << r.failure;
  EXPECT_NE(r.failure.find("mode 3"), std::string::npos) << r.failure;
  EXPECT_FALSE(r.last_keys.empty());
}

// Header, band and footer that fill the screen load, but choosing a middle
// article stops the reader: the soak says so, with the assertion's line.
TEST(soak, a_reader_that_stops_is_reported_with_its_last_keys) {
  const tessel_soak::report r =
      soak({picture(tessel_test::c_section_header, 80, 13),
            picture(tessel_test::c_section_footer, 80, 13),
            picture(tessel_test::c_section_band, 80, 6),
            picture(tessel_test::c_section_selected_band, 80, 6)},
           1, 10);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.failure.find("was stopped by signal 6"), std::string::npos)
      << r.failure;
  EXPECT_NE(r.failure.find("window_lower < window_upper"), std::string::npos)
      << r.failure;
  ASSERT_FALSE(r.last_keys.empty());
  EXPECT_LE(r.last_keys.size(), tessel_soak::c_last_keys);
}

} // namespace

// The tallest picture the format holds (one column, plain) scrolls to its
// last row and back: its scroll height is twice the coordinate margin.
TEST(extremes, the_tallest_picture_scrolls_end_to_end) {
  const coord_t h = (coord_t)((iff::c_data_size_max - sizeof(tbm_header)) / 2);
  tessel_test::fixture_picture p =
      solid_picture(tessel_test::c_article_tall, 1, h, termel::from('.', 0x07));
  p.cells.back() = termel::from('Z', 0x0E);
  p.cells.front() = termel::from('A', 0x0E);
  const tessel_test::scenario_result r =
      tessel_test::on_menu()
          .with_resource(tessel_test::picture_resource(p))
          .key(tessel_test::c_menu_rest_ms, c_key_enter)
          .key(tessel_test::c_menu_rest_ms + 500, c_key_enter)
          .key(tessel_test::c_menu_rest_ms + 1000, c_key_end)
          .key(tessel_test::c_menu_rest_ms + 2000, c_key_home)
          .close(tessel_test::c_menu_rest_ms + 3000)
          .run();
  const auto cell = [&](uint32_t at_ms, int y) {
    return r.at(at_ms).cells[(size_t)(y * 80 + 39)];
  };
  EXPECT_EQ(cell(tessel_test::c_menu_rest_ms + 1000, 0),
            termel::from('A', 0x0E));
  EXPECT_EQ(cell(tessel_test::c_menu_rest_ms + 1900, 24),
            termel::from('Z', 0x0E));
  EXPECT_EQ(cell(tessel_test::c_menu_rest_ms + 2900, 0),
            termel::from('A', 0x0E));
}
