/*
 * Draws an issue's stock pictures as grids of character cells and returns them in maps keyed by
 * file name. draw_named_pictures makes those that carry the issue's or a section's name,
 * draw_plain_pictures those that need no names. Both build on small helpers that place code page
 * 437 bytes into a picture, and the first also on lettering, which turns a name into rows of
 * FIGlet letters. Menu card and overlays share columns and row offsets, so that an overlay lines
 * up with its band.
 */
#include "tyissue/issue_art.h"

#include <algorithm>
#include <vector>

#include "common/tool_cli.h"
#include "common/tool_file_io.h"
#include "menu_config.h"
#include "tyset/figlet.h"
#include "tyset/theme.h"

namespace tyissue_tool {

namespace aux_issue_art {

using tool_cli::tool_error;
using tool_picture::cell_t;
using tool_picture::picture;

// PC colours.
enum : uint8_t {
  // The order gives the values, black 0 to white 15, which attr() packs directly; do not reorder.
  black,
  blue,
  green,
  cyan,
  red,
  magenta,
  brown,
  light_grey,
  dark_grey,
  light_blue,
  light_green,
  light_cyan,
  light_red,
  light_magenta,
  yellow,
  white
};
const uint8_t c_shade[3] = {0xB0, 0xB1, 0xB2}; // ░ ▒ ▓
const int c_width = 80;
// Where the menu's bands lie on its background (the reader's layout).
const int c_band_top = 10, c_band_step = 16, c_overlay_row = 12;
// Ten rows on top plus seven bands of 16: 10 + 7 * 16 = 122.
const int c_menu_height = 122;

// Foreground in the low four bits, background above: white on blue is 15 | 1 << 4 = 0x1F.
uint8_t attr(uint8_t fg, uint8_t bg = black) { return (uint8_t)(fg | bg << 4); }
// The character is the low byte and the attribute the high one, so cell(0xC4, 0x08) is 0x08C4.
cell_t cell(uint8_t ch, uint8_t a) { return (cell_t)ch | (cell_t)a << 8; }

// One byte is one column. Each cell is tested against the picture, so text that sticks out on any
// side is cut, not wrapped.
void put_text(picture* p, int x, int y, const std::string& cp437, uint8_t a) {
  for (size_t i = 0; i < cp437.size(); i++)
    if (x + (int)i >= 0 && x + (int)i < p->m_width && y >= 0 && y < p->m_height)
      p->at(x + (int)i, y) = cell((uint8_t)cp437[i], a);
}
// Text wider than the picture gets a negative start and loses both ends: 90 characters on 80
// columns start at -5.
void put_centred(picture* p, int y, const std::string& cp437, uint8_t a) {
  put_text(p, (p->m_width - (int)cp437.size()) / 2, y, cp437, a);
}
void fill_row(picture* p, int y, uint8_t ch, uint8_t a) {
  for (int x = 0; x < p->m_width; x++)
    p->at(x, y) = cell(ch, a);
}
// A frame of shades, darkest outside.
void shade_border(picture* p, uint8_t fg) {
  for (int x = 0; x < p->m_width; x++) {
    p->at(x, 0) = cell(c_shade[0], attr(fg));
    p->at(x, p->m_height - 1) = cell(c_shade[0], attr(fg));
  }
  // The side columns are drawn after the top and bottom rows and so decide the corners. The outer
  // column takes c_shade[1], the inner one c_shade[0].
  for (int y = 0; y < p->m_height; y++)
    for (int i = 0; i < 2; i++) {
      p->at(i, y) = cell(c_shade[1 - i], attr(fg));
      p->at(p->m_width - 1 - i, y) = cell(c_shade[1 - i], attr(fg));
    }
}

// The name in the largest of the fonts that fits the width, as rows of
// code page 437; plain text when no font has its letters or it fits none.
std::vector<std::string> lettering(const std::string& cp437, int width,
                                   const std::vector<const char*>& fonts) {
  std::u32string text;
  // The cast to uint8_t keeps bytes above 127 from turning negative and then into huge characters
  // where char is signed.
  for (char c : cp437)
    text += (char32_t)(uint8_t)c;
  // The first font that passes wins, so the list must run from large to small. A font that is
  // unreadable, malformed, too wide or short of a letter only moves the search on to the next.
  for (const char* f : fonts) {
    std::vector<uint8_t> bytes;
    std::string why;
    const std::string path =
        std::string(tyset_tool::c_figlet_dir) + "/" + f + ".flf";
    if (!tool_io::try_read_file(path, tool_io::c_input_size_max, &bytes, &why))
      continue;
    try {
      const tyset_tool::figlet_font font = tyset_tool::figlet_font::parse(
          std::string(bytes.begin(), bytes.end()));
      bool has_all = true;
      for (char32_t c : text)
        has_all = has_all && font.has(c);
      if (!has_all || font.width_of(text) > width)
        continue;
      std::vector<std::string> rows = font.render(text);
      // Blank rows below the letters' feet take room for nothing.
      while (rows.size() > 1 &&
             rows.back().find_first_not_of(' ') == std::string::npos)
        rows.pop_back();
      return rows;
    } catch (const tool_error&) {
      continue;
    }
  }
  return {cp437.substr(0, (size_t)width)};
}

// Draws rows of lettering; spaces are left as they are (or made clear).
void put_lettering(picture* p, int x, int y,
                   const std::vector<std::string>& rows, uint8_t a) {
  // Cuts at the right and bottom edges only, so x and y must not be negative.
  for (size_t r = 0; r < rows.size(); r++)
    for (size_t i = 0; i < rows[r].size(); i++)
      if (rows[r][i] != ' ' && x + (int)i < p->m_width &&
          y + (int)r < p->m_height)
        p->at(x + (int)i, y + (int)r) = cell((uint8_t)rows[r][i], a);
}
int width_of(const std::vector<std::string>& rows) {
  size_t w = 0;
  for (const std::string& r : rows)
    w = std::max(w, r.size());
  return (int)w;
}

// Indexed by section; overlay, list header and footer take the same entry, so a section keeps one
// colour.
const uint8_t c_section_colour[7] = {light_blue,  light_magenta, light_red,
                                     light_green, yellow,        light_cyan,
                                     white};

const std::vector<const char*> c_big_fonts = {"standard", "small", "mini"};
const std::vector<const char*> c_small_fonts = {"small", "mini"};

// A picture that rises under the logo: shaded edges, the name lettered.
picture rising(const std::vector<std::string>& logo, const std::string& line1,
               const std::string& line2, uint8_t fg) {
  picture p(c_width, 25, cell(' ', attr(light_grey)));
  for (int y = 0; y < 25; y++)
    for (int x = 0; x < c_width; x++) {
      // Distance from the nearest edge, with two columns counted as one row. At x = 5, y = 10 it
      // is min(5 / 2, 10) = 2, which gives c_shade[0], the lightest; at the very edge 0 gives
      // c_shade[2]. Cells at 3 or more stay blank.
      const int edge =
          std::min(std::min(x, c_width - 1 - x) / 2, std::min(y, 24 - y));
      if (edge < 3)
        p.at(x, y) = cell(c_shade[2 - edge], attr(fg));
    }
  put_lettering(&p, (c_width - width_of(logo)) / 2, 5, logo, attr(white));
  put_centred(&p, 16, line1, attr(yellow));
  put_centred(&p, 18, line2, attr(light_grey));
  return p;
}

} // namespace aux_issue_art

using namespace aux_issue_art;

std::string list_header_name(size_t section) {
  // The folder is the path up to its first slash: a path a/b gives a/list/header.tbm.
  const std::string path = menu_config::c_section_paths[section];
  return path.substr(0, path.find('/')) + "/list/header.tbm";
}

std::map<std::string, picture> draw_named_pictures(const issue_names& names) {
  const std::string& name = names.m_issue;
  std::map<std::string, picture> out;

  // The title logo, the closing logo and the pictures that rise.
  const std::vector<std::string> logo =
      lettering(name, c_width - 8, c_big_fonts);
  // Two rows above and two below the letters: one for the border, one blank. Six rows of letters
  // make a picture 10 high, with the letters in rows 2 to 7.
  picture intro(c_width, (int)logo.size() + 4, cell(' ', attr(light_grey)));
  shade_border(&intro, blue);
  put_lettering(&intro, (c_width - width_of(logo)) / 2, 2, logo, attr(yellow));
  out.emplace(menu_config::c_intro_logo, std::move(intro));

  const std::vector<std::string> tail =
      lettering(name, c_width - 8, c_small_fonts);
  picture outro(c_width, (int)tail.size() + 4, cell(' ', attr(light_grey)));
  shade_border(&outro, dark_grey);
  put_lettering(&outro, (c_width - width_of(tail)) / 2, 2, tail, attr(white));
  out.emplace(menu_config::c_outro_logo, std::move(outro));

  out.emplace(menu_config::c_cover,
              rising(logo, "the cover", "Enter opens the menu", blue));
  out.emplace(menu_config::c_goodbye, rising(logo, "Thank you for reading",
                                             "until the next issue", magenta));

  // The menu card: the issue's name on top, then each section's band with
  // its name in FIGlet letters; each overlay letters the name again in
  // bright colours, its other cells clear, so the card shows through.
  picture menu(c_width, c_menu_height, cell(' ', attr(light_grey)));
  fill_row(&menu, 0, c_shade[1], attr(blue));
  put_centred(&menu, 3, name, attr(white));
  put_centred(&menu, 5, "Up and Down choose a section, Enter opens it",
              attr(dark_grey));
  fill_row(&menu, 8, 0xC4, attr(dark_grey));
  for (int i = 0; i < 7; i++) {
    // 60 columns from column 8 end at column 67, short of the digit in column 70.
    const std::vector<std::string> rows =
        lettering(names.m_menu[(size_t)i], 60, c_small_fonts);
    // For i = 2 the band starts at row 42, its letters at 44, and the rule closing it lies at 42 +
    // 16 - 2 = 56.
    const int top = c_band_top + c_band_step * i;
    const int row = c_overlay_row + c_band_step * i;
    put_lettering(&menu, 8, row, rows, attr(dark_grey));
    put_text(&menu, 70, row + 1, std::string(1, (char)('0' + i)),
             attr(dark_grey));
    fill_row(&menu, top + c_band_step - 2, 0xC4, attr(dark_grey));
    // Row 0 of the overlay matches the card's row where the letters start, so letters and digit
    // must keep the card's columns 8 and 70, with the digit one row down.
    picture overlay(c_width, (int)rows.size(), tool_picture::c_clear);
    put_lettering(&overlay, 8, 0, rows, attr(c_section_colour[i]));
    put_text(&overlay, 3, (int)rows.size() / 2, "\x10",
             attr(c_section_colour[i]));
    put_text(&overlay, 70, 1, std::string(1, (char)('0' + i)),
             attr(c_section_colour[i]));
    out.emplace(menu_config::c_menu_overlays[i], std::move(overlay));
  }
  fill_row(&menu, c_menu_height - 1, c_shade[1], attr(blue));
  out.emplace(menu_config::c_menu_background, std::move(menu));

  // Each section's list header: its title over the issue's name.
  for (size_t i = 0; i < 7; i++) {
    picture header(c_width, 4, cell(' ', attr(light_grey)));
    fill_row(&header, 0, 0xDF, attr(c_section_colour[i]));
    put_centred(&header, 1, names.m_headers[i], attr(white));
    put_centred(&header, 2, name, attr(dark_grey));
    fill_row(&header, 3, 0xC4, attr(c_section_colour[i]));
    out.emplace(list_header_name(i), std::move(header));
  }
  return out;
}

std::map<std::string, picture> draw_plain_pictures() {
  std::map<std::string, picture> out;
  picture quit(44, 7, cell(' ', attr(white, blue)));
  for (int x = 0; x < 44; x++) {
    quit.at(x, 0) = cell(0xCD, attr(white, blue));
    quit.at(x, 6) = cell(0xCD, attr(white, blue));
  }
  for (int y = 0; y < 7; y++) {
    // The sides come after the double lines of rows 0 and 6, so the corner characters replace the
    // ends of those lines.
    quit.at(0, y) = cell(y == 0   ? 0xC9
                         : y == 6 ? 0xC8
                                  : 0xBA,
                         attr(white, blue));
    quit.at(43, y) = cell(y == 0   ? 0xBB
                          : y == 6 ? 0xBC
                                   : 0xBA,
                          attr(white, blue));
  }
  put_centred(&quit, 2, "Leave the magazine?", attr(yellow, blue));
  put_centred(&quit, 4, "Enter or Y: yes    Esc or N: no",
              attr(light_grey, blue));
  out.emplace(menu_config::c_quit_question, std::move(quit));

  // Each section's list below its header: a footer, the bands.
  for (size_t i = 0; i < 7; i++) {
    // Cutting header.tbm off leaves the folder with its slash, so a/list/header.tbm gives a/list/.
    const std::string folder = list_header_name(i).substr(
        0, list_header_name(i).size() - std::string("header.tbm").size());
    picture footer(c_width, 2, cell(' ', attr(light_grey)));
    fill_row(&footer, 0, 0xC4, attr(c_section_colour[i]));
    put_centred(&footer, 1, "Enter reads, Esc goes back", attr(dark_grey));
    out.emplace(folder + "footer.tbm", std::move(footer));
    out.emplace(folder + "band.tbm",
                picture(c_width, 1, cell(' ', attr(light_grey))));
    out.emplace(folder + "selected.tbm",
                picture(c_width, 1, cell(' ', attr(white, blue))));
  }
  return out;
}

} // namespace tyissue_tool
