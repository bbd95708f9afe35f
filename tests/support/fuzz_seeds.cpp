#include "support/fuzz_seeds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "picture/formats.h"
#include "support/tbm_builder.h"
#include "tycfg/cfg_source.h"

namespace tessel_test {

namespace {

// Compiled as tycfg compiles it, without the checks of a whole issue (the
// seed is one section, not the seven the reader's menu opens).
std::vector<uint8_t> compile(const std::string& name, const std::string& text) {
  tycfg_tool::report r;
  r.m_file = name;
  tycfg_tool::source src;
  if (!tycfg_tool::try_parse_toml(text, &src, &r) || r.has_errors()) {
    fprintf(stderr, "the seed %s was refused:\n%s", name.c_str(),
            r.format().c_str());
    abort();
  }
  return tycfg_tool::encode(src);
}

void append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void append(std::vector<uint8_t>& out, const char* text) {
  for (; *text; ++text)
    out.push_back((uint8_t)*text);
}

// A TundraDraw colour: four bytes, the first unused, then red, green, blue.
void append_rgb(std::vector<uint8_t>& out, uint8_t r, uint8_t g, uint8_t b) {
  append(out, {0, r, g, b});
}

// A TundraDraw position: row, then column, each 32-bit big-endian.
void append_position(std::vector<uint8_t>& out, uint8_t row, uint8_t col) {
  append(out, {0x01, 0, 0, 0, row, 0, 0, 0, col});
}

// "ab" in the default colours, 'c' in a bright magenta, then 'd' black on
// white at row 1, column 4.
std::vector<uint8_t> tundra_seed() {
  std::vector<uint8_t> out = {0x18};
  append(out, "TUNDRA24");
  append(out, "ab");
  append(out, {0x02, 'c'});
  append_rgb(out, 0xFF, 0x55, 0x55);
  append_position(out, 1, 4);
  append(out, {0x06, 'd'});
  append_rgb(out, 0x00, 0x00, 0x00);
  append_rgb(out, 0xFF, 0xFF, 0xFF);
  return out;
}

// An iCE Draw picture three columns wide: 'a' light grey, then a run of four
// 'b' yellow on blue, then its 8x16 font (blank) and the PC's own palette in
// 6-bit red, green and blue.
std::vector<uint8_t> idf_seed() {
  std::vector<uint8_t> out = {0x04};
  append(out, "1.4");
  append(out, {0, 0, 0, 0, 2, 0, 0, 0}); // x1, y1, x2, y2
  append(out, {'a', 0x07});
  append(out, {0x01, 0x00, 4, 0, 'b', 0x1E}); // a run: marker, count, cell
  out.insert(out.end(), 256 * 16, 0);
  append(out, {0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42, 42, 0,  0,  42,
               0,  42, 42, 21, 0,  42, 42, 42, 21, 21, 21, 21, 21, 63, 21, 63,
               21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63});
  return out;
}

// One row of 8192 cells, one more than the drawing code's bitmaps take: runs
// of 64 letters in bright white on blue, the last run transparent, so that
// a decoder working in bitmaps of the picture's size fails on it.
std::vector<uint8_t> wide_tbm_seed() {
  xbin_row row;
  for (int i = 0; i < 127; ++i)
    row.push_back(cell_run((termel_t)(0x1F41 + i % 26), 64));
  row.push_back(skip_run(64));
  return xbin_tbm(8192, {row});
}

} // namespace

std::vector<uint8_t>
menu_and_section_input(const std::vector<uint8_t>& menu,
                       const std::vector<uint8_t>& section) {
  std::vector<uint8_t> out = {(uint8_t)menu.size(),
                              (uint8_t)(menu.size() >> 8)};
  out.insert(out.end(), menu.begin(), menu.end());
  out.insert(out.end(), section.begin(), section.end());
  return out;
}

std::vector<fuzz_seed> fuzz_seeds() {
  std::vector<fuzz_seed> seeds;
  // TBM images in both layouts: "ab" in light grey, and two rows of five
  // cells that use every kind of run.
  seeds.push_back({"tbm_fuzz", "plain", plain_tbm(2, 1, {0x0761, 0x0762})});
  seeds.push_back(
      {"tbm_fuzz", "xbin",
       xbin_tbm(5, {{raw_run("ab", 0x07), char_run('c', {0x1E, 0x4F}),
                     cell_run(0x0720, 1)},
                    {attr_run(0x02, "de"), skip_run(3)}})});

  // The reader's configuration loading: a "menu.cfg" listing the section
  // "s", and that section with two articles on the target's pictures.
  const std::vector<uint8_t> menu = compile("menu.cfg", "name = \"T\"\n"
                                                        "[[sections]]\n"
                                                        "path = \"s\"\n"
                                                        "name = \"S\"\n");
  const std::vector<uint8_t> section =
      compile("s", "title = \"T\"\n"
                   "[pictures]\n"
                   "header = \"c\"\n"
                   "footer = \"b\"\n"
                   "band = \"b\"\n"
                   "selected_band = \"b\"\n"
                   "[placement]\n"
                   "selected_band = [0, 0]\n"
                   "title = [2, 0]\n"
                   "byline_end = [78, 0]\n"
                   "[colors]\n"
                   "title = \"light grey on black\"\n"
                   "selected_title = \"yellow on blue\"\n"
                   "byline = \"dark grey on black\"\n"
                   "selected_byline = \"white on blue\"\n"
                   "[[articles]]\n"
                   "title = \"one\"\n"
                   "byline = \"by\"\n"
                   "picture = \"g\"\n"
                   "[[articles]]\n"
                   "title = \"two\"\n"
                   "picture = \"e\"\n");
  seeds.push_back(
      {"submenu_config_fuzz", "sound", menu_and_section_input(menu, section)});

  // The widest image as each TBM target takes it: whole, after the tag its
  // target writes itself, and behind the byte that picks a name.
  const std::vector<uint8_t> wide = wide_tbm_seed();
  seeds.push_back({"tbm_fuzz", "wide", wide});
  seeds.push_back({"tbm_tbm_fuzz", "wide", {wide.begin() + 4, wide.end()}});
  // tbm_detect_fuzz's first byte picks the extension, in the table's order.
  const std::vector<std::string> extensions = tool_picture::source_extensions();
  std::vector<uint8_t> named = {
      (uint8_t)(std::find(extensions.begin(), extensions.end(), ".tbm") -
                extensions.begin())};
  named.insert(named.end(), wide.begin(), wide.end());
  seeds.push_back({"tbm_detect_fuzz", "wide", named});

  seeds.push_back({"tbm_tundra_fuzz", "cells", tundra_seed()});
  seeds.push_back({"tbm_idf_fuzz", "cells", idf_seed()});
  return seeds;
}

} // namespace tessel_test
