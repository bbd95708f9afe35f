#include "tyissue/issue_new.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "common/tool_cli.h"
#include "common/tool_text.h"
#include "menu_config.h"
#include "picture/picture.h"
#include "picture/xbin_export.h"
#include "tyissue/issue_build.h"
#include "tyset/figlet.h"
#include "tyset/theme.h"

namespace tyissue_tool {

const section_name c_section_names[7] = {
    {"0about", "About"},        {"1thought", "Thought"}, {"2meat", "Meat"},
    {"3vegetar", "Vegetarian"}, {"4lunatic", "Lunatic"}, {"5drinks", "Drinks"},
    {"6gallery", "Gallery"}};

namespace {

using tool_cli::tool_error;
using tool_picture::cell_t;
using tool_picture::picture;

// PC colours.
enum : uint8_t {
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
const int c_menu_height = 122;

uint8_t attr(uint8_t fg, uint8_t bg = black) { return (uint8_t)(fg | bg << 4); }
cell_t cell(uint8_t ch, uint8_t a) { return (cell_t)ch | (cell_t)a << 8; }

void put_text(picture* p, int x, int y, const std::string& cp437, uint8_t a) {
  for (size_t i = 0; i < cp437.size(); i++)
    if (x + (int)i >= 0 && x + (int)i < p->m_width && y >= 0 && y < p->m_height)
      p->at(x + (int)i, y) = cell((uint8_t)cp437[i], a);
}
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
  for (int y = 0; y < p->m_height; y++)
    for (int i = 0; i < 2; i++) {
      p->at(i, y) = cell(c_shade[1 - i], attr(fg));
      p->at(p->m_width - 1 - i, y) = cell(c_shade[1 - i], attr(fg));
    }
}

// A name for the pictures and the sources: code page 437, on one line.
std::string to_cp437(const std::string& utf8) {
  std::string out, why;
  if (!tool_text::try_utf8_to_cp437(utf8, &out, &why))
    throw tool_error("the name " + why + "; use code page 437 letters");
  if (out.find_first_of("\r\n") != std::string::npos)
    throw tool_error("the name holds a line break; a name is one line");
  return out;
}

// The name in the largest of the fonts that fits the width, as rows of
// code page 437; plain text when no font has its letters or it fits none.
std::vector<std::string> lettering(const std::string& cp437, int width,
                                   const std::vector<const char*>& fonts) {
  std::u32string text;
  for (char c : cp437)
    text += (char32_t)(uint8_t)c;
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

class writer {
public:
  explicit writer(const std::string& dir) : m_dir(dir) {}
  void text(const std::string& rel, const std::string& body) {
    file(rel, std::vector<uint8_t>(body.begin(), body.end()));
  }
  void art(const std::string& rel, const picture& p) {
    size_t clear = 0;
    file(rel, tool_picture::encode_xbin(p, &clear));
  }

private:
  void file(const std::string& rel, const std::vector<uint8_t>& bytes) {
    std::string path = m_dir;
    for (size_t at = 0; (at = rel.find('/', at)) != std::string::npos; at++) {
      const std::string sub = m_dir + "/" + rel.substr(0, at);
      if (mkdir(sub.c_str(), 0777) != 0 && errno != EEXIST)
        throw tool_error(sub, std::string("cannot make the folder: ") +
                                  strerror(errno));
    }
    tool_io::write_file_atomic(m_dir + "/" + rel, bytes);
  }
  std::string m_dir;
};

std::string quoted(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

const uint8_t c_section_colour[7] = {light_blue,  light_magenta, light_red,
                                     light_green, yellow,        light_cyan,
                                     white};

std::string stem_of(const char* tbm_name) {
  std::string s = tbm_name;
  return s.substr(0, s.size() - 4);
}

void write_pictures(writer& w, const std::string& name) {
  const std::vector<const char*> big = {"standard", "small", "mini"};
  const std::vector<const char*> small = {"small", "mini"};
  // Each fixed picture by its name, written once all are drawn.
  std::map<std::string, picture> fixed;

  // The title logo, the closing logo and the pictures that rise.
  const std::vector<std::string> logo = lettering(name, c_width - 8, big);
  picture intro(c_width, (int)logo.size() + 4, cell(' ', attr(light_grey)));
  shade_border(&intro, blue);
  put_lettering(&intro, (c_width - width_of(logo)) / 2, 2, logo, attr(yellow));
  fixed.emplace(menu_config::c_intro_logo, std::move(intro));

  const std::vector<std::string> tail = lettering(name, c_width - 8, small);
  picture outro(c_width, (int)tail.size() + 4, cell(' ', attr(light_grey)));
  shade_border(&outro, dark_grey);
  put_lettering(&outro, (c_width - width_of(tail)) / 2, 2, tail, attr(white));
  fixed.emplace(menu_config::c_outro_logo, std::move(outro));

  auto rising = [&](const std::string& line1, const std::string& line2,
                    uint8_t fg) {
    picture p(c_width, 25, cell(' ', attr(light_grey)));
    for (int y = 0; y < 25; y++)
      for (int x = 0; x < c_width; x++) {
        const int edge =
            std::min(std::min(x, c_width - 1 - x) / 2, std::min(y, 24 - y));
        if (edge < 3)
          p.at(x, y) = cell(c_shade[2 - edge], attr(fg));
      }
    put_lettering(&p, (c_width - width_of(logo)) / 2, 5, logo, attr(white));
    put_centred(&p, 16, line1, attr(yellow));
    put_centred(&p, 18, line2, attr(light_grey));
    return p;
  };
  fixed.emplace(menu_config::c_cover,
                rising("the cover", "Enter opens the menu", blue));
  fixed.emplace(
      menu_config::c_goodbye,
      rising("Thank you for reading", "until the next issue", magenta));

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
    const std::string section = to_cp437(c_section_names[i].m_name);
    const std::vector<std::string> rows = lettering(section, 60, small);
    const int top = c_band_top + c_band_step * i;
    const int row = c_overlay_row + c_band_step * i;
    put_lettering(&menu, 8, row, rows, attr(dark_grey));
    put_text(&menu, 70, row + 1, std::string(1, (char)('0' + i)),
             attr(dark_grey));
    fill_row(&menu, top + c_band_step - 2, 0xC4, attr(dark_grey));
    picture overlay(c_width, (int)rows.size(), tool_picture::c_clear);
    put_lettering(&overlay, 8, 0, rows, attr(c_section_colour[i]));
    put_text(&overlay, 3, (int)rows.size() / 2, "\x10",
             attr(c_section_colour[i]));
    put_text(&overlay, 70, 1, std::string(1, (char)('0' + i)),
             attr(c_section_colour[i]));
    fixed.emplace(menu_config::c_menu_overlays[i], std::move(overlay));
  }
  fill_row(&menu, c_menu_height - 1, c_shade[1], attr(blue));
  fixed.emplace(menu_config::c_menu_background, std::move(menu));

  picture quit(44, 7, cell(' ', attr(white, blue)));
  for (int x = 0; x < 44; x++) {
    quit.at(x, 0) = cell(0xCD, attr(white, blue));
    quit.at(x, 6) = cell(0xCD, attr(white, blue));
  }
  for (int y = 0; y < 7; y++) {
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
  fixed.emplace(menu_config::c_quit_question, std::move(quit));

  for (const menu_config::fixed_picture& f : menu_config::c_fixed_pictures) {
    const auto drawn = fixed.find(f.name);
    tessel_assert(drawn != fixed.end());
    w.art(stem_of(f.name) + ".xb", drawn->second);
  }
  tessel_assert(fixed.size() == std::size(menu_config::c_fixed_pictures));

  // Each section's list: a header with its name, a footer, the bands.
  for (int i = 0; i < 7; i++) {
    const std::string folder = c_section_names[i].m_folder;
    const uint8_t fg = c_section_colour[i];
    picture header(c_width, 4, cell(' ', attr(light_grey)));
    fill_row(&header, 0, 0xDF, attr(fg));
    put_centred(&header, 1, to_cp437(c_section_names[i].m_name), attr(white));
    put_centred(&header, 2, name, attr(dark_grey));
    fill_row(&header, 3, 0xC4, attr(fg));
    w.art(folder + "/list/header.xb", header);
    picture footer(c_width, 2, cell(' ', attr(light_grey)));
    fill_row(&footer, 0, 0xC4, attr(fg));
    put_centred(&footer, 1, "Enter reads, Esc goes back", attr(dark_grey));
    w.art(folder + "/list/footer.xb", footer);
    w.art(folder + "/list/band.xb",
          picture(c_width, 1, cell(' ', attr(light_grey))));
    w.art(folder + "/list/selected.xb",
          picture(c_width, 1, cell(' ', attr(white, blue))));
  }
}

void write_sources(writer& w, const std::string& dir, const std::string& name) {
  std::string menu =
      "# The list of sections, \"menu.cfg\", in the menu's order. The reader\n"
      "# opens these seven folders; tyissue build compiles this file.\n"
      "name = " +
      quoted(name) + "\n";
  for (const section_name& s : c_section_names)
    menu += std::string("\n[[sections]]\npath = \"") + s.m_folder +
            "/submenu.cfg\"\nname = " + quoted(s.m_name) + "\n";
  w.text("menu.toml", menu);

  std::string transparent =
      "# Pictures whose black-on-black NUL cells are clear: the reader draws\n"
      "# what lies beneath them (the menu card under its overlays).\n";
  for (const menu_config::fixed_picture& f : menu_config::c_fixed_pictures)
    if (f.size == menu_config::size_rule_overlay)
      transparent += stem_of(f.name) + ".xb\n";
  w.text("transparent.txt", transparent);

  for (const section_name& s : c_section_names) {
    const std::string f = s.m_folder;
    w.text(f + "/section.toml",
           "# The section \"" + std::string(s.m_name) +
               "\": its list's pictures "
               "(in list/), where\n# titles and bylines go, their colours, and "
               "its "
               "articles in order.\ntitle = " +
               quoted(s.m_name) + "\n\n[pictures]\nheader = \"" + f +
               "/list/header.tbm\"\nfooter = \"" + f +
               "/list/footer.tbm\"\nband = \"" + f +
               "/list/band.tbm\"\nselected_band = \"" + f +
               "/list/selected.tbm\"\n\n[placement]\nselected_band = [0, 0]\n"
               "title = [4, 0]\nbyline_end = [77, 0]\n\n[colors]\n"
               "title = \"light grey on black\"\nselected_title = \"white on "
               "blue\"\n"
               "byline = \"dark grey on black\"\nselected_byline = \"yellow on "
               "blue\"\n"
               "\n# One [[articles]] per article: write " +
               f +
               "/NAME.md and list it\n"
               "# here with picture = \"" +
               f +
               "/NAME.tbm\".\n[[articles]]\n"
               "title = \"Start here\"\nbyline = \"the editors\"\nfile = \"" +
               f +
               "/start.md\"\n"
               "picture = \"" +
               f + "/start.tbm\"\n");
    w.text(f + "/theme.toml",
           "# The look of this section's articles, for tyset; every key is\n"
           "# optional (tools/tyset/examples/theme.toml lists them all).\n\n"
           "[heading1]\nfg = \"yellow\"\nunderline = \"═\"\nunderline_fg = "
           "\"blue\"\n\n[code]\nfg = \"yellow\"\nbg = \"blue\"\n");
    w.text(
        f + "/start.md",
        "# " + std::string(s.m_name) +
            "\n\n"
            "This is the placeholder article of the section *" +
            s.m_name +
            "*. To make the section your own:\n\n"
            "1. Write articles in Markdown as `" +
            f +
            "/NAME.md`.\n"
            "2. List each in `" +
            f +
            "/section.toml` as an `[[articles]]` "
            "entry with `picture = \"" +
            f +
            "/NAME.tbm\"`, and remove this one "
            "(`start.md`).\n"
            "3. Run `tyissue watch " +
            dir +
            "`: every save rebuilds the issue "
            "and its previews in `" +
            dir +
            "/build/preview/`.\n"
            "4. Open `" +
            dir + "/build/" + menu_config::c_issue_archive_name +
            "` in the reader.\n\n"
            "The pictures are XBin files drawn by `tyissue new`; redraw any of "
            "them in a text-mode editor under the same name.\n");
  }
}

} // namespace

void new_issue(const std::string& dir, const std::string& name) {
  const std::string cp437 = to_cp437(name);
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      throw tool_error(dir, "is not a folder; tyissue new makes an issue in a "
                            "new or empty folder");
    DIR* d = opendir(dir.c_str());
    if (!d)
      throw tool_error(dir, std::string("cannot read the folder: ") +
                                strerror(errno));
    std::string first;
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..") && first.empty())
        first = e->d_name;
    closedir(d);
    if (!first.empty())
      throw tool_error(dir, "is not empty (it holds '" + first +
                                "'); tyissue new makes an issue in a new or "
                                "empty folder");
  } else if (mkdir(dir.c_str(), 0777) != 0) {
    throw tool_error(dir,
                     std::string("cannot make the folder: ") + strerror(errno));
  }
  writer w(dir);
  write_sources(w, dir, name);
  write_pictures(w, cp437);
}

} // namespace tyissue_tool
