// The web page's helpers that run without a browser: the issue's name read
// from the archive for the page's title, the 2D canvas's pixels for a
// browser without WebGL, and the screen's text for screen readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas_2d.h"
#include "ibm_font.h"
#include "issue_name.h"
#include "screen_text.h"
#include "support/fixture_magazine.h"

namespace {

using tessel_test::fixture_archive;

// "menu.cfg" for the fixture's sections, with head_lines before them.
tyar_tool::resource menu_with(const std::string& head_lines) {
  std::string menu = head_lines;
  for (const tessel_test::fixture_section& s : tessel_test::fixture_sections())
    menu += "[[sections]]\npath = \"" + s.path + "\"\n";
  return {"menu.cfg", tessel_test::compile_config("menu.cfg", menu)};
}

bool read_name(const tyar_tool::bytes_t& archive, std::string* name) {
  return issue_name::try_read(archive.data(), archive.size(), name);
}

TEST(issue_name, comes_from_menu_cfg_in_utf8) {
  struct {
    const char* toml_name;
    const char* expected;
  } cases[] = {
      {"Tessel, issue 1", "Tessel, issue 1"},
      // Stored in code page 437, shown in UTF-8.
      {"Caf\xC3\xA9 \xE2\x99\xA5 issue", "Caf\xC3\xA9 \xE2\x99\xA5 issue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml_name);
    std::string name;
    ASSERT_TRUE(read_name(fixture_archive({menu_with(std::string("name = \"") +
                                                     c.toml_name + "\"\n")}),
                          &name));
    EXPECT_EQ(name, c.expected);
  }
}

TEST(issue_name, is_missing_from_an_archive_that_names_nothing_or_is_broken) {
  std::string name = "unchanged";
  // No name in menu.toml: the page keeps its own title.
  EXPECT_FALSE(read_name(fixture_archive(), &name));
  // No menu.cfg at all.
  EXPECT_FALSE(read_name(fixture_archive({{"menu.cfg", {}}}), &name));
  // A menu.cfg that is a section's file.
  const auto& sections = tessel_test::fixture_sections();
  tyar_tool::bytes_t section;
  for (const auto& r : tessel_test::fixture_resources())
    if (r.name == sections[0].path)
      section = r.bytes;
  EXPECT_FALSE(read_name(fixture_archive({{"menu.cfg", section}}), &name));
  // Not an archive, or one cut short.
  const tyar_tool::bytes_t whole =
      fixture_archive({menu_with("name = \"Cut\"\n")});
  EXPECT_FALSE(read_name(tyar_tool::bytes_t(100, 'x'), &name));
  EXPECT_FALSE(
      read_name(tyar_tool::bytes_t(whole.begin(), whole.begin() + 40), &name));
  EXPECT_FALSE(read_name(
      tyar_tool::bytes_t(whole.begin(), whole.begin() + whole.size() / 2),
      &name));
  EXPECT_EQ(name, "unchanged");
}

// Every character in every colour pair, blink bit on and off: the 2D
// canvas shows what the shaders (and their CPU twin) draw.
TEST(canvas_2d, draws_the_cells_as_the_shaders_do) {
  std::vector<termel_t> cells(80 * 25);
  for (size_t i = 0; i < cells.size(); i++)
    cells[i] = (termel_t)((i & 0xFF) | ((i * 7 + i / 256) & 0xFF) << 8 |
                          (i & 0x100 ? 0x8000 : 0));
  std::vector<uint8_t> rgba(640 * 350 * 4), rgb(640 * 350 * 3);
  canvas_2d::draw_rgba(cells.data(), rgba.data());
  ibm_font::rasterize_cells(cells.data(), 80, 25, rgb.data());
  for (size_t p = 0; p < 640 * 350; p++) {
    ASSERT_EQ(rgba[p * 4 + 3], 0xFF) << "pixel " << p;
    ASSERT_EQ(0, memcmp(&rgba[p * 4], &rgb[p * 3], 3))
        << "cell (" << p % 640 / 8 << ", " << p / 640 / 14 << ")";
  }
}

// The cells' characters as Unicode, a line a row without trailing blanks;
// the colours are not text.
TEST(screen_text, is_the_cells_in_unicode_a_line_a_row) {
  std::vector<termel_t> cells(text_screen_cells, termel::from(' ', 0x07));
  const char* word = "Caf\x82 \x03";
  for (int i = 0; word[i]; i++)
    cells[text_screen_width + 2 + i] =
        termel::from(word[i], (attribute_t)(0x1E + i));
  cells[2 * text_screen_width + 79] =
      termel::from((char)0xDB, 0x4F);                   // a full block
  cells[3 * text_screen_width] = termel::from(0, 0x00); // NUL is blank
  cells[3 * text_screen_width + 1] = termel::from((char)0xFF, 0x07);
  const std::string text = screen_text::of_cells(cells.data());
  const std::string expected = "\n  Caf\xC3\xA9 \xE2\x99\xA5\n" +
                               std::string(79, ' ') + "\xE2\x96\x88" +
                               std::string(22, '\n');
  EXPECT_EQ(text, expected);
}

} // namespace
